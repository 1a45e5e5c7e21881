// A questionnaire from outside, read into the rows brivane-db would write. The reader must
// either refuse it with InputError or give rows the five tables can hold: every id unique in its
// table and within 1 to 2^31-1, every comment on a question, answer and text that are there, no
// markup that would load something.
#include "errors.h"
#include "fhirimport.h"
#include "legacyhtml.h"

#include <QHash>
#include <QSet>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition)
        std::abort();
}

template<typename Row, typename Id> QSet<qint32> uniqueIds(const QList<Row> &rows, Id id) {
    QSet<qint32> ids;
    for (const Row &row : rows) {
        const qint32 value = id(row);
        check(value >= 1 && !ids.contains(value));
        ids.insert(value);
    }
    return ids;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    FhirImportRows rows;
    try {
        rows = readFhirQuestionnaire(
            QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    } catch (const InputError &) {
        return 0;
    }
    check(!rows.questions.isEmpty());
    const QSet<qint32> questions = uniqueIds(rows.questions, [](const auto &q) { return q.QID; });
    const QSet<qint32> texts = uniqueIds(rows.texts, [](const auto &t) { return t.txtfID; });
    const QSet<qint32> labels = uniqueIds(rows.labels, [](const auto &l) { return l.txtID; });
    uniqueIds(rows.answers, [](const auto &a) { return a.QSID; });
    uniqueIds(rows.comments, [](const auto &c) { return c.QCID; });

    for (const FhirImportRows::Question &q : rows.questions)
        check(texts.contains(q.txtfID) && q.QtID >= 0);
    for (const FhirImportRows::Text &t : rows.texts)
        check(legacyHtmlRefusedPart(t.html).isEmpty());
    QHash<qint32, qint32> answerQuestion;
    for (const FhirImportRows::Answer &a : rows.answers) {
        check(questions.contains(a.QID) && labels.contains(a.txtID) && a.QSSN >= 1);
        answerQuestion.insert(a.QSID, a.QID);
    }
    for (const FhirImportRows::Comment &c : rows.comments) {
        check(questions.contains(c.QID) && texts.contains(c.txtfID));
        check(c.QRID >= 0 && c.QRID <= 6);
        if (c.QSID)
            check(answerQuestion.value(*c.QSID, 0) == c.QID);
    }
    for (const QString &line : rows.skipped)
        check(line.startsWith(QLatin1String("Item \"")));
    return 0;
}
