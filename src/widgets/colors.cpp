/*
 * Turns a stored colour value into a QColor: system colours come from palette roles, and any other
 * value is unpacked byte by byte.
 */
#include "colors.h"

#include <QGuiApplication>
#include <QPalette>

namespace Colors {

QColor toQColor(ColorValue value) {
    // Checked first, because gcNull's top byte is also 0xFF and it would otherwise fall into the
    // system-colour switch.
    if (value == gcNull)
        return {};
    if ((value >> 24) == 0xFF) {
        const QPalette palette = QGuiApplication::palette();
        switch (value & 0x00FFFFFF) {
        case 5: // window background
            return palette.color(QPalette::Base);
        case 8: // window text
            return palette.color(QPalette::Text);
        case 15: // face of buttons and forms
            return palette.color(QPalette::Button);
        default:
            return {};
        }
    }
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

} // namespace Colors
