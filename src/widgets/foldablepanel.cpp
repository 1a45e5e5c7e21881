#include "foldablepanel.h"

#include "colors.h"
#include "fonts.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <utility>

namespace {
constexpr int kFooterHeight = 24;

// Lays out the panels whose children changed, once, when the event loop next runs. One queued
// call serves every panel: a posted event per panel would make each widget's destruction search
// a long event queue.
class LayoutScheduler : public QObject {
public:
    static LayoutScheduler &instance() {
        static LayoutScheduler scheduler;
        return scheduler;
    }
    void schedule(FoldablePanel *panel) {
        if (m_pending.isEmpty())
            QMetaObject::invokeMethod(this, &LayoutScheduler::run, Qt::QueuedConnection);
        m_pending.insert(panel);
    }
    void cancel(FoldablePanel *panel) { m_pending.remove(panel); }

private:
    void run() {
        while (!m_pending.isEmpty()) {
            const QSet<FoldablePanel *> panels = std::exchange(m_pending, {});
            for (FoldablePanel *panel : panels)
                panel->runScheduledLayout();
        }
    }
    QSet<FoldablePanel *> m_pending;
};
constexpr int kTextPadding = 8;
} // namespace

// The header bar: a button so that it takes focus, answers Space and Enter and is announced
// as one.
class PanelHeaderButton : public QAbstractButton {
public:
    explicit PanelHeaderButton(FoldablePanel *panel)
        : QAbstractButton(panel)
        , m_panel(panel) {
        setFocusPolicy(Qt::NoFocus);
        setFont(Fonts::font(QStringLiteral("Segoe UI"), 14, false));
    }

    QSize sizeHint() const override { return {100, qMax(28, QFontMetrics(font()).height() + 10)}; }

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
        const QRect r = rect();
        p.fillRect(r, m_panel->headerFillColor());
        const QColor ink = m_panel->headerFontColor();
        p.setPen(ink);
        const bool foldable = focusPolicy() != Qt::NoFocus;
        const int arrowSpace = foldable ? 24 : 0;
        const QRect textRect = r.adjusted(kTextPadding, 0, -kTextPadding - arrowSpace, 0);
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font()).elidedText(text(), Qt::ElideRight, textRect.width()));
        if (foldable) {
            // A chevron that points down when the panel is open and right when it is folded.
            const QPointF c(r.right() - kTextPadding - 8, r.center().y() + 0.5);
            QPainterPath arrow;
            if (m_panel->ExpandState() == pesExpanded) {
                arrow.moveTo(c + QPointF(-5, -2.5));
                arrow.lineTo(c + QPointF(0, 2.5));
                arrow.lineTo(c + QPointF(5, -2.5));
            } else {
                arrow.moveTo(c + QPointF(-2.5, -5));
                arrow.lineTo(c + QPointF(2.5, 0));
                arrow.lineTo(c + QPointF(-2.5, 5));
            }
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(ink, 1.8));
            p.drawPath(arrow);
        }
        if (hasFocus()) {
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QPen(ink, 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(2, 2, -3, -3));
        }
    }

private:
    FoldablePanel *m_panel;
};

FoldablePanel::FoldablePanel(QWidget *parent)
    : QWidget(parent)
    , m_header(new PanelHeaderButton(this))
    , m_headerFill(Colors::toQColor(Colors::clBlue))
    , m_headerFontColor(Colors::toQColor(Colors::clWhite))
    , m_footerFill(Colors::toQColor(Colors::clFooterGrey))
    , m_footerFontColor(Colors::toQColor(Colors::clWindowText))
    , m_footerFont(Fonts::font(QStringLiteral("Segoe UI"), 11, false))
    , m_expandedHeight(height()) {
    m_header->setGeometry(0, 0, width(), headerHeight());
    connect(m_header, &QAbstractButton::clicked, this, &FoldablePanel::clicked);
    updateHeaderAccessibility();
}

FoldablePanel::~FoldablePanel() {
    if (m_layoutPosted)
        LayoutScheduler::instance().cancel(this);
}

void FoldablePanel::runScheduledLayout() {
    m_layoutPosted = false;
    ensureLayout();
}

QString FoldablePanel::headerText() const {
    return m_header->text();
}

void FoldablePanel::setHeaderText(const QString &text) {
    m_header->setText(text);
    setAccessibleName(text);
    updateHeaderAccessibility();
}

void FoldablePanel::setHeaderFillColor(const QColor &color) {
    m_headerFill = color;
    m_header->update();
}

void FoldablePanel::setHeaderFontColor(const QColor &color) {
    m_headerFontColor = color;
    m_header->update();
}

QFont FoldablePanel::headerFont() const {
    return m_header->font();
}

void FoldablePanel::setHeaderFont(const QFont &font) {
    m_header->setFont(font);
    m_header->setGeometry(0, 0, width(), headerHeight());
    markDirty(0);
}

void FoldablePanel::setHeaderFocusable(bool on) {
    m_header->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    m_header->update();
}

QWidget *FoldablePanel::headerWidget() const {
    return m_header;
}

int FoldablePanel::headerHeight() const {
    return m_header->sizeHint().height();
}

void FoldablePanel::setFooterText(const QString &text) {
    m_footerText = text;
    update();
}

void FoldablePanel::setFooterFillColor(const QColor &color) {
    m_footerFill = color;
    update();
}

void FoldablePanel::setFooterFontColor(const QColor &color) {
    m_footerFontColor = color;
    update();
}

void FoldablePanel::setFooterFont(const QFont &font) {
    m_footerFont = font;
    update();
}

void FoldablePanel::setFooterVisible(bool on) {
    m_footerVisible = on;
    update();
}

void FoldablePanel::Expand() {
    if (m_expandState == pesExpanded)
        return;
    m_expandState = pesExpanded;
    for (QWidget *w : std::as_const(m_hiddenByCollapse))
        w->show();
    m_hiddenByCollapse.clear();
    markDirty(0);
    applyHeight(m_expandedHeight);
    updateHeaderAccessibility();
    emit expandStateChanged(m_expandState);
}

void FoldablePanel::Collapse() {
    if (m_expandState == pesCollapsed)
        return;
    m_expandState = pesCollapsed;
    // Hidden rather than clipped, so that Tab skips what cannot be seen.
    for (const Stacked &s : std::as_const(m_stacked)) {
        if (!s.widget->isHidden()) {
            m_hiddenByCollapse.append(s.widget);
            s.widget->hide();
        }
    }
    applyHeight(headerHeight());
    updateHeaderAccessibility();
    emit expandStateChanged(m_expandState);
}

void FoldablePanel::setPanelHeight(int height) {
    m_expandedHeight = height;
    if (m_expandState == pesExpanded)
        applyHeight(height);
}

void FoldablePanel::addTopAligned(QWidget *child, const QMargins &margins) {
    Q_ASSERT(child->parentWidget() == this);
    if (indexOf(child) >= 0)
        return;
    m_stacked.append(Stacked{child, margins});
    if (m_expandState == pesCollapsed) {
        child->hide();
        m_hiddenByCollapse.append(child);
    } else {
        child->show();
    }
    // A stacked child is as wide as the panel from the start, so that its content is laid out
    // once, at that width.
    child->resize(qMax(0, width() - margins.left() - margins.right()), child->height());
    markDirty(int(m_stacked.size()) - 1);
}

void FoldablePanel::setChildTop(QWidget *child, int top) {
    const int from = indexOf(child);
    if (from < 0)
        return;
    ensureLayout();
    const Stacked moved = m_stacked.takeAt(from);
    int to = int(m_stacked.size());
    while (to > 0 && m_stacked[to - 1].widget->y() > top)
        --to;
    m_stacked.insert(to, moved);
    if (to != from)
        markDirty(qMin(from, to));
}

QList<QWidget *> FoldablePanel::topAlignedChildren() const {
    QList<QWidget *> list;
    list.reserve(m_stacked.size());
    for (const Stacked &s : m_stacked)
        list.append(s.widget);
    return list;
}

void FoldablePanel::childHeightChanged(QWidget *child) {
    const int index = indexOf(child);
    if (index >= 0 && !m_inLayout)
        markDirty(index);
}

void FoldablePanel::ensureLayout() {
    if (m_stacked.isEmpty() || m_expandState == pesCollapsed)
        return;
    // A hidden panel hears of its new width only when shown; notice it here.
    if (width() != m_laidOutWidth) {
        m_header->setGeometry(0, 0, width(), headerHeight());
        m_dirtyFrom = 0;
        m_laidOutWidth = width();
    }
    if (m_dirtyFrom < 0)
        return;
    m_inLayout = true;
    const int from = qMin(m_dirtyFrom, int(m_stacked.size()));
    int y = headerHeight();
    for (int i = from - 1; i >= 0; --i) {
        const Stacked &s = m_stacked[i];
        if (!s.widget->isHidden()) {
            y = s.widget->geometry().bottom() + 1 + s.margins.bottom();
            break;
        }
    }
    for (int i = from; i < m_stacked.size(); ++i) {
        const Stacked &s = m_stacked[i];
        QWidget *w = s.widget;
        if (w->isHidden())
            continue;
        const int width = qMax(0, this->width() - s.margins.left() - s.margins.right());
        y += s.margins.top();
        const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->height();
        w->setGeometry(s.margins.left(), y, width, h);
        // A child may answer a new width by changing its own height; take what it settled on.
        y += w->height() + s.margins.bottom();
    }
    m_dirtyFrom = -1;
    m_inLayout = false;
    emit childrenRestacked();
}

void FoldablePanel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Colors::toQColor(Colors::clWindow));
    p.setPen(Colors::toQColor(Colors::clSilver));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_footerVisible && m_expandState == pesExpanded) {
        const QRect footer(0, height() - kFooterHeight, width(), kFooterHeight);
        p.fillRect(footer, m_footerFill);
        p.setPen(m_footerFontColor);
        p.setFont(m_footerFont);
        p.drawText(footer.adjusted(kTextPadding, 0, -kTextPadding, 0),
                   Qt::AlignVCenter | Qt::AlignLeft, m_footerText);
    }
}

void FoldablePanel::resizeEvent(QResizeEvent *event) {
    m_header->setGeometry(0, 0, width(), headerHeight());
    if (event->size().width() != event->oldSize().width())
        markDirty(0);
    QWidget::resizeEvent(event);
}

void FoldablePanel::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void FoldablePanel::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        event->accept();
        if (rect().contains(event->position().toPoint()))
            emit clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void FoldablePanel::childEvent(QChildEvent *event) {
    if (event->type() == QEvent::ChildRemoved) {
        const QObject *gone = event->child();
        m_hiddenByCollapse.removeIf([gone](const QWidget *w) { return w == gone; });
        for (int i = 0; i < m_stacked.size(); ++i) {
            if (m_stacked[i].widget == gone) {
                m_stacked.removeAt(i);
                markDirty(i);
                break;
            }
        }
    }
    QWidget::childEvent(event);
}

bool FoldablePanel::event(QEvent *event) {
    if (event->type() == QEvent::LayoutRequest)
        ensureLayout();
    return QWidget::event(event);
}

int FoldablePanel::indexOf(const QWidget *child) const {
    for (int i = 0; i < m_stacked.size(); ++i) {
        if (m_stacked[i].widget == child)
            return i;
    }
    return -1;
}

void FoldablePanel::markDirty(int fromIndex) {
    m_dirtyFrom = m_dirtyFrom < 0 ? fromIndex : qMin(m_dirtyFrom, fromIndex);
    if (!m_layoutPosted) {
        m_layoutPosted = true;
        LayoutScheduler::instance().schedule(this);
    }
}

void FoldablePanel::applyHeight(int height) {
    if (height == this->height())
        return;
    resize(width(), height);
    if (auto *panel = qobject_cast<FoldablePanel *>(parentWidget()))
        panel->childHeightChanged(this);
}

void FoldablePanel::updateHeaderAccessibility() {
    m_header->setAccessibleName(m_header->text());
    m_header->setAccessibleDescription(m_expandState == pesExpanded
                                           ? tr("Expanded. Press Space to fold.")
                                           : tr("Collapsed. Press Space to unfold."));
    m_header->update();
}
