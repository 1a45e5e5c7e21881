#include "questionsource.h"

#include <algorithm>

QuestionSource::~QuestionSource() = default;

QList<RoleComment> QuestionSource::GetQRoleComments(const TQ &) {
    return {};
}

QList<qint32> QuestionSource::distinctQuestionIds() {
    QList<qint32> ids = questionIds();
    // Sorted again, as a source that breaks its promise must not show a question twice.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}
