#include "sectionpages.h"

#include "errors.h"
#include "foldablepanel.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "sectiondata.h"
#include "sectionprintlayout.h"

#include <QLocale>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>

namespace {

constexpr QWidget::RenderFlags kRenderFlags = QWidget::DrawWindowBackground | QWidget::DrawChildren;

} // namespace

void setSectionPageLayout(QPagedPaintDevice &device, QPageSize::PageSizeId size) {
    device.setPageLayout(QPageLayout(QPageSize(size), QPageLayout::Portrait,
                                     QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
}

QSize sectionImageSize(TQlist &section, int width, qreal scale) {
    return section.layoutWholeSection(width) * scale;
}

QImage renderSectionImage(TQlist &section, int width, qreal scale) {
    const QSize size = section.layoutWholeSection(width);
    if (size.isEmpty())
        throw BrivaneError(QStringLiteral("The section has no area to draw."));
    QImage image(size * scale, QImage::Format_RGB32);
    if (image.isNull())
        throw BrivaneError(QStringLiteral("The section (%1 × %2 pixels) is too large for an image.")
                               .arg(size.width())
                               .arg(size.height()));
    image.setDevicePixelRatio(scale);
    image.fill(section.palette().color(QPalette::Window));
    QPainter painter(&image);
    section.panelMain()->render(&painter, QPoint(), QRegion(), kRenderFlags);
    return image;
}

int printSection(const SectionData &section, QPagedPaintDevice &device, const QDateTime &printedAt,
                 const FilledAnswers *answers) {
    // The layout is in pixels of 1/96 inch, the device in its own resolution.
    const qreal scale = device.logicalDpiX() / 96.0;
    const QSizeF printable(device.width() / scale, device.height() / scale);
    const SectionPrintLayout layout(section, printable, answers);
    const SectionPrintLayout::PageFrame frame{section.title,
                                              SectionPrintLayout::sourceLine(section),
                                              QLocale().toString(printedAt, QLocale::ShortFormat)};

    QPainter painter;
    if (!painter.begin(&device))
        throw BrivaneError(QStringLiteral("The pages could not be started for printing."));
    painter.scale(scale, scale);
    for (int page = 0; page < layout.pageCount(); ++page) {
        if (page > 0 && !device.newPage())
            throw BrivaneError(QStringLiteral("Page %1 could not be started.").arg(page + 1));
        layout.paintPage(painter, page, frame);
    }
    if (!painter.end())
        throw BrivaneError(QStringLiteral("The pages could not be finished."));
    return layout.pageCount();
}
