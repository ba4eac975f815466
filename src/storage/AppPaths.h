#pragma once

#include <QString>

// Where the program finds its data: everything lives in the "Data" folder beside the program file.
// Tests point it at a temporary folder.
class AppPaths
{
public:
    explicit AppPaths(QString programDir);

    // The folder of the running program file.
    static AppPaths ForRunningProgram();

    const QString &programDir() const { return m_programDir; }
    QString dataDir() const;      // <program>/Data
    QString databaseFile() const; // <program>/Data/Data.dll
    QString configFile() const;   // <program>/Data/Config.ini
    QString templateDir() const;  // <program>/Data/Template
    QString gridDir() const;      // <program>/Data/Grid

private:
    QString m_programDir;
};
