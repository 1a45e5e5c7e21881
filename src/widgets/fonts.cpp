/*
 * Maps the Segoe UI families to Open Sans when they are absent, once per process, and hands out
 * fonts from a cache keyed by family, size and weight.
 */
#include "fonts.h"

#include <QFontDatabase>
#include <QHash>

void installFontSubstitutions() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    const QStringList families = QFontDatabase::families();
    for (const QString &family :
         {QStringLiteral("Segoe UI"), QStringLiteral("Segoe UI Semibold")}) {
        if (!families.contains(family))
            QFont::insertSubstitution(family, QStringLiteral("Open Sans"));
    }
}

namespace Fonts {

QFont font(const QString &family, int pixelSize, bool bold) {
    // A handful of fonts serve every view; build each once.
    static QHash<QString, QFont> cache;
    // Example: ("Segoe UI", 11, true) gives the key "Segoe UI/11/b", and without bold "Segoe
    // UI/11".
    const QString key = family + QLatin1Char('/') + QString::number(pixelSize) +
                        (bold ? QLatin1String("/b") : QLatin1String(""));
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return *cache.insert(key, f);
}

} // namespace Fonts
