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

    QStringList opened;
    int calculatorStarts = 0;
    bool calculatorInstalled = true;
    int shortcutsCreated = 0;
};
