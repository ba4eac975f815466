#pragma once

#include <QString>

class QWidget;

// A short confirmation that needs no answer ("显示格式已保存"): shown for a few seconds in the
// status bar of `from`'s own window when it has one, else in the main window's.
void ShowStatusMessage(QWidget *from, const QString &text);

// How long a confirmation stays, in milliseconds.
constexpr int kStatusMessageMs = 5000;
