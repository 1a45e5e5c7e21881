#include "screenplacement.h"

#include <algorithm>

QRect placeWithin(const QRect &wanted, const QRect &available) {
    if (available.isEmpty() || available.contains(wanted))
        return wanted;
    QRect placed(wanted.topLeft(), wanted.size().boundedTo(available.size()));
    placed.moveLeft(
        std::clamp(placed.left(), available.left(), available.right() - placed.width() + 1));
    placed.moveTop(
        std::clamp(placed.top(), available.top(), available.bottom() - placed.height() + 1));
    return placed;
}
