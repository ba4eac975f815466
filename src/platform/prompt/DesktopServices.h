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
    // Opens a file with the program the desktop has for its type; false when there is none (the
    // caller then says where the file is). Without a way to tell, it opens and says true.
    virtual bool OpenFile(const QString &path);
};
