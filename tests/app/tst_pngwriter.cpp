#include "errors.h"
#include "pngwriter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The export's PNG writer: what it writes must decode to exactly the image
// given, pass a strict validator, and a failed write must be reported.
class TestPngWriter : public QObject {
    Q_OBJECT

private slots:
    void decodesToTheSameImage_data();
    void decodesToTheSameImage();
    void chunksCarryValidChecksums();
    void passesPngcheck_data();
    void passesPngcheck();
    void reportsFailure_data();
    void reportsFailure();
    void sizesLibpngTakes_data();
    void sizesLibpngTakes();
    void sizesTheExportDraws_data();
    void sizesTheExportDraws();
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

// A device that takes so many bytes and then refuses, like a full disk.
class FullDevice : public QBuffer {
public:
    explicit FullDevice(qint64 capacity)
        : m_capacity(capacity) {}

protected:
    qint64 writeData(const char *data, qint64 length) override {
        if (size() + length > m_capacity)
            return -1;
        return QBuffer::writeData(data, length);
    }

private:
    qint64 m_capacity;
};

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
// directly. A section-sized image is large enough for its data to span
// several IDAT chunks, which must follow each other.
void TestPngWriter::chunksCarryValidChecksums() {
    const QByteArray bytes = encode(sample(QSize(464, 2000), QImage::Format_RGB32, false));
    QVERIFY(!bytes.isEmpty());
    QStringList types;
    qsizetype at = 8;
    while (at + 12 <= bytes.size()) {
        const quint32 length = qFromBigEndian<quint32>(bytes.constData() + at);
        QVERIFY(at + 12 + qsizetype(length) <= bytes.size());
        const QByteArray typeAndData = bytes.mid(at + 4, 4 + length);
        const quint32 stored = qFromBigEndian<quint32>(bytes.constData() + at + 8 + length);
        QCOMPARE(stored, referenceCrc(typeAndData));
        const QString type = QString::fromLatin1(typeAndData.left(4));
        if (types.isEmpty() || types.last() != type)
            types << type;
        at += 12 + length;
    }
    QCOMPARE(at, bytes.size());
    QCOMPARE(types,
             QStringList({QStringLiteral("IHDR"), QStringLiteral("IDAT"), QStringLiteral("IEND")}));
}

void TestPngWriter::passesPngcheck_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<bool>("translucent");
    QTest::addRow("section-shaped, opaque") << QSize(464, 2000) << QImage::Format_RGB32 << false;
    QTest::addRow("translucent") << QSize(120, 90) << QImage::Format_ARGB32 << true;
}

// pngcheck verifies every chunk, the zlib stream and its checksum, and that
// the data inflates to exactly the rows the header announces.
void TestPngWriter::passesPngcheck() {
    QFETCH(QSize, size);
    QFETCH(QImage::Format, format);
    QFETCH(bool, translucent);
    const QString pngcheck = QStandardPaths::findExecutable(QStringLiteral("pngcheck"));
    if (pngcheck.isEmpty())
        QFAIL("pngcheck is missing: scripts/deps installs it");
    const QImage image = sample(size, format, translucent);
    const QByteArray bytes = encode(image);
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("section.png")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    QProcess check;
    check.start(pngcheck, {QStringLiteral("-v"), file.fileName()});
    QVERIFY(check.waitForFinished());
    const QString report = QString::fromLocal8Bit(check.readAllStandardOutput());
    QVERIFY2(check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0,
             qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("No errors detected")), qPrintable(report));
    QVERIFY2(report.contains(QStringLiteral("%1 x %2 image, %3")
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(translucent ? QStringLiteral("32-bit RGB+alpha")
                                                  : QStringLiteral("24-bit RGB"))),
             qPrintable(report));
    // Flat areas of colour pack tightly; an encoder that stored the rows
    // uncompressed would still be valid, and many times larger.
    if (!translucent)
        QVERIFY2(bytes.size() * 5 < qsizetype(size.width()) * size.height() * 3,
                 qPrintable(QString::number(bytes.size())));
}

void TestPngWriter::reportsFailure_data() {
    QTest::addColumn<bool>("nullImage");
    QTest::addColumn<QIODevice::OpenMode>("mode");
    QTest::addColumn<qint64>("capacity");
    const QIODevice::OpenMode writeOnly(QIODevice::WriteOnly);
    QTest::addRow("null image") << true << writeOnly << qint64(1 << 20);
    QTest::addRow("device not open for writing")
        << false << QIODevice::OpenMode(QIODevice::ReadOnly) << qint64(1 << 20);
    QTest::addRow("device full before the header") << false << writeOnly << qint64(0);
    QTest::addRow("device full within the image data") << false << writeOnly << qint64(2000);
}

void TestPngWriter::reportsFailure() {
    QFETCH(bool, nullImage);
    QFETCH(QIODevice::OpenMode, mode);
    QFETCH(qint64, capacity);
    FullDevice device(capacity);
    device.open(mode);
    // Noise, so that the image data needs more room than the header.
    QImage image;
    if (!nullImage) {
        image = sample(QSize(200, 200), QImage::Format_RGB32, false);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, quint32(x * 7919 + y * 104729) * 2654435761U);
    }
    if (!(mode & QIODevice::WriteOnly))
        QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): ReadOnly device");
    QVERIFY(!writeFastPng(image, device));
    // What was written before the failure stops short of a whole file.
    QVERIFY(!device.data().endsWith(QByteArray("IEND\xae\x42\x60\x82", 8)));
}

void TestPngWriter::sizesLibpngTakes_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("fits");
    QTest::addRow("a million rows") << QSize(1, 1000000) << true;
    QTest::addRow("one row more") << QSize(1, 1000001) << false;
    QTest::addRow("a million columns") << QSize(1000000, 1) << true;
    QTest::addRow("one column more") << QSize(1000001, 1) << false;
}

// The limit the export checks before it draws is libpng's own: a picture within it is written,
// one beyond it is refused, by the writer too, before libpng is given a row.
void TestPngWriter::sizesLibpngTakes() {
    QFETCH(QSize, size);
    QFETCH(bool, fits);
    QCOMPARE(largestPngSide(), 1000000);
    QCOMPARE(fitsInPng(size), fits);
    QImage image(size, QImage::Format_Mono);
    QVERIFY(!image.isNull());
    image.fill(1);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QCOMPARE(writeFastPng(image, buffer), fits);
    if (!fits)
        QCOMPARE(buffer.size(), 0);
}

void TestPngWriter::sizesTheExportDraws_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("refusal"); // empty: drawn
    QTest::addRow("a section") << QSize(464, 3000) << QString();
    QTest::addRow("2^28 pixels") << QSize(16384, 16384) << QString();
    QTest::addRow("one row more")
        << QSize(16384, 16385)
        << u"16384 × 16385 pixels, more than the 268435456 pixels Brivane draws at once"_qs;
    QTest::addRow("taller than libpng writes")
        << QSize(1, 1000001) << u"1 × 1000001 pixels; a PNG file may be at most 1000000"_qs;
}

// Checked from the laid-out size, before anything is drawn.
void TestPngWriter::sizesTheExportDraws() {
    QFETCH(QSize, size);
    QFETCH(QString, refusal);
    try {
        checkDrawablePng(size);
        QVERIFY2(refusal.isEmpty(), "an oversized picture would be drawn");
    } catch (const BrivaneError &e) {
        QVERIFY2(!refusal.isEmpty() && e.message().contains(refusal), qPrintable(e.message()));
    }
}

QTEST_MAIN(TestPngWriter)
#include "tst_pngwriter.moc"
