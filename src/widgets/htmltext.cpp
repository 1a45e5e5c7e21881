#include "htmltext.h"

#include "colors.h"
#include "offscreenupdate.h"
#include "safetextdocument.h"
#include "textheights.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <cmath>

namespace {

// Screen readers read the text itself, not the markup.
class HtmlTextAccessible : public QAccessibleWidget {
public:
    explicit HtmlTextAccessible(HtmlText *text)
        : QAccessibleWidget(text, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        auto *w = static_cast<HtmlText *>(widget());
        if (t == QAccessible::Name)
            return w->accessibleName().isEmpty() ? w->plainText().trimmed() : w->accessibleName();
        if (t == QAccessible::Value)
            return w->plainText();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *htmlTextAccessibleFactory(const QString &className, QObject *object) {
    if (className == QLatin1String("HtmlText") && object && object->isWidgetType())
        return new HtmlTextAccessible(static_cast<HtmlText *>(object));
    return nullptr;
}

constexpr int kRememberedWidths = 8;

// A document's width for a measure of `characters`: that many of the average character width of
// the fonts the text is shown in, each by its share.
qreal measureWidthOf(const SafeTextDocument &document, const QFont &font, int characters) {
    qreal widths = 0;
    qsizetype count = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            widths +=
                fragment.length() * QFontMetricsF(fragment.charFormat().font()).averageCharWidth();
            count += fragment.length();
        }
    const qreal average = count > 0 ? widths / count : QFontMetricsF(font).averageCharWidth();
    return characters * average + 2 * document.documentMargin();
}

// The document's width at a widget width: the widget's, unzoomed, or the measure's where that
// is narrower (measureWidth 0: no measure).
qreal textWidthFor(int width, qreal zoom, qreal measureWidth) {
    const qreal full = width / zoom;
    return measureWidth > 0 ? qMin(full, measureWidth) : full;
}

// The height of a laid-out document drawn at zoom, in whole pixels.
int zoomedHeight(SafeTextDocument &document, qreal zoom) {
    const qreal h = std::ceil(document.size().height() * zoom);
    return h > QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : int(h);
}

// How many texts that were measured but not drawn yet may keep their documents, and how many do.
constexpr int kKeptUnshown = 32;
int g_keptUnshown = 0;

} // namespace

HtmlText::HtmlText(QWidget *parent)
    : QWidget(parent)
    , m_textColor(palette().color(QPalette::Text)) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(htmlTextAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::NoFocus);
}

HtmlText::~HtmlText() {
    if (m_documentKept)
        --g_keptUnshown;
}

void HtmlText::setText(const QString &text) {
    if (text == m_text && !m_documentStale)
        return;
    m_text = text;
    m_documentStale = true;
    m_highlights.clear();
    m_currentHighlight = -1;
    contentChanged();
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
    emit textChanged();
}

QString HtmlText::plainText() const {
    ensureDocument();
    const QString plain = m_document->toPlainText();
    releaseUnshownDocument();
    return plain;
}

void HtmlText::setAutoSize(bool on) {
    if (m_autoSize == on)
        return;
    m_autoSize = on;
    contentChanged();
}

void HtmlText::setFill(FillKind kind, const QColor &color, const QColor &colorTo) {
    m_fillKind = kind;
    m_fillColor = color;
    m_fillColorTo = colorTo;
    update();
}

void HtmlText::setZoom(qreal zoom) {
    zoom = qBound(0.25, zoom, 4.0);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    contentChanged();
}

void HtmlText::setMeasure(int characters) {
    characters = qMax(0, characters);
    if (characters == m_measure)
        return;
    m_measure = characters;
    m_documentStale = true;
    contentChanged();
}

QRect HtmlText::textRect() const {
    const int w = qMax(width(), 1);
    const int lines = qMin(w, int(std::ceil(textWidthAt(w) * m_zoom)));
    return QRect((w - lines) / 2, 0, lines, height());
}

// The document's width at a widget width: the widget's, unzoomed, or the measure where that is
// narrower.
qreal HtmlText::textWidthAt(int width) const {
    if (m_measure <= 0)
        return textWidthFor(width, m_zoom, 0);
    ensureDocument();
    return textWidthFor(width, m_zoom, m_measureWidth);
}

void HtmlText::setHighlights(const QList<TextSearch::Match> &ranges, int current) {
    if (ranges.isEmpty() && m_highlights.isEmpty())
        return;
    m_highlights = ranges;
    m_currentHighlight = current >= 0 && current < ranges.size() ? current : -1;
    update();
}

QRect HtmlText::highlightRect(int index) const {
    if (index < 0 || index >= m_highlights.size())
        return {};
    keepDocument();
    layoutAt(qMax(width(), 1));
    const TextSearch::Match &range = m_highlights[index];
    const int position = int(range.start);
    const QTextBlock block = m_document->findBlock(position);
    if (!block.isValid())
        return {};
    // Asking for the block's place lays the document out as far as the block.
    const QPointF blockTop = m_document->documentLayout()->blockBoundingRect(block).topLeft();
    const QTextLayout *layout = block.layout();
    const QTextLine line =
        layout ? layout->lineForTextPosition(position - block.position()) : QTextLine();
    if (!line.isValid())
        return {};
    const qreal left = line.cursorToX(position - block.position());
    const qreal right = line.cursorToX(position + int(range.length) - block.position());
    const QRectF r(blockTop.x() + left, blockTop.y() + line.y(), qMax<qreal>(1, right - left),
                   line.height());
    return QRectF(r.topLeft() * m_zoom, r.size() * m_zoom)
        .toAlignedRect()
        .translated(textRect().left(), 0);
}

void HtmlText::setTextColor(const QColor &color) {
    m_textColor = color;
    update();
}

int HtmlText::heightForWidth(int width) const {
    width = qMax(width, 1);
    const auto it = m_heightForWidth.constFind(width);
    if (it != m_heightForWidth.constEnd())
        return *it;
    // A long hidden section may have measured it ahead on another core.
    const std::optional<TextHeights::Key> key =
        TextHeights::isMeasuring()
            ? std::optional<TextHeights::Key>({m_text, font(), m_zoom, m_measure, width})
            : std::nullopt;
    std::optional<int> height = key ? TextHeights::find(*key) : std::nullopt;
    if (!height) {
        layoutAt(width);
        height = zoomedHeight(*m_document, m_zoom);
        if (key)
            TextHeights::measured(*key);
        releaseUnshownDocument();
    }
    if (m_heightForWidth.size() >= kRememberedWidths)
        m_heightForWidth.clear();
    m_heightForWidth.insert(width, *height);
    return *height;
}

int HtmlText::measuredHeight(const QString &text, const QFont &font, qreal zoom, int measure,
                             int width) {
    SafeTextDocument document;
    document.setDefaultFont(font);
    document.setLegacyHtml(text);
    const qreal measureWidth = measure > 0 ? measureWidthOf(document, font, measure) : 0;
    document.setTextWidth(textWidthFor(qMax(width, 1), zoom, measureWidth));
    return zoomedHeight(document, zoom);
}

QSize HtmlText::sizeHint() const {
    const int w = width() > 1 ? width() : 200;
    return {w, heightForWidth(w)};
}

const SafeTextDocument &HtmlText::document() const {
    keepDocument();
    layoutAt(qMax(width(), 1));
    return *m_document;
}

void HtmlText::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QRect r = rect();
    if (m_fillKind == FillKind::Solid && m_fillColor.isValid()) {
        p.fillRect(r, m_fillColor);
    } else if (m_fillKind == FillKind::Gradient && m_fillColor.isValid()) {
        QLinearGradient gradient(r.topLeft(), r.bottomLeft());
        gradient.setColorAt(0, m_fillColor);
        gradient.setColorAt(1, m_fillColorTo.isValid() ? m_fillColorTo : m_fillColor);
        p.fillRect(r, gradient);
    }
    keepDocument();
    layoutAt(qMax(width(), 1));
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = palette();
    context.palette.setColor(QPalette::Text, m_textColor);
    for (int i = 0; i < m_highlights.size(); ++i) {
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = QTextCursor(m_document.get());
        selection.cursor.setPosition(int(m_highlights[i].start));
        selection.cursor.setPosition(int(m_highlights[i].start + m_highlights[i].length),
                                     QTextCursor::KeepAnchor);
        selection.format.setBackground(i == m_currentHighlight
                                           ? Colors::toQColor(Colors::clCurrentMatch)
                                           : Colors::toQColor(Colors::clMatch));
        selection.format.setForeground(QColor(Qt::black));
        context.selections.append(selection);
    }
    p.setClipRect(r);
    p.translate(textRect().left(), 0);
    p.scale(m_zoom, m_zoom);
    context.clip = QRectF(0, 0, r.width() / m_zoom, r.height() / m_zoom);
    m_document->documentLayout()->draw(&p, context);
}

void HtmlText::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange) {
        m_documentStale = true;
        contentChanged();
    }
    QWidget::changeEvent(event);
}

void HtmlText::mousePressEvent(QMouseEvent *event) {
    event->accept();
}

void HtmlText::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
}

void HtmlText::ensureDocument() const {
    if (!m_document) {
        m_document = std::make_unique<SafeTextDocument>();
        m_documentStale = true;
    }
    if (!m_documentStale)
        return;
    m_document->setDefaultFont(font());
    m_document->setLegacyHtml(m_text);
    m_documentStale = false;
    m_laidOutWidth = -1;
    m_measureWidth = 0;
    if (m_measure > 0)
        m_measureWidth = measureWidthOf(*m_document, font(), m_measure);
}

// A text that was measured but not drawn keeps its document only while few others do: the
// first texts of a section laid out and then drawn, as its first screen in a window, draw from
// the documents their layout made instead of parsing and laying out their texts again, while the
// many texts of a long section that are never scrolled into view hold none (a laid-out document
// holds several kilobytes, and freeing each at once lets the next reuse its memory while it is
// in the cache).
void HtmlText::releaseUnshownDocument() const {
    if (m_documentShown || m_documentKept)
        return;
    if (g_keptUnshown < kKeptUnshown) {
        m_documentKept = true;
        ++g_keptUnshown;
        return;
    }
    m_document.reset();
    m_laidOutWidth = -1;
}

void HtmlText::keepDocument() const {
    m_documentShown = true;
    if (m_documentKept) {
        m_documentKept = false;
        --g_keptUnshown;
    }
}

void HtmlText::layoutAt(int width) const {
    ensureDocument();
    if (m_laidOutWidth == width)
        return;
    // Laid out narrower and drawn larger: the zoomed text wraps at the widget's width.
    m_document->setTextWidth(textWidthAt(width));
    m_laidOutWidth = width;
}

// The text is parsed and laid out only when a height or a picture is asked for, so texts that
// are replaced before the view is sized cost nothing.
void HtmlText::contentChanged() {
    m_heightForWidth.clear();
    m_laidOutWidth = -1;
    // A layout that holds the text places it again; a text on its own sizes itself.
    if (m_autoSize && !(parentWidget() && parentWidget()->layout()))
        resize(width(), heightForWidth(width()));
    updateGeometry();
    update();
}

bool HtmlText::event(QEvent *event) {
    if (isUnseenShowUpdate(this, event))
        return true;
    return QWidget::event(event);
}
