/*
 * Supplies the screen-reader interfaces of panel headers and foldable panels through one factory,
 * installed once. A header's role, state and press action are recomputed from isFoldable() on each
 * query. A panel lists only its shown children, except that a long section's canvas is replaced by
 * the section's entries, with the indices after it shifted; views built on the canvas name the
 * main panel as their parent to match that tree.
 */
#include "panelaccessibility.h"

#include "foldablepanel.h"
#include "panelheaderbutton.h"
#include "questionlistview.h"
#include "sectioncanvas.h"
#include "sectionentrychildren.h"
#include "shownchildrenaccessible.h"
#include "spokenannouncement.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <memory>

namespace {

class PanelHeaderAccessible : public QAccessibleWidget {
public:
    explicit PanelHeaderAccessible(PanelHeaderButton *header)
        : QAccessibleWidget(header,
                            header->isFoldable() ? QAccessible::Button : QAccessible::Heading) {}

    // The role follows the header: a panel may become foldable after it was first asked.
    QAccessible::Role role() const override {
        return header()->isFoldable() ? QAccessible::Button : QAccessible::Heading;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return header()->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Expanded and collapsed are set as a pair from the panel, and only for a foldable header;
        // a heading reports neither.
        if (header()->isFoldable()) {
            const bool expanded = header()->panel()->isExpanded();
            s.expandable = true;
            s.expanded = expanded;
            s.collapsed = !expanded;
        }
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override {
        // A heading offers nothing to do.
        if (type == QAccessible::ActionInterface && !header()->isFoldable())
            return nullptr;
        return QAccessibleWidget::interface_cast(type);
    }
    QStringList actionNames() const override {
        return header()->isFoldable() ? QStringList{pressAction()} : QStringList{};
    }
    QString localizedActionDescription(const QString &name) const override {
        // The description names what a press would do now: Fold on an open panel, Unfold on a
        // folded one.
        if (name == pressAction())
            return header()->panel()->isExpanded() ? FoldablePanel::tr("Fold")
                                                   : FoldablePanel::tr("Unfold");
        return QAccessibleWidget::localizedActionDescription(name);
    }
    void doAction(const QString &name) override {
        if (name == pressAction() && header()->isFoldable())
            header()->click();
    }
    QStringList keyBindingsForAction(const QString &name) const override {
        // Space is the only key binding listed; Enter and Return also click, through
        // PanelHeaderButton::keyPressEvent.
        return name == pressAction() ? QStringList{QStringLiteral("Space")} : QStringList{};
    }

private:
    PanelHeaderButton *header() const { return static_cast<PanelHeaderButton *>(widget()); }
};

class PanelAccessible : public ShownChildrenAccessible {
public:
    explicit PanelAccessible(FoldablePanel *panel)
        : ShownChildrenAccessible(panel, QAccessible::Grouping) {}
    // A panel whose header folds nothing holds a section: a form of questions. Screen readers
    // present a group they enter with every text in it that labels nothing, which for a
    // section would be all of its questions and comments; a form they present by its name.
    QAccessible::Role role() const override {
        const auto *panel = static_cast<FoldablePanel *>(widget());
        // Checked in order: a heading panel is a heading whatever its header; otherwise a
        // non-foldable header makes a form, and a foldable header or none a grouping.
        if (panel->isHeading())
            return QAccessible::Heading;
        const auto *header = qobject_cast<const PanelHeaderButton *>(panel->headerWidget());
        return header && !header->isFoldable() ? QAccessible::Form : QAccessible::Grouping;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<FoldablePanel *>(widget())->accessibleTitle();
        return ShownChildrenAccessible::text(t);
    }

    // A long section's main panel offers its entries, built or not, where its canvas stands.
    int childCount() const override {
        const QList<QWidget *> shown = shownChildren();
        SectionEntryChildren *entries = sectionEntries(shown);
        // The entries take the canvas's single place: with shown children header, canvas, footer
        // and 10 entries, the count is 3 - 1 + 10 = 12.
        return entries ? int(shown.size()) - 1 + entries->count() : int(shown.size());
    }
    QAccessibleInterface *child(int index) const override {
        const QList<QWidget *> shown = shownChildren();
        SectionEntryChildren *entries = sectionEntries(shown);
        if (!entries)
            return ShownChildrenAccessible::child(index);
        const int canvasAt = canvasIndex(shown);
        // Indices canvasAt to canvasAt + count - 1 are entries; in the example above, 1 to 10 map
        // to entries 0 to 9.
        if (index >= canvasAt && index < canvasAt + entries->count())
            return entries->child(index - canvasAt);
        // Past the entries an index steps back by count - 1: index 11 gives shown widget 2, the
        // footer; before the canvas it is used unchanged.
        const int widgetAt = index < canvasAt ? index : index - entries->count() + 1;
        if (index < 0 || widgetAt >= shown.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(shown[widgetAt]);
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        const QList<QWidget *> shown = shownChildren();
        SectionEntryChildren *entries = sectionEntries(shown);
        if (!entries)
            return ShownChildrenAccessible::indexOfChild(child);
        const int canvasAt = canvasIndex(shown);
        const int widgetAt =
            child ? int(shown.indexOf(qobject_cast<QWidget *>(child->object()))) : -1;
        // The reverse of child(): a widget after the canvas moves forward by count - 1, so the
        // footer at 2 becomes 11.
        if (widgetAt >= 0)
            return widgetAt < canvasAt ? widgetAt : widgetAt - 1 + entries->count();
        const int entryAt = entries->indexOf(child);
        // Not a shown widget: an entry stands at canvasAt plus its own index, and anything else is
        // not a child.
        return entryAt >= 0 ? canvasAt + entryAt : -1;
    }
    // A view built in a long section stands on its canvas, but screen readers find it in the
    // section's main panel.
    QAccessibleInterface *parent() const override {
        // The canvas is skipped: the parent reported is the interface of the widget the canvas
        // stands in.
        if (auto *canvas = qobject_cast<SectionCanvas *>(widget()->parentWidget()))
            return QAccessible::queryAccessibleInterface(canvas->parentWidget());
        return ShownChildrenAccessible::parent();
    }

private:
    static int canvasIndex(const QList<QWidget *> &shown) {
        for (int i = 0; i < shown.size(); ++i) {
            if (qobject_cast<SectionCanvas *>(shown[i]))
                return i;
        }
        return -1;
    }
    // The entries of the long section whose canvas is among the shown children, else nullptr.
    SectionEntryChildren *sectionEntries(const QList<QWidget *> &shown) const {
        const int at = canvasIndex(shown);
        TQlist *section = at >= 0 ? static_cast<SectionCanvas *>(shown[at])->section() : nullptr;
        // No canvas, no section, or a section whose buildsInSight() is false: the panel lists its
        // shown children plainly.
        if (!section || !section->buildsInSight())
            return nullptr;
        // Made on first need and kept for the interface's lifetime, so repeated queries reuse one
        // SectionEntryChildren.
        if (!m_entries)
            m_entries = std::make_unique<SectionEntryChildren>(section);
        return m_entries.get();
    }

    mutable std::unique_ptr<SectionEntryChildren> m_entries;
};

QAccessibleInterface *panelAccessibleFactory(const QString &className, QObject *object) {
    // The class name picks the interface; other names and non-widgets get nullptr, leaving them to
    // Qt's other factories.
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("PanelHeaderButton"))
        return new PanelHeaderAccessible(static_cast<PanelHeaderButton *>(object));
    if (className == QLatin1String("FoldablePanel"))
        return new PanelAccessible(static_cast<FoldablePanel *>(object));
    return nullptr;
}

} // namespace

void announceFoldOfFocusedHeader(PanelHeaderButton *header) {
    // Nothing is spoken unless this header has the focus and folds its panel; the words follow the
    // panel's state at the time of the call.
    if (!header || !header->hasFocus() || !header->isFoldable())
        return;
    SpokenAnnouncement::announce(header, header->panel()->isExpanded()
                                             ? FoldablePanel::tr("expanded")
                                             : FoldablePanel::tr("collapsed"));
}

void installPanelAccessibility() {
    // A function-local static runs installFactory once, however many headers call this.
    static const bool installed = [] {
        QAccessible::installFactory(panelAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
