#pragma once

class QIODevice;
class QImage;

// Writes an image as PNG, built for speed on screenshots of the section: rows unfiltered and
// deflated at zlib's fastest level, which on large flat areas of colour packs about as small as
// the default writer's adaptive filters at a fraction of its time. Opaque images are written as
// 8-bit RGB, images with an alpha channel as 8-bit RGBA (not premultiplied). Returns false when
// the image is null or the device does not take all the bytes.
bool writeFastPng(const QImage &image, QIODevice &device);
