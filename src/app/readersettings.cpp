/*
 * Stores the reader's preferences under three QSettings keys, opening a default QSettings for each
 * read or write. Every reader checks the stored value and falls back to a default.
 */
#include "readersettings.h"

#include <QSettings>

namespace {
const QString kRoles = QStringLiteral("reader/roles");
const QString kZoom = QStringLiteral("view/zoom");
const QString kRecent = QStringLiteral("sources/recent");
} // namespace

// Only integers 0 to 127 are taken as a role set. A missing key, a non-number or any other value
// gives kDefaultRoleSet.
TQroleSet ReaderSettings::roles() {
    const QVariant saved = QSettings().value(kRoles);
    bool ok = false;
    const int value = saved.toInt(&ok);
    if (!saved.isValid() || !ok || value < 0 || value > 127)
        return kDefaultRoleSet;
    return TQroleSet::fromByte(value);
}

void ReaderSettings::setRoles(TQroleSet roles) {
    QSettings().setValue(kRoles, int(roles.toByte()));
}

int ReaderSettings::zoomPercent() {
    bool ok = false;
    const int saved = QSettings().value(kZoom).toInt(&ok);
    // A missing, non-numeric, zero or negative value reads as 0, meaning "none kept".
    return ok && saved > 0 ? saved : 0;
}

void ReaderSettings::setZoomPercent(int percent) {
    QSettings().setValue(kZoom, percent);
}

QStringList ReaderSettings::recentSources() {
    return QSettings().value(kRecent).toStringList().mid(0, kRecentCount);
}

// Moves the URL to the front and drops any earlier copy: [a, b, c] plus b gives [b, a, c]. The
// result is cut to kRecentCount.
void ReaderSettings::addRecentSource(const QString &displayUrl) {
    QStringList recent = recentSources();
    recent.removeAll(displayUrl);
    recent.prepend(displayUrl);
    QSettings().setValue(kRecent, recent.mid(0, kRecentCount));
}
