/*
 * Opens a transaction only on an SQLite connection and rolls it back when destroyed, so the reads
 * commit nothing; a null connection or another kind does nothing.
 */
#include "readsnapshot.h"

#include "databaseconnection.h"

ReadSnapshot::ReadSnapshot(DatabaseConnection *connection) {
    if (connection && connection->kind() == DatabaseKind::SQLite) {
        m_db = connection->database();
        // Set only when the transaction starts, so the destructor rolls back only what this object
        // opened.
        m_open = m_db.transaction();
    }
}

ReadSnapshot::~ReadSnapshot() {
    if (m_open)
        m_db.rollback();
}
