#pragma once

#include "storage/Records.h"

#include <QList>
#include <QString>
#include <QStringList>

class ADOHelper;

// The rules of the user manager, without the window: list, add, change and delete the rows of
// tb_User on behalf of the logged-in user.
//
// Every request is checked here, not only by the window's disabled controls: only the super
// administrator may change users; nobody is given the super administrator's power, and that user
// is never deleted, demoted or disabled (its name and password may change); every user has a name.
// Passwords are written only in the hashed form the login checks, and never read back; a change
// leaves the password alone unless a new one is typed, and the empty password is only ever set by
// ClearPassword, which the window asks about first. The logged-in user's record is
// only read: a change to that user's own row takes effect at the next login.
class UserAdmin
{
public:
    // What the edit fields hold; every text is trimmed before use.
    struct UserInput
    {
        QString Realname;
        QString Password;
        QString ConfPassword;
        QString Power;
        QString Status;
    };

    enum class Action { Add, Edit, Delete, ClearPassword };

    enum class Outcome {
        Done,
        NotPermitted,    // the logged-in user is not the super administrator: nothing read or written
        NameEmpty,       // an empty or blank user name: nothing written
        PasswordsDiffer, // password and confirmation differ: nothing written
        NameExists,      // adding a name already taken: nothing written
        OnlyOneSuper,    // would give, take away, disable or delete the super administrator's power
        Failed,          // no row changed (unknown user, unknown power or status, or a database error)
    };

    UserAdmin(ADOHelper &db, const TUser &currentUser);

    // Every user ordered by name, without passwords; empty for anybody but the super administrator.
    QList<TUser> LoadData();

    Outcome Add(const UserInput &input);
    // Rewrites name, power and status of the user `id`, and the password when one is typed: two
    // empty password fields keep the current password. A name already taken is accepted.
    Outcome Edit(const QString &id, const UserInput &input);
    Outcome Delete(const QString &id);
    // Sets the empty password: the user then logs in without one.
    Outcome ClearPassword(const QString &id);

    // The stored name of user `id` (for the questions); empty when there is no such user.
    QString NameOf(const QString &id);

    // The text of the window's message label after `action` ended in `outcome`.
    static QString MessageText(Action action, Outcome outcome, const QString &name = QString());

    static const QStringList &PowerEntries();  // "普通用户", "管理员", "超级管理员"
    static const QStringList &StatusEntries(); // "有效", "失效"
    static QString RulesText();
    static QString OnlyOneSuperText() { return QStringLiteral("只能存在一个【超级管理员】"); }
    static QString ConfirmDeleteText(const QString &name)
    {
        return QStringLiteral("确定要删除用户【%1】吗？").arg(name);
    }
    static QString ConfirmClearPasswordText(const QString &name)
    {
        return QStringLiteral("确定要清空用户【%1】的密码吗？清空后该用户登录时不需要密码。").arg(name);
    }

private:
    // The stored power of user `id`; false when there is no such user or the query failed.
    bool StoredPower(const QString &id, QString *power);

    ADOHelper &m_db;
    const TUser &m_currentUser;
};
