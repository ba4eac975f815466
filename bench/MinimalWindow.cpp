// The yardstick of start-up: a Qt program that shows one window with one label and nothing else.
// Prints "visible" when the window has painted and ends. The label is Chinese, as every text of
// the program is: loading a CJK font is part of showing any window of a Chinese interface.

#include "platform/widgets/FirstPaint.h"

#include <QApplication>
#include <QLabel>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QLabel label(argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("用户名:"));
    label.resize(400, 347);
    new FirstPaintWatcher(&label, [&label] {
        std::printf("visible\n");
        std::fflush(stdout);
        label.close();
    });
    label.show();
    return QApplication::exec();
}
