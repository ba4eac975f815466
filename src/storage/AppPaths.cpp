#include "storage/AppPaths.h"

#include "storage/ProductInfo.h"

#include <QCoreApplication>
#include <QDir>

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
    if (!m_backupDir.isEmpty())
        return m_backupDir;
    return QDir::homePath() + QLatin1Char('/') + ProductInfo::Name + QStringLiteral("（备份目录）");
}
