/*
 * Draws an AnswerList model's answers as rounded chips that flow left to right and wrap, and adds
 * a scroll bar only when they overflow the list's height. Model signals and font, zoom, spacing,
 * resize and style changes all end in layoutChips. It measures each chip through chipSize, which
 * caches single-line widths, places the chips with placeChips and stores their rectangles in
 * content coordinates; painting, hit testing and scrolling then shift those rectangles by the
 * scroll bar's value. Mouse and key input move the current index and choose an answer through
 * activate, and each change of current or chosen answer is reported to screen readers. The
 * current, chosen, pressed and hovered indexes all index the same rectangle list, and modelChanged
 * clamps or resets them when the answers change.
 */
#include "answerlistview.h"

#include "answerlist.h"
#include "answerlistaccessibility.h"
#include "colors.h"
#include "fonts.h"
#include "htmltext.h"
#include "offscreenupdate.h"
#include "sourcelimits.h"
#include "spokenannouncement.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>

#include <cmath>
#include <utility>

namespace {
// These are unzoomed pixels and pass through scaled() before use, so at zoom 1.5 the 10-pixel
// horizontal padding becomes 15.
constexpr int kChipPaddingX = 10;
constexpr int kChipPaddingY = 3;
constexpr int kInset = 4; // space between the list's edge and the chips
constexpr int kChipRadius = 6;

// Scales whichever size the font is set in: a pixel size is rounded and kept at least 1 (10 px at
// zoom 0.25 gives 3, 3 px gives 1), while a point size scales fractionally.
QFont zoomedFont(QFont font, qreal zoom) {
    if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * zoom)));
    else
        font.setPointSizeF(font.pointSizeF() * zoom);
    return font;
}
} // namespace

AnswerListView::AnswerListView(QWidget *parent)
    : QWidget(parent)
    , m_itemFont(Fonts::font(QStringLiteral("Segoe UI Semibold"), 16, true))
    , m_shownFont(m_itemFont) {
    installAnswerListAccessibility();
    setFocusPolicy(Qt::NoFocus); // until there is an answer to focus
    // Hover tracking lets mouseMoveEvent run without a pressed button, which keeps the hovered
    // chip and its hover fill up to date.
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
}

AnswerListView::~AnswerListView() = default;

void AnswerListView::setModel(AnswerList *model) {
    // Setting the same model again keeps the choice and the connections; any other model clears
    // the choice before its answers are read.
    if (m_model == model)
        return;
    // Only this view's connections to the old model are dropped, so the lambdas below are never
    // connected twice.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    setChosenIndex(-1);
    if (m_model) {
        // Inside an update bracket the list waits for the bracket to close: a source adding
        // thousands of answers one by one would otherwise lay the chips out for each.
        auto changed = [this] {
            if (m_model->updateDepth() == 0)
                modelChanged();
        };
        connect(m_model, &QAbstractItemModel::modelReset, this, changed);
        // Other answers than those the reader chose from: nothing is chosen among them.
        connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
                [this] { setChosenIndex(-1); });
        connect(m_model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(m_model, &QAbstractItemModel::dataChanged, this, changed);
        // updateFinished relays out unconditionally, because it arrives when the bracket closes
        // and so applies every change the depth check held back.
        connect(m_model, &AnswerList::updateFinished, this, &AnswerListView::modelChanged);
        // Relays out as an empty list, so the focus policy, chips and accessible name reflect
        // having no answers.
        connect(m_model, &QObject::destroyed, this, [this] {
            m_model = nullptr;
            modelChanged();
        });
    }
    // Runs even for a null model, so the old model's chips disappear.
    modelChanged();
}

int AnswerListView::answerCount() const {
    // A null model counts as no answers, and every index check in this file relies on that.
    return m_model ? m_model->rowCount() : 0;
}

QString AnswerListView::answerLabel(int index) const {
    // Through the model's own interface, as any view of a list model reads it.
    return index >= 0 && index < answerCount()
               ? m_model->index(index).data(AnswerList::TextRole).toString()
               : QString();
}

void AnswerListView::setHighlights(const QList<Highlight> &highlights, int current) {
    // Clearing an already empty set repaints nothing; any other set, even an identical one,
    // replaces the old and repaints.
    if (highlights.isEmpty() && m_highlights.isEmpty())
        return;
    m_highlights = highlights;
    // An index outside the new list means no match is drawn as current.
    m_currentHighlight = current >= 0 && current < highlights.size() ? current : -1;
    update();
}

// The label laid out as drawText() wraps it, with the marked parts behind their letters.
void AnswerListView::drawHighlightedLabel(QPainter &p, const QRect &textRect, int answer) const {
    const QString label = answerLabel(answer);
    QList<QTextLayout::FormatRange> formats;
    for (int i = 0; i < m_highlights.size(); ++i) {
        const Highlight &h = m_highlights[i];
        // Skips matches for other answers and any range that would run past the label's end.
        if (h.answer != answer || h.start < 0 || h.start + h.length > label.size())
            continue;
        QTextLayout::FormatRange range;
        range.start = int(h.start);
        range.length = int(h.length);
        range.format.setBackground(i == m_currentHighlight
                                       ? Colors::toQColor(Colors::clCurrentMatch)
                                       : Colors::toQColor(Colors::clMatch));
        // Black text keeps a match readable on its background, even in a chosen chip whose other
        // text is white.
        range.format.setForeground(QColor(Qt::black));
        formats.append(range);
    }
    QTextLayout layout(label, m_shownFont);
    QTextOption option(Qt::AlignLeft);
    // A label with an overlong word breaks anywhere, so it stays inside textRect instead of
    // spilling out of the chip.
    option.setWrapMode(SourceLimits::hasLongWord(label) ? QTextOption::WrapAnywhere
                                                        : QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.setFormats(formats);
    layout.beginLayout();
    qreal height = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(textRect.width());
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    // The lines' summed height centres the block vertically, as AlignVCenter does for plain
    // labels.
    const QPointF origin(textRect.left(), textRect.top() + (textRect.height() - height) / 2);
    layout.draw(&p, origin);
}

void AnswerListView::setAccessibleLabel(QWidget *label) {
    m_accessibleLabel = label;
}

void AnswerListView::setChoiceComment(HtmlText *comment) {
    // Only this view's connection is dropped; the old comment keeps its other listeners.
    if (m_choiceComment)
        disconnect(m_choiceComment, nullptr, this, nullptr);
    m_choiceComment = comment;
    if (comment)
        connect(comment, &HtmlText::textChanged, this, &AnswerListView::announceChoiceComment);
}

void AnswerListView::setListHeight(int height) {
    // The height is imposed, not derived from the chips: resize applies it now, layoutChips
    // decides from it whether a scroll bar is needed, and updateGeometry lets a layout read the
    // new hint.
    m_listHeight = height;
    resize(width(), height);
    layoutChips();
    updateGeometry();
}

QSize AnswerListView::sizeHint() const {
    return {width(), m_listHeight};
}

void AnswerListView::setSpacing(qreal horizontal, qreal vertical) {
    m_horizontalSpacing = horizontal;
    m_verticalSpacing = vertical;
    layoutChips();
}

void AnswerListView::setItemFont(const QFont &font) {
    m_itemFont = font;
    m_shownFont = zoomedFont(font, m_zoom);
    m_singleLineWidths.clear();
    layoutChips();
}

void AnswerListView::setZoom(qreal zoom) {
    // Clamped to 0.25 to 4; a change too small for qFuzzyCompare is ignored and causes no new
    // layout.
    zoom = qBound(0.25, zoom, 4.0);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    // The shown font is rebuilt from the unzoomed one, so zooms never compound: zoom 2 and then 1
    // gives back the base size.
    setItemFont(m_itemFont);
}

int AnswerListView::scaled(int length) const {
    // For example, 10 at zoom 1.25 gives 13, since 12.5 rounds up.
    return qRound(length * m_zoom);
}

void AnswerListView::setItemTextColor(const QColor &color) {
    m_itemTextColor = color;
    update();
}

QRect AnswerListView::answerRect(int index) const {
    if (index < 0 || index >= m_chipRects.size())
        return {};
    // The stored rectangles are in content coordinates; subtracting the scroll value maps them
    // into the widget.
    return m_chipRects[index].translated(0, -scrollOffset());
}

int AnswerListView::answerAt(const QPoint &pos) const {
    const QPoint content = pos + QPoint(0, scrollOffset());
    // A point on the visible scroll bar never counts as a hit on a chip.
    if (m_scrollBar && m_scrollBar->isVisible() && m_scrollBar->geometry().contains(pos))
        return -1;
    for (int i = 0; i < m_chipRects.size(); ++i) {
        if (m_chipRects[i].contains(content))
            return i;
    }
    return -1;
}

int AnswerListView::contentHeight() const {
    return m_contentHeight;
}

void AnswerListView::setCurrentIndex(int index) {
    const int count = answerCount();
    // Out-of-range indexes are clamped, not rejected: stepping past either end stays on the first
    // or last answer, and an empty list has no current answer.
    index = count == 0 ? -1 : qBound(0, index, count - 1);
    if (index == m_current)
        return;
    m_current = index;
    // Scrolls the new current answer into view; it is announced only while the list has focus.
    scrollToAnswer(index);
    update();
    if (hasFocus())
        announceFocus();
}

void AnswerListView::setChosenIndex(int index) {
    // Any out-of-range index means no choice.
    if (index < -1 || index >= answerCount())
        index = -1;
    if (index == m_chosen)
        return;
    // The previous choice is kept, so both the answer losing and the answer gaining the selection
    // are announced.
    const int previous = std::exchange(m_chosen, index);
    update();
    announceChosen(previous);
    emit chosenIndexChanged(index);
}

void AnswerListView::activate(int index) {
    if (index < 0 || index >= answerCount())
        return;
    setChosenIndex(index);
    // The plain click always comes first, so the item click has the last word.
    emit clicked();
    emit itemClicked(index);
}

void AnswerListView::modelChanged() {
    const int count = answerCount();
    // Without answers the list cannot take focus, so Tab passes it by.
    setFocusPolicy(count > 0 ? Qt::StrongFocus : Qt::NoFocus);
    // Current is clamped to the last answer, or -1 when empty, rather than reset.
    if (m_current >= count)
        m_current = count - 1;
    // Goes through setChosenIndex so that the lost choice is announced and chosenIndexChanged is
    // emitted.
    if (m_chosen >= count)
        setChosenIndex(-1);
    // Pressed, hovered and highlight indexes refer to the old answers, so they are dropped;
    // highlights must be set again for the new ones.
    m_pressed = m_hovered = -1;
    m_highlights.clear();
    m_currentHighlight = -1;
    // Cached widths are matched to answers by index, so they are discarded along with the old
    // answers.
    m_singleLineWidths.clear();
    layoutChips();
    // Tells assistive tools the list changed, so they read it again.
    QAccessibleEvent event(this, QAccessible::NameChanged);
    if (QAccessible::isActive())
        QAccessible::updateAccessibility(&event);
}

// Each label is measured once on one line (until the answers or the font change); only a label
// too wide for the list is measured again, wrapped, at the width it gets.
QSize AnswerListView::chipSize(int index, int maxWidth) const {
    const QString label = answerLabel(index);
    // Resizing keeps the entries that remain, but each still carries its label, so a mismatch
    // below triggers a new measurement.
    if (m_singleLineWidths.size() != answerCount())
        m_singleLineWidths.resize(answerCount());
    // Kept with its label: a label changed outside an update bracket is measured again.
    MeasuredLabel &measured = m_singleLineWidths[index];
    if (measured.width < 0 || measured.label != label) {
        // Rounded up, with a pixel to spare, so that the label never wraps in its own chip.
        measured.label = label;
        // For example, a label 83.2 pixels wide at zoom 1 gives 84 + 1 + 20 = 105.
        measured.width = int(std::ceil(QFontMetricsF(m_shownFont).horizontalAdvance(label))) + 1 +
                         2 * scaled(kChipPaddingX);
    }
    const QFontMetrics fm(m_shownFont);
    const int single = measured.width;
    if (single <= maxWidth)
        return {single, fm.height() + 2 * scaled(kChipPaddingY)};
    // A wrapping chip takes the full allowed width, and its text gets what is left inside the
    // padding, at least 1; the tall rectangle only bounds the measurement.
    const int textWidth = qMax(1, maxWidth - 2 * scaled(kChipPaddingX));
    const QRect r =
        fm.boundingRect(QRect(0, 0, textWidth, 100000), SourceLimits::labelWrap(label), label);
    return {maxWidth, r.height() + 2 * scaled(kChipPaddingY)};
}

// Places the chips in an area of the given width, row after row; returns the height they take.
int AnswerListView::placeChips(int areaWidth, QList<QRect> *rects) const {
    const int count = answerCount();
    // Spacing scales with zoom, like padding and inset.
    const int hSpacing = qRound(m_horizontalSpacing * m_zoom);
    const int vSpacing = qRound(m_verticalSpacing * m_zoom);
    // Chips run from the left inset to the right inset: a width of 400 at zoom 1 gives right = 396
    // and chips at most 392 wide.
    const int right = areaWidth - scaled(kInset);
    const int maxChipWidth = qMax(1, right - scaled(kInset));
    int x = scaled(kInset);
    int y = scaled(kInset);
    int rowHeight = 0;
    for (int i = 0; i < count; ++i) {
        const QSize size = chipSize(i, maxChipWidth);
        // Wraps only a chip that is not first in its row, so an over-wide chip is placed rather
        // than pushed down row after row.
        if (x > scaled(kInset) && x + size.width() > right) {
            x = scaled(kInset);
            y += rowHeight + vSpacing;
            rowHeight = 0;
        }
        if (rects)
            rects->append(QRect(QPoint(x, y), size));
        x += size.width() + hSpacing;
        // A row is as tall as its tallest chip, so one wrapped label makes its whole row taller.
        rowHeight = qMax(rowHeight, size.height());
    }
    // An empty list takes no height; otherwise the bottom inset is added below the last row.
    return count == 0 ? 0 : y + rowHeight + scaled(kInset);
}

int AnswerListView::heightForChips(int width) const {
    // Stores no rectangles and assumes no scroll bar, so any width can be asked about without
    // touching the shown layout.
    return placeChips(qMax(1, width), nullptr);
}

void AnswerListView::layoutChips() {
    const int fullWidth = qMax(1, width());
    const int scrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    int areaWidth = fullWidth;
    // First places the chips at full width to learn whether they fit; only if they don't is the
    // scroll bar's width taken away and the chips placed again, narrower and perhaps taller.
    int needed = placeChips(areaWidth, nullptr);
    const bool scrolls = needed > height();
    if (scrolls) // the scroll bar takes its share of the width
        areaWidth = qMax(1, fullWidth - scrollBarWidth);
    m_chipRects.clear();
    needed = placeChips(areaWidth, &m_chipRects);
    m_contentHeight = needed;

    // The scroll bar is created the first time it is needed and then kept, hidden whenever the
    // chips fit.
    if (scrolls && !m_scrollBar) {
        m_scrollBar = new QScrollBar(Qt::Vertical, this);
        // Any scroll repaints, since painting reads its offset from the bar.
        connect(m_scrollBar, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    }
    if (m_scrollBar) {
        m_scrollBar->setGeometry(fullWidth - scrollBarWidth, 0, scrollBarWidth, height());
        // For example, chips needing 500 in a list 300 high give a range of 0 to 200 and a page
        // step of 300.
        m_scrollBar->setRange(0, scrolls ? needed - height() : 0);
        m_scrollBar->setPageStep(qMax(1, height()));
        m_scrollBar->setSingleStep(20);
        m_scrollBar->setVisible(scrolls);
    }
    update();
}

int AnswerListView::scrollOffset() const {
    // A hidden bar counts as scrolled to the top.
    return m_scrollBar && m_scrollBar->isVisibleTo(this) ? m_scrollBar->value() : 0;
}

void AnswerListView::scrollToAnswer(int index) {
    // Only a shown bar is moved, and only as far as needed to bring the chip into view with an
    // inset margin.
    if (index < 0 || index >= m_chipRects.size() || !m_scrollBar || m_scrollBar->isHidden())
        return;
    const QRect chip = m_chipRects[index];
    const int offset = m_scrollBar->value();
    // For example, a chip whose top is at 250, with offset 300 and inset 4, scrolls to 246.
    if (chip.top() < offset)
        m_scrollBar->setValue(chip.top() - scaled(kInset));
    else if (chip.bottom() > offset + height())
        m_scrollBar->setValue(chip.bottom() + scaled(kInset) - height());
}

void AnswerListView::announceFocus() {
    // Nothing is built when no screen reader listens; the event names the current answer as a
    // child, so that answer is spoken rather than the list.
    if (!QAccessible::isActive() || m_current < 0)
        return;
    QAccessibleEvent event(this, QAccessible::Focus);
    event.setChild(m_current);
    QAccessible::updateAccessibility(&event);
}

void AnswerListView::announceChosen(int previous) {
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(this);
    QAccessible::State selected;
    selected.selected = true;
    // The previous and the new choice each get the same selected-state event; the selection event
    // that follows tells which way it went.
    for (int index : {previous, m_chosen}) {
        // A -1 on either side, meaning no previous or no new choice, is skipped, as is an index
        // beyond the answers.
        if (index < 0 || index >= answerCount() || !list)
            continue;
        QAccessibleStateChangeEvent stateChange(this, selected);
        stateChange.setChild(index);
        QAccessible::updateAccessibility(&stateChange);
        // The AT-SPI bridge passes a selection on as the item's selected state changing.
        QAccessibleEvent selection(list->child(index), index == m_chosen
                                                           ? QAccessible::SelectionAdd
                                                           : QAccessible::SelectionRemove);
        QAccessible::updateAccessibility(&selection);
    }
}

// The chosen answer's description carries its comment: a screen reader on the answer hears it.
void AnswerListView::announceChoiceComment() {
    // Without a chosen answer no answer carries the comment, so nothing is announced.
    if (!QAccessible::isActive() || m_chosen < 0)
        return;
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    event.setChild(m_chosen);
    QAccessible::updateAccessibility(&event);
    // Qt's bridge before 6.8 sends the answer instead of its new description: spoken apart.
    if (hasFocus() && m_choiceComment)
        SpokenAnnouncement::announce(this, m_choiceComment->plainText());
}

void AnswerListView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(m_shownFont);
    // An invalid item text color falls back to the palette's text color.
    const QColor ink =
        m_itemTextColor.isValid() ? m_itemTextColor : palette().color(QPalette::Text);
    const int offset = scrollOffset();
    const bool focused = hasFocus();
    // Inside an update bracket the model may already hold other answers than those laid out.
    const int count = qMin(int(m_chipRects.size()), answerCount());
    for (int i = 0; i < count; ++i) {
        const QRect chip = m_chipRects[i].translated(0, -offset);
        // Chips wholly above or below the visible area are not drawn.
        if (chip.bottom() < 0 || chip.top() > height())
            continue;
        // The half-pixel inset puts the 1-pixel border on whole pixels.
        const QRectF r = QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5);
        // Default chip colors. Chosen overrides pressed and pressed overrides hovered, so a
        // pressed chosen chip uses its own pressed fill.
        QColor fill(0xEE, 0xF3, 0xFB);
        QColor border(0x9D, 0xB7, 0xDC);
        QColor text = ink;
        QColor focusRing = palette().color(QPalette::Highlight);
        if (i == m_chosen) {
            // Filled in the section's blue: unlike the focus ring it stays when focus moves on.
            fill = i == m_pressed ? Colors::toQColor(Colors::clChosenPressedFill)
                                  : Colors::toQColor(Colors::clBlue);
            // The border is derived from the fill, so it follows both the pressed and the
            // unpressed chosen fill.
            border = fill.darker(130);
            text = Colors::toQColor(Colors::clWhite);
            focusRing = Colors::toQColor(Colors::clWhite);
        } else if (i == m_pressed) {
            fill = Colors::toQColor(Colors::clChipPressedFill);
            border = Colors::toQColor(Colors::clBlue);
        } else if (i == m_hovered) {
            fill = Colors::toQColor(Colors::clChipHoverFill);
            border = Colors::toQColor(Colors::clChipHoverBorder);
        }
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(r, scaled(kChipRadius), scaled(kChipRadius));
        // The ring is drawn inside the border, with a radius one smaller, and only while the list
        // has focus.
        if (focused && i == m_current) {
            p.setPen(QPen(focusRing, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), scaled(kChipRadius) - 1,
                              scaled(kChipRadius) - 1);
        }
        p.setPen(text);
        const QRect textRect = chip.adjusted(scaled(kChipPaddingX), scaled(kChipPaddingY),
                                             -scaled(kChipPaddingX), -scaled(kChipPaddingY));
        // Only labels with a match go through QTextLayout; the rest use drawText in the same
        // padded rectangle.
        const bool marked = std::any_of(m_highlights.cbegin(), m_highlights.cend(),
                                        [i](const Highlight &h) { return h.answer == i; });
        if (marked)
            drawHighlightedLabel(p, textRect, i);
        else
            p.drawText(textRect,
                       Qt::AlignVCenter | Qt::AlignLeft | SourceLimits::labelWrap(answerLabel(i)),
                       answerLabel(i));
    }
}

void AnswerListView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Width changes rewrap the chips and height changes may add or remove the scroll bar, so the
    // layout follows every resize.
    layoutChips();
}

void AnswerListView::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // The pressed answer becomes current at once, but it is chosen only on release.
    m_pressed = answerAt(event->position().toPoint());
    // A press beside every chip is remembered, so that only a click that both starts and ends
    // beside the chips clears the choice.
    m_pressedBeside = m_pressed < 0;
    if (m_pressed >= 0)
        setCurrentIndex(m_pressed);
    update();
}

void AnswerListView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    const QPoint pos = event->position().toPoint();
    // The press state is consumed first, so the pressed look ends whatever the release does.
    const int pressed = std::exchange(m_pressed, -1);
    const bool beside = std::exchange(m_pressedBeside, false);
    update();
    // Dragging off the pressed chip cancels: the release must land on the same answer to activate
    // it.
    if (pressed >= 0 && answerAt(pos) == pressed)
        activate(pressed);
    else if (beside && rect().contains(pos) && answerAt(pos) < 0) {
        setChosenIndex(-1);
        emit clicked();
    }
}

void AnswerListView::mouseMoveEvent(QMouseEvent *event) {
    const int hovered = answerAt(event->position().toPoint());
    // Repaints only when the hovered answer changes, not on every move.
    if (hovered != m_hovered) {
        m_hovered = hovered;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void AnswerListView::leaveEvent(QEvent *event) {
    m_hovered = -1;
    update();
    QWidget::leaveEvent(event);
}

void AnswerListView::wheelEvent(QWheelEvent *event) {
    // The wheel goes to the bar only while it is shown.
    if (m_scrollBar && m_scrollBar->isVisible() && !(event->modifiers() & Qt::ControlModifier))
        QApplication::sendEvent(m_scrollBar, event);
    else
        event->ignore(); // the section scrolls (or zooms) instead
}

void AnswerListView::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Auto-repeat and any modifier are ignored, so holding Enter chooses once; the key is
        // still accepted either way.
        if (!event->isAutoRepeat() && m_current >= 0 && event->modifiers() == Qt::NoModifier)
            activate(m_current);
        event->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        // Left and Up both step back regardless of rows, and setCurrentIndex clamps at the ends.
        setCurrentIndex(m_current - 1);
        event->accept();
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        setCurrentIndex(m_current + 1);
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void AnswerListView::focusInEvent(QFocusEvent *event) {
    const int count = answerCount();
    // Tab enters at the first answer and Backtab at the last, so focusNextPrevChild can walk every
    // answer in order; other reasons keep the current answer or start at the first.
    if (event->reason() == Qt::TabFocusReason)
        m_current = count > 0 ? 0 : -1;
    else if (event->reason() == Qt::BacktabFocusReason)
        m_current = count - 1;
    else if (m_current < 0 && count > 0)
        m_current = 0;
    scrollToAnswer(m_current);
    update();
    QWidget::focusInEvent(event);
    // After the focus event Qt sends for the list itself, which would otherwise follow and
    // replace the answer's.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (hasFocus())
                announceFocus();
        },
        Qt::QueuedConnection);
}

void AnswerListView::focusOutEvent(QFocusEvent *event) {
    // Repaints to remove the focus ring; the current index is kept for when focus returns.
    update();
    QWidget::focusOutEvent(event);
}

bool AnswerListView::focusNextPrevChild(bool next) {
    if (hasFocus()) {
        // Tab moves within the list while a next answer exists; with 3 answers and current 2, it
        // falls through to the normal focus chain and leaves the list.
        const int target = m_current + (next ? 1 : -1);
        if (target >= 0 && target < answerCount()) {
            setCurrentIndex(target);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void AnswerListView::changeEvent(QEvent *event) {
    // A style change can change fonts and the scroll bar's width, so cached widths are dropped and
    // the chips placed again.
    if (event->type() == QEvent::StyleChange) {
        m_singleLineWidths.clear();
        layoutChips();
    }
    QWidget::changeEvent(event);
}

bool AnswerListView::event(QEvent *event) {
    // Events that isUnseenShowUpdate accepts are consumed here and never reach QWidget.
    if (isUnseenShowUpdate(this, event))
        return true;
    return QWidget::event(event);
}
