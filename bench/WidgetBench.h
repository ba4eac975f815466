#pragma once

#include "RatioReporter.h"

#include <QApplication>

// Runs the benchmarks of a program that builds windows: they need an application, not a screen.
inline int RunWidgetBenchmarks(int &argc, char **argv, RatioReporter &reporter)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv, reporter);
}
