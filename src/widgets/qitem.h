#pragma once

#include "foldablepanel.h"
#include "questionmodel.h"

class AnswerListView;
class CheckGroup;
class DatabaseConnection;
class HtmlText;

// One question of a section, shown as a foldable panel: the header carries the title; below it
// the question text, for a single-choice question the answers, the comment of the answer last
// clicked (the Select Comment text) and the comments for the section's reader roles.
// A click on the panel folds or unfolds it.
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
    ~TQitem() override;

    // The header text.
    QString Title() const;
    void setTitle(const QString &Value);
    // The connection the item was built with; changing it later changes nothing shown.
    DatabaseConnection *Connection() const { return FConnection; }
    void setConnection(DatabaseConnection *aConnection) { FConnection = aConnection; }

    const TQ &question() const { return FQ; }
    TQuestionType questionType() const { return FQType; }

    // The answer list (single-choice questions only, otherwise nullptr) and check group
    // (multiple-choice only, otherwise nullptr).
    AnswerListView *listEditor() const { return FListEditor; }
    CheckGroup *checkGroup() const { return FCheckGroup; }
    HtmlText *titleText() const { return FHtmlTextTitle; }
    HtmlText *selectCommentText() const { return FHtmlTextSelectComment; }
    HtmlText *commentText() const { return FHtmlTextComment; }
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

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class TQlist;
    template<typename Comments, typename Answers, typename AnswerComments>
    void loadContent(Comments getComment, Answers setAnswers, AnswerComments getAnswerComments);
    void BuildQItem();
    void joinPanel();
    void AdjustListEditorHeight();
    void IniListEditor(AnswerListView *aLE);
    void OnPanelClick();
    void OnListEditorClick();
    void OnListEditorItemClick(int AItemIndex);
    void showSelectComment(const QString &html);

    DatabaseConnection *FConnection = nullptr;
    TQuestionType FQType = qtNone;
    TQ FQ;
    AnswerListView *FListEditor = nullptr;
    CheckGroup *FCheckGroup = nullptr;
    HtmlText *FHtmlTextTitle = nullptr;
    HtmlText *FHtmlTextSelectComment = nullptr;
    HtmlText *FHtmlTextComment = nullptr;
};
