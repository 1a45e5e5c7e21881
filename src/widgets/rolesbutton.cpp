/*
 * Builds the Roles menu as one checkable entry per role, each holding its role number as data.
 * Triggering any entry collects every checked entry into a new set, stores it and emits
 * rolesChosen. setRoles stores a set and rechecks the entries without triggering them.
 */
#include "rolesbutton.h"

#include <QMenu>

RolesButton::RolesButton(QWidget *parent)
    : MenuButton(tr("&Roles"), tr("The reader roles whose comments are shown (Alt+R)"), parent) {
    setObjectName(QStringLiteral("btnRoles"));
    setMenuFiller([this](QMenu &menu) { fillMenu(menu); });
}

void RolesButton::fillMenu(QMenu &menu) {
    for (int n = 0; n < kRoleCount; ++n) {
        QAction *entry = menu.addAction(roleName(static_cast<TQrole>(n)));
        entry->setCheckable(true);
        entry->setChecked(m_roles.contains(static_cast<TQrole>(n)));
        // The trigger handler and setRoles both read this number back to map an entry to its role.
        entry->setData(n);
        connect(entry, &QAction::triggered, this, [this, &menu] {
            TQroleSet chosen;
            for (QAction *action : menu.actions())
                if (action->isChecked())
                    chosen.insert(static_cast<TQrole>(action->data().toInt()));
            m_roles = chosen;
            emit rolesChosen(chosen);
        });
    }
}

void RolesButton::setRoles(TQroleSet roles) {
    m_roles = roles;
    // Before the menu exists, only m_roles is kept; fillMenu applies it when the entries are made.
    if (!menu())
        return;
    for (QAction *action : menu()->actions())
        action->setChecked(roles.contains(static_cast<TQrole>(action->data().toInt())));
}
