#pragma once

#include <QLayout>
#include <QList>
#include <QMargins>
#include <QPointer>

// Stacks widgets from the top of its widget down, each as wide as the widget less its margins,
// below an optional header that spans the full width. A child that has a height for its width
// gets that height; any other keeps the height it has. Hidden children take no room.
//
// The stack does not size its widget: the owner decides the widget's height (the layout uses
// no constraint, and offers no height for width); the stack's height as last placed is its size
// hint.
//
// Unless held, it is a plain QLayout: a change invalidates it and Qt posts a layout request to
// its widget. While a stack is held (hold() ... release(), e.g. while a section adds many
// questions), it and every stack below it in its widget only note what went stale; the last
// release() places them once.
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
    // Hides or shows a stacked child: only its place and those below it can change.
    void setStackedHidden(QWidget *child, bool hidden);
    QList<QWidget *> stackedWidgets() const;
    bool isStacked(const QWidget *child) const { return indexOf(child) >= 0; }
    // Places the stack now if anything moved since it was last placed. Otherwise a stale stack
    // is placed when Qt handles its layout request, when its widget is shown or resized, or when
    // the hold over it ends.
    void layoutNow();

    // Holds nest; the last release() places every stack that went stale under the hold.
    void hold();
    void release();

    // For tests: the items visited by the stack's layout passes so far, Qt's activation (which
    // invalidates every item) and the placement alike. Building a section must make it grow with
    // the number of questions, not with its square.
    qint64 visitedItems() const { return m_visitedItems; }

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect &rect) override;
    void invalidate() override;

signals:
    // Stacked children were moved or resized, from the one at fromIndex down; those above it kept
    // their places and sizes.
    void restacked(int fromIndex);

private:
    struct Entry {
        QLayoutItem *item;
        QWidget *widget; // the item's, kept at hand for the quick searches of long stacks
        QMargins margins;
    };
    // QLayout's own search (items are in stack order), from the bottom up.
    int indexOf(const QWidget *child) const override;
    void markStale(int fromIndex);
    PanelStackLayout *holdingStack();

    QWidget *m_header = nullptr;
    QList<Entry> m_entries;
    int m_staleFrom = 0;     // first entry whose place may be out of date; -1 when none
    int m_changingFrom = -1; // while showing a new child: the first entry that can move
    int m_holdDepth = 0;
    QList<QPointer<PanelStackLayout>> m_heldStale; // stacks below that went stale while held
    QPointer<PanelStackLayout> m_awaitedBy;        // the held stack that will place this one
    qint64 m_visitedItems = 0;
    QRect m_placedRect;
    int m_placedOwnerWidth = -1;
    int m_placedHeight = 0;
};
