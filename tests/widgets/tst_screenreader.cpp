#include "answerlist.h"
#include "answerlistview.h"
#include "fonts.h"
#include "htmltext.h"
#include "questionitemview.h"
#include "questionlistview.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

// What a screen reader finds in a section through Qt's accessibility interfaces. The events it is
// told about need a platform bridge; tests/app/screen_reader.sh reads them over AT-SPI.
class TestScreenReader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void questionHeaderFoldsAndSaysSo();
    void sectionHeaderIsAHeadingWithoutAction();
    void panelIsAGroupNamedByItsQuestion();
    void answersAreItemsOfAListLabelledByTheQuestion();
    void chosenAnswerIsSelectedAndDescribedByItsComment_data();
    void chosenAnswerIsSelectedAndDescribedByItsComment();
    void sectionIsAFormNamedByItsTitle();
};

namespace {

bool hasRelation(QAccessibleInterface *iface, QAccessible::Relation relation, QObject *target) {
    const auto relations = iface->relations(relation);
    return std::any_of(relations.cbegin(), relations.cend(), [&](const auto &pair) {
        return pair.first && pair.first->object() == target && pair.second == relation;
    });
}

QAccessibleInterface *accessible(QObject *object) {
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    if (!iface)
        qFatal("no accessible interface");
    return iface;
}

// A shown section of the bank's questions 10 (four answers) and 11.
struct ShownSection {
    TQlist list{nullptr, QStringLiteral("Transient loss of consciousness")};
    ShownSection() {
        list.AddQitem(10, kDefaultRoleSet);
        list.AddQitem(11, kDefaultRoleSet);
        list.resize(464, 822);
        list.show();
    }
};

} // namespace

void TestScreenReader::initTestCase() {
    installFontSubstitutions();
}

// A question's header is an expandable button: its press action folds and unfolds the panel,
// and the expanded and collapsed states follow.
void TestScreenReader::questionHeaderFoldsAndSaysSo() {
    ShownSection section;
    QVERIFY(QTest::qWaitForWindowExposed(&section.list));
    TQitem *item = section.list.item(0);
    QAccessibleInterface *header = accessible(item->headerWidget());
    QCOMPARE(header->role(), QAccessible::Button);
    QCOMPARE(header->text(QAccessible::Name), item->Title());
    QVERIFY(header->state().expandable);
    QVERIFY(header->state().expanded);
    QVERIFY(!header->state().collapsed);
    QVERIFY(header->state().focusable);

    QAccessibleActionInterface *actions = header->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(item->ExpandState(), pesCollapsed);
    QVERIFY(header->state().collapsed);
    QVERIFY(!header->state().expanded);
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(item->ExpandState(), pesExpanded);
    QVERIFY(header->state().expanded);
}

// The section's own title bar folds nothing: a heading, with no action that would do nothing.
void TestScreenReader::sectionHeaderIsAHeadingWithoutAction() {
    ShownSection section;
    QAccessibleInterface *header = accessible(section.list.panelMain()->headerWidget());
    QCOMPARE(header->role(), QAccessible::Heading);
    QCOMPARE(header->text(QAccessible::Name), QStringLiteral("Transient loss of consciousness"));
    QVERIFY(!header->actionInterface() || header->actionInterface()->actionNames().isEmpty());
    QVERIFY(!header->state().expandable);
}

// A question panel is a group named by its title and its question; folded, it offers its
// header alone, so a screen reader does not walk through texts no one can see.
void TestScreenReader::panelIsAGroupNamedByItsQuestion() {
    ShownSection section;
    TQitem *item = section.list.item(0);
    QAccessibleInterface *panel = accessible(item);
    QCOMPARE(panel->role(), QAccessible::Grouping);
    const QString question = item->titleText()->plainText().simplified();
    QVERIFY(!question.isEmpty());
    QCOMPARE(panel->text(QAccessible::Name), item->Title() + QStringLiteral(": ") + question);
    QVERIFY(!panel->text(QAccessible::Name).contains(QLatin1Char('<')));

    QList<QObject *> shown;
    for (int i = 0; i < panel->childCount(); ++i)
        shown << panel->child(i)->object();
    QVERIFY(shown.contains(item->headerWidget()));
    QVERIFY(shown.contains(item->listEditor()));
    QVERIFY(shown.contains(item->commentText()));
    for (int i = 0; i < panel->childCount(); ++i)
        QCOMPARE(panel->indexOfChild(panel->child(i)), i);

    item->toggle();
    QCOMPARE(panel->childCount(), 1);
    QCOMPARE(panel->child(0)->object(), item->headerWidget());
}

// The answers are a list labelled by the question, each an item with its place in the list.
void TestScreenReader::answersAreItemsOfAListLabelledByTheQuestion() {
    ShownSection section;
    QVERIFY(QTest::qWaitForWindowExposed(&section.list));
    TQitem *item = section.list.item(0);
    QAccessibleInterface *list = accessible(item->listEditor());
    QCOMPARE(list->role(), QAccessible::List);
    QCOMPARE(list->text(QAccessible::Name), item->titleText()->plainText().simplified());
    QVERIFY(hasRelation(list, QAccessible::Label, item->titleText()));
    QCOMPARE(list->childCount(), 4);
    for (int i = 0; i < 4; ++i) {
        QAccessibleInterface *answer = list->child(i);
        QCOMPARE(answer->role(), QAccessible::ListItem);
        QCOMPARE(answer->text(QAccessible::Name), item->answers()->items()[i].Text);
        QCOMPARE(answer->text(QAccessible::Description), QStringLiteral("%1 of 4").arg(i + 1));
        QVERIFY(answer->state().selectable);
        QVERIFY(!answer->state().selected);
        QVERIFY(answer->relations(QAccessible::AllRelations).isEmpty());
    }
}

void TestScreenReader::chosenAnswerIsSelectedAndDescribedByItsComment_data() {
    QTest::addColumn<QString>("how");
    QTest::addRow("press action") << "action";
    QTest::addRow("click") << "click";
    QTest::addRow("Space") << "key";
}

// Choosing an answer selects it (and no other), puts its comment in its description, relates it
// to the comment text it controls.
void TestScreenReader::chosenAnswerIsSelectedAndDescribedByItsComment() {
    QFETCH(QString, how);
    ShownSection section;
    QVERIFY(QTest::qWaitForWindowExposed(&section.list));
    TQitem *item = section.list.item(0);
    AnswerListView *view = item->listEditor();
    QAccessibleInterface *list = accessible(view);
    item->chooseAnswer(0);

    if (how == QLatin1String("action")) {
        list->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else if (how == QLatin1String("click")) {
        QTest::mouseClick(view, Qt::LeftButton, {}, view->answerRect(1).center());
    } else {
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        view->setCurrentIndex(1);
        QTest::keyClick(view, Qt::Key_Space);
    }
    QCOMPARE(view->chosenIndex(), 1);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(list->child(i)->state().selected, i == 1);

    QAccessibleInterface *chosen = list->child(1);
    const QString comment = item->selectCommentText()->plainText().simplified();
    QVERIFY(!comment.isEmpty());
    QCOMPARE(comment, accessible(item->selectCommentText())->text(QAccessible::Name).simplified());
    QCOMPARE(chosen->text(QAccessible::Description), QStringLiteral("2 of 4. ") + comment);
    QVERIFY(hasRelation(chosen, QAccessible::Controlled, item->selectCommentText()));
    QCOMPARE(list->child(0)->text(QAccessible::Description), QStringLiteral("1 of 4"));
    QVERIFY(list->child(0)->relations(QAccessible::AllRelations).isEmpty());

    // A click beside the answers clears the choice: nothing selected, nothing described.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() - 2, view->height() - 2));
    QCOMPARE(view->chosenIndex(), -1);
    QVERIFY(!list->child(1)->state().selected);
    QCOMPARE(list->child(1)->text(QAccessible::Description), QStringLiteral("2 of 4"));
    QVERIFY(list->child(1)->relations(QAccessible::AllRelations).isEmpty());
}

// Screen readers present a group with every text in it that labels nothing: for the section,
// all of its questions and comments. A form they present by its name.
void TestScreenReader::sectionIsAFormNamedByItsTitle() {
    ShownSection section;
    QAccessibleInterface *panel = accessible(section.list.panelMain());
    QCOMPARE(panel->role(), QAccessible::Form);
    QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("Transient loss of consciousness"));
    QCOMPARE(accessible(section.list.item(0))->role(), QAccessible::Grouping);
    // A question's text labels its answers by name alone, without the line break after it.
    const QString question = accessible(section.list.item(0)->titleText())->text(QAccessible::Name);
    QCOMPARE(question, question.trimmed());
}

QTEST_MAIN(TestScreenReader)
#include "tst_screenreader.moc"
