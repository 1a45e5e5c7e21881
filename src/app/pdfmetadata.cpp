#include "pdfmetadata.h"

#include <QRegularExpression>

namespace {

QString xml(const QString &text) {
    return text.toHtmlEscaped();
}

} // namespace

QByteArray pdfXmpMetadata(const PdfMetadata &metadata) {
    const QString date = metadata.created.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    QString packet;
    packet +=
        QStringLiteral("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                       "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                       "  <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n");
    packet +=
        QStringLiteral(
            "    <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
            "      <dc:title><rdf:Alt><rdf:li "
            "xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>\n"
            "      <dc:description><rdf:Alt><rdf:li "
            "xml:lang=\"x-default\">%2</rdf:li></rdf:Alt></dc:description>\n"
            "    </rdf:Description>\n")
            .arg(xml(metadata.title), xml(metadata.subject));
    packet += QStringLiteral(
                  "    <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
                  "xmp:CreatorTool=\"%1\" xmp:CreateDate=\"%2\" xmp:ModifyDate=\"%2\"/>\n")
                  .arg(xml(metadata.creator), date);
    packet += QStringLiteral(
                  "    <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
                  "pdf:Producer=\"Qt %1\"/>\n")
                  .arg(xml(QString::fromLatin1(qVersion())));
    if (metadata.archive)
        packet += QStringLiteral(
            "    <rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
            "pdfaid:part=\"1\" pdfaid:conformance=\"B\"/>\n");
    packet += QStringLiteral("  </rdf:RDF>\n"
                             "</x:xmpmeta>\n"
                             "<?xpacket end='w'?>");
    return packet.toUtf8();
}

QDateTime pdfCreationDate(const QByteArray &pdf) {
    static const QRegularExpression date(
        QStringLiteral("/CreationDate \\(D:(\\d{14})(Z|[+-]\\d{2}'?\\d{2}'?)?"));
    const QRegularExpressionMatch match = date.match(QString::fromLatin1(pdf));
    if (!match.hasMatch())
        return {};
    QDateTime when = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMddHHmmss"));
    const QString zone = match.captured(2);
    if (zone.isEmpty() || zone == QLatin1String("Z")) {
        when.setTimeSpec(Qt::UTC);
        return when;
    }
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char('\''));
    const int offset = sign * (digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60);
    when.setOffsetFromUtc(offset);
    return when;
}
