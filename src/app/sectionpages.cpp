/*
 * Draws a section as an image, as PNG strips, or on the pages of a paged device. Pictures first
 * call layoutWholeSection for the section's full size at a width, then render the main panel.
 * Paper uses SectionPrintLayout, sized in 1/96-inch pixels by printableSize(). printLayout()
 * paints it after scaling the painter to the device's resolution. printSection chains the two
 * steps for callers that need nothing in between.
 */
#include "sectionpages.h"

#include "errors.h"
#include "foldablepanel.h"
#include "pagetextsahead.h"
#include "pngwriter.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "sectiondata.h"
#include "sectionprintlayout.h"

#include <QLocale>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QtMath>

namespace {

// DrawChildren makes the panel's child widgets, the questions, part of the picture; without it
// only the panel itself would be drawn.
constexpr QWidget::RenderFlags kRenderFlags = QWidget::DrawWindowBackground | QWidget::DrawChildren;

// The print layout is in pixels of 1/96 inch, the device in its own resolution.
qreal layoutScale(const QPagedPaintDevice &device) {
    // For example, a 300 dpi writer gives 3.125 device pixels per layout pixel.
    return device.logicalDpiX() / 96.0;
}

} // namespace

void setSectionPageLayout(QPagedPaintDevice &device, QPageSize::PageSizeId size) {
    device.setPageLayout(QPageLayout(QPageSize(size), QPageLayout::Portrait,
                                     QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
}

QImage renderSectionImage(TQlist &section, int width, qreal scale) {
    const QSize size = section.layoutWholeSection(width);
    if (size.isEmpty())
        throw BrivaneError(QStringLiteral("The section has no area to draw."));
    // Multiplying the QSize rounds each side; a null image means it could not be allocated at that
    // size.
    QImage image(size * scale, QImage::Format_RGB32);
    if (image.isNull())
        throw BrivaneError(QStringLiteral("The section (%1 × %2 pixels) is too large for an image.")
                               .arg(size.width())
                               .arg(size.height()));
    image.setDevicePixelRatio(scale);
    // Filled first, so any area the panel does not paint shows the window colour.
    image.fill(section.palette().color(QPalette::Window));
    QPainter painter(&image);
    section.panelMain()->render(&painter, QPoint(), QRegion(), kRenderFlags);
    return image;
}

int sectionStripRows(int width) {
    // Rows are the strip's bytes over 4 bytes per RGB32 pixel: width 2048 gives 8 MiB / 8192 =
    // 1024 rows. At least one row for any width, and a width of 0 or less counts as 1.
    return int(qMax<qsizetype>(1, kSectionStripBytes / (4 * qMax(1, width))));
}

SectionPngStrips writeSectionPng(TQlist &section, int width, qreal scale, QIODevice &device) {
    const QSize size = section.layoutWholeSection(width);
    if (size.isEmpty())
        throw BrivaneError(QStringLiteral("The section has no area to draw."));
    const QSize pixels = size * scale;
    // The full size is checked before any strip is drawn, so a picture too large fails before
    // anything is written.
    checkDrawablePng(pixels);
    const QColor background = section.palette().color(QPalette::Window);
    QWidget *panel = section.panelMain();
    SectionPngStrips written;
    const auto drawStrip = [&](int top, int rows) {
        QImage strip(pixels.width(), rows, QImage::Format_RGB32);
        if (strip.isNull())
            return strip;
        strip.setDevicePixelRatio(scale);
        strip.fill(background);
        // The widgets' rows that cover the strip's, drawn shifted up to its top.
        const qreal from = top / scale;
        const int first = qFloor(from);
        const int last = qCeil((top + rows) / scale);
        QPainter painter(&strip);
        painter.translate(0, first - from);
        panel->render(&painter, QPoint(), QRegion(0, first, size.width(), last - first),
                      kRenderFlags);
        // Counted only for strips that could be allocated.
        ++written.strips;
        written.tallestStrip = qMax(written.tallestStrip, rows);
        return strip;
    };
    if (!writeFastPngInStrips(pixels, false, sectionStripRows(pixels.width()), drawStrip, device))
        throw BrivaneError(QStringLiteral("The picture of the section (%1 × %2 pixels) could not "
                                          "be written as PNG.")
                               .arg(pixels.width())
                               .arg(pixels.height()));
    return written;
}

QSizeF printableSize(const QPagedPaintDevice &device) {
    const qreal scale = layoutScale(device);
    // The device's size in its own pixels divided by layoutScale, giving the area in layout
    // pixels.
    return QSizeF(device.width() / scale, device.height() / scale);
}

int printLayout(const SectionPrintLayout &layout, const SectionData &section,
                QPagedPaintDevice &device, const QDateTime &printedAt) {
    const qreal scale = layoutScale(device);
    const SectionPrintLayout::PageFrame frame{section.title,
                                              SectionPrintLayout::sourceLine(section),
                                              QLocale().toString(printedAt, QLocale::ShortFormat)};
    QPainter painter;
    if (!painter.begin(&device))
        throw BrivaneError(QStringLiteral("The pages could not be started for printing."));
    // Scaling once here lets the layout paint in 1/96-inch units on any device.
    painter.scale(scale, scale);
    PageTextsAhead texts(layout);
    for (int page = 0; page < layout.pageCount(); ++page) {
        // The first page exists once begin() succeeds; each later one needs newPage(), and a
        // failure names the page counting from one.
        if (page > 0 && !device.newPage())
            throw BrivaneError(QStringLiteral("Page %1 could not be started.").arg(page + 1));
        layout.paintPage(painter, page, frame, &texts);
    }
    // A failing end() raises too, so no page count is returned for unfinished output.
    if (!painter.end())
        throw BrivaneError(QStringLiteral("The pages could not be finished."));
    return layout.pageCount();
}

int printSection(const SectionData &section, QPagedPaintDevice &device, const QDateTime &printedAt,
                 const FilledAnswers *answers) {
    const SectionPrintLayout layout(section, printableSize(device), answers);
    return printLayout(layout, section, device, printedAt);
}
