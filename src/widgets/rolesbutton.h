#pragma once

#include "menubutton.h"
#include "questionmodel.h"

// "Roles": a button whose menu checks the reader roles whose comments are shown, one entry per
// role. Reached with Alt+R and never by Tab, so that Tab keeps going round "Load Questions" alone
// in the top bar.
class RolesButton : public MenuButton {
    Q_OBJECT
public:
    explicit RolesButton(QWidget *parent = nullptr);

    // Checks the menu's entries as `roles` says, without emitting rolesChosen.
    void setRoles(TQroleSet roles);

signals:
    // The reader checked or unchecked a role: every role checked now.
    void rolesChosen(TQroleSet roles);

private:
    void fillMenu(QMenu &menu);

    TQroleSet m_roles = kDefaultRoleSet;
};
