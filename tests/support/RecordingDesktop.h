#pragma once

#include "platform/prompt/DesktopServices.h"

#include <QStringList>

// Records what would have been opened or started on the desktop.
class RecordingDesktop : public DesktopServices
{
public:
    void OpenInShell(const QString &path) override { opened.append(path); }
    bool StartCalculator() override
    {
        ++calculatorStarts;
        return calculatorInstalled;
    }
    void CreateDesktopShortcut() override { ++shortcutsCreated; }
    bool OpenFile(const QString &path) override
    {
        if (!canOpenFiles)
            return false;
        opened.append(path);
        return true;
    }

    QStringList opened;
    int calculatorStarts = 0;
    bool calculatorInstalled = true;
    int shortcutsCreated = 0;
    bool canOpenFiles = true; // false: no program for the file's type
};
