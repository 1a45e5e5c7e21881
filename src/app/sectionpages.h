#pragma once

#include <QDateTime>
#include <QImage>
#include <QPageSize>

class QIODevice;
class QPagedPaintDevice;
class SectionPrintLayout;
class TQlist;
struct FilledAnswers;
struct SectionData;

// The section as a reader gets it in a picture (every panel unfolded, laid out whole, nothing
// cut off by the scroll area) and on paper (laid out for the page).

// The pages the section is printed on: portrait with 12 mm margins, A4 unless asked otherwise.
void setSectionPageLayout(QPagedPaintDevice &device, QPageSize::PageSizeId size = QPageSize::A4);

// An image of the whole section laid out `width` pixels wide, drawn at `scale` device pixels per
// pixel (an image `width` × scale pixels wide).
QImage renderSectionImage(TQlist &section, int width, qreal scale = 1);

// How a picture of the section was written: in how many strips, the tallest how many rows high.
struct SectionPngStrips {
    int strips = 0;
    int tallestStrip = 0;
};
// The memory one strip of a PNG of the section is drawn in: a section of some dozen questions is
// drawn whole, as renderSectionImage draws it; a taller one in strips of this size. (Qt computes a
// colour gradient from where it is drawn on the device, so below the first strip a gradient may
// come out a few steps of 255 apart from the picture drawn whole.)
inline constexpr qsizetype kSectionStripBytes = 8 * 1024 * 1024;
// The rows of device pixels a strip `width` device pixels wide holds.
int sectionStripRows(int width);

// Writes the picture renderSectionImage draws to `device` as PNG (writeFastPng), drawn and
// written sectionStripRows() rows at a time, so that the picture of a section of any size takes
// the memory of one strip. Raises BrivaneError as renderSectionImage and checkDrawablePng do, or
// when the PNG cannot be written.
SectionPngStrips writeSectionPng(TQlist &section, int width, qreal scale, QIODevice &device);

// Prints the section on the pages of a printer or PDF writer, laid out for the page's printable
// width (SectionPrintLayout), with the time of printing in every footer. Text stays text.
// With `answers`, a filled form (see SectionPrintLayout); null: the blank form.
// Returns the number of pages. Raises BrivaneError when the device cannot be painted on.
int printSection(const SectionData &section, QPagedPaintDevice &device,
                 const QDateTime &printedAt = QDateTime::currentDateTime(),
                 const FilledAnswers *answers = nullptr);

// The two steps of printSection, for a caller that sets the device up between them (a PDF's
// dates are taken when its first page starts): the printable area of the device's pages, in the
// layout's pixels of 1/96 inch, and the pages of a layout made for it painted one after the
// other, each let go once it is painted.
QSizeF printableSize(const QPagedPaintDevice &device);
int printLayout(const SectionPrintLayout &layout, const SectionData &section,
                QPagedPaintDevice &device, const QDateTime &printedAt);
