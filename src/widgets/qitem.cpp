#include "qitem.h"

#include "answerlistview.h"
#include "checkedint.h"
#include "checkgroup.h"
#include "colors.h"
#include "databasesource.h"
#include "errors.h"
#include "fonts.h"
#include "htmltext.h"
#include "questionbank.h"

#include <QResizeEvent>

namespace {
// The width of an item that no section holds: the section's width in the default window.
constexpr int kDefaultItemWidth = 447;
constexpr int kInitialItemHeight = 655;
constexpr int kInitialListHeight = 89;
constexpr int kSpaceBelowComment = 35;
const QMargins kTextMargins(3, 3, 3, 3);
const QMargins kSelectCommentMargins(5, 0, 3, 0);

DatabaseConnection &requireConnection(DatabaseConnection *connection) {
    if (!connection)
        throw InputError(QStringLiteral(
            "A question item was asked to read from the database without a connection."));
    return *connection;
}
} // namespace

TQitem::TQitem(QWidget *aOwner, TQuestionType aQuestionType, const QString &aTitle)
    : FoldablePanel(aOwner) {
    FQType = aQuestionType;
    setTitle(aTitle);
    BuildQItem();
    AdjustPanelHeight();
    joinPanel();
}

TQitem::TQitem(QWidget *aOwner, const TQ &aQ, DatabaseConnection *aConnection)
    : FoldablePanel(aOwner)
    , FQ(aQ) {
    FQType = questionTypeOf(FQ.QtID);
    FConnection = &requireConnection(aConnection);
    DatabaseConnection &db = *FConnection;
    loadContent([&db](TQ &q) { return GetQComment(q, db); },
                [&db](qint32 id, AnswerList &l) { return SetQListEditorItems(id, l, db); },
                [&db](TQ &q, AnswerList &l) { return GetQListEditorComments(q, l, db); });
}

TQitem::TQitem(QWidget *aOwner, const TQ &aQ)
    : FoldablePanel(aOwner)
    , FQ(aQ) {
    FQType = questionTypeOf(FQ.QtID);
    loadContent([](TQ &q) { return GetQComment(q); },
                [](qint32 id, AnswerList &l) { return SetQListEditorItems(id, l); },
                [](TQ &q, AnswerList &l) { return GetQListEditorComments(q, l); });
}

TQitem::~TQitem() = default;

// The steps both record constructors share; the role string comes before any lookup because the
// database source filters comments by it.
template<typename Comments, typename Answers, typename AnswerComments>
void TQitem::loadContent(Comments getComment, Answers setAnswers,
                         AnswerComments getAnswerComments) {
    setTitle(FQ.QTitle);
    BuildQItem();
    FQ.Role = CreateQRoleString(FQ.RoleSet);
    FHtmlTextTitle->setText(FQ.txtfHTML);
    if (getComment(FQ))
        FHtmlTextComment->setText(FQ.htmlTextC);
    if (FQType == qtRadio) {
        setAnswers(FQ.QID, *FListEditor);
        AdjustListEditorHeight();
        getAnswerComments(FQ, *FListEditor);
        FHtmlTextSelectComment->setText(QString());
    }
    AdjustPanelHeight();
    joinPanel();
}

// Stacks the finished item in its panel, which shows it. Items built one after another in a
// long section would otherwise each queue their children's show and layout events while the
// queue grows, and Qt searches that queue on every new event: the section would build in
// quadratic time.
void TQitem::joinPanel() {
    if (auto *panel = qobject_cast<FoldablePanel *>(parentWidget()))
        panel->addTopAligned(this);
}

QString TQitem::Title() const {
    return headerText();
}

void TQitem::setTitle(const QString &Value) {
    setHeaderText(Value);
}

QString TQitem::titleHtml() const {
    return FHtmlTextTitle->text();
}

QString TQitem::selectCommentHtml() const {
    return FHtmlTextSelectComment->text();
}

QString TQitem::commentHtml() const {
    return FHtmlTextComment->text();
}

QString TQitem::CreateQRoleString(TQroleSet aQRoleSet) {
    return ::CreateQRoleString(aQRoleSet);
}

void TQitem::BuildQItem() {
    // The item joins its panel's stack once it is complete (joinPanel): until then it is not
    // shown, so building its children queues no repaints or layout requests for the window.
    if (auto *panel = qobject_cast<FoldablePanel *>(parentWidget()))
        resize(panel->width(), height());
    else
        resize(kDefaultItemWidth, height());
    setPanelHeight(kInitialItemHeight);
    connect(this, &FoldablePanel::clicked, this, &TQitem::OnPanelClick);
    setHeaderFillColor(Colors::toQColor(Colors::clBlue));
    setHeaderFontColor(Colors::toQColor(Colors::clWhite));
    setHeaderFont(Fonts::font(QStringLiteral("Segoe UI"), 14, true));
    setHeaderFocusable(true);

    const QColor windowText = Colors::toQColor(Colors::clWindowText);
    const QString segoe = QStringLiteral("Segoe UI");

    FHtmlTextTitle = new HtmlText(this);
    FHtmlTextTitle->resize(FHtmlTextTitle->width(), 35);
    FHtmlTextTitle->setFont(Fonts::font(segoe, 16, false));
    FHtmlTextTitle->setTextColor(windowText);
    FHtmlTextTitle->setAutoSize(true);
    FHtmlTextTitle->setFill(HtmlText::FillKind::Gradient, Colors::toQColor(Colors::clWindow),
                            Colors::toQColor(Colors::clSkyBlue));
    FHtmlTextTitle->setText(QStringLiteral("<b>Question text</b><br>&nbsp;"));
    FHtmlTextTitle->setAccessibleDescription(tr("Question"));
    addTopAligned(FHtmlTextTitle, kTextMargins);

    if (FQType == qtRadio) {
        FListEditor = new AnswerListView(this);
        addTopAligned(FListEditor);
        FListEditor->setListHeight(kInitialListHeight);
        FListEditor->setSpacing(12, 8);
        FListEditor->setItemFont(Fonts::font(QStringLiteral("Segoe UI Semibold"), 16, true));
        FListEditor->setItemTextColor(windowText);
        connect(FListEditor, &AnswerListView::itemClicked, this, &TQitem::OnListEditorItemClick);
        connect(FListEditor, &AnswerListView::clicked, this, &TQitem::OnListEditorClick);
        IniListEditor(FListEditor);
    } else if (FQType == qtMulti) {
        FCheckGroup = new CheckGroup(this);
        FCheckGroup->resize(FCheckGroup->width(), 40);
        addTopAligned(FCheckGroup);
    }

    FHtmlTextSelectComment = new HtmlText(this);
    FHtmlTextSelectComment->resize(FHtmlTextSelectComment->width(), 35);
    FHtmlTextSelectComment->setFont(Fonts::font(segoe, 13, true));
    FHtmlTextSelectComment->setTextColor(windowText);
    FHtmlTextSelectComment->setAutoSize(true);
    FHtmlTextSelectComment->setText(QStringLiteral("Select Comment"));
    FHtmlTextSelectComment->setAccessibleDescription(tr("Comment on the chosen answer"));
    addTopAligned(FHtmlTextSelectComment, kSelectCommentMargins);

    FHtmlTextComment = new HtmlText(this);
    FHtmlTextComment->resize(FHtmlTextComment->width(), 64);
    FHtmlTextComment->setFont(Fonts::font(segoe, 16, false));
    FHtmlTextComment->setTextColor(windowText);
    FHtmlTextComment->setAutoSize(true);
    FHtmlTextComment->setText(kInitialCommentSentence.toString());
    FHtmlTextComment->setAccessibleDescription(tr("Comments"));
    addTopAligned(FHtmlTextComment, kTextMargins);
}

qint32 TQitem::listEditorHeightFor(qint32 labelLengthTotal) {
    return Checked::mul(Checked::add(labelLengthTotal / 40, 1), 45);
}

void TQitem::AdjustListEditorHeight() {
    qint32 total = 0;
    for (qint32 i = 0; i < FListEditor->itemCount(); ++i)
        total = Checked::add(total, FListEditor->item(i).Tag);
    FListEditor->setListHeight(listEditorHeightFor(total));
}

void TQitem::AdjustPanelHeight() {
    if (!FHtmlTextComment) // still being built
        return;
    ensureLayout();
    setPanelHeight(Checked::add(Checked::add(FHtmlTextComment->y(), FHtmlTextComment->height()),
                                kSpaceBelowComment));
}

void TQitem::IniListEditor(AnswerListView *aLE) {
    aLE->clearItems();
    AnswerListUpdate update(*aLE);
    AnswerItem &placeholder = aLE->addItem();
    placeholder.Text = QStringLiteral("item01");
    placeholder.Value = QStringLiteral("01");
    placeholder.DataInteger = 1;
}

void TQitem::OnPanelClick() {
    if (ExpandState() == pesCollapsed) {
        Expand();
        setHeaderFillColor(Colors::toQColor(Colors::clBlue));
        setHeaderFontColor(Colors::toQColor(Colors::clWhite));
    } else {
        Collapse();
        setHeaderFillColor(Colors::toQColor(Colors::clSilver));
        setHeaderFontColor(Colors::toQColor(Colors::clWindowText));
    }
}

void TQitem::OnListEditorClick() {
    showSelectComment(QString());
}

void TQitem::OnListEditorItemClick(int AItemIndex) {
    showSelectComment(FListEditor->item(AItemIndex).DataString);
}

// The answer's comment may need more lines than the last one; the item grows with it so that
// nothing below is cut off.
void TQitem::showSelectComment(const QString &html) {
    FHtmlTextSelectComment->setText(html);
    AdjustPanelHeight();
}

void TQitem::resizeEvent(QResizeEvent *event) {
    FoldablePanel::resizeEvent(event);
    // Texts wrap differently at a new width; keep the item fitted to them.
    if (event->oldSize().width() >= 0 && event->size().width() != event->oldSize().width())
        AdjustPanelHeight();
}
