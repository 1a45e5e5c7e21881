/*
 * Exposes an unbuilt section entry to screen readers by reading everything from the section at the
 * stored index rather than from a widget. Name, role, rect and validity are worked out again on
 * each call, so an index at or past the item count makes the entry invalid and invisible. Its one
 * child, the header interface, is registered when first asked for and deleted with the entry. Its
 * action goes through bringIntoSight, which builds and shows the item.
 */
#include "sectionentryaccessible.h"

#include "errorreporting.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "safetextdocument.h"
#include "sectionentryheaderaccessible.h"
#include "sectionplaintexts.h"

#include <QScrollBar>
#include <QWidget>

SectionEntryAccessible::SectionEntryAccessible(TQlist *section, int index)
    : m_section(section)
    , m_index(index) {}

SectionEntryAccessible::~SectionEntryAccessible() {
    if (m_header)
        QAccessible::deleteAccessibleInterface(m_header);
}

// The title markup is parsed in a local document and collapsed to single spaces, so a title "Q3"
// with text "Pick one" gives "Q3: Pick one", and empty text gives "Q3" alone.
QString SectionEntryAccessible::accessibleTitle(const TQlist &section, int index) {
    const QuestionData &question = section.question(index);
    SafeTextDocument document;
    const QString text = SectionPlainTexts::plainText(question.titleHtml(), document).simplified();
    if (question.heading)
        return text;
    return text.isEmpty() ? question.title : TQitem::tr("%1: %2").arg(question.title, text);
}

TQitem *SectionEntryAccessible::bringIntoSight(TQlist &section, int index) {
    section.ensureItemAreaVisible(index);
    return section.item(index);
}

bool SectionEntryAccessible::isValid() const {
    // m_section is a QPointer, so a deleted section makes the entry invalid.
    return m_section && m_index < m_section->itemCount();
}

QWindow *SectionEntryAccessible::window() const {
    return m_section ? m_section->window()->windowHandle() : nullptr;
}

QAccessibleInterface *SectionEntryAccessible::parent() const {
    return m_section ? QAccessible::queryAccessibleInterface(m_section->panelMain()) : nullptr;
}

bool SectionEntryAccessible::isHeading() const {
    return isValid() && m_section->question(m_index).heading;
}

// A heading shows no header; a question's header is its one child until its view is built.
int SectionEntryAccessible::childCount() const {
    return isValid() && !isHeading() ? 1 : 0;
}

QAccessibleInterface *SectionEntryAccessible::child(int index) const {
    if (index != 0 || childCount() == 0)
        return nullptr;
    // Registering hands the interface to Qt's registry, so only its id is kept and the destructor
    // deletes it by id; the entry's own id is passed so that the header can return it as its
    // parent.
    if (!m_header) {
        auto *self = const_cast<SectionEntryAccessible *>(this);
        m_header = QAccessible::registerAccessibleInterface(
            new SectionEntryHeaderAccessible(m_section, m_index, QAccessible::uniqueId(self)));
    }
    return QAccessible::accessibleInterface(m_header);
}

int SectionEntryAccessible::indexOfChild(const QAccessibleInterface *child) const {
    return child && m_header && child == QAccessible::accessibleInterface(m_header) ? 0 : -1;
}

QAccessibleInterface *SectionEntryAccessible::childAt(int x, int y) const {
    QAccessibleInterface *header = child(0);
    return header && header->rect().contains(x, y) ? header : nullptr;
}

QString SectionEntryAccessible::text(QAccessible::Text t) const {
    if (t != QAccessible::Name || !isValid())
        return {};
    return accessibleTitle(*m_section, m_index);
}

// Where the entry would be drawn, on the screen: the section places it as if every view were
// built.
QRect SectionEntryAccessible::rect() const {
    if (!isValid())
        return {};
    // itemRect is in content coordinates, so the scroll value is subtracted: an item at y 900 with
    // the bar at 600 lies at 300 in the viewport before it is mapped to the screen.
    const QRect area = m_section->itemRect(m_index);
    const int scrolled = m_section->verticalScrollBar()->value();
    return QRect(m_section->viewport()->mapToGlobal(QPoint(area.x(), area.y() - scrolled)),
                 area.size());
}

QAccessible::Role SectionEntryAccessible::role() const {
    return isHeading() ? QAccessible::Heading : QAccessible::Grouping;
}

QAccessible::State SectionEntryAccessible::state() const {
    QAccessible::State state;
    // Offscreen holds whatever rect() gives; an invalid entry is also marked invisible.
    state.offscreen = true;
    if (!isValid())
        state.invisible = true;
    return state;
}

void *SectionEntryAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

QStringList SectionEntryAccessible::actionNames() const {
    return {setFocusAction()};
}

// Focus goes to the question's header, as Tab would take it there; a heading only comes into
// sight.
void SectionEntryAccessible::doAction(const QString &name) {
    if (name != setFocusAction() || !isValid())
        return;
    // Called from the accessibility bridge: nothing may unwind into it.
    ErrorReporting::guarded([this] {
        // bringIntoSight may return null, and a heading is only scrolled to, so only a built
        // question's header takes the focus.
        TQitem *item = bringIntoSight(*m_section, m_index);
        if (item && !isHeading())
            item->headerWidget()->setFocus(Qt::OtherFocusReason);
    });
}
