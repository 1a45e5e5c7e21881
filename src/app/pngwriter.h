#pragma once

#include <functional>

class QIODevice;
class QImage;
class QSize;

// The most rows, and columns, libpng writes (its user limits, PNG_USER_HEIGHT_MAX and
// PNG_USER_WIDTH_MAX, 1,000,000 in Debian's build).
int largestPngSide();
// Whether an image of `pixels` is within those limits.
bool fitsInPng(const QSize &pixels);

// The most pixels a picture of the section may have: 1 GiB of 32-bit pixels drawn in memory.
// Beyond it drawing takes tens of seconds and more memory than many machines have.
inline constexpr long long kLargestDrawnPixels = 1LL << 28;
// Raises BrivaneError, naming the size and the limit it passes and what to export instead, for a
// picture of `pixels` that libpng would refuse or that is larger than kLargestDrawnPixels.
void checkDrawablePng(const QSize &pixels);

// Writes an image as PNG through libpng, set for speed on screenshots of the section: rows
// unfiltered and deflated at zlib's fastest level, which on large flat areas of colour packs
// about as small as adaptive filtering at a third of its time (QImageWriter always filters
// adaptively). Opaque images are written as 8-bit RGB, images with an alpha channel as 8-bit RGBA
// (not premultiplied). Returns false when the image is null or libpng or the device fails.
bool writeFastPng(const QImage &image, QIODevice &device);

// The same for a picture of `size` drawn a strip at a time, so that only one strip is in memory:
// `drawStrip(top, rows)` returns the picture's rows [top, top + rows) as an image `rows` high,
// opaque unless `alpha`; no strip is taller than `stripRows`.
using PngStripPainter = std::function<QImage(int top, int rows)>;
bool writeFastPngInStrips(const QSize &size, bool alpha, int stripRows,
                          const PngStripPainter &drawStrip, QIODevice &device);
