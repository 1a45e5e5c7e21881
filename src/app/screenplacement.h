#pragma once

#include <QRect>

class QWidget;

// Where a window with the frame `wanted` opens on a screen whose free area is `available`: where it
// was asked for when it fits, otherwise moved (and, when larger than the area, shrunk) just enough
// to lie wholly inside it.
QRect placeWithin(const QRect &wanted, const QRect &available);

// Moves the window to `designed` on the screen there (else the primary one), or onto that screen
// when it would not fit, shrinking it when it is larger than the screen's free area.
void placeWindowOnScreen(QWidget &window, const QPoint &designed);
