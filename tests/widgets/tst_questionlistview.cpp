/*
 * Exercises TQlist, a scroll view whose main panel stacks TQitem panels for one section of
 * questions. Questions are added by bank id, by bare type or as QuestionData, or the whole section
 * is built from SectionData. Tests check that numbering skips unknown ids and headings, that the
 * main panel height stays at 100 plus the shown items' heights, and that each add picks its
 * database connection or question source. They also check that a failed add leaves items and
 * section data as they were, and cover conditional questions and what the section draws and how it
 * refits on resizing. Others count layout work, visited entries, events and live widgets, which
 * must grow linearly with section length.
 */
#include "answerlistview.h"
#include "errors.h"
#include "fonts.h"
#include "htmltext.h"
#include "panelstacklayout.h"
#include "questionbank.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "recordingsource.h"
#include "repeatedbanksection.h"
#include "testutils.h"

#include <QApplication>
#include <QMap>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

// Each private slot is one Qt Test case, and each _data slot supplies rows for its namesake.
class TestQlist : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void newList();
    void numberingSkipsUnknownIds();
    void addsByTypeKeepTheirTitle();
    void mainPanelHeightAfterEveryAdd();
    void itemsStackInOrderOfAdding();
    void connectionChosenAtEachAdd();
    void errorAppendsNothing();
    void sourceErrorKeepsTheQuestionsBefore_data();
    void sourceErrorKeepsTheQuestionsBefore();
    void sectionFromDataShowsTheSameQuestions();
    void destructionFreesEverything();
    void foldingKeepsTheSectionFitted();
    void screenShowsQuestionsBroughtIntoView();
    void resizingRewrapsAndRefits_data();
    void resizingRewrapsAndRefits();
    void renderedSectionShowsEverything();
    void wholeSectionKeepsItsDocumentsForTheDrawing();
    void layoutWorkGrowsLinearly_data();
    void layoutWorkGrowsLinearly();
    void buildCostGrowsLinearly_data();
    void buildCostGrowsLinearly();
    void questionsShowOnTheirConditions_data();
    void questionsShowOnTheirConditions();
    void headingIsNoQuestion();

private:
    // Holds the SQLite fixture files written by the database tests.
    QTemporaryDir m_dir;
};

namespace {
// Four bank ids used as the standard section. Added in order, they become Question 1 [10] through
// Question 4 [17].
const QList<qint32> kSection{10, 11, 12, 17};

// The bank with headings and conditions of the test's choosing, as a database's form tables give
// them.
class FormSource : public Fixtures::RecordingSource {
public:
    // Form entries keyed by QID. questionForm returns a default-constructed QuestionForm for any
    // id not inserted.
    QHash<qint32, QuestionForm> forms;
    // Returned as the questionnaire title. headingIsNoQuestion checks that the list keeps the
    // title it was given instead.
    QString title;
    QString questionnaireTitle() const override { return title; }
    QuestionForm questionForm(qint32 aQID) override { return forms.value(aQID); }
};

// A condition on the answer at `answer` (its position) of bank question `QID`.
struct ConditionAt {
    // Bank question whose chosen answer the condition looks at.
    qint32 QID = 0;
    EnableCondition::Operator op = EnableCondition::Operator::Equal;
    // The answer's position in the question's bank list, turned into the answer's DataInteger by
    // bankAnswerId before it enters a rule.
    int answer = 0;
    // Used by Exists: true asks that the question be answered, false that it not be.
    bool answered = true;
};

// Fills a fresh AnswerList with the bank's answers for QID and returns the DataInteger at
// position. position must lie within that question's answers.
qint32 bankAnswerId(qint32 QID, int position) {
    AnswerList answers;
    QuestionBank::instance().SetQListEditorItems(QID, answers);
    return answers.items().at(position).DataInteger;
}

// The items visited by all the layout passes of the section's panels so far.
qint64 layoutWork(const TQlist &list) {
    // findChildren searches recursively, so the layouts of nested item panels are summed along
    // with the main panel's.
    qint64 work = 0;
    for (const PanelStackLayout *stack : list.findChildren<PanelStackLayout *>())
        work += stack->visitedItems();
    return work;
}

// Adds every item's height, hidden or not. Tests with hidden items compute the shown heights
// separately.
qint32 sumOfItemHeights(const TQlist &list) {
    qint32 sum = 0;
    for (int i = 0; i < list.itemCount(); ++i)
        sum += list.item(i)->height();
    return sum;
}
} // namespace

void TestQlist::initTestCase() {
    installFontSubstitutions();
    QVERIFY(m_dir.isValid());
}

void TestQlist::newList() {
    TQlist list(nullptr, QStringLiteral("Section 01 - 4 Questions"));
    QCOMPARE(list.itemCount(), 0);
    QCOMPARE(list.Title(), QStringLiteral("Section 01 - 4 Questions"));
    // An empty section already reports a main panel height of 1034, before any item is added.
    QCOMPARE(list.panelMainHeight(), 1034);
    const FoldablePanel *panel = list.panelMain();
    QCOMPARE(panel->headerFillColor(), QColor(0, 0, 255));
    QCOMPARE(panel->headerFontColor(), QColor(255, 255, 255));
    QVERIFY(panel->headerFont().bold());
    QCOMPARE(panel->headerFont().pixelSize(), 16);
    QCOMPARE(panel->footerText(), QStringLiteral("Footer"));
    QVERIFY(!panel->footerVisible());
    // A rename must reach three places: Title, the panel's header text and the section data.
    list.setTitle(QStringLiteral("Renamed"));
    QCOMPARE(list.Title(), QStringLiteral("Renamed"));
    QCOMPARE(panel->headerText(), QStringLiteral("Renamed"));
    // Exports and printouts read the title from the section's data.
    QCOMPARE(list.section().title, QStringLiteral("Renamed"));
    // With tracking on, the scroll bar reports value changes while its slider is still being
    // dragged.
    QVERIFY(list.verticalScrollBar()->hasTracking());
}

// Id 4711 is not in the bank, so AddQitem returns -1, adds nothing and leaves the height
// unchanged. The next id still gets index 1 and title number 2, so numbers follow the items kept,
// not the ids tried.
void TestQlist::numberingSkipsUnknownIds() {
    TQlist list(nullptr, QStringLiteral("S"));
    QCOMPARE(list.AddQitem(10, kDefaultRoleSet), 0);
    const int height = list.panelMainHeight();
    QCOMPARE(list.AddQitem(4711, kDefaultRoleSet), -1);
    QCOMPARE(list.itemCount(), 1);
    QCOMPARE(list.panelMainHeight(), height);
    QCOMPARE(list.AddQitem(11, kDefaultRoleSet), 1);
    QCOMPARE(list.AddQitem(12, kDefaultRoleSet), 2);
    QCOMPARE(list.AddQitem(17, kDefaultRoleSet), 3);
    const QStringList names{"Question 1 [10]", "Question 2 [11]", "Question 3 [12]",
                            "Question 4 [17]"};
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(list.itemName(i), names[i]);
        QCOMPARE(list.item(i)->Title(), names[i]);
        QCOMPARE(list.item(i)->question().RoleSet, kDefaultRoleSet);
    }
    // Asking for index 4 among four items throws RangeError rather than returning null.
    QVERIFY_THROWS_EXCEPTION(RangeError, list.item(4));
}

// Adds by type keep the title given to them, and the same title twice gives two distinct items.
// The bank question after them gets title number 3.
void TestQlist::addsByTypeKeepTheirTitle() {
    TQlist list(nullptr, QStringLiteral("S"));
    QCOMPARE(list.AddQitem(qtMulti, QStringLiteral("Same")), 0);
    QCOMPARE(list.AddQitem(qtRadio, QStringLiteral("Same")), 1);
    QCOMPARE(list.AddQitem(12, kDefaultRoleSet), 2);
    QCOMPARE(list.itemName(0), QStringLiteral("Same"));
    QCOMPARE(list.itemName(1), QStringLiteral("Same"));
    QVERIFY(list.item(0) != list.item(1));
    QVERIFY(list.item(0)->checkGroup());
    QVERIFY(list.item(1)->listEditor());
    QCOMPARE(list.itemName(2), QStringLiteral("Question 3 [12]")); // counts the bare items
}

// After each add the main panel height must be exactly 100 plus the sum of item heights. With one
// item, that is 100 + item(0)->height(). The trailing bare item must follow the same rule.
void TestQlist::mainPanelHeightAfterEveryAdd() {
    TQlist list(nullptr, QStringLiteral("S"));
    for (qint32 id : kSection) {
        list.AddQitem(id, kDefaultRoleSet);
        QCOMPARE(list.panelMainHeight(), 100 + sumOfItemHeights(list));
        for (int i = 0; i < list.itemCount(); ++i) {
            const TQitem *item = list.item(i);
            QCOMPARE(item->height(), item->commentText()->y() + item->commentText()->height() + 35);
        }
    }
    list.AddQitem(qtNone, QStringLiteral("bare"));
    QCOMPARE(list.panelMainHeight(), 100 + sumOfItemHeights(list));
}

// ensureLayout runs any pending layout pass, so geometry can be read at once. Each item must start
// where the one before ended, beginning under the header, and span the viewport width.
void TestQlist::itemsStackInOrderOfAdding() {
    TQlist list(nullptr, QStringLiteral("S"));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    for (qint32 id : kSection)
        list.AddQitem(id, kDefaultRoleSet);
    list.AddQitem(qtMulti, QStringLiteral("last"));
    list.panelMain()->ensureLayout();
    int expectedTop = list.panelMain()->headerHeight();
    for (int i = 0; i < list.itemCount(); ++i) {
        const TQitem *item = list.item(i);
        QCOMPARE(item->y(), expectedTop);
        QCOMPARE(item->width(), list.viewport()->width());
        QVERIFY(item->isVisible());
        expectedTop += item->height();
    }
    QVERIFY(expectedTop <= list.panelMainHeight());
}

// Each add uses whatever connection is set at that moment. With it, 10 comes from the database and
// 12 is missing there. Without it, 10 comes from the bank and 500 is missing there. Items keep the
// connection they were built with, so item 1 stays without one.
void TestQlist::connectionChosenAtEachAdd() {
    const QString path = m_dir.filePath(QStringLiteral("list.db"));
    QVERIFY(writeFixtureDatabase(path));
    auto connection = DatabaseConnection::open(QStringLiteral("sqlite:") + path);
    TQlist list(nullptr, QStringLiteral("S"));

    list.setConnection(connection.get());
    QCOMPARE(list.AddQitem(10, TQroleSet{qrMedical}), 0);
    QCOMPARE(list.AddQitem(12, TQroleSet{qrMedical}), -1); // not in the database
    list.setConnection(nullptr);
    QCOMPARE(list.AddQitem(10, TQroleSet{qrMedical}), 1);
    QCOMPARE(list.AddQitem(500, TQroleSet{qrMedical}), -1); // not in the bank
    list.setConnection(connection.get());
    QCOMPARE(list.AddQitem(500, TQroleSet{qrMedical}), 2);

    QCOMPARE(list.item(0)->titleHtml(), QStringLiteral("<b>Database ten</b>"));
    QCOMPARE(list.item(0)->Connection(), connection.get());
    QCOMPARE(list.item(0)->answers()->itemCount(), 0); // the database has no answers for 10
    QVERIFY(list.item(1)->titleHtml().contains(QStringLiteral("duration")));
    QCOMPARE(list.item(1)->Connection(), nullptr);
    QCOMPARE(list.item(1)->answers()->itemCount(), 4);
    QCOMPARE(list.item(2)->commentHtml(), QStringLiteral("Comment from the database"));
    QCOMPARE(list.itemName(2), QStringLiteral("Question 3 [500]"));
}

// Questions 1 and 2 use lookups 1 to 8. Failing at 9 through 12 therefore hits each of question
// 3's four lookups in turn.
void TestQlist::sourceErrorKeepsTheQuestionsBefore_data() {
    QTest::addColumn<int>("failAt");
    // Each of the bank's questions takes four lookups: found, comments, answers, their comments.
    QTest::addRow("finding question 3") << 9;
    QTest::addRow("comments of question 3") << 10;
    QTest::addRow("answers of question 3") << 11;
    QTest::addRow("answer comments of question 3") << 12;
}

// An error while question 3 is loaded leaves questions 1 and 2 as they were, and the section's
// data holds exactly what is shown.
void TestQlist::sourceErrorKeepsTheQuestionsBefore() {
    QFETCH(int, failAt);
    // The source records every lookup it receives. The failing one is recorded too, so
    // calls.size() equals failAt after the throw.
    Fixtures::RecordingSource source(failAt);
    TQlist list(nullptr, QStringLiteral("S"));
    list.setSource(&source);
    QCOMPARE(&list.source(), &source);
    QCOMPARE(list.AddQitem(10, kDefaultRoleSet), 0);
    QCOMPARE(list.AddQitem(11, kDefaultRoleSet), 1);
    QVERIFY_THROWS_EXCEPTION(DatabaseError, list.AddQitem(12, kDefaultRoleSet));
    QCOMPARE(source.calls.size(), failAt);
    QCOMPARE(list.itemCount(), 2);
    // The section data and the panel's direct TQitem children must both stay at two, matching what
    // is shown.
    QCOMPARE(list.section().questions.size(), 2);
    QCOMPARE(list.panelMain()->findChildren<TQitem *>(Qt::FindDirectChildrenOnly).size(), 2);
    QCOMPARE(list.panelMainHeight(), sumOfItemHeights(list) + 100);
    // With the source cleared, adds go back to the bank, as the section's sourceKind shows.
    list.setSource(nullptr);
    QCOMPARE(list.AddQitem(12, kDefaultRoleSet), 2); // numbered on from the two that stayed
    QCOMPARE(list.item(2)->Title(), QStringLiteral("Question 3 [12]"));
    QCOMPARE(list.section().sourceKind, QuestionSource::Kind::Bank);
}

// The SectionData that loaded keeps, bare item included, rebuilds an equal list through the
// SectionData constructor. Titles, texts, heights and answers must then match item by item.
void TestQlist::sectionFromDataShowsTheSameQuestions() {
    TQlist loaded(nullptr, QStringLiteral("Section 01 - 4 Questions"));
    for (qint32 id : kSection)
        loaded.AddQitem(id, kDefaultRoleSet);
    loaded.AddQitem(qtMulti, QStringLiteral("Bare"));
    const SectionData &section = loaded.section();
    QCOMPARE(section.questions.size(), 5);
    QCOMPARE(section.roleSet, kDefaultRoleSet);

    TQlist copy(nullptr, section);
    QCOMPARE(copy.section(), section);
    QCOMPARE(copy.Title(), loaded.Title());
    QCOMPARE(copy.itemCount(), loaded.itemCount());
    for (int i = 0; i < copy.itemCount(); ++i) {
        QCOMPARE(copy.itemName(i), loaded.itemName(i));
        QCOMPARE(copy.item(i)->question(), loaded.item(i)->question());
        QCOMPARE(copy.item(i)->titleHtml(), loaded.item(i)->titleHtml());
        QCOMPARE(copy.item(i)->commentHtml(), loaded.item(i)->commentHtml());
        QCOMPARE(copy.item(i)->selectCommentHtml(), loaded.item(i)->selectCommentHtml());
        QCOMPARE(copy.item(i)->height(), loaded.item(i)->height());
        if (loaded.item(i)->answers())
            QCOMPARE(copy.item(i)->answers()->items(), loaded.item(i)->answers()->items());
    }
    QCOMPARE(copy.panelMainHeight(), loaded.panelMainHeight());
}

// The comment-less fixture makes adding 500 throw DatabaseError. No TQitem is left under the panel
// and the height stays. The next add, from the bank, is numbered 2.
void TestQlist::errorAppendsNothing() {
    const QString path = m_dir.filePath(QStringLiteral("broken.db"));
    QVERIFY(writeFixtureDatabase(path, /*withComments=*/false));
    auto connection = DatabaseConnection::open(QStringLiteral("sqlite:") + path);
    TQlist list(nullptr, QStringLiteral("S"));
    list.AddQitem(11, kDefaultRoleSet);
    const int height = list.panelMainHeight();
    list.setConnection(connection.get());
    QVERIFY_THROWS_EXCEPTION(DatabaseError, list.AddQitem(500, kDefaultRoleSet));
    QCOMPARE(list.itemCount(), 1);
    QCOMPARE(list.panelMain()->findChildren<TQitem *>().size(), 1);
    QCOMPARE(list.panelMainHeight(), height);
    list.setConnection(nullptr);
    QCOMPARE(list.AddQitem(12, kDefaultRoleSet), 1);
    QCOMPARE(list.itemName(1), QStringLiteral("Question 2 [12]"));
}

// QPointers on the panel and on every item's texts and list editor turn null only once those
// objects are destroyed. Deleting the list must destroy all of them and leave the owner with no
// QObject children.
void TestQlist::destructionFreesEverything() {
    QWidget owner;
    auto *list = new TQlist(&owner, QStringLiteral("S"));
    for (qint32 id : kSection)
        list->AddQitem(id, kDefaultRoleSet);
    QList<QPointer<QObject>> watched{list->panelMain()};
    for (int i = 0; i < list->itemCount(); ++i) {
        TQitem *item = list->item(i);
        watched << item << item->titleText() << item->selectCommentText() << item->commentText()
                << item->listEditor();
    }
    delete list;
    for (const QPointer<QObject> &object : watched)
        QVERIFY(object.isNull());
    QVERIFY(owner.findChildren<QObject *>().isEmpty());
}

// Collapsing the second item shrinks the section to 100 plus the new sum of heights, and moves the
// third item up to touch the second. QTRY_ lets the refit happen in later events. A second click
// restores the expanded height.
void TestQlist::foldingKeepsTheSectionFitted() {
    TQlist list(nullptr, QStringLiteral("S"));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    for (qint32 id : kSection)
        list.AddQitem(id, kDefaultRoleSet);
    const int expanded = list.panelMainHeight();
    TQitem *second = list.item(1);
    QTest::mouseClick(second->headerWidget(), Qt::LeftButton);
    QCOMPARE(second->ExpandState(), pesCollapsed);
    QTRY_COMPARE(list.panelMainHeight(), 100 + sumOfItemHeights(list));
    QVERIFY(list.panelMainHeight() < expanded);
    QTRY_COMPARE(list.item(2)->y(), second->y() + second->height());
    QTest::mouseClick(second->headerWidget(), Qt::LeftButton);
    QTRY_COMPARE(list.panelMainHeight(), expanded);
}

// What reaches the screen (the window's backing store) is what the section draws, for questions
// shown far below the view and then scrolled, or moved by a fold, into it.
void TestQlist::screenShowsQuestionsBroughtIntoView() {
    // Three rounds of the four ids give twelve items in a 400-pixel-high window, so most start
    // below the view. grabWindow reads what reached the screen, while grab renders the widget
    // afresh. Each comparison retries until the two agree.
    TQlist list(nullptr, QStringLiteral("S"));
    list.resize(464, 400);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    for (int round = 0; round < 3; ++round) {
        for (qint32 id : kSection)
            list.AddQitem(id, kDefaultRoleSet);
    }
    const auto onScreen = [&list] {
        return list.screen()
            ->grabWindow(list.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto drawn = [&list] {
        return list.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    QTRY_COMPARE(onScreen(), drawn());
    QScrollBar *scroll = list.verticalScrollBar();
    scroll->setValue(scroll->maximum() / 2);
    QTRY_COMPARE(onScreen(), drawn());
    scroll->setValue(scroll->maximum());
    QTRY_COMPARE(onScreen(), drawn());
    // Folding the questions in view brings the ones below them up.
    scroll->setValue(scroll->maximum() / 2);
    // Toggles each item whose rectangle, in viewport coordinates, meets the viewport. This brings
    // the items below them up into view.
    for (int i = 0; i < list.itemCount(); ++i) {
        TQitem *item = list.item(i);
        const QRect inView(item->mapTo(list.viewport(), QPoint()), item->size());
        if (inView.intersects(list.viewport()->rect()))
            item->toggle();
    }
    QTRY_COMPARE(onScreen(), drawn());
}

// Items are added either after the window is shown or before it is first shown and laid out.
void TestQlist::resizingRewrapsAndRefits_data() {
    QTest::addColumn<bool>("addWhileHidden");
    QTest::addRow("added while shown") << false;
    QTest::addRow("added before showing") << true;
}

// Widening the window from 464 to 900 pixels rewraps every comment. Each item must still end 35
// pixels below its comment, with the comment at the height its new width needs. Item 1 gets
// shorter, and the panel refits.
void TestQlist::resizingRewrapsAndRefits() {
    QFETCH(bool, addWhileHidden);
    TQlist list(nullptr, QStringLiteral("S"));
    if (addWhileHidden) {
        for (qint32 id : kSection)
            list.AddQitem(id, kDefaultRoleSet);
    }
    list.resize(464, 822);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    if (!addWhileHidden) {
        for (qint32 id : kSection)
            list.AddQitem(id, kDefaultRoleSet);
    }
    const int narrowHeight = list.item(1)->height();
    list.resize(900, 822);
    QTRY_COMPARE(list.item(1)->width(), list.viewport()->width());
    for (int i = 0; i < list.itemCount(); ++i) {
        const TQitem *item = list.item(i);
        QTRY_COMPARE(item->height(), item->commentText()->y() + item->commentText()->height() + 35);
        QCOMPARE(item->commentText()->height(),
                 item->commentText()->heightForWidth(item->commentText()->width()));
    }
    QVERIFY(list.item(1)->height() < narrowHeight); // longer lines, fewer of them
    QTRY_COMPARE(list.panelMainHeight(), 100 + sumOfItemHeights(list));
}

// The four-question section at the default window's width: every answer and comment lies
// inside its panel, and the picture can be kept for a look (BRIVANE_SECTION_PNG=path).
void TestQlist::renderedSectionShowsEverything() {
    TQlist list(nullptr, QStringLiteral("Section 01 - 4 Questions"));
    for (qint32 id : kSection)
        list.AddQitem(id, kDefaultRoleSet);
    // layoutWholeSection lays out every item at the given width without showing the list, and
    // returns the panel's size.
    const QSize size = list.layoutWholeSection(447);
    QCOMPARE(size.width(), 447);
    QCOMPARE(size.height(), 100 + sumOfItemHeights(list));
    for (int i = 0; i < list.itemCount(); ++i) {
        TQitem *item = list.item(i);
        QCOMPARE(item->width(), 447);
        QVERIFY(item->listEditor()->contentHeight() <= item->listEditor()->height());
        const QRect comment = item->commentText()->geometry();
        QVERIFY(comment.bottom() < item->height());
        QCOMPARE(comment.height(), item->commentText()->heightForWidth(comment.width()));
        QVERIFY(item->geometry().bottom() < size.height());
    }
    const QImage picture = list.panelMain()->grab().toImage();
    // grab yields a pixmap in device pixels, so its size is the logical size times the device
    // pixel ratio.
    QCOMPARE(picture.size(), size * picture.devicePixelRatio());
    // The title's fill runs from the window colour into sky blue.
    const HtmlText *title = list.item(0)->titleText();
    const QPoint bottomLeft = title->mapTo(list.panelMain(), QPoint(1, title->height() - 2));
    const QColor fill = picture.pixelColor(bottomLeft);
    // The pixel one in from the title's bottom-left must have blue within 12 of 240 and red within
    // 20 of 166. The colour's name is printed on failure.
    QVERIFY2(qAbs(fill.blue() - 240) < 12 && qAbs(fill.red() - 166) < 20, qPrintable(fill.name()));
    // When BRIVANE_SECTION_PNG names a path, the rendered picture is saved there and the save must
    // succeed.
    const QByteArray out = qgetenv("BRIVANE_SECTION_PNG");
    if (!out.isEmpty())
        QVERIFY(picture.save(QString::fromLocal8Bit(out)));
}

// Only a few texts that are measured but not drawn keep their documents; a section laid out
// whole is drawn whole next, and every text of it keeps the document this layout made, so that
// the drawing does not parse and lay out each text again. Other texts already keep as many
// documents as may be kept.
void TestQlist::wholeSectionKeepsItsDocumentsForTheDrawing() {
    // Two hundred texts are measured under another widget, and the last of them holds no document.
    // The section's texts must hold theirs all the same.
    QWidget elsewhere;
    for (int i = 0; i < 200; ++i) {
        auto *text = new HtmlText(&elsewhere);
        text->setText(QStringLiteral("Text %1").arg(i));
        text->heightForWidth(300);
    }
    QVERIFY(!elsewhere.findChildren<HtmlText *>().last()->holdsDocument());

    TQlist list(nullptr, QStringLiteral("Section 01 - 4 Questions"));
    for (qint32 id : kSection)
        list.AddQitem(id, kDefaultRoleSet);
    list.layoutWholeSection(447);
    const QList<HtmlText *> texts = list.panelMain()->findChildren<HtmlText *>();
    // Each item has at least three HtmlText children: the title, the select-comment text and the
    // comment text.
    QVERIFY(texts.size() >= 3 * list.itemCount());
    for (const HtmlText *text : texts)
        QVERIFY2(text->holdsDocument(), qPrintable(text->plainText()));
}

// Question 12 shows while its conditions on the answers chosen in questions 10 and 11 hold; a
// question hidden on its own conditions counts as not answered.
void TestQlist::questionsShowOnTheirConditions_data() {
    // With all true, every condition must hold; otherwise any one of them is enough.
    QTest::addColumn<bool>("all");
    QTest::addColumn<QList<ConditionAt>>("conditions");
    QTest::addColumn<bool>("eleventhConditional"); // 11 shows only while 10 has answer 1
    QTest::addColumn<int>("chosenIn10");           // -1: none
    QTest::addColumn<int>("chosenIn11");
    QTest::addColumn<bool>("shown");

    using Op = EnableCondition::Operator;
    const QList<ConditionAt> is1{{10, Op::Equal, 1}};
    QTest::addRow("= the answer chosen") << false << is1 << false << 1 << -1 << true;
    QTest::addRow("= another answer chosen") << false << is1 << false << 0 << -1 << false;
    QTest::addRow("= nothing chosen") << false << is1 << false << -1 << -1 << false;
    // NotEqual holds when nothing is chosen, unlike Equal.
    const QList<ConditionAt> not1{{10, Op::NotEqual, 1}};
    QTest::addRow("!= another answer chosen") << false << not1 << false << 0 << -1 << true;
    QTest::addRow("!= the answer chosen") << false << not1 << false << 1 << -1 << false;
    QTest::addRow("!= nothing chosen") << false << not1 << false << -1 << -1 << true;
    const QList<ConditionAt> answered{{10, Op::Exists, 0, true}};
    QTest::addRow("exists, answered") << false << answered << false << 2 << -1 << true;
    QTest::addRow("exists, not answered") << false << answered << false << -1 << -1 << false;
    // Exists with answered false holds only while nothing is chosen in question 10.
    const QList<ConditionAt> unanswered{{10, Op::Exists, 0, false}};
    QTest::addRow("exists false, not answered") << false << unanswered << false << -1 << -1 << true;
    QTest::addRow("exists false, answered") << false << unanswered << false << 0 << -1 << false;
    const QList<ConditionAt> two{{10, Op::Equal, 1}, {11, Op::Equal, 0}};
    QTest::addRow("any, one holds") << false << two << false << 1 << -1 << true;
    QTest::addRow("any, none holds") << false << two << false << 0 << 1 << false;
    QTest::addRow("all, one holds") << true << two << false << 1 << -1 << false;
    QTest::addRow("all, both hold") << true << two << false << 1 << 0 << true;
    // With 11 conditional on answer 1 of 10, choosing 0 in 10 hides 11. Its earlier answer then no
    // longer counts, so 12 hides too.
    const QList<ConditionAt> on11{{11, Op::Exists, 0, true}};
    QTest::addRow("its question shown and answered") << false << on11 << true << 1 << 0 << true;
    QTest::addRow("its question hidden, though answered")
        << false << on11 << true << 0 << 0 << false;
}

// Conditions name answers by position. They are turned into bank answer ids before going into the
// rule on question 12's form. Question 11 gets a form only in the conditional rows.
void TestQlist::questionsShowOnTheirConditions() {
    QFETCH(bool, all);
    QFETCH(QList<ConditionAt>, conditions);
    QFETCH(bool, eleventhConditional);
    QFETCH(int, chosenIn10);
    QFETCH(int, chosenIn11);
    QFETCH(bool, shown);
    FormSource source;
    EnableRule rule{all, {}};
    for (const ConditionAt &c : conditions)
        rule.conditions.append({c.QID, c.op, bankAnswerId(c.QID, c.answer), c.answered});
    source.forms.insert(12, QuestionForm{false, rule});
    if (eleventhConditional)
        source.forms.insert(
            11, QuestionForm{
                    false,
                    {false, {{10, EnableCondition::Operator::Equal, bankAnswerId(10, 1), true}}}});
    TQlist list(nullptr, QStringLiteral("Conditions"));
    list.setSource(&source);
    for (qint32 QID : kSection)
        QVERIFY(list.AddQitem(QID, kDefaultRoleSet) >= 0);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Chosen in the order a reader would: 11 while it still shows.
    if (chosenIn10 >= 0 && chosenIn11 >= 0 && eleventhConditional) {
        // While 11 is conditional it must show before its answer can be chosen. So 10 first takes
        // answer 1, then the row's own choice.
        list.item(0)->chooseAnswer(1);
        list.item(1)->chooseAnswer(chosenIn11);
        list.item(0)->chooseAnswer(chosenIn10);
    } else {
        list.item(0)->chooseAnswer(chosenIn10);
        list.item(1)->chooseAnswer(chosenIn11);
    }
    QCOMPARE(list.item(2)->isHidden(), !shown);
    // Question 17 has no form entry, so no condition ever hides it.
    QVERIFY(!list.item(3)->isHidden());
    // The section holds what shows, no more and no less.
    int shownHeights = 0;
    for (int i = 0; i < list.itemCount(); ++i)
        if (!list.item(i)->isHidden())
            shownHeights += list.item(i)->height();
    // Only items not hidden count toward the panel height, and QTRY_ waits for the section to
    // refit.
    QTRY_COMPARE(list.panelMainHeight(), shownHeights + 100);
}

// A heading from the source: its text, no number, not counted, no answers or prompts; the
// questions after it are numbered from 1; the section keeps the title it was given.
void TestQlist::headingIsNoQuestion() {
    // Question 10's form marks it a heading. The three questions after it are numbered 1 to 3 in
    // their titles.
    FormSource source;
    source.title = QStringLiteral("Attack follow-up");
    source.forms.insert(10, QuestionForm{true, {}});
    TQlist list(nullptr, QStringLiteral("Given"));
    list.setSource(&source);
    for (qint32 QID : kSection)
        list.AddQitem(QID, kDefaultRoleSet);
    QCOMPARE(list.Title(), u"Given"_qs);
    QCOMPARE(list.itemCount(), 4);
    QCOMPARE(list.questionCount(), 3);
    QCOMPARE(list.itemName(1), questionTitle(1, 11));
    QCOMPARE(list.itemName(3), questionTitle(3, 17));
    TQitem *heading = list.item(0);
    QVERIFY(heading->isHeading());
    // A heading's item name is its title text, without markup and with whitespace simplified.
    QCOMPARE(list.itemName(0), heading->titleText()->plainText().simplified());
    QVERIFY(!heading->listEditor());
    QCOMPARE(heading->selectCommentHtml(), QString());
    QCOMPARE(heading->commentHtml(), QString());
    QVERIFY(list.section().questions.first().answers.isEmpty());
    // Folding all folds the questions, not the heading.
    const int headingHeight = heading->height();
    list.setAllExpanded(false);
    QCOMPARE(heading->ExpandState(), pesExpanded);
    QCOMPARE(heading->height(), headingHeight);
    QCOMPARE(list.item(1)->ExpandState(), pesCollapsed);
    // Each recorded call starts with the lookup name followed by the QID. The second
    // space-separated field therefore picks out the lookups of 10. A heading takes only GetQ, with
    // no comment or answer lookups.
    QStringList lookupsOf10;
    for (const QString &call : std::as_const(source.calls))
        if (call.section(QLatin1Char(' '), 1, 1) == u"10"_qs)
            lookupsOf10 << call;
    QCOMPARE(lookupsOf10, QStringList{u"GetQ 10"_qs});
    // The summary's fields are split on " · ", and from the third field on it must read the count
    // of questions, not of items.
    QCOMPARE(sectionSummary(list.section()).section(u" · "_qs, 2), u"3 questions"_qs);
}

// Counts the events Qt delivers, posted ones included.
class EventCounter : public QObject {
public:
    // Incremented once per event the filter sees.
    qint64 count = 0;

protected:
    // Returns false, so every event still goes on to its receiver.
    bool eventFilter(QObject *, QEvent *) override {
        ++count;
        return false;
    }
};

// For each build policy there are three builds: one add at a time, the whole section from data,
// and one add at a time with conditions.
void TestQlist::buildCostGrowsLinearly_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<TQlist::BuildPolicy>("policy");
    for (const auto policy :
         {TQlist::BuildPolicy::EveryItem, TQlist::BuildPolicy::InSightWhenLong}) {
        const char *built =
            policy == TQlist::BuildPolicy::EveryItem ? "every view" : "views in sight";
        QTest::addRow("added one by one, %s", built) << "each" << policy;
        QTest::addRow("built from data, %s", built) << "data" << policy;
        QTest::addRow("on conditions, added one by one, %s", built) << "conditions" << policy;
    }
}

// A long section cost the square of its length to build: each add fitted every item, summed every
// height and queued events that Qt compared with its whole queue. Counted, not timed: what 5,000
// questions cost is at most about ten times what 500 cost.
void TestQlist::buildCostGrowsLinearly() {
    QFETCH(QString, how);
    QFETCH(TQlist::BuildPolicy, policy);
    const bool inSight = policy == TQlist::BuildPolicy::InSightWhenLong;
    struct Cost {
        qint64 layout = 0, entries = 0, events = 0, widgets = 0;
    };
    QMap<int, Cost> costs;
    const int widgetsBefore = int(QApplication::allWidgets().size());
    // The same build runs at 500 and 5,000 questions. Costs are taken between installing the event
    // filter and two processEvents passes after the build.
    for (const int count : {500, 5000}) {
        SectionData data = repeatedBankSection(count);
        if (how == QLatin1String("conditions")) {
            // Every third question shows while the first is unanswered, every seventh once it is.
            for (int i = 1; i < count; ++i) {
                // Multiples of 7 show only once question 0 is answered, and multiples of 3 only
                // while it is not. 21 is both and takes the 7 rule. So before any answer, 3 shows
                // and 7 hides.
                EnableCondition unanswered{data.questions[0].record.QID,
                                           EnableCondition::Operator::Exists, 0, i % 7 == 0};
                if (i % 3 == 0 || i % 7 == 0)
                    data.questions[i].enableWhen.conditions = {unanswered};
            }
        }
        std::unique_ptr<TQlist> list;
        EventCounter events;
        qApp->installEventFilter(&events);
        if (how == QLatin1String("data")) {
            list = std::make_unique<TQlist>(nullptr, data, policy);
            list->show();
        } else {
            list = std::make_unique<TQlist>(nullptr, data.title);
            list->setBuildPolicy(policy);
            list->show();
            for (const QuestionData &question : data.questions)
                list->appendQuestion(question);
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&events);
        const qint64 entriesVisited = list->entriesVisited();
        QCOMPARE(list->itemCount(), count);
        QCOMPARE(list->buildsInSight(), inSight);
        // Only views near the viewport are built. itemRect gives each entry's place as if every
        // view were built, with height 0 for hidden entries. So each top is the header height plus
        // the shown heights above it.
        if (inSight) {
            // The entries stand one below the other as if every view were built, and a few
            // screens' worth of views are.
            qint32 shownHeights = 0;
            for (int i = 0; i < count; ++i) {
                const bool hidden = how == QLatin1String("conditions") && i % 7 == 0 && i > 0;
                QCOMPARE(list->isItemShown(i), !hidden);
                const QRect place = list->itemRect(i);
                QCOMPARE(place.top(), list->panelMain()->headerHeight() + shownHeights);
                QCOMPARE(place.height() == 0, hidden);
                shownHeights += place.height();
            }
            QCOMPARE(list->panelMainHeight(), 100 + shownHeights);
            QVERIFY2(list->builtItemCount() < 30,
                     qPrintable(QString::number(list->builtItemCount())));
            if (how == QLatin1String("conditions")) {
                // Answering question 0 with its first answer flips the conditions: 7 now shows and
                // 3 hides.
                list->chooseAnswer(0, 0);
                QVERIFY(list->isItemShown(7));
                QVERIFY(!list->isItemShown(3));
                QCOMPARE(list->itemRect(3).height(), 0);
                QVERIFY(list->itemRect(7).height() > 0);
                // The last entry's bottom() + 1, minus the header height, is the stacked height of
                // the entries, and the panel adds 100 to it.
                QCOMPARE(list->panelMainHeight(), 100 + list->itemRect(count - 1).bottom() + 1 -
                                                      list->panelMain()->headerHeight());
            }
            // The in-sight costs are recorded here, and continue skips the checks that need every
            // view built.
            costs[count] = {layoutWork(*list), entriesVisited, events.count,
                            QApplication::allWidgets().size() - widgetsBefore};
            continue;
        }
        // Built whole and fitted: the last question below all the others that show.
        qint32 shownHeights = 0;
        for (int i = 0; i < count; ++i) {
            const TQitem *item = list->item(i);
            QCOMPARE(item->isHidden(), how == QLatin1String("conditions") && i % 7 == 0 && i > 0);
            shownHeights += item->isHidden() ? 0 : item->height();
        }
        const TQitem *last = list->item(count - 1);
        QCOMPARE(last->y() + last->height(), list->panelMain()->headerHeight() + shownHeights);
        QCOMPARE(list->panelMainHeight(), 100 + shownHeights);
        if (how == QLatin1String("conditions")) {
            // Answering the first question turns the conditions over: the section follows.
            QVERIFY(list->item(0)->answers());
            list->item(0)->chooseAnswer(0);
            QCoreApplication::processEvents();
            QVERIFY(!list->item(7)->isHidden());
            QVERIFY(list->item(3)->isHidden());
            // Panel height minus 100 must equal all item heights less those of the hidden items.
            QCOMPARE(
                list->panelMainHeight() - 100, sumOfItemHeights(*list) - [&] {
                    qint32 sum = 0;
                    for (int i = 0; i < count; ++i)
                        sum += list->item(i)->isHidden() ? list->item(i)->height() : 0;
                    return sum;
                }());
        }
        costs[count] = {layoutWork(*list), entriesVisited, events.count,
                        QApplication::allWidgets().size() - widgetsBefore};
    }
    // The 5,000-question cost may be at most 11 times the 500-question cost. The small cost must
    // be at least 500, one per question. The exception is in-sight layout work, where only the few
    // built views lay out, so 1 is enough.
    const auto linear = [inSight](const char *what, qint64 small, qint64 large) {
        qInfo("%s: %lld for 500 questions, %lld for 5,000", what, small, large);
        // In sight, the views' own layouts work for the few views built only.
        const qint64 least = inSight && QByteArray(what).startsWith("layout") ? 1 : 500;
        QVERIFY2(small >= least && large <= 11 * small,
                 qPrintable(QStringLiteral("%1: %2 for 500, %3 for 5,000")
                                .arg(QLatin1String(what))
                                .arg(small)
                                .arg(large)));
    };
    linear("layout items visited", costs[500].layout, costs[5000].layout);
    linear("section entries visited", costs[500].entries, costs[5000].entries);
    linear("events delivered", costs[500].events, costs[5000].events);
    // When every view is built, live widgets must grow linearly too.
    if (!inSight) {
        linear("widgets alive", costs[500].widgets, costs[5000].widgets);
        return;
    }
    // In sight, the views alive do not grow with the section at all.
    qInfo("widgets alive: %lld for 500 questions, %lld for 5,000", costs[500].widgets,
          costs[5000].widgets);
    // At 5,000 questions, at most 50 more widgets may be alive than at 500.
    QVERIFY(costs[5000].widgets <= costs[500].widgets + 50);
}

QTEST_MAIN(TestQlist)
#include "tst_questionlistview.moc"

void TestQlist::layoutWorkGrowsLinearly_data() {
    // Three builds: one add at a time, adds inside one BuildScope, and the whole section from
    // data.
    QTest::addColumn<QString>("how");
    QTest::addRow("added one by one") << "each";
    QTest::addRow("added in one scope") << "scope";
    QTest::addRow("built from data") << "data";
}

// Placing the whole section after each question made building it quadratic. Counted, not timed:
// the items that the layout passes of a shown section visit, while it is built and until the
// event loop has settled, grow with the number of questions.
void TestQlist::layoutWorkGrowsLinearly() {
    // For adds, before holds the layout work done while showing the empty list, so only the adds
    // are counted. For data, construction is counted too. The scope is optional so that it exists
    // only for the "scope" row, and it ends with its block, before the event loop is run.
    QFETCH(QString, how);
    QMap<int, qint64> work;
    for (const int count : {50, 200}) {
        const SectionData data = repeatedBankSection(count);
        std::unique_ptr<TQlist> list;
        qint64 before = 0;
        if (how == QLatin1String("data")) {
            list = std::make_unique<TQlist>(nullptr, data);
            list->show();
            QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        } else {
            list = std::make_unique<TQlist>(nullptr, data.title);
            list->show();
            QVERIFY(QTest::qWaitForWindowExposed(list.get()));
            QCoreApplication::processEvents();
            before = layoutWork(*list);
            std::optional<TQlist::BuildScope> scope;
            if (how == QLatin1String("scope"))
                scope.emplace(*list);
            for (const QuestionData &question : data.questions)
                list->AddQitem(question.record.QID, kDefaultRoleSet);
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(list->itemCount(), count);
        // Built whole: every question placed below the one before, the section fitted to them.
        int expectedTop = list->panelMain()->headerHeight();
        for (int i = 0; i < count; ++i) {
            QCOMPARE(list->item(i)->y(), expectedTop);
            expectedTop += list->item(i)->height();
        }
        QCOMPARE(list->panelMainHeight(), 100 + sumOfItemHeights(*list));
        work[count] = layoutWork(*list) - before;
    }
    qInfo("layout work: %lld items visited for 50 questions, %lld for 200", work[50], work[200]);
    // Each question must be visited at least once. At 200 questions the work may be four times
    // that of 50 plus 100; 500 at 50 allows 2,100 at 200.
    QVERIFY(work[50] >= 50);
    QVERIFY2(
        work[200] <= 4 * work[50] + 100,
        qPrintable(
            QStringLiteral("50 questions: %1, 200 questions: %2").arg(work[50]).arg(work[200])));
}
