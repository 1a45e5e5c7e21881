/*
 * Pins the built-in question bank: the tables QArray, QCommentArray, QListEditorItemsArray and
 * QListEditorCommentsArray, and the lookups over them. GetQ fills a TQ's question fields by QID,
 * and GetQComment joins a question's comments for a role set into htmlTextC. SetQListEditorItems
 * refills an AnswerList with a question's answers, and GetQListEditorComments then attaches
 * comments only to items already present, so the list is filled first. Other tests cover
 * AnswerList's update brackets and model signals, the structural rules of the tables, and their
 * exact stored lengths and markup.
 */
#include "answertext_p.h"
#include "errors.h"
#include "questionbank.h"

#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

namespace {

// Sets only QID and a RoleSet built by TQroleSet::fromByte; every other field keeps its default,
// which lets tests check what the lookups leave alone.
TQ questionFor(qint32 qid, int roleByte) {
    TQ q;
    q.QID = qid;
    q.RoleSet = TQroleSet::fromByte(roleByte);
    return q;
}

// The expected htmlTextC: the txtfHTML of the given QCommentArray rows concatenated in order, with
// nothing inserted between them.
QString joinedComments(const QList<int> &rows) {
    QString text;
    for (int row : rows)
        text += QCommentArray.at(row).txtfHTML;
    return text;
}

// What a reader sees of a comment: the text without its tags.
QString shownText(QStringView html) {
    // Drops each tag but keeps entities and whitespace; static, so the pattern is compiled once.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    return html.toString().remove(tag);
}

} // namespace

class TestQuestionBank : public QObject {
    Q_OBJECT

private slots:
    void getQ_data();
    void getQ();
    void getQUnknownIdChangesNothing();
    void getQComment_data();
    void getQComment();
    void joinedCommentsKeepWordsApart_data();
    void joinedCommentsKeepWordsApart();
    void answers_data();
    void answers();
    void answerComments_data();
    void answerComments();
    void answerCommentsClearHtmlTextCS();
    void setItemsEmptiesThePlaceholder();
    void updateBracketsPairUp();
    void setQListEditorText_data();
    void setQListEditorText();
    void tableInvariants();
    void storedLengths();
    void commentMarkup();
};

void TestQuestionBank::getQ_data() {
    QTest::addColumn<int>("qid");
    QTest::addColumn<int>("txtfID");
    QTest::addColumn<QString>("txtfText");
    QTest::addColumn<int>("htmlLength");
    // htmlLength is the size of txtfHTML; for QID 10 it is 102, the same figure storedLengths
    // expects for QArray row 0.
    QTest::newRow("10") << 10 << 100 << "What was the duration of the attack?" << 102;
    QTest::newRow("11") << 11 << 111 << "What was the level of motor control during the attack?"
                        << 122;
    QTest::newRow("12") << 12 << 119 << "Was there loss of responsiveness?" << 98;
    QTest::newRow("17") << 17 << 125 << "Is there any recollection of events during the attack?"
                        << 120;
    QTest::newRow("18") << 18 << 131 << "Decision Making" << 107;
    QTest::newRow("19") << 19 << 134 << "Did the attack occur in a crowded place?" << 96;
    QTest::newRow("20") << 20 << 135 << "Were you in one of the following situations?" << 44;
}

void TestQuestionBank::getQ() {
    QFETCH(int, qid);
    QFETCH(int, txtfID);
    QFETCH(QString, txtfText);
    QFETCH(int, htmlLength);

    // Fields that GetQ does not look up are primed with markers, so the comparisons below catch
    // any overwrite.
    TQ q = questionFor(qid, 58);
    q.QTitle = QStringLiteral("kept");
    q.htmlTextC = QStringLiteral("kept too");
    QVERIFY(GetQ(q));
    QCOMPARE(q.QtID, 1);
    QCOMPARE(q.txtfID, txtfID);
    QCOMPARE(q.txtfText, txtfText);
    QCOMPARE(q.txtfLocale, QStringLiteral("en-US"));
    QCOMPARE(q.txtfHTML.size(), htmlLength);
    // Only the five looked-up fields change.
    QCOMPARE(q.QID, qid);
    QCOMPARE(q.QTitle, QStringLiteral("kept"));
    QCOMPARE(q.htmlTextC, QStringLiteral("kept too"));
    QCOMPARE(q.RoleSet.toByte(), quint8(58));
    QVERIFY(q.Role.isEmpty());
}

void TestQuestionBank::getQUnknownIdChangesNothing() {
    // 13 is a gap among the known ids, 0 and -1 lie below them, and 99 and the largest qint32 lie
    // above; each lookup must return false.
    for (qint32 qid : {13, 0, -1, 99, 2147483647}) {
        TQ q = questionFor(qid, 58);
        q.txtfHTML = QStringLiteral("<b>before</b>");
        q.QtID = 7;
        const TQ before = q;
        QVERIFY(!GetQ(q));
        // Compares the whole struct, so even the pre-set HTML and QtID must be left untouched.
        QCOMPARE(q, before);
    }
    // Also pins row 0's exact text, including the spaces before > and the CR LF pairs that its 102
    // characters count.
    QCOMPARE(QArray.at(0).txtfHTML,
             QStringView(u"<p align=\"center\"   >\r\n<b>What was the <FONT color=\"#FF0000\">"
                         u"duration </FONT> of the attack?</b>\r\n</p>"));
}

void TestQuestionBank::getQComment_data() {
    QTest::addColumn<int>("qid");
    QTest::addColumn<int>("roles");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("length");
    // length is the sum of the rows' stored sizes from storedLengths; for example, QID 11 joins
    // rows 2 to 5, and 301 + 319 + 266 + 125 = 1011.
    QTest::newRow("10, set 58") << 10 << 58 << QList<int>{0, 1} << 458;
    QTest::newRow("11, set 58") << 11 << 58 << QList<int>{2, 3, 4, 5} << 1011;
    QTest::newRow("12, set 58") << 12 << 58 << QList<int>{6, 7} << 283;
    QTest::newRow("17, set 58") << 17 << 58 << QList<int>{8, 9} << 450;
    QTest::newRow("18, set 58") << 18 << 58 << QList<int>{10} << 307;
    QTest::newRow("19, set 58") << 19 << 58 << QList<int>{} << 0;
    QTest::newRow("20, set 58") << 20 << 58 << QList<int>{} << 0;
    QTest::newRow("10, none only") << 10 << 2 << QList<int>{0} << 210;
    QTest::newRow("11, none only") << 11 << 2 << QList<int>{2} << 301;
    QTest::newRow("17, none only") << 17 << 2 << QList<int>{} << 0;
    // The full set 127 gives the same four rows as 58 does for QID 11.
    QTest::newRow("11, full set") << 11 << 127 << QList<int>{2, 3, 4, 5} << 1011;
    QTest::newRow("11, medical alone") << 11 << 16 << QList<int>{4} << 266;
    QTest::newRow("11, empty set") << 11 << 0 << QList<int>{} << 0;
    QTest::newRow("10, empty set") << 10 << 0 << QList<int>{} << 0;
    QTest::newRow("unknown id") << 13 << 127 << QList<int>{} << 0;
}

void TestQuestionBank::getQComment() {
    QFETCH(int, qid);
    QFETCH(int, roles);
    QFETCH(QList<int>, rows);
    QFETCH(int, length);

    TQ q = questionFor(qid, roles);
    q.htmlTextC = QStringLiteral("stale text that must go");
    // Returns true on every row, even for the unknown id 13 and the empty sets, and replaces the
    // stale text with the join, which is empty when no row matches.
    QVERIFY(GetQComment(q));
    QCOMPARE(q.htmlTextC, joinedComments(rows));
    QCOMPARE(q.htmlTextC.size(), length);
}

// The comments of a question are shown one after the other; where one stops mid-sentence, the
// next must not glue onto its last word.
void TestQuestionBank::joinedCommentsKeepWordsApart_data() {
    QTest::addColumn<int>("qid");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("seams"); // the last and first word either side of each join
    QTest::newRow("10") << 10 << QList<int>{0, 1} << QStringList{"here. Based"};
    QTest::newRow("11") << 11 << QList<int>{2, 3, 4, 5}
                        << QStringList{"regained. The", "against Fall", "arms. TLOC"};
    QTest::newRow("12") << 12 << QList<int>{6, 7} << QStringList{"gently. TLOC"};
    QTest::newRow("17") << 17 << QList<int>{8, 9} << QStringList{"when TLOC"};
}

void TestQuestionBank::joinedCommentsKeepWordsApart() {
    QFETCH(int, qid);
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, seams);

    TQ q = questionFor(qid, 58);
    QVERIFY(GetQComment(q));
    QCOMPARE(q.htmlTextC, joinedComments(rows));
    const QString shown = shownText(q.htmlTextC);
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QStringList found;
    // Walks each adjacent pair; QID 11's four rows give three seams, between rows 2 and 3, 3 and
    // 4, and 4 and 5.
    for (int i = 0; i + 1 < rows.size(); ++i) {
        const QStringView html = QCommentArray.at(rows.at(i)).txtfHTML;
        const QString left = shownText(html);
        const QString right = shownText(QCommentArray.at(rows.at(i + 1)).txtfHTML);
        // Up to 20 shown characters either side of a bar, used only as the failure message.
        const QString join = left.right(20) + QStringLiteral("|") + right.left(20);
        QVERIFY2(!left.back().isLetterOrNumber() || !right.front().isLetterOrNumber(),
                 qPrintable(join));
        // A text cut off mid-sentence (no closing FONT) ends with a space.
        if (!html.contains(u"</FONT>"))
            QVERIFY2(html.endsWith(u' '), qPrintable(join));
        // The reader sees the two words at the seam apart, never as one.
        const QString lastWord = left.split(space, Qt::SkipEmptyParts).constLast();
        const QString firstWord = right.split(space, Qt::SkipEmptyParts).constFirst();
        QVERIFY2(!shown.contains(lastWord + firstWord), qPrintable(join));
        // The words are escaped because seams such as regained. hold regex metacharacters; the
        // pattern requires whitespace between the two words in the shown text.
        const QRegularExpression apart(QRegularExpression::escape(lastWord) +
                                       QStringLiteral("\\s+") +
                                       QRegularExpression::escape(firstWord));
        QVERIFY2(apart.match(shown).hasMatch(), qPrintable(join));
        found << lastWord + QLatin1Char(' ') + firstWord;
    }
    // found lists each seam as last word, a space, then first word, in order, so any change to a
    // table shows up as a changed list.
    QCOMPARE(found, seams);
}

void TestQuestionBank::answers_data() {
    QTest::addColumn<int>("qid");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("labelTotal");
    QTest::newRow("10") << 10 << QStringList{"< 30 sec", "1-5 min", "> 5 min", "10-30 min"}
                        << QList<int>{10, 11, 12, 13} << 31;
    QTest::newRow("11") << 11
                        << QStringList{"Normal motor control",
                                       "Fall (loss of postural control)",
                                       "Abnormal high (stiff) muscle tone",
                                       "Abnormal low (flaccid) muscle tone",
                                       "Absence of normal limb movement",
                                       "Presence of abnormal movement"}
                        << QList<int>{14, 15, 16, 17, 18, 19} << 178;
    QTest::newRow("12") << 12
                        << QStringList{"Responsiveness was intact for the entire event",
                                       "Partial loss of responsiveness",
                                       "Complete loss of responsiveness"}
                        << QList<int>{20, 21, 22} << 107;
    QTest::newRow("17") << 17
                        << QStringList{"Recollection of all events during the fall",
                                       "Recollection of some events while being unconscious",
                                       "No recollection of any events"}
                        << QList<int>{23, 24, 25} << 122;
    QTest::newRow("18") << 18 << QStringList{"TLOC certain", "TLOC likely", "TLOC ruled out"}
                        << QList<int>{26, 27, 28} << 37;
    // labelTotal sums the label lengths; for QID 19, Yes and No give 3 + 2 = 5.
    QTest::newRow("19") << 19 << QStringList{"Yes", "No"} << QList<int>{29, 30} << 5;
    QTest::newRow("20") << 20
                        << QStringList{"Crowded place", "Hot and stuffy room",
                                       "Being out hot air or out in the sun for some time",
                                       "Swimming/bathing in warm or hot water"}
                        << QList<int>{31, 32, 33, 34} << 118;
    // 99 has no answers, yet SetQListEditorItems still returns true and leaves the list empty.
    QTest::newRow("no answers") << 99 << QStringList{} << QList<int>{} << 0;
}

void TestQuestionBank::answers() {
    QFETCH(int, qid);
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, ids);
    QFETCH(int, labelTotal);

    AnswerList list;
    QVERIFY(SetQListEditorItems(qid, list));
    QCOMPARE(list.itemCount(), texts.size());
    int total = 0;
    for (int i = 0; i < list.itemCount(); ++i) {
        const AnswerItem &item = list.item(i);
        QCOMPARE(item.Text, texts.at(i));
        QCOMPARE(item.DataInteger, ids.at(i));
        // txtID runs 376 above the answer id throughout the bank.
        QCOMPARE(item.Value, QString::number(ids.at(i) + 376));
        // Tag holds the label's length in characters, which the sum below relies on.
        QCOMPARE(item.Tag, item.Text.size());
        // Freshly set items have no comments; only GetQListEditorComments fills DataString.
        QVERIFY(item.DataString.isEmpty());
        total += item.Tag;
    }
    QCOMPARE(total, labelTotal);
}

void TestQuestionBank::answerComments_data() {
    QTest::addColumn<int>("qid");
    QTest::addColumn<int>("roles");
    // Per answer in list order: the row of the per-answer table it gets, or -1 for none.
    QTest::addColumn<QList<int>>("rows");
    // QID 11 has answers without a comment in the middle: answers 0, 1 and 5 get rows 4, 5 and 6,
    // and the rest get -1.
    QTest::newRow("10, set 58") << 10 << 58 << QList<int>{0, 1, 2, 3};
    QTest::newRow("11, set 58") << 11 << 58 << QList<int>{4, 5, -1, -1, -1, 6};
    QTest::newRow("12, set 58") << 12 << 58 << QList<int>{7, 8, 9};
    QTest::newRow("17, set 58") << 17 << 58 << QList<int>{10, 11, 12};
    QTest::newRow("18, set 58") << 18 << 58 << QList<int>{13, -1, -1};
    QTest::newRow("19, set 58") << 19 << 58 << QList<int>{-1, -1};
    QTest::newRow("10, none only") << 10 << 2 << QList<int>{-1, -1, -1, -1};
    // For QID 17 the medical role alone matches none of the three comments and the diagnostic role
    // alone matches all three, so the role set filters each answer's comment.
    QTest::newRow("17, medical alone") << 17 << 16 << QList<int>{-1, -1, -1};
    QTest::newRow("17, diagnostic alone") << 17 << 32 << QList<int>{10, 11, 12};
    QTest::newRow("12, empty set") << 12 << 0 << QList<int>{-1, -1, -1};
}

void TestQuestionBank::answerComments() {
    QFETCH(int, qid);
    QFETCH(int, roles);
    QFETCH(QList<int>, rows);

    TQ q = questionFor(qid, roles);
    AnswerList list;
    // Comments only reach items already in the list, so the list is filled with the question's
    // answers first.
    SetQListEditorItems(q.QID, list);
    QVERIFY(GetQListEditorComments(q, list));
    QCOMPARE(list.itemCount(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const QString expected = rows.at(i) < 0
                                     ? QString()
                                     : QListEditorCommentsArray.at(rows.at(i)).txtfHTML.toString();
        // An answer without a comment row must keep an empty DataString.
        QCOMPARE(list.item(i).DataString, expected);
    }
}

void TestQuestionBank::answerCommentsClearHtmlTextCS() {
    TQ q = questionFor(19, 58);
    q.htmlTextCS = QStringLiteral("left over");
    AnswerList list;
    QVERIFY(GetQListEditorComments(q, list));
    // Cleared even though QID 19 has no answer comments to place.
    QVERIFY(q.htmlTextCS.isEmpty());
    // Comments are only attached to answers already in the list.
    TQ q10 = questionFor(10, 58);
    QVERIFY(GetQListEditorComments(q10, list));
    QCOMPARE(list.itemCount(), 0);
}

void TestQuestionBank::setItemsEmptiesThePlaceholder() {
    AnswerList list;
    {
        // The item is added inside an AnswerListUpdate scope, which closes its bracket when the
        // scope ends.
        AnswerListUpdate update(list);
        AnswerItem &placeholder = list.addItem();
        placeholder.Text = QStringLiteral("item01");
        placeholder.Value = QStringLiteral("01");
        placeholder.DataInteger = 1;
    }
    // A question with no answers still clears what was there and returns true.
    QVERIFY(SetQListEditorItems(99, list));
    QCOMPARE(list.itemCount(), 0);
    QVERIFY(SetQListEditorItems(19, list));
    QVERIFY(SetQListEditorItems(19, list));
    QCOMPARE(list.itemCount(), 2); // refilled, not appended
}

void TestQuestionBank::updateBracketsPairUp() {
    AnswerList list;
    // The tester checks every model call and signal for consistency and reports any breach as a
    // QtTest failure.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy finished(&list, &AnswerList::updateFinished);
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    SetQListEditorItems(11, list);
    // Depth 0 means every bracket that was opened has been closed.
    QCOMPARE(list.updateDepth(), 0);
    // One reset for the clear, one announcement when the filled bracket closes: not one per
    // answer.
    QCOMPARE(resets.size(), 1);
    QCOMPARE(finished.size(), 1);
    // The spies are cleared so only the comment pass is counted; resets is left alone because it
    // is not checked again.
    TQ q = questionFor(11, 58);
    finished.clear();
    changed.clear();
    GetQListEditorComments(q, list);
    QCOMPARE(list.updateDepth(), 0);
    // One bracket per answer that got a comment (answers 14, 15 and 19), each announcing its row.
    QCOMPARE(finished.size(), 3);
    // Each dataChanged must cover one row, with top equal to bottom; rows 0, 1 and 5 are the
    // answers that answerComments gives rows 4, 5 and 6 for QID 11.
    QList<int> rows;
    for (const QList<QVariant> &signal : std::as_const(changed)) {
        const auto top = signal.at(0).value<QModelIndex>();
        QCOMPARE(signal.at(1).value<QModelIndex>(), top);
        rows << top.row();
    }
    QCOMPARE(rows, (QList<int>{0, 1, 5}));
    // The model's DataStringRole exposes the same text as the item.
    QCOMPARE(list.data(list.index(5), AnswerList::DataStringRole).toString(),
             list.item(5).DataString);
    // With the depth back at zero, one more endUpdate has no bracket to close and throws
    // BrivaneError.
    QVERIFY_THROWS_EXCEPTION(BrivaneError, list.endUpdate());
}

void TestQuestionBank::setQListEditorText_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("changedIndex");
    QTest::newRow("empty list") << QList<int>{} << 10 << false << -1;
    QTest::newRow("unknown key") << QList<int>{10, 11} << 12 << false << -1;
    QTest::newRow("second item") << QList<int>{10, 11} << 11 << true << 1;
    // With keys 5, 7, 7, key 7 changes index 1 alone, the first match.
    QTest::newRow("duplicate keys: lower index only") << QList<int>{5, 7, 7} << 7 << true << 1;
}

void TestQuestionBank::setQListEditorText() {
    QFETCH(QList<int>, keys);
    QFETCH(int, key);
    QFETCH(bool, found);
    QFETCH(int, changedIndex);

    AnswerList list;
    // Added without an update bracket; every DataString starts as old, so only the matched item
    // may read new.
    for (int k : keys) {
        AnswerItem &item = list.addItem();
        item.DataInteger = k;
        item.DataString = QStringLiteral("old");
    }
    // Returns whether a key matched; the depth check after it shows the call closes any bracket it
    // opens.
    QCOMPARE(SetQListEditorText(key, QStringLiteral("new"), list), found);
    QCOMPARE(list.updateDepth(), 0);
    for (int i = 0; i < list.itemCount(); ++i)
        QCOMPARE(list.item(i).DataString,
                 i == changedIndex ? QStringLiteral("new") : QStringLiteral("old"));
}

void TestQuestionBank::tableInvariants() {
    QSet<int> qids;
    // Each question is unique by QID, and all are of one kind: Radio with QtID 1 and catID -1.
    for (const TQueryQ &q : QArray) {
        QVERIFY2(!qids.contains(q.QID), "QID repeated in the question table");
        qids.insert(q.QID);
        QCOMPARE(q.QtID, 1);
        QCOMPARE(q.QtName, QStringView(u"Radio"));
        QCOMPARE(q.catID, -1);
    }
    for (std::size_t row = 0; row < QListEditorItemsArray.size(); ++row) {
        const TQueryQListEditorItems &a = QListEditorItemsArray.at(row);
        // QSID runs from 10 in table order, so QSID - 10 indexes an answer's row, which the
        // comment checks below rely on.
        QCOMPARE(a.QSID, int(row) + 10);
        QCOMPARE(a.QSdefault, -1);
        QCOMPARE(a.txtLocale, QStringView(u"de-DE"));
        QVERIFY(a.txtShort.isEmpty() && a.IPCC.isEmpty());
        QVERIFY2(qids.contains(a.QID), "answer of an unknown question");
        // The answers of one question sit in consecutive rows with rising QSSN; when the question
        // changes, no earlier row may already belong to the new one.
        if (row > 0) {
            const TQueryQListEditorItems &prev = QListEditorItemsArray.at(row - 1);
            if (prev.QID == a.QID)
                QVERIFY2(prev.QSSN < a.QSSN, "answers of a question out of QSSN order");
            else
                for (std::size_t earlier = 0; earlier < row; ++earlier)
                    QVERIFY2(QListEditorItemsArray.at(earlier).QID != a.QID,
                             "answers of one question do not stand together");
        }
    }
    QSet<int> qsids;
    // Comments, per answer or per question, use only roles 1, 3, 4 and 5.
    const QSet<int> usedRoles{1, 3, 4, 5};
    for (const TQueryQListEditorComments &c : QListEditorCommentsArray) {
        // At most one per-answer comment row per answer, and its QID must equal the QID of that
        // answer's row.
        QVERIFY2(!qsids.contains(c.QSID), "answer with two per-answer comment rows");
        qsids.insert(c.QSID);
        QCOMPARE(QListEditorItemsArray.at(c.QSID - 10).QID, c.QID);
        QVERIFY(usedRoles.contains(c.QrID));
    }
    for (const TQueryQComment &c : QCommentArray) {
        QVERIFY(qids.contains(c.QID));
        QVERIFY(usedRoles.contains(c.QRID));
    }
}

void TestQuestionBank::storedLengths() {
    // Exact sizes of the stored HTML texts, row by row, so any change to the markup, even
    // whitespace, shows here; getQComment_data sums these same figures.
    const QList<int> questionHtml{102, 122, 98, 120, 107, 96, 44};
    for (int row = 0; row < questionHtml.size(); ++row)
        QCOMPARE(QArray.at(row).txtfHTML.size(), questionHtml.at(row));
    const QList<int> comments{210, 248, 301, 319, 266, 125, 158, 125, 313, 137, 307};
    for (int row = 0; row < comments.size(); ++row)
        QCOMPARE(QCommentArray.at(row).txtfHTML.size(), comments.at(row));
    const QList<int> answerComments{106, 154, 140, 149, 70, 76, 116, 70, 67, 60, 70, 67, 60, 237};
    for (int row = 0; row < answerComments.size(); ++row)
        QCOMPARE(QListEditorCommentsArray.at(row).txtfHTML.size(), answerComments.at(row));
    // 165 characters; commentMarkup checks that it forms row 0 inside its FONT element.
    QCOMPARE(kInitialCommentSentence.size(), 165);
    QVERIFY(kInitialCommentSentence.startsWith(u"A short duration here concerns motor elements"));
}

void TestQuestionBank::commentMarkup() {
    // Row 0 is the initial comment sentence in an uncoloured FONT element.
    QCOMPARE(QCommentArray.at(0).txtfHTML, QStringLiteral("<FONT face=\"Segoe UI\" size=\"12\">") +
                                               kInitialCommentSentence.toString() +
                                               QStringLiteral("</FONT>\r\n\r\n  "));
    // Index 0 is empty and unused, since the loop starts at row 1; each entry is the opening FONT
    // tag its row must start with.
    const QStringList prefixes{{},
                               "<FONT face=\"Segoe UI\" size=\"12\" color=\"#FF051A\">",
                               "<FONT face=\"Segoe UI\" size=\"12\" color=\"#717171\">",
                               "<FONT face=\"Segoe UI\" size=\"12\" color=\"#7159B3\">",
                               "<FONT face=\"Segoe UI\" size=\"12\" color=\"#FF051A\">",
                               "<FONT face=\"Segoe UI\" size=\"12\" color=\"#D604FF\">",
                               "<FONT face=\"Segoe UI\" size=\"16\" color=\"#7159B3\">",
                               "<FONT face=\"Segoe UI\" size=\"14\" color=\"#FF051A\">",
                               "<FONT face=\"Segoe UI\" size=\"12\" color=\"#FF051A\">",
                               "<FONT face=\"Segoe UI\" size=\"12\" color=\"#D604FF\">",
                               "<FONT face=\"Segoe UI\" size=\"12\" color=\"#D604FF\">"};
    // Rows end in one of three ways: no closing tag at all (3, 8, 10), CR LF before </FONT> and a
    // space (2, 4), or </FONT> and a space with no CR LF before it.
    const QSet<int> unclosed{3, 8, 10};
    const QSet<int> breakBeforeClose{2, 4};
    for (int row = 1; row < prefixes.size(); ++row) {
        const QStringView html = QCommentArray.at(row).txtfHTML;
        QVERIFY2(html.startsWith(prefixes.at(row)), qPrintable(QString::number(row)));
        if (unclosed.contains(row))
            QVERIFY(!html.contains(u"</FONT>"));
        else if (breakBeforeClose.contains(row))
            QVERIFY(html.endsWith(u"\r\n</FONT> "));
        else
            QVERIFY(html.endsWith(u"</FONT> ") && !html.endsWith(u"\r\n</FONT> "));
    }
    // 48 is the length of a size-12 opening tag such as row 5's, so mid(48) starts at the text,
    // and 69 characters take exactly the sentence compared.
    QCOMPARE(QCommentArray.at(5).txtfHTML.mid(48, 69),
             QStringView(u"TLOC is ruled out when motor control was normal for the entire event "));
    QVERIFY(QCommentArray.at(10).txtfHTML.mid(48).startsWith(
        u"\u2022\tTLOC is certain when all four clinical features are present."));
    // Answer comment row 13 is read from the same offset, 48.
    const QStringView lastAnswerComment = QListEditorCommentsArray.at(13).txtfHTML;
    QVERIFY(lastAnswerComment.mid(48).startsWith(
        u"TLOC is certain when all four clinical features are present:"));
    // Four bullets, each followed by a space, and three of them preceded by CR LF, so exactly one
    // bullet starts without a line break.
    QCOMPARE(lastAnswerComment.count(u"\u2022 "), 4);
    QCOMPARE(lastAnswerComment.count(u"\r\n\u2022 "), 3);
}

QTEST_APPLESS_MAIN(TestQuestionBank)
#include "tst_questionbank.moc"
