/*
 * Writes the XMP packet for a PDF and reads a creation date back out of one. pdfXmpMetadata emits
 * x:xmpmeta around rdf:RDF, with one rdf:Description per namespace. Dublin Core holds the title
 * and description as language alternatives, while xmp, pdf and, for an archive, pdfaid carry their
 * values as attributes on empty elements. pdfCreationDate scans the raw bytes for the
 * /CreationDate entry of the document information and turns its digits and zone into a QDateTime.
 */
#include "pdfmetadata.h"

#include <QRegularExpression>
#include <QXmlStreamWriter>

namespace {

const QString kRdf = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");

// One language alternative, the way XMP holds dc:title and dc:description.
void writeDefaultLanguageText(QXmlStreamWriter &xml, const QString &namespaceUri,
                              const QString &name, const QString &text) {
    xml.writeStartElement(namespaceUri, name);
    xml.writeStartElement(kRdf, QStringLiteral("Alt"));
    xml.writeStartElement(kRdf, QStringLiteral("li"));
    xml.writeAttribute(QStringLiteral("xml:lang"), QStringLiteral("x-default"));
    xml.writeCharacters(text);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
}

// An rdf:Description about the document that declares its own namespace. A namespace is
// declared on the element open at the time, so the element comes first.
void startDescription(QXmlStreamWriter &xml, const QString &namespaceUri, const QString &prefix,
                      bool empty) {
    // The xmp, pdf and pdfaid descriptions are empty elements: attributes written after
    // writeEmptyElement still land on it until the next element starts.
    if (empty)
        xml.writeEmptyElement(QStringLiteral("rdf:Description"));
    else
        xml.writeStartElement(QStringLiteral("rdf:Description"));
    xml.writeNamespace(namespaceUri, prefix);
    // An empty rdf:about ties the description to the document that holds the packet.
    xml.writeAttribute(kRdf, QStringLiteral("about"), QString());
}

} // namespace

QByteArray pdfXmpMetadata(const PdfMetadata &metadata) {
    // One string serves as both CreateDate and ModifyDate.
    const QString date = metadata.created.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    const QString dc = QStringLiteral("http://purl.org/dc/elements/1.1/");
    const QString xmp = QStringLiteral("http://ns.adobe.com/xap/1.0/");
    const QString pdf = QStringLiteral("http://ns.adobe.com/pdf/1.3/");
    const QString pdfaid = QStringLiteral("http://www.aiim.org/pdfa/ns/id/");

    QByteArray packet;
    QXmlStreamWriter xml(&packet);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeProcessingInstruction(QStringLiteral("xpacket"),
                                   QStringLiteral("begin='' id='W5M0MpCehiHzreSzNTczkc9d'"));
    xml.writeStartElement(QStringLiteral("x:xmpmeta"));
    xml.writeNamespace(QStringLiteral("adobe:ns:meta/"), QStringLiteral("x"));
    xml.writeStartElement(QStringLiteral("rdf:RDF"));
    xml.writeNamespace(kRdf, QStringLiteral("rdf"));

    startDescription(xml, dc, QStringLiteral("dc"), false);
    writeDefaultLanguageText(xml, dc, QStringLiteral("title"), metadata.title);
    writeDefaultLanguageText(xml, dc, QStringLiteral("description"), metadata.subject);
    xml.writeEndElement();

    startDescription(xml, xmp, QStringLiteral("xmp"), true);
    xml.writeAttribute(xmp, QStringLiteral("CreatorTool"), metadata.creator);
    xml.writeAttribute(xmp, QStringLiteral("CreateDate"), date);
    xml.writeAttribute(xmp, QStringLiteral("ModifyDate"), date);

    startDescription(xml, pdf, QStringLiteral("pdf"), true);
    // qVersion() names the Qt library loaded at run time.
    xml.writeAttribute(pdf, QStringLiteral("Producer"),
                       QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));

    if (metadata.archive) {
        startDescription(xml, pdfaid, QStringLiteral("pdfaid"), true);
        // Part 1 with conformance B is the PDF/A-1b declaration.
        xml.writeAttribute(pdfaid, QStringLiteral("part"), QStringLiteral("1"));
        xml.writeAttribute(pdfaid, QStringLiteral("conformance"), QStringLiteral("B"));
    }

    xml.writeEndElement(); // rdf:RDF
    xml.writeEndElement(); // x:xmpmeta
    xml.writeProcessingInstruction(QStringLiteral("xpacket"), QStringLiteral("end='w'"));
    xml.writeEndDocument();
    // The packet starts at its header, as readers that scan a file for XMP expect.
    return packet.trimmed();
}

QDateTime pdfCreationDate(const QByteArray &pdf) {
    // Captures fourteen digits and an optional zone: Z, or a sign followed by two hour digits and
    // two minute digits, each pair optionally followed by an apostrophe.
    static const QRegularExpression date(
        QStringLiteral("/CreationDate \\(D:(\\d{14})(Z|[+-]\\d{2}'?\\d{2}'?)?"));
    const QRegularExpressionMatch match = date.match(QString::fromLatin1(pdf));
    if (!match.hasMatch())
        return {};
    // The result is an invalid QDateTime if the digits do not form a real date and time.
    QDateTime when = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMddHHmmss"));
    const QString zone = match.captured(2);
    // A date with no zone is taken as UTC.
    if (zone.isEmpty() || zone == QLatin1String("Z")) {
        when.setTimeSpec(Qt::UTC);
        return when;
    }
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char('\''));
    // Example: "+02'00'" gives the digits "0200" and 7200 seconds, and "-05'30'" gives -19800.
    const int offset = sign * (digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60);
    when.setOffsetFromUtc(offset);
    return when;
}
