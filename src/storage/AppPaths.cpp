/*
 * Builds every location the program uses from one cleaned program folder: the database,
 * configuration, template and grid paths all sit under dataDir, and the backup folder is either
 * set explicitly or placed in the home folder. The OwnerOnly helpers create new folders and files
 * with owner-only modes.
 */
#include "storage/AppPaths.h"

#include "storage/ProductInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

bool OwnerOnly::MakeFolder(const QString &path)
{
    const QFileInfo folder(path);
    if (folder.isDir())
        return true;
    // Missing parents are made with the usual modes; only the last folder is restricted.
    if (!QDir().mkpath(folder.absolutePath()))
        return false;
    // Made with no more than 0700 and then set to exactly that: the umask can only take bits away.
    if (!QDir().mkdir(path, Folder))
        return QFileInfo(path).isDir(); // made meanwhile by someone else: theirs
    return QFile::setPermissions(path, Folder);
}

bool OwnerOnly::MakeFile(const QString &path)
{
    QFile file(path);
    // NewOnly makes the open fail on an existing file, so its mode is never changed. The
    // permissions are set again afterwards because the umask may have removed bits.
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, File) && file.setPermissions(File);
}

// cleanPath drops a trailing slash, so "/opt/app/" becomes "/opt/app" and dataDir gives
// "/opt/app/Data".
AppPaths::AppPaths(QString programDir)
    : m_programDir(QDir::cleanPath(std::move(programDir)))
{}

AppPaths AppPaths::ForRunningProgram()
{
    return AppPaths(QCoreApplication::applicationDirPath());
}

QString AppPaths::dataDir() const
{
    return m_programDir + QStringLiteral("/Data");
}

QString AppPaths::databaseFile() const
{
    return dataDir() + QStringLiteral("/Data.dll");
}

QString AppPaths::configFile() const
{
    return dataDir() + QStringLiteral("/Config.ini");
}

QString AppPaths::templateDir() const
{
    return dataDir() + QStringLiteral("/Template");
}

QString AppPaths::gridDir() const
{
    return dataDir() + QStringLiteral("/Grid");
}

QString AppPaths::backupDir() const
{
    // A folder set through setBackupDir always takes precedence over the home-folder default.
    if (!m_backupDir.isEmpty())
        return m_backupDir;
    return QDir::homePath() + QLatin1Char('/') + ProductInfo::Name + QStringLiteral("（备份目录）");
}
