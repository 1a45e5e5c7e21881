/*
 * Builds SQLite question databases for the reliability tests and manages scratch PostgreSQL
 * databases. SqliteFixture creates a question database at a path, can rebuild each question table
 * without its constraints, and sends every statement through a fresh WritableDatabase. makeHostile
 * then rewrites texts and rows of question 10, or of question 11 for NullEverywhere, into one kind
 * of hard input: huge or deeply nested HTML, NULLs, odd type numbers, many answers, odd
 * characters, or markup that points at local files, data URIs or a local HTTP port. pgAdminQuery
 * runs single statements on the server named by the test URL, and PgScratchDatabase creates a
 * uniquely named database and drops it again in its destructor.
 */
#include "hostilefixtures.h"

#include "databaseurl.h"
#include "questiondbinit.h"
#include "writabledatabase.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <stdexcept>

namespace Fixtures {

namespace {

constexpr qint32 kQuestion = 10;
constexpr qint32 kQuestionTextId = 100;
// Four entries, one for each oddLabels entry; makeHostile indexes both lists with the same i.
const QList<qint32> kAnswerTextIds = {386, 387, 388, 389};

// Comment texts of question 10 in the filled bank: question comments (roles 1 and 4) and the
// per-answer comments (role 4, answers 10 to 13).
const QList<qint32> kQuestionCommentTextIds = {1000, 1001};
const QList<qint32> kAnswerCommentTextIds = {2000, 2001, 2002, 2003};

// Replaces only the HTML column, so txtfText keeps its old plain text.
void setText(const SqliteFixture &f, qint32 txtfID, const QString &html) {
    f.exec(QStringLiteral("UPDATE dbo.txtf SET txtfHTML = ? WHERE txtfID = ?"), {html, txtfID});
}

// CREATE TABLE AS SELECT copies columns and rows but no keys, constraints or indexes. After the
// drop, the rename gives back the original name, and the new name carries no dbo prefix because a
// rename stays in its schema.
void makeLoose(const SqliteFixture &f) {
    for (const QString &table : kQuestionTables) {
        f.exec(QStringLiteral("CREATE TABLE dbo.%1_loose AS SELECT * FROM dbo.%1").arg(table));
        f.exec(QStringLiteral("DROP TABLE dbo.%1").arg(table));
        f.exec(QStringLiteral("ALTER TABLE dbo.%1_loose RENAME TO %1").arg(table));
    }
}

void nullEverywhere(const SqliteFixture &f) {
    const QVariant null;
    f.exec(QStringLiteral("UPDATE dbo.Q SET txtfID = NULL, QtID = NULL, catID = NULL "
                          "WHERE QID = ?"),
           {kQuestion});
    // Question 11 keeps its type, so that its answers and comments are read too.
    f.exec(
        QStringLiteral("UPDATE dbo.txtf SET txtfHTML = NULL, txtfText = NULL, "
                       "txtfLocale = NULL WHERE txtfID IN (SELECT txtfID FROM dbo.Q "
                       "WHERE QID = 11) OR txtfID IN (SELECT txtfID FROM dbo.QC WHERE QID = 11)"));
    f.exec(QStringLiteral("UPDATE dbo.QS SET QSID = NULL, QSSN = NULL, txtID = NULL, "
                          "QSdefault = NULL, catID = NULL, IPCC = NULL WHERE QID = 11"));
    // This statement clears QSID on the QRID 1 row, so the next one, which needs QSID IS NOT NULL,
    // touches only the per-answer comments.
    f.exec(QStringLiteral("UPDATE dbo.QC SET QCID = NULL, QSID = NULL, txtfID = NULL "
                          "WHERE QID = 11 AND QRID = 1"));
    f.exec(QStringLiteral("UPDATE dbo.QC SET QCID = NULL, txtfID = NULL WHERE QID = 11 AND "
                          "QSID IS NOT NULL"));
    // QCID is bound to a null QVariant, so the new comment row has no key and only QID set.
    f.exec(QStringLiteral("INSERT INTO dbo.QC (QCID, QID, QRID, QSID, txtfID) VALUES "
                          "(?, 11, NULL, NULL, NULL)"),
           {null});
}

void manyAnswers(const SqliteFixture &f) {
    f.exec(QStringLiteral("DELETE FROM dbo.QS WHERE QID = ?"), {kQuestion});
    // Only comments tied to an answer are removed; the question-level comments of question 10
    // stay.
    f.exec(QStringLiteral("DELETE FROM dbo.QC WHERE QID = ? AND QSID IS NOT NULL"), {kQuestion});
    QList<QVariantList> texts, answers, commentTexts, comments;
    for (int i = 0; i < kManyAnswers; ++i) {
        // Answer i uses txt and QS id 100000 + i, comment text 200000 + i and comment row 300000 +
        // i; i = 3 gives 100003, 200003 and 300003.
        const qint32 id = 100000 + i;
        texts.append({id, QStringLiteral("Answer %1").arg(i)});
        // Sort numbers run backwards, so the list order comes from QSSN and not from insertion.
        answers.append({id, kQuestion, kManyAnswers - i, id});
        commentTexts.append({200000 + i, QStringLiteral("<b>Comment %1</b>").arg(i)});
        comments.append({300000 + i, kQuestion, 4, id, 200000 + i});
    }
    // Four batched inserts, each sent through execRows in one transaction.
    f.execRows(QStringLiteral("INSERT INTO dbo.txt (txtID, txtFullText) VALUES (?, ?)"), texts);
    f.execRows(QStringLiteral("INSERT INTO dbo.QS (QSID, QID, QSSN, txtID) VALUES (?, ?, ?, ?)"),
               answers);
    f.execRows(QStringLiteral("INSERT INTO dbo.txtf (txtfID, txtfHTML) VALUES (?, ?)"),
               commentTexts);
    f.execRows(QStringLiteral("INSERT INTO dbo.QC (QCID, QID, QRID, QSID, txtfID) "
                              "VALUES (?, ?, ?, ?, ?)"),
               comments);
}

QString fileMarkup(const QString &localFile) {
    const QString url = QStringLiteral("file://") + localFile;
    return QStringLiteral("<p>Question <img src=\"file:///etc/passwd\"> <img src=\"%1\"> "
                          "<img src=\"%2\" width=\"10\" height=\"10\"></p>")
        .arg(url, localFile);
}

} // namespace

SqliteFixture::SqliteFixture(const QString &path, bool looseSchema)
    : m_path(path) {
    // The database is created at the fixture's URL with default options; makeLoose runs
    // afterwards, so the rebuilt tables keep the same rows.
    initQuestionDatabase(url(), InitOptions{});
    if (looseSchema)
        makeLoose(*this);
}

void SqliteFixture::exec(const QString &statement, const QVariantList &values) const {
    // A new WritableDatabase is made for each call, so no connection is kept between calls.
    WritableDatabase db(url());
    db.exec(statement, values);
}

void SqliteFixture::execRows(const QString &statement, const QList<QVariantList> &rows) const {
    WritableDatabase db(url());
    // All rows go into one transaction that is committed after the last row.
    db.beginTransaction();
    for (const QVariantList &values : rows)
        db.exec(statement, values);
    db.commit();
}

// Builds a string of exactly kHugeHtmlBytes UTF-16 units: whole chunks while they fit, then
// padding with 'x' before the end. With a limit of 100, the 16-unit head, an empty tail (a 14-unit
// end) and a 12-unit chunk, five chunks reach 76, a sixth would overshoot, and 10 x's plus the end
// make 100. An empty unit selects the default chunk.
QString hugeHtml(const QString &unit, const QString &tail) {
    const QString chunk =
        unit.isEmpty() ? QStringLiteral("lorem ipsum <i>dolor</i> sit amet &amp; more, ") : unit;
    QString html = QStringLiteral("<p><b>Start</b> ");
    const QString end = tail + QStringLiteral("<b>End</b></p>");
    html.reserve(kHugeHtmlBytes);
    while (html.size() + chunk.size() + end.size() <= kHugeHtmlBytes)
        html += chunk;
    html += QString(kHugeHtmlBytes - html.size() - end.size(), QLatin1Char('x'));
    return html + end;
}

QString nestedMarkup(const QString &tag, int depth, const QString &text) {
    QString open, close;
    if (tag == QLatin1String("table")) {
        open = QStringLiteral("<table><tr><td>");
        close = QStringLiteral("</td></tr></table>");
    } else if (tag == QLatin1String("ul")) {
        open = QStringLiteral("<ul><li>");
        close = QStringLiteral("</li></ul>");
    } else {
        open = QLatin1Char('<') + tag + QLatin1Char('>');
        close = QStringLiteral("</") + tag + QLatin1Char('>');
    }
    // Opens depth levels and closes them in reverse: tag "b", depth 2 and text "t" give
    // <b><b>t</b></b>. For table and ul, each level also opens the cell or item those tags need.
    return open.repeated(depth) + text + close.repeated(depth);
}

QList<OddLabel> oddLabels() {
    return {
        {QStringLiteral("Tab\there, bell\a, escape\x1b[31m, NUL") + QChar(0) + QStringLiteral("!"),
         35},
        {QStringLiteral(
             "\u202Eevil.exe\u202C \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627"),
         21},
        {QStringLiteral("\U0001F600 \U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"),
         14},
        {QStringLiteral("Z\u0324\u0308a\u0301lgo \uFEFF\u200B\uFFFD"), 12},
    };
}

// Applies one kind of hostile content to a fixture that is already built. Only NullEverywhere and
// ManyAnswers add rows; the other cases update existing ones. Each case reads only the options
// fields it needs.
void makeHostile(SqliteFixture &f, Hostile kind, const HostileOptions &options) {
    switch (kind) {
    case Hostile::HugeQuestionHtml:
        setText(f, kQuestionTextId, hugeHtml(options.hugeUnit, options.hugeTail));
        break;
    case Hostile::DeepNesting:
        setText(f, kQuestionTextId,
                nestedMarkup(options.nestingTag, kNestingDepth, QStringLiteral("deep")));
        setText(f, kQuestionCommentTextIds.first(),
                nestedMarkup(options.nestingTag, kNestingDepth, QStringLiteral("deep comment")));
        break;
    case Hostile::NullEverywhere:
        nullEverywhere(f);
        break;
    case Hostile::QuestionType300:
        f.exec(QStringLiteral("UPDATE dbo.Q SET QtID = 300 WHERE QID = ?"), {kQuestion});
        break;
    case Hostile::QuestionTypeMinus1:
        f.exec(QStringLiteral("UPDATE dbo.Q SET QtID = -1 WHERE QID = ?"), {kQuestion});
        break;
    case Hostile::ManyAnswers:
        manyAnswers(f);
        break;
    case Hostile::OddLabels: {
        // Label i goes to the answer text kAnswerTextIds[i].
        const QList<OddLabel> labels = oddLabels();
        for (int i = 0; i < labels.size(); ++i)
            f.exec(QStringLiteral("UPDATE dbo.txt SET txtFullText = ? WHERE txtID = ?"),
                   {labels[i].text, kAnswerTextIds[i]});
        break;
    }
    case Hostile::FileImages: {
        const QString url = QStringLiteral("file://") + options.localFile;
        setText(f, kQuestionTextId, fileMarkup(options.localFile));
        setText(f, kQuestionCommentTextIds[0],
                QStringLiteral("<img src=\"%1\"><table background=\"%1\"><tr>"
                               "<td background=\"%1\">cell</td></tr></table>")
                    .arg(url));
        setText(f, kQuestionCommentTextIds[1],
                QStringLiteral("<span style=\"background-image: url(%1)\">styled</span>"
                               "<link rel=\"stylesheet\" href=\"%1\">"
                               "<style>@import url(\"%1\"); p { background: url(%1) }</style>")
                    .arg(url));
        setText(f, kAnswerCommentTextIds[0],
                QStringLiteral("<img src=\"file:///etc/passwd\"><img src=\"%1\">").arg(url));
        setText(f, kAnswerCommentTextIds[1],
                QStringLiteral("<object data=\"%1\"></object><iframe src=\"%1\"></iframe>"
                               "<embed src=\"%1\"><base href=\"file:///\"><img src=\"etc/passwd\">")
                    .arg(url));
        break;
    }
    case Hostile::DataImages: {
        // A valid 1x1 PNG, and one that claims to be an image but is not.
        const QString png = QStringLiteral(
            "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
            "+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
        // Besides the valid image, the question also carries a data URI of type text/html.
        setText(f, kQuestionTextId,
                QStringLiteral("<p>Question <img src=\"%1\"> <img src=\"data:image/png;base64,"
                               "AAAA\"> <img src=\"data:text/html,<b>x</b>\"></p>")
                    .arg(png));
        setText(f, kQuestionCommentTextIds[0], QStringLiteral("<img src=\"%1\">").arg(png));
        setText(f, kAnswerCommentTextIds[0], QStringLiteral("<img src=\"%1\">").arg(png));
        break;
    }
    case Hostile::Links: {
        const QString http = QStringLiteral("http://127.0.0.1:%1").arg(options.httpPort);
        setText(f, kQuestionTextId,
                QStringLiteral("<p>Question <img src=\"%1/question.png\"></p>").arg(http));
        setText(f, kQuestionCommentTextIds[0],
                QStringLiteral("<a href=\"%1/comment\">a link</a> <a href=\"file:///etc/passwd\">"
                               "passwd</a> <a href=\"javascript:alert(1)\">script</a>")
                    .arg(http));
        // The second image is protocol-relative. The chained .arg calls fill %1 with the base URL
        // first and then %2 with the port.
        setText(f, kQuestionCommentTextIds[1],
                QStringLiteral("<img src=\"%1/comment.png\"><img src=\"//127.0.0.1:%2/x.png\">")
                    .arg(http)
                    .arg(options.httpPort));
        setText(f, kAnswerCommentTextIds[0],
                QStringLiteral("<a href=\"%1/answer\"><img src=\"%1/answer.png\">answer</a>")
                    .arg(http));
        break;
    }
    }
}

// Hex SHA-256 of the file's bytes. A file that cannot be opened gives an empty array, which never
// equals a 64-character hex hash.
QByteArray fileSha256(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

QString pgTestUrl() {
    // Empty when the variable is not set.
    return qEnvironmentVariable("BRIVANE_TEST_PG_URL");
}

// Runs one statement on a connection with a UUID name, so calls cannot share a connection. Each
// result row comes back as its columns joined by " | ", with NULL shown as <null>. An open or
// query error is thrown as std::runtime_error only after the connection has been removed.
QStringList pgAdminQuery(const QString &statement, const QString &database) {
    const DatabaseUrl url = parseDatabaseUrl(pgTestUrl());
    const QString name = QStringLiteral("brivane-rel-admin-") + QUuid::createUuid().toString();
    QString error;
    QStringList rows;
    {
        // The handle lives only inside this block, so removeDatabase below finds no copy still in
        // use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(url.pgHost);
        if (url.pgPort >= 0)
            db.setPort(url.pgPort);
        db.setUserName(url.pgUser);
        // An empty database argument falls back to the database in the URL; the scratch database
        // calls pass none.
        db.setDatabaseName(database.isEmpty() ? url.pgDatabase : database);
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            QSqlQuery query(db);
            if (!query.exec(statement))
                error = query.lastError().text();
            // After a failed exec the query is inactive, so next() returns false and the error is
            // thrown below.
            while (query.next()) {
                QStringList columns;
                for (int i = 0; i < query.record().count(); ++i)
                    columns.append(query.value(i).isNull() ? QStringLiteral("<null>")
                                                           : query.value(i).toString());
                rows.append(columns.join(QStringLiteral(" | ")));
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!error.isEmpty())
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(statement.left(60), error).toStdString());
    return rows;
}

// The name joins purpose with the first 8 hex digits of a new UUID, for example purpose "load"
// gives ..._load_1a2b3c4d. It is inserted into the SQL unquoted, so purpose must be a plain
// identifier.
PgScratchDatabase::PgScratchDatabase(const QString &purpose)
    : m_name(QStringLiteral("brivane_rel_%1_%2")
                 .arg(purpose, QUuid::createUuid().toString(QUuid::Id128).left(8))) {
    pgAdminQuery(QStringLiteral("CREATE DATABASE %1").arg(m_name));
}

PgScratchDatabase::~PgScratchDatabase() {
    try {
        // WITH (FORCE) ends other sessions still connected, so the drop does not fail on a
        // connection a test left open.
        pgAdminQuery(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    } catch (const std::exception &e) {
        // A destructor must not throw, so a failed drop is only logged.
        qWarning("could not drop the scratch database: %s", e.what());
    }
}

// Keeps the server and user of the test URL and replaces only the database name with the scratch
// one.
QString PgScratchDatabase::url() const {
    DatabaseUrl url = parseDatabaseUrl(pgTestUrl());
    url.pgDatabase = m_name;
    return url.displayUrl();
}

} // namespace Fixtures
