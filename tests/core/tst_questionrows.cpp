/*
 * Checks that four ways of writing a question database produce tables identical to checked-in
 * dumps: initialising from the bank, importing the form-builder FHIR fixture, and writing shared
 * QuestionRows built from each of those two sources. Each data row supplies a writer that takes an
 * "sqlite:" URL. The test runs the writer into a temporary directory, renders every row as text
 * with dumpTables, and compares the result with the stored dump file. The rows-based writers must
 * match the same dump files as the direct ones.
 */
#include "errors.h"
#include "fhirimport.h"
#include "formstatements.h"
#include "questiondbimport.h"
#include "questiondbinit.h"
#include "questionrows.h"
#include "writabledatabase.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

using Writer = std::function<void(const QString &url)>;

// Renders one value so its kind shows: null becomes NULL, strings are single-quoted with
// backslash, CR and LF escaped, and anything else is printed bare. Backslashes are escaped first,
// so the backslashes added for line breaks are not doubled. For example, the text a, newline, b
// becomes 'a\nb' and keeps its row on one dump line.
QString quoted(const QVariant &value) {
    if (value.isNull())
        return QStringLiteral("NULL");
    if (value.metaType().id() == QMetaType::QString)
        return QLatin1Char('\'') +
               value.toString()
                   .replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                   .replace(QLatin1Char('\r'), QLatin1String("\\r"))
                   .replace(QLatin1Char('\n'), QLatin1String("\\n")) +
               QLatin1Char('\'');
    return value.toString();
}

// Every row of the five tables and the form tables, in id order, each value with its kind (NULL,
// number, 'text').
QString dumpTables(const QString &path) {
    // The connection is named after the path so the test can drop it by that same name once the
    // dump is taken. It is opened read-only, so dumping cannot change the file under test.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), path);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open())
        return QStringLiteral("cannot open %1").arg(path);
    QString dump;
    for (const QString &table : kQuestionTables + FormStatements::tableNames()) {
        dump += QStringLiteral("[%1]\n").arg(table);
        QSqlQuery query(db);
        // ORDER BY 1 sorts by the first column, which gives a stable row order. A table that
        // cannot be read turns the whole dump into an error string, and that string then fails the
        // comparison.
        if (!query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(table)))
            return QStringLiteral("cannot read %1").arg(table);
        while (query.next()) {
            QStringList values;
            const QSqlRecord record = query.record();
            for (int i = 0; i < record.count(); ++i)
                values << record.fieldName(i) + QLatin1Char('=') + quoted(record.value(i));
            dump += values.join(QLatin1Char(' ')) + QLatin1Char('\n');
        }
    }
    return dump;
}

} // namespace

class TestQuestionRows : public QObject {
    Q_OBJECT
private slots:
    void sameTablesAsBefore_data();
    void sameTablesAsBefore();
};

void TestQuestionRows::sameTablesAsBefore_data() {
    QTest::addColumn<Writer>("write");
    QTest::addColumn<QString>("expected"); // what the tool wrote before the rows were shared
    QTest::addRow("init from the bank")
        << Writer([](const QString &url) { initQuestionDatabase(url, InitOptions{}); })
        << QStringLiteral("bank.dump");
    QTest::addRow("import-fhir of the form-builder fixture") << Writer([](const QString &url) {
        importFhirQuestionnaire(
            QStringLiteral(BRIVANE_SOURCE_DIR "/tests/fhir/form-builder-questionnaire.json"), url,
            false);
    }) << QStringLiteral("form-builder.dump");
    QTest::addRow("rows from the bank, written") << Writer([](const QString &url) {
        const QuestionRows rows = QuestionRows::fromBank();
        writeQuestionDatabase(url, InitOptions{},
                              [&rows](WritableDatabase &db) { rows.writeTo(db); });
    }) << QStringLiteral("bank.dump");
    QTest::addRow("rows from the form-builder fixture, written") << Writer([](const QString &url) {
        QFile file(
            QStringLiteral(BRIVANE_SOURCE_DIR "/tests/fhir/form-builder-questionnaire.json"));
        if (!file.open(QIODevice::ReadOnly))
            throw InputError(file.errorString());
        const QuestionRows rows = QuestionRows::fromFhir(readFhirQuestionnaire(file.readAll()));
        writeQuestionDatabase(url, InitOptions{},
                              [&rows](WritableDatabase &db) { rows.writeTo(db); });
    }) << QStringLiteral("form-builder.dump");
}

void TestQuestionRows::sameTablesAsBefore() {
    QFETCH(Writer, write);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("q.db"));
    // The writers take a URL, so the file path gets the sqlite: scheme prepended.
    write(QStringLiteral("sqlite:") + path);
    const QString actual = dumpTables(path);
    // The QSqlDatabase handle inside dumpTables has gone out of scope by this point, so the named
    // connection can be removed without a live handle.
    QSqlDatabase::removeDatabase(path);

    QFile file(QStringLiteral(BRIVANE_SOURCE_DIR "/tests/core/data/questionrows/") + expected);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    const QString before = QString::fromUtf8(file.readAll());
    // Only on a mismatch is the actual dump written, into the working directory under the expected
    // file's name.
    if (actual != before) {
        // Left beside the test for a diff.
        QFile out(QDir::current().filePath(expected));
        if (out.open(QIODevice::WriteOnly))
            out.write(actual.toUtf8());
    }
    // This guards against a trivially passing comparison, for instance an empty expected file
    // matched by an empty dump.
    QVERIFY(actual.count(QLatin1Char('\n')) > 10);
    QCOMPARE(actual, before);
}

QTEST_GUILESS_MAIN(TestQuestionRows)
#include "tst_questionrows.moc"
