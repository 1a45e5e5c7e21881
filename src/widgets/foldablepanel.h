#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QMargins>
#include <QWidget>

class PanelHeaderButton;

enum PanelExpandState { pesCollapsed = 0, pesExpanded = 1 };

// A panel with a header bar and a client area below it. Children added with addTopAligned()
// stack from the top of the client area down, each as wide as the panel (less its margins);
// their order follows the top each was given. Collapsing shows the header alone; expanding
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

    PanelExpandState ExpandState() const { return m_expandState; }
    void Expand();
    void Collapse();

    // The panel's height when expanded. While collapsed, setting it takes effect on Expand().
    int panelHeight() const { return m_expandedHeight; }
    void setPanelHeight(int height);

    // Stacks child (a child of this panel) at the bottom of the client area, with margins
    // around it.
    void addTopAligned(QWidget *child, const QMargins &margins = {});
    // Moves child to the place its new top gives it among the stacked children: after every
    // child that lies above top.
    void setChildTop(QWidget *child, int top);
    // The stacked children, top to bottom.
    QList<QWidget *> topAlignedChildren() const;
    // Tells the panel that a stacked child's height (or height for width) changed.
    void childHeightChanged(QWidget *child);
    // Places every stacked child now (layout otherwise happens when the event loop next runs).
    void ensureLayout();
    // Called once per scheduled layout when the event loop runs.
    void runScheduledLayout();

signals:
    void clicked();
    void expandStateChanged(PanelExpandState state);
    // The stacked children were moved or resized.
    void childrenRestacked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Stacked {
        QWidget *widget;
        QMargins margins;
    };
    int indexOf(const QWidget *child) const;
    void markDirty(int fromIndex);
    void applyHeight(int height);
    void updateHeaderAccessibility();

    PanelHeaderButton *m_header;
    QColor m_headerFill;
    QColor m_headerFontColor;
    QString m_footerText;
    QColor m_footerFill;
    QColor m_footerFontColor;
    QFont m_footerFont;
    bool m_footerVisible = false;

    PanelExpandState m_expandState = pesExpanded;
    int m_expandedHeight;
    QList<Stacked> m_stacked;
    QList<QWidget *> m_hiddenByCollapse;
    int m_dirtyFrom = -1; // first stacked child whose place is stale; -1 when none
    int m_laidOutWidth = -1;
    bool m_layoutPosted = false;
    bool m_inLayout = false;
    bool m_pressed = false;
};
