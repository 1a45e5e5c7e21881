/*
 * Gives the window a 12-pixel font and builds the status line with 6-pixel side margins and a
 * filled background.
 */
#include "windowparts.h"

#include "statusline.h"

#include <QFont>

void setWindowTextSize(QWidget &window) {
    QFont font = window.font();
    font.setPixelSize(12);
    window.setFont(font);
}

StatusLine *makeStatusLine(QWidget *window) {
    auto *line = new StatusLine(window);
    line->setContentsMargins(6, 0, 6, 0);
    line->setAutoFillBackground(true);
    return line;
}
