// The yardstick of start-up: a Qt program that shows one window with one label and nothing else.
// Prints "visible" when the window has painted and ends.

#include "FirstPaint.h"

#include <QApplication>
#include <QLabel>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("Qelvaro"));
    label.resize(400, 347);
    new FirstPaintWatcher(&label, [&label] {
        std::printf("visible\n");
        std::fflush(stdout);
        label.close();
    });
    label.show();
    return QApplication::exec();
}
