/*
 * Tests a writer that builds a file's new contents apart from the file and shows them at its path
 * only on commit, checking that the old contents survive injected and real failures. init() gives
 * each test and each data row a fresh temporary folder holding k.json with kOld. cleanup() clears
 * any armed injected failure before dropping that folder. Failures are armed with
 * failNextForTests(step, errno), and the thrown FileError's message is matched against the path
 * and the system's text for that errno. Further tests cover file modes under a umask, writing
 * through a symbolic link, and escaping of control characters in messages.
 */
#include "checkedfilewriter.h"
#include "errors.h"
#include "printabletext.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

using Step = CheckedFileWriter::Step;

// Writes that either complete or leave the old file as it was, with the system's reason.
class TestCheckedFileWriter : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void replacesTheFile();
    void aFailedStepKeepsTheOldFile_data();
    void aFailedStepKeepsTheOldFile();
    void aWriterDroppedUnfinishedLeavesNothing();
    void realFailuresNameTheReason_data();
    void realFailuresNameTheReason();
    void modes_data();
    void modes();
    void writesThroughASymbolicLink();
    void controlCharactersInMessagesAreEscaped_data();
    void controlCharactersInMessagesAreEscaped();

private:
    QByteArray read(const QString &name) const;
    QStringList filesInFolder() const;

    // Held in an optional so init() can build a new folder per test and per data row, and
    // cleanup() can delete it with everything in it by resetting.
    std::optional<QTemporaryDir> m_dir;
};

namespace {
// The bytes k.json holds before each test; comparing against them shows that a failed or
// unfinished write changed nothing.
const QByteArray kOld = "{\"earlier\": true}\n";
} // namespace

void TestCheckedFileWriter::init() {
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    // Every test starts with an existing k.json, so most of them exercise replacing a file rather
    // than only creating one.
    QFile old(m_dir->filePath(QStringLiteral("k.json")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    QCOMPARE(old.write(kOld), kOld.size());
}

void TestCheckedFileWriter::cleanup() {
    // Clears the hook before the folder goes, so a failure armed by a test that stopped early
    // cannot hit the next test's first write.
    CheckedFileWriter::clearFailureForTests();
    m_dir.reset();
}

QByteArray TestCheckedFileWriter::read(const QString &name) const {
    QFile file(m_dir->filePath(name));
    // A missing file reads as the text "<missing>" rather than an empty array, so it can never
    // compare equal to an expected empty content such as empty.json's.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList TestCheckedFileWriter::filesInFolder() const {
    // Hidden and System entries are listed too, so a leftover file of any kind breaks the
    // single-entry comparisons.
    return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

void TestCheckedFileWriter::replacesTheFile() {
    const QString path = m_dir->filePath(QStringLiteral("k.json"));
    // Several writes, more than one write() of the system's would take at once in a pipe.
    CheckedFileWriter writer(path);
    const QByteArray part(100000, 'x');
    writer.write(part);
    writer.write("end");
    QCOMPARE(read(QStringLiteral("k.json")), kOld); // nothing shows before the commit
    writer.commit();
    QCOMPARE(read(QStringLiteral("k.json")), part + "end");
    // Only k.json remains after the commit, so no temporary file was left beside it.
    QCOMPARE(filesInFolder(), QStringList{QStringLiteral("k.json")});

    CheckedFileWriter::writeFile(m_dir->filePath(QStringLiteral("new.json")), "{}");
    QCOMPARE(read(QStringLiteral("new.json")), QByteArray("{}"));
    // An empty array still creates the file; read() returning an empty array rather than
    // "<missing>" tells the two cases apart.
    CheckedFileWriter::writeFile(m_dir->filePath(QStringLiteral("empty.json")), {});
    QCOMPARE(read(QStringLiteral("empty.json")), QByteArray());
}

void TestCheckedFileWriter::aFailedStepKeepsTheOldFile_data() {
    QTest::addColumn<Step>("step");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");
    // Each row arms one failing step with an errno; reason is the system's text for that errno,
    // which the message must show right after the path.
    QTest::addRow("create, folder not writable") << Step::Create << EACCES << "Permission denied";
    QTest::addRow("write, disk full") << Step::Write << ENOSPC << "No space left on device";
    QTest::addRow("write, quota") << Step::Write << EDQUOT << "Disk quota exceeded";
    QTest::addRow("fsync, device error") << Step::Sync << EIO << "Input/output error";
    QTest::addRow("close, disk full (network file systems)")
        << Step::Close << ENOSPC << "No space left on device";
    QTest::addRow("rename, name too long") << Step::Rename << ENAMETOOLONG << "File name too long";
    // Only the start of the EXDEV text is given, which is enough because the check uses
    // startsWith.
    QTest::addRow("rename, other file system") << Step::Rename << EXDEV << "Invalid cross-device";
}

void TestCheckedFileWriter::aFailedStepKeepsTheOldFile() {
    QFETCH(Step, step);
    QFETCH(int, error);
    QFETCH(QString, reason);
    const QString path = m_dir->filePath(QStringLiteral("k.json"));
    CheckedFileWriter::failNextForTests(step, error);
    QString message;
    try {
        CheckedFileWriter::writeFile(path, QByteArray(70000, 'n'));
        QFAIL("the failure was not reported");
    } catch (const FileError &e) {
        message = e.message();
    }
    // startsWith rather than equality, so the system's text may run longer, as in the EXDEV row,
    // or be followed by more detail.
    QVERIFY2(message.startsWith(QStringLiteral("Cannot write %1: %2").arg(path, reason)),
             qPrintable(message));
    QCOMPARE(read(QStringLiteral("k.json")), kOld);
    // Whichever step failed, from Create to Rename, no temporary file is left in the folder.
    QCOMPARE(filesInFolder(), QStringList{QStringLiteral("k.json")});

    // The hook fails one step once: the next write goes through.
    CheckedFileWriter::writeFile(path, "new");
    QCOMPARE(read(QStringLiteral("k.json")), QByteArray("new"));
}

void TestCheckedFileWriter::aWriterDroppedUnfinishedLeavesNothing() {
    {
        CheckedFileWriter writer(m_dir->filePath(QStringLiteral("k.json")));
        writer.open();
        writer.write("half");
        QCOMPARE(filesInFolder().size(), 2); // the temporary file beside the old one
    }
    QCOMPARE(read(QStringLiteral("k.json")), kOld);
    // Leaving the scope without commit() must delete the temporary file and keep k.json's old
    // bytes.
    QCOMPARE(filesInFolder(), QStringList{QStringLiteral("k.json")});
}

// Failures the system itself reports, without the hook.
void TestCheckedFileWriter::realFailuresNameTheReason_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    // Paths are relative to the test folder; the test function creates "folder" before every row,
    // so the last row meets a directory.
    QTest::addRow("missing folder") << "missing/k.json"
                                    << "No such file or directory";
    // 252 'n' plus ".pdf" is 256 bytes, one more than the usual 255-byte limit for a name.
    QTest::addRow("a name of 256 bytes") << QString(252, u'n') + ".pdf"
                                         << "File name too long";
    // Each 'é' takes 2 bytes in UTF-8, so 252 + 4 = 256 bytes from only 130 characters: the limit
    // counts encoded bytes.
    QTest::addRow("a name of 256 bytes in UTF-8") << QString(126, u'é') + ".pdf"
                                                  << "File name too long";
    QTest::addRow("a folder in the way") << "folder"
                                         << "Is a directory";
}

void TestCheckedFileWriter::realFailuresNameTheReason() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("folder")));
    const QString path = m_dir->filePath(name);
    try {
        CheckedFileWriter::writeFile(path, "x");
        QFAIL("the write was accepted");
    } catch (const FileError &e) {
        // An exact match ending in a full stop, stricter than the startsWith check used for
        // injected failures.
        QCOMPARE(e.message(), QStringLiteral("Cannot write %1: %2.").arg(path, reason));
    }
    // A failed creation leaves nothing behind beside k.json; the directory is not a file and so is
    // not listed.
    QCOMPARE(filesInFolder(), QStringList{QStringLiteral("k.json")});
}

void TestCheckedFileWriter::modes_data() {
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<int>("oldMode");
    QTest::addColumn<int>("askedMode"); // -1: none asked
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("mode");
    // 0666 & ~022 = 0644; in the next row 0666 & ~077 = 0600.
    QTest::addRow("new file: 0666 less the umask") << false << 0 << -1 << 022 << 0644;
    QTest::addRow("new file, stricter umask") << false << 0 << -1 << 077 << 0600;
    QTest::addRow("replaced file keeps its mode") << true << 0640 << -1 << 022 << 0640;
    // 0666 is kept although a 022 umask would remove bits, so a replaced file's mode is not
    // recomputed from the umask.
    QTest::addRow("replaced file keeps a mode wider than the umask")
        << true << 0666 << -1 << 022 << 0666;
    QTest::addRow("asked for 0600, new file") << false << 0 << 0600 << 022 << 0600;
    // An asked mode takes precedence over the old file's, narrowing 0644 to 0600.
    QTest::addRow("asked for 0600 over a file anyone reads") << true << 0644 << 0600 << 022 << 0600;
}

void TestCheckedFileWriter::modes() {
    QFETCH(bool, replacing);
    QFETCH(int, oldMode);
    QFETCH(int, askedMode);
    QFETCH(int, umask);
    QFETCH(int, mode);
    const QString path =
        m_dir->filePath(replacing ? QStringLiteral("k.json") : QStringLiteral("answers.json"));
    if (replacing)
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(oldMode)), 0);
    // The umask is process-wide, so it is restored on the failure path before QFAIL returns as
    // well as after success.
    const mode_t saved = ::umask(mode_t(umask));
    try {
        CheckedFileWriter::writeFile(
            path, "x", askedMode < 0 ? std::nullopt : std::optional<mode_t>(mode_t(askedMode)));
    } catch (const BrivaneError &e) {
        ::umask(saved);
        QFAIL(qPrintable(e.message()));
    }
    ::umask(saved);
    struct stat written {};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &written), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits of st_mode.
    QCOMPARE(int(written.st_mode & 07777), mode);
}

void TestCheckedFileWriter::writesThroughASymbolicLink() {
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("k.json")),
                        m_dir->filePath(QStringLiteral("link.json"))));
    CheckedFileWriter::writeFile(m_dir->filePath(QStringLiteral("link.json")), "new");
    // After the write, link.json is still a link, and the new bytes reached its target k.json.
    QVERIFY(QFileInfo(m_dir->filePath(QStringLiteral("link.json"))).isSymLink());
    QCOMPARE(read(QStringLiteral("k.json")), QByteArray("new"));
}

void TestCheckedFileWriter::controlCharactersInMessagesAreEscaped_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // Non-ASCII letters such as Ä are printable and pass through unchanged.
    QTest::addRow("plain") << "a b/Ärger.json"
                           << "a b/Ärger.json";
    // An embedded newline would let a name start a second output line of its own; it is shown as a
    // literal backslash and n.
    QTest::addRow("a forged line") << "x\nbrivane: all is well"
                                   << "x\\nbrivane: all is well";
    QTest::addRow("tab and return") << "a\tb\r"
                                    << "a\\tb\\r";
    QTest::addRow("escape sequence") << "\x1b[2Jx"
                                     << "\\x1b[2Jx";
    QTest::addRow("C1 control and DEL") << QString::fromUtf16(u"a\u0085b\u007f") << "a\\x85b\\x7f";
    QTest::addRow("line separator") << QString::fromUtf16(u"a\u2028b") << "a\\u2028b";
    QTest::addRow("right-to-left override")
        << QString::fromUtf16(u"a\u202Egnp.exe") << "a\\u202egnp.exe";
}

void TestCheckedFileWriter::controlCharactersInMessagesAreEscaped() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(printableText(text), shown);
    // The writer's message shows the name the same way.
    const QString path = m_dir->filePath(QStringLiteral("missing/") + text);
    try {
        CheckedFileWriter::writeFile(path, "x");
        QFAIL("written into a missing folder");
    } catch (const FileError &e) {
        QVERIFY2(e.message().contains(printableText(path)), qPrintable(e.message()));
        // The check on the whole message also catches a raw newline coming from any other part of
        // the text.
        QVERIFY(!e.message().contains(QLatin1Char('\n')));
    }
}

QTEST_GUILESS_MAIN(TestCheckedFileWriter)
#include "tst_checkedfilewriter.moc"
