#pragma once

#include <QString>
#include <QtGlobal>

// Which file a path names at one moment: its device and inode number. A file replaced by rename
// or removed and written again has another identity under the same path, while a connection that
// opened it still reads the old one. Qt has no API for inodes.
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;

    // Invalid when nothing is at the path or it is not a regular file.
    static FileIdentity of(const QString &path);
    bool isValid() const { return inode != 0; }
    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};
