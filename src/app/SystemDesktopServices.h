#pragma once

#include "platform/prompt/DesktopServices.h"

#include <QStringList>

class IniHelper;

// The real desktop.
class SystemDesktopServices : public DesktopServices
{
public:
    explicit SystemDesktopServices(const IniHelper &ini);
    void OpenInShell(const QString &path) override;
    bool StartCalculator() override;
    void CreateDesktopShortcut() override;
    bool OpenFile(const QString &path) override;

    // Calculator programs of the common desktops, in the order they are looked for.
    static const QStringList &CalculatorPrograms();

private:
    const IniHelper &m_ini;
};
