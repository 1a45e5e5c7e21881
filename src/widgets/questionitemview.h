#pragma once

#include "foldablepanel.h"
#include "questionmodel.h"
#include "sectiondata.h"

class AnswerList;
class AnswerListView;
class CheckGroup;
class DatabaseConnection;
class HtmlText;
class QuestionSource;

// The fold state of a question item, in the item's own terms.
enum PanelExpandState { pesCollapsed = 0, pesExpanded = 1 };

// One question of a section, shown as a foldable panel: the header carries the title; below it
// the question text, for a single-choice question the answers, the comment of the answer last
// clicked (the Select Comment text) and the comments for the section's reader roles.
// A click on the panel folds or unfolds it. The item shows a QuestionData; the constructors that
// take a record load that data from a question source first.
class TQitem : public FoldablePanel {
    Q_OBJECT
public:
    // A bare item of the given type and title; no question source is asked for anything.
    TQitem(QWidget *aOwner, TQuestionType aQuestionType, const QString &aTitle);
    // An item filled from the question database over aConnection (which it does not own and
    // which must not be null).
    TQitem(QWidget *aOwner, const TQ &aQ, DatabaseConnection *aConnection);
    // An item filled from the compiled-in question bank.
    TQitem(QWidget *aOwner, const TQ &aQ);
    // An item filled from any question source.
    TQitem(QWidget *aOwner, const TQ &aQ, QuestionSource &aSource);
    // An item showing a question loaded before; no source is asked.
    TQitem(QWidget *aOwner, const QuestionData &aQuestion);
    ~TQitem() override;

    // The header text.
    QString Title() const;
    void setTitle(const QString &Value);
    // The connection the item was built with; changing it later changes nothing shown.
    DatabaseConnection *Connection() const { return m_connection; }
    void setConnection(DatabaseConnection *aConnection) { m_connection = aConnection; }

    // What the item shows, as loaded.
    const QuestionData &content() const { return m_content; }
    const TQ &question() const { return m_content.record; }
    TQuestionType questionType() const { return m_questionType; }

    // The answer list (single-choice questions only, otherwise nullptr) with its answers, and the
    // check group (multiple-choice only, otherwise nullptr).
    AnswerListView *listEditor() const { return m_answerList; }
    AnswerList *answers() const { return m_answers; }
    CheckGroup *checkGroup() const { return m_checkGroup; }
    HtmlText *titleText() const { return m_titleText; }
    HtmlText *selectCommentText() const { return m_selectCommentText; }
    HtmlText *commentText() const { return m_commentText; }
    // The fragments the three texts show once the item is built from question, before any answer
    // is chosen; a heading shows its title alone (the other two empty and hidden).
    struct ShownTexts {
        QString title;
        QString selectComment;
        QString comment;
    };
    static ShownTexts shownTexts(const QuestionData &question);
    // The fragments the three texts currently show.
    QString titleHtml() const;
    QString selectCommentHtml() const;
    QString commentHtml() const;

    // The role string of a role set ("1,3,4,5" for {None, Witness, Medical, Diagnostic}).
    static QString CreateQRoleString(TQroleSet aQRoleSet);

    // Sets the item's height to end 35 pixels below the comment text.
    void AdjustPanelHeight();

    // Tags of all answers summed, one 45-pixel row per full 40 characters, plus one row.
    static qint32 listEditorHeightFor(qint32 labelLengthTotal);
    // At the width the item was built at (its section's width then) and zoom 1, the answer list
    // is as high as listEditorHeightFor() says. At any other width or zoom it is as high as its
    // answers need, so that it neither leaves a blank band nor scrolls.
    int builtWidth() const { return m_builtWidth; }

    // Draws every text and answer of the item this many times its size (1 by default) and fits
    // the item to them.
    qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);

    // The answer the reader chose (-1 for none). Choosing shows its comment, as a click on it
    // does, without the click events; -1 clears the choice and the comment line.
    int chosenAnswer() const;
    void chooseAnswer(int index);

    // The fold state; Expand() and Collapse() unfold and fold the item without recolouring it.
    PanelExpandState ExpandState() const { return isExpanded() ? pesExpanded : pesCollapsed; }
    void Expand() { setExpanded(true); }
    void Collapse() { setExpanded(false); }

    // Folds an unfolded item and unfolds a folded one, recolouring its header: what a click on
    // the panel does. A heading stays as it is.
    void toggle();

    // The title and the question as a reader sees it; a heading's text alone.
    QString accessibleTitle() const override;

signals:
    // The reader chose an answer, or cleared the choice.
    void answerChosen();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void joinPanel();
    void adjustAnswerListHeight();
    void initAnswerList();
    void onAnswerListClicked();
    void onAnswerClicked(int index);
    void showSelectComment(const QString &html);
    void makeHeading();

    DatabaseConnection *m_connection = nullptr;
    TQuestionType m_questionType = qtNone;
    QuestionData m_content;
    AnswerList *m_answers = nullptr;
    AnswerListView *m_answerList = nullptr;
    CheckGroup *m_checkGroup = nullptr;
    HtmlText *m_titleText = nullptr;
    HtmlText *m_selectCommentText = nullptr;
    HtmlText *m_commentText = nullptr;
    qreal m_zoom = 1.0;
    int m_builtWidth = 0;
    int m_fittedWidth = -1; // the width the answer list was last fitted at
};
