/*
 * Qt Test cases for SourceWatcher and FileIdentity, each working on a small question database in
 * its own temporary folder. The watcher cases set a 50 ms settle interval and a path, then spy on
 * the changed and problem signals while the file at the path is edited, renamed over, removed,
 * turned into a folder, made unreadable or committed to in WAL mode. The static problemWith check
 * and FileIdentity::of are called directly, with no watcher or event loop. QTRY macros with 10 s
 * timeouts poll the spies, so the watcher's timers get time to fire.
 */
#include "databasefixture.h"
#include "fileidentity.h"
#include "sourcewatcher.h"
#include "sqlitefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Fixtures;

namespace {

// Changes both text columns of row 1 of txtf, so the file's content differs once editSqlite or
// replaceByRename has run it.
const QString kEdit =
    QStringLiteral("UPDATE txtf SET txtfHTML = 'Edited ten', txtfText = 'Edited ten' "
                   "WHERE txtfID = 1");

// Text of the first argument of the newest problem signal, or an empty string before any arrives;
// the QTRY loops call it again on each try.
QString lastProblem(const QSignalSpy &problems) {
    return problems.isEmpty() ? QString() : problems.last().first().toString();
}

// Size and modification time: what a write to the file itself changes.
QPair<qint64, qint64> written(const QString &path) {
    // Zero-initialised, so a failed stat, for example on a missing path, yields the pair {0, 0}.
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // Nanoseconds since the epoch: 5 s and 20 ns give 5000000020, so two writes within the same
    // second still compare different.
    return {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

} // namespace

// Each case makes its own temporary folder, watcher and spies, so nothing carries over from one
// row or case to the next.
class TestSourceWatcher : public QObject {
    Q_OBJECT
private slots:
    void followsTheFileAtThePath_data();
    void followsTheFileAtThePath();
    void walCommitAloneIsAChange();
    void problemNamesTheFileOnly_data();
    void problemNamesTheFileOnly();
    void fileIdentityTellsFilesApart();
};

// problemWords is matched with contains, so a leading part of the full message is enough, and an
// empty value also means no problem may be reported.
void TestSourceWatcher::followsTheFileAtThePath_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("problemWords"); // what problem() says meanwhile; empty: none
    QTest::addRow("written in place") << "in place"
                                      << "";
    QTest::addRow("replaced by rename") << "rename"
                                        << "";
    QTest::addRow("removed and restored") << "remove"
                                          << "w.db is gone";
    QTest::addRow("turned into a folder and back") << "folder"
                                                   << "w.db is a folder";
    QTest::addRow("made unreadable and readable again") << "unreadable"
                                                        << "w.db cannot be read";
}

// After each change, and once the path holds a file again, a write in place is still seen: the
// watch follows the file now at the path, not the one it was set on.
void TestSourceWatcher::followsTheFileAtThePath() {
    QFETCH(QString, change);
    QFETCH(QString, problemWords);
    if (change == QLatin1String("unreadable") && !modeStopsReading())
        QSKIP("this process reads a file whatever its mode (root); ctest runs this case again "
              "without that capability (tst_sourcewatcher_unreadable)");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.db"));
    writeSmallQuestionDatabase(path);
    // Kept untouched so it can later be renamed onto the path; a rename fills the absent path with
    // a whole database in one step.
    const QString spare = dir.filePath(QStringLiteral("spare.db"));
    QVERIFY(QFile::copy(path, spare));

    SourceWatcher watcher;
    watcher.setSettleInterval(50);
    watcher.setPath(path);
    // The spies are made after setPath, so they count only signals that arrive from here on.
    QSignalSpy changed(&watcher, &SourceWatcher::changed);
    QSignalSpy problems(&watcher, &SourceWatcher::problem);

    if (change == QLatin1String("in place")) {
        editSqlite(path, {kEdit});
    } else if (change == QLatin1String("rename")) {
        replaceByRename(path, {kEdit});
    } else if (change == QLatin1String("unreadable")) {
        // Write-only for the owner: the path still holds a regular file, and only reading it
        // fails.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        QTRY_VERIFY_WITH_TIMEOUT(lastProblem(problems).contains(problemWords), 10000);
        // No content is written for this row, so the changed signal awaited below comes from the
        // file becoming readable again.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    } else {
        QVERIFY(QFile::remove(path));
        if (change == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        QTRY_VERIFY_WITH_TIMEOUT(lastProblem(problems).contains(problemWords), 10000);
        // While the path holds no database file, only a problem is reported and nothing counts as
        // a change.
        QCOMPARE(changed.count(), 0);
        if (change == QLatin1String("folder"))
            QVERIFY(QDir().rmdir(path));
        QVERIFY(QFile::rename(spare, path));
    }
    // For the remove and folder rows the count was zero just above, so this changed signal comes
    // from the file the rename put back.
    QVERIFY(changed.wait(10000));
    // A row without problem words must not report a problem at any point, including during the
    // rename.
    if (problemWords.isEmpty())
        QCOMPARE(problems.count(), 0);

    // Counts from here, because the wait above may already have seen more than one changed signal.
    const qsizetype before = changed.count();
    editSqlite(path, {QStringLiteral("UPDATE txtf SET txtfText = 'Later' WHERE txtfID = 1")});
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() > before, 10000);
}

// In WAL mode a commit writes the -wal file only; the database file stays as it was.
void TestSourceWatcher::walCommitAloneIsAChange() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.db"));
    writeSmallQuestionDatabase(path);
    // The journal mode is stored in the file, so the author connection opened below is also in WAL
    // mode.
    editSqlite(path, {QStringLiteral("PRAGMA journal_mode = WAL")});
    {
        // An author's program that stays open, so that nothing checkpoints its commits.
        QSqlDatabase author = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "author");
        author.setDatabaseName(path);
        QVERIFY(author.open());
        QSqlQuery query(author);
        QVERIFY(query.exec(QStringLiteral("SELECT count(*) FROM Q")));
        // finish ends the SELECT, so the open statement is not left reading while the commits run.
        query.finish();

        SourceWatcher watcher;
        watcher.setSettleInterval(50);
        watcher.setPath(path);
        QSignalSpy changed(&watcher, &SourceWatcher::changed);
        // Size and modification time of the main file before any commit, compared at the end.
        const auto database = written(path);
        for (int commit = 1; commit <= 2; ++commit) {
            QVERIFY(query.exec(QStringLiteral("UPDATE txtf SET txtfText = 'Commit %1' WHERE "
                                              "txtfID = 1")
                                   .arg(commit)));
            // Waits until the count equals the commit number, 1 and then 2, so each commit has to
            // produce its own changed signal.
            QTRY_COMPARE_WITH_TIMEOUT(changed.count(), commit, 10000);
        }
        QCOMPARE(written(path), database);
    }
    // Called after the block, so the author handle and its query are already destroyed when the
    // connection is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("author"));
}

// The expected texts are compared exactly while the file lies in a fresh temporary folder, so a
// message may name only w.db and not the full path.
void TestSourceWatcher::problemNamesTheFileOnly_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("expected"); // empty: no problem
    QTest::addRow("readable file") << "file"
                                   << "";
    QTest::addRow("nothing") << "nothing"
                             << "w.db is gone";
    QTest::addRow("folder") << "folder"
                            << "w.db is a folder, not a database file";
    QTest::addRow("named pipe") << "fifo"
                                << "w.db is not a regular file";
}

void TestSourceWatcher::problemNamesTheFileOnly() {
    QFETCH(QString, what);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.db"));
    // For the row "nothing", the path is left absent.
    if (what == QLatin1String("file"))
        writeSmallQuestionDatabase(path);
    else if (what == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(path));
    else if (what == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // An empty result means the path is usable as a database file.
    QCOMPARE(SourceWatcher::problemWith(path), expected);
}

void TestSourceWatcher::fileIdentityTellsFilesApart() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.db"));
    QVERIFY(!FileIdentity::of(path).isValid());
    writeSmallQuestionDatabase(path);
    const FileIdentity first = FileIdentity::of(path);
    QVERIFY(first.isValid());
    editSqlite(path, {kEdit});
    // An edit in place rewrites the content but keeps the identity.
    QCOMPARE(FileIdentity::of(path), first);
    QFile held(path); // keeps the first file's inode from being reused
    QVERIFY(held.open(QIODevice::ReadOnly));
    replaceByRename(path, {kEdit});
    QVERIFY(FileIdentity::of(path).isValid());
    // After a rename the path holds another file, so its identity differs from the first.
    QVERIFY(FileIdentity::of(path) != first);
    // A folder has no valid identity.
    QVERIFY(!FileIdentity::of(dir.path()).isValid());
}

QTEST_GUILESS_MAIN(TestSourceWatcher)
#include "tst_sourcewatcher.moc"
