#include "windowparts.h"

#include "elidedlabel.h"

#include <QFont>

void setWindowTextSize(QWidget &window) {
    QFont font = window.font();
    font.setPixelSize(12);
    window.setFont(font);
}

QLabel *makeStatusLine(QWidget *window) {
    auto *line = new ElidedLabel(window);
    line->setObjectName(QStringLiteral("statusLine"));
    line->setContentsMargins(6, 0, 6, 0);
    line->setAutoFillBackground(true);
    line->setTextFormat(Qt::PlainText);
    return line;
}
