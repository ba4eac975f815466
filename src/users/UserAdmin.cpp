/*
 * Carries out the user-manager rules against tb_User for the logged-in user, which it holds by
 * reference. Every public action first checks Permissions::CanManageUsers, then trims the input,
 * then validates it against the fixed power and status lists, and only then writes. Writes go
 * through JournaledWrite, which pairs the row change with a journal entry naming the acting user.
 * Edit and Delete read the target's stored power through StoredPower and repeat it in the SQL
 * condition, so the super administrator's row is never demoted or removed even if it changes
 * between the read and the write.
 */
#include "users/UserAdmin.h"

#include "journal/Journal.h"
#include "journal/JournaledWrite.h"
#include "storage/ADOHelper.h"
#include "storage/Schema.h"
#include "users/PasswordHash.h"
#include "users/Permissions.h"

namespace {

// The UserInput fields after trimming. Only this form reaches the checks and the SQL, so a name
// typed as " clerk " is stored and compared as "clerk".
struct CleanInput
{
    QString Realname;
    QString Password;
    QString ConfPassword;
    QString Power;
    QString Status;
};

// Trims every field, passwords included. A password typed with a trailing space therefore matches
// one typed without it, and the hash is taken of the trimmed text.
CleanInput Trimmed(const UserAdmin::UserInput &input)
{
    return {input.Realname.trimmed(), input.Password.trimmed(), input.ConfPassword.trimmed(), input.Power.trimmed(),
            input.Status.trimmed()};
}

// True only when both texts are exact entries of the fixed lists. Any other text, including an
// empty one, makes the caller return Failed before anything is written.
bool KnownChoices(const CleanInput &input)
{
    return UserAdmin::PowerEntries().contains(input.Power) && UserAdmin::StatusEntries().contains(input.Status);
}

} // namespace

UserAdmin::UserAdmin(ADOHelper &db, const TUser &currentUser)
    : m_db(db)
    , m_currentUser(currentUser)
{}

// Built once on the first call, and the returned reference stays valid afterwards. The window
// fills its power selector from it in this order.
const QStringList &UserAdmin::PowerEntries()
{
    static const QStringList entries = {StoredText::PowerUser, StoredText::PowerAdmin, StoredText::PowerSuper};
    return entries;
}

const QStringList &UserAdmin::StatusEntries()
{
    static const QStringList entries = {StoredText::UserActive, StoredText::UserDisabled};
    return entries;
}

QString UserAdmin::RulesText()
{
    return QStringLiteral("1、只有【超级管理员】权限才能进入到本界面；2、只有【管理员】权限才能修改删除单据");
}

// Outcomes with their own wording are answered by the first switch, whatever the action. Only Done
// and Failed fall through to the action's own text, and Delete leaves the second switch for the
// last return. Example: Edit with NameExists and name "x" gives "提示: 用户名已存在:x"; Delete with Done
// gives "提示: 删除成功".
QString UserAdmin::MessageText(Action action, Outcome outcome, const QString &name)
{
    static const QString prefix = QStringLiteral("提示: ");
    switch (outcome) {
    case Outcome::NotPermitted:
        return prefix + QStringLiteral("只有【超级管理员】权限才能管理用户");
    case Outcome::NameEmpty:
        return prefix + QStringLiteral("用户名不能为空");
    case Outcome::PasswordsDiffer:
        return prefix + QStringLiteral("两次输入的密码不相同");
    case Outcome::NameExists:
        return prefix + QStringLiteral("用户名已存在:") + name;
    case Outcome::OnlyOneSuper:
        return prefix + OnlyOneSuperText();
    case Outcome::Done:
    case Outcome::Failed:
        break;
    }
    const bool done = outcome == Outcome::Done;
    switch (action) {
    case Action::Add:
        return prefix + (done ? QStringLiteral("增加成功") : QStringLiteral("增加失败"));
    case Action::Edit:
        return prefix + (done ? QStringLiteral("修改成功") : QStringLiteral("修改失败"));
    case Action::ClearPassword:
        return prefix + (done ? QStringLiteral("密码已清空") : QStringLiteral("清空密码失败"));
    case Action::Delete:
        break;
    }
    return prefix + (done ? QStringLiteral("删除成功") : QStringLiteral("删除失败"));
}

// Returns an empty list both for a user without the right and for a failed query, so the caller
// cannot tell the two apart.
QList<TUser> UserAdmin::LoadData()
{
    QList<TUser> users;
    if (!Permissions::CanManageUsers(m_currentUser))
        return users;
    QueryResult query;
    if (!m_db.GetQuery(query, QStringLiteral("select ID, RealName, Power, Status\nfrom tb_User\norder by RealName")))
        return users;
    users.reserve(query.recordCount());
    for (int row = 0; row < query.recordCount(); ++row)
        users.append({query.text(row, 0), query.text(row, 1), QString(), query.text(row, 2), query.text(row, 3)});
    return users;
}

// Leaves *power untouched on failure or when no row matches. The id is trimmed as in the writes,
// so both look at the same row.
bool UserAdmin::StoredPower(const QString &id, QString *power)
{
    QueryResult query;
    if (!m_db.GetQuery(query, QStringLiteral("select Power\nfrom tb_User\nwhere ID = ?"), {{id.trimmed()}, {}}) ||
        query.isEmpty())
        return false;
    *power = query.text(0, 0);
    return true;
}

// The checks run in a fixed order and the first failure wins. Example: a blank name with differing
// passwords yields NameEmpty, not PasswordsDiffer.
UserAdmin::Outcome UserAdmin::Add(const UserInput &raw)
{
    if (!Permissions::CanManageUsers(m_currentUser))
        return Outcome::NotPermitted;
    const CleanInput input = Trimmed(raw);
    if (input.Realname.isEmpty())
        return Outcome::NameEmpty;
    if (input.Password != input.ConfPassword)
        return Outcome::PasswordsDiffer;
    if (m_db.Exists(Table::User, QStringLiteral("RealName"), input.Realname))
        return Outcome::NameExists;
    // Nobody may be added with the super power. This refusal comes before the general list check,
    // so it reports OnlyOneSuper rather than Failed.
    if (input.Power == StoredText::PowerSuper)
        return Outcome::OnlyOneSuper;
    if (!KnownChoices(input))
        return Outcome::Failed;
    const QString hash = PasswordHash::Hash(input.Password);
    if (hash.isEmpty())
        return Outcome::Failed;
    // Done only when JournaledWrite::Exec reports success. The journal details record name, power
    // and status, never the password.
    const bool added = JournaledWrite::Exec(
        m_db, QStringLiteral("insert into tb_User (RealName, Password, Power, Status)\nvalues (?, ?, ?, ?)"),
        {{input.Realname, hash, input.Power, input.Status}, {}},
        {{m_currentUser.Realname, JournalEvent::UserAdded, QString(),
          QStringLiteral("用户：%1，权限：%2，状态：%3").arg(input.Realname, input.Power, input.Status)}});
    return added ? Outcome::Done : Outcome::Failed;
}

// Validation matches Add, except that a duplicate name is not checked and the target's stored
// power decides the super rules.
UserAdmin::Outcome UserAdmin::Edit(const QString &id, const UserInput &raw)
{
    if (!Permissions::CanManageUsers(m_currentUser))
        return Outcome::NotPermitted;
    const CleanInput input = Trimmed(raw);
    if (input.Realname.isEmpty())
        return Outcome::NameEmpty;
    if (input.Password != input.ConfPassword)
        return Outcome::PasswordsDiffer;
    QString storedPower;
    // An unknown id, a failed read and a power or status outside the lists all end here as Failed,
    // before any write.
    if (!StoredPower(id, &storedPower) || !KnownChoices(input))
        return Outcome::Failed;
    // The super row must keep the super power and the active status; no other row may take the
    // super power. Example: stored "管理员" with super chosen gives OnlyOneSuper, as does the stored
    // super row set to "失效".
    const bool super = storedPower == StoredText::PowerSuper;
    if (super ? input.Power != StoredText::PowerSuper || input.Status != StoredText::UserActive
              : input.Power == StoredText::PowerSuper)
        return Outcome::OnlyOneSuper;
    // No password typed: the current one stays.
    const bool newPassword = !input.Password.isEmpty();
    // Placeholders are bound in the order they appear in the update: name, optional hash, power,
    // status, id, then the stored power.
    SqlArgs args{{input.Realname}, {}};
    if (newPassword) {
        const QString hash = PasswordHash::Hash(input.Password);
        if (hash.isEmpty())
            return Outcome::Failed;
        args.positional.append(hash);
    }
    args.positional << input.Power << input.Status << id.trimmed() << storedPower;
    // The stored power is part of the condition, so the row cannot have changed hands in between.
    // The journal names what changed, from the row as it was just before.
    bool changed = false;
    // The result of Run is ignored. The outcome rests on `changed`, which is set only when the
    // update matched a row and the journal entry was appended on this connection.
    JournaledWrite::Run(m_db, [&](DbConnection &connection, SqlError *error) {
        QueryResult before;
        if (!connection.query(QStringLiteral("select RealName, Power, Status\nfrom tb_User\nwhere ID = ?"),
                              {{id.trimmed()}, {}}, before, error) ||
            before.isEmpty())
            return false;
        // rows stays 0 when the id is gone or its power no longer equals the one StoredPower read.
        // Either case returns false before any journal entry is written.
        qint64 rows = 0;
        if (!connection.exec(QStringLiteral("update tb_User\nset RealName = ?,\n") +
                                 (newPassword ? QStringLiteral("Password = ?,\n") : QString()) +
                                 QStringLiteral("Power = ?,\nStatus = ?\n"
                                                "where ID = ?\nand IfNull(Power, '') = ?"),
                             args, &rows, error) ||
            rows == 0)
            return false;
        // Each entry pairs an old value with a new one. An edit that changes only the password
        // logs just the name and the password line.
        QList<Journal::FieldChange> changes = {
            {QStringLiteral("用户名"), before.text(0, 0), input.Realname},
            {QStringLiteral("权限"), before.text(0, 1), input.Power},
            {QStringLiteral("状态"), before.text(0, 2), input.Status},
        };
        QString details = QStringLiteral("用户：") + before.text(0, 0);
        if (Journal::HasChanges(changes))
            details += QLatin1Char('\n') + Journal::ChangeDetails(changes);
        if (newPassword)
            details += QStringLiteral("\n密码：已更改");
        // Only a switch from another status to disabled is logged as UserDisabled. Re-saving an
        // already disabled user is logged as UserChanged.
        const bool disabled = input.Status == StoredText::UserDisabled && before.text(0, 2) != StoredText::UserDisabled;
        changed = JournaledWrite::Append(connection,
                                         {m_currentUser.Realname,
                                          disabled ? JournalEvent::UserDisabled : JournalEvent::UserChanged, QString(),
                                          details},
                                         error);
        return changed;
    });
    return changed ? Outcome::Done : Outcome::Failed;
}

UserAdmin::Outcome UserAdmin::ClearPassword(const QString &id)
{
    if (!Permissions::CanManageUsers(m_currentUser))
        return Outcome::NotPermitted;
    const QString hash = PasswordHash::Hash(QString());
    if (hash.isEmpty())
        return Outcome::Failed;
    // The journal's name comes from NameOf while the arguments are built, before the update runs.
    const bool changed = JournaledWrite::Exec(m_db, QStringLiteral("update tb_User\nset Password = ?\nwhere ID = ?"),
                                              {{hash, id.trimmed()}, {}},
                                              {{m_currentUser.Realname, JournalEvent::PasswordChanged, QString(),
                                                QStringLiteral("用户：%1，密码已清空").arg(NameOf(id))}});
    return changed ? Outcome::Done : Outcome::Failed;
}

// Returns empty for a user without the right, and value(0) also gives empty when no row matched.
QString UserAdmin::NameOf(const QString &id)
{
    if (!Permissions::CanManageUsers(m_currentUser))
        return {};
    return m_db.GetFirstColumn(QStringLiteral("select RealName\nfrom tb_User\nwhere ID = ?"), {{id.trimmed()}, {}})
        .value(0);
}

// Delete's SQL repeats the super check as Power <> super, so a row promoted after StoredPower's
// read is still not removed.
UserAdmin::Outcome UserAdmin::Delete(const QString &id)
{
    if (!Permissions::CanManageUsers(m_currentUser))
        return Outcome::NotPermitted;
    QString storedPower;
    if (!StoredPower(id, &storedPower))
        return Outcome::Failed;
    if (storedPower == StoredText::PowerSuper)
        return Outcome::OnlyOneSuper;
    const bool deleted = JournaledWrite::Exec(
        m_db, QStringLiteral("delete from tb_User\nwhere ID = ?\nand Power <> ?"),
        {{id.trimmed(), StoredText::PowerSuper}, {}},
        {{m_currentUser.Realname, JournalEvent::UserDeleted, QString(), QStringLiteral("用户：") + NameOf(id)}});
    return deleted ? Outcome::Done : Outcome::Failed;
}
