// Question and comment HTML comes from databases and is untrusted. The dialect translation must
// never crash or hang, and what it lets through must neither hold an image nor ask for a
// resource, nor anything the sanitiser removes; the XHTML the questionnaire export makes of it
// must be well-formed XML that holds only what the sanitiser keeps.
#include "legacyhtml.h"
#include "markupsanitiser.h"
#include "safetextdocument.h"
#include "xhtmlfragment.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextBlock>
#include <QXmlStreamReader>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QString fragment =
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString rich = translateLegacyHtml(fragment);
    SafeTextDocument document;
    document.setHtml(rich);
    document.setTextWidth(400);
    document.documentLayout()->documentSize();
    // What the translation lets through holds no image and asks for no resource at all; the
    // document's refusal is the second line of defence, not the first.
    if (document.refusedResourceCount() != 0)
        std::abort();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                std::abort();

    // The views' text, judged again, is clean.
    if (!legacyHtmlRefusedPart(rich).isEmpty())
        std::abort();

    QXmlStreamReader xml(QStringLiteral("<div>") + legacyHtmlToXhtml(fragment) +
                         QStringLiteral("</div>"));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString element = xml.name().toString();
        if (MarkupSanitiser::element(element) != MarkupSanitiser::Danger::None)
            std::abort();
        // Each value as read back (decoded once), judged again, decoded once more: kept.
        for (const QXmlStreamAttribute &a : xml.attributes())
            if (!MarkupSanitiser::attribute(a.qualifiedName().toString(), a.value().toString())
                     .kept)
                std::abort();
    }
    if (xml.hasError())
        std::abort();
    return 0;
}
