#pragma once

#include "answerlist.h"
#include "htmltext.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QPainter;
class QScrollBar;

// The read-only list of a question's answers, shown from an AnswerList model: one widget that
// draws each answer as a chip; chips flow left to right and wrap. The list's height is set from
// outside; when its chips need more room, a scroll bar appears.
// A mouse click on the list emits clicked() and then, when it hit an answer, itemClicked() with
// the answer's index, always in that order; the answer is chosen before either is emitted. Space or
// Enter on the current answer does the same as a click on it. While the list has focus one answer
// is current: Tab and Backtab move from answer to answer and leave the list after the last (first)
// one; the arrow keys move within it.
class AnswerListView : public QWidget {
    Q_OBJECT
public:
    explicit AnswerListView(QWidget *parent = nullptr);
    ~AnswerListView() override;

    // The answers shown; not owned. Null shows none.
    void setModel(AnswerList *model);
    AnswerList *model() const { return m_model; }
    int answerCount() const;
    QString answerLabel(int index) const;

    // The height the list is given (not the height its chips need).
    int listHeight() const { return m_listHeight; }
    void setListHeight(int height);

    // Spacing between chips, in pixels.
    void setSpacing(qreal horizontal, qreal vertical);
    qreal horizontalSpacing() const { return m_horizontalSpacing; }
    qreal verticalSpacing() const { return m_verticalSpacing; }
    void setItemFont(const QFont &font);
    QFont itemFont() const { return m_itemFont; }
    void setItemTextColor(const QColor &color);
    // Draws the chips this many times their size (1 by default): labels, padding and spacing.
    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);

    // Where answer `index` is drawn, in the list's coordinates (scrolling included); an empty
    // rectangle for an index outside the list.
    QRect answerRect(int index) const;
    // The answer drawn at `pos`, or -1 beside every answer.
    int answerAt(const QPoint &pos) const;
    // The height the chips need at the list's width.
    int contentHeight() const;
    // The height the chips would need, without a scroll bar, in a list of the given width.
    int heightForChips(int width) const;
    // The scroll bar, present only while the chips need more room than the list has.
    QScrollBar *verticalScrollBar() const { return m_scrollBar; }

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    // The chosen answer, drawn filled whether or not the list has focus; -1 for none. A click,
    // Space or Enter on an answer chooses it; a click beside every answer clears the choice.
    // Moving the focus does not change it.
    int chosenIndex() const { return m_chosen; }
    void setChosenIndex(int index);
    // Does what a click on answer `index` does.
    void activate(int index);

    // Marks parts of answer labels (a search's matches), the one at index current more strongly.
    struct Highlight {
        int answer = -1;
        qsizetype start = 0; // in the label
        qsizetype length = 0;
    };
    void setHighlights(const QList<Highlight> &highlights, int current = -1);
    const QList<Highlight> &highlights() const { return m_highlights; }

    // What screen readers hear of the list: it is labelled by `label` (the question it answers),
    // and the chosen answer is described by the text `comment` shows. Neither is owned.
    void setAccessibleLabel(QWidget *label);
    QWidget *accessibleLabel() const { return m_accessibleLabel; }
    void setChoiceComment(HtmlText *comment);
    HtmlText *choiceComment() const { return m_choiceComment; }

    QSize sizeHint() const override;

signals:
    void clicked();
    void itemClicked(int index);
    void chosenIndexChanged(int index);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent *event) override;

private:
    void modelChanged();
    void layoutChips();
    int placeChips(int areaWidth, QList<QRect> *rects) const;
    int scaled(int length) const;
    QSize chipSize(int index, int maxWidth) const;
    int scrollOffset() const;
    void scrollToAnswer(int index);
    void announceFocus();
    void announceChosen(int previous);
    void announceChoiceComment();
    void drawHighlightedLabel(QPainter &p, const QRect &textRect, int answer) const;

    QPointer<AnswerList> m_model;
    QList<Highlight> m_highlights;
    int m_currentHighlight = -1;
    QPointer<QWidget> m_accessibleLabel;
    QPointer<HtmlText> m_choiceComment;
    QList<QRect> m_chipRects; // in content coordinates
    struct MeasuredLabel {
        QString label;
        int width = -1; // the chip's width with the label on one line
    };
    mutable QList<MeasuredLabel> m_singleLineWidths;
    QScrollBar *m_scrollBar = nullptr;
    int m_listHeight = 0;
    int m_contentHeight = 0;
    qreal m_horizontalSpacing = 12;
    qreal m_verticalSpacing = 8;
    QFont m_itemFont;
    QFont m_shownFont; // the item font at the zoom
    qreal m_zoom = 1.0;
    QColor m_itemTextColor;
    int m_current = -1;
    int m_chosen = -1;
    int m_pressed = -1; // the answer under a pressed mouse button
    bool m_pressedBeside = false;
    int m_hovered = -1;
};
