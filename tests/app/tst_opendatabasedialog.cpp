#include "opendatabasedialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

class TestOpenDatabaseDialog : public QObject {
    Q_OBJECT
private slots:
    void typedSourceBecomesAUrl_data();
    void typedSourceBecomesAUrl();
    void recentSourcesAreOffered();
};

void TestOpenDatabaseDialog::typedSourceBecomesAUrl_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("canOpen");
    QTest::addRow("bare file name") << "questions.db"
                                    << "sqlite:questions.db" << true;
    QTest::addRow("path with spaces") << " /data/my questions.db "
                                      << "sqlite:/data/my questions.db" << true;
    QTest::addRow("sqlite URL") << "sqlite:/data/q.db"
                                << "sqlite:/data/q.db" << true;
    QTest::addRow("PostgreSQL URL") << "postgresql://reader@db.example/questions"
                                    << "postgresql://reader@db.example/questions" << true;
    QTest::addRow("nothing") << "   "
                             << "" << false;
}

void TestOpenDatabaseDialog::typedSourceBecomesAUrl() {
    QFETCH(QString, typed);
    QFETCH(QString, url);
    QFETCH(bool, canOpen);
    OpenDatabaseDialog dialog({});
    auto *source = dialog.findChild<QComboBox *>();
    QVERIFY(source);
    source->setCurrentText(typed);
    QCOMPARE(dialog.url(), url);
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    QCOMPARE(buttons->button(QDialogButtonBox::Open)->isEnabled(), canOpen);
}

void TestOpenDatabaseDialog::recentSourcesAreOffered() {
    const QStringList recent{"sqlite:/data/a.db", "postgresql://reader@db.example/questions"};
    OpenDatabaseDialog dialog(recent);
    auto *source = dialog.findChild<QComboBox *>();
    QCOMPARE(source->count(), 2);
    QCOMPARE(source->itemText(1), recent[1]);
    QCOMPARE(dialog.url(), recent[0]);
    source->setCurrentIndex(1);
    QCOMPARE(dialog.url(), recent[1]);
}

QTEST_MAIN(TestOpenDatabaseDialog)
#include "tst_opendatabasedialog.moc"
