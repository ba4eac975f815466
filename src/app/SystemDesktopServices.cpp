#include "app/SystemDesktopServices.h"

#include "app/DesktopShortcut.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

SystemDesktopServices::SystemDesktopServices(const IniHelper &ini)
    : m_ini(ini)
{}

void SystemDesktopServices::OpenInShell(const QString &path)
{
    const QUrl url = QFileInfo::exists(path) ? QUrl::fromLocalFile(path) : QUrl(path);
    QDesktopServices::openUrl(url);
}

const QStringList &SystemDesktopServices::CalculatorPrograms()
{
    static const QStringList programs = {
        QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),         QStringLiteral("mate-calc"),
        QStringLiteral("galculator"),       QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc"),
    };
    return programs;
}

bool SystemDesktopServices::StartCalculator()
{
    for (const QString &program : CalculatorPrograms()) {
        const QString path = QStandardPaths::findExecutable(program);
        if (!path.isEmpty())
            return QProcess::startDetached(path, {});
    }
    return false;
}

void SystemDesktopServices::CreateDesktopShortcut()
{
    ::CreateDesktopShortcut(m_ini);
}
