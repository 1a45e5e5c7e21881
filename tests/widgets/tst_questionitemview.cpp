/*
 * Exercises TQitem, which shows one question as a foldable panel: a title, then an answer list or
 * a check group, then the chosen answer's comment and a comment text. Items are built three ways:
 * from bank records fetched by GetQ, from a bare question type and title, or from a record plus a
 * database connection. The tests check the list height derived from label length and the
 * top-to-bottom order of the children. They also check that the item ends 35 pixels below its
 * comment, what clicks and keys do, and that a failed database build leaves no child behind.
 * initTestCase installs font substitutions before any item is measured.
 */
#include "answerlistview.h"
#include "checkgroup.h"
#include "colors.h"
#include "databasesource.h"
#include "errors.h"
#include "fonts.h"
#include "htmltext.h"
#include "questionbank.h"
#include "questionitemview.h"
#include "testutils.h"

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Each private slot is one Qt Test case. A slot ending in _data fills the table that its namesake
// runs once per row.
class TestQitem : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void answerListHeightFromTheBank_data();
    void answerListHeightFromTheBank();
    void heightRule_data();
    void heightRule();
    void heightRuleOverflowRaises();
    void panelEndsBelowTheComment();
    void builtFromARecord();
    void bareItems_data();
    void bareItems();
    void panelClicksFoldAndUnfold();
    void clickOnTheChoicesKeepsThePanelOpen();
    void answerClicks_data();
    void answerClicks();
    void titleIsTheHeader();
    void fromTheDatabase();
    void databaseErrorLeavesNothingBehind();
    void keyboardAndScreenReader();

private:
    // Temporary directory for the SQLite files that the database tests write. initTestCase checks
    // that it was created, so a failure there stops the run before any of those tests.
    QTemporaryDir m_dir;
};

namespace {
// Loads bank question id through GetQ, then overrides its role set and title. A missing id aborts
// the whole test binary with qFatal, because every caller needs a real record. The "Question 1
// [id]" title is what Title and the header text later echo back.
TQ bankRecord(qint32 id, TQroleSet roles = kDefaultRoleSet) {
    TQ q;
    q.QID = id;
    if (!GetQ(q))
        qFatal("question %d missing from the bank", id);
    q.RoleSet = roles;
    q.QTitle = QStringLiteral("Question 1 [%1]").arg(id);
    return q;
}

// Clicks the centre of the answer at index in the item's list editor. An empty answer rect means
// the answer has no place in the view, and the check fails before any click is sent.
void clickChip(TQitem &item, int index) {
    AnswerListView *list = item.listEditor();
    QVERIFY(!list->answerRect(index).isEmpty());
    QTest::mouseClick(list, Qt::LeftButton, {}, list->answerRect(index).center());
}
} // namespace

// The font substitutions come first, so every later height measurement uses the same substituted
// fonts.
void TestQitem::initTestCase() {
    installFontSubstitutions();
    QVERIFY(m_dir.isValid());
}

// Each row pairs a bank question with its answer count and the list height its label length should
// give. Under the band rule in heightRule, 178 characters lie in the fifth 40-character band, so 5
// × 45 = 225. Likewise 122 characters lie in the fourth band, giving 180.
void TestQitem::answerListHeightFromTheBank_data() {
    QTest::addColumn<int>("questionId");
    QTest::addColumn<int>("answers");
    QTest::addColumn<int>("height");
    QTest::addRow("question 10, 31 characters") << 10 << 4 << 45;
    QTest::addRow("question 11, 178 characters") << 11 << 6 << 225;
    QTest::addRow("question 12, 107 characters") << 12 << 3 << 135;
    QTest::addRow("question 17, 122 characters") << 17 << 3 << 180;
}

// The answer model and the view must agree on the count, and the view's computed listHeight must
// also be its actual height. contentHeight not above that height means no answer is clipped.
void TestQitem::answerListHeightFromTheBank() {
    QFETCH(int, questionId);
    QFETCH(int, answers);
    QFETCH(int, height);
    TQitem item(nullptr, bankRecord(questionId));
    QCOMPARE(item.answers()->itemCount(), answers);
    QCOMPARE(item.listEditor()->answerCount(), answers);
    QCOMPARE(item.listEditor()->listHeight(), height);
    QCOMPARE(item.listEditor()->height(), height);
    QVERIFY(item.listEditor()->contentHeight() <= height); // every answer shows
}

// Boundary rows for the rule: 39 and 40 straddle the first band edge, and 79 and 80 the second. An
// empty list still gets one 45-pixel row.
void TestQitem::heightRule_data() {
    QTest::addColumn<int>("labelTotal");
    QTest::addColumn<int>("height");
    QTest::addRow("no answers") << 0 << 45;
    QTest::addRow("39") << 39 << 45;
    QTest::addRow("40") << 40 << 90;
    QTest::addRow("79") << 79 << 90;
    QTest::addRow("80") << 80 << 135;
}

void TestQitem::heightRule() {
    QFETCH(int, labelTotal);
    QFETCH(int, height);
    QCOMPARE(TQitem::listEditorHeightFor(labelTotal), height);
}

// Under the band rule, 2,000,000,000 characters make 50,000,001 rows. Times 45, that is far past
// the largest int, so listEditorHeightFor must throw OverflowError rather than return a wrapped
// value.
void TestQitem::heightRuleOverflowRaises() {
    QVERIFY_THROWS_EXCEPTION(OverflowError, TQitem::listEditorHeightFor(2'000'000'000));
}

// The items are never shown, so the geometry checked here comes from what construction lays out,
// without any show event.
void TestQitem::panelEndsBelowTheComment() {
    for (qint32 id : {10, 11, 12, 17}) {
        TQitem item(nullptr, bankRecord(id));
        const HtmlText *comment = item.commentText();
        QCOMPARE(item.height(), comment->y() + comment->height() + 35);
        // The comment is laid out at its width: its height is what its text needs.
        QCOMPARE(comment->height(), comment->heightForWidth(comment->width()));
        // Children stand in their order, top to bottom.
        QVERIFY(item.titleText()->y() < item.listEditor()->y());
        // QRect::bottom is the last row inside the rect. So a bottom strictly less than the next
        // child's y means the two children do not overlap.
        QVERIFY(item.listEditor()->geometry().bottom() < item.selectCommentText()->y());
        QVERIFY(item.selectCommentText()->geometry().bottom() < comment->y());
    }
}

// The record is copied before construction and compared afterwards, so any write through the
// constructor's argument would make the check fail.
void TestQitem::builtFromARecord() {
    const TQ record = bankRecord(10);
    const TQ before = record;
    TQitem item(nullptr, record);
    QCOMPARE(record, before); // the caller's record is not touched
    QCOMPARE(item.question().Role, QStringLiteral("1,3,4,5"));
    QCOMPARE(item.questionType(), qtRadio);
    QCOMPARE(item.Title(), QStringLiteral("Question 1 [10]"));
    QCOMPARE(item.titleHtml(), record.txtfHTML);
    // The comment is checked only by its prefix, then against the question's own htmlTextC.
    // Together these show that the item displays that field unchanged.
    QVERIFY(item.commentHtml().startsWith(u"<FONT face=\"Segoe UI\" size=\"12\">A short"_qs));
    QCOMPARE(item.commentHtml(), item.question().htmlTextC);
    QCOMPARE(item.selectCommentHtml(), QString());
    // Built without a connection and as a radio question, the item has no connection and no check
    // group, and it starts expanded.
    QCOMPARE(item.Connection(), nullptr);
    QCOMPARE(item.checkGroup(), nullptr);
    QCOMPARE(item.ExpandState(), pesExpanded);

    // A question without comments for the roles shows an empty comment, not the first sentence.
    TQitem none(nullptr, bankRecord(12, TQroleSet{qrPatient}));
    QCOMPARE(none.commentHtml(), QString());
}

// Only qtRadio gets a list editor and only qtMulti gets a check group. qtNone and qtBoolean get
// neither.
void TestQitem::bareItems_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("hasList");
    QTest::addColumn<bool>("hasCheckGroup");
    QTest::addRow("qtNone") << int(qtNone) << false << false;
    QTest::addRow("qtRadio") << int(qtRadio) << true << false;
    QTest::addRow("qtMulti") << int(qtMulti) << false << true;
    QTest::addRow("qtBoolean") << int(qtBoolean) << false << false;
}

// A bare item holds an empty TQ record, yet it still shows placeholder title, select-comment and
// comment texts. It keeps the same 35-pixel end below the comment as a bank item.
void TestQitem::bareItems() {
    QFETCH(int, type);
    QFETCH(bool, hasList);
    QFETCH(bool, hasCheckGroup);
    TQitem item(nullptr, TQuestionType(type), QStringLiteral("Bare"));
    QCOMPARE(item.Title(), QStringLiteral("Bare"));
    QCOMPARE(item.questionType(), TQuestionType(type));
    QCOMPARE(item.question(), TQ());
    QCOMPARE(item.titleHtml(), QStringLiteral("<b>Question text</b><br>&nbsp;"));
    QCOMPARE(item.selectCommentHtml(), QStringLiteral("Select Comment"));
    QCOMPARE(item.commentHtml(), kInitialCommentSentence.toString());
    QCOMPARE(item.commentHtml().size(), 165);
    QCOMPARE(item.listEditor() != nullptr, hasList);
    QCOMPARE(item.checkGroup() != nullptr, hasCheckGroup);
    QCOMPARE(item.height(), item.commentText()->y() + item.commentText()->height() + 35);
    // A bare radio list holds one placeholder answer, "item01" with data integer 1, placed between
    // the title and the select-comment text.
    if (hasList) {
        const AnswerListView *list = item.listEditor();
        QCOMPARE(item.answers()->items(), (QList<AnswerItem>{{"item01", "01", 1, QString(), 0}}));
        QCOMPARE(list->height(), 89);
        QVERIFY(item.titleText()->y() < list->y() && list->y() < item.selectCommentText()->y());
    }
    if (hasCheckGroup) {
        const CheckGroup *group = item.checkGroup();
        // The check group may exist with no children at all, or with children none of which is a
        // widget. Either case passes.
        QVERIFY(group->children().isEmpty() || group->findChildren<QWidget *>().isEmpty());
        QVERIFY(item.titleText()->y() < group->y() && group->y() < item.selectCommentText()->y());
    }
}

// Two header clicks step through collapsed, then expanded. Each step checks the header fill and
// font colours for that state. A collapsed item shrinks to the header height, and expanding
// restores exactly the height measured before.
void TestQitem::panelClicksFoldAndUnfold() {
    TQitem item(nullptr, bankRecord(11));
    item.show();
    QVERIFY(QTest::qWaitForWindowExposed(&item));
    const int expandedHeight = item.height();
    struct Step {
        PanelExpandState state;
        Colors::ColorValue fill;
        Colors::ColorValue font;
    };
    const Step steps[] = {{pesCollapsed, Colors::clSilver, Colors::clWindowText},
                          {pesExpanded, Colors::clBlue, Colors::clWhite}};
    for (const Step &step : steps) {
        QTest::mouseClick(item.headerWidget(), Qt::LeftButton);
        QCOMPARE(item.ExpandState(), step.state);
        QCOMPARE(item.headerFillColor(), Colors::toQColor(step.fill));
        QCOMPARE(item.headerFontColor(), Colors::toQColor(step.font));
        QCOMPARE(item.height(), step.state == pesCollapsed ? item.headerHeight() : expandedHeight);
    }
    // A click on a text is the text's own; one in the panel's space below the comment folds it.
    QTest::mouseClick(item.commentText(), Qt::LeftButton);
    QTest::mouseClick(item.titleText(), Qt::LeftButton);
    QCOMPARE(item.ExpandState(), pesExpanded);
    // The click lands 5 pixels above the bottom edge. That point lies inside the 35-pixel margin
    // below the comment, so it belongs to the panel itself.
    QTest::mouseClick(&item, Qt::LeftButton, {}, QPoint(item.width() / 2, item.height() - 5));
    QCOMPARE(item.ExpandState(), pesCollapsed);
}

// Clicks at the group's centre and near its top-left corner must both be taken by the check group.
// Neither may reach the panel as a fold.
void TestQitem::clickOnTheChoicesKeepsThePanelOpen() {
    TQitem item(nullptr, qtMulti, QStringLiteral("Choices"));
    item.show();
    QVERIFY(QTest::qWaitForWindowExposed(&item));
    CheckGroup *group = item.checkGroup();
    QVERIFY(group->isVisible() && !group->rect().isEmpty());
    for (const QPoint &at : {group->rect().center(), QPoint(2, 2)}) {
        QTest::mouseClick(group, Qt::LeftButton, {}, at);
        QCOMPARE(item.ExpandState(), pesExpanded);
        QVERIFY(group->isVisible());
    }
    // The panel itself still folds on a click of its own.
    QTest::mouseClick(&item, Qt::LeftButton, {}, QPoint(item.width() / 2, item.height() - 5));
    QCOMPARE(item.ExpandState(), pesCollapsed);
}

// The expected column is the select-comment html after the click. An empty string means no comment
// is shown.
void TestQitem::answerClicks_data() {
    QTest::addColumn<int>("questionId");
    QTest::addColumn<int>("answer"); // -1: beside all answers
    QTest::addColumn<QString>("expected");
    QTest::addRow("answer with a comment")
        << 10 << 2
        << u"<FONT face=\"Segoe UI\" size=\"12\" color=\"#D604FF\">Not TLOC! PNES = psychogenic "
           u"non-epileptic seizures; PPS = psychogenic pseudosyncope</FONT> "_qs;
    QTest::addRow("answer without a comment") << 11 << 2 << QString();
    QTest::addRow("beside all answers") << 10 << -1 << QString();
}

// Answer 0 is clicked first, so the select-comment text holds that answer's DataString. The second
// click must then replace it, with an empty string when the answer has no comment or the click
// misses every answer.
void TestQitem::answerClicks() {
    QFETCH(int, questionId);
    QFETCH(int, answer);
    QFETCH(QString, expected);
    TQitem item(nullptr, bankRecord(questionId));
    item.show();
    QVERIFY(QTest::qWaitForWindowExposed(&item));
    clickChip(item, 0); // leave some other text first
    QCOMPARE(item.selectCommentHtml(), item.answers()->items()[0].DataString);
    if (answer >= 0) {
        clickChip(item, answer);
    } else {
        AnswerListView *list = item.listEditor();
        // A point 3 pixels in from the list's bottom-right corner is first checked to hit no
        // answer, and only then clicked.
        const QPoint corner(list->width() - 3, list->height() - 3);
        QCOMPARE(list->answerAt(corner), -1);
        QTest::mouseClick(list, Qt::LeftButton, {}, corner);
    }
    QCOMPARE(item.selectCommentHtml(), expected);
    // The item still ends below its comment text, whatever the answer's comment took.
    QTRY_COMPARE(item.height(), item.commentText()->y() + item.commentText()->height() + 35);
    QCOMPARE(item.ExpandState(), pesExpanded); // an answer click does not fold the panel
}

// setTitle changes the shown title and the header text, but not the QTitle stored in the item's
// question record.
void TestQitem::titleIsTheHeader() {
    TQitem item(nullptr, bankRecord(12));
    item.setTitle(QStringLiteral("Renamed"));
    QCOMPARE(item.Title(), QStringLiteral("Renamed"));
    QCOMPARE(item.headerText(), QStringLiteral("Renamed"));
    QCOMPARE(item.question().QTitle, QStringLiteral("Question 1 [12]"));
}

// The fixture database is written into the temporary directory, and question 500 is loaded through
// the connection. The item is then built with that connection, so its title, comment and answers
// come from the database.
void TestQitem::fromTheDatabase() {
    const QString path = m_dir.filePath(QStringLiteral("item.db"));
    QVERIFY(writeFixtureDatabase(path));
    auto connection = DatabaseConnection::open(QStringLiteral("sqlite:") + path);
    TQ q;
    q.QID = 500;
    QVERIFY(GetQ(q, *connection));
    q.RoleSet = TQroleSet{qrMedical};
    q.QTitle = QStringLiteral("Question 1 [500]");
    TQitem item(nullptr, q, connection.get());
    QCOMPARE(item.Connection(), connection.get());
    QCOMPARE(item.question().Role, QStringLiteral("4"));
    QCOMPARE(item.titleHtml(), QStringLiteral("<b>Database five hundred</b>"));
    QCOMPARE(item.commentHtml(), QStringLiteral("Comment from the database"));
    QCOMPARE(item.answers()->itemCount(), 2);
    QCOMPARE(item.answers()->items()[0].DataString,
             QStringLiteral("Yes comment from the database"));
    // A single 45-pixel row holds both answers, so under the band rule their labels total fewer
    // than 40 characters.
    QCOMPARE(item.listEditor()->height(), 45);

    item.setConnection(nullptr); // changes nothing shown
    QCOMPARE(item.commentHtml(), QStringLiteral("Comment from the database"));

    // The same record built with a null connection must throw InputError.
    QVERIFY_THROWS_EXCEPTION(InputError, TQitem(nullptr, q, nullptr));
}

// The fixture is written without comments, so building an item with that connection throws
// DatabaseError. The item is being created as a child of owner. Afterwards, neither owner's
// children nor its top-aligned list may keep any part of it.
void TestQitem::databaseErrorLeavesNothingBehind() {
    const QString path = m_dir.filePath(QStringLiteral("broken.db"));
    QVERIFY(writeFixtureDatabase(path, /*withComments=*/false));
    auto connection = DatabaseConnection::open(QStringLiteral("sqlite:") + path);
    TQ q;
    q.QID = 500;
    QVERIFY(GetQ(q, *connection));
    q.RoleSet = kDefaultRoleSet;
    FoldablePanel owner;
    QVERIFY_THROWS_EXCEPTION(DatabaseError, new TQitem(&owner, q, connection.get()));
    QVERIFY(owner.findChildren<TQitem *>().isEmpty());
    QVERIFY(owner.topAlignedChildren().isEmpty());
}

// Focus starts on the header, whose accessible name is the item title. Each Tab keeps focus on the
// list editor and moves its current index by one. After the loop over question 10's four answers,
// the current answer is index 3, which Space then picks.
void TestQitem::keyboardAndScreenReader() {
    TQitem item(nullptr, bankRecord(10));
    item.show();
    QVERIFY(QTest::qWaitForWindowExposed(&item));
    QWidget *header = item.headerWidget();
    header->setFocus();
    QTRY_VERIFY(header->hasFocus());
    QCOMPARE(QAccessible::queryAccessibleInterface(header)->text(QAccessible::Name),
             QStringLiteral("Question 1 [10]"));

    // Tab goes from the header through every answer.
    for (int i = 0; i < item.answers()->itemCount(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), item.listEditor());
        QCOMPARE(item.listEditor()->currentIndex(), i);
    }
    // Space on an answer shows its comment, which a screen reader can read.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(item.selectCommentHtml(), item.answers()->items()[3].DataString);
    QAccessibleInterface *comment = QAccessible::queryAccessibleInterface(item.selectCommentText());
    QVERIFY(comment->text(QAccessible::Name).startsWith(QStringLiteral("Not TLOC! PNES or PPS")));
    // The title's accessible name must contain no '<', so markup does not reach a screen reader.
    QVERIFY(!QAccessible::queryAccessibleInterface(item.titleText())
                 ->text(QAccessible::Name)
                 .contains(QLatin1Char('<')));

    // Space on the header folds the panel; the answers then take no focus.
    header->setFocus();
    QTRY_VERIFY(header->hasFocus());
    QTest::keyClick(header, Qt::Key_Space);
    QCOMPARE(item.ExpandState(), pesCollapsed);
    // isVisibleTo the item turns false once the panel folds, which is why the answers can no
    // longer take focus.
    QVERIFY(!item.listEditor()->isVisibleTo(&item));
    QTest::keyClick(header, Qt::Key_Return);
    QCOMPARE(item.ExpandState(), pesExpanded);
}

QTEST_MAIN(TestQitem)
#include "tst_questionitemview.moc"
