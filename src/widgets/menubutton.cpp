/*
 * Makes a top-bar menu button's menu on first need and reports the button to screen readers as a
 * menu button throughout. Its first press, a screen reader's show-menu action (through click())
 * and ensureMenu() all end in ensureMenu(), which builds the menu, runs the filler, attaches it
 * with setMenu() and then emits menuMade.
 */
#include "menubutton.h"

#include "errorreporting.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QMenu>
#include <QStyleOptionToolButton>

namespace {

// A menu button to a screen reader before its menu exists as after (Qt's own interface calls a
// tool button without a menu a push button).
class MenuButtonAccessible : public QAccessibleWidget {
public:
    explicit MenuButtonAccessible(MenuButton *button)
        : QAccessibleWidget(button, QAccessible::ButtonMenu) {}

    QString text(QAccessible::Text t) const override {
        const auto *button = static_cast<MenuButton *>(widget());
        // Without an accessible name of its own, the button is named by its text minus the
        // mnemonic marks: "&View" is read as "View".
        if (t == QAccessible::Name && button->accessibleName().isEmpty())
            return QString(button->text()).remove(QLatin1Char('&'));
        // The accelerator is the text's mnemonic in the platform's notation, e.g. Alt+V for
        // "&View".
        if (t == QAccessible::Accelerator)
            return QKeySequence::mnemonic(button->text()).toString(QKeySequence::NativeText);
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        return state;
    }
    QStringList actionNames() const override { return {showMenuAction()}; }
    void doAction(const QString &action) override {
        auto *button = static_cast<MenuButton *>(widget());
        // click() emits pressed, so the constructor's handler makes and shows the menu on first
        // use; a disabled button ignores the action.
        if (action == showMenuAction() && button->isEnabled())
            button->click();
    }
};

QAccessibleInterface *menuButtonAccessibleFactory(const QString &className, QObject *object) {
    if (className == QLatin1String("MenuButton") && object && object->isWidgetType())
        return new MenuButtonAccessible(static_cast<MenuButton *>(object));
    return nullptr;
}

} // namespace

MenuButton::MenuButton(const QString &text, const QString &toolTip, QWidget *parent)
    : QToolButton(parent) {
    // A function-local static runs the install once, on the first button constructed, however many
    // buttons follow.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(menuButtonAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setText(text);
    setToolTip(toolTip);
    setFocusPolicy(Qt::NoFocus);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The button opens a menu it has on its own; this one opens the menu on the first press.
    connect(this, &QAbstractButton::pressed, this, [this] {
        ErrorReporting::guarded([this] {
            // Later presses find the menu attached, and the tool button's InstantPopup handling
            // shows it; this handler serves only the first press.
            if (menu())
                return;
            ensureMenu();
            showMenu();
        });
    });
}

QMenu *MenuButton::ensureMenu() {
    if (!menu()) {
        auto *made = new QMenu(this);
        if (m_fill)
            m_fill(*made);
        setMenu(made);
        emit menuMade(made);
    }
    return menu();
}

void MenuButton::initStyleOption(QStyleOptionToolButton *option) const {
    QToolButton::initStyleOption(option);
    // HasMenu asks the style for the drop-down arrow even while menu() is still null.
    option->features |= QStyleOptionToolButton::HasMenu;
}
