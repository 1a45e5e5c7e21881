#include "panelstacklayout.h"

#include <QSet>
#include <QWidget>

#include <utility>

namespace {

// The one batching point of the panels' layouts: stacks that went stale are placed together, in
// one queued call, when the event loop next runs. QLayout would post a layout request to each
// panel instead, and Qt compares each new request with the whole queue of waiting events: a
// section of a thousand questions would then build in quadratic time.
class StackBatch : public QObject {
public:
    static StackBatch &instance() {
        static StackBatch batch;
        return batch;
    }
    void schedule(PanelStackLayout *stack) {
        // One call waits in the queue at most, even while stacks come and go without the event
        // loop running.
        if (!m_callQueued) {
            m_callQueued = true;
            QMetaObject::invokeMethod(this, &StackBatch::run, Qt::QueuedConnection);
        }
        m_pending.insert(stack);
    }
    void cancel(PanelStackLayout *stack) { m_pending.remove(stack); }

private:
    void run() {
        m_callQueued = false;
        while (!m_pending.isEmpty()) {
            const QSet<PanelStackLayout *> stacks = std::exchange(m_pending, {});
            for (PanelStackLayout *stack : stacks)
                stack->layoutNow();
        }
    }
    QSet<PanelStackLayout *> m_pending;
    bool m_callQueued = false;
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
    StackBatch::instance().cancel(this);
    for (const Entry &entry : std::as_const(m_entries))
        delete entry.item;
}

void PanelStackLayout::setHeader(QWidget *header) {
    m_header = header;
    invalidate();
}

int PanelStackLayout::headerHeight() const {
    return m_header ? m_header->sizeHint().height() : 0;
}

void PanelStackLayout::addStacked(QWidget *child, const QMargins &margins, bool show) {
    Q_ASSERT(child->parentWidget() == parentWidget());
    if (indexOf(child) >= 0)
        return;
    const int index = int(m_entries.size());
    m_entries.append(Entry{new QWidgetItem(child), child, margins});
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

QList<QWidget *> PanelStackLayout::stackedWidgets() const {
    QList<QWidget *> list;
    list.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        list.append(entry.widget);
    return list;
}

void PanelStackLayout::layoutNow() {
    m_scheduled = false;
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

int PanelStackLayout::heightForWidth(int width) const {
    return headerHeight() + stackedHeight(width);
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
        const Entry &entry = m_entries[i];
        const QWidget *w = entry.widget;
        if (!w->isHidden()) {
            y = w->geometry().bottom() + 1 + entry.margins.bottom();
            break;
        }
    }
    for (qsizetype i = from; i < m_entries.size(); ++i) {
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
    emit restacked();
}

// A child that asks through updateGeometry() does not say which it is, so the stack is placed
// again from the top. QLayout's own request is not posted: the batch places the stack.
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

int PanelStackLayout::stackedHeight(int width) const {
    int height = 0;
    for (const Entry &entry : m_entries) {
        const QWidget *w = entry.widget;
        if (w->isHidden())
            continue;
        const int childWidth = qMax(0, width - entry.margins.left() - entry.margins.right());
        height += entry.margins.top() + entry.margins.bottom() +
                  (w->hasHeightForWidth() ? w->heightForWidth(childWidth) : w->height());
    }
    return height;
}

// Only the entries from fromIndex on need placing again.
void PanelStackLayout::markStale(int fromIndex) {
    m_staleFrom = m_staleFrom < 0 ? fromIndex : qMin(m_staleFrom, fromIndex);
    if (!m_scheduled) {
        m_scheduled = true;
        StackBatch::instance().schedule(this);
    }
}
