#pragma once

#include <QFileDevice>
#include <QString>

// What the program makes in the data folder is its owner's alone, whatever the umask: the folder
// holds every receipt, guest and user of the desk. What is already there keeps its mode.
namespace OwnerOnly {
inline constexpr QFileDevice::Permissions Folder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
inline constexpr QFileDevice::Permissions File = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Makes the folder `path` (0700; missing parents as usual); true when it is there, new or not.
bool MakeFolder(const QString &path);
// Makes the new, empty file `path` (0600); false when it already exists or cannot be made.
bool MakeFile(const QString &path);
} // namespace OwnerOnly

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
