#pragma once

class QIODevice;
class QImage;

// Writes an image as PNG through libpng, set for speed on screenshots of the section: rows
// unfiltered and deflated at zlib's fastest level, which on large flat areas of colour packs
// about as small as adaptive filtering at a third of its time (QImageWriter always filters
// adaptively). Opaque images are written as 8-bit RGB, images with an alpha channel as 8-bit RGBA
// (not premultiplied). Returns false when the image is null or libpng or the device fails.
bool writeFastPng(const QImage &image, QIODevice &device);
