#include "pngwriter.h"

#include <QIODevice>
#include <QImage>

#include <png.h>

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

void writeImage(png_structp png, png_infop info, const QImage &image, int colorType) {
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, kFastestDeflate);
    png_write_info(png, info);
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, image.constScanLine(y));
    png_write_end(png, nullptr);
}

// libpng reports an error by a long jump back to the setjmp here: nothing between it and the
// callbacks may own anything that needs a destructor, and no local here is changed after it.
bool encode(png_structp png, png_infop info, const QImage &image, int colorType,
            QIODevice &device) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &device, writeToDevice, flushNothing);
    writeImage(png, info, image, colorType);
    return true;
}

} // namespace

bool writeFastPng(const QImage &source, QIODevice &device) {
    if (source.isNull())
        return false;
    const bool alpha = source.hasAlphaChannel();
    // The layouts libpng takes as they are: a conversion by Qt costs less than libpng's own
    // per-pixel transformations from Qt's 32-bit formats.
    const QImage image =
        source.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, stopOnError, ignoreWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    const bool written =
        info &&
        encode(png, info, image, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, device);
    png_destroy_write_struct(&png, &info);
    return written;
}
