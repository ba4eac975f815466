#include "app/DesktopShortcut.h"

#include "storage/ConfigKeys.h"
#include "storage/IniHelper.h"
#include "storage/ProductInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// A value in a desktop entry: backslashes and line breaks escaped.
QString EscapeValue(const QString &value)
{
    QString escaped;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            escaped += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else
            escaped += c;
    }
    return escaped;
}

// One argument of the Exec key: always quoted, with the characters the format reserves inside
// quotes escaped, and "%" doubled so it is never taken for a field code.
QString QuoteExecArgument(const QString &argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

} // namespace

namespace DesktopShortcut {

QString EntryText(const QString &name, const QString &programFile, const QString &programDir, const QString &iconFile)
{
    QStringList lines = {
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Version=1.0"),
        QStringLiteral("Name=") + EscapeValue(name),
        QStringLiteral("Comment=") + EscapeValue(name),
        QStringLiteral("Exec=") + EscapeValue(QuoteExecArgument(programFile)),
        QStringLiteral("Path=") + EscapeValue(programDir),
        QStringLiteral("Icon=") + EscapeValue(iconFile),
        QStringLiteral("Terminal=false"),
        QStringLiteral("Categories=Office;Finance;"),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString SafeFileName(const QString &name)
{
    QString safe;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20)
            safe += QLatin1Char('_');
        else
            safe += c;
    }
    while (safe.startsWith(QLatin1Char('.')))
        safe.remove(0, 1);
    safe = safe.trimmed();
    return safe.isEmpty() ? ProductInfo::Name : safe;
}

bool Write(const QString &desktopDir, const QString &name, const QString &programFile, const QString &programDir,
           const QString &iconFile)
{
    if (desktopDir.isEmpty() || !QDir(desktopDir).exists())
        return false;
    QSaveFile file(desktopDir + QLatin1Char('/') + SafeFileName(name) + QStringLiteral(".desktop"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(EntryText(name, programFile, programDir, iconFile).toUtf8());
    if (!file.commit())
        return false;
    // Desktops start only entries marked executable.
    QFile::setPermissions(file.fileName(),
                          QFile::permissions(file.fileName()) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return true;
}

Locations UserLocations()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return {QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
            QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation), data + QStringLiteral("/icons"),
            data + QStringLiteral("/qelvaro")};
}

namespace {

// Earlier versions copied the icon into the user's hicolor theme folder. A user theme folder
// without an index cache makes every Qt program look for each theme icon (a line edit's clear
// button, a tab's icon) in each of its hundreds of folders: thousands of file look-ups when a
// window opens. Our copy goes, and the folders we made with it when nothing else is in them.
void RemoveEarlierThemeIcon(const QString &iconsDir)
{
    if (iconsDir.isEmpty())
        return;
    QFile::remove(iconsDir + QStringLiteral("/hicolor/128x128/apps/qelvaro.png"));
    QDir icons(iconsDir);
    for (const char *folder : {"hicolor/128x128/apps", "hicolor/128x128", "hicolor"})
        icons.rmdir(QLatin1String(folder)); // only when empty
}

} // namespace

bool Install(const Locations &where, const QString &name, const QString &programFile, const QString &programDir,
             const QString &iconSource)
{
    RemoveEarlierThemeIcon(where.iconsDir);
    // The entry names the icon file itself, so it shows whether or not the desktop rescans anything.
    QString icon;
    if (!where.programDataDir.isEmpty()) {
        const QString target = where.programDataDir + QStringLiteral("/qelvaro.png");
        QFile source(iconSource);
        if (QDir().mkpath(where.programDataDir) && source.open(QIODevice::ReadOnly)) {
            QSaveFile file(target);
            if (file.open(QIODevice::WriteOnly) && file.write(source.readAll()) >= 0 && file.commit())
                icon = target;
        }
    }
    if (icon.isEmpty())
        icon = iconSource.startsWith(QLatin1Char(':')) ? programDir + QStringLiteral("/qelvaro.png") : iconSource;

    bool inMenus = false;
    if (!where.applicationsDir.isEmpty() && QDir().mkpath(where.applicationsDir))
        inMenus = Write(where.applicationsDir, name, programFile, programDir, icon);
    Write(where.desktopDir, name, programFile, programDir, icon); // only where the folder exists
    return inMenus;
}

} // namespace DesktopShortcut

void CreateDesktopShortcut(const IniHelper &ini)
{
    const QString name =
        ini.ReadIniString(ConfigKey::Section, ConfigKey::ShortcutName, ProductInfo::Name, kConfigFileName);
    DesktopShortcut::Install(DesktopShortcut::UserLocations(), name, QCoreApplication::applicationFilePath(),
                             QCoreApplication::applicationDirPath(), QStringLiteral(":/qelvaro.png"));
}
