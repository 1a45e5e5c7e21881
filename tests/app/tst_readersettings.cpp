/*
 * Checks that ReaderSettings keeps the reader's role set, zoom and recent sources in QSettings and
 * reads back what it stored, taking odd stored values as the defaults. Each case and each data row
 * gets an INI file under a temporary directory, named after the test function and cleared before
 * use, so no case sees another's values or the user's settings.
 */
#include "readersettings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestReaderSettings : public QObject {
    Q_OBJECT
private slots:
    void init();
    void rolesRoundTripAndOddValuesReadAsDefault_data();
    void rolesRoundTripAndOddValuesReadAsDefault();
    void zoomIsKept();
    void recentSourcesAreLatestFirstOnceEachAtMostEight();

private:
    // One directory serves the whole run; cases are kept apart by the application name, which
    // picks the file.
    QTemporaryDir m_dir;
};

// Each case in settings of its own, never the user's.
void TestReaderSettings::init() {
    QVERIFY(m_dir.isValid());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    QCoreApplication::setOrganizationName(QStringLiteral("brivane-test"));
    QCoreApplication::setApplicationName(QString::fromLatin1(QTest::currentTestFunction()));
    // Rows of the same function share one file, so clearing is what gives each row an empty start.
    QSettings().clear();
}

void TestReaderSettings::rolesRoundTripAndOddValuesReadAsDefault_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("roles");
    // With nothing stored the default set is read; 127 is every role, while 128, a negative value
    // or a word is not a role set and reads as the default.
    QTest::addRow("none kept") << QVariant() << int(kDefaultRoleSet.toByte());
    QTest::addRow("medical alone") << QVariant(1 << qrMedical) << (1 << qrMedical);
    QTest::addRow("every role") << QVariant(127) << 127;
    QTest::addRow("no role") << QVariant(0) << 0;
    QTest::addRow("beyond the roles") << QVariant(128) << int(kDefaultRoleSet.toByte());
    QTest::addRow("negative") << QVariant(-1) << int(kDefaultRoleSet.toByte());
    QTest::addRow("a word") << QVariant(QStringLiteral("medical")) << int(kDefaultRoleSet.toByte());
}

void TestReaderSettings::rolesRoundTripAndOddValuesReadAsDefault() {
    QFETCH(QVariant, stored);
    QFETCH(int, roles);
    if (stored.isValid())
        QSettings().setValue(QStringLiteral("reader/roles"), stored);
    QCOMPARE(int(ReaderSettings::roles().toByte()), roles);
    // Writing a set and reading it back must give the same byte.
    ReaderSettings::setRoles(TQroleSet::fromByte(roles));
    QCOMPARE(int(ReaderSettings::roles().toByte()), roles);
}

void TestReaderSettings::zoomIsKept() {
    // Zero with nothing stored, and zero again once the stored value is not a number.
    QCOMPARE(ReaderSettings::zoomPercent(), 0);
    ReaderSettings::setZoomPercent(150);
    QCOMPARE(ReaderSettings::zoomPercent(), 150);
    QSettings().setValue(QStringLiteral("view/zoom"), QStringLiteral("big"));
    QCOMPARE(ReaderSettings::zoomPercent(), 0);
}

void TestReaderSettings::recentSourcesAreLatestFirstOnceEachAtMostEight() {
    // Ten sources are added, then the fifth again: it moves to the front rather than appearing
    // twice, and only the eight latest are kept, so 1 and 2 drop out.
    for (int i = 1; i <= 10; ++i)
        ReaderSettings::addRecentSource(QStringLiteral("sqlite:/data/%1.db").arg(i));
    ReaderSettings::addRecentSource(QStringLiteral("sqlite:/data/5.db"));
    const QStringList expected{"sqlite:/data/5.db", "sqlite:/data/10.db", "sqlite:/data/9.db",
                               "sqlite:/data/8.db", "sqlite:/data/7.db",  "sqlite:/data/6.db",
                               "sqlite:/data/4.db", "sqlite:/data/3.db"};
    QCOMPARE(ReaderSettings::recentSources(), expected);
}

QTEST_GUILESS_MAIN(TestReaderSettings)
#include "tst_readersettings.moc"
