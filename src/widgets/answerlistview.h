#pragma once

#include "answerlist.h"

#include <QFont>
#include <QList>
#include <QScrollArea>

class AnswerChip;
class AnswerChipFlow;

// The read-only list of a question's answers: each answer is a chip; chips flow left to right
// and wrap. The list's height is set from outside; when its chips need more room, it scrolls.
// A mouse click on the list emits clicked() and then, when it hit an answer, itemClicked()
// with the answer's index, always in that order. Space or Enter on a focused answer does the
// same as a click on it; Tab moves from answer to answer.
class AnswerListView : public QScrollArea, public AnswerList {
    Q_OBJECT
public:
    explicit AnswerListView(QWidget *parent = nullptr);
    ~AnswerListView() override;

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

    // The chips, one per item, and the height they need at the list's width.
    QWidget *chip(int index) const;
    int contentHeight() const;

signals:
    void clicked();
    void itemClicked(int index);

protected:
    void itemsChanged() override;
    void resizeEvent(QResizeEvent *event) override;
    // Clicks that reach the list itself (not a chip) are the list's own.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    friend class AnswerChip;
    friend class AnswerChipFlow;
    void chipActivated(int index);
    void clickedBesideAnswers();
    void relayoutChips();
    void placeChipsInFocusChain();

    AnswerChipFlow *m_flow;
    QList<AnswerChip *> m_chips;
    // Chips of answers that went away (the placeholder answer, replaced as soon as an item
    // loads), hidden and kept for the next answers: deleting a widget before the event loop has
    // run makes Qt search the whole queue of posted events, which grows with the section.
    QList<AnswerChip *> m_spareChips;
    int m_listHeight = 0;
    int m_contentHeight = 0;
    qreal m_horizontalSpacing = 12;
    qreal m_verticalSpacing = 8;
    QFont m_itemFont;
    QColor m_itemTextColor;
};
