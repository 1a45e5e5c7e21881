#pragma once

#include "fileidentity.h"

#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QTimer;

// Follows what is at the path of an SQLite database: the file itself, its write-ahead log (the
// "-wal" file, the only one a commit in WAL mode changes) and the folder, so that a file replaced
// by rename, removed, restored or turned into a folder is noticed as well as a write in place.
// Several events in quick succession (one save) give one changed() once they settle.
class SourceWatcher : public QObject {
    Q_OBJECT
public:
    explicit SourceWatcher(QObject *parent = nullptr);
    ~SourceWatcher() override;

    // Starts following path; an empty path follows nothing.
    void setPath(const QString &path);
    QString path() const { return m_path; }
    // How long events must stop before changed() (300 ms unless set).
    void setSettleInterval(int milliseconds);

    // Why the path holds no file a database could be read from (gone, a folder, unreadable), as
    // a sentence naming the file without its folder; empty when it holds a readable file.
    static QString problemWith(const QString &path);

signals:
    // The file at the path was written, replaced, or is back after a problem.
    void changed();
    // The path holds no readable file, or changes to it can no longer be followed.
    void problem(const QString &message);

private:
    // What a change shows in: which file is at the path, its size and time, and the log's.
    struct Snapshot {
        FileIdentity file;
        qint64 size = -1;
        qint64 modifiedNs = 0;
        qint64 logSize = -1;
        qint64 logModifiedNs = 0;
        QString problem;
        bool operator==(const Snapshot &) const = default;
    };

    Snapshot snapshot() const;
    QString logPath() const;
    // Watches the file and the log as they are now: a watch stays with the file it was set on.
    QString rewatch();
    void settle();

    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_settle = nullptr;
    QString m_path;
    Snapshot m_last;
    bool m_fileWritten = false;
};
