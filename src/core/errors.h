#pragma once

#include <QString>

#include <exception>

// Every error the program raises travels as a BrivaneError; the message is written for the user.
class BrivaneError : public std::exception {
public:
    explicit BrivaneError(QString message);

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// An index outside a constant table or a list.
class RangeError : public BrivaneError {
public:
    using BrivaneError::BrivaneError;
};

// Integer arithmetic on counts, positions and sizes that left the 32-bit range.
class OverflowError : public BrivaneError {
public:
    using BrivaneError::BrivaneError;
};

// Input that is not what it claims to be: a role string, a role list, a URL, a value in a column.
class InputError : public BrivaneError {
public:
    using BrivaneError::BrivaneError;
};

// A database that could not be opened, a statement the server rejected, a missing column.
class DatabaseError : public BrivaneError {
public:
    using BrivaneError::BrivaneError;
};

// A source that holds none of the questions asked for.
class NothingFoundError : public BrivaneError {
public:
    using BrivaneError::BrivaneError;
};

// A file that could not be written, with the path and the system's reason.
class FileError : public BrivaneError {
public:
    using BrivaneError::BrivaneError;
};
