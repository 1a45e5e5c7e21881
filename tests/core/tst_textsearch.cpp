/*
 * Table-driven test of TextSearch::findAll. Each row gives a text, a needle and the expected
 * matches as start and length in UTF-16 units of the text. The rows cover case, accents on either
 * side, combining marks, the ff ligature, repeats that do not overlap, characters beyond the BMP
 * and needles that find nothing.
 */
#include "textsearch.h"

#include <QTest>

class TestTextSearch : public QObject {
    Q_OBJECT
private slots:
    void findsAsAReaderLooks_data();
    void findsAsAReaderLooks();
};

using Matches = QList<TextSearch::Match>;
// Registers the list type, so a QTest data column can hold it and QFETCH can read it back.
Q_DECLARE_METATYPE(Matches)

void TestTextSearch::findsAsAReaderLooks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<Matches>("expected");
    QTest::newRow("case") << "Stiff or flaccid? STIFF."
                          << "stiff" << Matches{{0, 5}, {18, 5}};
    QTest::newRow("accent in the text") << "Crise d'épilepsie"
                                        << "epilepsie" << Matches{{8, 9}};
    QTest::newRow("accent in the needle") << "epilepsy"
                                          << "Épi" << Matches{{0, 3}};
    // Length 5 is "Cafe" plus the combining acute, so the match ends after the mark instead of
    // splitting it from its e.
    QTest::newRow("combining accent kept with its letter")
        << QStringLiteral("Cafe\u0301 au lait") << "cafe" << Matches{{0, 5}};
    // The single ligature unit stands for "ff", so four units of text match a five-letter needle.
    QTest::newRow("ligature letters") << QStringLiteral("sti\uFB00") << "stiff" << Matches{{0, 4}};
    // Searching resumes after each match, so "aaaa" gives matches at 0 and 2 and not three
    // matches.
    QTest::newRow("not overlapping") << "aaaa"
                                     << "aa" << Matches{{0, 2}, {2, 2}};
    // Each emoji is a surrogate pair of length 2; the second starts at 2 + 4 (" ok ") = 6.
    QTest::newRow("beyond the BMP") << QStringLiteral("\U0001F600 ok \U0001F600")
                                    << QStringLiteral("\U0001F600") << Matches{{0, 2}, {6, 2}};
    QTest::newRow("ASCII text, ligature in the needle")
        << "Stiff, STIFF" << QStringLiteral("sti\uFB00") << Matches{{0, 5}, {7, 5}};
    QTest::newRow("ASCII text, accented needle") << "Resume"
                                                 << "résumé" << Matches{{0, 6}};
    QTest::newRow("ASCII and accented letters") << "Épilepsie, EPILEPSIE"
                                                << "epi" << Matches{{0, 3}, {11, 3}};
    QTest::newRow("matches on both sides of a ligature")
        << QStringLiteral("Stiff \uFB00 stiff, \u00e9t\u00e9") << "stiff"
        << Matches{{0, 5}, {8, 5}};
    QTest::newRow("empty needle") << "text"
                                  << "" << Matches{};
    // A needle made of only a combining accent finds nothing.
    QTest::newRow("accent alone") << "text" << QStringLiteral("\u0301") << Matches{};
    QTest::newRow("not there") << "Syncope"
                               << "seizure" << Matches{};
}

void TestTextSearch::findsAsAReaderLooks() {
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(Matches, expected);
    const Matches found = TextSearch::findAll(text, needle);
    // Sizes are compared first, so the loop never indexes past the end of either list.
    QCOMPARE(found.size(), expected.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        QCOMPARE(found[i].start, expected[i].start);
        QCOMPARE(found[i].length, expected[i].length);
    }
}

QTEST_APPLESS_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
