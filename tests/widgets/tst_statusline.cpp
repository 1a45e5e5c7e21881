/*
 * Qt Test suite for StatusLine, where each slot builds its own line and checks what text() and
 * toolTip() report as calls change its state. A timed message briefly covers the description and
 * then gives way to whatever description is current when it expires. An error outlasts description
 * changes until it is cleared or a new message replaces it. A command action can be attached as a
 * right-aligned button.
 */
#include "statusline.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

class TestStatusLine : public QObject {
    Q_OBJECT
private slots:
    void messageGivesWayToTheDescription();
    void errorStaysUntilCleared();
    void longTextKeepsItsStartAndWholeTip();
    void offersACommandBesideTheText();
};

void TestStatusLine::messageGivesWayToTheDescription() {
    StatusLine line;
    // 50 ms keeps the QTRY_COMPARE waits below short, well inside their default timeout.
    line.setMessageDuration(50);
    line.setDescription(QStringLiteral("Compiled-in questions · 4 questions"));
    QCOMPARE(line.text(), QStringLiteral("Compiled-in questions · 4 questions"));
    line.showMessage(QStringLiteral("Zoom 200 %"));
    QCOMPARE(line.text(), QStringLiteral("Zoom 200 %"));
    // A description that changes meanwhile is what comes back.
    line.setDescription(QStringLiteral("Compiled-in questions · 5 questions"));
    QCOMPARE(line.text(), QStringLiteral("Zoom 200 %"));
    // QTRY_COMPARE polls until the message timer has run out.
    QTRY_COMPARE(line.text(), QStringLiteral("Compiled-in questions · 5 questions"));
    QCOMPARE(line.toolTip(), line.text());
}

void TestStatusLine::errorStaysUntilCleared() {
    StatusLine line;
    line.setMessageDuration(50);
    line.setDescription(QStringLiteral("sqlite:w.db · 4 questions"));
    line.showMessage(QStringLiteral("Zoom 110 %"));
    line.showError(QStringLiteral("w.db is gone"));
    QVERIFY(line.showsError());
    // The message's time runs out, or never started: either way the error stays.
    line.setDescription(QStringLiteral("sqlite:w.db · 4 questions"));
    QCOMPARE(line.text(), QStringLiteral("w.db is gone"));
    line.clearError();
    QCOMPARE(line.text(), QStringLiteral("sqlite:w.db · 4 questions"));
    // A message shown after an error replaces it, and on expiry the description returns rather
    // than the error.
    line.showError(QStringLiteral("again"));
    line.showMessage(QStringLiteral("Exported to x.pdf"));
    QVERIFY(!line.showsError());
    QTRY_COMPARE(line.text(), QStringLiteral("sqlite:w.db · 4 questions"));
}

void TestStatusLine::longTextKeepsItsStartAndWholeTip() {
    StatusLine line;
    QCOMPARE(line.elideMode(), Qt::ElideRight);
    // The 300 filler characters make the text far wider than the line, yet text() and toolTip()
    // must still return it unshortened.
    const QString reason = QStringLiteral("The database changed but could not be read again: ") +
                           QString(300, QLatin1Char('x')) + QStringLiteral(" run brivane-db check");
    line.showError(reason);
    QCOMPARE(line.text(), reason);
    QCOMPARE(line.toolTip(), reason);
    QCOMPARE(line.contextMenuPolicy(), Qt::ActionsContextMenu);
    // With no command set, the context menu holds exactly one action.
    QCOMPARE(line.actions().size(), 1);
}

void TestStatusLine::offersACommandBesideTheText() {
    StatusLine line;
    line.resize(400, 24);
    line.setContentsMargins(6, 0, 6, 0);
    // Explicit side margins let the test check that the button's room is taken on the right only
    // and later given back.
    line.setDescription(QStringLiteral("sqlite:q.db · 3 questions · Question 12 is not in this "
                                       "source."));
    QAction showAll(QStringLiteral("Show All Questions of This Source"));
    QSignalSpy triggered(&showAll, &QAction::triggered);
    line.setCommand(&showAll);
    QToolButton *button = line.commandButton();
    QVERIFY(button);
    QVERIFY(!button->isHidden());
    QCOMPARE(button->defaultAction(), &showAll);
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    // At the right end; the text keeps clear of it.
    QCOMPARE(button->geometry().right(), line.width() - 1);
    QVERIFY(line.contentsRect().right() < button->geometry().left());
    QCOMPARE(line.contentsMargins().left(), 6);
    // With the ActionsContextMenu policy, the command also appears in the right-click menu.
    QVERIFY(line.actions().contains(&showAll));
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(triggered.size(), 1);

    // The same button object is kept and hidden rather than deleted.
    line.setCommand(nullptr);
    QVERIFY(button->isHidden());
    QVERIFY(!line.actions().contains(&showAll));
    // The line's own margins come back.
    QCOMPARE(line.contentsMargins(), QMargins(6, 0, 6, 0));
}

// The class is declared in this .cpp, so its moc output is included here.
QTEST_MAIN(TestStatusLine)
#include "tst_statusline.moc"
