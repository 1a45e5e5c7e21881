// The start-up floor: a bare Qt Widgets window of the main window's size, shown, and the process
// ended after its first frame by the same hook brivane uses under
// BRIVANE_BENCH_EXIT_AFTER_FIRST_FRAME. Nothing else of Brivane is linked.
#include "firstframequit.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(464, 879);
    new QuitAfterFirstFrame(&app);
    window.show();
    return app.exec();
}
