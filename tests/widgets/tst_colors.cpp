/*
 * Checks that Colors::toQColor turns plain colour values into their RGB colours, gives an invalid
 * QColor for gcNull and for an unknown system colour, and looks up system colours in the
 * application palette.
 */
#include "colors.h"

#include <QApplication>
#include <QPalette>
#include <QTest>

class TestColors : public QObject {
    Q_OBJECT
private slots:
    void plainColours_data();
    void plainColours();
    void systemColoursFollowThePalette();
};

void TestColors::plainColours_data() {
    QTest::addColumn<quint32>("value");
    QTest::addColumn<QColor>("expected");
    QTest::addRow("clBlue") << Colors::clBlue << QColor(0, 0, 255);
    QTest::addRow("clWhite") << Colors::clWhite << QColor(255, 255, 255);
    QTest::addRow("clSilver") << Colors::clSilver << QColor(192, 192, 192);
    QTest::addRow("clSkyBlue") << Colors::clSkyBlue << QColor(166, 202, 240);
    QTest::addRow("footer grey") << Colors::clFooterGrey << QColor(228, 228, 228);
    // Red sits in the low byte, so 0x000000FF must come out as QColor(255, 0, 0).
    QTest::addRow("red in the low byte") << quint32(0x000000FF) << QColor(255, 0, 0);
    // Both rows expect a default-constructed QColor, which is invalid and so unequal to any real
    // colour.
    QTest::addRow("gcNull") << Colors::gcNull << QColor();
    QTest::addRow("unknown system colour") << quint32(0xFF000063) << QColor();
}

void TestColors::plainColours() {
    QFETCH(quint32, value);
    QFETCH(QColor, expected);
    QCOMPARE(Colors::toQColor(value), expected);
}

void TestColors::systemColoursFollowThePalette() {
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Base, QColor(1, 2, 3));
    palette.setColor(QPalette::Text, QColor(4, 5, 6));
    palette.setColor(QPalette::Button, QColor(7, 8, 9));
    // The palette is changed after startup, so toQColor must read it at call time: Base backs
    // clWindow, Text backs clWindowText and Button backs clBtnFace.
    QApplication::setPalette(palette);
    QCOMPARE(Colors::toQColor(Colors::clWindow), QColor(1, 2, 3));
    QCOMPARE(Colors::toQColor(Colors::clWindowText), QColor(4, 5, 6));
    QCOMPARE(Colors::toQColor(Colors::clBtnFace), QColor(7, 8, 9));
}

QTEST_MAIN(TestColors)
#include "tst_colors.moc"
