/*
 * Collects writes into blocks of kBlockBytes and hands each full block to the CheckedFileWriter.
 * The first exception a write throws is kept; from then on every write returns -1, and finish()
 * rethrows it. finish() must follow the last write, or the final partial block never reaches the
 * file.
 */
#include "checkedfiledevice.h"

#include "checkedfilewriter.h"

namespace {
// Large enough that the writers' many small writes make few system calls.
constexpr qsizetype kBlockBytes = 256 * 1024;
} // namespace

CheckedFileDevice::CheckedFileDevice(CheckedFileWriter &file)
    : m_file(file) {
    m_buffer.reserve(kBlockBytes);
    open(QIODevice::WriteOnly);
}

CheckedFileDevice::~CheckedFileDevice() = default;

qint64 CheckedFileDevice::readData(char *, qint64) {
    return -1;
}

qint64 CheckedFileDevice::writeData(const char *data, qint64 size) {
    if (m_error)
        return -1;
    if (m_head.size() < kHeadBytes)
        m_head.append(data, qMin<qint64>(size, kHeadBytes - m_head.size()));
    m_buffer.append(data, size);
    if (m_buffer.size() >= kBlockBytes)
        flushBuffer();
    // A failed block fails the very write that filled it.
    return m_error ? -1 : size;
}

void CheckedFileDevice::flushBuffer() {
    if (m_buffer.isEmpty() || m_error)
        return;
    try {
        m_file.write(m_buffer);
    } catch (...) {
        m_error = std::current_exception();
    }
    m_buffer.resize(0); // keeps its capacity for the next block
}

void CheckedFileDevice::finish() {
    flushBuffer();
    if (m_error)
        std::rethrow_exception(m_error);
}
