#include "checkedfilewriter.h"

#include "errors.h"
#include "printabletext.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct InjectedFailure {
    CheckedFileWriter::Step step;
    int error;
};
std::optional<InjectedFailure> g_injectedFailure;

// The errno a test asked this step to fail with, or 0.
int injectedError(CheckedFileWriter::Step step) {
    if (!g_injectedFailure || g_injectedFailure->step != step)
        return 0;
    const int error = g_injectedFailure->error;
    g_injectedFailure.reset();
    return error;
}

// A file name has at most 255 bytes; the temporary name keeps the start of the target's, so that
// a name near that limit still gets a temporary file.
constexpr qsizetype kNameBytesKept = 200;

// write() moves at most about 2 GiB at a time on Linux.
constexpr size_t kLargestWrite = size_t(1) << 30;

QString followLinks(const QString &path) {
    QFileInfo info(path);
    // Not canonicalFilePath(): the target of a link need not exist yet.
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

QByteArray temporaryName(const QString &target) {
    const QFileInfo info(target);
    const QByteArray name = QFile::encodeName(info.fileName()).left(kNameBytesKept);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray unique;
    for (int i = 0; i < 8; ++i)
        unique += kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters) - 1)];
    return QFile::encodeName(info.absolutePath()) + "/." + name + '.' + unique + ".tmp";
}

// Makes the rename itself durable. The new file is in place whatever happens here, so a failure
// is not reported: the caller could not undo it.
void syncFolder(const QString &target) {
    const int folder = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    ::fsync(folder);
    ::close(folder);
}

} // namespace

CheckedFileWriter::CheckedFileWriter(QString path, std::optional<mode_t> mode)
    : m_path(std::move(path))
    , m_target(followLinks(m_path))
    , m_mode(mode) {}

CheckedFileWriter::~CheckedFileWriter() {
    discard();
}

void CheckedFileWriter::open() {
    if (m_fd >= 0 || m_committed)
        return;
    if (m_path.isEmpty())
        throw FileError(QStringLiteral("Cannot write a file without a name."));
    mode_t mode = m_mode.value_or(0666);
    bool keepMode = false; // the replaced file's mode, which the umask must not narrow
    if (!m_mode) {
        struct stat existing {};
        if (::stat(QFile::encodeName(m_target).constData(), &existing) == 0 &&
            S_ISREG(existing.st_mode)) {
            mode = existing.st_mode & 07777;
            keepMode = true;
        }
    }
    for (int attempt = 0; m_fd < 0; ++attempt) {
        m_temporary = temporaryName(m_target);
        if (const int error = injectedError(Step::Create)) {
            m_temporary.clear();
            fail(error);
        }
        m_fd = ::open(m_temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (m_fd < 0 && (errno != EEXIST || attempt >= 100)) {
            const int error = errno;
            m_temporary.clear(); // not ours to remove
            fail(error);
        }
    }
    if (keepMode && ::fchmod(m_fd, mode) != 0)
        fail(errno);
}

void CheckedFileWriter::write(QByteArrayView bytes) {
    if (m_committed)
        throw FileError(QStringLiteral("Cannot write %1: it was already finished.")
                            .arg(printableText(QFileInfo(m_path).absoluteFilePath())));
    if (m_fd < 0)
        open();
    const char *data = bytes.data();
    size_t remaining = size_t(bytes.size());
    while (remaining > 0) {
        if (const int error = injectedError(Step::Write))
            fail(error);
        const ssize_t written = ::write(m_fd, data, std::min(remaining, kLargestWrite));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        if (written == 0) // no progress and no reason: do not loop for ever
            fail(EIO);
        data += written;
        remaining -= size_t(written);
    }
}

void CheckedFileWriter::commit() {
    if (m_fd < 0)
        write({});
    int error = injectedError(Step::Sync);
    if (error || ::fsync(m_fd) != 0)
        fail(error ? error : errno);
    error = injectedError(Step::Close);
    const int fd = m_fd;
    m_fd = -1; // closed whatever close() returns
    if (::close(fd) != 0 || error)
        fail(error ? error : errno);
    error = injectedError(Step::Rename);
    if (error || ::rename(m_temporary.constData(), QFile::encodeName(m_target).constData()) != 0)
        fail(error ? error : errno);
    m_committed = true;
    m_temporary.clear();
    syncFolder(m_target);
}

void CheckedFileWriter::writeFile(const QString &path, QByteArrayView bytes,
                                  std::optional<mode_t> mode) {
    CheckedFileWriter writer(path, mode);
    writer.write(bytes);
    writer.commit();
}

void CheckedFileWriter::failNextForTests(Step step, int error) {
    g_injectedFailure = InjectedFailure{step, error};
}

void CheckedFileWriter::clearFailureForTests() {
    g_injectedFailure.reset();
}

void CheckedFileWriter::fail(int error) {
    discard();
    throw FileError(QStringLiteral("Cannot write %1: %2.")
                        .arg(printableText(QFileInfo(m_path).absoluteFilePath()),
                             QString::fromLocal8Bit(std::strerror(error))));
}

void CheckedFileWriter::discard() noexcept {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
}
