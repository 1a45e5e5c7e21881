#include "panelstacklayout.h"

#include <QWidget>

#include <utility>

namespace {

// A stacked widget's item. Qt's activation of a layout invalidates every item, so counting here
// shows the share of the layout passes that Qt does.
class StackedItem : public QWidgetItem {
public:
    StackedItem(QWidget *widget, qint64 &visits)
        : QWidgetItem(widget)
        , m_visits(visits) {}
    void invalidate() override {
        ++m_visits;
        QWidgetItem::invalidate();
    }

private:
    qint64 &m_visits;
};

} // namespace

PanelStackLayout::PanelStackLayout() {
    setSizeConstraint(QLayout::SetNoConstraint);
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    // Marks the layout as not yet placed while it has no widget, which QLayout does without
    // posting anything: setting it on a widget then posts no layout request either.
    update();
}

PanelStackLayout::~PanelStackLayout() {
    for (const Entry &entry : std::as_const(m_entries))
        delete entry.item;
}

void PanelStackLayout::setHeader(QWidget *header) {
    m_header = header;
    invalidate();
}

int PanelStackLayout::headerHeight() const {
    return m_header && !m_header->isHidden() ? m_header->sizeHint().height() : 0;
}

void PanelStackLayout::addStacked(QWidget *child, const QMargins &margins, bool show) {
    Q_ASSERT(child->parentWidget() == parentWidget());
    if (indexOf(child) >= 0)
        return;
    const int index = int(m_entries.size());
    m_entries.append(Entry{new StackedItem(child, m_visitedItems), child, margins});
    // As wide as the stack from the start, so that its content is laid out once, at that width.
    if (const QWidget *owner = parentWidget())
        child->resize(qMax(0, owner->width() - margins.left() - margins.right()), child->height());
    markStale(index);
    if (show) {
        // Showing the child asks for a new layout; only its place and those below can change.
        m_changingFrom = index;
        child->show();
        m_changingFrom = -1;
    }
}

void PanelStackLayout::moveToTop(QWidget *child, int top) {
    const int from = indexOf(child);
    if (from < 0)
        return;
    layoutNow();
    const Entry moved = m_entries.takeAt(from);
    int to = int(m_entries.size());
    while (to > 0 && m_entries[to - 1].widget->y() > top)
        --to;
    m_entries.insert(to, moved);
    if (to != from)
        markStale(qMin(from, to));
}

void PanelStackLayout::setStackedHidden(QWidget *child, bool hidden) {
    if (child->isHidden() == hidden)
        return;
    // Qt tells the layout that something changed, not what: the stack notes where.
    const int index = indexOf(child);
    const int changingBefore = std::exchange(m_changingFrom, index >= 0 ? index : m_changingFrom);
    child->setHidden(hidden);
    m_changingFrom = changingBefore;
}

QList<QWidget *> PanelStackLayout::stackedWidgets() const {
    QList<QWidget *> list;
    list.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        list.append(entry.widget);
    return list;
}

void PanelStackLayout::layoutNow() {
    // Asked once per question for every question of a long section: the common answer, that
    // nothing moved, must be quick (the layout's parent is its widget once it is set on one).
    const QObject *parentObject = parent();
    if (!parentObject || !parentObject->isWidgetType())
        return;
    const auto *owner = static_cast<const QWidget *>(parentObject);
    if (m_staleFrom < 0 && owner->width() == m_placedOwnerWidth)
        return;
    setGeometry(owner->contentsRect());
}

void PanelStackLayout::hold() {
    ++m_holdDepth;
}

// The stacks below first, then this one: each places its children at the sizes their owners
// gave them, so one pass each is enough.
void PanelStackLayout::release() {
    Q_ASSERT(m_holdDepth > 0);
    if (--m_holdDepth > 0)
        return;
    const QList<QPointer<PanelStackLayout>> held = std::exchange(m_heldStale, {});
    for (const QPointer<PanelStackLayout> &stack : held) {
        if (!stack || stack->m_awaitedBy != this)
            continue;
        stack->m_awaitedBy = nullptr;
        stack->layoutNow();
    }
    layoutNow();
}

// The stack holds widgets only: an item without one (a spacer) takes no place and is dropped.
void PanelStackLayout::addItem(QLayoutItem *item) {
    if (!item->widget()) {
        delete item;
        return;
    }
    m_entries.append(Entry{item, item->widget(), {}});
    markStale(int(m_entries.size()) - 1);
}

int PanelStackLayout::count() const {
    return int(m_entries.size());
}

QLayoutItem *PanelStackLayout::itemAt(int index) const {
    return index >= 0 && index < m_entries.size() ? m_entries[index].item : nullptr;
}

QLayoutItem *PanelStackLayout::takeAt(int index) {
    if (index < 0 || index >= m_entries.size())
        return nullptr;
    QLayoutItem *item = m_entries.takeAt(index).item;
    markStale(index);
    return item;
}

// The height of the stack as last placed: scroll areas ask on every resize of a long section.
QSize PanelStackLayout::sizeHint() const {
    return {qMax(0, m_placedRect.width()), m_placedHeight};
}

QSize PanelStackLayout::minimumSize() const {
    return {0, headerHeight()};
}

Qt::Orientations PanelStackLayout::expandingDirections() const {
    return {};
}

void PanelStackLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    if (m_header) {
        const QRect header(rect.left(), rect.top(), rect.width(), headerHeight());
        if (m_header->geometry() != header)
            m_header->setGeometry(header);
    }
    if (rect.width() != m_placedRect.width() || rect.left() != m_placedRect.left())
        m_staleFrom = 0;
    m_placedRect = rect;
    m_placedOwnerWidth = parentWidget() ? parentWidget()->width() : -1;
    if (m_staleFrom < 0)
        return;
    if (m_entries.isEmpty()) {
        m_placedHeight = headerHeight();
        m_staleFrom = -1;
        return;
    }
    const int from = qMin(m_staleFrom, int(m_entries.size()));
    int y = rect.top() + headerHeight();
    for (int i = from - 1; i >= 0; --i) {
        ++m_visitedItems;
        const Entry &entry = m_entries[i];
        const QWidget *w = entry.widget;
        if (!w->isHidden()) {
            y = w->geometry().bottom() + 1 + entry.margins.bottom();
            break;
        }
    }
    for (qsizetype i = from; i < m_entries.size(); ++i) {
        ++m_visitedItems;
        const Entry &entry = m_entries[i];
        QWidget *w = entry.widget;
        if (w->isHidden())
            continue;
        const int width = qMax(0, rect.width() - entry.margins.left() - entry.margins.right());
        y += entry.margins.top();
        const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->height();
        const QRect place(rect.left() + entry.margins.left(), y, width, h);
        if (w->geometry() != place)
            w->setGeometry(place);
        // A child may answer a new width by changing its own height (a panel that fits its
        // content): take the height it settled on; its request to be placed again is met here.
        y += w->height() + entry.margins.bottom();
    }
    m_placedHeight = y - rect.top();
    m_staleFrom = -1;
    emit restacked(from);
}

// Overridden only to note where the stack went stale: a child that asks through
// updateGeometry() does not say which it is, so the stack is placed again from the top (while a
// new child is being shown, from that child on). Qt's own request follows unless held.
void PanelStackLayout::invalidate() {
    markStale(m_changingFrom >= 0 ? m_changingFrom : 0);
}

// From the bottom up: the child asked about is most often the one just added.
int PanelStackLayout::indexOf(const QWidget *child) const {
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries[i].widget == child)
            return int(i);
    }
    return -1;
}

// Only the entries from fromIndex on need placing again. Held, the stack waits for the release;
// otherwise QLayout invalidates it and posts the layout request to its widget.
void PanelStackLayout::markStale(int fromIndex) {
    m_staleFrom = m_staleFrom < 0 ? fromIndex : qMin(m_staleFrom, fromIndex);
    if (PanelStackLayout *holder = holdingStack()) {
        if (holder != this && m_awaitedBy != holder) {
            m_awaitedBy = holder;
            holder->m_heldStale.append(this);
        }
        return;
    }
    QLayout::invalidate();
}

// This stack if held, else the nearest held stack of a widget above its own.
PanelStackLayout *PanelStackLayout::holdingStack() {
    if (m_holdDepth > 0)
        return this;
    const QWidget *own = parentWidget();
    for (const QWidget *w = own ? own->parentWidget() : nullptr; w; w = w->parentWidget()) {
        auto *stack = qobject_cast<PanelStackLayout *>(w->layout());
        if (stack && stack->m_holdDepth > 0)
            return stack;
    }
    return nullptr;
}
