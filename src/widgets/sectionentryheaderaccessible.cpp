/*
 * Exposes the header button of an unbuilt question, reading its title and fold state from the
 * section at the stored index. Its parent and rect come from the owning entry interface, looked up
 * by id, so the header has no geometry of its own. Both the press and the focus action go through
 * SectionEntryAccessible::bringIntoSight and then act on the built view's header widget.
 */
#include "sectionentryheaderaccessible.h"

#include "errorreporting.h"
#include "foldablepanel.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "sectionentryaccessible.h"

#include <QAbstractButton>

SectionEntryHeaderAccessible::SectionEntryHeaderAccessible(TQlist *section, int index,
                                                           QAccessible::Id entry)
    : m_section(section)
    , m_index(index)
    , m_entry(entry) {}

bool SectionEntryHeaderAccessible::isValid() const {
    return m_section && m_index < m_section->itemCount();
}

QWindow *SectionEntryHeaderAccessible::window() const {
    return m_section ? m_section->window()->windowHandle() : nullptr;
}

QAccessibleInterface *SectionEntryHeaderAccessible::parent() const {
    // When the entry's id is no longer registered, this lookup gives null and rect() is empty.
    return QAccessible::accessibleInterface(m_entry);
}

QString SectionEntryHeaderAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name || !isValid())
        return {};
    return m_section->question(m_index).title;
}

// The top of the entry: a folded entry is its header alone.
QRect SectionEntryHeaderAccessible::rect() const {
    const QAccessibleInterface *entry = parent();
    return entry ? entry->rect() : QRect();
}

QAccessible::State SectionEntryHeaderAccessible::state() const {
    QAccessible::State state;
    state.offscreen = true;
    state.focusable = true;
    state.expandable = true;
    // Focusable and expandable stay set even when the entry is invalid; only the expanded or
    // collapsed pair needs the section.
    if (!isValid()) {
        state.invisible = true;
        return state;
    }
    const bool expanded = m_section->isItemExpanded(m_index);
    state.expanded = expanded;
    state.collapsed = !expanded;
    return state;
}

void *SectionEntryHeaderAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList SectionEntryHeaderAccessible::actionNames() const {
    return {pressAction(), setFocusAction()};
}

QString SectionEntryHeaderAccessible::localizedActionDescription(const QString &name) const {
    // The description names what a press would do next: an expanded item offers Fold, a folded one
    // Unfold.
    if (name == pressAction() && isValid())
        return m_section->isItemExpanded(m_index) ? FoldablePanel::tr("Fold")
                                                  : FoldablePanel::tr("Unfold");
    return QAccessibleActionInterface::localizedActionDescription(name);
}

void SectionEntryHeaderAccessible::doAction(const QString &name) {
    if (!isValid() || (name != pressAction() && name != setFocusAction()))
        return;
    // Called from the accessibility bridge: nothing may unwind into it.
    ErrorReporting::guarded([this, &name] {
        TQitem *item = SectionEntryAccessible::bringIntoSight(*m_section, m_index);
        if (!item)
            return;
        // A press clicks the header only when it is a button; the focus action sets the focus
        // whatever the header's type.
        auto *header = qobject_cast<QAbstractButton *>(item->headerWidget());
        if (name == setFocusAction())
            item->headerWidget()->setFocus(Qt::OtherFocusReason);
        else if (header)
            header->click();
    });
}

QStringList SectionEntryHeaderAccessible::keyBindingsForAction(const QString &name) const {
    return name == pressAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
}
