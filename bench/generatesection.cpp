// bench-generate: writes an SQLite question database with N single-choice questions, ids 1..N,
// for the section benchmarks.
//
//   bench-generate --questions N --output FILE [--seed S]
//
// The content is random but repeatable (same seed, same file) and shaped like the real question
// content: question texts in a centred paragraph with a coloured phrase, two to six answers of 5 to
// 50 characters, question comments for most reader roles of 60 to 300 characters wrapped in the
// content's FONT tags, some with CR LF line breaks and bullet lines, and per-answer comments for
// the medical and diagnostic readers on about half of the answers.
#include "errors.h"
#include "questiondbinit.h"
#include "writabledatabase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>

namespace {

// The vocabulary that words() draws from. Each pick is uniform over the list, so a word listed
// once has a 1 in 60 chance per draw.
const QStringList kWords = {
    u"attack"_qs,   u"patient"_qs,   u"witness"_qs,        u"duration"_qs,     u"motor"_qs,
    u"control"_qs,  u"loss"_qs,      u"responsiveness"_qs, u"recollection"_qs, u"events"_qs,
    u"during"_qs,   u"after"_qs,     u"before"_qs,         u"the"_qs,          u"of"_qs,
    u"and"_qs,      u"was"_qs,       u"there"_qs,          u"any"_qs,          u"fall"_qs,
    u"muscle"_qs,   u"tone"_qs,      u"limb"_qs,           u"movements"_qs,    u"eyes"_qs,
    u"open"_qs,     u"closed"_qs,    u"seizure"_qs,        u"syncope"_qs,      u"minutes"_qs,
    u"seconds"_qs,  u"standing"_qs,  u"sitting"_qs,        u"lying"_qs,        u"warm"_qs,
    u"crowded"_qs,  u"place"_qs,     u"history"_qs,        u"account"_qs,      u"clinical"_qs,
    u"features"_qs, u"present"_qs,   u"absent"_qs,         u"uncertain"_qs,    u"likely"_qs,
    u"ruled"_qs,    u"out"_qs,       u"consistent"_qs,     u"with"_qs,         u"episode"_qs,
    u"recovery"_qs, u"confusion"_qs, u"injury"_qs,         u"tongue"_qs,       u"bitten"_qs,
    u"pale"_qs,     u"sweating"_qs,  u"nausea"_qs,         u"palpitations"_qs, u"breathing"_qs,
};
const QStringList kColours = {u"#FF051A"_qs, u"#D604FF"_qs, u"#7159B3"_qs, u"#717171"_qs,
                              u"#000000"_qs};
// "12" fills three of the five entries, so a comment's FONT size is 12 with a 3 in 5 chance, and
// 14 or 16 otherwise.
const QStringList kSizes = {u"12"_qs, u"12"_qs, u"12"_qs, u"14"_qs, u"16"_qs};
const QString kCrLf = u"\r\n"_qs;

// Every method draws from the one seeded generator. The file a seed gives therefore depends on the
// exact order and number of calls generate() makes, and adding or reordering a call changes every
// later value.
class ContentMaker {
public:
    explicit ContentMaker(quint32 seed)
        : m_random(seed) {}

    // Inclusive at both ends, because bounded(n) yields 0..n-1. For example, between(2, 6) takes
    // bounded(5), which gives 0..4, and the result is 2..6. It needs high >= low.
    int between(int low, int high) { return low + int(m_random.bounded(high - low + 1)); }
    // True for 60 of the values 1..100 when percent is 60.
    bool chance(int percent) { return between(1, 100) <= percent; }
    const QString &pick(const QStringList &list) { return list.at(between(0, list.size() - 1)); }

    // Words until the text is about length characters long.
    QString words(int length) {
        QString text;
        // Stops once the length is reached, so the text can run past length by up to one word and
        // a space.
        while (text.size() < length) {
            if (!text.isEmpty())
                text += QLatin1Char(' ');
            text += pick(kWords);
        }
        text[0] = text[0].toUpper();
        return text;
    }

    QString questionHtml(const QString &plain) {
        const QStringList parts = plain.split(QLatin1Char(' '));
        // Chooses where the coloured phrase starts and how many words it covers, so that it stays
        // inside the text. With 5 words, from is 0..3 and count is at most 5 - from. With 1 word,
        // both from and count come out as 0 and 1.
        const int from = between(0, qMax(0, int(parts.size()) - 2));
        const int count = qMin(between(1, 3), int(parts.size()) - from);
        QStringList marked = parts;
        marked[from] = u"<FONT color=\"%1\">"_qs.arg(pick(kColours)) + marked[from];
        // The closing tag goes on the last coloured word, after a space.
        marked[from + count - 1] += u" </FONT>"_qs;
        return u"<p align=\"center\"   >"_qs + kCrLf + u"<b>"_qs + marked.join(QLatin1Char(' ')) +
               u"?</b>"_qs + kCrLf + u"</p>"_qs;
    }

    QString commentHtml(int length) {
        // A first sentence of about half the length. In 40% of cases bullets follow, each about
        // length / (2 × bullets) long; for length 120 and 3 bullets, each bullet is words(20).
        // Otherwise a second half-length sentence follows.
        QString body = words(length / 2) + u"."_qs;
        if (chance(40)) {
            const int bullets = between(2, 4);
            for (int i = 0; i < bullets; ++i)
                body += kCrLf + u"\u2022\t"_qs + words(length / (2 * bullets)) + u";"_qs;
        } else {
            body += u" "_qs + words(length / 2) + u"."_qs;
        }
        return u"<FONT face=\"Segoe UI\" size=\"%1\" color=\"%2\">"_qs.arg(pick(kSizes),
                                                                           pick(kColours)) +
               body + u"</FONT> "_qs;
    }

private:
    QRandomGenerator m_random;
};

// Refuses an existing file, then writes the schema and all rows in one transaction, committed only
// at the end.
void generate(const QString &path, int questions, quint32 seed) {
    if (QFile::exists(path))
        throw InputError(u"%1 exists already; bench-generate only writes new files."_qs.arg(path));
    WritableDatabase db(u"sqlite:"_qs + path);
    db.beginTransaction();
    for (const QString &statement : splitSqlScript(schemaScript(DatabaseKind::SQLite)))
        db.exec(statement);

    const QString insertText =
        u"INSERT INTO dbo.txtf (txtfID, txtfHTML, txtfText, txtfLocale) VALUES (?, ?, ?, ?)"_qs;
    const QString insertComment =
        u"INSERT INTO dbo.QC (QCID, QID, QRID, QSID, txtfID) VALUES (?, ?, ?, ?, ?)"_qs;
    const QString english = u"en-US"_qs;
    // A null int value, bound as QSID for question-wide comments that belong to no answer.
    const QVariant noAnswer(QMetaType(QMetaType::Int));

    ContentMaker make(seed);
    // Question texts take ids 1..questions and comment texts count up from questions + 1, so the
    // two ranges never share an id. For 3 questions, the first comment text is id 4.
    qint32 textId = questions + 1; // question texts use the ids 1..questions
    qint32 commentId = 1;
    qint32 answerId = 1;
    for (qint32 qid = 1; qid <= questions; ++qid) {
        const QString plain = make.words(make.between(20, 70));
        db.exec(insertText, {qid, make.questionHtml(plain), plain + u"?"_qs, english});
        db.exec(u"INSERT INTO dbo.Q (QID, txtfID, QtID, catID) VALUES (?, ?, 1, -1)"_qs,
                {qid, qid});
        // Each of roles 1..5 gets a question comment of 60 to 300 characters with a 60% chance.
        for (int role = 1; role <= 5; ++role) {
            if (!make.chance(60))
                continue;
            db.exec(insertText,
                    {textId, make.commentHtml(make.between(60, 300)), QString(), english});
            db.exec(insertComment, {commentId++, qid, role, noAnswer, textId++});
        }
        // answerId keeps counting across questions, so each txt and QS row gets a new id. QSSN
        // numbers the answers of a question 10, 20, 30 and so on.
        const int answers = make.between(2, 6);
        for (int a = 0; a < answers; ++a, ++answerId) {
            db.exec(u"INSERT INTO dbo.txt (txtID, txtFullText, txtShort, txtLocale) "
                    "VALUES (?, ?, '', 'en-US')"_qs,
                    {answerId, make.words(make.between(5, 50))});
            db.exec(u"INSERT INTO dbo.QS (QSID, QID, QSSN, txtID, QSdefault, catID, IPCC) "
                    "VALUES (?, ?, ?, ?, -1, 106, '')"_qs,
                    {answerId, qid, (a + 1) * 10, answerId});
            // About half of the answers get a comment of 15 to 120 characters, given to role 4 or
            // role 5 with equal chance.
            if (!make.chance(50))
                continue;
            db.exec(insertText,
                    {textId, make.commentHtml(make.between(15, 120)), QString(), english});
            db.exec(insertComment, {commentId++, qid, make.chance(50) ? 4 : 5, answerId, textId++});
        }
    }
    db.commit();
    db.close();
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"Writes an SQLite question database for the benchmarks."_qs);
    parser.addHelpOption();
    const QCommandLineOption questionsOption(u"questions"_qs, u"Number of questions."_qs, u"N"_qs);
    const QCommandLineOption outputOption(u"output"_qs, u"The new database file."_qs, u"FILE"_qs);
    const QCommandLineOption seedOption(u"seed"_qs, u"Random seed (default 1)."_qs, u"S"_qs,
                                        u"1"_qs);
    parser.addOptions({questionsOption, outputOption, seedOption});
    parser.process(app);

    bool countOk = false, seedOk = false;
    // The seed defaults to "1"; an unparsable count or seed leaves its ok flag false.
    const int questions = parser.value(questionsOption).toInt(&countOk);
    const quint32 seed = parser.value(seedOption).toUInt(&seedOk);
    // Rejects counts outside 1..100000, a bad seed or a missing output path with status 2, before
    // any file is touched.
    if (!countOk || questions < 1 || questions > 100000 || !seedOk ||
        parser.value(outputOption).isEmpty()) {
        std::fprintf(stderr, "bench-generate: give --questions 1..100000, --output FILE and a "
                             "whole-number --seed\n");
        return 2;
    }
    try {
        generate(parser.value(outputOption), questions, seed);
    } catch (const BrivaneError &error) {
        // Errors from generate(), such as an existing output file, end the process with status 1.
        std::fprintf(stderr, "bench-generate: %s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}
