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

    // The folder the automatic backups are written to: "Qelvaro（备份目录）" in the user's home
    // folder unless set otherwise (tests point it into their temporary folder, never at the home).
    QString backupDir() const;
    void setBackupDir(const QString &dir) { m_backupDir = dir; }

private:
    QString m_programDir;
    QString m_backupDir;
};
