/*
 * Watches an SQLite database path through a QFileSystemWatcher on the file, its "-wal" log and
 * their folder, and turns bursts of events into one changed() or problem(). Every event restarts
 * the single-shot m_settle timer, and file events also set m_fileWritten. When the timer fires,
 * settle() sets the watches again, takes a Snapshot of the file's identity, sizes and times and
 * compares it with m_last. setPath() clears all of this and stores the first snapshot, which the
 * first settle() compares against.
 */
#include "sourcewatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct FileTimes {
    qint64 size = -1;
    qint64 modifiedNs = 0;
};

FileTimes timesOf(const QString &path) {
    // A failed stat gives size -1 and time 0, the same values a Snapshot starts with, so a missing
    // log compares equal to a missing log.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // Nanoseconds: a time of 12 s and 500 ns gives 12000000500, so two writes within the same
    // second still differ.
    return {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

} // namespace

SourceWatcher::SourceWatcher(QObject *parent)
    : QObject(parent)
    , m_watcher(new QFileSystemWatcher(this))
    , m_settle(new QTimer(this)) {
    m_settle->setSingleShot(true);
    m_settle->setInterval(300);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] {
        m_fileWritten = true;
        m_settle->start();
    });
    // Folder events only restart the timer without marking a write; settle() then emits changed()
    // only if the snapshot differs.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_settle,
            qOverload<>(&QTimer::start));
    connect(m_settle, &QTimer::timeout, this, &SourceWatcher::settle);
}

SourceWatcher::~SourceWatcher() = default;

void SourceWatcher::setSettleInterval(int milliseconds) {
    m_settle->setInterval(milliseconds);
}

void SourceWatcher::setPath(const QString &path) {
    m_settle->stop();
    m_fileWritten = false;
    // All watches of the previous path go first, so its events cannot reach settle() for the new
    // one.
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    // Made absolute so the folder and the "-wal" path derived from it do not depend on the working
    // directory; an empty path leaves nothing watched and no snapshot taken.
    m_path = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    if (m_path.isEmpty())
        return;
    rewatch();
    m_last = snapshot();
}

QString SourceWatcher::logPath() const {
    return m_path + QStringLiteral("-wal");
}

QString SourceWatcher::problemWith(const QString &path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!info.exists())
        return tr("%1 is gone").arg(name);
    if (info.isDir())
        return tr("%1 is a folder, not a database file").arg(name);
    if (!info.isFile())
        return tr("%1 is not a regular file").arg(name);
    // Opening tells what the permissions and the file system allow together.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // errno is read right after the failed open, before any other call can change it.
    if (fd < 0)
        return tr("%1 cannot be read (%2)").arg(name, QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    return QString();
}

SourceWatcher::Snapshot SourceWatcher::snapshot() const {
    Snapshot now;
    now.problem = problemWith(m_path);
    // With a problem the snapshot keeps its default identity, sizes and times, so two snapshots
    // with the same problem compare equal.
    if (!now.problem.isEmpty())
        return now;
    now.file = FileIdentity::of(m_path);
    const FileTimes file = timesOf(m_path);
    now.size = file.size;
    now.modifiedNs = file.modifiedNs;
    const FileTimes log = timesOf(logPath());
    now.logSize = log.size;
    now.logModifiedNs = log.modifiedNs;
    return now;
}

QString SourceWatcher::rewatch() {
    // File watches are removed and added again so that a file now at the path, such as one renamed
    // into place, gets its own watch.
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    const QString folder = QFileInfo(m_path).absolutePath();
    // The folder watch is kept across calls and only added when missing; it reports files created
    // or renamed into the folder.
    if (!m_watcher->directories().contains(folder) && QFileInfo(folder).isDir() &&
        !m_watcher->addPath(folder))
        return tr("Changes in the folder of %1 cannot be watched")
            .arg(QFileInfo(m_path).fileName());
    if (QFileInfo(m_path).isFile() && !m_watcher->addPath(m_path))
        return tr("Changes to %1 cannot be watched").arg(QFileInfo(m_path).fileName());
    // A failure to watch the log is not reported; a log created later brings a folder event and is
    // picked up on that settle.
    if (QFileInfo::exists(logPath()))
        m_watcher->addPath(logPath());
    return QString();
}

void SourceWatcher::settle() {
    // Cleared here, so the next settle() counts only file events that arrive after this one.
    const bool written = std::exchange(m_fileWritten, false);
    const QString watchProblem = rewatch();
    Snapshot now = snapshot();
    if (now.problem.isEmpty())
        now.problem = watchProblem;
    // m_last is replaced in every case, so a file back after a problem differs from the stored
    // snapshot and gives changed().
    const Snapshot before = std::exchange(m_last, now);
    if (!now.problem.isEmpty()) {
        // Each distinct message is emitted once; the same problem on later settles stays quiet.
        if (now.problem != before.problem)
            emit problem(now.problem);
        return;
    }
    // A folder event alone (another file created there, say) changes nothing at the path.
    if (written || now != before)
        emit changed();
}
