#pragma once

#include <QLayout>
#include <QList>
#include <QMargins>

// Stacks widgets from the top of its widget down, each as wide as the widget less its margins,
// below an optional header that spans the full width. A child that has a height for its width
// gets that height; any other keeps the height it has. Hidden children take no room.
//
// The stack does not size its widget: the owner decides the widget's height (the layout uses
// no constraint); the stack's height as last placed is its size hint, and heightForWidth()
// measures it at any width.
class PanelStackLayout : public QLayout {
    Q_OBJECT
public:
    // Set it on its widget with QWidget::setLayout().
    PanelStackLayout();
    ~PanelStackLayout() override;

    // The widget shown above the stack at its size hint's height. Not one of the layout's items.
    void setHeader(QWidget *header);
    int headerHeight() const;

    // Appends child (already a child of the layout's widget) at the bottom of the stack, and
    // shows it when show is true.
    void addStacked(QWidget *child, const QMargins &margins = {}, bool show = false);
    // Moves child among the stacked widgets to the place its new top gives it: after every
    // child that lies above top.
    void moveToTop(QWidget *child, int top);
    QList<QWidget *> stackedWidgets() const;
    bool isStacked(const QWidget *child) const { return indexOf(child) >= 0; }
    // Places the stack now if anything moved since it was last placed. Otherwise a stale stack
    // is placed when the event loop next runs, or when its widget is resized.
    void layoutNow();

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    void invalidate() override;

signals:
    // Stacked children were moved or resized.
    void restacked();

private:
    struct Entry {
        QLayoutItem *item;
        QWidget *widget; // the item's, kept at hand for the quick searches of long stacks
        QMargins margins;
    };
    // QLayout's own search (items are in stack order), from the bottom up.
    int indexOf(const QWidget *child) const override;
    int stackedHeight(int width) const;
    void markStale(int fromIndex);

    QWidget *m_header = nullptr;
    QList<Entry> m_entries;
    int m_staleFrom = 0;     // first entry whose place may be out of date; -1 when none
    int m_changingFrom = -1; // while showing a new child: the first entry that can move
    bool m_scheduled = false;
    QRect m_placedRect;
    int m_placedOwnerWidth = -1;
    int m_placedHeight = 0;
};
