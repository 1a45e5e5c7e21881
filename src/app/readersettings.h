#pragma once

#include "questionmodel.h"

#include <QStringList>

// What the program remembers for its reader between starts, by name: the reader roles, the zoom
// and the sources opened last. A stored value that is not one the program could have written
// reads as the default.
class ReaderSettings {
public:
    static TQroleSet roles();
    static void setRoles(TQroleSet roles);

    // The zoom in percent, or 0 when none was kept.
    static int zoomPercent();
    static void setZoomPercent(int percent);

    // The sources opened last, the latest first, each once, as they are shown (never with a
    // password), at most kRecentCount.
    static QStringList recentSources();
    static void addRecentSource(const QString &displayUrl);
    static constexpr int kRecentCount = 8;
};
