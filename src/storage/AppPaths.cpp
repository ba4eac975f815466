#include "storage/AppPaths.h"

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
