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
// is never deleted, demoted or disabled (its name and password may change). Passwords are written
// only in the hashed form the login checks, and never read back. The logged-in user's record is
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

    enum class Action { Add, Edit, Delete };

    enum class Outcome {
        Done,
        NotPermitted,    // the logged-in user is not the super administrator: nothing read or written
        PasswordsDiffer, // password and confirmation differ: nothing written
        NameExists,      // adding a name already taken: nothing written
        OnlyOneSuper,    // would give, take away, disable or delete the super administrator's power
        Failed,          // no row changed (unknown user, unknown power or status, or a database error)
    };

    UserAdmin(ADOHelper &db, const TUser &currentUser);

    // Every user ordered by name, without passwords; empty for anybody but the super administrator.
    QList<TUser> LoadData();

    Outcome Add(const UserInput &input);
    // Rewrites name, password, power and status of the user `id`. The password is always replaced:
    // two empty password fields set the empty password. A name already taken is accepted.
    Outcome Edit(const QString &id, const UserInput &input);
    Outcome Delete(const QString &id);

    // The text of the window's message label after `action` ended in `outcome`.
    static QString MessageText(Action action, Outcome outcome, const QString &name = QString());

    static const QStringList &PowerEntries();  // "普通用户", "管理员", "超级管理员"
    static const QStringList &StatusEntries(); // "有效", "失效"
    static QString RulesText();
    static QString OnlyOneSuperText() { return QStringLiteral("只能存在一个【超级管理员】"); }

private:
    // The stored power of user `id`; false when there is no such user or the query failed.
    bool StoredPower(const QString &id, QString *power);

    ADOHelper &m_db;
    const TUser &m_currentUser;
};
