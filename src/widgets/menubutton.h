#pragma once

#include <QToolButton>

#include <functional>

class QMenu;

// A top-bar button with a drop-down menu, reached with its Alt key and never by Tab. The menu and
// its entries are made the first time they are needed (a press, the Alt key, a screen reader's
// "show menu", or ensureMenu()), so that a window with several such buttons starts without
// building them; the button shows its drop-down arrow from the start all the same.
class MenuButton : public QToolButton {
    Q_OBJECT
public:
    using MenuFiller = std::function<void(QMenu &menu)>;

    // text carries the Alt key ("&View"); toolTip says what the menu holds.
    MenuButton(const QString &text, const QString &toolTip, QWidget *parent = nullptr);

    // Fills the menu when it is made; set before the first press.
    void setMenuFiller(MenuFiller fill) { m_fill = std::move(fill); }
    // The menu, made now if it was not yet.
    QMenu *ensureMenu();

signals:
    // The menu was just made and filled.
    void menuMade(QMenu *menu);

protected:
    void initStyleOption(QStyleOptionToolButton *option) const override;

private:
    MenuFiller m_fill;
};
