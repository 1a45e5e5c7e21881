#pragma once

#include <QFont>

// The question content names the typeface "Segoe UI" (and its "Segoe UI Semibold" cut). Where
// that family is missing it resolves to Open Sans, the closest humanist sans available here.
// Call once at start-up, before any text is laid out; later calls do nothing.
void installFontSubstitutions();

namespace Fonts {
// A font of the question views: family as the content names it, size in pixels.
QFont font(const QString &family, int pixelSize, bool bold);
} // namespace Fonts
