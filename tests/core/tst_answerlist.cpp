/*
 * Checks the AnswerList item model in three ways. Each field of an AnswerItem must come out under
 * its own role and role name. Every kind of edit must pass QAbstractItemModelTester.
 * AnswerListUpdate brackets must collect the changes made through item references. The brackets
 * nest, and only when the outermost one closes are a single dataChanged and an updateFinished
 * emitted. That dataChanged spans the rows that were handed out for writing.
 */
#include "answerlist.h"
#include "errors.h"
#include "questionbank.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

class TestAnswerList : public QObject {
    Q_OBJECT
private slots:
    void oneRolePerField_data();
    void oneRolePerField();
    void editsKeepTheModelConsistent();
    void changesThroughReferencesShowWhenTheBracketCloses();
};

namespace {
// Each field gets a different value, so a role that reads the wrong field compares unequal.
AnswerItem sampleAnswer() {
    AnswerItem answer;
    answer.Text = QStringLiteral("1-5 min");
    answer.Value = QStringLiteral("387");
    answer.DataInteger = 11;
    answer.DataString = QStringLiteral("<b>epileptic seizure</b>");
    answer.Tag = 7;
    return answer;
}
} // namespace

// Each row pairs a role with its name in roleNames() and the value it must return; Qt::DisplayRole
// gives the Text field.
void TestAnswerList::oneRolePerField_data() {
    QTest::addColumn<int>("role");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QVariant>("expected");
    const AnswerItem a = sampleAnswer();
    QTest::addRow("display") << int(Qt::DisplayRole) << QByteArray("display") << QVariant(a.Text);
    QTest::addRow("Text") << int(AnswerList::TextRole) << QByteArray("Text") << QVariant(a.Text);
    QTest::addRow("Value") << int(AnswerList::ValueRole) << QByteArray("Value")
                           << QVariant(a.Value);
    QTest::addRow("DataInteger") << int(AnswerList::DataIntegerRole) << QByteArray("DataInteger")
                                 << QVariant(a.DataInteger);
    QTest::addRow("DataString") << int(AnswerList::DataStringRole) << QByteArray("DataString")
                                << QVariant(a.DataString);
    QTest::addRow("Tag") << int(AnswerList::TagRole) << QByteArray("Tag") << QVariant(a.Tag);
}

void TestAnswerList::oneRolePerField() {
    QFETCH(int, role);
    QFETCH(QByteArray, name);
    QFETCH(QVariant, expected);
    AnswerList list;
    // The default item at row 0 makes sure the expected value really comes from row 1.
    list.setItems({AnswerItem{}, sampleAnswer()});
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(list.data(list.index(1), role), expected);
    QCOMPARE(list.roleNames().value(role), name);
    // Row 2 is past the end, so every role has to give an invalid QVariant.
    QVERIFY(!list.data(list.index(2), role).isValid());
}

// Every way the sources and views edit the list, watched by Qt's own model checker.
void TestAnswerList::editsKeepTheModelConsistent() {
    AnswerList list;
    // In the QtTest mode, every broken model rule the tester sees fails this test.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    {
        // An item is added and filled inside a bracket, so the model announces it when the bracket
        // closes.
        AnswerListUpdate update(list);
        list.addItem() = sampleAnswer();
    }
    // The bank's own loaders run into one list for every question id, so the tester watches the
    // resets and inserts a real source makes.
    for (qint32 id : QuestionBank::instance().questionIds()) {
        TQ q;
        q.QID = id;
        q.RoleSet = TQroleSet::fromByte(127);
        QuestionBank::instance().SetQListEditorItems(id, list);
        QuestionBank::instance().GetQListEditorComments(q, list);
    }
    QCOMPARE(list.itemCount(), 4); // question 20's answers
    // An item added outside any bracket has to keep the model consistent as well.
    list.addItem().Text = QStringLiteral("outside a bracket");
    list.setItems({});
    QCOMPARE(list.rowCount(), 0);
    // Clearing a list that is already empty must not break the model rules either.
    list.clearItems();
    QCOMPARE(list.rowCount(), 0);
}

void TestAnswerList::changesThroughReferencesShowWhenTheBracketCloses() {
    AnswerList list;
    list.setItems({sampleAnswer(), sampleAnswer(), sampleAnswer()});
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    QSignalSpy finished(&list, &AnswerList::updateFinished);
    {
        // The brackets touch row 2 in the inner one and row 1 in the outer, so the one signal has
        // to cover rows 1 to 2.
        AnswerListUpdate outer(list);
        {
            AnswerListUpdate inner(list);
            list.item(2).DataString = QStringLiteral("later");
        }
        QCOMPARE(changed.size(), 0); // the outer bracket is still open
        // A non-const item() call inside the outer bracket counts as a change, whether or not the
        // value differs.
        list.item(1).Tag = 99;
    }
    QCOMPARE(changed.size(), 1);
    // The signal spans from the lowest to the highest row touched, in whatever order the rows were
    // touched.
    QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(changed.first().at(1).value<QModelIndex>().row(), 2);
    QCOMPARE(finished.size(), 1);
    // Reading through a const list hands nothing out: an empty bracket announces nothing.
    {
        AnswerListUpdate update(list);
        // std::as_const picks the const overload of item(), which records no change.
        QCOMPARE(std::as_const(list).item(0).Tag, 7);
    }
    QCOMPARE(changed.size(), 1);
    QCOMPARE(finished.size(), 1);
    // Row 3 of a three-row list is out of range.
    QVERIFY_THROWS_EXCEPTION(RangeError, list.item(3));
    // endUpdate without an open bracket throws instead of being ignored.
    QVERIFY_THROWS_EXCEPTION(BrivaneError, list.endUpdate());
}

QTEST_GUILESS_MAIN(TestAnswerList)
#include "tst_answerlist.moc"
