#include "pngwriter.h"

#include "errors.h"

#include <QIODevice>
#include <QImage>
#include <QSize>

#include <png.h>

#include <algorithm>

namespace {

constexpr int kFastestDeflate = 1;

void writeToDevice(png_structp png, png_bytep data, size_t length) {
    auto *device = static_cast<QIODevice *>(png_get_io_ptr(png));
    if (device->write(reinterpret_cast<const char *>(data), qint64(length)) != qint64(length))
        png_error(png, "the device did not take the bytes");
}

// The device flushes when it is closed or committed.
void flushNothing(png_structp) {}

// libpng's own handlers print to standard error; the caller reports a failure in its own words.
[[noreturn]] void stopOnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// Runs calls into libpng, which reports an error by a long jump back to the setjmp here. A step
// holds nothing that needs a destructor (nor do libpng and the device callback between it and
// the jump), so the jump skips none; the caller's objects are destroyed as usual.
template<class Step> bool runStep(png_structp png, const Step &step) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    step();
    return true;
}

// Rows are converted a strip at a time, each strip small enough to stay in the cache until zlib
// reads it: converting the whole image first would allocate a second copy of it and make Qt
// start threads for the conversion.
int rowsPerStrip(const QImage &image) {
    constexpr qsizetype kStripBytes = 32 * 1024;
    return std::clamp(int(kStripBytes / image.bytesPerLine()), 1, image.height());
}

bool writeStrips(png_structp png, png_infop info, const QSize &size, bool alpha, int stripRows,
                 const PngStripPainter &drawStrip, QIODevice &device) {
    const bool started = runStep(png, [&] {
        png_set_write_fn(png, &device, writeToDevice, flushNothing);
        png_set_IHDR(png, info, png_uint_32(size.width()), png_uint_32(size.height()), 8,
                     alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_compression_level(png, kFastestDeflate);
        png_write_info(png, info);
    });
    if (!started)
        return false;
    // The layouts libpng takes as they are: Qt converts to them faster than libpng's own
    // per-pixel transformations would from Qt's 32-bit formats.
    const QImage::Format format = alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
    for (int top = 0; top < size.height(); top += stripRows) {
        const int rows = qMin(stripRows, size.height() - top);
        const QImage drawn = drawStrip(top, rows);
        if (drawn.width() != size.width() || drawn.height() != rows)
            return false;
        const QImage strip = drawn.convertToFormat(format);
        const bool written = runStep(png, [&] {
            for (int y = 0; y < rows; ++y)
                png_write_row(png, strip.constScanLine(y));
        });
        if (!written)
            return false;
    }
    return runStep(png, [&] { png_write_end(png, nullptr); });
}

} // namespace

int largestPngSide() {
    return std::min(PNG_USER_HEIGHT_MAX, PNG_USER_WIDTH_MAX);
}

bool fitsInPng(const QSize &pixels) {
    return pixels.width() <= largestPngSide() && pixels.height() <= largestPngSide();
}

void checkDrawablePng(const QSize &pixels) {
    if (!fitsInPng(pixels))
        throw BrivaneError(
            QStringLiteral("The picture of the section would be %1 × %2 pixels; a PNG file may be "
                           "at most %3 pixels high and wide. Export a smaller one: a smaller "
                           "--scale or --width, or fewer questions (--questions).")
                .arg(pixels.width())
                .arg(pixels.height())
                .arg(largestPngSide()));
    if (qint64(pixels.width()) * pixels.height() > kLargestDrawnPixels)
        throw BrivaneError(
            QStringLiteral("The picture of the section would be %1 × %2 pixels, more than the %3 "
                           "pixels Brivane draws at once. Export a smaller one (a smaller "
                           "--scale or --width, or fewer questions), or a PDF.")
                .arg(pixels.width())
                .arg(pixels.height())
                .arg(kLargestDrawnPixels));
}

bool writeFastPngInStrips(const QSize &size, bool alpha, int stripRows,
                          const PngStripPainter &drawStrip, QIODevice &device) {
    if (size.isEmpty() || !fitsInPng(size) || stripRows < 1)
        return false;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, stopOnError, ignoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    const bool written = info && writeStrips(png, info, size, alpha, stripRows, drawStrip, device);
    png_destroy_write_struct(&png, &info);
    return written;
}

bool writeFastPng(const QImage &image, QIODevice &device) {
    if (image.isNull())
        return false;
    // The image's rows as they are, without a copy.
    const auto view = [&image](int top, int rows) {
        QImage strip(image.constScanLine(top), image.width(), rows, image.bytesPerLine(),
                     image.format());
        strip.setColorTable(image.colorTable());
        return strip;
    };
    return writeFastPngInStrips(image.size(), image.hasAlphaChannel(), rowsPerStrip(image), view,
                                device);
}
