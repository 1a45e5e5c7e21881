#include "safetextdocument.h"

#include "legacyhtml.h"
#include "sourcelimits.h"

#include <QTextOption>

#include <QImage>
#include <QUrl>

namespace {
// A resource that is valid but shows nothing: Qt falls back to loading images itself when a
// document returns nothing at all.
QVariant emptyResource(int type) {
    if (type == QTextDocument::ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return QByteArray();
}
} // namespace

SafeTextDocument::SafeTextDocument(QObject *parent)
    : QTextDocument(parent) {
    setUndoRedoEnabled(false);
    setResourceProvider([](const QUrl &) { return QVariant(QByteArray()); });
}

QVariant SafeTextDocument::loadResource(int type, const QUrl &) {
    ++m_refused;
    return emptyResource(type);
}

void SafeTextDocument::setLegacyHtml(const QString &html) {
    setHtml(translateLegacyHtml(html));
    if (!SourceLimits::hasLongWord(toPlainText()))
        return;
    QTextOption option = defaultTextOption();
    option.setWrapMode(QTextOption::WrapAnywhere);
    setDefaultTextOption(option);
}
