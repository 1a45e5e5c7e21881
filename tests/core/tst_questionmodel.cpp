/*
 * Checks the question record model against fixed values: a default-constructed TQ record, the
 * ordinals of the question-type and role enumerations, the 7-bit role set TQroleSet in its byte
 * form and its comma-separated string form, the two parsers that read roles back, and the
 * overflow- and range-checked integer helpers in Checked. Each data-driven slot pairs a _data
 * function that adds rows with a test function that fetches them by column name, so both must name
 * the same columns. Every rejection is checked by its exception type from errors.h, and some also
 * by words in the exception's message.
 */
#include "checkedint.h"
#include "errors.h"
#include "questionmodel.h"

#include <QTest>

#include <limits>

class TestQuestionModel : public QObject {
    Q_OBJECT

private slots:
    void freshRecord();
    void enumerationOrdinals();
    void roleSetByte_data();
    void roleSetByte();
    void roleSetRejectsBytesAbove127();
    void roleString_data();
    void roleString();
    void roleMembership_data();
    void roleMembership();
    void parseRoleString_data();
    void parseRoleString();
    void parseRoleStringRejects_data();
    void parseRoleStringRejects();
    void parseRoleList_data();
    void parseRoleList();
    void parseRoleListRejects_data();
    void parseRoleListRejects();
    void checkedArithmetic();
    void checkedTableIndex();
};

// A default-constructed TQ is expected to hold zero ids, empty text fields and a role set whose
// byte is 0.
void TestQuestionModel::freshRecord() {
    const TQ q;
    QCOMPARE(q.QID, 0);
    QCOMPARE(q.txtfID, 0);
    QCOMPARE(q.QtID, 0);
    QVERIFY(q.QTitle.isEmpty() && q.txtfHTML.isEmpty() && q.txtfText.isEmpty());
    QVERIFY(q.txtfLocale.isEmpty() && q.Role.isEmpty() && q.htmlTextCS.isEmpty());
    QVERIFY(q.htmlTextC.isEmpty());
    QCOMPARE(q.RoleSet.toByte(), quint8(0));
    QVERIFY(q.RoleSet.isEmpty());
}

// Fixes the numeric values of the enumerators, including the gaps at qtFreetext (6) and
// qtMultiImage (9). kDefaultRoleSet's byte 58 is bits 1, 3, 4 and 5 (2+8+16+32), the same set the
// roleString rows write as "1,3,4,5".
void TestQuestionModel::enumerationOrdinals() {
    QCOMPARE(int(qtNone), 0);
    QCOMPARE(int(qtRadio), 1);
    QCOMPARE(int(qtMulti), 2);
    QCOMPARE(int(qtFreetext), 6);
    QCOMPARE(int(qtMultiImage), 9);
    QCOMPARE(int(qrUndefined), 0);
    QCOMPARE(int(qrNone), 1);
    QCOMPARE(int(qrWitness), 3);
    QCOMPARE(int(qrMedical), 4);
    QCOMPARE(int(qrDiagnostic), 5);
    QCOMPARE(int(qrInternalUse), 6);
    QCOMPARE(kDefaultRoleSet.toByte(), quint8(58));
    // The views take the type from the low byte of QtID, without a range check.
    QCOMPARE(int(questionTypeOf(1)), 1);
    // 257 is 0x101, so its low byte is 1 and it reads as qtRadio. The low byte of -1 is 0xFF,
    // which gives 255 and no error.
    QCOMPARE(int(questionTypeOf(257)), 1);
    QCOMPARE(int(questionTypeOf(-1)), 255);
}

// The bytes cover the valid range 0..127, including 0, single bits such as 1 and 64, and the top
// value 127.
void TestQuestionModel::roleSetByte_data() {
    QTest::addColumn<int>("byte");
    for (int b : {0, 1, 2, 3, 17, 58, 64, 96, 127})
        QTest::addRow("%d", b) << b;
}

// Round-trips each byte, then checks bit n against contains(TQrole(n)) for every role below
// kRoleCount. For example, 17 is bits 0 and 4, so only roles 0 and 4 are members.
void TestQuestionModel::roleSetByte() {
    QFETCH(int, byte);
    const TQroleSet set = TQroleSet::fromByte(byte);
    QCOMPARE(int(set.toByte()), byte);
    for (int n = 0; n < kRoleCount; ++n)
        QCOMPARE(set.contains(TQrole(n)), bool(byte & (1 << n)));
}

// fromByte takes an int, so values above 127 and negative values both reach the range check and
// throw RangeError.
void TestQuestionModel::roleSetRejectsBytesAbove127() {
    QVERIFY_THROWS_EXCEPTION(RangeError, TQroleSet::fromByte(128));
    QVERIFY_THROWS_EXCEPTION(RangeError, TQroleSet::fromByte(255));
    QVERIFY_THROWS_EXCEPTION(RangeError, TQroleSet::fromByte(-1));
}

// The string lists the member role numbers in ascending order, joined by commas with no spaces,
// and the empty set gives an empty string. For example, 12 = 4+8 gives "2,3", and 126 is 127
// without bit 0.
void TestQuestionModel::roleString_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty set") << 0 << "";
    QTest::newRow("undefined") << 1 << "0";
    QTest::newRow("none") << 2 << "1";
    QTest::newRow("undefined, none") << 3 << "0,1";
    QTest::newRow("undefined, medical") << 17 << "0,4";
    QTest::newRow("main window's set") << 58 << "1,3,4,5";
    QTest::newRow("internal use") << 64 << "6";
    QTest::newRow("diagnostic, internal") << 96 << "5,6";
    QTest::newRow("patient, witness") << 12 << "2,3";
    QTest::newRow("full set") << 127 << "0,1,2,3,4,5,6";
    QTest::newRow("all but undefined") << 126 << "1,2,3,4,5,6";
}

void TestQuestionModel::roleString() {
    QFETCH(int, byte);
    QFETCH(QString, expected);
    QCOMPARE(CreateQRoleString(TQroleSet::fromByte(byte)), expected);
}

// Role numbers outside 0..6, including 7, -1, 8 and the int extremes, must answer false even for
// the full set 127. A plain 1 << n test would be undefined behaviour for most of these.
void TestQuestionModel::roleMembership_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("roleNumber");
    QTest::addColumn<bool>("member");
    QTest::newRow("4 in 58") << 58 << 4 << true;
    QTest::newRow("2 not in 58") << 58 << 2 << false;
    QTest::newRow("0 in 1") << 1 << 0 << true;
    QTest::newRow("6 in 64") << 64 << 6 << true;
    QTest::newRow("7 in full set") << 127 << 7 << false;
    QTest::newRow("-1 in full set") << 127 << -1 << false;
    QTest::newRow("8 in full set") << 127 << 8 << false;
    QTest::newRow("huge in full set") << 127 << std::numeric_limits<int>::max() << false;
    QTest::newRow("min in full set") << 127 << std::numeric_limits<int>::min() << false;
    QTest::newRow("1 in empty set") << 0 << 1 << false;
}

void TestQuestionModel::roleMembership() {
    QFETCH(int, byte);
    QFETCH(int, roleNumber);
    QFETCH(bool, member);
    QCOMPARE(TQroleSet::fromByte(byte).containsRoleNumber(roleNumber), member);
}

void TestQuestionModel::parseRoleString_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("roles");
    QTest::newRow("empty") << "" << QList<int>{};
    QTest::newRow("default") << "1,3,4,5" << QList<int>{1, 3, 4, 5};
    QTest::newRow("zero") << "0" << QList<int>{0};
    QTest::newRow("full") << "0,1,2,3,4,5,6" << QList<int>{0, 1, 2, 3, 4, 5, 6};
}

// After the row's own text, the loop covers all 128 role sets. Whatever CreateQRoleString writes
// must parse back into the same set, so the writer and the strict parser agree on the format.
void TestQuestionModel::parseRoleString() {
    QFETCH(QString, text);
    QFETCH(QList<int>, roles);
    QCOMPARE(::parseRoleString(text), roles);
    // Every role set's string reads back to its own members.
    for (int b = 0; b < 128; ++b) {
        const TQroleSet set = TQroleSet::fromByte(b);
        TQroleSet back;
        for (int n : ::parseRoleString(CreateQRoleString(set)))
            back.insert(TQrole(n));
        QCOMPARE(back, set);
    }
}

// The strict parser accepts only the writer's format: single digits 0..6, strictly ascending,
// separated by commas, with no spaces and no empty entries. "10" fails as two digits, and the
// Arabic-Indic digit fails even though Unicode counts it as a decimal digit.
void TestQuestionModel::parseRoleStringRejects_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("injection") << "1) OR 1=1 --";
    QTest::newRow("descending") << "4,3";
    QTest::newRow("duplicate") << "3,3";
    QTest::newRow("seven") << "7";
    QTest::newRow("negative") << "-1";
    QTest::newRow("space") << "1, 3";
    QTest::newRow("trailing comma") << "1,";
    QTest::newRow("leading comma") << ",1";
    QTest::newRow("two digits") << "10";
    QTest::newRow("letter") << "a";
    QTest::newRow("arabic-indic digit") << QString(QChar(0x0664));
    QTest::newRow("too long") << "0,1,2,3,4,5,6,";
}

// A rejection must arrive as an InputError whose message mentions "role string". Any other
// exception type is not caught here and fails the test.
void TestQuestionModel::parseRoleStringRejects() {
    QFETCH(QString, text);
    try {
        ::parseRoleString(text);
        QFAIL("accepted a malformed role string");
    } catch (const InputError &e) {
        QVERIFY2(e.message().contains(QStringLiteral("role string")), qPrintable(e.message()));
    }
}

// parseRoleList is the lenient reader, where order, surrounding spaces and repeats do not matter.
// So " 5, 1 ,4,3" gives bits 1, 3, 4 and 5 = 58, and "4,4" gives 16.
void TestQuestionModel::parseRoleList_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("byte");
    QTest::newRow("default") << "1,3,4,5" << 58;
    QTest::newRow("medical alone") << "4" << 16;
    QTest::newRow("any order, spaces") << " 5, 1 ,4,3" << 58;
    QTest::newRow("repeated") << "4,4" << 16;
    QTest::newRow("full") << "6,5,4,3,2,1,0" << 127;
}

void TestQuestionModel::parseRoleList() {
    QFETCH(QString, text);
    QFETCH(int, byte);
    QCOMPARE(int(::parseRoleList(text).toByte()), byte);
}

// Even the lenient reader refuses an empty or blank list, empty entries, words, signs, leading
// zeros and numbers outside 0..6.
void TestQuestionModel::parseRoleListRejects_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "  ";
    QTest::newRow("seven") << "7";
    QTest::newRow("negative") << "-1";
    QTest::newRow("word") << "medical";
    QTest::newRow("empty entry") << "1,,3";
    QTest::newRow("plus sign") << "+4";
    QTest::newRow("leading zero") << "04";
}

void TestQuestionModel::parseRoleListRejects() {
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(InputError, ::parseRoleList(text));
}

// add, sub and mul throw OverflowError when the qint32 result would not fit. For example,
// (max/2+1) doubled is 2^31, one past max. count throws for a size_t above the qint32 maximum.
void TestQuestionModel::checkedArithmetic() {
    const qint32 max = std::numeric_limits<qint32>::max();
    const qint32 min = std::numeric_limits<qint32>::min();
    QCOMPARE(Checked::add(40, 2), 42);
    QCOMPARE(Checked::mul(-3, 45), -135);
    QCOMPARE(Checked::sub(min + 1, 1), min);
    QVERIFY_THROWS_EXCEPTION(OverflowError, Checked::add(max, 1));
    QVERIFY_THROWS_EXCEPTION(OverflowError, Checked::sub(min, 1));
    QVERIFY_THROWS_EXCEPTION(OverflowError, Checked::mul(max / 2 + 1, 2));
    QVERIFY_THROWS_EXCEPTION(OverflowError, Checked::count(std::size_t(max) + 1));
    // The throw itself is proven above; this block checks only the wording of the message.
    try {
        Checked::add(max, 1);
    } catch (const OverflowError &e) {
        QVERIFY(e.message().contains(QStringLiteral("overflow")));
    }
}

// Checked::at checks the index against the array's 3 elements, so index 2 returns the last one
// while 3 and -1 throw RangeError.
void TestQuestionModel::checkedTableIndex() {
    const int table[3] = {7, 8, 9};
    QCOMPARE(Checked::at(table, 2), 9);
    QVERIFY_THROWS_EXCEPTION(RangeError, Checked::at(table, 3));
    QVERIFY_THROWS_EXCEPTION(RangeError, Checked::at(table, -1));
}

// QTEST_APPLESS_MAIN runs the slots without creating any application object.
QTEST_APPLESS_MAIN(TestQuestionModel)
#include "tst_questionmodel.moc"
