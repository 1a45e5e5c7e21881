#include "hostilefixtures.h"

#include "answerlistview.h"
#include "databaseconnection.h"
#include "questionitemview.h"
#include "questionlistview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <memory>

using namespace Fixtures;

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define BRIVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRIVANE_ASAN 1
#endif
#endif

#ifdef BRIVANE_ASAN
// AddressSanitizer holds freed memory back and finds leaks itself; fewer rounds do.
constexpr int kRounds = 100;
#else
constexpr int kRounds = 1000;
#endif
// The first rounds fill the font, glyph and allocator caches (the resident size grows until
// about the fifth round and then stays put); the level is taken once they are warm.
constexpr int kWarmRounds = 10;
// How far memory may stand above that level at the end.
constexpr double kAllowedGrowth = 0.02;
const QList<qint32> kSectionQuestions = {10, 11, 12, 17};

// The process's resident memory in bytes, from /proc/self/statm.
qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

class TestSoak : public QObject {
    Q_OBJECT

private slots:
    void buildAndDestroySection_data();
    void buildAndDestroySection();
};

void TestSoak::buildAndDestroySection_data() {
    QTest::addColumn<bool>("fromDatabase");
    QTest::newRow("compiled-in bank") << false;
    QTest::newRow("sqlite") << true;
}

// The section of the main window, built, painted and destroyed again and again: no widget and
// no database connection outlives its round, and memory stays at the level it had once the
// caches were warm.
void TestSoak::buildAndDestroySection() {
    QFETCH(bool, fromDatabase);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    std::unique_ptr<SqliteFixture> fixture;
    if (fromDatabase)
        fixture = std::make_unique<SqliteFixture>(dir.filePath(QStringLiteral("questions.db")));

    const qsizetype widgetsBefore = QApplication::allWidgets().size();
    const QStringList connectionsBefore = QSqlDatabase::connectionNames();
    qint64 warmLevel = 0;
    for (int round = 1; round <= kRounds; ++round) {
        {
            std::unique_ptr<DatabaseConnection> connection;
            if (fixture)
                connection = DatabaseConnection::open(fixture->url());
            TQlist list(nullptr, QStringLiteral("Section 01 - 4 Questions"));
            list.setConnection(connection.get());
            for (qint32 id : kSectionQuestions)
                list.AddQitem(id, kDefaultRoleSet);
            QCOMPARE(list.itemCount(), kSectionQuestions.size());
            // Fold and unfold one item and pick an answer, as a reader would.
            TQitem *first = list.item(0);
            emit first->clicked();
            emit first->clicked();
            first->listEditor()->activate(1);
            list.grab();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(QApplication::allWidgets().size(), widgetsBefore);
        QCOMPARE(QSqlDatabase::connectionNames(), connectionsBefore);
        if (round == kWarmRounds)
            warmLevel = residentBytes();
    }
#ifdef BRIVANE_ASAN
    Q_UNUSED(warmLevel);
    QSKIP("resident memory is not meaningful under AddressSanitizer; its leak check runs instead");
#else
    const qint64 atEnd = residentBytes();
    QVERIFY(warmLevel > 0 && atEnd > 0);
    qInfo("resident memory: %lld kB after round %d, %lld kB after round %d", warmLevel / 1024,
          kWarmRounds, atEnd / 1024, kRounds);
    QVERIFY2(atEnd <= warmLevel * (1.0 + kAllowedGrowth),
             qPrintable(QStringLiteral("memory grew from %1 kB to %2 kB")
                            .arg(warmLevel / 1024)
                            .arg(atEnd / 1024)));
#endif
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
