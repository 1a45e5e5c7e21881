/*
 * Tests how a section's questions are loaded from a question source: the order of lookups,
 * skipping unknown ids, stopping on a failed lookup, and matching the content the free lookup
 * functions give. It also covers comments split by role, bare placeholder questions, and the
 * asked-when text built from an EnableRule. A RecordingSource logs each lookup in calls and, when
 * given a number, fails that lookup; the compiled-in bank supplies the real content. The two are
 * used side by side to check both the calls made and the data returned.
 */
#include "errors.h"
#include "questionbank.h"
#include "recordingsource.h"
#include "sectiondata.h"

#include <QTest>

using Fixtures::RecordingSource;

class TestSectionData : public QObject {
    Q_OBJECT
private slots:
    void lookupsComeInTheirOrder();
    void unknownIdsAreSkippedWithoutGaps();
    void aFailureStopsTheLoadWithItsError_data();
    void aFailureStopsTheLoadWithItsError();
    void contentMatchesTheLookups();
    void commentsRoleByRole_data();
    void commentsRoleByRole();
    void bareQuestionsAskNothing_data();
    void bareQuestionsAskNothing();
    void askedWhenNamesQuestionsAndAnswers_data();
    void askedWhenNamesQuestionsAndAnswers();
};

void TestSectionData::lookupsComeInTheirOrder() {
    RecordingSource source;
    // Id 13 is not found, so only its GetQ is logged and no comments or answers are requested for
    // it.
    const SectionData section =
        loadSection(source, QStringLiteral("Section"), {10, 13, 11}, kDefaultRoleSet);
    // The role string is made before the comments are asked for; answer comments come after the
    // answers of the same question; an unknown id costs one lookup.
    QCOMPARE(source.calls, (QStringList{
                               "GetQ 10",
                               "GetQComment 10 roles 1,3,4,5",
                               "SetQListEditorItems 10",
                               "GetQListEditorComments 10 items 4",
                               "GetQ 13",
                               "GetQ 11",
                               "GetQComment 11 roles 1,3,4,5",
                               "SetQListEditorItems 11",
                               "GetQListEditorComments 11 items 6",
                           }));
    // The recording source reports itself as a database located at "recording", and the section
    // copies both values along with the title and role set.
    QCOMPARE(section.title, QStringLiteral("Section"));
    QCOMPARE(section.roleSet, kDefaultRoleSet);
    QCOMPARE(section.sourceKind, QuestionSource::Kind::Database);
    QCOMPARE(section.sourceLocation, QStringLiteral("recording"));
}

void TestSectionData::unknownIdsAreSkippedWithoutGaps() {
    const SectionData section =
        loadSection(QuestionBank::instance(), QString(), {13, 10, 99, 12, -1, 17}, kDefaultRoleSet);
    QStringList titles;
    for (const QuestionData &q : section.questions)
        titles << q.title << q.record.QTitle;
    // Numbers count only the questions found: 10 is Question 1, 12 is Question 2 and 17 is
    // Question 3, while 13, 99 and -1 use up no number. Both the section title and the record's
    // QTitle carry it.
    QCOMPARE(titles, (QStringList{"Question 1 [10]", "Question 1 [10]", "Question 2 [12]",
                                  "Question 2 [12]", "Question 3 [17]", "Question 3 [17]"}));
}

void TestSectionData::aFailureStopsTheLoadWithItsError_data() {
    QTest::addColumn<int>("failAt");
    QTest::addColumn<int>("questionsBefore");
    // Question 10 takes lookups 1 to 4, question 11 lookups 5 to 8.
    QTest::addRow("finding the first question") << 1 << 0;
    QTest::addRow("comments of the first") << 2 << 0;
    QTest::addRow("answers of the first") << 3 << 0;
    QTest::addRow("answer comments of the first") << 4 << 0;
    QTest::addRow("finding the second") << 5 << 1;
    QTest::addRow("comments of the second") << 6 << 1;
    QTest::addRow("answers of the second") << 7 << 1;
    QTest::addRow("answer comments of the second") << 8 << 1;
}

// A loader that fails hands on the source's error and asks nothing after it; what was loaded
// before stays whole (the views keep showing it).
void TestSectionData::aFailureStopsTheLoadWithItsError() {
    QFETCH(int, failAt);
    QFETCH(int, questionsBefore);
    // The number given is the 1-based lookup that throws DatabaseError with the message "lookup N
    // failed".
    RecordingSource source(failAt);
    QList<QuestionData> loaded;
    try {
        for (qint32 id : {10, 11}) {
            std::optional<QuestionData> q =
                loadQuestion(source, id, kDefaultRoleSet, qint32(loaded.size()) + 1);
            QVERIFY(q);
            loaded << *q;
        }
        QFAIL("the failing lookup did not raise");
    } catch (const DatabaseError &error) {
        QCOMPARE(error.message(), QStringLiteral("lookup %1 failed").arg(failAt));
    }
    // The failing call is itself logged, so a count equal to failAt proves nothing was asked after
    // it.
    QCOMPARE(source.calls.size(), failAt);
    QCOMPARE(loaded.size(), questionsBefore);
    // The question loaded before the failure keeps all four of its answers.
    if (questionsBefore == 1)
        QCOMPARE(loaded[0].answers.size(), 4);
}

void TestSectionData::contentMatchesTheLookups() {
    const std::optional<QuestionData> q =
        loadQuestion(QuestionBank::instance(), 10, kDefaultRoleSet, 3);
    QVERIFY(q);
    // Rebuilds question 10 by calling the free lookups in the same order loadSection logs them,
    // with the position 3 title and the role string "1,3,4,5" for the default role set.
    TQ expected;
    expected.QID = 10;
    QVERIFY(GetQ(expected));
    expected.RoleSet = kDefaultRoleSet;
    expected.QTitle = QStringLiteral("Question 3 [10]");
    expected.Role = QStringLiteral("1,3,4,5");
    QVERIFY(GetQComment(expected));
    AnswerList answers;
    SetQListEditorItems(10, answers);
    GetQListEditorComments(expected, answers);
    QCOMPARE(q->record, expected);
    QCOMPARE(q->record.htmlTextC.size(), 458);
    QCOMPARE(q->answers, answers.items());
    QCOMPARE(q->type, qtRadio);
    QVERIFY(q->fromSource && q->commentShown);
    QCOMPARE(q->titleHtml(), expected.txtfHTML);
    QCOMPARE(q->commentHtml(), expected.htmlTextC);
    // A loaded question with a comment has no select-comment prompt; only bare questions show
    // "Select Comment".
    QCOMPARE(q->selectCommentHtml(), QString());
}

void TestSectionData::commentsRoleByRole_data() {
    QTest::addColumn<int>("QID");
    QTest::addColumn<int>("roleSet");
    QTest::addColumn<QList<int>>("roles"); // those with a comment, in role order
    // 58 is 2 + 8 + 16 + 32, so it sets roles 1, 3, 4 and 5. The value 127 sets roles 0 to 6, yet
    // question 11 still has comments only for those four.
    QTest::addRow("question 11, default roles") << 11 << 58 << QList<int>{1, 3, 4, 5};
    QTest::addRow("question 11, every role") << 11 << 127 << QList<int>{1, 3, 4, 5};
    QTest::addRow("question 17: roles without a comment left out") << 17 << 58 << QList<int>{4, 5};
    // The single-role case expects role 3, so qrWitness is role 3 here.
    QTest::addRow("one role") << 11 << int(TQroleSet{qrWitness}.toByte()) << QList<int>{3};
    QTest::addRow("no role") << 11 << 0 << QList<int>{};
}

// The comment as loaded, split by role: each role's part on its own, which joined give the
// comment text the screen shows.
void TestSectionData::commentsRoleByRole() {
    QFETCH(int, QID);
    QFETCH(int, roleSet);
    QFETCH(QList<int>, roles);
    const std::optional<QuestionData> loaded =
        loadQuestion(QuestionBank::instance(), QID, TQroleSet::fromByte(roleSet), 1);
    QVERIFY(loaded);
    // Reading the section asks nothing more; paper asks for the paragraphs.
    QVERIFY(loaded->roleComments.isEmpty());
    SectionData section;
    section.questions = {*loaded};
    // addRoleComments fills roleComments from the source; the joined parts must rebuild the loaded
    // comment exactly.
    addRoleComments(section, QuestionBank::instance());
    const QuestionData *q = &section.questions[0];
    QList<int> found;
    QString joined;
    for (const RoleComment &comment : q->roleComments) {
        found << int(comment.role);
        joined += comment.html;
    }
    QCOMPARE(found, roles);
    QCOMPARE(joined, q->record.htmlTextC);
    if (roles.contains(int(qrWitness)))
        QVERIFY(q->roleComments[roles.indexOf(int(qrWitness))].html.contains(
            QStringLiteral("compared against")));

    // A source that cannot tell the roles apart gives none for several roles, and is asked
    // nothing more; the comment for one role is that role's.
    RecordingSource recording;
    const std::optional<QuestionData> loadedUnsplit =
        loadQuestion(recording, QID, TQroleSet::fromByte(roleSet), 1);
    QVERIFY(loadedUnsplit);
    SectionData unsplitSection;
    unsplitSection.questions = {*loadedUnsplit};
    // The call count is taken after loading, so only lookups made by addRoleComments would change
    // it, and none may.
    const qsizetype callsBefore = recording.calls.size();
    addRoleComments(unsplitSection, recording);
    QCOMPARE(recording.calls.size(), callsBefore);
    const QuestionData *unsplit = &unsplitSection.questions[0];
    // With one role, the whole comment belongs to that role and matches the bank's split. With
    // several roles, nothing is split.
    if (roles.size() == 1)
        QCOMPARE(unsplit->roleComments, q->roleComments);
    else
        QVERIFY(unsplit->roleComments.isEmpty());
    QCOMPARE(unsplit->record.htmlTextC, q->record.htmlTextC);
}

void TestSectionData::bareQuestionsAskNothing_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("answers");
    QTest::addRow("single choice: the placeholder answer") << int(qtRadio) << 1;
    QTest::addRow("multiple choice") << int(qtMulti) << 0;
    QTest::addRow("free text") << int(qtFreetext) << 0;
}

void TestSectionData::bareQuestionsAskNothing() {
    QFETCH(int, type);
    QFETCH(int, answers);
    // A bare question starts from an empty record and looks nothing up. Only single choice gets
    // the placeholder answer.
    const QuestionData q = bareQuestion(TQuestionType(type), QStringLiteral("Same"));
    QCOMPARE(q.title, QStringLiteral("Same"));
    QCOMPARE(q.record, TQ());
    QCOMPARE(q.answers.size(), answers);
    if (answers == 1)
        QCOMPARE(q.answers[0], placeholderAnswer());
    QCOMPARE(q.titleHtml(), QStringLiteral("<b>Question text</b><br>&nbsp;"));
    QCOMPARE(q.selectCommentHtml(), QStringLiteral("Select Comment"));
    QCOMPARE(q.commentHtml(), kInitialCommentSentence.toString());
}

QTEST_GUILESS_MAIN(TestSectionData)
void TestSectionData::askedWhenNamesQuestionsAndAnswers_data() {
    QTest::addColumn<EnableRule>("rule");
    QTest::addColumn<QString>("text");
    using Op = EnableCondition::Operator;
    QTest::addRow("always asked") << EnableRule() << QString();
    // The first field chooses how conditions join: false joins them with "or", true with "and".
    // Each condition holds a question id, an operator, an answer value, and a flag that false
    // turns into "not answered" for Exists.
    QTest::addRow("=") << EnableRule{false, {{5, Op::Equal, 40, true}}}
                       << u"Asked when “Position?” is answered “Standing”."_qs;
    QTest::addRow("!=") << EnableRule{false, {{5, Op::NotEqual, 41, true}}}
                        << u"Asked when “Position?” is not answered “Lying”."_qs;
    QTest::addRow("exists") << EnableRule{false, {{5, Op::Exists, 0, true}}}
                            << u"Asked when “Position?” is answered."_qs;
    QTest::addRow("exists false") << EnableRule{false, {{5, Op::Exists, 0, false}}}
                                  << u"Asked when “Position?” is not answered."_qs;
    QTest::addRow("any") << EnableRule{false, {{5, Op::Equal, 40, true}, {5, Op::Equal, 41, true}}}
                         << u"Asked when “Position?” is answered “Standing” or “Position?” is "
                            u"answered “Lying”."_qs;
    // Question 9 is not in the section, so it is named by id and its answer by the raw value 90.
    QTest::addRow("all, one outside the section")
        << EnableRule{true, {{5, Op::Exists, 0, true}, {9, Op::Equal, 90, true}}}
        << u"Asked when “Position?” is answered and question 9 is answered answer 90."_qs;
}

void TestSectionData::askedWhenNamesQuestionsAndAnswers() {
    QFETCH(EnableRule, rule);
    QFETCH(QString, text);
    QuestionData position;
    position.record.QID = 5;
    // The stored text has a leading space and a trailing newline, yet it appears as “Position?”,
    // so it is trimmed in the output. Answers are matched by DataInteger: 40 is Standing and 41 is
    // Lying.
    position.record.txtfText = u" Position?\n"_qs;
    AnswerItem standing;
    standing.Text = u"Standing"_qs;
    standing.DataInteger = 40;
    AnswerItem lying;
    lying.Text = u"Lying"_qs;
    lying.DataInteger = 41;
    position.answers = {standing, lying};
    SectionData section;
    section.questions = {position};
    QCOMPARE(askedWhenText(rule, section), text);
}

#include "tst_sectiondata.moc"
