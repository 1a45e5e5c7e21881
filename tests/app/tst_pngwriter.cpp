#include "pngwriter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtTest>

// The export's PNG writer: what it writes must decode to exactly the image
// given, and a failed write must be reported.
class TestPngWriter : public QObject {
    Q_OBJECT

private slots:
    void decodesToTheSameImage_data();
    void decodesToTheSameImage();
    void chunksCarryValidChecksums();
    void reportsFailure_data();
    void reportsFailure();
};

namespace {

// Something like a section: flat fills, a gradient, anti-aliased text, odd
// sizes.
QImage sample(QSize size, QImage::Format format, bool translucent) {
    QImage image(size, format);
    image.fill(translucent ? Qt::transparent : QColor(Qt::white));
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, Qt::white);
    gradient.setColorAt(1, QColor(135, 206, 235, translucent ? 128 : 255));
    p.fillRect(QRect(0, 0, size.width(), size.height() / 2), gradient);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::red);
    p.drawText(QRect(QPoint(2, 2), size), Qt::TextWordWrap,
               QStringLiteral("Question 1 [10] Ärger"));
    p.drawEllipse(QRect(QPoint(0, 0), size).adjusted(1, 1, -1, -1));
    return image;
}

// CRC-32 as the PNG format defines it, bit by bit.
quint32 referenceCrc(const QByteArray &bytes) {
    quint32 crc = 0xFFFFFFFFU;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

QByteArray encode(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!writeFastPng(image, buffer))
        return {};
    return bytes;
}

} // namespace

void TestPngWriter::decodesToTheSameImage_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<bool>("translucent");
    QTest::addRow("one pixel") << QSize(1, 1) << QImage::Format_RGB32 << false;
    QTest::addRow("section-shaped, opaque") << QSize(464, 700) << QImage::Format_RGB32 << false;
    QTest::addRow("odd width, 24-bit source") << QSize(333, 17) << QImage::Format_RGB888 << false;
    QTest::addRow("one column, alpha format, opaque")
        << QSize(1, 300) << QImage::Format_ARGB32_Premultiplied << false;
    QTest::addRow("translucent") << QSize(120, 90) << QImage::Format_ARGB32 << true;
    QTest::addRow("translucent, premultiplied source")
        << QSize(97, 41) << QImage::Format_ARGB32_Premultiplied << true;
}

void TestPngWriter::decodesToTheSameImage() {
    QFETCH(QSize, size);
    QFETCH(QImage::Format, format);
    QFETCH(bool, translucent);
    const QImage image = sample(size, format, translucent);

    const QByteArray bytes = encode(image);
    QVERIFY(bytes.startsWith("\x89PNG\r\n\x1a\n"));
    QImage decoded;
    QVERIFY(decoded.loadFromData(bytes, "PNG"));
    QCOMPARE(decoded.size(), size);
    // A format with alpha is written with alpha, whether or not a pixel uses it.
    QCOMPARE(decoded.hasAlphaChannel(), image.hasAlphaChannel());
    const QImage::Format compared =
        image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    QCOMPARE(decoded.convertToFormat(compared), image.convertToFormat(compared));
}

// Decoders differ in how strictly they check; read the chunks and their CRCs
// directly.
void TestPngWriter::chunksCarryValidChecksums() {
    const QByteArray bytes = encode(sample(QSize(50, 60), QImage::Format_RGB32, false));
    QVERIFY(!bytes.isEmpty());
    QStringList types;
    qsizetype at = 8;
    while (at + 12 <= bytes.size()) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        QVERIFY(at + 12 + qsizetype(length) <= bytes.size());
        const QByteArray typeAndData = bytes.mid(at + 4, 4 + length);
        const quint32 stored = qFromBigEndian<quint32>(bytes.constData() + at + 8 + length);
        QCOMPARE(stored, referenceCrc(typeAndData));
        types << QString::fromLatin1(typeAndData.left(4));
        at += 12 + length;
    }
    QCOMPARE(at, bytes.size());
    QCOMPARE(types,
             QStringList({QStringLiteral("IHDR"), QStringLiteral("IDAT"), QStringLiteral("IEND")}));
}

void TestPngWriter::reportsFailure_data() {
    QTest::addColumn<bool>("nullImage");
    QTest::addColumn<QIODevice::OpenMode>("mode");
    QTest::addRow("null image") << true << QIODevice::OpenMode(QIODevice::WriteOnly);
    QTest::addRow("device not open for writing")
        << false << QIODevice::OpenMode(QIODevice::ReadOnly);
}

void TestPngWriter::reportsFailure() {
    QFETCH(bool, nullImage);
    QFETCH(QIODevice::OpenMode, mode);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(mode);
    const QImage image = nullImage ? QImage() : sample(QSize(20, 20), QImage::Format_RGB32, false);
    if (!(mode & QIODevice::WriteOnly))
        QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): ReadOnly device");
    QVERIFY(!writeFastPng(image, buffer));
}

QTEST_MAIN(TestPngWriter)
#include "tst_pngwriter.moc"
