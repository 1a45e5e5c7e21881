#include "brivaneapplication.h"

BrivaneApplication::BrivaneApplication(int &argc, char **argv)
    : QApplication(argc, argv) {}

bool BrivaneApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentException();
        // The event counts as handled: its handler ran, up to the error.
        return true;
    }
}
