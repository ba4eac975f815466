/*
 * Tests UserAdmin, the logic that lists, adds, edits and deletes tb_User rows and clears their
 * passwords on behalf of the current user. init makes the super administrator current and builds
 * one UserAdmin from the fixture's database and that user. Tests call its methods directly and
 * compare the Outcome values, the MessageText strings and a snapshot of every row, so a refusal is
 * shown to have written nothing. A fresh LoginService checks whether a password works. The rules
 * covered: only the super administrator manages users, row 1 keeps its power and status, entries
 * are trimmed, and unknown ids fail.
 */
#include "users/UserAdmin.h"
#include "AppFixture.h"
#include "users/LoginService.h"
#include "users/PasswordHash.h"

#include <QTest>

class UserAdminTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void onlyTheSuperAdministratorChangesUsers_data();
    void onlyTheSuperAdministratorChangesUsers();
    void addedUserLogsInAndItsPasswordIsNotStoredInClear();
    void refusedAddsWriteNothing_data();
    void refusedAddsWriteNothing();
    void superAdministratorRowKeepsItsPowerAndStatus_data();
    void superAdministratorRowKeepsItsPowerAndStatus();
    void superAdministratorMayChangeNameAndPassword();
    void editAcceptsATakenNameAndKeepsThePasswordLeftEmpty();
    void editReplacesThePasswordOnlyWhenOneIsTyped_data();
    void editReplacesThePasswordOnlyWhenOneIsTyped();
    void editWithDifferentConfirmationChangesNothing();
    void editRefusesAnEmptyName_data();
    void editRefusesAnEmptyName();
    void clearingThePasswordIsItsOwnRequest();
    void noUserGetsTheSuperAdministratorsPower();
    void disabledUserIsListedButRefusedAtLogin();
    void ownRowChangeTakesEffectAtTheNextLogin();
    void unknownUserIsAFailure();

private:
    QString addUser(const QString &name, const QString &password, const QString &power = QStringLiteral("普通用户"),
                    const QString &status = QStringLiteral("有效"));
    // Every row, password included, to prove a refused request wrote nothing.
    QStringList snapshot();
    QString storedPassword(const QString &id);
    bool logsIn(const QString &name, const QString &password);
    static UserAdmin::UserInput input(const QString &name, const QString &password, const QString &confirmation,
                                      const QString &power = QStringLiteral("普通用户"),
                                      const QString &status = QStringLiteral("有效"))
    {
        return {name, password, confirmation, power, status};
    }

    AppFixture *m_app = nullptr;
    UserAdmin *m_admin = nullptr;
};

void UserAdminTest::init()
{
    m_app = new AppFixture;
    m_app->SetCurrentUser(QStringLiteral("超级管理员"), QStringLiteral("超级管理员"));
    m_admin = new UserAdmin(m_app->db, m_app->state.CurrentUser);
}

void UserAdminTest::cleanup()
{
    delete m_admin;
    delete m_app;
}

// Stores the hash of the given password and returns the new row's ID, read back as the largest ID,
// or an empty string when the insert fails.
QString UserAdminTest::addUser(const QString &name, const QString &password, const QString &power,
                               const QString &status)
{
    if (!m_app->db.InsertSQL(QStringLiteral("insert into tb_User (RealName, Password, Power, Status) "
                                            "values (?, ?, ?, ?)"),
                             {{name, PasswordHash::Hash(password), power, status}, {}}))
        return {};
    return m_app->db.GetFirstColumn(QStringLiteral("select max(ID) from tb_User")).value(0);
}

QStringList UserAdminTest::snapshot()
{
    // IfNull stops a null password from turning the whole line into null, since SQLite's || with a
    // null operand yields null.
    return m_app->db.GetFirstColumn(QStringLiteral("select ID || '|' || RealName || '|' || IfNull(Password, '') || "
                                                   "'|' || Power || '|' || Status from tb_User order by ID"));
}

QString UserAdminTest::storedPassword(const QString &id)
{
    // The ID is bound as a parameter rather than spliced into the text.
    return m_app->db.GetFirstColumn(QStringLiteral("select Password from tb_User where ID = ?"), {{id}, {}}).value(0);
}

bool UserAdminTest::logsIn(const QString &name, const QString &password)
{
    LoginService login(m_app->db, m_app->ini);
    TUser user;
    return login.Login(name, password, user) == LoginService::Outcome::LoggedIn;
}

void UserAdminTest::onlyTheSuperAdministratorChangesUsers_data()
{
    QTest::addColumn<QString>("power");
    QTest::newRow("普通用户") << "普通用户";
    QTest::newRow("管理员") << "管理员";
    QTest::newRow("nobody logged in") << "";
}

void UserAdminTest::onlyTheSuperAdministratorChangesUsers()
{
    QFETCH(QString, power);
    const QString id = addUser(QStringLiteral("张三"), QStringLiteral("pw"));
    const QStringList before = snapshot();
    // m_admin was built in init while the super administrator was current; the refusals below show
    // that its check follows the user set here.
    m_app->SetCurrentUser(QStringLiteral("张三"), power);

    // The logic is asked directly, as a window with every control enabled would ask it.
    QVERIFY(m_admin->LoadData().isEmpty());
    QCOMPARE(m_admin->Add(input(QStringLiteral("李四"), QString(), QString())), UserAdmin::Outcome::NotPermitted);
    QCOMPARE(m_admin->Edit(id, input(QStringLiteral("张三"), QString(), QString(), QStringLiteral("管理员"))),
             UserAdmin::Outcome::NotPermitted);
    QCOMPARE(m_admin->Delete(id), UserAdmin::Outcome::NotPermitted);
    // Row 1 is refused with NotPermitted too, not OnlyOneSuper, so permission is checked before
    // the rule for row 1.
    QCOMPARE(m_admin->Delete(QStringLiteral("1")), UserAdmin::Outcome::NotPermitted);
    QCOMPARE(m_admin->ClearPassword(id), UserAdmin::Outcome::NotPermitted);
    // NameOf gives nothing either.
    QVERIFY(m_admin->NameOf(id).isEmpty());
    QCOMPARE(snapshot(), before);
    QCOMPARE(UserAdmin::MessageText(UserAdmin::Action::Add, UserAdmin::Outcome::NotPermitted),
             QStringLiteral("提示: 只有【超级管理员】权限才能管理用户"));
}

void UserAdminTest::addedUserLogsInAndItsPasswordIsNotStoredInClear()
{
    // Name and password are trimmed: " 张三 " is stored as 张三, and " 口令1 " matches the confirmation
    // 口令1.
    QCOMPARE(m_admin->Add(input(QStringLiteral(" 张三 "), QStringLiteral(" 口令1 "), QStringLiteral("口令1"),
                                QStringLiteral("管理员"))),
             UserAdmin::Outcome::Done);
    // Both password entries empty is accepted; 李四 then logs in with an empty password.
    QCOMPARE(m_admin->Add(input(QStringLiteral("李四"), QString(), QString())), UserAdmin::Outcome::Done);

    const QList<TUser> users = m_admin->LoadData();
    // Three rows: the super administrator's and the two just added.
    QCOMPARE(users.size(), 3);
    // Ordered by name; the password is never handed out, not even as its hash.
    QCOMPARE(users.at(0).Realname, QStringLiteral("张三"));
    QCOMPARE(users.at(0).Power, QStringLiteral("管理员"));
    QCOMPARE(users.at(0).Status, QStringLiteral("有效"));
    for (const TUser &user : users)
        QVERIFY(user.Password.isEmpty());

    const QString stored = storedPassword(users.at(0).Id);
    QVERIFY(PasswordHash::IsHash(stored));
    QVERIFY(!stored.contains(QStringLiteral("口令1")));
    QVERIFY(logsIn(QStringLiteral("张三"), QStringLiteral("口令1")));
    QVERIFY(!logsIn(QStringLiteral("张三"), QString()));
    QVERIFY(logsIn(QStringLiteral("李四"), QString())); // an empty password stays possible
}

void UserAdminTest::refusedAddsWriteNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("power");
    QTest::addColumn<QString>("status");
    QTest::addColumn<UserAdmin::Outcome>("outcome");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty name") << ""
                                << ""
                                << ""
                                << "普通用户"
                                << "有效" << UserAdmin::Outcome::NameEmpty << "提示: 用户名不能为空";
    // The name holds a space, a tab and an ideographic space; trimming removes all three and
    // leaves it empty.
    QTest::newRow("blank name") << " \t　"
                                << "pw"
                                << "pw"
                                << "管理员"
                                << "有效" << UserAdmin::Outcome::NameEmpty << "提示: 用户名不能为空";
    QTest::newRow("confirmation differs")
        << "王五"
        << "abc"
        << "abd"
        << "普通用户"
        << "有效" << UserAdmin::Outcome::PasswordsDiffer << "提示: 两次输入的密码不相同";
    // 张三 is taken, yet the differing confirmation is reported, so passwords are compared before
    // the name is looked up.
    QTest::newRow("confirmation differs, checked before the name")
        << "张三"
        << "abc"
        << ""
        << "普通用户"
        << "有效" << UserAdmin::Outcome::PasswordsDiffer << "提示: 两次输入的密码不相同";
    QTest::newRow("name taken") << "张三"
                                << ""
                                << ""
                                << "管理员"
                                << "有效" << UserAdmin::Outcome::NameExists << "提示: 用户名已存在:张三";
    // The name is trimmed before the lookup, and the message shows it trimmed.
    QTest::newRow("name taken, typed with blanks")
        << " 张三  "
        << "x"
        << " x"
        << "普通用户"
        << "有效" << UserAdmin::Outcome::NameExists << "提示: 用户名已存在:张三";
    // A second row with the super administrator's power is refused whatever its name.
    QTest::newRow("a second super administrator")
        << "王五"
        << ""
        << ""
        << "超级管理员"
        << "有效" << UserAdmin::Outcome::OnlyOneSuper << "提示: 只能存在一个【超级管理员】";
    // A power or status outside the known ones has no outcome of its own; the add simply fails.
    QTest::newRow("unknown power") << "王五"
                                   << ""
                                   << ""
                                   << "root"
                                   << "有效" << UserAdmin::Outcome::Failed << "提示: 增加失败";
    QTest::newRow("unknown status") << "王五"
                                    << ""
                                    << ""
                                    << "管理员"
                                    << "x" << UserAdmin::Outcome::Failed << "提示: 增加失败";
}

void UserAdminTest::refusedAddsWriteNothing()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, power);
    QFETCH(QString, status);
    QFETCH(UserAdmin::Outcome, outcome);
    QFETCH(QString, message);
    // 张三 exists first, so the taken-name rows have something to collide with.
    addUser(QStringLiteral("张三"), QStringLiteral("pw"));
    const QStringList before = snapshot();

    QCOMPARE(m_admin->Add(input(name, password, confirmation, power, status)), outcome);
    QCOMPARE(snapshot(), before);
    // MessageText gets the trimmed name, which the taken-name message shows after the colon.
    QCOMPARE(UserAdmin::MessageText(UserAdmin::Action::Add, outcome, name.trimmed()), message);
    QVERIFY(m_app->prompter.shown().isEmpty());
}

void UserAdminTest::superAdministratorRowKeepsItsPowerAndStatus_data()
{
    QTest::addColumn<QString>("power");
    QTest::addColumn<QString>("status");
    QTest::newRow("demoted to 管理员") << "管理员"
                                       << "有效";
    QTest::newRow("demoted to 普通用户") << "普通用户"
                                         << "有效";
    QTest::newRow("disabled") << "超级管理员"
                              << "失效";
}

void UserAdminTest::superAdministratorRowKeepsItsPowerAndStatus()
{
    QFETCH(QString, power);
    QFETCH(QString, status);
    const QStringList before = snapshot();
    // Each attempt to demote or disable row 1 is refused, as is deleting it; the snapshot shows
    // nothing changed and the empty password still logs in.
    QCOMPARE(
        m_admin->Edit(QStringLiteral("1"), input(QStringLiteral("超级管理员"), QString(), QString(), power, status)),
        UserAdmin::Outcome::OnlyOneSuper);
    QCOMPARE(m_admin->Delete(QStringLiteral("1")), UserAdmin::Outcome::OnlyOneSuper);
    QCOMPARE(snapshot(), before);
    QVERIFY(logsIn(QStringLiteral("超级管理员"), QString()));
}

void UserAdminTest::superAdministratorMayChangeNameAndPassword()
{
    // Row 1 may be renamed and given a new password as long as its power and status stay; the
    // confirmation's trailing blank is trimmed.
    QCOMPARE(m_admin->Edit(QStringLiteral("1"), input(QStringLiteral("老板"), QStringLiteral("secret"),
                                                      QStringLiteral("secret "), QStringLiteral("超级管理员"))),
             UserAdmin::Outcome::Done);
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select RealName || '|' || Power || '|' || Status "
                                                     "from tb_User where ID = 1")),
             QStringList(QStringLiteral("老板|超级管理员|有效")));
    // The old name with its empty password no longer logs in.
    QVERIFY(!logsIn(QStringLiteral("超级管理员"), QString()));
    QVERIFY(logsIn(QStringLiteral("老板"), QStringLiteral("secret")));
}

void UserAdminTest::editAcceptsATakenNameAndKeepsThePasswordLeftEmpty()
{
    // Two rows, so renaming 李四 to 张三 duplicates a name; unlike Add, Edit accepts that.
    addUser(QStringLiteral("张三"), QStringLiteral("pw"));
    const QString id = addUser(QStringLiteral("李四"), QStringLiteral("pw4"), QStringLiteral("管理员"));
    const QString before = storedPassword(id);
    // Both password fields left empty: the password stays as it was.
    QCOMPARE(m_admin->Edit(id, input(QStringLiteral("张三"), QString(), QString(), QStringLiteral("普通用户"),
                                     QStringLiteral("有效"))),
             UserAdmin::Outcome::Done);
    QCOMPARE(UserAdmin::MessageText(UserAdmin::Action::Edit, UserAdmin::Outcome::Done),
             QStringLiteral("提示: 修改成功"));
    // Two rows now carry the name 张三.
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select count(*) from tb_User where RealName = '张三'")),
             QStringList(QStringLiteral("2")));
    // With both password entries empty, the stored hash is left exactly as it was: it still
    // verifies pw4 and refuses the empty password.
    QCOMPARE(storedPassword(id), before);
    QVERIFY(PasswordHash::Verify(storedPassword(id), QStringLiteral("pw4")));
    QVERIFY(!PasswordHash::Verify(storedPassword(id), QString()));
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select Power from tb_User where ID = ?"), {{id}, {}}),
             QStringList(QStringLiteral("普通用户")));
}

void UserAdminTest::editReplacesThePasswordOnlyWhenOneIsTyped_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("logsInWith");
    QTest::addColumn<QString>("refused");
    QTest::newRow("both empty") << ""
                                << ""
                                << "old"
                                << "";
    // Blank entries trim to empty and count as no password typed.
    QTest::newRow("both blank") << "  "
                                << " "
                                << "old"
                                << "";
    // The entries differ only by blanks, so they match after trimming.
    QTest::newRow("a new one") << "neu"
                               << " neu "
                               << "neu"
                               << "old";
}

void UserAdminTest::editReplacesThePasswordOnlyWhenOneIsTyped()
{
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, logsInWith);
    QFETCH(QString, refused);
    // A clerk disabled and enabled again, the password fields left as they were.
    const QString id = addUser(QStringLiteral("张三"), QStringLiteral("old"));
    // The first edit disables the user and the second enables them again, both with the same
    // password entries, so an empty pair must keep the password through two saves.
    QCOMPARE(m_admin->Edit(id, input(QStringLiteral("张三"), password, confirmation, QStringLiteral("普通用户"),
                                     QStringLiteral("失效"))),
             UserAdmin::Outcome::Done);
    QCOMPARE(m_admin->Edit(id, input(QStringLiteral("张三"), password, confirmation)), UserAdmin::Outcome::Done);
    QVERIFY(logsIn(QStringLiteral("张三"), logsInWith));
    // For the rows that keep the password, refused is empty, which shows that the empty password
    // was not what got stored.
    QVERIFY(!logsIn(QStringLiteral("张三"), refused));
}

void UserAdminTest::editWithDifferentConfirmationChangesNothing()
{
    const QString id = addUser(QStringLiteral("张三"), QStringLiteral("pw"));
    const QStringList before = snapshot();
    // The rename sent in the same request is refused as well.
    QCOMPARE(m_admin->Edit(id, input(QStringLiteral("张三丰"), QStringLiteral("new"), QStringLiteral("neu"),
                                     QStringLiteral("管理员"))),
             UserAdmin::Outcome::PasswordsDiffer);
    QCOMPARE(snapshot(), before);
    QVERIFY(logsIn(QStringLiteral("张三"), QStringLiteral("pw")));
}

void UserAdminTest::editRefusesAnEmptyName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "   ";
}

void UserAdminTest::editRefusesAnEmptyName()
{
    QFETCH(QString, name);
    const QString id = addUser(QStringLiteral("张三"), QStringLiteral("pw"));
    const QStringList before = snapshot();
    // Empty or blank names are refused for an ordinary row and for row 1 alike.
    QCOMPARE(m_admin->Edit(id, input(name, QStringLiteral("x"), QStringLiteral("x"))), UserAdmin::Outcome::NameEmpty);
    QCOMPARE(m_admin->Edit(QStringLiteral("1"), input(name, QString(), QString(), QStringLiteral("超级管理员"))),
             UserAdmin::Outcome::NameEmpty);
    QCOMPARE(snapshot(), before);
    QCOMPARE(UserAdmin::MessageText(UserAdmin::Action::Edit, UserAdmin::Outcome::NameEmpty),
             QStringLiteral("提示: 用户名不能为空"));
}

void UserAdminTest::clearingThePasswordIsItsOwnRequest()
{
    const QString id = addUser(QStringLiteral("张三"), QStringLiteral("pw"), QStringLiteral("管理员"));
    // NameOf gives the name that the confirmation texts show.
    QCOMPARE(m_admin->NameOf(id), QStringLiteral("张三"));
    QCOMPARE(UserAdmin::ConfirmDeleteText(QStringLiteral("张三")), QStringLiteral("确定要删除用户【张三】吗？"));
    QCOMPARE(UserAdmin::ConfirmClearPasswordText(QStringLiteral("张三")),
             QStringLiteral("确定要清空用户【张三】的密码吗？清空后该用户登录时不需要密码。"));

    // Clearing stores a hash of the empty password, not an empty value, and keeps power and
    // status.
    QCOMPARE(m_admin->ClearPassword(id), UserAdmin::Outcome::Done);
    QCOMPARE(UserAdmin::MessageText(UserAdmin::Action::ClearPassword, UserAdmin::Outcome::Done),
             QStringLiteral("提示: 密码已清空"));
    QVERIFY(PasswordHash::IsHash(storedPassword(id)));
    QVERIFY(logsIn(QStringLiteral("张三"), QString()));
    QVERIFY(!logsIn(QStringLiteral("张三"), QStringLiteral("pw")));
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select Power || Status from tb_User where ID = ?"), {{id}, {}}),
             QStringList(QStringLiteral("管理员有效")));

    // The super administrator's password may be cleared too, as it was delivered.
    QCOMPARE(m_admin->Edit(QStringLiteral("1"), input(QStringLiteral("超级管理员"), QStringLiteral("boss"),
                                                      QStringLiteral("boss"), QStringLiteral("超级管理员"))),
             UserAdmin::Outcome::Done);
    // Once a password has been set, row 1's can be cleared like any other.
    QCOMPARE(m_admin->ClearPassword(QStringLiteral("1")), UserAdmin::Outcome::Done);
    QVERIFY(logsIn(QStringLiteral("超级管理员"), QString()));
}

void UserAdminTest::noUserGetsTheSuperAdministratorsPower()
{
    const QString id = addUser(QStringLiteral("张三"), QStringLiteral("pw"), QStringLiteral("管理员"));
    const QStringList before = snapshot();
    // Giving an existing user the super administrator's power is refused even with matching
    // passwords.
    QCOMPARE(m_admin->Edit(id, input(QStringLiteral("张三"), QStringLiteral("pw"), QStringLiteral("pw"),
                                     QStringLiteral("超级管理员"))),
             UserAdmin::Outcome::OnlyOneSuper);
    QCOMPARE(snapshot(), before);
}

void UserAdminTest::disabledUserIsListedButRefusedAtLogin()
{
    const QString id = addUser(QStringLiteral("张三"), QStringLiteral("pw"));
    QVERIFY(logsIn(QStringLiteral("张三"), QStringLiteral("pw")));
    QCOMPARE(m_admin->Edit(id, input(QStringLiteral("张三"), QStringLiteral("pw"), QStringLiteral("pw"),
                                     QStringLiteral("普通用户"), QStringLiteral("失效"))),
             UserAdmin::Outcome::Done);
    // A disabled user is refused at login but still listed by LoadData, whose two rows are the
    // super administrator and 张三.
    QVERIFY(!logsIn(QStringLiteral("张三"), QStringLiteral("pw")));
    const QList<TUser> users = m_admin->LoadData();
    QCOMPARE(users.size(), 2);
    QCOMPARE(users.at(0).Realname, QStringLiteral("张三"));
    QCOMPARE(users.at(0).Status, QStringLiteral("失效"));
}

void UserAdminTest::ownRowChangeTakesEffectAtTheNextLogin()
{
    const TUser before = m_app->state.CurrentUser;
    // Row 1 is the current user's own row here; renaming it leaves the logged-in record untouched.
    QCOMPARE(m_admin->Edit(QStringLiteral("1"), input(QStringLiteral("老板"), QStringLiteral("pw"),
                                                      QStringLiteral("pw"), QStringLiteral("超级管理员"))),
             UserAdmin::Outcome::Done);
    const TUser &now = m_app->state.CurrentUser;
    // Id, name, power and the password typed at login all stay as they were.
    QCOMPARE(now.Id, before.Id);
    QCOMPARE(now.Realname, before.Realname);
    QCOMPARE(now.Power, before.Power);
    QCOMPARE(now.Password, before.Password);

    LoginService login(m_app->db, m_app->ini);
    TUser next;
    // The new name and password count from the next login.
    QCOMPARE(login.Login(QStringLiteral("老板"), QStringLiteral("pw"), next), LoginService::Outcome::LoggedIn);
    QCOMPARE(next.Realname, QStringLiteral("老板"));
}

void UserAdminTest::unknownUserIsAFailure()
{
    const QStringList before = snapshot();
    // ID 99 matches no row, and neither does an empty ID.
    QCOMPARE(m_admin->Edit(QStringLiteral("99"), input(QStringLiteral("x"), QString(), QString())),
             UserAdmin::Outcome::Failed);
    QCOMPARE(m_admin->Edit(QString(), input(QStringLiteral("x"), QString(), QString())), UserAdmin::Outcome::Failed);
    QCOMPARE(m_admin->Delete(QStringLiteral("99")), UserAdmin::Outcome::Failed);
    // The text 1 or 1=1 is treated as an ID that matches no row, so nothing is deleted.
    QCOMPARE(m_admin->Delete(QStringLiteral("1 or 1=1")), UserAdmin::Outcome::Failed);
    QCOMPARE(m_admin->ClearPassword(QStringLiteral("99")), UserAdmin::Outcome::Failed);
    QCOMPARE(m_admin->ClearPassword(QString()), UserAdmin::Outcome::Failed);
    QVERIFY(m_admin->NameOf(QStringLiteral("99")).isEmpty());
    QCOMPARE(snapshot(), before);
    QCOMPARE(UserAdmin::MessageText(UserAdmin::Action::Delete, UserAdmin::Outcome::Failed),
             QStringLiteral("提示: 删除失败"));
}

QTEST_GUILESS_MAIN(UserAdminTest)
#include "UserAdminTest.moc"
