/*
 * Tests SectionChoice: how a comma-separated id list is parsed and refused, which ids a Default,
 * Listed or All choice yields, and which source lookups each costs. It also covers the section
 * title made from a found count or a source's title, and the errors and notes when some or all
 * questions are missing. The fixture sources derive from RecordingSource, which logs calls in its
 * calls list. Each fixture changes one thing: a messy id list, ids findable only when held, or a
 * questionnaire title with a heading.
 */
#include "errors.h"
#include "questionbank.h"
#include "recordingsource.h"
#include "sectionchoice.h"
#include "sectiondata.h"

#include <QTest>

using Fixtures::RecordingSource;
using Questions = SectionChoice::Questions;

namespace {

// The bank's questions, but the id list of a table that holds rows twice and out of order.
class UnsortedIdsSource : public RecordingSource {
public:
    // The base call is made so that "questionIds" is logged, and then the base result is replaced.
    // The All choice is expected to turn {20, 10, 20, 12} into {10, 12, 20}, ascending with
    // repeats dropped.
    QList<qint32> questionIds() override {
        RecordingSource::questionIds();
        return {20, 10, 20, 12};
    }
};

// The bank's questions, found only under the ids it is given.
class HeldIdsSource : public RecordingSource {
public:
    // held serves both as the id list the source reports and as the only ids GetQ can find.
    explicit HeldIdsSource(QList<qint32> held)
        : m_held(std::move(held)) {}
    QList<qint32> questionIds() override {
        RecordingSource::questionIds();
        return m_held;
    }
    // The && short-circuits, so ids outside held never reach the base lookup and simply report not
    // found.
    bool GetQ(TQ &aQ) override { return m_held.contains(aQ.QID) && RecordingSource::GetQ(aQ); }

private:
    QList<qint32> m_held;
};

// Builds a choice in one expression for the data tables. An empty ids list and an empty title are
// the defaults, and the tests treat an empty title as no title given.
SectionChoice choiceOf(Questions questions, const QList<qint32> &ids = {},
                       const QString &title = QString()) {
    SectionChoice choice;
    choice.questions = questions;
    choice.ids = ids;
    choice.title = title;
    return choice;
}

} // namespace

class TestSectionChoice : public QObject {
    Q_OBJECT
private slots:
    void acceptedLists_data();
    void acceptedLists();
    void refusedLists_data();
    void refusedLists();
    void idsAndTheLookupsThatGiveThem_data();
    void idsAndTheLookupsThatGiveThem();
    void titles_data();
    void titles();
    void questionnaireTitleNamesTheSection_data();
    void questionnaireTitleNamesTheSection();
    void nothingFoundNamesWhatWasMissing_data();
    void nothingFoundNamesWhatWasMissing();
    void theBankNamesItself();
    void partOfTheChoiceFound_data();
    void partOfTheChoiceFound();
};

void TestSectionChoice::acceptedLists_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QList<qint32>>("ids");
    // These are the same four ids a default SectionChoice yields in idsAndTheLookupsThatGiveThem.
    QTest::addRow("the default section's") << "10,11,12,17" << QList<qint32>{10, 11, 12, 17};
    QTest::addRow("order kept, spaces allowed") << " 20 , 10,18 " << QList<qint32>{20, 10, 18};
    QTest::addRow("one id") << "18" << QList<qint32>{18};
    QTest::addRow("repeats kept") << "10,10" << QList<qint32>{10, 10};
    // The parser checks only the number format, not whether a question exists, so 0 and -1 pass
    // and a leading plus sign is accepted.
    QTest::addRow("zero and negatives") << "0,-1,+7" << QList<qint32>{0, -1, 7};
    // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit in
    // int, so -2147483648 would not be an int constant.
    QTest::addRow("32-bit limits")
        << "2147483647,-2147483648" << QList<qint32>{2147483647, -2147483647 - 1};
}

void TestSectionChoice::acceptedLists() {
    QFETCH(QString, list);
    QFETCH(QList<qint32>, ids);
    QCOMPARE(parseQuestionList(list), ids);
}

void TestSectionChoice::refusedLists_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("errorPart"); // names the entry that is wrong

    QTest::addRow("empty") << ""
                           << "empty";
    QTest::addRow("only spaces") << "  "
                                 << "empty";
    // Positions are 1-based and count the empty entries too: in "10,,11" the empty entry is the
    // second, and in "10,11," the trailing one is the third.
    QTest::addRow("empty entry in the middle") << "10,,11"
                                               << "empty entry at position 2";
    QTest::addRow("trailing comma") << "10,11,"
                                    << "empty entry at position 3";
    QTest::addRow("a word") << "10,ten"
                            << "\"ten\" is not a question id";
    // Only the comma separates entries, so the whole "10;11" is reported as a single bad entry.
    QTest::addRow("semicolons") << "10;11"
                                << "\"10;11\" is not a question id";
    QTest::addRow("a fraction") << "1.5"
                                << "\"1.5\" is not a question id";
    QTest::addRow("hexadecimal") << "0x10"
                                 << "\"0x10\" is not a question id";
    QTest::addRow("space inside a number") << "1 0"
                                           << "\"1 0\" is not a question id";
    // Overflow is reported as out of range rather than as a non-number, even for a value too long
    // for 64 bits.
    QTest::addRow("one past the 32-bit maximum") << "10,2147483648"
                                                 << "\"2147483648\" is outside the range";
    QTest::addRow("one below the 32-bit minimum") << "-2147483649"
                                                  << "\"-2147483649\" is outside the range";
    QTest::addRow("beyond 64 bits") << "99999999999999999999999"
                                    << "\"99999999999999999999999\" is outside the range";
}

void TestSectionChoice::refusedLists() {
    QFETCH(QString, list);
    QFETCH(QString, errorPart);
    // The test fails if parsing does not throw. On a throw, the message must contain the expected
    // part, and the full message is printed if it does not.
    try {
        parseQuestionList(list);
        QFAIL("the list was accepted");
    } catch (const InputError &e) {
        QVERIFY2(e.message().contains(errorPart), qPrintable(e.message()));
    }
}

void TestSectionChoice::idsAndTheLookupsThatGiveThem_data() {
    QTest::addColumn<SectionChoice>("choice");
    QTest::addColumn<QList<qint32>>("ids");
    QTest::addColumn<QStringList>("calls");

    // An empty calls list proves that the Default and Listed choices never consult the source.
    // Listed keeps the given order, repeats, and the id 99 even though the source lacks it.
    QTest::addRow("default: the four questions, the source not asked")
        << SectionChoice() << QList<qint32>{10, 11, 12, 17} << QStringList();
    QTest::addRow("listed: as given, the source not asked")
        << choiceOf(Questions::Listed, {99, 10, 10}) << QList<qint32>{99, 10, 10} << QStringList();
    QTest::addRow("all: ascending, each once")
        << choiceOf(Questions::All) << QList<qint32>{10, 12, 20} << QStringList{"questionIds"};
}

void TestSectionChoice::idsAndTheLookupsThatGiveThem() {
    QFETCH(SectionChoice, choice);
    QFETCH(QList<qint32>, ids);
    QFETCH(QStringList, calls);
    UnsortedIdsSource source;
    QCOMPARE(choice.idsFrom(source), ids);
    QCOMPARE(source.calls, calls);
}

void TestSectionChoice::titles_data() {
    QTest::addColumn<SectionChoice>("choice");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("title");

    // The counted title is built from the count passed in, which is the number of questions
    // actually found, not the number of ids chosen.
    QTest::addRow("default, four found") << SectionChoice() << 4 << "Section 01 - 4 Questions";
    // A source without some of them: the title says what the section holds.
    QTest::addRow("default, three found") << SectionChoice() << 3 << "Section 01 - 3 Questions";
    QTest::addRow("listed counts what was found")
        << choiceOf(Questions::Listed, {10, 99, 18}) << 2 << "Section 01 - 2 Questions";
    QTest::addRow("all counts what was found")
        << choiceOf(Questions::All) << 7 << "Section 01 - 7 Questions";
    QTest::addRow("before anything was added")
        << choiceOf(Questions::All) << 0 << "Section 01 - 0 Questions";
    QTest::addRow("a given title wins")
        << choiceOf(Questions::Listed, {18}, "Falls") << 1 << "Falls";
    QTest::addRow("a given title for the default questions")
        << choiceOf(Questions::Default, {}, "Falls") << 4 << "Falls";
}

void TestSectionChoice::titles() {
    QFETCH(SectionChoice, choice);
    QFETCH(int, count);
    QFETCH(QString, title);
    QCOMPARE(choice.titleFor(count), title);
    // Only a title made from the count has to follow the section.
    QCOMPARE(choice.titleCountsQuestions(), choice.titleFor(count) != choice.titleFor(count + 1));
    // Before anything is added, the designed title for the default questions.
    if (choice.title.isEmpty() && choice.questions == Questions::Default)
        QCOMPARE(choice.initialTitle(), "Section 01 - 4 Questions");
}

namespace {
// The bank under a questionnaire's title, with question 10 as a heading.
class TitledSource : public RecordingSource {
public:
    QString title;
    QString questionnaireTitle() const override { return title; }
    // Only question 10 is marked as a heading; every other id reports no heading.
    QuestionForm questionForm(qint32 aQID) override { return {aQID == 10, {}}; }
};
} // namespace

// A source's own title names the section, before the designed or counted one; a title the user
// gave still comes first. Headings are not counted.
void TestSectionChoice::questionnaireTitleNamesTheSection_data() {
    QTest::addColumn<SectionChoice>("choice");
    QTest::addColumn<QString>("sourceTitle");
    QTest::addColumn<QString>("title");
    QTest::addRow("default questions, titled source") << SectionChoice() << "Attack follow-up"
                                                      << "Attack follow-up";
    QTest::addRow("all questions, titled source") << choiceOf(Questions::All) << "Attack follow-up"
                                                  << "Attack follow-up";
    // One of the four is a heading here, so the section holds three questions.
    QTest::addRow("default questions, no title: counted without the heading")
        << SectionChoice() << ""
        << "Section 01 - 3 Questions";
    // Of ids 10, 11 and 12, id 10 is a heading here, so the title counts 2.
    QTest::addRow("listed, no title: counted without the heading")
        << choiceOf(Questions::Listed, {10, 11, 12}) << ""
        << "Section 01 - 2 Questions";
    QTest::addRow("a given title wins")
        << choiceOf(Questions::All, {}, "Falls") << "Attack follow-up"
        << "Falls";
}

void TestSectionChoice::questionnaireTitleNamesTheSection() {
    QFETCH(SectionChoice, choice);
    QFETCH(QString, sourceTitle);
    QFETCH(QString, title);
    TitledSource source;
    source.title = sourceTitle;
    // The title is checked on the section that loadFrom builds, so the source's title and the
    // heading exclusion both pass through loading.
    QCOMPARE(choice.loadFrom(source, kDefaultRoleSet).title, title);
}

void TestSectionChoice::nothingFoundNamesWhatWasMissing_data() {
    QTest::addColumn<SectionChoice>("choice");
    QTest::addColumn<QList<qint32>>("held");
    QTest::addColumn<QString>("message");

    // Several missing ids give "None of the questions …"; the held count follows, with a plural
    // noun here for 3.
    QTest::addRow("listed")
        << choiceOf(Questions::Listed, {1, 2}) << QList<qint32>{10, 11, 12}
        << "None of the questions 1, 2 is in the question database recording, which holds 3 "
           "questions.";
    // A single missing id gives "Question N is not …", and a held count of 1 takes the singular
    // "question".
    QTest::addRow("one listed, one held")
        << choiceOf(Questions::Listed, {1}) << QList<qint32>{10}
        << "Question 1 is not in the question database recording, which holds 1 question.";
    // Only the default choice adds the hint to show all questions or start with --questions all.
    QTest::addRow("default, another questionnaire")
        << SectionChoice() << QList<qint32>{1, 2, 3}
        << "None of the questions 10, 11, 12, 17 is in the question database recording, which "
           "holds 3 questions. Show all questions of this source (or start with --questions "
           "all) to see them.";
    // An empty source gives the same short message whatever the choice.
    QTest::addRow("all, empty database") << choiceOf(Questions::All) << QList<qint32>{}
                                         << "There are no questions in the question database "
                                            "recording.";
    QTest::addRow("default, empty database") << SectionChoice() << QList<qint32>{}
                                             << "There are no questions in the question "
                                                "database recording.";
    // Only the first ten ids are listed, followed by an ellipsis and the total, here 12.
    QTest::addRow("a long list is cut short")
        << choiceOf(Questions::Listed, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
        << QList<qint32>{13, 14}
        << "None of the questions 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, … (12 in all) is in the "
           "question database recording, which holds 2 questions.";
}

void TestSectionChoice::nothingFoundNamesWhatWasMissing() {
    QFETCH(SectionChoice, choice);
    QFETCH(QList<qint32>, held);
    QFETCH(QString, message);
    HeldIdsSource source(held);
    // Every row here is a choice that must find questions, which is why loading is expected to
    // fail.
    QVERIFY(choice.requiresQuestions());
    QCOMPARE(choice.nothingFoundMessage(source), message);
    // loadFrom must throw NothingFoundError carrying exactly the message that nothingFoundMessage
    // gives.
    try {
        choice.loadFrom(source, kDefaultRoleSet);
        QFAIL("a section without any of its questions was loaded");
    } catch (const NothingFoundError &e) {
        QCOMPARE(e.message(), message);
    }
}

// Only the start of the message is checked, because the count the bank holds depends on its
// contents.
void TestSectionChoice::theBankNamesItself() {
    const QString message =
        choiceOf(Questions::Listed, {1, 2}).nothingFoundMessage(QuestionBank::instance());
    QVERIFY2(message.startsWith("None of the questions 1, 2 is in the compiled-in question bank, "
                                "which holds "),
             qPrintable(message));
}

void TestSectionChoice::partOfTheChoiceFound_data() {
    QTest::addColumn<SectionChoice>("choice");
    QTest::addColumn<QList<qint32>>("held");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QList<qint32>>("missing");
    QTest::addColumn<QString>("note");

    // The extra held id 18 is not part of the default choice, so nothing is missing and the title
    // counts 4.
    QTest::addRow("default, whole") << SectionChoice() << QList<qint32>{10, 11, 12, 17, 18}
                                    << "Section 01 - 4 Questions" << QList<qint32>{} << "";
    QTest::addRow("default, one missing")
        << SectionChoice() << QList<qint32>{10, 11, 17} << "Section 01 - 3 Questions"
        << QList<qint32>{12} << "Question 12 is not in this source.";
    QTest::addRow("default, two missing, given title")
        << choiceOf(Questions::Default, {}, "Falls") << QList<qint32>{11, 17} << "Falls"
        << QList<qint32>{10, 12} << "Questions 10, 12 are not in this source.";
    // Missing ids keep the order they were asked in, here 99 before 98.
    QTest::addRow("listed, in the order asked")
        << choiceOf(Questions::Listed, {17, 99, 10, 98}) << QList<qint32>{10, 17}
        << "Section 01 - 2 Questions" << QList<qint32>{99, 98}
        << "Questions 99, 98 are not in this source.";
    // All takes its ids from the source, so none can be missing.
    QTest::addRow("all misses nothing") << choiceOf(Questions::All) << QList<qint32>{10, 12}
                                        << "Section 01 - 2 Questions" << QList<qint32>{} << "";
}

void TestSectionChoice::partOfTheChoiceFound() {
    QFETCH(SectionChoice, choice);
    QFETCH(QList<qint32>, held);
    QFETCH(QString, title);
    QFETCH(QList<qint32>, missing);
    QFETCH(QString, note);
    HeldIdsSource source(held);
    const SectionData section = choice.loadFrom(source, kDefaultRoleSet);
    QCOMPARE(section.title, title);
    QCOMPARE(section.missingIds, missing);
    // Found plus missing must equal the ids asked for. For All, that is the held list this source
    // reports as its ids.
    QCOMPARE(section.questions.size() + missing.size(),
             choice.questions == Questions::All ? held.size() : choice.idsFrom(source).size());
    // The note is empty when nothing is missing and switches between "Question … is" and
    // "Questions … are" by count.
    QCOMPARE(missingQuestionsNote(section.missingIds), note);
}

QTEST_GUILESS_MAIN(TestSectionChoice)
#include "tst_sectionchoice.moc"
