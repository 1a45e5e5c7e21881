#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// Question databases the reliability tests build for themselves. Every fixture starts as
// brivane-db makes one (the five tables, filled with the compiled-in bank) and is then edited
// through a writable connection of its own; the viewer's read-only connection never writes.

namespace Fixtures {

// An SQLite question database at path.
class SqliteFixture {
public:
    // Creates the file; with looseSchema the tables carry no key or NOT NULL constraint, so that
    // any column can hold NULL.
    explicit SqliteFixture(const QString &path, bool looseSchema = false);

    QString path() const { return m_path; }
    QString url() const { return QStringLiteral("sqlite:") + m_path; }

    // One statement with bound values; raises DatabaseError when it fails.
    void exec(const QString &statement, const QVariantList &values = {}) const;
    // The statement once for every row of values, in one transaction.
    void execRows(const QString &statement, const QList<QVariantList> &rows) const;

private:
    QString m_path;
};

// The hostile contents, each written into question 10 of a fixture (a single-choice question of
// the bank with four answers, QSID 10 to 13, and comments for roles 1 and 4).
enum class Hostile {
    HugeQuestionHtml,   // a question text of 2 MB
    DeepNesting,        // 10,000 nested tags in the question text and a comment
    NullEverywhere,     // every column NULL except the question id (loose schema)
    QuestionType300,    // QtID 300
    QuestionTypeMinus1, // QtID -1
    ManyAnswers,        // 5,000 answers
    OddLabels,          // control characters, right-to-left text and emoji in answer labels
    FileImages,         // file: images in the question text, comments and answer comments
    DataImages,         // data: images
    Links,              // links and remote images in the comments
};

struct HostileOptions {
    QString localFile;        // a file that file: markup points at (besides /etc/passwd)
    quint16 httpPort = 0;     // a local port that http: markup points at
    QString nestingTag = "b"; // the tag DeepNesting nests: b, font, div, ul, table, ...
    QString hugeUnit;         // what HugeQuestionHtml repeats; empty: well-formed prose
    QString hugeTail;         // what HugeQuestionHtml puts after the repeats
};

void makeHostile(SqliteFixture &fixture, Hostile kind, const HostileOptions &options = {});

// A fragment of exactly kHugeHtmlBytes characters: unit repeated (prose when empty), then tail.
QString hugeHtml(const QString &unit = QString(), const QString &tail = QString());

// text nested depth times in the tag (a table nests as table, tr and td).
QString nestedMarkup(const QString &tag, int depth, const QString &text);

// Sizes the fixtures use, so that the tests can check what came through.
inline constexpr int kHugeHtmlBytes = 2 * 1024 * 1024;
inline constexpr int kNestingDepth = 10000;
inline constexpr int kManyAnswers = 5000;

// The labels of OddLabels, in QSSN order, and their lengths in UTF-16 code units.
struct OddLabel {
    QString text;
    int utf16Units;
};
QList<OddLabel> oddLabels();

QByteArray fileSha256(const QString &path);

// The PostgreSQL server of the test run (BRIVANE_TEST_PG_URL), or an empty string.
QString pgTestUrl();
inline bool pgServerMissing() {
    return pgTestUrl().isEmpty();
}

// A database of its own on the test server, created empty for one test and dropped afterwards.
class PgScratchDatabase {
public:
    explicit PgScratchDatabase(const QString &purpose);
    ~PgScratchDatabase();
    PgScratchDatabase(const PgScratchDatabase &) = delete;
    PgScratchDatabase &operator=(const PgScratchDatabase &) = delete;

    QString name() const { return m_name; }
    // The test server's URL with this database.
    QString url() const;

private:
    QString m_name;
};

// Runs one statement as the test role (not read-only) on database (the test server's own when
// empty) and returns its rows, the columns of each joined by " | ". Raises std::runtime_error.
QStringList pgAdminQuery(const QString &statement, const QString &database = QString());

} // namespace Fixtures

// Skips (or fails under CI=true) a test function when there is no PostgreSQL test server.
#define REQUIRE_PG_SERVER()                                                                        \
    do {                                                                                           \
        if (Fixtures::pgServerMissing()) {                                                         \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                               \
                QFAIL("BRIVANE_TEST_PG_URL is not set: the PostgreSQL test server is missing");    \
            QSKIP("no PostgreSQL test server (BRIVANE_TEST_PG_URL); run through scripts/test");    \
        }                                                                                          \
    } while (false)
