#include "answerlistview.h"
#include "fonts.h"
#include "htmltext.h"
#include "questionbank.h"
#include "questionitemview.h"
#include "questionlistview.h"
#include "repeatedbanksection.h"
#include "sectionplaintexts.h"
#include "sectionsearch.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <memory>

// Find and the accessibility tree of a section long enough to build the views in sight only:
// both reach every entry, built or not, and find what they find in a section built whole.
class TestLongSection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void plainTextsAreTheViewsTexts_data();
    void plainTextsAreTheViewsTexts();
    void findMatchesAsInASectionBuiltWhole_data();
    void findMatchesAsInASectionBuiltWhole();
    void findReachesAQuestionNeverScrolledTo_data();
    void findReachesAQuestionNeverScrolledTo();
    void viewsBuiltLaterCarryTheirMarks();
    void findFollowsAnAnswerChosenOutOfSight();
    void accessibleTreeOffersEveryShownEntry_data();
    void accessibleTreeOffersEveryShownEntry();
    void actingOnAnEntryOutOfSightBuildsIt_data();
    void actingOnAnEntryOutOfSightBuildsIt();
};

namespace {

constexpr int kLong = 5000;
constexpr int kShort = 150; // built whole: at most TQlist::kAllBuiltLimit entries

int bankSize() {
    return int(QuestionBank::instance().questionIds().size());
}

// The last (first) entry at or before `from` (at or after) that has answers and a comment, so
// that a word may be put in any of its texts.
int radioWithComment(const SectionData &section, int from, int step) {
    for (int i = from; i >= 0 && i < section.questions.size(); i += step) {
        const QuestionData &question = section.questions[i];
        if (question.type == qtRadio && question.answers.size() > 1 && question.commentShown)
            return i;
    }
    qFatal("no question with answers and a comment");
}

// A shown section in a window of the designed size.
struct ShownSection {
    std::unique_ptr<TQlist> list;
    explicit ShownSection(const SectionData &data)
        : list(std::make_unique<TQlist>(nullptr, data)) {
        list->resize(464, 822);
        list->show();
        if (!QTest::qWaitForWindowExposed(list.get()))
            qFatal("section not shown");
    }
};

HtmlText *textOf(TQitem *item, SectionSearch::Part part) {
    switch (part) {
    case SectionSearch::Part::Question:
        return item->titleText();
    case SectionSearch::Part::AnswerComment:
        return item->selectCommentText();
    case SectionSearch::Part::Comment:
        return item->commentText();
    case SectionSearch::Part::Answer:
        break;
    }
    return nullptr;
}

// Where the current match is marked, in the section's viewport; empty when its view is not built
// or it is not marked.
QRect currentMarkInViewport(TQlist &list, const SectionSearch &search) {
    const SectionSearch::Match &match = search.matches()[search.current()];
    TQitem *item = list.builtItem(match.index);
    if (!item)
        return {};
    QWidget *where = match.part == SectionSearch::Part::Answer
                         ? static_cast<QWidget *>(item->listEditor())
                         : textOf(item, match.part);
    const QRect mark = match.part == SectionSearch::Part::Answer
                           ? item->listEditor()->answerRect(match.answer)
                           : textOf(item, match.part)->highlightRect(match.rangeIndex);
    if (mark.isEmpty())
        return {};
    return QRect(where->mapTo(list.viewport(), mark.topLeft()), mark.size());
}

int marksOf(TQitem *item) {
    int marks = 0;
    for (HtmlText *text : {item->titleText(), item->selectCommentText(), item->commentText()})
        marks += int(text->highlights().size());
    if (item->listEditor())
        marks += int(item->listEditor()->highlights().size());
    return marks;
}

} // namespace

void TestLongSection::initTestCase() {
    installFontSubstitutions();
}

void TestLongSection::plainTextsAreTheViewsTexts_data() {
    QTest::addColumn<QuestionData>("question");
    for (const qint32 QID : QuestionBank::instance().questionIds())
        QTest::addRow("bank question %d", QID)
            << *loadQuestion(QuestionBank::instance(), QID, kDefaultRoleSet, 1);
    QTest::addRow("bare single choice") << bareQuestion(qtRadio, QStringLiteral("Bare"));
    QTest::addRow("bare multiple choice") << bareQuestion(qtMulti, QStringLiteral("Bare"));
    QuestionData heading;
    heading.title = QStringLiteral("About the attack");
    heading.record.txtfHTML = QStringLiteral("<b>About</b> the&nbsp;attack");
    heading.fromSource = true;
    heading.heading = true;
    QTest::addRow("heading") << heading;
    QuestionData markup = *loadQuestion(QuestionBank::instance(), 10, kDefaultRoleSet, 1);
    markup.record.txtfHTML =
        QStringLiteral("<p>One&nbsp;&amp; two</p><ul><li>three<li>four</ul><img src=x>five<br>"
                       "<table><tr><td>six<td>seven</table>\u00e9te\u0301");
    markup.record.htmlTextC = QStringLiteral("<div>Ask&#160;the <i>witness</i></div>\t<p>again");
    markup.commentShown = true;
    markup.answers[1].DataString = QStringLiteral("<font color=red>Stiff</font><br><br>arms");
    QTest::addRow("markup") << markup;
}

// Find reads the texts from the data, and marks them on the views: each must be what the view
// shows, character for character, whatever answer is chosen.
void TestLongSection::plainTextsAreTheViewsTexts() {
    QFETCH(QuestionData, question);
    SectionPlainTexts texts(nullptr);
    for (int chosen = -1; chosen < qMax<qsizetype>(1, question.answers.size()); ++chosen) {
        TQitem view(nullptr, question);
        if (chosen >= 0)
            view.chooseAnswer(chosen);
        SectionPlainTexts::Texts shown;
        shown.question = view.titleText()->plainText();
        if (view.answers()) {
            for (const AnswerItem &answer : view.answers()->items())
                shown.answers.append(answer.Text);
        }
        shown.answerComment = view.selectCommentText()->plainText();
        shown.comment = view.commentText()->plainText();
        const SectionPlainTexts::Texts read = texts.textsOf(question, view.chosenAnswer());
        QCOMPARE(read.question, shown.question);
        QCOMPARE(read.answers, shown.answers);
        QCOMPARE(read.answerComment, shown.answerComment);
        QCOMPARE(read.comment, shown.comment);
    }
}

void TestLongSection::findMatchesAsInASectionBuiltWhole_data() {
    QTest::addColumn<QString>("query");
    QTest::addRow("question texts") << QStringLiteral("motor");
    QTest::addRow("accent and case ignored") << QStringLiteral("MÓTOR");
    QTest::addRow("answers") << QStringLiteral("min");
    QTest::addRow("everywhere") << QStringLiteral("the");
}

// The long section repeats the questions of the short one: it finds in each entry what the short
// one finds in the entry of the same question, in the same order, without building its views.
void TestLongSection::findMatchesAsInASectionBuiltWhole() {
    QFETCH(QString, query);
    ShownSection whole(repeatedBankSection(kShort));
    ShownSection inSight(repeatedBankSection(kLong));
    QVERIFY(!whole.list->buildsInSight());
    QVERIFY(inSight.list->buildsInSight());
    SectionSearch wholeSearch(whole.list.get());
    SectionSearch inSightSearch(inSight.list.get());
    wholeSearch.setQuery(query);
    inSightSearch.setQuery(query);
    QVERIFY(wholeSearch.count() > 0);

    QList<int> perEntry(kShort);
    for (const SectionSearch::Match &match : wholeSearch.matches())
        ++perEntry[match.index];
    int expected = 0;
    for (int i = 0; i < kLong; ++i)
        expected += perEntry[i % bankSize()];
    QCOMPARE(inSightSearch.count(), expected);
    for (int m = 0; m < wholeSearch.count(); ++m) {
        const SectionSearch::Match &a = wholeSearch.matches()[m];
        const SectionSearch::Match &b = inSightSearch.matches()[m];
        QCOMPARE(b.index, a.index);
        QCOMPARE(b.part, a.part);
        QCOMPARE(b.answer, a.answer);
        QCOMPARE(b.rangeIndex, a.rangeIndex);
    }
    // Going round to the last match builds its view and releases those far away.
    inSightSearch.previous();
    QCOMPARE(inSightSearch.current(), expected - 1);
    QVERIFY(inSight.list->builtItem(inSightSearch.matches().last().index));
    QCoreApplication::processEvents();
    QVERIFY2(inSight.list->builtItemCount() < 40,
             qPrintable(QString::number(inSight.list->builtItemCount())));
}

void TestLongSection::findReachesAQuestionNeverScrolledTo_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<SectionSearch::Part>("part");
    for (const int entries : {kShort, kLong}) {
        const char *built = entries == kShort ? "built whole" : "in sight";
        QTest::addRow("question text, %s", built) << entries << SectionSearch::Part::Question;
        QTest::addRow("answer, %s", built) << entries << SectionSearch::Part::Answer;
        QTest::addRow("role comment, %s", built) << entries << SectionSearch::Part::Comment;
    }
}

// A word found near the top and near the end: Next goes from one to the other, unfolds the one
// at the end after Collapse All, builds its view and scrolls its mark into sight.
void TestLongSection::findReachesAQuestionNeverScrolledTo() {
    QFETCH(int, entries);
    QFETCH(SectionSearch::Part, part);
    SectionData data = repeatedBankSection(entries);
    const int first = radioWithComment(data, 2, 1);
    const int last = radioWithComment(data, entries - 3, -1);
    const QString word = QStringLiteral("quokka");
    for (const int at : {first, last}) {
        QuestionData &question = data.questions[at];
        if (part == SectionSearch::Part::Question)
            question.record.txtfHTML += QStringLiteral(" <b>Quokka</b>?");
        else if (part == SectionSearch::Part::Answer)
            question.answers[1].Text += QStringLiteral(" quokka");
        else
            question.record.htmlTextC += QStringLiteral("<p>Ask the quokka.</p>");
    }
    ShownSection shown(data);
    TQlist &list = *shown.list;
    QCOMPARE(list.buildsInSight(), entries > TQlist::kAllBuiltLimit);
    list.setAllExpanded(false);
    QCoreApplication::processEvents();
    if (list.buildsInSight())
        QVERIFY(!list.builtItem(last));

    SectionSearch search(&list);
    search.setQuery(word);
    QCOMPARE(search.count(), 2);
    QCOMPARE(search.matches()[0].index, first);
    QCOMPARE(search.matches()[1].index, last);
    for (const SectionSearch::Match &match : search.matches()) {
        QCOMPARE(match.part, part);
        QCOMPARE(match.answer, part == SectionSearch::Part::Answer ? 1 : -1);
    }
    search.next();
    QCOMPARE(search.current(), 1);
    for (int settled = 0; settled < 2; ++settled) {
        TQitem *item = list.builtItem(last);
        QVERIFY(item);
        QVERIFY(list.isItemExpanded(last));
        QCOMPARE(item->ExpandState(), pesExpanded);
        QCOMPARE(marksOf(item), 1);
        const QRect mark = currentMarkInViewport(list, search);
        QVERIFY(!mark.isEmpty());
        QVERIFY2(
            list.viewport()->rect().contains(mark),
            qPrintable(
                QStringLiteral("mark at y %1 of %2").arg(mark.y()).arg(list.viewport()->height())));
        // The view stays once the event loop has run.
        QCoreApplication::processEvents();
    }
    if (list.buildsInSight())
        QVERIFY2(list.builtItemCount() < 120, qPrintable(QString::number(list.builtItemCount())));
    // The entry at the top, folded again, unfolds when Next comes round to it.
    list.setItemExpanded(first, false);
    search.next();
    QVERIFY(list.isItemExpanded(first));
    QVERIFY(list.viewport()->rect().contains(currentMarkInViewport(list, search)));
}

// Views built as the reader scrolls carry the marks of their entries; those released and built
// again too.
void TestLongSection::viewsBuiltLaterCarryTheirMarks() {
    ShownSection shown(repeatedBankSection(kLong));
    TQlist &list = *shown.list;
    SectionSearch search(&list);
    search.setQuery(QStringLiteral("the"));
    QVERIFY(search.count() > kLong);
    QHash<int, int> matchesOf;
    for (const SectionSearch::Match &match : search.matches())
        ++matchesOf[match.index];
    QScrollBar *bar = list.verticalScrollBar();
    for (const int value : {bar->maximum() / 2, bar->maximum(), 0, bar->maximum() / 2}) {
        bar->setValue(value);
        QCoreApplication::processEvents();
        int views = 0;
        for (int i = 0; i < list.itemCount(); ++i) {
            if (TQitem *item = list.builtItem(i)) {
                ++views;
                QCOMPARE(marksOf(item), matchesOf.value(i));
            }
        }
        QVERIFY(views > 0);
    }
    search.clear();
    for (int i = 0; i < list.itemCount(); ++i) {
        if (TQitem *item = list.builtItem(i))
            QCOMPARE(marksOf(item), 0);
    }
}

// The comment of an answer chosen for an entry whose view is not built is searched as soon as it
// is chosen, and no more once the choice is cleared.
void TestLongSection::findFollowsAnAnswerChosenOutOfSight() {
    SectionData data = repeatedBankSection(kLong);
    const int at = radioWithComment(data, kLong - 3, -1);
    data.questions[at].answers[1].DataString = QStringLiteral("Note the <b>quokka</b>.");
    ShownSection shown(data);
    TQlist &list = *shown.list;
    SectionSearch search(&list);
    search.setQuery(QStringLiteral("quokka"));
    QCOMPARE(search.count(), 0);
    QVERIFY(!list.builtItem(at));
    list.chooseAnswer(at, 1);
    QVERIFY(!list.builtItem(at));
    QTRY_COMPARE(search.count(), 1);
    QCOMPARE(search.matches()[0].index, at);
    QCOMPARE(search.matches()[0].part, SectionSearch::Part::AnswerComment);
    search.next();
    QVERIFY(list.builtItem(at));
    QCOMPARE(list.builtItem(at)->chosenAnswer(), 1);
    QVERIFY(list.viewport()->rect().contains(currentMarkInViewport(list, search)));
    list.chooseAnswer(at, -1);
    QTRY_COMPARE(search.count(), 0);
}

void TestLongSection::accessibleTreeOffersEveryShownEntry_data() {
    QTest::addColumn<int>("entries");
    QTest::addRow("built whole") << kShort;
    QTest::addRow("in sight") << kLong;
}

// The section is a form holding its header and then every shown entry in order, built or not,
// each named and playing the part its view does; questions hidden on their conditions are not
// there.
void TestLongSection::accessibleTreeOffersEveryShownEntry() {
    QFETCH(int, entries);
    SectionData data = repeatedBankSection(entries);
    // Every fiftieth entry heads the questions after it; every seventh question shows only once
    // the first is answered.
    const auto isHeading = [](int i) { return i % 50 == 25; };
    for (int i = 1; i < entries; ++i) {
        if (isHeading(i)) {
            QuestionData heading;
            heading.record.txtfHTML = QStringLiteral("<b>Part</b>&nbsp;%1").arg(i / 50 + 1);
            heading.title = QStringLiteral("Part %1").arg(i / 50 + 1);
            heading.fromSource = true;
            heading.heading = true;
            data.questions[i] = heading;
        } else if (i % 7 == 0) {
            data.questions[i].enableWhen.conditions = {EnableCondition{
                data.questions[0].record.QID, EnableCondition::Operator::Exists, 0}};
        }
    }
    ShownSection shown(data);
    TQlist &list = *shown.list;
    QCOMPARE(list.buildsInSight(), entries > TQlist::kAllBuiltLimit);

    // What a view of each entry tells a screen reader: views of the bank's questions and of the
    // headings, made apart.
    QHash<int, QString> names;
    QHash<int, QAccessible::Role> roles;
    const auto viewOf = [&](int i) {
        TQitem view(nullptr, data.questions[i]);
        names.insert(i, view.accessibleTitle());
        roles.insert(i, QAccessible::queryAccessibleInterface(&view)->role());
    };
    for (int i = 0; i < entries; ++i) {
        if (isHeading(i) || i < bankSize())
            viewOf(i);
    }
    const auto expectedName = [&](int i) {
        if (isHeading(i))
            return names[i];
        const int slot = i % bankSize();
        return data.questions[i].title + names[slot].mid(data.questions[slot].title.size());
    };
    const auto expectedRole = [&](int i) { return roles[isHeading(i) ? i : i % bankSize()]; };

    QList<int> entriesShown;
    for (int i = 0; i < entries; ++i) {
        if (i % 7 != 0 || i == 0 || isHeading(i))
            entriesShown.append(i);
    }
    QAccessibleInterface *panel = QAccessible::queryAccessibleInterface(list.panelMain());
    QCOMPARE(panel->role(), QAccessible::Form);
    QCOMPARE(panel->childCount(), 1 + entriesShown.size());
    QCOMPARE(panel->child(0)->role(), QAccessible::Heading); // the section's title
    int neverBuilt = 0;
    for (int k = 0; k < entriesShown.size(); ++k) {
        const int i = entriesShown[k];
        QAccessibleInterface *child = panel->child(1 + k);
        QVERIFY(child);
        QCOMPARE(child->text(QAccessible::Name), expectedName(i));
        QCOMPARE(child->role(), expectedRole(i));
        QCOMPARE(child->object(), static_cast<QObject *>(list.builtItem(i)));
        QCOMPARE(child->parent(), panel);
        QCOMPARE(panel->indexOfChild(child), 1 + k);
        if (!child->object()) {
            ++neverBuilt;
            QVERIFY(child->state().offscreen);
            QVERIFY(!child->state().invisible);
            // A question holds its header; a heading nothing.
            QCOMPARE(child->childCount(), isHeading(i) ? 0 : 1);
        }
    }
    QCOMPARE(neverBuilt > 0, list.buildsInSight());
    QCOMPARE(roles[25], QAccessible::Heading);
    if (list.buildsInSight())
        QVERIFY(list.builtItemCount() < 40);

    // Answering the first question brings the hidden ones in.
    list.chooseAnswer(0, 0);
    QCOMPARE(panel->childCount(), 1 + entries);
    const int lastHidden = (entries - 1) / 7 * 7;
    QCOMPARE(panel->child(1 + lastHidden)->text(QAccessible::Name), expectedName(lastHidden));
}

void TestLongSection::actingOnAnEntryOutOfSightBuildsIt_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("onHeader");
    QTest::addRow("press the header") << QAccessibleActionInterface::pressAction() << true;
    QTest::addRow("focus the header") << QAccessibleActionInterface::setFocusAction() << true;
    QTest::addRow("focus the entry") << QAccessibleActionInterface::setFocusAction() << false;
}

// The last question, folded and never scrolled to, has a header that says so; acting on it builds
// the view and brings it into sight, where the section then offers the view itself.
void TestLongSection::actingOnAnEntryOutOfSightBuildsIt() {
    QFETCH(QString, action);
    QFETCH(bool, onHeader);
    ShownSection shown(repeatedBankSection(kLong));
    TQlist &list = *shown.list;
    list.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&list));
    list.setAllExpanded(false);
    const int last = kLong - 1;
    QVERIFY(!list.builtItem(last));

    QAccessibleInterface *panel = QAccessible::queryAccessibleInterface(list.panelMain());
    QAccessibleInterface *entry = panel->child(panel->childCount() - 1);
    QCOMPARE(entry->object(), nullptr);
    const QString name = entry->text(QAccessible::Name);
    QCOMPARE(entry->childCount(), 1);
    QAccessibleInterface *header = entry->child(0);
    QCOMPARE(header->parent(), entry);
    QCOMPARE(entry->indexOfChild(header), 0);
    QCOMPARE(header->role(), QAccessible::Button);
    QCOMPARE(header->text(QAccessible::Name), list.itemName(last));
    QVERIFY(header->state().expandable);
    QVERIFY(header->state().collapsed);
    QVERIFY(!header->state().expanded);
    QVERIFY(header->state().offscreen);
    QVERIFY(header->state().focusable);
    QAccessibleInterface *target = onHeader ? header : entry;
    QVERIFY(target->actionInterface());
    QVERIFY(target->actionInterface()->actionNames().contains(action));

    target->actionInterface()->doAction(action);
    QCoreApplication::processEvents();
    TQitem *item = list.builtItem(last);
    QVERIFY(item);
    const QRect top(item->mapTo(list.viewport(), QPoint()), QSize(item->width(), 10));
    QVERIFY2(list.viewport()->rect().contains(top), qPrintable(QString::number(top.y())));
    const bool pressed = action == QAccessibleActionInterface::pressAction();
    QCOMPARE(list.isItemExpanded(last), pressed);
    if (!pressed)
        QCOMPARE(QApplication::focusWidget(), item->headerWidget());

    // The section now offers the view, named as the entry was, its header in the same state.
    QAccessibleInterface *built = panel->child(panel->childCount() - 1);
    QCOMPARE(built->object(), static_cast<QObject *>(item));
    QCOMPARE(built->text(QAccessible::Name), name);
    QCOMPARE(built->parent(), panel);
    QAccessibleInterface *builtHeader = QAccessible::queryAccessibleInterface(item->headerWidget());
    QCOMPARE(builtHeader->text(QAccessible::Name), list.itemName(last));
    QCOMPARE(builtHeader->state().expanded, pressed);
    QCOMPARE(builtHeader->state().collapsed, !pressed);
}

QTEST_MAIN(TestLongSection)
#include "tst_longsection.moc"
