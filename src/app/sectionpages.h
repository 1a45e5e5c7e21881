#pragma once

#include <QImage>

class QPagedPaintDevice;
class TQlist;

// The section as a reader gets it on paper or in a picture: every panel unfolded, laid out whole
// at the given width (the width of the window's section), nothing cut off by the scroll area.

// The pages the section is printed on: A4 portrait with 12 mm margins.
void setSectionPageLayout(QPagedPaintDevice &device);

// An image of the whole section, `width` pixels wide and as high as the section.
QImage renderSectionImage(TQlist &section, int width);

// Paints the section on the pages of a printer or PDF writer, scaled to the page width. Pages
// break between question panels; a panel taller than a page continues on the next. Text stays
// text. Returns the number of pages. Raises BrivaneError when the device cannot be painted on.
int paintSectionOnPages(TQlist &section, QPagedPaintDevice &device, int width);

// Where pages of `pageHeight` break in a section of `totalHeight` whose panels start at the
// ascending `panelTops`: the start of every page after the first.
QList<int> pageBreaks(int totalHeight, int pageHeight, const QList<int> &panelTops);
