#include "users/LoginService.h"

#include "journal/Journal.h"
#include "storage/ADOHelper.h"
#include "storage/ConfigKeys.h"
#include "storage/IniHelper.h"
#include "storage/Schema.h"
#include "users/PasswordHash.h"

#include <optional>

LoginService::LoginService(ADOHelper &db, const IniHelper &ini)
    : m_db(db)
    , m_ini(ini)
{}

QStringList LoginService::ActiveUserNames()
{
    return m_db.GetFirstColumn(QStringLiteral("select Realname\nfrom tb_User\nwhere [Status] = ?"),
                               {{StoredText::UserActive}, {}});
}

QString LoginService::RememberedName() const
{
    return m_ini.ReadIniString(ConfigKey::Section, ConfigKey::LastLogin, StoredText::PowerSuper, kConfigFileName);
}

QString LoginService::RejectedText()
{
    return QStringLiteral("登录失败，可能存在以下原因：\n\n1、用户名或密码错误；\n2、帐号失效。");
}

QString LoginService::BusyText()
{
    return QStringLiteral("数据文件正被其他程序使用，暂时无法登录。\n请稍后再点击“登录”重试。");
}

QString LoginService::NoConnectionText(DataFileProblem problem)
{
    const QString text = QStringLiteral("连接数据库失败");
    return problem == DataFileProblem::None ? text : text + QStringLiteral("：") + DataFileProblemText(problem);
}

bool LoginService::WrittenTablesAreSound()
{
    if (m_db.IsNetwork()) // the server looks after its own pages
        return true;
    // Only the tables a login writes to are checked (the users for an upgraded password, the
    // journal's head for its row): a check of the whole file reads every page, seconds on ten years
    // of receipts. The journal's own pages are checked by the engine on the way to its last row;
    // damage anywhere else is found by the checked backups and by the first read that meets it.
    for (const QString &table : {Table::User, Table::JournalHead}) {
        QueryResult check;
        if (!m_db.GetQuery(check, QStringLiteral("pragma quick_check(") + table + QLatin1Char(')')) ||
            check.text(0, 0) != QStringLiteral("ok"))
            return false;
    }
    return true;
}

LoginService::Outcome LoginService::Login(const QString &name, const QString &password, TUser &user)
{
    if (!m_db.TestConnection())
        return m_db.LastFileProblem() == DataFileProblem::Busy ? Outcome::Busy : Outcome::NoConnection;

    const QString trimmedName = name.trimmed();
    const QString trimmedPassword = password.trimmed();
    QueryResult query;
    // Read on the connection itself: a file held by another program is said once, by the login
    // window, as something to try again; any other failure is reported as every query's is.
    auto *users = m_db.Connection(QStringLiteral("GetQuery"));
    if (users == nullptr)
        return Outcome::NoConnection;
    SqlError error;
    if (!users->query(QStringLiteral("select ID, [RealName], [Password], [Power]\nfrom tb_User\n"
                                     "where [RealName] = ?\nand [Status] = ?\norder by ID"),
                      {{trimmedName, StoredText::UserActive}, {}}, query, &error)) {
        if (DataFileProblemAt(m_db.databasePath(), error.message) == DataFileProblem::Busy)
            return Outcome::Busy;
        m_db.ReportError(QStringLiteral("GetQuery"), error.message);
        return m_db.LastFileProblem() == DataFileProblem::None ? Outcome::Rejected : Outcome::DataFileProblem;
    }

    // Logins are journaled where the tables written are sound and take the row; a damaged table is
    // never written to, and a login is not refused for want of its row. They are checked once per login.
    std::optional<bool> sound;
    const auto fileIsSound = [this, &sound] {
        if (!sound)
            sound = WrittenTablesAreSound();
        return *sound;
    };
    const auto record = [this, &fileIsSound](const QString &who, const QString &event) {
        if (!fileIsSound())
            return;
        if (DbConnection *connection = m_db.Connection(QStringLiteral("ExecSQL")))
            Journal::Append(*connection, who, event, QString(), QString());
    };
    for (int row = 0; row < query.recordCount(); ++row) {
        const QString stored = query.text(row, QStringLiteral("Password"));
        if (!PasswordHash::Verify(stored, trimmedPassword))
            continue;
        user.Id = query.text(row, QStringLiteral("ID"));
        user.Realname = query.text(row, QStringLiteral("RealName"));
        user.Password = trimmedPassword;
        user.Power = query.text(row, QStringLiteral("Power"));
        user.Status = StoredText::UserActive;
        m_ini.WriteIniString(ConfigKey::Section, ConfigKey::LastLogin, name, kConfigFileName);

        if (PasswordHash::NeedsRehash(stored) && fileIsSound()) {
            // Upgrade an older plain-text password, or a hash made with other costs. Not being able to
            // is no reason to refuse the login.
            const QString hash = PasswordHash::Hash(trimmedPassword);
            DbConnection *connection = m_db.Connection(QStringLiteral("ExecSQL"));
            if (!hash.isEmpty() && connection != nullptr)
                connection->exec(QStringLiteral("update tb_User\nset [Password] = ?\nwhere ID = ?"),
                                 {{hash, query.value(row, QStringLiteral("ID"))}, {}}, nullptr, nullptr);
        }
        record(user.Realname, JournalEvent::LoginSucceeded);
        return Outcome::LoggedIn;
    }
    record(trimmedName, JournalEvent::LoginFailed);
    return Outcome::Rejected;
}
