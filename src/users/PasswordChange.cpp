/*
 * Checks the current user's old password against the row found by Id, then stores the hash of the
 * new one through a journaled update. A wrong old password is reported before a mismatch between
 * the new entries. Failed means either hashing or the update did not succeed. MessageText turns
 * each outcome into the window's hint.
 */
#include "users/PasswordChange.h"

#include "journal/JournaledWrite.h"
#include "storage/ADOHelper.h"
#include "users/PasswordHash.h"

PasswordChange::PasswordChange(ADOHelper &db, const TUser &currentUser)
    : m_db(db)
    , m_currentUser(currentUser)
{}

QString PasswordChange::MessageText(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Changed:
        return QStringLiteral("提示: 修改成功，下次登录生效");
    case Outcome::WrongOldPassword:
        return QStringLiteral("提示: 旧密码不正确");
    case Outcome::NewPasswordsDiffer:
        return QStringLiteral("提示: 两次输入的新密码不相同");
    case Outcome::Failed:
        break;
    }
    // Failed, and any value outside the enumeration, falls through to the generic failure text.
    return QStringLiteral("提示: 修改失败");
}

PasswordChange::Outcome PasswordChange::Change(const TModify &entries)
{
    // Trimming makes " abc " and "abc" the same entry, for the old password as well as both new
    // ones.
    const TModify modify{entries.OldPassword.trimmed(), entries.NewPassword.trimmed(), entries.ConfPassword.trimmed()};
    const QString id = m_currentUser.Id.trimmed();
    if (id.isEmpty())
        return Outcome::WrongOldPassword; // nobody logged in: there is no row to check against

    QueryResult query;
    if (!m_db.GetQuery(query, QStringLiteral("select Password\nfrom tb_User\nwhere ID = ?"), {{id}, {}}) ||
        query.isEmpty())
        return Outcome::WrongOldPassword;
    const QString stored = query.text(0, 0);
    if (!PasswordHash::Verify(stored, modify.OldPassword))
        return Outcome::WrongOldPassword;
    if (modify.NewPassword != modify.ConfPassword)
        return Outcome::NewPasswordsDiffer;

    const QString hash = PasswordHash::Hash(modify.NewPassword);
    if (hash.isEmpty())
        return Outcome::Failed;
    // Only over the value just checked: a change made meanwhile elsewhere is not overwritten unseen.
    const bool changed = JournaledWrite::Exec(
        m_db, QStringLiteral("update tb_User\nset Password = ?\nwhere ID = ?\nand IfNull(Password, '') = ?"),
        {{hash, id, stored}, {}},
        {{m_currentUser.Realname, JournalEvent::PasswordChanged, QString(),
          QStringLiteral("用户：") + m_currentUser.Realname}});
    // The update also changes no row when the stored password changed between the read and the
    // write, because the last condition then matches nothing. That case is reported as Failed.
    return changed ? Outcome::Changed : Outcome::Failed;
}
