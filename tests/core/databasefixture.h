#pragma once

// Scratch question databases for the database tests, on SQLite and on the PostgreSQL test server.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// The backends every database test runs against, as the global data rows "sqlite" and
// "postgresql" (a column "backend"). Call from initTestCase_data().
void addBackendRows();

// Why the backend cannot be used here, or an empty text when it can. PostgreSQL needs the test
// server that scripts/test starts and names in BRIVANE_TEST_PG_URL.
QString backendUnavailable(const QString &backend);

// In init(): skips a test whose backend is missing, but fails it under CI=true, where every
// backend must run.
#define REQUIRE_BACKEND(backend)                                                                   \
    do {                                                                                           \
        const QString why = backendUnavailable(backend);                                           \
        if (!why.isEmpty()) {                                                                      \
            if (qgetenv("CI") == "true")                                                           \
                QFAIL(qPrintable(why + QStringLiteral(" (CI=true: this must not be skipped)")));   \
            QSKIP(qPrintable(why));                                                                \
        }                                                                                          \
    } while (false)

// An empty question database for one test: a temporary SQLite file, or a PostgreSQL database of
// its own with an empty schema dbo. Removed again on destruction.
class DatabaseFixture {
public:
    explicit DatabaseFixture(const QString &backend);
    ~DatabaseFixture();
    DatabaseFixture(const DatabaseFixture &) = delete;
    DatabaseFixture &operator=(const DatabaseFixture &) = delete;

    // The URL to open it with (read-only through DatabaseConnection, or with brivane-db).
    QString url() const { return m_url; }
    // The SQLite file; empty on PostgreSQL.
    QString sqlitePath() const { return m_sqlitePath; }

    // Runs the statements, which name tables as dbo.X, through a writable connection that is
    // closed again afterwards. Raises DatabaseError.
    void run(const QStringList &statements);

private:
    void create();

    QString m_backend;
    QTemporaryDir m_dir;
    QString m_sqlitePath;
    QString m_pgDatabase;
    QString m_url;
};

// The five tables with the columns the statements read, in types both servers know.
QStringList questionTables();
