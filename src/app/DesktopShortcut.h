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

} // namespace DesktopShortcut

// Refreshes the shortcut named by the configuration key ShortcutName (default: the product name)
// in the current user's desktop folder. A shortcut that cannot be written is ignored silently.
void CreateDesktopShortcut(const IniHelper &ini);
