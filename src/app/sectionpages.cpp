#include "sectionpages.h"

#include "errors.h"
#include "foldablepanel.h"
#include "qitem.h"
#include "qlist.h"

#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPicture>

#include <algorithm>
#include <cmath>

namespace {

constexpr QWidget::RenderFlags kRenderFlags = QWidget::DrawWindowBackground | QWidget::DrawChildren;

// The tops of the question panels, in the main panel's coordinates.
QList<int> panelTopsOf(const TQlist &section) {
    QList<int> tops;
    for (int i = 0; i < section.itemCount(); ++i)
        tops << section.item(i)->geometry().top();
    std::sort(tops.begin(), tops.end());
    return tops;
}

} // namespace

void setSectionPageLayout(QPagedPaintDevice &device) {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
}

QImage renderSectionImage(TQlist &section, int width) {
    const QSize size = section.layoutWholeSection(width);
    if (size.isEmpty())
        throw BrivaneError(QStringLiteral("The section has no area to draw."));
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        throw BrivaneError(QStringLiteral("The section (%1 × %2 pixels) is too large for an image.")
                               .arg(size.width())
                               .arg(size.height()));
    image.fill(section.palette().color(QPalette::Window));
    QPainter painter(&image);
    section.panelMain()->render(&painter, QPoint(), QRegion(), kRenderFlags);
    return image;
}

QList<int> pageBreaks(int totalHeight, int pageHeight, const QList<int> &panelTops) {
    QList<int> breaks;
    if (pageHeight <= 0)
        return breaks;
    int start = 0;
    while (totalHeight - start > pageHeight) {
        const int limit = start + pageHeight;
        // The panel that the page's end would cut starts on the next page, unless it is taller
        // than a page and gets cut wherever it starts.
        int next = limit;
        for (qsizetype i = 0; i < panelTops.size(); ++i) {
            const int top = panelTops[i];
            if (top <= start || top > limit)
                continue;
            const int end = i + 1 < panelTops.size() ? panelTops[i + 1] : totalHeight;
            next = end - top > pageHeight ? limit : top;
        }
        breaks << next;
        start = next;
    }
    return breaks;
}

int paintSectionOnPages(TQlist &section, QPagedPaintDevice &device, int width) {
    const QSize size = section.layoutWholeSection(width);
    if (size.isEmpty())
        throw BrivaneError(QStringLiteral("The section has no area to print."));

    QPainter painter;
    if (!painter.begin(&device))
        throw BrivaneError(QStringLiteral("The pages could not be started for printing."));

    const double scale = double(device.width()) / size.width();
    const int pageHeight = std::max(1, int(std::floor(device.height() / scale)));
    QList<int> starts = pageBreaks(size.height(), pageHeight, panelTopsOf(section));
    starts.prepend(0);
    starts << size.height();

    painter.scale(scale, scale);
    for (int page = 0; page + 1 < starts.size(); ++page) {
        if (page > 0 && !device.newPage())
            throw BrivaneError(QStringLiteral("Page %1 could not be started.").arg(page + 1));
        const QRect slice(0, starts[page], size.width(), starts[page + 1] - starts[page]);
        // Widgets drawn straight onto a printer come out as one large bitmap; recorded first and
        // played back, they keep their text as text, on a printer as in a PDF file.
        QPicture picture;
        QPainter recorder(&picture);
        section.panelMain()->render(&recorder, QPoint(), QRegion(slice), kRenderFlags);
        recorder.end();
        // Playback scales a picture from its own resolution to the device's; the scale above
        // already maps the section onto the page.
        painter.save();
        painter.scale(double(picture.logicalDpiX()) / device.logicalDpiX(),
                      double(picture.logicalDpiY()) / device.logicalDpiY());
        painter.drawPicture(0, 0, picture);
        painter.restore();
    }
    if (!painter.end())
        throw BrivaneError(QStringLiteral("The pages could not be finished."));
    return int(starts.size()) - 1;
}
