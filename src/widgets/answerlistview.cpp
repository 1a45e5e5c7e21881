#include "answerlistview.h"

#include "colors.h"
#include "foldablepanel.h"
#include "fonts.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

namespace {
constexpr int kChipPaddingX = 10;
constexpr int kChipPaddingY = 3;
constexpr int kInset = 4; // space between the list's edge and the chips
constexpr int kChipRadius = 6;
} // namespace

// One answer. The label is drawn as written: an '&' in it is text, not a keyboard shortcut.
class AnswerChip : public QAbstractButton {
public:
    AnswerChip(AnswerListView *list, QWidget *parent)
        : QAbstractButton(parent)
        , m_list(list) {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        connect(this, &QAbstractButton::clicked, this, [this] { m_list->chipActivated(m_index); });
    }

    void setAnswer(int index, int count, const QString &label) {
        m_index = index;
        m_label = label;
        setAccessibleName(label);
        setAccessibleDescription(AnswerListView::tr("Answer %1 of %2").arg(index + 1).arg(count));
        update();
    }
    QString label() const { return m_label; }
    void setTextColor(const QColor &color) {
        m_textColor = color;
        update();
    }

    // The chip's size when it may be at most maxWidth wide; long labels wrap.
    QSize sizeFor(int maxWidth) const {
        const QFontMetrics fm(font());
        // Rounded up, with a pixel to spare, so that the label never wraps in its own chip.
        const int single = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(m_label))) + 1 +
                           2 * kChipPaddingX;
        if (single <= maxWidth)
            return {single, fm.height() + 2 * kChipPaddingY};
        const int textWidth = qMax(1, maxWidth - 2 * kChipPaddingX);
        const QRect r = fm.boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, m_label);
        return {maxWidth, r.height() + 2 * kChipPaddingY};
    }

protected:
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill(0xEE, 0xF3, 0xFB);
        QColor border(0x9D, 0xB7, 0xDC);
        if (isDown()) {
            fill = QColor(0xB9, 0xD0, 0xF0);
            border = Colors::toQColor(Colors::clBlue);
        } else if (underMouse()) {
            fill = QColor(0xDA, 0xE7, 0xF8);
            border = QColor(0x4A, 0x78, 0xD0);
        }
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(r, kChipRadius, kChipRadius);
        if (hasFocus()) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), kChipRadius - 1, kChipRadius - 1);
        }
        p.setPen(m_textColor.isValid() ? m_textColor : palette().color(QPalette::Text));
        const QRect textRect =
            rect().adjusted(kChipPaddingX, kChipPaddingY, -kChipPaddingX, -kChipPaddingY);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, m_label);
    }

private:
    AnswerListView *m_list;
    QColor m_textColor;
    int m_index = 0;
    QString m_label;
};

// The scrolled content: holds the chips and hears clicks beside them.
class AnswerChipFlow : public QWidget {
public:
    explicit AnswerChipFlow(AnswerListView *list)
        : m_list(list) {}

protected:
    void mousePressEvent(QMouseEvent *event) override {
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        if (m_pressed && event->button() == Qt::LeftButton &&
            rect().contains(event->position().toPoint()))
            m_list->clickedBesideAnswers();
        m_pressed = false;
    }

private:
    AnswerListView *m_list;
    bool m_pressed = false;
};

AnswerListView::AnswerListView(QWidget *parent)
    : QScrollArea(parent)
    , m_flow(new AnswerChipFlow(this))
    , m_itemFont(Fonts::font(QStringLiteral("Segoe UI Semibold"), 16, true)) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    setWidget(m_flow);
    m_flow->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false); // the panel behind shows through
    setAccessibleName(tr("Answers"));
}

AnswerListView::~AnswerListView() = default;

void AnswerListView::setListHeight(int height) {
    m_listHeight = height;
    resize(width(), height);
    relayoutChips();
    if (auto *panel = qobject_cast<FoldablePanel *>(parentWidget()))
        panel->childHeightChanged(this);
}

void AnswerListView::setSpacing(qreal horizontal, qreal vertical) {
    m_horizontalSpacing = horizontal;
    m_verticalSpacing = vertical;
    relayoutChips();
}

void AnswerListView::setItemFont(const QFont &font) {
    m_itemFont = font;
    for (AnswerChip *chip : std::as_const(m_chips))
        chip->setFont(font);
    relayoutChips();
}

void AnswerListView::setItemTextColor(const QColor &color) {
    m_itemTextColor = color;
    for (AnswerChip *chip : std::as_const(m_chips))
        chip->setTextColor(color);
}

QWidget *AnswerListView::chip(int index) const {
    return index >= 0 && index < m_chips.size() ? m_chips[index] : nullptr;
}

int AnswerListView::contentHeight() const {
    return m_contentHeight;
}

void AnswerListView::itemsChanged() {
    const int count = itemCount();
    // Only the labels show. Comments are attached answer by answer, each in a bracket of its
    // own; laying thousands of chips out again for each would take minutes.
    bool labelsChanged = m_chips.size() != count;
    for (int i = 0; !labelsChanged && i < count; ++i)
        labelsChanged = m_chips[i]->label() != item(i).Text;
    if (!labelsChanged)
        return;
    while (m_chips.size() > count) {
        AnswerChip *chip = m_chips.takeLast();
        chip->hide();
        m_spareChips.append(chip);
    }
    while (m_chips.size() < count) {
        AnswerChip *chip =
            m_spareChips.isEmpty() ? new AnswerChip(this, m_flow) : m_spareChips.takeLast();
        chip->setFont(m_itemFont);
        chip->setTextColor(m_itemTextColor);
        chip->show();
        m_chips.append(chip);
    }
    for (int i = 0; i < count; ++i)
        m_chips[i]->setAnswer(i, count, item(i).Text);
    placeChipsInFocusChain();
    relayoutChips();
}

// Chips made after other widgets of the window would come last on Tab; put them where the list
// stands, in the order of the answers.
void AnswerListView::placeChipsInFocusChain() {
    if (m_chips.isEmpty())
        return;
    QWidget *before = m_flow->previousInFocusChain();
    while (before && before != m_flow && !before->isWindow() &&
           (!(before->focusPolicy() & Qt::TabFocus) || m_chips.contains(before)))
        before = before->previousInFocusChain();
    if (before && before != m_flow && !before->isWindow())
        QWidget::setTabOrder(before, m_chips.first());
    for (int i = 1; i < m_chips.size(); ++i)
        QWidget::setTabOrder(m_chips[i - 1], m_chips[i]);
}

void AnswerListView::resizeEvent(QResizeEvent *event) {
    QScrollArea::resizeEvent(event);
    relayoutChips();
}

void AnswerListView::chipActivated(int index) {
    // The plain click always comes first, so the item click has the last word.
    emit clicked();
    emit itemClicked(index);
}

void AnswerListView::clickedBesideAnswers() {
    emit clicked();
}

void AnswerListView::relayoutChips() {
    const int fullWidth = qMax(1, width());
    const int scrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const int hSpacing = qRound(m_horizontalSpacing);
    const int vSpacing = qRound(m_verticalSpacing);
    auto place = [&](int areaWidth, bool apply) {
        const int right = areaWidth - kInset;
        const int maxChipWidth = qMax(1, right - kInset);
        int x = kInset;
        int y = kInset;
        int rowHeight = 0;
        for (AnswerChip *chip : std::as_const(m_chips)) {
            const QSize size = chip->sizeFor(maxChipWidth);
            if (x > kInset && x + size.width() > right) {
                x = kInset;
                y += rowHeight + vSpacing;
                rowHeight = 0;
            }
            if (apply)
                chip->setGeometry(x, y, size.width(), size.height());
            x += size.width() + hSpacing;
            rowHeight = qMax(rowHeight, size.height());
        }
        return m_chips.isEmpty() ? 0 : y + rowHeight + kInset;
    };
    int areaWidth = fullWidth;
    int needed = place(areaWidth, false);
    if (needed > height()) // the scroll bar takes its share of the width
        areaWidth = qMax(1, fullWidth - scrollBarWidth);
    needed = place(areaWidth, true);
    m_contentHeight = needed;
    m_flow->resize(areaWidth, qMax(needed, height()));
}

void AnswerListView::mousePressEvent(QMouseEvent *event) {
    event->accept();
}

void AnswerListView::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
}
