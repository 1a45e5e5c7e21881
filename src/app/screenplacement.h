#pragma once

#include <QRect>

// Where a window with the frame `wanted` opens on a screen whose free area is `available`: where it
// was asked for when it fits, otherwise moved (and, when larger than the area, shrunk) just enough
// to lie wholly inside it.
QRect placeWithin(const QRect &wanted, const QRect &available);
