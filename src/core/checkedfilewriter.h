#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <sys/types.h>

// Writes a file so that it either appears complete or the old file stays as it was. The bytes go
// to a new file beside the target (created exclusively, with a name of its own), every write()
// is checked, the data is synced and the file closed with their results checked, and only then
// is it renamed over the target. On any failure the temporary file is removed, the target is
// untouched and FileError says which path and the system's reason ("Cannot write /x/k.json: No
// space left on device.").
//
// A target that is a symbolic link is written through it: the link's final target is replaced.
class CheckedFileWriter {
public:
    // The steps that can fail, for the test hook below.
    enum class Step { Create, Write, Sync, Close, Rename };

    // `mode`: the permission bits the new file is created with (the umask still applies); without
    // one, 0666 less the umask, or the mode of the file it replaces.
    explicit CheckedFileWriter(QString path, std::optional<mode_t> mode = std::nullopt);
    ~CheckedFileWriter(); // removes the temporary file of a write that was not committed
    CheckedFileWriter(const CheckedFileWriter &) = delete;
    CheckedFileWriter &operator=(const CheckedFileWriter &) = delete;

    // Creates the temporary file, so that a folder that cannot be written is known before the
    // bytes are made. write() does it when it has not been done.
    void open();
    // Appends bytes to the temporary file.
    void write(QByteArrayView bytes);
    // Syncs, closes and renames the file over the target. Nothing may be written after it.
    void commit();

    // The whole file in one call.
    static void writeFile(const QString &path, QByteArrayView bytes,
                          std::optional<mode_t> mode = std::nullopt);

    // For tests only: the next time any writer reaches `step` it fails as if the system had
    // returned `error` (an errno value); once, then steps succeed again. clearFailureForTests
    // takes back one that no writer reached.
    static void failNextForTests(Step step, int error);
    static void clearFailureForTests();

private:
    [[noreturn]] void fail(int error);
    void discard() noexcept;

    QString m_path;   // as given, for messages
    QString m_target; // the file replaced: m_path with symbolic links followed
    QByteArray m_temporary;
    std::optional<mode_t> m_mode;
    int m_fd = -1;
    bool m_committed = false;
};
