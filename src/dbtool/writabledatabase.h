#pragma once

#include "databaseopener.h"
#include "databaseurl.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariantList>

// A question database opened for writing, which only brivane-db does. An SQLite file is attached
// under the schema name dbo (and created when missing), so that the same "dbo.Q" names work on
// every server.
class WritableDatabase {
public:
    // Raises InputError for an unusable URL and DatabaseError when the database cannot be opened.
    explicit WritableDatabase(const QString &url);
    ~WritableDatabase();
    WritableDatabase(const WritableDatabase &) = delete;
    WritableDatabase &operator=(const WritableDatabase &) = delete;

    DatabaseKind kind() const { return url().kind; }
    const DatabaseUrl &url() const { return m_opener.url(); }
    QString displayUrl() const { return url().displayUrl(); }
    // True when this opening created the SQLite file.
    bool createdFile() const { return m_createdFile; }
    QSqlDatabase database() const { return m_opener.database(); }

    // Runs one statement with its bound values; raises DatabaseError naming the statement, or
    // the label instead when the statement must not be shown.
    void exec(const QString &statement, const QVariantList &values = {}, const QString &label = {});
    // Runs one statement, prepared once, with each row of values in turn; raises DatabaseError
    // naming the statement.
    void execEach(const QString &statement, const QList<QVariantList> &rows);
    // The first column of every row of a query.
    QStringList column(const QString &statement, const QVariantList &values = {});

    void beginTransaction();
    void commit();
    void rollback() noexcept;
    void close();

private:
    void open();
    QString failedAt(const QString &what) const;
    // why: our own reason, on the same line; error: the server's, on a line of its own.
    [[noreturn]] void fail(const QString &what, const QString &why) const;
    [[noreturn]] void fail(const QString &what, const QSqlError &error) const;

    DatabaseOpener m_opener;
    bool m_createdFile = false;
};
