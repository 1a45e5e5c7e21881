/*
 * Parses the questionnaire once, in the constructor, through readFhirQuestionnaire and spreads its
 * rows into lookup tables keyed by question or text id: texts, questions, labels, answers ordered
 * by QSSN then QSID, comments ordered by QCID, and per-question forms that hold headings and
 * enable-when conditions. The QuestionSource lookups then read only these tables and change none
 * of them. GetQ fills a question's text, and the comment lookups filter rows through commentRows
 * by role and by whether they sit on an answer. Texts longer than SourceLimits::kMaxTextChars are
 * cut before they are handed out, and row counts over the limits raise InputError through tooMany.
 */
#include "fhirquestionnairesource.h"

#include "answercomments.h"
#include "checkedint.h"
#include "errors.h"
#include "printabletext.h"
#include "sourcelimits.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// Texts within SourceLimits::kMaxTextChars pass unchanged; only longer ones go through cutHtml.
QString shownHtml(const QString &html) {
    return html.size() <= SourceLimits::kMaxTextChars ? html : SourceLimits::cutHtml(html);
}

QString shownPlain(const QString &text) {
    return text.size() <= SourceLimits::kMaxTextChars ? text : SourceLimits::cutPlain(text);
}

} // namespace

FhirQuestionnaireSource::FhirQuestionnaireSource(const QByteArray &json, const QString &location)
    : m_location(location) {
    FhirImportRows rows;
    // The import's message is prefixed with the quoted location, e.g. location q.json and message
    // "no items" give "\"q.json\": no items".
    try {
        rows = readFhirQuestionnaire(json);
    } catch (const InputError &e) {
        // Worded as brivane-db import-fhir words it.
        throw InputError(QStringLiteral("\"%1\": %2").arg(printableText(location), e.message()));
    }
    m_skipped = rows.skipped;
    m_title = rows.title;
    // A version without a url is dropped; the canonical stays empty then.
    if (!rows.url.isEmpty())
        m_canonical = {rows.url, rows.version};
    // insert replaces, so a later row with the same id wins over an earlier one.
    for (const FhirImportRows::Text &text : std::as_const(rows.texts))
        m_texts.insert(text.txtfID, text);
    for (const FhirImportRows::Question &question : std::as_const(rows.questions))
        m_questions.insert(question.QID, question);
    for (const FhirImportRows::Label &label : std::as_const(rows.labels))
        m_labels.insert(label.txtID, label);
    for (const FhirImportRows::Answer &answer : std::as_const(rows.answers))
        m_answers[answer.QID].append(answer);
    // Stable, so answers equal in QSSN and QSID keep the file's order; e.g. (QSSN 2, QSID 1), (1,
    // 5), (1, 3) become (1, 3), (1, 5), (2, 1).
    for (QList<FhirImportRows::Answer> &answers : m_answers)
        std::stable_sort(answers.begin(), answers.end(), [](const auto &a, const auto &b) {
            return a.QSSN != b.QSSN ? a.QSSN < b.QSSN : a.QSID < b.QSID;
        });
    for (const FhirImportRows::Comment &comment : std::as_const(rows.comments))
        m_comments[comment.QID].append(comment);
    for (QList<FhirImportRows::Comment> &comments : m_comments)
        std::stable_sort(comments.begin(), comments.end(),
                         [](const auto &a, const auto &b) { return a.QCID < b.QCID; });
    // m_forms[QID] creates a default form for a question that has no conditions.
    for (qint32 QID : std::as_const(rows.headings))
        m_forms[QID].heading = true;
    // Sorting first puts each question's conditions in QEID order, which fixes both the order they
    // are appended in and which row is the one over the limit.
    std::stable_sort(rows.conditions.begin(), rows.conditions.end(),
                     [](const auto &a, const auto &b) {
                         return a.QID != b.QID ? a.QID < b.QID : a.QEID < b.QEID;
                     });
    QHash<qint32, qsizetype> conditionCount;
    for (const FhirImportRows::Condition &row : std::as_const(rows.conditions)) {
        // The first row past kMaxCommentRows for one question raises; the count is per question.
        if (++conditionCount[row.QID] > SourceLimits::kMaxCommentRows)
            tooMany(row.QID, SourceLimits::kMaxCommentRows, QStringLiteral("conditions"));
        QuestionForm &form = m_forms[row.QID];
        // Set on every row, so the question's last row in QEID order decides whether all
        // conditions or any one must hold.
        form.enableWhen.all = row.all;
        // As the table keeps it: an answer for a comparison, answered or not for "exists".
        EnableCondition condition;
        condition.whenQID = row.condition.whenQID;
        condition.op = row.condition.op;
        // Only the field that fits the operator is copied; the other keeps EnableCondition's
        // default.
        if (condition.op == EnableCondition::Operator::Exists)
            condition.answered = row.condition.answered;
        else
            condition.whenQSID = row.condition.whenQSID;
        form.enableWhen.conditions.append(condition);
    }
}

std::unique_ptr<FhirQuestionnaireSource> FhirQuestionnaireSource::fromFile(const QString &path) {
    // Made absolute before reading, so every message and the section's description name the full
    // path.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    return std::make_unique<FhirQuestionnaireSource>(readFhirQuestionnaireFile(path), absolute);
}

QString FhirQuestionnaireSource::skippedSummary() const {
    if (m_skipped.isEmpty())
        return QString();
    // E.g. 3 skipped items give "3 items of the questionnaire are not shown as they stand".
    return m_skipped.size() == 1
               ? QStringLiteral("1 item of the questionnaire is not shown as it stands")
               : QStringLiteral("%1 items of the questionnaire are not shown as they stand")
                     .arg(m_skipped.size());
}

bool FhirQuestionnaireSource::isQuestionnaireFile(const QString &location) {
    // A database URL naming a file that ends in .json is still a database.
    static const QRegularExpression databaseUrl(
        QStringLiteral("^(sqlite|odbc|postgres|postgresql):"),
        QRegularExpression::CaseInsensitiveOption);
    // E.g. "answers.JSON" is a file, while "sqlite:/tmp/x.json" or "SQLITE:x.json" is not, since
    // the match ignores case.
    return location.endsWith(QLatin1String(".json"), Qt::CaseInsensitive) &&
           !databaseUrl.match(location).hasMatch();
}

void FhirQuestionnaireSource::tooMany(qint32 aQID, qsizetype limit, const QString &what) const {
    // The limit is written in the C locale, so the message reads the same on every machine.
    throw InputError(QStringLiteral("The FHIR questionnaire %1 gives question %2 more than %3 %4, "
                                    "more than Brivane reads for one question.")
                         .arg(printableText(m_location))
                         .arg(aQID)
                         .arg(QLocale::c().toString(limit), what));
}

QString FhirQuestionnaireSource::textHtml(qint32 txtfID) const {
    // An unknown txtfID gives a default Text and so an empty string.
    return m_texts.value(txtfID).html;
}

bool FhirQuestionnaireSource::GetQ(TQ &aQ) {
    const auto found = m_questions.constFind(aQ.QID);
    // A question not in the file leaves aQ untouched; a question whose text is missing gets empty
    // text fields.
    if (found == m_questions.cend())
        return false;
    const FhirImportRows::Text text = m_texts.value(found->txtfID);
    aQ.QtID = found->QtID;
    aQ.txtfID = found->txtfID;
    aQ.txtfHTML = shownHtml(text.html);
    aQ.txtfText = shownPlain(text.text);
    aQ.txtfLocale = text.locale;
    return true;
}

QList<FhirImportRows::Comment>
FhirQuestionnaireSource::commentRows(qint32 aQID, const QString &aRole, bool onAnswers) const {
    // Raises for a malformed role string, as the database's statement does.
    const QList<int> roleList = parseRoleString(aRole);
    const QSet<int> roles(roleList.cbegin(), roleList.cend());
    QList<FhirImportRows::Comment> rows;
    for (const FhirImportRows::Comment &comment : m_comments.value(aQID))
        if (roles.contains(comment.QRID) && comment.QSID.has_value() == onAnswers)
            rows.append(comment);
    // Stable, so rows of one role keep their QCID order from the constructor.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto &a, const auto &b) { return a.QRID < b.QRID; });
    const qsizetype limit = SourceLimits::kMaxCommentRows;
    // Counted after filtering, so only rows of the asked roles and kind count toward the limit.
    if (rows.size() > limit)
        tooMany(aQID, limit,
                onAnswers ? QStringLiteral("answer comments") : QStringLiteral("comments"));
    return rows;
}

bool FhirQuestionnaireSource::GetQComment(TQ &aQ) {
    const QList<FhirImportRows::Comment> rows = commentRows(aQ.QID, aQ.Role, false);
    QString comment;
    // Each row is cut on its own and the joined text is cut again, so the result stays within the
    // limit.
    for (const FhirImportRows::Comment &row : rows)
        comment += shownHtml(textHtml(row.txtfID));
    aQ.htmlTextC = shownHtml(comment);
    return true;
}

QList<RoleComment> FhirQuestionnaireSource::GetQRoleComments(const TQ &aQ) {
    QList<RoleComment> comments;
    for (const FhirImportRows::Comment &row : commentRows(aQ.QID, aQ.Role, false)) {
        // Rows whose QRID is outside 0 to kRoleCount-1 are left out.
        if (row.QRID < 0 || row.QRID >= kRoleCount)
            continue;
        // The rows come sorted by role, so neighbouring rows of one role join into one entry; e.g.
        // roles 1, 1, 2 give two entries.
        if (comments.isEmpty() || comments.last().role != row.QRID)
            comments.append({static_cast<TQrole>(row.QRID), QString()});
        comments.last().html += textHtml(row.txtfID);
    }
    for (RoleComment &comment : comments)
        comment.html = shownHtml(comment.html);
    // A role whose joined comments are empty gets no entry.
    comments.removeIf([](const RoleComment &comment) { return comment.html.isEmpty(); });
    return comments;
}

bool FhirQuestionnaireSource::SetQListEditorItems(qint32 aQID, AnswerList &aLE) {
    aLE.clearItems();
    AnswerListUpdate update(aLE);
    const QList<FhirImportRows::Answer> answers = m_answers.value(aQID);
    // Checked before any item is added, so on error the list stays cleared.
    if (answers.size() > SourceLimits::kMaxAnswers)
        tooMany(aQID, SourceLimits::kMaxAnswers, QStringLiteral("answers"));
    for (const FhirImportRows::Answer &answer : answers) {
        const auto label = m_labels.constFind(answer.txtID);
        AnswerItem &item = aLE.addItem();
        // An answer without a label gets empty text; Value holds the txtID in decimal and
        // DataInteger the QSID.
        item.Text = label == m_labels.cend() ? QString() : shownPlain(label->fullText);
        item.Value = QString::number(answer.txtID);
        item.DataInteger = answer.QSID;
        item.Tag = Checked::count(std::size_t(item.Text.size()));
    }
    return true;
}

bool FhirQuestionnaireSource::GetQListEditorComments(TQ &aQ, AnswerList &aLE) {
    // Cleared first, since the answer comments go onto the list's items and none are kept in
    // htmlTextCS.
    aQ.htmlTextCS.clear();
    const QList<FhirImportRows::Comment> rows = commentRows(aQ.QID, aQ.Role, true);
    AnswerComments comments;
    for (const FhirImportRows::Comment &row : rows)
        comments.add(*row.QSID, shownHtml(textHtml(row.txtfID)));
    comments.applyTo(aLE, shownHtml);
    return true;
}

QList<qint32> FhirQuestionnaireSource::questionIds() {
    // m_questions is a QMap, so the ids come in ascending order.
    return m_questions.keys();
}

QString FhirQuestionnaireSource::questionnaireTitle() const {
    // The title is cut and then simplified, which collapses runs of whitespace and trims the ends.
    return SourceLimits::cutPlain(m_title).simplified();
}

CanonicalReference FhirQuestionnaireSource::questionnaireCanonical() const {
    return m_canonical;
}

QuestionForm FhirQuestionnaireSource::questionForm(qint32 aQID) {
    // A question with no heading and no conditions gets a default QuestionForm.
    return m_forms.value(aQID);
}
