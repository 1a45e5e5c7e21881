// Question and comment HTML comes from databases and is untrusted. The dialect translation must
// never crash or hang, never let a loading tag through, and the document that shows the result
// must load nothing.
#include "legacyhtml.h"
#include "safetextdocument.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QRegularExpression loadingTag(
        QStringLiteral("<\\s*/?\\s*(img|link|style|script|object|iframe|embed|meta|base)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QString fragment =
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString rich = translateLegacyHtml(fragment);
    if (rich.contains(loadingTag))
        std::abort();
    SafeTextDocument document;
    document.setHtml(rich);
    document.setTextWidth(400);
    document.documentLayout()->documentSize();
    return 0;
}
