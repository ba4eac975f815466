#pragma once

#include <QFont>

class QApplication;

// Qt's own dialogs (file, print, colour), calendars and the text fields' context menu speak the
// clerk's language: Qt's Chinese catalogues are loaded and the default locale is Chinese, while
// numbers keep no group separator so amounts read and parse as before. Dates are always shown and
// parsed in the fixed formats of RegionalFormats, which name their patterns explicitly.
namespace ChineseInterface {
// Loads the catalogues it finds (false when none was found: the dialogs then stay English) and
// sets the locale. Call once, after QApplication exists.
bool Install(QApplication &application);
// The one font of the program: windows, pop-up menus and message boxes alike.
QFont ApplicationFont();
} // namespace ChineseInterface
