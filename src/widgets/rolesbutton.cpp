#include "rolesbutton.h"

#include <QMenu>

RolesButton::RolesButton(QWidget *parent)
    : QToolButton(parent) {
    setObjectName(QStringLiteral("btnRoles"));
    setText(tr("&Roles"));
    setToolTip(tr("The reader roles whose comments are shown (Alt+R)"));
    setFocusPolicy(Qt::NoFocus);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *menu = new QMenu(this);
    for (int n = 0; n < kRoleCount; ++n) {
        QAction *entry = menu->addAction(roleName(static_cast<TQrole>(n)));
        entry->setCheckable(true);
        entry->setData(n);
        connect(entry, &QAction::triggered, this, [this, menu] {
            TQroleSet chosen;
            for (QAction *action : menu->actions())
                if (action->isChecked())
                    chosen.insert(static_cast<TQrole>(action->data().toInt()));
            emit rolesChosen(chosen);
        });
    }
    setMenu(menu);
}

void RolesButton::setRoles(TQroleSet roles) {
    for (QAction *action : menu()->actions())
        action->setChecked(roles.contains(static_cast<TQrole>(action->data().toInt())));
}
