#pragma once

#include <QDateTime>
#include <QImage>
#include <QPageSize>

class QPagedPaintDevice;
class TQlist;
struct FilledAnswers;
struct SectionData;

// The section as a reader gets it in a picture (every panel unfolded, laid out whole, nothing
// cut off by the scroll area) and on paper (laid out for the page).

// The pages the section is printed on: portrait with 12 mm margins, A4 unless asked otherwise.
void setSectionPageLayout(QPagedPaintDevice &device, QPageSize::PageSizeId size = QPageSize::A4);

// Lays the whole section out `width` pixels wide, as for renderSectionImage, and returns the size
// in device pixels of the image it would draw at `scale`.
QSize sectionImageSize(TQlist &section, int width, qreal scale = 1);

// An image of the whole section laid out `width` pixels wide, drawn at `scale` device pixels per
// pixel (an image `width` × scale pixels wide).
QImage renderSectionImage(TQlist &section, int width, qreal scale = 1);

// Prints the section on the pages of a printer or PDF writer, laid out for the page's printable
// width (SectionPrintLayout), with the time of printing in every footer. Text stays text.
// With `answers`, a filled form (see SectionPrintLayout); null: the blank form.
// Returns the number of pages. Raises BrivaneError when the device cannot be painted on.
int printSection(const SectionData &section, QPagedPaintDevice &device,
                 const QDateTime &printedAt = QDateTime::currentDateTime(),
                 const FilledAnswers *answers = nullptr);
