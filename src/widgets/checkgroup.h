#pragma once

#include <QGroupBox>

// A group of check boxes for multiple-choice questions; the views create it empty.
// A click inside the group is the group's own, as a click on a text is: it does not reach the
// foldable panel around it, which would fold the question.
class CheckGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit CheckGroup(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
