/*
 * Carries out desktop actions through Qt and programs on the search path: opening a path or
 * address, opening a file only when the desktop names a default program for its type, starting the
 * first calculator found, and creating a shortcut from the settings, which are held by reference
 * and must outlive this object.
 */
#include "app/SystemDesktopServices.h"

#include "app/DesktopShortcut.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

SystemDesktopServices::SystemDesktopServices(const IniHelper &ini)
    : m_ini(ini)
{}

void SystemDesktopServices::OpenInShell(const QString &path)
{
    // An existing path becomes a file URL; anything else is parsed as an address as written.
    const QUrl url = QFileInfo::exists(path) ? QUrl::fromLocalFile(path) : QUrl(path);
    QDesktopServices::openUrl(url);
}

bool SystemDesktopServices::OpenFile(const QString &path)
{
    // xdg-open starts happily and then finds no program: ask the desktop's own table first.
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (!xdgMime.isEmpty()) {
        QProcess query;
        query.start(xdgMime,
                    {QStringLiteral("query"), QStringLiteral("default"), QMimeDatabase().mimeTypeForFile(path).name()});
        // No answer within five seconds, or an empty one (no default program for the type),
        // returns false without opening anything.
        if (!query.waitForFinished(5000) || query.readAllStandardOutput().trimmed().isEmpty())
            return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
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
