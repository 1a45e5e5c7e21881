/*
 * Checks that the database reader cuts over-long texts and refuses answer and comment lists that
 * pass their limits. Each test row builds a fresh SQLite database through OversizedDatabase. That
 * database holds one question whose text, first answer label, answer count or comment count is
 * pushed to or past a SourceLimits bound, and it is read back in the viewer's call order. Cut
 * texts must keep a whole prefix followed by a note, with cutTextCount telling how many were cut.
 * Lists exactly at their limit must read whole, and one row more must throw DatabaseError naming
 * the database path.
 */
#include "hostilefixtures.h"

#include "answerlist.h"
#include "databaseconnection.h"
#include "databasesource.h"
#include "errors.h"
#include "sourcelimits.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Fixtures;

namespace {

constexpr qint32 kQuestion = 500;
constexpr qint32 kText = 5000;
constexpr qint32 kFirstAnswer = 50000;
// Comment rows get QRID i % 7, so every comment carries one of the seven roles listed here.
const QString kRoles = QStringLiteral("0,1,2,3,4,5,6");

enum class Oversized {
    QuestionText,
    CutInsideTag,
    Label,
    Answers,
    QuestionComments,
    AnswerComments
};

// Question 500 of a database made from the bank, with `count` answers (or comment rows) and
// texts of the given length.
struct OversizedDatabase {
    // Members are destroyed in reverse order, so the connection closes first, then the fixture,
    // and the temporary directory goes last.
    QTemporaryDir dir;
    std::unique_ptr<SqliteFixture> fixture;
    std::unique_ptr<DatabaseConnection> connection;

    OversizedDatabase(Oversized kind, qsizetype count) {
        fixture = std::make_unique<SqliteFixture>(dir.filePath(QStringLiteral("questions.db")));
        // One character over the limit, so the note reports exactly 1 character not shown.
        const QString huge(SourceLimits::kMaxTextChars + 1, QLatin1Char('x'));
        QString question = QStringLiteral("<p>Fell?</p>");
        if (kind == Oversized::QuestionText)
            question = huge;
        // A text of kMaxTextChars + 9 characters whose limit falls inside "<b>". The test expects
        // the cut to step back before the tag, keeping kMaxTextChars - 2 characters and reporting
        // all 11 tag characters as not shown.
        if (kind == Oversized::CutInsideTag)
            question = QString(SourceLimits::kMaxTextChars - 2, QLatin1Char('x')) +
                       QStringLiteral("<b>bold</b>");
        // The same text goes into both the HTML and the plain column, so an oversized question
        // yields two cut texts.
        fixture->exec(QStringLiteral("INSERT INTO dbo.txtf (txtfID, txtfHTML, txtfText) "
                                     "VALUES (?, ?, ?)"),
                      {kText, question, question});
        fixture->exec(QStringLiteral("INSERT INTO dbo.Q (QID, txtfID, QtID) VALUES (?, ?, 1)"),
                      {kQuestion, kText});
        // Kinds other than Answers get two answers, which longTextsAreShownCut checks afterwards.
        const qsizetype answers = kind == Oversized::Answers ? count : 2;
        QList<QVariantList> labels;
        QList<QVariantList> rows;
        for (qsizetype i = 0; i < answers; ++i) {
            const QString label =
                kind == Oversized::Label && i == 0 ? huge : QStringLiteral("Answer %1").arg(i);
            labels.append({kFirstAnswer + i, label});
            // Each answer's label row shares the answer's id, and QSSN numbers the answers from 1.
            rows.append({kFirstAnswer + i, kQuestion, i + 1, kFirstAnswer + i});
        }
        fixture->execRows(QStringLiteral("INSERT INTO dbo.txt (txtID, txtFullText) VALUES (?, ?)"),
                          labels);
        fixture->execRows(
            QStringLiteral("INSERT INTO dbo.QS (QSID, QID, QSSN, txtID) VALUES (?, ?, ?, ?)"),
            rows);
        // Every comment reuses the question's text row, so each comment text is "<p>Fell?</p>" (12
        // characters). Question comments have a null QSID, and answer comments all hang on the
        // first answer.
        if (kind == Oversized::QuestionComments || kind == Oversized::AnswerComments) {
            QList<QVariantList> comments;
            for (qsizetype i = 0; i < count; ++i)
                comments.append(
                    {kQuestion, i % 7,
                     kind == Oversized::AnswerComments ? QVariant(kFirstAnswer) : QVariant(),
                     kText});
            fixture->execRows(QStringLiteral("INSERT INTO dbo.QC (QID, QRID, QSID, txtfID) "
                                             "VALUES (?, ?, ?, ?)"),
                              comments);
        }
        // Opened only after every row is written.
        connection = DatabaseConnection::open(fixture->url());
    }

    // Reads question 500 as the viewer does; returns how many texts came cut.
    qsizetype read(TQ &q, AnswerList &answers) const {
        // Built anew on each call, so the returned count comes from this read alone.
        DatabaseSource source(*connection);
        q.QID = kQuestion;
        q.Role = kRoles;
        source.GetQ(q);
        source.GetQComment(q);
        source.SetQListEditorItems(kQuestion, answers);
        source.GetQListEditorComments(q, answers);
        return source.cutTextCount();
    }
};

} // namespace

// Needed so Oversized can be a QTest data column and be read by QFETCH.
Q_DECLARE_METATYPE(Oversized)

class TestHostileSizes : public QObject {
    Q_OBJECT

private slots:
    void longTextsAreShownCut_data();
    void longTextsAreShownCut();
    void longListsAreRefused_data();
    void longListsAreRefused();
};

void TestHostileSizes::longTextsAreShownCut_data() {
    QTest::addColumn<Oversized>("kind");
    QTest::addColumn<qsizetype>("kept"); // characters of the text kept before the note
    QTest::addColumn<int>("cuts");       // the texts cut: the question's two, or the label
    QTest::newRow("question text") << Oversized::QuestionText << SourceLimits::kMaxTextChars << 2;
    QTest::newRow("cut inside a tag")
        << Oversized::CutInsideTag << SourceLimits::kMaxTextChars - 2 << 2;
    QTest::newRow("answer label") << Oversized::Label << SourceLimits::kMaxTextChars << 1;
}

// The beginning of the text, whole, then a note; the rest of the question as it was.
void TestHostileSizes::longTextsAreShownCut() {
    QFETCH(Oversized, kind);
    QFETCH(qsizetype, kept);
    QFETCH(int, cuts);
    // Count is unused for these kinds, and each gets the default two answers.
    OversizedDatabase db(kind, 0);
    TQ q;
    AnswerList answers;
    QCOMPARE(db.read(q, answers), cuts);

    const bool label = kind == Oversized::Label;
    const QString &cut = label ? answers.item(0).Text : q.txtfHTML;
    // Bounds the note to under 200 characters past the kept prefix.
    QVERIFY(cut.size() < kept + 200);
    QCOMPARE(cut.left(kept), QString(kept, QLatin1Char('x')));
    const QString note = cut.mid(kept);
    // An answer label gets a short plain suffix, while HTML texts get a whole italic paragraph.
    if (label)
        QCOMPARE(note, QStringLiteral(" […] (1 more characters not shown)"));
    else
        QCOMPARE(note, QStringLiteral("<p><i>[The rest of this text, %1 characters, is not shown: "
                                      "a text may hold at most 2097152 characters.]</i></p>")
                           .arg(kind == Oversized::CutInsideTag ? 11 : 1));
    // Cutting one text must leave the other answer untouched.
    QCOMPARE(answers.itemCount(), 2);
    QCOMPARE(answers.item(1).Text, QStringLiteral("Answer 1"));
}

void TestHostileSizes::longListsAreRefused_data() {
    QTest::addColumn<Oversized>("kind");
    QTest::addColumn<qsizetype>("count");
    QTest::addColumn<QString>("message"); // empty: read whole
    // Each limit gets two rows: exactly at the limit, where an empty message means the list is
    // read whole, and one row past it, which must fail.
    const auto limitRows = [](const char *name, Oversized kind, qsizetype limit,
                              const QString &message) {
        QTest::addRow("%s at the limit", name) << kind << limit << QString();
        QTest::addRow("%s past the limit", name) << kind << limit + 1 << message;
    };
    limitRows("answers", Oversized::Answers, SourceLimits::kMaxAnswers,
              QStringLiteral("Reading the answers of question 500 from the question database "
                             "sqlite:%1 failed: there are more than 10000 answers, more than "
                             "Brivane reads for one question."));
    limitRows("question comments", Oversized::QuestionComments, SourceLimits::kMaxCommentRows,
              QStringLiteral("Reading the comments on question 500 from the question database "
                             "sqlite:%1 failed: there are more than 10000 comments"));
    limitRows("answer comments", Oversized::AnswerComments, SourceLimits::kMaxCommentRows,
              QStringLiteral("Reading the answer comments of question 500 from the question "
                             "database sqlite:%1 failed: there are more than 10000 answer "
                             "comments"));
}

void TestHostileSizes::longListsAreRefused() {
    QFETCH(Oversized, kind);
    QFETCH(qsizetype, count);
    QFETCH(QString, message);
    // For example, "answers past the limit" writes kMaxAnswers + 1 answer rows.
    OversizedDatabase db(kind, count);
    TQ q;
    AnswerList answers;
    if (message.isEmpty()) {
        QCOMPARE(db.read(q, answers), 0);
        if (kind == Oversized::Answers)
            QCOMPARE(answers.itemCount(), count);
        else if (kind == Oversized::AnswerComments)
            QCOMPARE(answers.item(0).DataString.size(),
                     count * QStringLiteral("<p>Fell?</p>").size());
        else
            QCOMPARE(q.htmlTextC.size(), count * QStringLiteral("<p>Fell?</p>").size());
        return;
    }
    try {
        db.read(q, answers);
        QFAIL("the oversized list was read");
    } catch (const DatabaseError &e) {
        // Only the prefix is compared, and the actual message is printed if it differs.
        QVERIFY2(e.message().startsWith(message.arg(db.fixture->path())), qPrintable(e.message()));
    }
}

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestHostileSizes)
#include "tst_hostilesizes.moc"
