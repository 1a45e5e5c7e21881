#include "questionitemview.h"

#include "answerlist.h"
#include "answerlistview.h"
#include "checkedint.h"
#include "checkgroup.h"
#include "colors.h"
#include "databasesource.h"
#include "errorreporting.h"
#include "errors.h"
#include "fonts.h"
#include "htmltext.h"
#include "questionbank.h"

#include <QResizeEvent>

namespace {
// The width of an item that no section holds: the section's width in the default window.
constexpr int kDefaultItemWidth = 447;
constexpr int kHeaderFontSize = 14;
constexpr int kInitialItemHeight = 655;
constexpr int kInitialListHeight = 89;
constexpr int kSpaceBelowComment = 35;
// Texts keep a readable line in a wide window; answers and the header use the full width.
constexpr int kTextMeasure = 90;
const QMargins kTextMargins(3, 3, 3, 3);
const QMargins kSelectCommentMargins(5, 0, 3, 0);
// What the comment line below the answers shows before an answer is chosen.
constexpr QStringView kSelectCommentPrompt = u"Select Comment";

QuestionData loadFromDatabase(const TQ &q, DatabaseConnection *connection) {
    if (!connection)
        throw InputError(QStringLiteral(
            "A question item was asked to read from the database without a connection."));
    DatabaseSource source(*connection);
    return loadQuestionContent(source, q);
}
} // namespace

TQitem::TQitem(QWidget *aOwner, TQuestionType aQuestionType, const QString &aTitle)
    : TQitem(aOwner, bareQuestion(aQuestionType, aTitle)) {}

TQitem::TQitem(QWidget *aOwner, const TQ &aQ, DatabaseConnection *aConnection)
    : TQitem(aOwner, loadFromDatabase(aQ, aConnection)) {
    m_connection = aConnection;
}

TQitem::TQitem(QWidget *aOwner, const TQ &aQ)
    : TQitem(aOwner, aQ, QuestionBank::instance()) {}

TQitem::TQitem(QWidget *aOwner, const TQ &aQ, QuestionSource &aSource)
    : TQitem(aOwner, loadQuestionContent(aSource, aQ)) {}

TQitem::TQitem(QWidget *aOwner, const QuestionData &aQuestion)
    : FoldablePanel(aOwner)
    , m_questionType(aQuestion.type)
    , m_content(aQuestion) {
    setTitle(m_content.title);
    build();
    if (m_content.fromSource) {
        const ShownTexts shown = shownTexts(m_content);
        m_titleText->setText(shown.title);
        m_commentText->setText(shown.comment);
        if (m_answerList) {
            m_answers->setItems(m_content.answers);
            adjustAnswerListHeight();
            m_selectCommentText->setText(shown.selectComment);
        }
    }
    if (m_content.heading)
        makeHeading();
    AdjustPanelHeight();
    joinPanel();
}

TQitem::~TQitem() {
    // The answer list outlives this part of the item; its last signals reach no one.
    if (m_answerList)
        disconnect(m_answerList, nullptr, this, nullptr);
}

// A group's text over the questions after it: no header bar, answers, prompt or comments, and
// nothing to fold.
void TQitem::makeHeading() {
    setHeading(true);
    setHeaderFocusable(false);
    disconnect(this, &FoldablePanel::clicked, this, nullptr);
    m_titleText->setFont(Fonts::font(QStringLiteral("Segoe UI Semibold"), 18, true));
    m_titleText->setAccessibleDescription(tr("Heading"));
    for (HtmlText *text : {m_selectCommentText, m_commentText}) {
        text->setText(QString());
        text->hide();
    }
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

TQitem::ShownTexts TQitem::shownTexts(const QuestionData &question) {
    if (question.heading)
        return {question.titleHtml(), QString(), QString()};
    if (!question.fromSource) // what build() leaves
        return {question.titleHtml(), kSelectCommentPrompt.toString(),
                kInitialCommentSentence.toString()};
    return {question.titleHtml(),
            question.type == qtRadio ? question.selectCommentHtml()
                                     : kSelectCommentPrompt.toString(),
            question.commentHtml()};
}

QString TQitem::titleHtml() const {
    return m_titleText->text();
}

QString TQitem::selectCommentHtml() const {
    return m_selectCommentText->text();
}

QString TQitem::commentHtml() const {
    return m_commentText->text();
}

QString TQitem::CreateQRoleString(TQroleSet aQRoleSet) {
    return ::CreateQRoleString(aQRoleSet);
}

void TQitem::build() {
    // The item joins its panel's stack once it is complete (joinPanel): until then it is not
    // shown, so building its children queues no repaints or layout requests for the window.
    if (parentWidget())
        resize(parentWidget()->width(), height());
    else
        resize(kDefaultItemWidth, height());
    m_builtWidth = width();
    setPanelHeight(kInitialItemHeight);
    connect(this, &FoldablePanel::clicked, this,
            [this] { ErrorReporting::guarded([this] { toggle(); }); });
    setHeaderFillColor(Colors::toQColor(Colors::clBlue));
    setHeaderFontColor(Colors::toQColor(Colors::clWhite));
    setHeaderFont(Fonts::font(QStringLiteral("Segoe UI"), kHeaderFontSize, true));
    setHeaderFocusable(true);

    const QColor windowText = Colors::toQColor(Colors::clWindowText);
    const QString segoe = QStringLiteral("Segoe UI");

    m_titleText = new HtmlText(this);
    m_titleText->resize(m_titleText->width(), 35);
    m_titleText->setFont(Fonts::font(segoe, 16, false));
    m_titleText->setMeasure(kTextMeasure);
    m_titleText->setTextColor(windowText);
    m_titleText->setAutoSize(true);
    m_titleText->setFill(HtmlText::FillKind::Gradient, Colors::toQColor(Colors::clWindow),
                         Colors::toQColor(Colors::clSkyBlue));
    m_titleText->setText(m_content.titleHtml());
    m_titleText->setAccessibleDescription(tr("Question"));
    addTopAligned(m_titleText, kTextMargins);

    if (m_questionType == qtRadio) {
        m_answers = new AnswerList(this);
        m_answerList = new AnswerListView(this);
        m_answerList->setModel(m_answers);
        addTopAligned(m_answerList);
        m_answerList->setListHeight(kInitialListHeight);
        m_answerList->setSpacing(12, 8);
        m_answerList->setItemFont(Fonts::font(QStringLiteral("Segoe UI Semibold"), 16, true));
        m_answerList->setItemTextColor(windowText);
        connect(m_answerList, &AnswerListView::itemClicked, this,
                [this](int index) { ErrorReporting::guarded([&] { onAnswerClicked(index); }); });
        connect(m_answerList, &AnswerListView::clicked, this,
                [this] { ErrorReporting::guarded([this] { onAnswerListClicked(); }); });
        connect(m_answerList, &AnswerListView::chosenIndexChanged, this, &TQitem::answerChosen);
        initAnswerList();
    } else if (m_questionType == qtMulti) {
        m_checkGroup = new CheckGroup(this);
        m_checkGroup->resize(m_checkGroup->width(), 40);
        addTopAligned(m_checkGroup);
    }

    m_selectCommentText = new HtmlText(this);
    m_selectCommentText->resize(m_selectCommentText->width(), 35);
    m_selectCommentText->setFont(Fonts::font(segoe, 13, true));
    m_selectCommentText->setMeasure(kTextMeasure);
    m_selectCommentText->setTextColor(windowText);
    m_selectCommentText->setAutoSize(true);
    m_selectCommentText->setText(kSelectCommentPrompt.toString());
    m_selectCommentText->setAccessibleDescription(tr("Comment on the chosen answer"));
    addTopAligned(m_selectCommentText, kSelectCommentMargins);
    if (m_answerList) {
        m_answerList->setAccessibleLabel(m_titleText);
        m_answerList->setChoiceComment(m_selectCommentText);
    }

    m_commentText = new HtmlText(this);
    m_commentText->resize(m_commentText->width(), 64);
    m_commentText->setFont(Fonts::font(segoe, 16, false));
    m_commentText->setMeasure(kTextMeasure);
    m_commentText->setTextColor(windowText);
    m_commentText->setAutoSize(true);
    m_commentText->setText(kInitialCommentSentence.toString());
    m_commentText->setAccessibleDescription(tr("Comments"));
    addTopAligned(m_commentText, kTextMargins);
}

qint32 TQitem::listEditorHeightFor(qint32 labelLengthTotal) {
    return Checked::mul(Checked::add(labelLengthTotal / 40, 1), 45);
}

void TQitem::adjustAnswerListHeight() {
    m_fittedWidth = width();
    if (!m_answerList)
        return;
    if (width() != m_builtWidth || m_zoom != 1.0) {
        m_answerList->setListHeight(m_answerList->heightForChips(width()));
        return;
    }
    if (!m_content.fromSource) { // a bare item keeps the height it was made with
        m_answerList->setListHeight(kInitialListHeight);
        return;
    }
    qint32 total = 0;
    for (const AnswerItem &answer : m_answers->items())
        total = Checked::add(total, answer.Tag);
    m_answerList->setListHeight(listEditorHeightFor(total));
}

void TQitem::setZoom(qreal zoom) {
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    setHeaderFont(Fonts::font(QStringLiteral("Segoe UI"), qRound(kHeaderFontSize * zoom), true));
    for (HtmlText *text : {m_titleText, m_selectCommentText, m_commentText})
        text->setZoom(zoom);
    if (m_answerList)
        m_answerList->setZoom(zoom);
    adjustAnswerListHeight();
    AdjustPanelHeight();
}

void TQitem::AdjustPanelHeight() {
    if (!m_commentText) // still being built
        return;
    // A width given while the item was hidden has not been fitted yet.
    if (width() != m_fittedWidth)
        adjustAnswerListHeight();
    ensureLayout();
    const HtmlText *last = m_content.heading ? m_titleText : m_commentText;
    setPanelHeight(Checked::add(Checked::add(last->y(), last->height()),
                                m_content.heading ? kTextMargins.bottom() : kSpaceBelowComment));
}

void TQitem::initAnswerList() {
    m_answers->clearItems();
    AnswerListUpdate update(*m_answers);
    m_answers->addItem() = placeholderAnswer();
}

void TQitem::toggle() {
    if (m_content.heading) // a heading has nothing to fold
        return;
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

QString TQitem::accessibleTitle() const {
    if (m_content.heading)
        return m_titleText->plainText().simplified();
    const QString question = m_titleText ? m_titleText->plainText().simplified() : QString();
    return question.isEmpty() ? Title() : tr("%1: %2").arg(Title(), question);
}

int TQitem::chosenAnswer() const {
    return m_answerList ? m_answerList->chosenIndex() : -1;
}

void TQitem::chooseAnswer(int index) {
    if (!m_answerList)
        return;
    m_answerList->setChosenIndex(index);
    const int chosen = m_answerList->chosenIndex();
    showSelectComment(chosen >= 0 ? m_answers->items().value(chosen).DataString : QString());
}

void TQitem::onAnswerListClicked() {
    showSelectComment(QString());
}

void TQitem::onAnswerClicked(int index) {
    showSelectComment(m_answers->items().value(index).DataString);
}

// The answer's comment may need more lines than the last one; the item grows with it so that
// nothing below is cut off.
void TQitem::showSelectComment(const QString &html) {
    m_selectCommentText->setText(html);
    AdjustPanelHeight();
}

void TQitem::resizeEvent(QResizeEvent *event) {
    FoldablePanel::resizeEvent(event);
    // Texts wrap differently at a new width; keep the item fitted to them.
    // A width given while the item was hidden arrives with no old size. AdjustPanelHeight fits
    // the answer list to the new width first.
    if (event->size().width() != m_fittedWidth)
        ErrorReporting::guarded([this] { AdjustPanelHeight(); });
}
