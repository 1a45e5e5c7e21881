#include "panelaccessibility.h"

#include "foldablepanel.h"
#include "panelheaderbutton.h"
#include "shownchildrenaccessible.h"
#include "spokenannouncement.h"

#include <QAccessible>
#include <QAccessibleWidget>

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
};

QAccessibleInterface *panelAccessibleFactory(const QString &className, QObject *object) {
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
    if (!header || !header->hasFocus() || !header->isFoldable())
        return;
    SpokenAnnouncement::announce(header, header->panel()->isExpanded()
                                             ? FoldablePanel::tr("expanded")
                                             : FoldablePanel::tr("collapsed"));
}

void installPanelAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(panelAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
