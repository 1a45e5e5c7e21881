/*
 * Wraps a DatabaseOpener connection for writing. The constructor opens it, exec, execEach and
 * column run statements, and the transaction calls bracket those statements. Every failure goes
 * through fail, which throws DatabaseError naming the display URL and the step. When a QSqlError
 * is given, the server's own text is added.
 */
#include "writabledatabase.h"

#include "databasemessage.h"
#include "errors.h"
#include "sqlexec.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Collapses whitespace and cuts the text at 80 characters with an ellipsis, so a long statement
// named in an error stays on one line.
QString shortened(const QString &statement) {
    QString text = statement.simplified();
    return text.size() > 80 ? text.left(80) + QStringLiteral("…") : text;
}

} // namespace

// A failing open() leaves the opener to close and remove the Qt connection.
WritableDatabase::WritableDatabase(const QString &url)
    : m_opener(parseDatabaseUrl(url), QStringLiteral("brivane-db-writer")) {
    open();
}

// For SQLite, m_createdFile is decided before opening, because the open and the ATTACH below
// create a missing file. A path that exists but is not a regular file fails here.
void WritableDatabase::open() {
    if (!m_opener.hasDriver())
        fail(QStringLiteral("opening"),
             QStringLiteral("the Qt SQL driver %1 is not installed").arg(m_opener.driverName()));
    const DatabaseUrl &url = m_opener.url();
    if (url.kind == DatabaseKind::SQLite) {
        const QFileInfo file(url.sqlitePath);
        if (file.exists() && !file.isFile())
            fail(QStringLiteral("opening"), QStringLiteral("it is not a file"));
        m_createdFile = !file.exists();
    }
    // Writes go to the primary whatever the URL asks for: libpq passes over standbys. Not
    // "read-write", which would also pass over a primary where the role's sessions start
    // read-only (a reader role's do), and say "read-only" where the server would say why.
    const OpenSettings settings{
        QStringLiteral("brivane-db"),
        QString(),
        {{QStringLiteral("target_session_attrs"), QStringLiteral("primary")}},
    };
    // A standby's refusal is told apart from other failures by the server's text, so the message
    // can point at naming the primary host.
    if (!m_opener.open(settings)) {
        const QSqlError error = m_opener.database().lastError();
        const QString server = DatabaseMessage::serverText(error);
        if (DatabaseMessage::isReadOnlyServer(server))
            throw DatabaseError(DatabaseMessage::withServerText(
                failedAt(QStringLiteral("opening")) +
                    QStringLiteral(": brivane-db writes to a primary server only, and the "
                                   "server reached is a standby; name the primary among the "
                                   "URL's hosts"),
                server, displayUrl()));
        fail(QStringLiteral("opening"), error);
    }
    if (url.kind == DatabaseKind::SQLite) {
        // A plain file name, not a URI: the path is taken literally.
        exec(QStringLiteral("ATTACH DATABASE ? AS dbo"),
             {QFileInfo(url.sqlitePath).absoluteFilePath()});
        // Reading the attached schema's sqlite_master makes SQLite read the file, so a file that
        // is not an SQLite database fails while opening rather than at the first write.
        column(QStringLiteral("SELECT count(*) FROM dbo.sqlite_master"));
    }
    if (url.kind == DatabaseKind::PostgreSQL)
        exec(QStringLiteral("SET client_min_messages = warning")); // no NOTICE chatter
}

// The opener closes and removes the Qt connection.
WritableDatabase::~WritableDatabase() = default;

void WritableDatabase::close() {
    m_opener.close();
}

void WritableDatabase::exec(const QString &statement, const QVariantList &values,
                            const QString &label) {
    QSqlQuery query(m_opener.database());
    if (!execStatement(query, statement, values))
        fail(label.isEmpty() ? shortened(statement) : label, query.lastError());
}

// An empty row list returns before anything is prepared. Otherwise each row's values are bound by
// position, and the first refused row throws; the rows already inserted are left to the caller's
// transaction.
void WritableDatabase::execEach(const QString &statement, const QList<QVariantList> &rows) {
    if (rows.isEmpty())
        return;
    QSqlQuery query(m_opener.database());
    if (!query.prepare(statement))
        fail(shortened(statement), query.lastError());
    for (const QVariantList &values : rows) {
        for (qsizetype i = 0; i < values.size(); ++i)
            query.bindValue(int(i), values.at(i));
        if (!query.exec())
            fail(shortened(statement), query.lastError());
    }
}

QStringList WritableDatabase::column(const QString &statement, const QVariantList &values) {
    QSqlQuery query(m_opener.database());
    query.setForwardOnly(true);
    // The query is run forward-only and every row is read. An error reported after the rows still
    // throws, rather than returning a partial list.
    if (!execBound(query, statement, values))
        fail(shortened(statement), query.lastError());
    QStringList result;
    while (query.next())
        result.append(query.value(0).toString());
    if (query.lastError().isValid())
        fail(shortened(statement), query.lastError());
    return result;
}

void WritableDatabase::beginTransaction() {
    QSqlDatabase db = m_opener.database();
    if (!db.transaction())
        fail(QStringLiteral("starting a transaction"), db.lastError());
}

void WritableDatabase::commit() {
    QSqlDatabase db = m_opener.database();
    if (!db.commit())
        fail(QStringLiteral("committing"), db.lastError());
}

// Because this is noexcept and checks isOpen first, it can run while a failure unwinds, including
// when the connection never opened.
void WritableDatabase::rollback() noexcept {
    QSqlDatabase db = m_opener.database();
    if (db.isOpen())
        db.rollback();
}

QString WritableDatabase::failedAt(const QString &what) const {
    return QStringLiteral("The question database %1 failed at \"%2\"").arg(displayUrl(), what);
}

void WritableDatabase::fail(const QString &what, const QString &why) const {
    throw DatabaseError(failedAt(what) + QStringLiteral(": ") + why);
}

// The server's text goes through withTlsProblem and withServerText, together with the failed step
// and the display URL.
void WritableDatabase::fail(const QString &what, const QSqlError &error) const {
    const QString server = DatabaseMessage::serverText(error);
    throw DatabaseError(DatabaseMessage::withServerText(
        DatabaseMessage::withTlsProblem(failedAt(what), server), server, displayUrl()));
}
