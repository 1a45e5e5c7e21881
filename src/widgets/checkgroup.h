#pragma once

#include <QGroupBox>

// A group of check boxes for multiple-choice questions; the views create it empty.
class CheckGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit CheckGroup(QWidget *parent = nullptr);
};
