#include "pngwriter.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QtEndian>

#include <array>

namespace {

constexpr int kFastestDeflate = 1;

std::array<quint32, 256> makeCrcTable() {
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

quint32 crc32(const QByteArray &typeAndData) {
    static const std::array<quint32, 256> table = makeCrcTable();
    quint32 c = 0xFFFFFFFFU;
    for (const char byte : typeAndData)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFU;
}

void appendBigEndian(QByteArray &out, quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// A chunk: length, type, data, and the CRC of type and data.
bool writeChunk(QIODevice &device, const char *type, const QByteArray &data) {
    QByteArray typeAndData(type, 4);
    typeAndData.append(data);
    QByteArray chunk;
    chunk.reserve(typeAndData.size() + 8);
    appendBigEndian(chunk, quint32(data.size()));
    chunk.append(typeAndData);
    appendBigEndian(chunk, crc32(typeAndData));
    return device.write(chunk) == chunk.size();
}

} // namespace

bool writeFastPng(const QImage &source, QIODevice &device) {
    if (source.isNull())
        return false;
    const bool alpha = source.hasAlphaChannel();
    const QImage image =
        source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const qsizetype rowBytes = qsizetype(image.width()) * (alpha ? 4 : 3);

    // Each row starts with its filter type, 0: none.
    QByteArray rows;
    rows.reserve((rowBytes + 1) * image.height());
    for (int y = 0; y < image.height(); ++y) {
        rows.append('\0');
        rows.append(reinterpret_cast<const char *>(image.constScanLine(y)), rowBytes);
    }
    // qCompress gives a zlib stream behind four bytes of the uncompressed length.
    const QByteArray compressed = qCompress(rows, kFastestDeflate);
    if (compressed.size() <= 4)
        return false;

    QByteArray header;
    appendBigEndian(header, quint32(image.width()));
    appendBigEndian(header, quint32(image.height()));
    header.append(char(8));             // bits per channel
    header.append(char(alpha ? 6 : 2)); // colour type: RGBA or RGB
    header.append(3, '\0');             // deflate, adaptive filtering, no interlace

    static const char signature[] = "\x89PNG\r\n\x1a\n";
    return device.write(signature, 8) == 8 && writeChunk(device, "IHDR", header) &&
           writeChunk(device, "IDAT", compressed.mid(4)) && writeChunk(device, "IEND", {});
}
