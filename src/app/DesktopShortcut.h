#pragma once

#include <QString>

class IniHelper;

// The desktop entry that starts the program. Linux has no shell links: a freedesktop ".desktop"
// file in the user's desktop folder plays that part.
namespace DesktopShortcut {

// The entry's text: named `name`, starting `programFile` in `programDir`, with `iconFile`.
QString EntryText(const QString &name, const QString &programFile, const QString &programDir, const QString &iconFile);

// A shortcut name made safe as a file name: no folder separators, no leading dots, never empty.
QString SafeFileName(const QString &name);

// Writes (or replaces) "<desktopDir>/<name>.desktop". False when it cannot be written.
bool Write(const QString &desktopDir, const QString &name, const QString &programFile, const QString &programDir,
           const QString &iconFile);

// Where a user's desktop looks for entries and icons.
struct Locations
{
    QString desktopDir;      // ~/Desktop: written only when it exists (many Linux desktops have none)
    QString applicationsDir; // ~/.local/share/applications: the application menus; made when missing
    QString iconsDir;        // ~/.local/share/icons: only an icon earlier versions put there is removed
    QString programDataDir;  // ~/.local/share/qelvaro: the entry's icon, qelvaro.png, goes here
};

// The locations of the current user (from $HOME and the XDG variables).
Locations UserLocations();

// Installs the entry named `name` in the application menus and, when that folder exists, on the
// desktop, with the icon copied from `iconSource` into the program's data folder (the entry names the
// file itself). True when the menu entry was written.
bool Install(const Locations &where, const QString &name, const QString &programFile, const QString &programDir,
             const QString &iconSource);

} // namespace DesktopShortcut

// Refreshes the shortcut named by the configuration key ShortcutName (default: the product name)
// in the application menus and the current user's desktop folder. A shortcut that cannot be
// written is ignored silently.
void CreateDesktopShortcut(const IniHelper &ini);
