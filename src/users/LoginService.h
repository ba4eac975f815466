#pragma once

#include "storage/DataFileProblem.h"
#include "storage/Records.h"

#include <QString>
#include <QStringList>

class ADOHelper;
class IniHelper;

// What the login window does, without the window: list the active users, check a name and
// password against tb_User and remember the name.
class LoginService
{
public:
    enum class Outcome {
        LoggedIn,
        NoConnection,    // "连接数据库失败"
        Rejected,        // wrong name, wrong password or a disabled user: one answer for all three
        DataFileProblem, // something is wrong with the file itself (already reported as such)
        Busy,            // another program holds the file's lock: nothing is wrong, try again later
    };

    LoginService(ADOHelper &db, const IniHelper &ini);

    // Names of the active users in the database's order; a failing query is reported by the
    // database access and gives the names read so far (none).
    QStringList ActiveUserNames();

    // The name the login window starts with: LastLogin, default "超级管理员".
    QString RememberedName() const;

    // Checks `name` and `password` (both trimmed before the check). On success fills `user` from
    // the stored row, remembers `name` untrimmed as LastLogin, and replaces a plain-text stored
    // password by its hash, unless the file fails its quick check: a damaged file is not written to.
    Outcome Login(const QString &name, const QString &password, TUser &user);

    static QString RejectedText();
    // The data file is held by another program; the login can be tried again.
    static QString BusyText();
    // "连接数据库失败", followed by what is wrong with the file when that is known.
    static QString NoConnectionText(DataFileProblem problem = DataFileProblem::None);

private:
    bool WrittenTablesAreSound();

    ADOHelper &m_db;
    const IniHelper &m_ini;
};
