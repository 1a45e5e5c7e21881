/*
 * Builds an XMP packet with pdfXmpMetadata and reads it back with an XML parser, so escaping,
 * namespaces and date formats are checked as a reader sees them rather than by matching strings.
 * readPacket flattens the packet into a hash that each row queries by namespace URI and name.
 */
#include "pdfmetadata.h"

#include <QHash>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// Every text and attribute of the packet as namespace|name -> value, read by an XML parser.
QHash<QString, QString> readPacket(const QByteArray &packet, QString *error) {
    QHash<QString, QString> values;
    QXmlStreamReader xml(packet);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        for (const QXmlStreamAttribute &attribute : xml.attributes())
            values.insert(attribute.namespaceUri().toString() + u'|' + attribute.name().toString(),
                          attribute.value().toString());
        // Each li element's text is keyed namespace|li#n, where n is the hash's size at that
        // moment, so two li texts, even equal ones, never overwrite each other.
        if (xml.name() == QLatin1String("li"))
            values.insert(xml.namespaceUri().toString() + u'|' + xml.name().toString() + u'#' +
                              QString::number(values.size()),
                          xml.readElementText());
    }
    if (xml.hasError())
        *error = xml.errorString();
    return values;
}

} // namespace

class TestPdfMetadata : public QObject {
    Q_OBJECT
private slots:
    void packetReadsBack_data();
    void packetReadsBack();
};

void TestPdfMetadata::packetReadsBack_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("archive");
    // Rows: markup characters and a CDATA terminator must be escaped to survive the round trip; an
    // empty title still needs its own li; archive switches the PDF/A identification on and off.
    QTest::addRow("plain, archival") << "Section 01 - 4 Questions"
                                     << "Compiled-in questions · Roles: General" << true;
    QTest::addRow("markup characters") << R"(Tom & Jerry <b>"quoted"</b> 'apos')"
                                       << "sqlite:/tmp/a&b.db ]]> &amp;" << false;
    QTest::addRow("empty title") << QString() << "Ünïcödé — 3" << true;
}

void TestPdfMetadata::packetReadsBack() {
    QFETCH(QString, title);
    QFETCH(QString, subject);
    QFETCH(bool, archive);
    // 05:06:07 at one hour ahead of UTC; the packet must hold it in UTC, as 04:06:07Z.
    const QDateTime created(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::OffsetFromUTC, 3600);
    const QByteArray packet = pdfXmpMetadata({title, subject, "Brivane 1.0", created, archive});

    // The packet must start with the fixed xpacket header and end with the writable trailer.
    QVERIFY2(packet.startsWith("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"), packet);
    QVERIFY2(packet.endsWith("<?xpacket end='w'?>"), packet);
    QString error;
    const QHash<QString, QString> values = readPacket(packet, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error + u'\n' + QString::fromUtf8(packet)));

    const QString rdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#|li#");
    QStringList texts;
    // Hash order is arbitrary, so the li texts are collected by key prefix and compared sorted.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (it.key().startsWith(rdf))
            texts << it.value();
    texts.sort();
    QStringList expectedTexts{title, subject};
    expectedTexts.sort();
    QCOMPARE(texts, expectedTexts);
    QCOMPARE(values.value("http://ns.adobe.com/xap/1.0/|CreatorTool"), "Brivane 1.0");
    QCOMPARE(values.value("http://ns.adobe.com/xap/1.0/|CreateDate"), "2026-03-04T04:06:07Z");
    QCOMPARE(values.value("http://ns.adobe.com/xap/1.0/|ModifyDate"), "2026-03-04T04:06:07Z");
    // The producer is Qt followed by the runtime version reported by qVersion.
    QCOMPARE(values.value("http://ns.adobe.com/pdf/1.3/|Producer"),
             QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
    // part 1 and conformance B appear only in archive rows; otherwise the attributes are absent
    // and value() gives an empty string.
    QCOMPARE(values.value("http://www.aiim.org/pdfa/ns/id/|part"), archive ? "1" : QString());
    QCOMPARE(values.value("http://www.aiim.org/pdfa/ns/id/|conformance"),
             archive ? "B" : QString());
}

// Runs without an application object, since only bytes are built and parsed.
QTEST_APPLESS_MAIN(TestPdfMetadata)
#include "tst_pdfmetadata.moc"
