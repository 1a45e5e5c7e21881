#pragma once

#include <QAbstractButton>

class FoldablePanel;

// The header bar of a foldable panel: a button so that it takes focus, answers Space and Enter
// and is announced as one. A panel that folds offers it to screen readers as an expandable
// button that folds and unfolds; one that does not (a section's title bar) as a heading with
// nothing to press.
class PanelHeaderButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PanelHeaderButton(FoldablePanel *panel);

    FoldablePanel *panel() const { return m_panel; }
    // Whether the header folds its panel (it takes focus and shows a chevron).
    bool isFoldable() const { return focusPolicy() != Qt::NoFocus; }

    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    FoldablePanel *m_panel;
};
