#pragma once

#include <QSqlDatabase>

class DatabaseConnection;

// One read transaction over an SQLite file for as long as it lives: every question of a section
// is read from the same state of the file, and SQLite takes its file lock once rather than once
// per statement. Other databases read as they always did.
class ReadSnapshot {
public:
    explicit ReadSnapshot(DatabaseConnection *connection);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

private:
    QSqlDatabase m_db;
    bool m_open = false;
};
