/*
 * Drives OpenDatabaseDialog through its child widgets: text set in the source combo box, a
 * password typed key by key, and the recent list given to the constructor. Results are read back
 * through url() and the Open button's enabled state. The rows pin down how typed text is turned
 * into a URL and how an ODBC password is folded into it without showing up in the visible text.
 */
#include "opendatabasedialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TestOpenDatabaseDialog : public QObject {
    Q_OBJECT
private slots:
    void typedSourceBecomesAUrl_data();
    void typedSourceBecomesAUrl();
    void recentSourcesAreOffered();
    void odbcPasswordIsTypedUnseen_data();
    void odbcPasswordIsTypedUnseen();
};

void TestOpenDatabaseDialog::typedSourceBecomesAUrl_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("canOpen");
    // Rows: surrounding spaces are trimmed; text with no scheme becomes a sqlite: URL; text with a
    // scheme is kept as it is; a plain name ending in .json, in any case, stays a plain path;
    // whitespace alone gives an empty url and a disabled Open button.
    QTest::addRow("bare file name") << "questions.db"
                                    << "sqlite:questions.db" << true;
    QTest::addRow("path with spaces") << " /data/my questions.db "
                                      << "sqlite:/data/my questions.db" << true;
    QTest::addRow("sqlite URL") << "sqlite:/data/q.db"
                                << "sqlite:/data/q.db" << true;
    QTest::addRow("PostgreSQL URL") << "postgresql://reader@db.example/questions"
                                    << "postgresql://reader@db.example/questions" << true;
    QTest::addRow("questionnaire file") << " /data/falls.fhir.json "
                                        << "/data/falls.fhir.json" << true;
    QTest::addRow("questionnaire file, upper case") << "FORM.JSON"
                                                    << "FORM.JSON" << true;
    // The sqlite: prefix wins over the .json ending, so this stays a database URL.
    QTest::addRow("sqlite URL of a file ending in .json") << "sqlite:/data/q.json"
                                                          << "sqlite:/data/q.json" << true;
    QTest::addRow("nothing") << "   "
                             << "" << false;
}

void TestOpenDatabaseDialog::typedSourceBecomesAUrl() {
    QFETCH(QString, typed);
    QFETCH(QString, url);
    QFETCH(bool, canOpen);
    // An empty recent list, so the combo box starts with no entries.
    OpenDatabaseDialog dialog({});
    auto *source = dialog.findChild<QComboBox *>();
    QVERIFY(source);
    source->setCurrentText(typed);
    QCOMPARE(dialog.url(), url);
    auto *buttons = dialog.findChild<QDialogButtonBox *>();
    // In these rows Open is enabled exactly when url() is non-empty.
    QCOMPARE(buttons->button(QDialogButtonBox::Open)->isEnabled(), canOpen);
}

void TestOpenDatabaseDialog::recentSourcesAreOffered() {
    const QStringList recent{"sqlite:/data/a.db", "postgresql://reader@db.example/questions"};
    OpenDatabaseDialog dialog(recent);
    auto *source = dialog.findChild<QComboBox *>();
    // Each recent source becomes an entry, in the order given, and the first one is selected at
    // the start, so url() returns it before any choice is made.
    QCOMPARE(source->count(), 2);
    QCOMPARE(source->itemText(1), recent[1]);
    QCOMPARE(dialog.url(), recent[0]);
    source->setCurrentIndex(1);
    QCOMPARE(dialog.url(), recent[1]);
}

void TestOpenDatabaseDialog::odbcPasswordIsTypedUnseen_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("url");
    // Rows: the password is appended after a ';' as PWD={...}, with no second ';' when the text
    // already ends in one ("a;b=c" gives ";PWD={a;b=c}"); a '}' inside is doubled ("x}y" gives
    // "{x}}y}"); the scheme matches in any case; an empty password adds nothing; other schemes
    // ignore the field.
    QTest::addRow("ODBC") << "odbc:DSN=questions;UID=reader"
                          << "s3cret"
                          << "odbc:DSN=questions;UID=reader;PWD={s3cret}";
    QTest::addRow("ODBC ending in ;") << "odbc:DSN=questions;"
                                      << "a;b=c"
                                      << "odbc:DSN=questions;PWD={a;b=c}";
    QTest::addRow("a brace in the password") << "ODBC:DSN=q"
                                             << "x}y"
                                             << "ODBC:DSN=q;PWD={x}}y}";
    QTest::addRow("ODBC without a password") << "odbc:DSN=q"
                                             << ""
                                             << "odbc:DSN=q";
    QTest::addRow("PostgreSQL takes none here") << "postgresql://reader@db/q"
                                                << "s3cret"
                                                << "postgresql://reader@db/q";
    QTest::addRow("SQLite takes none") << "q.db"
                                       << "s3cret"
                                       << "sqlite:q.db";
}

void TestOpenDatabaseDialog::odbcPasswordIsTypedUnseen() {
    QFETCH(QString, typed);
    QFETCH(QString, password);
    QFETCH(QString, url);
    OpenDatabaseDialog dialog({});
    auto *source = dialog.findChild<QComboBox *>();
    auto *field = dialog.findChild<QLineEdit *>(QStringLiteral("password"));
    QVERIFY(source && field);
    // The password field masks its input and is enabled only for text starting with odbc:, in any
    // case.
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    source->setCurrentText(typed);
    const bool odbc = typed.startsWith(QLatin1String("odbc:"), Qt::CaseInsensitive);
    QCOMPARE(field->isEnabled(), odbc);
    if (odbc)
        QTest::keyClicks(field, password);
    else
        field->setText(password); // left from an ODBC text typed before
    QCOMPARE(dialog.url(), url);
    // The password goes only into url(), never into the combo box's visible text.
    QVERIFY(!source->currentText().contains(QLatin1String("PWD")));
}

QTEST_MAIN(TestOpenDatabaseDialog)
#include "tst_opendatabasedialog.moc"
