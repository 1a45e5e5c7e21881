#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QMargins>
#include <QWidget>

class PanelHeaderButton;
class PanelStackLayout;

// A panel with a header bar and a client area below it. Children added with addTopAligned()
// stack from the top of the client area down, each as wide as the panel (less its margins);
// their order follows the top each was given. Folding shows the header alone; unfolding
// brings back the height the panel had. A mouse click on the panel that no child takes, and
// Space or Enter on the header, emit clicked().
class FoldablePanel : public QWidget {
    Q_OBJECT
public:
    explicit FoldablePanel(QWidget *parent = nullptr);
    ~FoldablePanel() override;

    QString headerText() const;
    void setHeaderText(const QString &text);
    QColor headerFillColor() const { return m_headerFill; }
    void setHeaderFillColor(const QColor &color);
    QColor headerFontColor() const { return m_headerFontColor; }
    void setHeaderFontColor(const QColor &color);
    QFont headerFont() const;
    void setHeaderFont(const QFont &font);
    // Whether Tab stops on the header (panels that fold on a click).
    void setHeaderFocusable(bool on);
    QWidget *headerWidget() const;
    int headerHeight() const;

    // The footer is hidden unless shown; it is drawn at the bottom of the panel.
    QString footerText() const { return m_footerText; }
    void setFooterText(const QString &text);
    QColor footerFillColor() const { return m_footerFill; }
    void setFooterFillColor(const QColor &color);
    QColor footerFontColor() const { return m_footerFontColor; }
    void setFooterFontColor(const QColor &color);
    QFont footerFont() const { return m_footerFont; }
    void setFooterFont(const QFont &font);
    bool footerVisible() const { return m_footerVisible; }
    void setFooterVisible(bool on);

    // A heading of what follows it: no header bar and nothing to fold; screen readers see the
    // panel as a heading named by accessibleTitle().
    bool isHeading() const { return m_heading; }
    void setHeading(bool on);

    // What screen readers call the panel: its header text, unless a subclass says more.
    virtual QString accessibleTitle() const;

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // The panel's height when expanded. While folded, setting it takes effect on unfolding.
    int panelHeight() const { return m_expandedHeight; }
    void setPanelHeight(int height);

    // Stacks child (a child of this panel) at the bottom of the client area, with margins
    // around it.
    void addTopAligned(QWidget *child, const QMargins &margins = {});
    // Moves child to the place its new top gives it among the stacked children: after every
    // child that lies above top.
    void setChildTop(QWidget *child, int top);
    // Hides or shows a stacked child; only the children from it down are placed again.
    void setChildHidden(QWidget *child, bool hidden);
    // The stacked children, top to bottom.
    QList<QWidget *> topAlignedChildren() const;
    // Places every stacked child now (layout otherwise happens when the event loop next runs).
    void ensureLayout();
    // While held, this panel's stack and those of the panels within it are placed only when the
    // last hold is released, once (see PanelStackLayout::hold()).
    void holdLayout();
    void releaseLayout();

signals:
    void clicked();
    void expandedChanged(bool expanded);
    // The stacked children were moved or resized, from the one at fromIndex (in the order of
    // topAlignedChildren()) down.
    void childrenRestacked(int fromIndex);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    void applyHeight(int height);
    void updateHeaderAccessibility();

    PanelHeaderButton *m_header;
    PanelStackLayout *m_stack;
    QColor m_headerFill;
    QColor m_headerFontColor;
    QString m_footerText;
    QColor m_footerFill;
    QColor m_footerFontColor;
    QFont m_footerFont;
    bool m_footerVisible = false;
    bool m_heading = false;

    bool m_expanded = true;
    int m_expandedHeight;
    QList<QWidget *> m_hiddenByFolding;
    bool m_pressed = false;
};
