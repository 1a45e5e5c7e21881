/*
 * Reads one question's text, comments, answers and form rules from a DatabaseConnection and fills
 * the viewer's TQ and AnswerList with them. Each read goes through a QuestionQuery, which runs one
 * bound select statement, reopens the connection once if the server dropped it, and turns every
 * failure into a DatabaseError. That error names what was being read and the display URL, and it
 * adds brivane-db advice when a table or column is missing. DatabaseSource keeps the per-question
 * statements prepared in a PreparedStatements object until beginSection() clears them, and it
 * caches the form tables for a whole section. Long texts are cut to SourceLimits::kMaxTextChars,
 * and m_cutTexts counts each cut.
 */
#include "databasesource.h"

#include "answercomments.h"
#include "checkedint.h"
#include "databaseconnection.h"
#include "databasemessage.h"
#include "errors.h"
#include "formstatements.h"
#include "preparedstatements.h"
#include "sourcelimits.h"
#include "sqlexec.h"

#include <QHash>
#include <QLocale>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// One select statement over the connection; the query object lives as long as this does.
class QuestionQuery {
public:
    // Optional: a table that is missing reads as one without rows (the tables of FormStatements,
    // which older databases lack).
    enum class Table { Required, Optional };

    // With `kept`, the statement runs prepared from there and stays prepared for the next
    // question.
    QuestionQuery(DatabaseConnection &connection, const QString &purpose,
                  const BoundStatement &statement, Table table = Table::Required,
                  PreparedStatements *kept = nullptr)
        : m_connection(connection)
        , m_purpose(purpose)
        , m_kept(kept) {
        // The connection is checked before the first run, so a connection lost since the last
        // question is reopened before anything is prepared on it.
        reopen();
        if (run(statement))
            return;
        if (m_kept) {
            // A kept statement that failed is made afresh for this lookup, as each was before: a
            // connection the server dropped shows only then, and is opened again below.
            m_kept = nullptr;
            // Without m_kept, reopen() also gives this lookup a fresh query object of its own, on
            // the connection as it now is.
            reopen();
            if (run(statement))
                return;
        }
        // An open connection means the server refused the statement itself, so running it again
        // would only fail the same way. A closed one means the driver lost it during the run.
        if (m_connection.database().isOpen()) {
            // Only Table::Optional queries treat a missing table as an empty result. The check
            // goes by the server's words, through the same patterns that missingObject() uses.
            if (table == Table::Optional && isMissingTable(m_query->lastError())) {
                m_absent = true;
                return;
            }
            failOnServer(m_query->lastError());
        }
        // The server dropped the connection (a restart, say): open it again and run the
        // statement once more, which only reads.
        reopen();
        // This third run is the last attempt: a second failure raises without another reopen.
        if (!run(statement))
            failOnServer(m_query->lastError());
    }

    // finish() runs only on a kept statement, because a query in m_own is destroyed along with
    // this object.
    ~QuestionQuery() {
        // A kept statement read only in part still holds its result (and SQLite its read lock).
        if (m_kept)
            m_query->finish();
    }
    QuestionQuery(const QuestionQuery &) = delete;
    QuestionQuery &operator=(const QuestionQuery &) = delete;

    // False at the end of the result; a failure while fetching raises.
    bool next() {
        // An absent optional table yields no rows; m_query is never touched for it.
        if (m_absent)
            return false;
        // QSqlQuery::next() returns false both at the end and on an error, so lastError() tells
        // the two cases apart.
        if (m_query->next())
            return true;
        if (m_query->lastError().isValid())
            failOnServer(m_query->lastError());
        return false;
    }

    QString text(const QString &column) const {
        const QVariant v = m_query->value(indexOf(column));
        return v.isNull() ? QString() : v.toString();
    }

    // A NULL reads as 0. Any other value must be a whole number within qint32, or the read fails
    // with the value quoted. Examples: the string "42" gives 42; the double 3.0 gives 3; 2.5
    // fails; the string "12abc" fails; the unsigned 5000000000 passes the first check but fails
    // the qint32 range check.
    qint32 integer(const QString &column) const {
        const QVariant v = m_query->value(indexOf(column));
        if (v.isNull())
            return 0;
        qint64 wide = 0;
        bool ok = false;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::SChar:
        case QMetaType::Long:
        case QMetaType::LongLong:
            wide = v.toLongLong(&ok);
            break;
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::UChar:
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            const qulonglong u = v.toULongLong(&ok);
            // An unsigned value above qint64's maximum would turn negative in the cast below, so
            // it is rejected first.
            ok = ok && u <= qulonglong(std::numeric_limits<qint64>::max());
            wide = qint64(u);
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble(&ok);
            // The 4e9 bound keeps the cast to qint64 defined. Values between qint32's limits and
            // 4e9 still fail in the range check further down.
            ok = ok && std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 4e9;
            wide = ok ? qint64(d) : 0;
            break;
        }
        case QMetaType::QString:
        case QMetaType::QByteArray:
            wide = v.toString().toLongLong(&ok, 10);
            break;
        // Any other type (a date, a boolean) leaves ok false and is reported as not an integer.
        default:
            break;
        }
        if (!ok || wide < std::numeric_limits<qint32>::min() ||
            wide > std::numeric_limits<qint32>::max()) {
            QString shown = DatabaseMessage::printableLine(v.toString());
            // The value is shown on one line and cut to 40 characters plus an ellipsis, so that a
            // long text cannot swamp the message.
            if (shown.size() > 40)
                shown = shown.left(40) + QStringLiteral("…");
            fail(QStringLiteral("the column \"%1\" holds \"%2\", which is not a 32-bit integer")
                     .arg(column, shown));
        }
        return qint32(wide);
    }

    // One more row than `limit` allows raises, naming what there is too much of.
    void countRow(qsizetype &rows, qsizetype limit, const QString &what) const {
        // The counter is incremented before the comparison. With limit 100, the 101st row raises;
        // exactly 100 rows pass.
        if (++rows > limit)
            fail(QStringLiteral("there are more than %1 %2, more than Brivane reads for one "
                                "question")
                     .arg(QLocale::c().toString(limit), what));
    }

private:
    // The wrapped message keeps this lookup's sentence first, followed by the opening error's own
    // text.
    void reopen() {
        try {
            m_connection.reopenIfClosed();
        } catch (const DatabaseError &e) {
            // The opening error already gives the server's words and the URL.
            throw DatabaseError(sentence() + QStringLiteral(": the connection was lost.\n") +
                                e.message());
        }
        if (m_kept)
            return;
        // emplace() replaces any earlier query, whose prepared statement belonged to a connection
        // opening that may now be gone.
        m_own.emplace(m_connection.database());
        m_own->setForwardOnly(true);
        m_query = &*m_own;
    }

    static bool isMissingTable(const QSqlError &error) {
        return DatabaseMessage::missingObject(DatabaseMessage::serverText(error))
            .startsWith(QStringLiteral("table "));
    }

    // The cached record is dropped because a run after a reopen may produce another result.
    bool run(const BoundStatement &statement) {
        m_record.reset();
        if (m_kept)
            return m_kept->run(m_connection, statement.text, statement.values, m_query);
        return execBound(*m_query, statement.text, statement.values);
    }

    // The record is read once per result and then reused for every column of every row.
    int indexOf(const QString &column) const {
        if (!m_record)
            m_record = m_query->record();
        // The first column of that name: in "select *" over a join, the left-hand table's.
        const int index = m_record->indexOf(column);
        if (index < 0) {
            const QString why = QStringLiteral("the result has no column \"%1\"").arg(column);
            // The "has no column" wording is one that missingObjectAdvice() recognises, so the
            // advice names the column as the statements spell it.
            throw DatabaseError(
                sentence() + QStringLiteral(": ") + why + QStringLiteral(".\n") +
                DatabaseMessage::missingObjectAdvice(why, m_connection.displayUrl(), false));
        }
        return index;
    }

    QString sentence() const {
        return QStringLiteral("Reading the %1 from the question database %2 failed")
            .arg(m_purpose, m_connection.displayUrl());
    }

    [[noreturn]] void fail(const QString &why) const {
        throw DatabaseError(sentence() + QStringLiteral(": ") + why + QLatin1Char('.'));
    }

    [[noreturn]] void failOnServer(const QSqlError &error) const {
        const QString server = DatabaseMessage::serverText(error);
        // A new SQLite file has no tables yet: brivane-db init makes them, where check would
        // only list all five as missing.
        const bool holdsNoTables =
            DatabaseMessage::missingObject(server).startsWith(QStringLiteral("table ")) &&
            m_connection.holdsNoTables();
        // holdsNoTables is asked only for a missing table, because only then does it change the
        // advice from check to init.
        QString message = DatabaseMessage::withServerText(sentence(), server,
                                                          m_connection.displayUrl(), holdsNoTables);
        // A writer stopped half-way since the file was opened.
        const QString unfinished = server.contains(QStringLiteral("readonly database"))
                                       ? m_connection.unfinishedWriteAdvice()
                                       : QString();
        if (!unfinished.isEmpty())
            message += QLatin1Char('\n') + unfinished;
        throw DatabaseError(message);
    }

    // Held by reference: the connection must outlive the query.
    DatabaseConnection &m_connection;
    QString m_purpose;
    PreparedStatements *m_kept = nullptr;
    std::optional<QSqlQuery> m_own;
    QSqlQuery *m_query = nullptr;               // m_own, or the kept statement
    mutable std::optional<QSqlRecord> m_record; // the result's columns, asked once
    // Set only for Table::Optional queries whose table the server reported missing.
    bool m_absent = false;
};

} // namespace

// The prepared statements belong to this source and are destroyed with it.
DatabaseSource::DatabaseSource(DatabaseConnection &connection)
    : m_connection(connection)
    , m_prepared(std::make_unique<PreparedStatements>()) {}

DatabaseSource::~DatabaseSource() = default;

// Texts at or under the limit are returned unchanged and are not counted.
QString DatabaseSource::shownHtml(const QString &html) {
    if (html.size() <= SourceLimits::kMaxTextChars)
        return html;
    ++m_cutTexts;
    return SourceLimits::cutHtml(html);
}

QString DatabaseSource::shownPlain(const QString &text) {
    if (text.size() <= SourceLimits::kMaxTextChars)
        return text;
    ++m_cutTexts;
    return SourceLimits::cutPlain(text);
}

QString DatabaseSource::location() const {
    return m_connection.displayUrl();
}

// False when the question has no row; the fields of aQ are then left as they were.
bool DatabaseSource::GetQ(TQ &aQ) {
    QuestionQuery query(m_connection, QStringLiteral("question %1").arg(aQ.QID),
                        QuestionStatements::question(aQ.QID), QuestionQuery::Table::Required,
                        m_prepared.get());
    if (!query.next())
        return false;
    // Only the first row counts; each field is assigned as soon as it is read.
    aQ.QtID = query.integer(QStringLiteral("QtID"));
    // A value that is not an integer raises before the text fields are read, so aQ may end up
    // partly filled.
    aQ.txtfID = query.integer(QStringLiteral("txtfID"));
    aQ.txtfHTML = shownHtml(query.text(QStringLiteral("txtfHTML")));
    aQ.txtfText = shownPlain(query.text(QStringLiteral("txtfText")));
    aQ.txtfLocale = query.text(QStringLiteral("txtfLocale"));
    return true;
}

bool DatabaseSource::GetQComment(TQ &aQ) {
    // The role string is checked before anything runs; an empty one asks for no comment.
    const BoundStatement statement = QuestionStatements::questionComments(aQ.QID, aQ.Role);
    if (aQ.Role.isEmpty()) {
        aQ.htmlTextC.clear();
        return true;
    }
    // Every comment row is cut on its own, and then the joined text is cut again. A long comment
    // can therefore add to m_cutTexts twice.
    QuestionQuery query(m_connection, QStringLiteral("comments on question %1").arg(aQ.QID),
                        statement, QuestionQuery::Table::Required, m_prepared.get());
    QString comment;
    qsizetype rows = 0;
    while (query.next()) {
        query.countRow(rows, SourceLimits::kMaxCommentRows, QStringLiteral("comments"));
        comment += shownHtml(query.text(QStringLiteral("txtfHTML")));
    }
    aQ.htmlTextC = shownHtml(comment);
    return true;
}

// Rows are grouped by QRID. A role outside 0 to kRoleCount-1 is skipped.
QList<RoleComment> DatabaseSource::GetQRoleComments(const TQ &aQ) {
    const BoundStatement statement = QuestionStatements::questionCommentsByRole(aQ.QID, aQ.Role);
    if (aQ.Role.isEmpty())
        return {};
    QuestionQuery query(m_connection, QStringLiteral("comments on question %1").arg(aQ.QID),
                        statement, QuestionQuery::Table::Required, m_prepared.get());
    QList<RoleComment> comments;
    qsizetype rows = 0;
    while (query.next()) {
        query.countRow(rows, SourceLimits::kMaxCommentRows, QStringLiteral("comments"));
        const qint64 role = query.integer(QStringLiteral("QRID"));
        const QString html = query.text(QStringLiteral("txtfHTML"));
        // The role is checked only after the row has been counted and both of its columns read, so
        // a skipped row still counts toward kMaxCommentRows.
        if (role < 0 || role >= kRoleCount)
            continue;
        // Rows of one role are joined only when they come one after another. A role that returns
        // after a different role starts a second entry.
        if (comments.isEmpty() || comments.last().role != role)
            comments.append({static_cast<TQrole>(role), QString()});
        comments.last().html += html;
    }
    // Cut as GetQComment cuts, without counting the texts a second time.
    for (RoleComment &comment : comments)
        if (comment.html.size() > SourceLimits::kMaxTextChars)
            comment.html = SourceLimits::cutHtml(comment.html);
    // A role whose rows all held empty text is left out of the result.
    comments.removeIf([](const RoleComment &comment) { return comment.html.isEmpty(); });
    return comments;
}

// The items are cleared before the query runs, so a failure leaves the list empty rather than
// holding the previous question's answers.
bool DatabaseSource::SetQListEditorItems(qint32 aQID, AnswerList &aLE) {
    aLE.clearItems();
    AnswerListUpdate update(aLE);
    QuestionQuery query(m_connection, QStringLiteral("answers of question %1").arg(aQID),
                        QuestionStatements::answers(aQID), QuestionQuery::Table::Required,
                        m_prepared.get());
    qsizetype rows = 0;
    while (query.next()) {
        query.countRow(rows, SourceLimits::kMaxAnswers, QStringLiteral("answers"));
        AnswerItem &item = aLE.addItem();
        item.Text = shownPlain(query.text(QStringLiteral("txtFullText")));
        item.Value = query.text(QStringLiteral("txtID"));
        item.DataInteger = query.integer(QStringLiteral("QSID"));
        // Tag records, through Checked::count, the length of the answer text as it is shown, after
        // any cut.
        item.Tag = Checked::count(std::size_t(item.Text.size()));
    }
    return true;
}

bool DatabaseSource::GetQListEditorComments(TQ &aQ, AnswerList &aLE) {
    // Cleared first, so an empty role returns with no answer comments left from an earlier
    // question.
    aQ.htmlTextCS.clear();
    const BoundStatement statement = QuestionStatements::answerComments(aQ.QID, aQ.Role);
    if (aQ.Role.isEmpty())
        return true;
    QuestionQuery query(m_connection, QStringLiteral("answer comments of question %1").arg(aQ.QID),
                        statement, QuestionQuery::Table::Required, m_prepared.get());
    AnswerComments comments;
    qsizetype rows = 0;
    while (query.next()) {
        query.countRow(rows, SourceLimits::kMaxCommentRows, QStringLiteral("answer comments"));
        comments.add(query.integer(QStringLiteral("QSID")),
                     shownHtml(query.text(QStringLiteral("txtfHTML"))));
    }
    // Nothing reaches the list before every row has been read.
    comments.applyTo(aLE, [this](const QString &html) { return shownHtml(html); });
    return true;
}

// Runs unprepared, without a per-question row limit, and reads only the QID column of each row.
QList<qint32> DatabaseSource::questionIds() {
    QuestionQuery query(m_connection, QStringLiteral("list of questions"),
                        QuestionStatements::questionIds());
    QList<qint32> ids;
    while (query.next())
        ids.append(query.integer(QStringLiteral("QID")));
    return ids;
}

// A database without the form tables yields an empty title rather than an error.
QString DatabaseSource::questionnaireTitle() const {
    QuestionQuery query(m_connection, QStringLiteral("questionnaire's title"),
                        FormStatements::questionnaireTitle(), QuestionQuery::Table::Optional);
    // On one line, as a title is shown.
    return query.next() ? SourceLimits::cutPlain(query.text(QStringLiteral("title"))).simplified()
                        : QString();
}

CanonicalReference DatabaseSource::questionnaireCanonical() const {
    QuestionQuery query(m_connection, QStringLiteral("questionnaire's URL"),
                        FormStatements::questionnaireCanonical(), QuestionQuery::Table::Optional);
    if (!query.next())
        return {};
    const QString url = query.text(QStringLiteral("url"));
    const QString version = query.text(QStringLiteral("version"));
    // A stored version without a URL is ignored, just as a missing row is.
    if (url.isEmpty())
        return {};
    try {
        return parseCanonical(version.isEmpty() ? url : url + QLatin1Char('|') + version);
    } catch (const InputError &e) {
        throw DatabaseError(QStringLiteral("The question database %1 stores a questionnaire URL "
                                           "that is not valid: %2")
                                .arg(m_connection.displayUrl(), e.message()));
    }
}

// Both caches are dropped, so the next questionForm() reads the form tables again and each
// statement is prepared anew.
void DatabaseSource::beginSection() {
    m_forms.reset();
    m_prepared->clear();
}

// The form tables are read on the first call of a section. A question without headings or
// conditions then gets a default QuestionForm from value().
QuestionForm DatabaseSource::questionForm(qint32 aQID) {
    if (!m_forms)
        m_forms = readForms();
    return m_forms->value(aQID);
}

// The form tables in two statements for the whole section, rather than two per question.
QHash<qint32, QuestionForm> DatabaseSource::readForms() const {
    QHash<qint32, QuestionForm> forms;
    {
        QuestionQuery query(m_connection, QStringLiteral("headings"), FormStatements::allHeadings(),
                            QuestionQuery::Table::Optional);
        while (query.next())
            forms[query.integer(QStringLiteral("QID"))].heading = true;
    }
    QuestionQuery query(m_connection, QStringLiteral("conditions"),
                        FormStatements::allEnableConditions(), QuestionQuery::Table::Optional);
    QHash<qint32, qsizetype> rows;
    while (query.next()) {
        const qint32 QID = query.integer(QStringLiteral("QID"));
        // The row limit applies to each question separately, through its own counter in rows.
        query.countRow(rows[QID], SourceLimits::kMaxCommentRows, QStringLiteral("conditions"));
        const QString comparison = query.text(QStringLiteral("comparison"));
        const std::optional<EnableCondition::Operator> op = enableOperatorFrom(comparison);
        // An unknown comparison stops the whole read. The message quotes at most its first 20
        // characters, on one line.
        if (!op)
            throw DatabaseError(QStringLiteral("Reading the conditions of question %1 from the "
                                               "question database %2 failed: \"%3\" is not a "
                                               "comparison Brivane knows (=, != or exists).")
                                    .arg(QID)
                                    .arg(m_connection.displayUrl(),
                                         DatabaseMessage::printableLine(comparison.left(20))));
        QuestionForm &form = forms[QID];
        // enableAll is stored per row, so the question takes the value of its last row.
        form.enableWhen.all = query.integer(QStringLiteral("enableAll")) != 0;
        EnableCondition condition;
        condition.whenQID = query.integer(QStringLiteral("whenQID"));
        condition.op = *op;
        // An Exists condition reads only the answered flag; the other operators read only
        // whenQSID.
        if (*op == EnableCondition::Operator::Exists)
            condition.answered = query.integer(QStringLiteral("answered")) != 0;
        else
            condition.whenQSID = query.integer(QStringLiteral("whenQSID"));
        form.enableWhen.conditions.append(condition);
    }
    return forms;
}

// Each of these calls builds a DatabaseSource for one lookup, so its prepared statements, form
// cache and cut count are gone when the call returns.
bool GetQ(TQ &aQ, DatabaseConnection &aConnection) {
    return DatabaseSource(aConnection).GetQ(aQ);
}

bool GetQComment(TQ &aQ, DatabaseConnection &aConnection) {
    return DatabaseSource(aConnection).GetQComment(aQ);
}

bool SetQListEditorItems(qint32 aQID, AnswerList &aLE, DatabaseConnection &aConnection) {
    return DatabaseSource(aConnection).SetQListEditorItems(aQID, aLE);
}

bool GetQListEditorComments(TQ &aQ, AnswerList &aLE, DatabaseConnection &aConnection) {
    return DatabaseSource(aConnection).GetQListEditorComments(aQ, aLE);
}
