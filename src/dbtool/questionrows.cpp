/*
 * Builds the rows of the question tables and the form tables, from either the compiled-in bank
 * arrays or imported FHIR rows, and inserts them through a WritableDatabase. fromBank and fromFhir
 * fill the same QuestionRows lists. writeTo then runs one prepared statement per table and ends
 * with writeFormTo. Absent optional ids, and empty form strings, are bound as typed NULL variants.
 */
#include "questionrows.h"

#include "fhirimport.h"
#include "questionbank.h"
#include "writabledatabase.h"

namespace {

// Comment texts get ids of their own, clear of the question texts' ids (100 to 135).
constexpr qint32 kQuestionCommentTextBase = 1000;
// Answer comments get QCIDs from 100 and text ids from 2000, so the second one is QCID 101 with
// text 2001. Question comments get QCIDs from 1 and text ids from 1000.
constexpr qint32 kAnswerCommentTextBase = 2000;
constexpr qint32 kAnswerCommentIdBase = 100;

// An absent id becomes a null QVariant typed as Int, so the driver binds a NULL of integer type.
QVariant nullable(const std::optional<qint32> &id) {
    return id ? QVariant(*id) : QVariant(QMetaType(QMetaType::Int));
}

// An empty or null string becomes a null QString variant, so an empty title, url or version is
// stored as NULL rather than ''.
QVariant nullable(const QString &text) {
    return text.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(text);
}

// Turns each row, in order, into the positional value list that execEach binds, one QVariantList
// per row.
template<class Row, class Values>
QList<QVariantList> valuesOf(const QList<Row> &rows, Values values) {
    QList<QVariantList> result;
    result.reserve(rows.size());
    for (const Row &row : rows)
        result.append(values(row));
    return result;
}

} // namespace

// Each question in QArray yields a txtf row and a Q row that share its txtfID. Comment texts carry
// only HTML, with a null plain text and the en-US locale.
QuestionRows QuestionRows::fromBank() {
    QuestionRows rows;
    // The bank's questionnaire, so that answers given over its database name the same one.
    const CanonicalReference canonical = QuestionBank::instance().questionnaireCanonical();
    rows.url = canonical.url;
    rows.version = canonical.version;
    const QString english = QStringLiteral("en-US");
    for (const TQueryQ &q : QArray) {
        rows.texts.append(
            {q.txtfID, q.txtfHTML.toString(), q.txtfText.toString(), q.txtfLocale.toString()});
        rows.questions.append({q.QID, q.txtfID, q.QtID, q.catID});
    }
    // row counts question comments from 0; for example, the third comment becomes QCID 3 with text
    // id 1002.
    qint32 row = 0;
    for (const TQueryQComment &c : QCommentArray) {
        const qint32 textId = kQuestionCommentTextBase + row;
        rows.texts.append({textId, c.txtfHTML.toString(), QString(), english});
        rows.comments.append({row + 1, c.QID, c.QRID, std::nullopt, textId});
        ++row;
    }
    // Reset, so the answer comments number from their own bases: the first is QCID 100 with text
    // id 2000.
    row = 0;
    for (const TQueryQListEditorComments &c : QListEditorCommentsArray) {
        const qint32 textId = kAnswerCommentTextBase + row;
        rows.texts.append({textId, c.txtfHTML.toString(), QString(), english});
        rows.comments.append({kAnswerCommentIdBase + row, c.QID, c.QrID, c.QSID, textId});
        ++row;
    }
    for (const TQueryQListEditorItems &a : QListEditorItemsArray) {
        rows.labels.append(
            {a.txtID, a.txtFullText.toString(), a.txtShort.toString(), a.txtLocale.toString()});
        rows.answers.append(
            {a.QSID, a.QID, a.QSSN, a.txtID, a.QSdefault, a.catID, a.IPCC.toString()});
    }
    return rows;
}

// Copies the FHIR rows field for field and fills what FHIR does not carry with defaults: no
// category, a null short label, QSdefault 0 and an empty IPCC.
QuestionRows QuestionRows::fromFhir(const FhirImportRows &fhir) {
    QuestionRows rows;
    for (const FhirImportRows::Text &t : fhir.texts)
        rows.texts.append({t.txtfID, t.html, t.text, t.locale});
    for (const FhirImportRows::Question &q : fhir.questions)
        rows.questions.append({q.QID, q.txtfID, q.QtID, std::nullopt});
    for (const FhirImportRows::Comment &c : fhir.comments)
        rows.comments.append({c.QCID, c.QID, c.QRID, c.QSID, c.txtfID});
    for (const FhirImportRows::Label &l : fhir.labels)
        rows.labels.append({l.txtID, l.fullText, QString(), l.locale});
    for (const FhirImportRows::Answer &a : fhir.answers)
        rows.answers.append({a.QSID, a.QID, a.QSSN, a.txtID, 0, std::nullopt, QString()});
    rows.title = fhir.title;
    rows.url = fhir.url;
    rows.version = fhir.version;
    rows.headings = fhir.headings;
    for (const FhirImportRows::Condition &c : fhir.conditions)
        rows.conditions.append({c.QEID, c.QID, c.all, c.condition});
    return rows;
}

// Texts are inserted before the questions, and labels before the answers; comments, which name a
// question, an answer and a text, come after all of these, and the form tables come last. The
// first refused row throws, and any rollback is left to the caller's transaction.
void QuestionRows::writeTo(WritableDatabase &db) const {
    db.execEach(QStringLiteral("INSERT INTO dbo.txtf (txtfID, txtfHTML, txtfText, txtfLocale) "
                               "VALUES (?, ?, ?, ?)"),
                valuesOf(texts, [](const Text &t) {
                    return QVariantList{t.txtfID, t.html, t.text, t.locale};
                }));
    db.execEach(QStringLiteral("INSERT INTO dbo.Q (QID, txtfID, QtID, catID) VALUES (?, ?, ?, ?)"),
                valuesOf(questions, [](const Question &q) {
                    return QVariantList{q.QID, q.txtfID, q.QtID, nullable(q.catID)};
                }));
    db.execEach(QStringLiteral("INSERT INTO dbo.txt (txtID, txtFullText, txtShort, txtLocale) "
                               "VALUES (?, ?, ?, ?)"),
                valuesOf(labels, [](const Label &l) {
                    return QVariantList{l.txtID, l.fullText, l.shortText, l.locale};
                }));
    db.execEach(QStringLiteral("INSERT INTO dbo.QS (QSID, QID, QSSN, txtID, QSdefault, catID, "
                               "IPCC) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                valuesOf(answers, [](const Answer &a) {
                    return QVariantList{
                        a.QSID, a.QID, a.QSSN, a.txtID, a.QSdefault, nullable(a.catID), a.IPCC};
                }));
    db.execEach(QStringLiteral("INSERT INTO dbo.QC (QCID, QID, QRID, QSID, txtfID) "
                               "VALUES (?, ?, ?, ?, ?)"),
                valuesOf(comments, [](const Comment &c) {
                    return QVariantList{c.QCID, c.QID, c.QRID, nullable(c.QSID), c.txtfID};
                }));
    writeFormTo(db);
}

// The Qnaire row is written only when a title or url is set. Empty heading or condition lists
// insert nothing, because execEach returns at once when it has no rows.
void QuestionRows::writeFormTo(WritableDatabase &db) const {
    if (!title.isEmpty() || !url.isEmpty())
        db.exec(QStringLiteral("INSERT INTO dbo.Qnaire (title, url, version) VALUES (?, ?, ?)"),
                {nullable(title), nullable(url), nullable(version)});
    QList<QVariantList> headingRows;
    for (qint32 QID : headings)
        headingRows.append(QVariantList{QID});
    db.execEach(QStringLiteral("INSERT INTO dbo.Qheading (QID) VALUES (?)"), headingRows);
    db.execEach(QStringLiteral("INSERT INTO dbo.Qenable (QEID, QID, enableAll, whenQID, "
                               "comparison, whenQSID, answered) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                valuesOf(conditions, [](const Condition &c) {
                    // An Exists condition stores answered and leaves whenQSID NULL; any other
                    // operator stores whenQSID and leaves answered NULL. enableAll is written as 0
                    // or 1.
                    const bool exists = c.condition.op == EnableCondition::Operator::Exists;
                    return QVariantList{c.QEID,
                                        c.QID,
                                        int(c.all),
                                        c.condition.whenQID,
                                        enableOperatorText(c.condition.op),
                                        exists ? QVariant(QMetaType(QMetaType::Int))
                                               : QVariant(c.condition.whenQSID),
                                        exists ? QVariant(int(c.condition.answered))
                                               : QVariant(QMetaType(QMetaType::Int))};
                }));
}
