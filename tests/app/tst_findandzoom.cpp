/*
 * Drives the main window from the keyboard: find with Ctrl+F, stepping through matches, clearing
 * marks, zoom keys and the fold-all actions. LoadedWindow shows a sized window and loads its
 * questions, so geometry checks see real sizes. Its type() opens the find bar and types into
 * whichever widget takes the focus. marksShown counts the highlights every item carries; the tests
 * compare that count with the search's own. Zoom is kept in QSettings, which initTestCase clears
 * after switching QStandardPaths into test mode so that it works on test locations.
 */
#include "answerlistview.h"
#include "apptest.h"
#include "fhirquestionnairesource.h"
#include "findbar.h"
#include "htmltext.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "sectionsearch.h"
#include "tfbrivane.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

// Finding words in the section, zooming it, and folding or unfolding all of it, as a reader does
// from the keyboard.
class TestFindAndZoom : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void findBarMovesThroughTheMatches();
    void findIgnoresCaseAndAccents_data();
    void findIgnoresCaseAndAccents();
    void currentMatchIsUnfoldedAndScrolledTo();
    void escapeClosesAndRemovesTheMarks();
    void findFollowsTheChosenAnswersComment();
    void findReachesTheEndOfALongSection();
    void zoomKeysAreRemembered();
    void expandAndCollapseAll();
};

namespace {

// The window is shown and exposed before loading, so layout and scrolling are real. The
// constructor cannot fail a test, so a window that never shows aborts the run.
struct LoadedWindow {
    TfBrivane window;
    explicit LoadedWindow(QSize size = {464, 879}) {
        window.resize(size);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("window not shown");
        // Loads the questions into the section, as the load button does.
        window.btnLoadQuestionsClick();
    }
    TQlist *section() const { return window.questionList(); }
    // Ctrl+F on the window opens the find bar and focuses its field, so the typed text goes there.
    void type(const QString &text) {
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), text);
    }
    // Sends to whatever has the focus, which is the find field after type().
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
};

// How many marks the section's texts and answers carry, and how many of them are the current one.
int marksShown(TQlist *section) {
    // Sums highlights over each item's title, chosen-answer comment and comment texts, plus its
    // answer list when it has one.
    int marks = 0;
    for (int i = 0; i < section->itemCount(); ++i) {
        TQitem *item = section->item(i);
        for (HtmlText *text : {item->titleText(), item->selectCommentText(), item->commentText()})
            marks += int(text->highlights().size());
        if (item->listEditor())
            marks += int(item->listEditor()->highlights().size());
    }
    return marks;
}

} // namespace

void TestFindAndZoom::initTestCase() {
    // Test mode is switched on before clearing, so the settings removed and written are the test's
    // rather than the user's.
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
}

// Ctrl+F puts the focus in the bar; Enter and F3 go on, Shift+Enter and Shift+F3 go back, round
// the ends; "n of m" says where the reader is.
void TestFindAndZoom::findBarMovesThroughTheMatches() {
    LoadedWindow loaded;
    loaded.type(QStringLiteral("motor"));
    FindBar *bar = loaded.window.findBar();
    QVERIFY(bar->isVisible());
    QCOMPARE(QApplication::focusWidget(), bar->field());
    SectionSearch *search = loaded.window.sectionSearch();
    // At least three matches are needed to step to "3 of n".
    const int count = search->count();
    QVERIFY2(count >= 3, qPrintable(QString::number(count)));
    // Every match is marked on screen.
    QCOMPARE(marksShown(loaded.section()), count);
    QCOMPARE(bar->positionText(), QStringLiteral("1 of %1").arg(count));

    loaded.key(Qt::Key_Return);
    QCOMPARE(bar->positionText(), QStringLiteral("2 of %1").arg(count));
    loaded.key(Qt::Key_F3);
    QCOMPARE(bar->positionText(), QStringLiteral("3 of %1").arg(count));
    // Back twice from the third match lands on the first, index 0.
    loaded.key(Qt::Key_F3, Qt::ShiftModifier);
    loaded.key(Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(search->current(), 0);
    // Back from the first wraps to the last, and forward from the last wraps to the first.
    loaded.key(Qt::Key_F3, Qt::ShiftModifier); // round to the last
    QCOMPARE(bar->positionText(), QStringLiteral("%1 of %1").arg(count));
    loaded.key(Qt::Key_F3);
    QCOMPARE(search->current(), 0);

    // keyClicks appends, so the field now reads "motorzzz", which matches nothing.
    QTest::keyClicks(bar->field(), QStringLiteral("zzz"));
    QCOMPARE(search->count(), 0);
    QCOMPARE(bar->positionText(), QStringLiteral("No matches"));
    QCOMPARE(marksShown(loaded.section()), 0);
}

void TestFindAndZoom::findIgnoresCaseAndAccents_data() {
    QTest::addColumn<QString>("query");
    QTest::addRow("upper case") << "MOTOR";
    QTest::addRow("accented") << "Mótor";
    // An o followed by a combining acute accent rather than one precomposed character.
    QTest::addRow("decomposed accent") << QStringLiteral("mo\u0301tor");
}

void TestFindAndZoom::findIgnoresCaseAndAccents() {
    QFETCH(QString, query);
    LoadedWindow loaded;
    loaded.type(QStringLiteral("motor"));
    // The count for plain "motor" is the baseline each variant must match.
    const int plain = loaded.window.sectionSearch()->count();
    QVERIFY(plain > 0);
    // Setting the field's text directly must re-run the search.
    loaded.window.findBar()->field()->setText(query);
    QCOMPARE(loaded.window.sectionSearch()->count(), plain);
}

// A match in a folded question unfolds it; the section scrolls so that the match shows.
void TestFindAndZoom::currentMatchIsUnfoldedAndScrolledTo() {
    // A short window puts most matches out of sight, and folding everything first puts each match
    // in a folded question.
    LoadedWindow loaded(QSize(464, 400));
    loaded.window.collapseAll();
    loaded.type(QStringLiteral("motor"));
    SectionSearch *search = loaded.window.sectionSearch();
    // Visits every match once by pressing F3 after each check.
    for (int n = 0; n < search->count(); ++n) {
        const SectionSearch::Match &match = search->matches()[search->current()];
        // The match's question must have been built and unfolded by being made current.
        TQitem *item = loaded.section()->builtItem(match.index);
        QVERIFY(item);
        QCOMPARE(item->ExpandState(), pesExpanded);
        // The widget that holds the match, chosen by the part it was found in.
        QWidget *where = match.part == SectionSearch::Part::Answer
                             ? static_cast<QWidget *>(item->listEditor())
                         : match.part == SectionSearch::Part::Question ? item->titleText()
                         : match.part == SectionSearch::Part::Comment  ? item->commentText()
                                                                       : item->selectCommentText();
        // Answer matches are marked by the answer's rectangle, text matches by the highlight of
        // their range.
        const QRect mark = match.part == SectionSearch::Part::Answer
                               ? item->listEditor()->answerRect(match.answer)
                               : static_cast<HtmlText *>(where)->highlightRect(match.rangeIndex);
        QVERIFY2(!mark.isEmpty(), qPrintable(QStringLiteral("match %1, part %2, range %3")
                                                 .arg(n)
                                                 .arg(int(match.part))
                                                 .arg(match.rangeIndex)));
        // Mapped into the viewport, the whole mark must be inside it.
        const QRect shown(where->mapTo(loaded.section()->viewport(), mark.topLeft()), mark.size());
        QVERIFY2(loaded.section()->viewport()->rect().contains(shown),
                 qPrintable(QStringLiteral("match %1 at y %2").arg(n).arg(shown.y())));
        loaded.key(Qt::Key_F3);
    }
}

void TestFindAndZoom::escapeClosesAndRemovesTheMarks() {
    LoadedWindow loaded;
    loaded.type(QStringLiteral("attack"));
    QVERIFY(marksShown(loaded.section()) > 0);
    loaded.key(Qt::Key_Escape);
    QVERIFY(!loaded.window.findBar()->isVisible());
    QCOMPARE(marksShown(loaded.section()), 0);
    // Opened again, the bar offers the same words, selected, and marks them again.
    QTest::keyClick(&loaded.window, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(loaded.window.findBar()->field()->selectedText(), QStringLiteral("attack"));
    QVERIFY(marksShown(loaded.section()) > 0);
}

// The comment of a chosen answer is searched as it is shown, and found again when it changes.
void TestFindAndZoom::findFollowsTheChosenAnswersComment() {
    LoadedWindow loaded;
    TQitem *first = loaded.section()->item(0);
    // Needs the first question to have at least four answers.
    first->chooseAnswer(3);
    const QString comment = first->selectCommentText()->plainText();
    // The comment's first space-separated word, '!' removed, must be at least three characters
    // long to be a useful query.
    const QString word = comment.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char('!'));
    QVERIFY(word.size() >= 3);
    loaded.type(word);
    QVERIFY(!first->selectCommentText()->highlights().isEmpty());
    first->chooseAnswer(-1); // the comment line empties
    // QTRY_VERIFY waits for the marks to follow the change rather than expecting it at once.
    QTRY_VERIFY(first->selectCommentText()->highlights().isEmpty());
    first->chooseAnswer(3);
    QTRY_VERIFY(!first->selectCommentText()->highlights().isEmpty());
}

// A questionnaire of `count` single-choice questions; question n asks about finding n, and
// those in `quokkas` about a quokka as well.
QByteArray longQuestionnaire(int count, const QList<int> &quokkas) {
    // Example: with n = 3 in quokkas, the item is linkId "q3" with text "Was finding 3 present
    // with a quokka?" and options yes/Yes and no/No.
    QJsonArray items;
    for (int n = 1; n <= count; ++n) {
        QJsonArray options;
        for (const char *answer : {"Yes", "No"})
            options.append(QJsonObject{
                {QStringLiteral("valueCoding"),
                 QJsonObject{{QStringLiteral("code"), QString::fromLatin1(answer).toLower()},
                             {QStringLiteral("display"), QString::fromLatin1(answer)}}}});
        const QString text =
            QStringLiteral("Was finding %1 present%2?")
                .arg(n)
                .arg(quokkas.contains(n) ? QStringLiteral(" with a quokka") : QString());
        items.append(QJsonObject{{QStringLiteral("linkId"), QStringLiteral("q%1").arg(n)},
                                 {QStringLiteral("type"), QStringLiteral("choice")},
                                 {QStringLiteral("text"), text},
                                 {QStringLiteral("answerOption"), options}});
    }
    // A draft FHIR Questionnaire titled "Long" holding the items.
    return QJsonDocument(
               QJsonObject{{QStringLiteral("resourceType"), QStringLiteral("Questionnaire")},
                           {QStringLiteral("status"), QStringLiteral("draft")},
                           {QStringLiteral("title"), QStringLiteral("Long")},
                           {QStringLiteral("item"), items}})
        .toJson();
}

// In a section long enough to build the questions in sight only, Enter and F3 reach a question
// near the end that was never scrolled to: folded, it unfolds, and its match is in sight.
void TestFindAndZoom::findReachesTheEndOfALongSection() {
    // 400 questions, with the quokka in questions 3 and 398.
    const int count = 400;
    TfBrivane window;
    window.setQuestionnaire(std::make_unique<FhirQuestionnaireSource>(
        longQuestionnaire(count, {3, count - 2}), QStringLiteral("long.json")));
    SectionChoice all;
    // All questions go into the one section.
    all.questions = SectionChoice::Questions::All;
    window.setSectionChoice(all);
    window.resize(464, 879);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.btnLoadQuestionsClick();
    TQlist *section = window.questionList();
    QCOMPARE(section->itemCount(), count);
    // Precondition: the section builds only the items in sight.
    QVERIFY(section->buildsInSight());
    window.collapseAll();
    // Question n is entry n - 1, so question 398 is entry 397.
    const int last = count - 3; // the entry of question count - 2
    // The entry is not built before the search reaches it.
    QVERIFY(!section->builtItem(last));

    QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("quokka"));
    // Only questions 3 and 398 match, so F3 moves to the second.
    QCOMPARE(window.findBar()->positionText(), QStringLiteral("1 of 2"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    QCOMPARE(window.findBar()->positionText(), QStringLiteral("2 of 2"));
    const SectionSearch::Match &match = window.sectionSearch()->matches()[1];
    QCOMPARE(match.index, last);
    QCOMPARE(match.part, SectionSearch::Part::Question);
    // Reaching the match built its item.
    TQitem *item = section->builtItem(last);
    QVERIFY(item);
    QCOMPARE(item->ExpandState(), pesExpanded);
    const QRect mark = item->titleText()->highlightRect(match.rangeIndex);
    QVERIFY(!mark.isEmpty());
    const QRect shown(item->titleText()->mapTo(section->viewport(), mark.topLeft()), mark.size());
    QVERIFY2(section->viewport()->rect().contains(shown), qPrintable(QString::number(shown.y())));
    // Fewer than 100 of 400 items are built, so getting there did not build the whole section.
    QVERIFY2(section->builtItemCount() < 100,
             qPrintable(QString::number(section->builtItemCount())));
}

void TestFindAndZoom::zoomKeysAreRemembered() {
    // Cleared first, so the saved zoom starts empty in this test.
    QSettings().clear();
    LoadedWindow loaded;
    // One Ctrl+Plus goes from 100 to 110 and saves that at once.
    QTest::keyClick(&loaded.window, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(loaded.section()->zoomPercent(), 110);
    QCOMPARE(TfBrivane::savedZoomPercent(), 110);
    // Twenty steps down from 110 stop at the floor of 50.
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(&loaded.window, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(loaded.section()->zoomPercent(), 50);
    QTest::keyClick(&loaded.window, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(loaded.section()->zoomPercent(), 100);
    // Ctrl+= zooms in like Ctrl+Plus, and the status line reports it.
    QTest::keyClick(&loaded.window, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(loaded.window.zoomPercent(), 110);
    QCOMPARE(loaded.window.statusLine()->text(), QStringLiteral("Zoom 110 %"));

    // The section read again keeps the zoom; a new window starts at 100 until told otherwise.
    loaded.window.rebuildSection();
    QCOMPARE(loaded.section()->zoomPercent(), 110);
    QCOMPARE(loaded.section()->item(0)->zoom(), 1.1);
    // A new window reports 100 although 110 is saved.
    TfBrivane fresh;
    QCOMPARE(fresh.zoomPercent(), 100);
    // A saved value that is not a number reads as 100, and 900 is capped at 300.
    QSettings().setValue(QStringLiteral("view/zoom"), QStringLiteral("huge"));
    QCOMPARE(TfBrivane::savedZoomPercent(), 100);
    QSettings().setValue(QStringLiteral("view/zoom"), 900);
    QCOMPARE(TfBrivane::savedZoomPercent(), 300);
}

void TestFindAndZoom::expandAndCollapseAll() {
    LoadedWindow loaded;
    TQlist *section = loaded.section();
    // Item 1 is toggled first, so folding and unfolding all start from mixed states.
    section->item(1)->toggle();
    auto trigger = [&](const char *name) {
        // Each action is looked up by object name and must also sit in the View menu before it is
        // triggered.
        QAction *action = loaded.window.findChild<QAction *>(QLatin1String(name));
        QVERIFY(action);
        QVERIFY(loaded.window.viewMenu()->actions().contains(action));
        action->trigger();
    };
    trigger("actionCollapseAll");
    for (int i = 0; i < section->itemCount(); ++i)
        QCOMPARE(section->item(i)->ExpandState(), pesCollapsed);
    trigger("actionExpandAll");
    for (int i = 0; i < section->itemCount(); ++i)
        QCOMPARE(section->item(i)->ExpandState(), pesExpanded);
}

BRIVANE_TEST_MAIN(TestFindAndZoom)
#include "tst_findandzoom.moc"
