#pragma once

#include <QByteArray>
#include <QIODevice>

#include <exception>

class CheckedFileWriter;

// A write-only device over a CheckedFileWriter, for writers that take a QIODevice (Qt's PDF
// writer, libpng): the bytes go to the file in large blocks as they are made, instead of the whole
// document being kept in memory first. Qt's writers do not expect a write to throw, so a failed
// write fails the device (write() returns -1) and finish() raises the writer's FileError.
class CheckedFileDevice : public QIODevice {
public:
    explicit CheckedFileDevice(CheckedFileWriter &file);
    ~CheckedFileDevice() override;

    // The first bytes written (up to kHeadBytes): where a PDF says when it was made.
    const QByteArray &head() const { return m_head; }
    // Writes what is buffered and raises the first error of any write.
    void finish();

    static constexpr qsizetype kHeadBytes = 4096;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    void flushBuffer();

    CheckedFileWriter &m_file;
    QByteArray m_buffer;
    QByteArray m_head;
    std::exception_ptr m_error;
};
