#include "checkgroup.h"

CheckGroup::CheckGroup(QWidget *parent)
    : QGroupBox(parent) {
    setAccessibleName(tr("Choices"));
}
