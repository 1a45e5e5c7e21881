#include "panelstacklayout.h"

#include <QWidget>

PanelStackLayout::PanelStackLayout(QWidget *parent)
    : QLayout(parent) {
    setSizeConstraint(QLayout::SetNoConstraint);
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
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
    return m_header ? m_header->sizeHint().height() : 0;
}

void PanelStackLayout::addStacked(QWidget *child, const QMargins &margins) {
    Q_ASSERT(child->parentWidget() == parentWidget());
    if (indexOf(child) >= 0)
        return;
    m_entries.append(Entry{new QWidgetItem(child), margins});
    // As wide as the stack from the start, so that its content is laid out once, at that width.
    if (const QWidget *owner = parentWidget())
        child->resize(qMax(0, owner->width() - margins.left() - margins.right()), child->height());
    markStale(int(m_entries.size()) - 1);
}

void PanelStackLayout::moveToTop(QWidget *child, int top) {
    const int from = indexOf(child);
    if (from < 0)
        return;
    layoutNow();
    const Entry moved = m_entries.takeAt(from);
    int to = int(m_entries.size());
    while (to > 0 && m_entries[to - 1].item->widget()->y() > top)
        --to;
    m_entries.insert(to, moved);
    if (to != from)
        markStale(qMin(from, to));
}

QList<QWidget *> PanelStackLayout::stackedWidgets() const {
    QList<QWidget *> list;
    list.reserve(m_entries.size());
    for (const Entry &entry : m_entries)
        list.append(entry.item->widget());
    return list;
}

void PanelStackLayout::layoutNow() {
    const QWidget *owner = parentWidget();
    if (!owner)
        return;
    const QRect rect = owner->contentsRect();
    if (m_staleFrom >= 0 || rect.width() != m_placedRect.width())
        setGeometry(rect);
}

void PanelStackLayout::addItem(QLayoutItem *item) {
    m_entries.append(Entry{item, {}});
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

QSize PanelStackLayout::sizeHint() const {
    const int width = m_placedRect.isValid() ? m_placedRect.width() : 0;
    return {width, headerHeight() + stackedHeight(width)};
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
    if (m_staleFrom < 0 || m_entries.isEmpty())
        return;
    const int from = qMin(m_staleFrom, int(m_entries.size()));
    int y = rect.top() + headerHeight();
    for (int i = from - 1; i >= 0; --i) {
        const Entry &entry = m_entries[i];
        const QWidget *w = entry.item->widget();
        if (!w->isHidden()) {
            y = w->geometry().bottom() + 1 + entry.margins.bottom();
            break;
        }
    }
    for (qsizetype i = from; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries[i];
        QWidget *w = entry.item->widget();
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
    m_staleFrom = -1;
    emit restacked();
}

void PanelStackLayout::invalidate() {
    m_staleFrom = 0;
    QLayout::invalidate();
}

int PanelStackLayout::indexOf(const QWidget *child) const {
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].item->widget() == child)
            return int(i);
    }
    return -1;
}

int PanelStackLayout::stackedHeight(int width) const {
    int height = 0;
    for (const Entry &entry : m_entries) {
        const QWidget *w = entry.item->widget();
        if (w->isHidden())
            continue;
        const int childWidth = qMax(0, width - entry.margins.left() - entry.margins.right());
        height += entry.margins.top() + entry.margins.bottom() +
                  (w->hasHeightForWidth() ? w->heightForWidth(childWidth) : w->height());
    }
    return height;
}

// Only the entries from fromIndex on need placing again; a child that asks through
// updateGeometry() does not say which it is, so invalidate() starts from the top.
void PanelStackLayout::markStale(int fromIndex) {
    m_staleFrom = m_staleFrom < 0 ? fromIndex : qMin(m_staleFrom, fromIndex);
    update();
}
