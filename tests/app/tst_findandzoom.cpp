#include "answerlistview.h"
#include "apptest.h"
#include "findbar.h"
#include "htmltext.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "sectionsearch.h"
#include "tfbrivane.h"

#include <QAction>
#include <QApplication>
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
    void zoomKeysAreRemembered();
    void expandAndCollapseAll();
};

namespace {

struct LoadedWindow {
    TfBrivane window;
    explicit LoadedWindow(QSize size = {464, 879}) {
        window.resize(size);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("window not shown");
        window.btnLoadQuestionsClick();
    }
    TQlist *section() const { return window.questionList(); }
    void type(const QString &text) {
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), text);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
};

// How many marks the section's texts and answers carry, and how many of them are the current one.
int marksShown(TQlist *section) {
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
    const int count = search->count();
    QVERIFY2(count >= 3, qPrintable(QString::number(count)));
    QCOMPARE(marksShown(loaded.section()), count);
    QCOMPARE(bar->positionText(), QStringLiteral("1 of %1").arg(count));

    loaded.key(Qt::Key_Return);
    QCOMPARE(bar->positionText(), QStringLiteral("2 of %1").arg(count));
    loaded.key(Qt::Key_F3);
    QCOMPARE(bar->positionText(), QStringLiteral("3 of %1").arg(count));
    loaded.key(Qt::Key_F3, Qt::ShiftModifier);
    loaded.key(Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(search->current(), 0);
    loaded.key(Qt::Key_F3, Qt::ShiftModifier); // round to the last
    QCOMPARE(bar->positionText(), QStringLiteral("%1 of %1").arg(count));
    loaded.key(Qt::Key_F3);
    QCOMPARE(search->current(), 0);

    QTest::keyClicks(bar->field(), QStringLiteral("zzz"));
    QCOMPARE(search->count(), 0);
    QCOMPARE(bar->positionText(), QStringLiteral("No matches"));
    QCOMPARE(marksShown(loaded.section()), 0);
}

void TestFindAndZoom::findIgnoresCaseAndAccents_data() {
    QTest::addColumn<QString>("query");
    QTest::addRow("upper case") << "MOTOR";
    QTest::addRow("accented") << "Mótor";
    QTest::addRow("decomposed accent") << QStringLiteral("mo\u0301tor");
}

void TestFindAndZoom::findIgnoresCaseAndAccents() {
    QFETCH(QString, query);
    LoadedWindow loaded;
    loaded.type(QStringLiteral("motor"));
    const int plain = loaded.window.sectionSearch()->count();
    QVERIFY(plain > 0);
    loaded.window.findBar()->field()->setText(query);
    QCOMPARE(loaded.window.sectionSearch()->count(), plain);
}

// A match in a folded question unfolds it; the section scrolls so that the match shows.
void TestFindAndZoom::currentMatchIsUnfoldedAndScrolledTo() {
    LoadedWindow loaded(QSize(464, 400));
    loaded.window.collapseAll();
    loaded.type(QStringLiteral("motor"));
    SectionSearch *search = loaded.window.sectionSearch();
    for (int n = 0; n < search->count(); ++n) {
        const SectionSearch::Match &match = search->matches()[search->current()];
        TQitem *item = loaded.section()->builtItem(match.index);
        QVERIFY(item);
        QCOMPARE(item->ExpandState(), pesExpanded);
        QWidget *where = match.part == SectionSearch::Part::Answer
                             ? static_cast<QWidget *>(item->listEditor())
                         : match.part == SectionSearch::Part::Question ? item->titleText()
                         : match.part == SectionSearch::Part::Comment  ? item->commentText()
                                                                       : item->selectCommentText();
        const QRect mark = match.part == SectionSearch::Part::Answer
                               ? item->listEditor()->answerRect(match.answer)
                               : static_cast<HtmlText *>(where)->highlightRect(match.rangeIndex);
        QVERIFY2(!mark.isEmpty(), qPrintable(QStringLiteral("match %1, part %2, range %3")
                                                 .arg(n)
                                                 .arg(int(match.part))
                                                 .arg(match.rangeIndex)));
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
    first->chooseAnswer(3);
    const QString comment = first->selectCommentText()->plainText();
    const QString word = comment.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char('!'));
    QVERIFY(word.size() >= 3);
    loaded.type(word);
    QVERIFY(!first->selectCommentText()->highlights().isEmpty());
    first->chooseAnswer(-1); // the comment line empties
    QTRY_VERIFY(first->selectCommentText()->highlights().isEmpty());
    first->chooseAnswer(3);
    QTRY_VERIFY(!first->selectCommentText()->highlights().isEmpty());
}

void TestFindAndZoom::zoomKeysAreRemembered() {
    QSettings().clear();
    LoadedWindow loaded;
    QTest::keyClick(&loaded.window, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(loaded.section()->zoomPercent(), 110);
    QCOMPARE(TfBrivane::savedZoomPercent(), 110);
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(&loaded.window, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(loaded.section()->zoomPercent(), 50);
    QTest::keyClick(&loaded.window, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(loaded.section()->zoomPercent(), 100);
    QTest::keyClick(&loaded.window, Qt::Key_Equal, Qt::ControlModifier);
    QCOMPARE(loaded.window.zoomPercent(), 110);
    QCOMPARE(loaded.window.statusLine()->text(), QStringLiteral("Zoom 110 %"));

    // The section read again keeps the zoom; a new window starts at 100 until told otherwise.
    loaded.window.rebuildSection();
    QCOMPARE(loaded.section()->zoomPercent(), 110);
    QCOMPARE(loaded.section()->item(0)->zoom(), 1.1);
    TfBrivane fresh;
    QCOMPARE(fresh.zoomPercent(), 100);
    QSettings().setValue(QStringLiteral("view/zoom"), QStringLiteral("huge"));
    QCOMPARE(TfBrivane::savedZoomPercent(), 100);
    QSettings().setValue(QStringLiteral("view/zoom"), 900);
    QCOMPARE(TfBrivane::savedZoomPercent(), 300);
}

void TestFindAndZoom::expandAndCollapseAll() {
    LoadedWindow loaded;
    TQlist *section = loaded.section();
    section->item(1)->toggle();
    auto trigger = [&](const char *name) {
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
