/*
 * Creates the question tables and, on PostgreSQL only, a read-only login role.
 * writeQuestionDatabase validates the options and loads the schema script before it opens the
 * database. In one transaction it then drops the tables found, runs the script, calls the caller's
 * fill function and creates the reader. Any exception rolls everything back and removes an SQLite
 * file that the connection had just created. initQuestionDatabase fills the tables from the
 * compiled-in bank.
 */
#include "questiondbinit.h"

#include "errors.h"
#include "formstatements.h"
#include "questionrows.h"
#include "scrampassword.h"
#include "writabledatabase.h"

#include <QFile>
#include <QRegularExpression>

namespace {

QStringList existingTables(WritableDatabase &db) {
    QStringList names;
    if (db.kind() == DatabaseKind::SQLite)
        names =
            db.column(QStringLiteral("SELECT name FROM dbo.sqlite_master WHERE type = 'table'"));
    else
        names = db.column(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                         "WHERE table_schema = 'dbo'"));
    QStringList found;
    // Names are compared without regard to case, so a table the server reports as "q" still
    // matches Q. The names are returned qualified with dbo. for DROP TABLE.
    for (const QString &table : kQuestionTables + FormStatements::tableNames())
        if (names.contains(table, Qt::CaseInsensitive))
            found.append(QStringLiteral("dbo.") + table);
    return found;
}

void createReader(WritableDatabase &db, const InitOptions &options) {
    // checkReaderName has limited the name to lower-case letters, digits and "_", so the double
    // quotes keep it exactly as written.
    const QString role = QLatin1Char('"') + options.readerName + QLatin1Char('"');
    // The query gives one row for an existing role: "reader" when the role has none of the listed
    // powers, "more" when it has any. It gives an empty list when no role has the name.
    const QStringList rights =
        db.column(QStringLiteral("SELECT CASE WHEN rolsuper OR rolcreaterole OR rolcreatedb OR "
                                 "rolreplication OR rolbypassrls THEN 'more' ELSE 'reader' END "
                                 "FROM pg_roles WHERE rolname = ?"),
                  {options.readerName});
    const bool exists = !rights.isEmpty();
    // An existing role is changed only with --replace, and only when it has no rights beyond a
    // reader's.
    if (exists && !options.replace)
        throw InputError(QStringLiteral("The role %1 already exists; give --replace to set its "
                                        "password and grants anew.")
                             .arg(options.readerName));
    // Never hand a reader's password to a role that can do more than read.
    if (exists && rights.first() != QStringLiteral("reader"))
        throw InputError(QStringLiteral("The role %1 exists and has more rights than a reader; "
                                        "choose another name.")
                             .arg(options.readerName));
    // Only the verifier reaches the server, so the password is in no statement and no log.
    const QString verifier =
        scramPasswordVerifier(db.database(), options.readerPassword, options.readerName);
    // The verifier is placed inside single quotes, so a quote in it would end the string literal.
    // Such a verifier is refused.
    if (verifier.contains(QLatin1Char('\'')))
        throw BrivaneError(QStringLiteral("The password verifier is malformed."));
    const QString label = QStringLiteral("setting the password of role %1").arg(role);
    // An existing role is altered and a new one is created. Both get the verifier as the password.
    if (exists)
        db.exec(QStringLiteral("ALTER ROLE %1 WITH LOGIN PASSWORD '%2'").arg(role, verifier), {},
                label);
    else
        db.exec(QStringLiteral("CREATE ROLE %1 WITH LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE "
                               "PASSWORD '%2'")
                    .arg(role, verifier),
                {}, label);
    // Sessions of the role start read-only by default. The role may then select from the five
    // question tables and the three tables that follow.
    db.exec(QStringLiteral("ALTER ROLE %1 SET default_transaction_read_only = on").arg(role));
    db.exec(QStringLiteral("GRANT USAGE ON SCHEMA dbo TO %1").arg(role));
    db.exec(
        QStringLiteral("GRANT SELECT ON dbo.Q, dbo.txtf, dbo.QC, dbo.QS, dbo.txt TO %1").arg(role));
    db.exec(
        QStringLiteral("GRANT SELECT ON dbo.Qnaire, dbo.Qheading, dbo.Qenable TO %1").arg(role));
}

} // namespace

void checkReaderName(const QString &name) {
    // Names start with a letter or "_" and are at most 63 characters, PostgreSQL's identifier
    // length. "reader_1" passes; "1reader" and "Reader" fail. Only the first 70 characters of a
    // rejected name are echoed.
    static const QRegularExpression pattern(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
    if (!pattern.match(name).hasMatch())
        throw InputError(QStringLiteral("The reader name \"%1\" is not usable: use 1 to 63 "
                                        "lower-case letters, digits and \"_\", not starting with "
                                        "a digit.")
                             .arg(name.left(70)));
    if (name.startsWith(QStringLiteral("pg_")))
        throw InputError(QStringLiteral("The reader name \"%1\" is not usable: names starting "
                                        "with \"pg_\" are reserved by PostgreSQL.")
                             .arg(name));
}

void checkReaderPassword(const QString &password) {
    // The length is counted in UTF-16 units. Every character must lie between space (0x20) and "~"
    // (0x7E).
    if (password.size() < 8 || password.size() > 200)
        throw InputError(QStringLiteral("The reader password must be 8 to 200 characters long."));
    for (QChar c : password)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            throw InputError(QStringLiteral("The reader password must consist of printable ASCII "
                                            "characters."));
}

QString schemaScript(DatabaseKind kind) {
    static const char *const files[] = {":/brivane-db/schema/sqlite.sql",
                                        ":/brivane-db/schema/postgresql.sql",
                                        ":/brivane-db/schema/sqlserver.sql"};
    // The script is picked by the numeric value of kind, so this array must list the files in the
    // order of DatabaseKind's values. A missing resource raises BrivaneError.
    QFile file(QString::fromLatin1(files[int(kind)]));
    if (!file.open(QIODevice::ReadOnly))
        throw BrivaneError(QStringLiteral("The schema script %1 is missing from the program.")
                               .arg(file.fileName()));
    return QString::fromUtf8(file.readAll());
}

QStringList splitSqlScript(const QString &script) {
    QString code;
    for (const QString &line : script.split(QLatin1Char('\n'))) {
        // Only whole lines starting with "--" are dropped, so "CREATE …; -- note" keeps its
        // trailing comment.
        if (!line.trimmed().startsWith(QStringLiteral("--")))
            code += line + QLatin1Char('\n');
    }
    QStringList statements;
    // Every ";" ends a statement wherever it stands, and empty pieces are dropped. "A;\n\nB;"
    // gives two statements.
    for (const QString &part : code.split(QLatin1Char(';'))) {
        const QString statement = part.trimmed();
        if (!statement.isEmpty())
            statements.append(statement);
    }
    return statements;
}

QString writeQuestionDatabase(const QString &url, const InitOptions &options,
                              const std::function<void(WritableDatabase &)> &fill) {
    const DatabaseUrl parsed = parseDatabaseUrl(url);
    if (!options.readerName.isEmpty()) {
        if (parsed.kind != DatabaseKind::PostgreSQL)
            throw InputError(QStringLiteral("A reader role can only be created on PostgreSQL."));
        checkReaderName(options.readerName);
        checkReaderPassword(options.readerPassword);
    }
    // The script is loaded and split before connecting, so a missing resource fails before the
    // database is touched.
    const QStringList statements = splitSqlScript(schemaScript(parsed.kind));

    WritableDatabase db(url);
    try {
        // Existing tables are looked up before the transaction. Without --replace, all of them are
        // named in a single error.
        const QStringList present = existingTables(db);
        if (!present.isEmpty() && !options.replace)
            throw InputError(QStringLiteral("The database %1 already holds %2; give --replace "
                                            "to replace them.")
                                 .arg(db.displayUrl(), present.join(QStringLiteral(", "))));
        db.beginTransaction();
        // Only the tables that were found are dropped, inside the same transaction as the new
        // ones.
        for (const QString &table : present)
            db.exec(QStringLiteral("DROP TABLE %1").arg(table));
        for (const QString &statement : statements)
            db.exec(statement);
        fill(db);
        if (!options.readerName.isEmpty())
            createReader(db, options);
        db.commit();
    } catch (...) {
        // After rolling back, an SQLite file that this connection created is closed and removed. A
        // failed run therefore leaves no empty database file, and the original error is rethrown.
        db.rollback();
        if (db.createdFile()) {
            db.close();
            QFile::remove(parsed.sqlitePath);
        }
        throw;
    }
    return db.displayUrl();
}

InitSummary initQuestionDatabase(const QString &url, const InitOptions &options) {
    const QuestionRows rows = QuestionRows::fromBank();
    InitSummary summary;
    summary.displayUrl =
        writeQuestionDatabase(url, options, [&rows](WritableDatabase &db) { rows.writeTo(db); });
    summary.questions = int(rows.questions.size());
    summary.comments = int(rows.comments.size());
    summary.answers = int(rows.answers.size());
    // texts counts the rows of texts and labels together.
    summary.texts = int(rows.texts.size() + rows.labels.size());
    return summary;
}
