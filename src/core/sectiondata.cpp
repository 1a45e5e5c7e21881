#include "sectiondata.h"

#include "checkedint.h"
#include "questionbank.h"

namespace {
const QString kBareTitleHtml = QStringLiteral("<b>Question text</b><br>&nbsp;");
const QString kSelectCommentPrompt = QStringLiteral("Select Comment");
} // namespace

QString QuestionData::titleHtml() const {
    return fromSource ? record.txtfHTML : kBareTitleHtml;
}

QString QuestionData::commentHtml() const {
    return commentShown ? record.htmlTextC : kInitialCommentSentence.toString();
}

QString QuestionData::selectCommentHtml() const {
    // Loading the answers clears the prompt; other questions keep it.
    return fromSource && type == qtRadio ? QString() : kSelectCommentPrompt;
}

AnswerItem placeholderAnswer() {
    AnswerItem item;
    item.Text = QStringLiteral("item01");
    item.Value = QStringLiteral("01");
    item.DataInteger = 1;
    return item;
}

QString questionTitle(qint32 position, qint32 QID) {
    return QStringLiteral("Question %1 [%2]").arg(position).arg(QID);
}

namespace {

// A comment for one role is that role's; only one for several roles asks the source again.
QList<RoleComment> commentsByRole(QuestionSource &source, const TQ &q) {
    for (int n = 0; n < kRoleCount; ++n) {
        const auto role = static_cast<TQrole>(n);
        if (q.RoleSet == TQroleSet{role})
            return {RoleComment{role, q.htmlTextC}};
    }
    return source.GetQRoleComments(q);
}

} // namespace

QuestionData loadQuestionContent(QuestionSource &source, const TQ &aQ) {
    QuestionData question;
    question.title = aQ.QTitle;
    question.record = aQ;
    question.type = questionTypeOf(aQ.QtID);
    question.fromSource = true;
    TQ &q = question.record;
    // A database filters comments by the role string, so it comes first.
    q.Role = CreateQRoleString(q.RoleSet);
    question.commentShown = source.GetQComment(q);
    if (question.commentShown && !q.htmlTextC.isEmpty())
        question.roleComments = commentsByRole(source, q);
    if (question.type == qtRadio) {
        AnswerList answers;
        source.SetQListEditorItems(q.QID, answers);
        source.GetQListEditorComments(q, answers);
        question.answers = answers.items();
    }
    return question;
}

std::optional<QuestionData> loadQuestion(QuestionSource &source, qint32 QID, TQroleSet roleSet,
                                         qint32 position) {
    TQ q;
    q.QID = QID;
    if (!source.GetQ(q))
        return std::nullopt;
    q.RoleSet = roleSet;
    q.QTitle = questionTitle(position, q.QID);
    return loadQuestionContent(source, q);
}

QuestionData bareQuestion(TQuestionType type, const QString &title) {
    QuestionData question;
    question.title = title;
    question.type = type;
    if (type == qtRadio)
        question.answers = {placeholderAnswer()};
    return question;
}

SectionData loadSection(QuestionSource &source, const QString &title, const QList<qint32> &ids,
                        TQroleSet roleSet) {
    SectionData section;
    section.title = title;
    section.roleSet = roleSet;
    section.sourceKind = source.kind();
    section.sourceLocation = source.location();
    for (qint32 QID : ids) {
        const qint32 position =
            Checked::add(Checked::count(std::size_t(section.questions.size())), 1);
        if (std::optional<QuestionData> question = loadQuestion(source, QID, roleSet, position))
            section.questions.append(std::move(*question));
    }
    return section;
}

QString sourceDescription(QuestionSource::Kind kind, const QString &location) {
    return kind == QuestionSource::Kind::Bank ? QStringLiteral("Compiled-in questions") : location;
}

QString sectionSummary(const SectionData &section) {
    const qsizetype count = section.questions.size();
    return QStringLiteral("%1 · Roles: %2 · %3")
        .arg(sourceDescription(section.sourceKind, section.sourceLocation),
             roleNames(section.roleSet),
             count == 1 ? QStringLiteral("1 question") : QStringLiteral("%1 questions").arg(count));
}
