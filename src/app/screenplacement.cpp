/*
 * Keeps a window inside the usable area of a screen. placeWithin() first shrinks a rectangle to
 * the area's size and then clamps its position. placeWindowOnScreen() applies that result to a
 * window's frame.
 */
#include "screenplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

// For example, wanted (1800, 100, 400×300) within (0, 0, 1920×1080) keeps its size. Its left edge
// is clamped to at most 1919 − 400 + 1 = 1520, giving (1520, 100). An empty area leaves the
// rectangle as it is.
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

// Uses the screen under the designed point, or else the primary screen; with no screen at all the
// window is left alone.
void placeWindowOnScreen(QWidget &window, const QPoint &designed) {
    QScreen *target = QGuiApplication::screenAt(designed);
    if (!target)
        target = QGuiApplication::primaryScreen();
    if (!target)
        return;
    // Before the window is shown its frame is unknown; the client rect stands in for it.
    const QRect frame = window.frameGeometry().isValid() && window.isVisible()
                            ? window.frameGeometry()
                            : window.geometry();
    const QRect placed = placeWithin(QRect(designed, frame.size()), target->availableGeometry());
    // The client size shrinks by the same amount the frame must, which keeps the window
    // decorations inside the area.
    if (placed.size() != frame.size())
        window.resize(window.size() - (frame.size() - placed.size()));
    window.move(placed.topLeft());
}
