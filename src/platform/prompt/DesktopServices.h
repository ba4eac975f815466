#pragma once

#include <QString>

// What the program asks of the desktop around it. The windows call these through one interface so
// tests can see what would have been opened or started without opening anything.
class DesktopServices
{
public:
    virtual ~DesktopServices();

    // Opens a folder, file or web address with the desktop's default program; failures are silent.
    virtual void OpenInShell(const QString &path) = 0;
    // Starts a calculator; false when none is installed.
    virtual bool StartCalculator() = 0;
    // Refreshes the desktop shortcut named by ShortcutName.
    virtual void CreateDesktopShortcut() = 0;
};
