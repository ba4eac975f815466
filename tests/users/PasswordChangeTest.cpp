/*
 * Tests PasswordChange, which checks an old password and a new one typed twice for the current
 * user and stores the new one as a hash. init adds 张三 as row 2 with a hashed password and makes
 * that user current. Each test builds a PasswordChange from the fixture's database and current
 * user, calls Change with the old, new and confirmation entries, and checks the Outcome, its
 * message, the stored password, and whether a fresh LoginService accepts the old or the new
 * password. Every entry is trimmed, and the old one is checked against the stored row.
 */
#include "users/PasswordChange.h"
#include "AppFixture.h"
#include "users/LoginService.h"
#include "users/PasswordHash.h"

#include <QTest>

class PasswordChangeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void outcomes_data();
    void outcomes();
    void oldPasswordIsRefusedAfterAChange();
    void plainTextPasswordOfAnOlderFileIsCheckedAsTyped();
    void emptyNewPasswordIsAccepted();
    void withoutAStoredRowTheOldPasswordCannotMatch();

private:
    bool logsIn(const QString &name, const QString &password);
    QString storedPassword();

    AppFixture *m_app = nullptr;
};

void PasswordChangeTest::init()
{
    m_app = new AppFixture;
    QVERIFY(m_app->db.InsertSQL(QStringLiteral("insert into tb_User (RealName, Password, Power, Status) "
                                               "values ('张三', ?, '普通用户', '有效')"),
                                {{PasswordHash::Hash(QStringLiteral("old pw"))}, {}}));
    m_app->state.CurrentUser = {QStringLiteral("2"), QStringLiteral("张三"), QStringLiteral("old pw"),
                                QStringLiteral("普通用户"), QStringLiteral("有效")};
}

void PasswordChangeTest::cleanup()
{
    delete m_app;
}

// A new LoginService each time, so the answer reflects what is stored at that moment.
bool PasswordChangeTest::logsIn(const QString &name, const QString &password)
{
    LoginService login(m_app->db, m_app->ini);
    TUser user;
    return login.Login(name, password, user) == LoginService::Outcome::LoggedIn;
}

QString PasswordChangeTest::storedPassword()
{
    // 张三 is row 2, after the super administrator's row 1.
    return m_app->db.GetFirstColumn(QStringLiteral("select Password from tb_User where ID = 2")).value(0);
}

void PasswordChangeTest::outcomes_data()
{
    QTest::addColumn<QString>("oldPassword");
    QTest::addColumn<QString>("newPassword");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<PasswordChange::Outcome>("outcome");
    QTest::addColumn<QString>("message");

    QTest::newRow("changed") << "old pw"
                             << "new pw"
                             << "new pw" << PasswordChange::Outcome::Changed << "提示: 修改成功，下次登录生效";
    QTest::newRow("blanks around every entry are ignored")
        << "  old pw "
        << " new pw"
        << "new pw  " << PasswordChange::Outcome::Changed << "提示: 修改成功，下次登录生效";
    QTest::newRow("wrong old password") << "old"
                                        << "new pw"
                                        << "new pw" << PasswordChange::Outcome::WrongOldPassword
                                        << "提示: 旧密码不正确";
    // The old password is checked first: with it wrong, the differing new entries are not
    // reported.
    QTest::newRow("wrong old password wins over different new entries")
        << "old pw!"
        << "a"
        << "b" << PasswordChange::Outcome::WrongOldPassword << "提示: 旧密码不正确";
    // Only letter case differs; after trimming, the new entries must match exactly.
    QTest::newRow("different new entries")
        << "old pw"
        << "new pw"
        << "new pW" << PasswordChange::Outcome::NewPasswordsDiffer << "提示: 两次输入的新密码不相同";
}

void PasswordChangeTest::outcomes()
{
    QFETCH(QString, oldPassword);
    QFETCH(QString, newPassword);
    QFETCH(QString, confirmation);
    QFETCH(PasswordChange::Outcome, outcome);
    QFETCH(QString, message);
    // Read before the change so that a refusal can be shown to have written nothing.
    const QString before = storedPassword();

    PasswordChange change(m_app->db, m_app->state.CurrentUser);
    QCOMPARE(change.Change({oldPassword, newPassword, confirmation}), outcome);
    QCOMPARE(PasswordChange::MessageText(outcome), message);
    if (outcome == PasswordChange::Outcome::Changed) {
        QVERIFY(PasswordHash::IsHash(storedPassword()));
        // The new password is not stored in clear.
        QVERIFY(!storedPassword().contains(QStringLiteral("new pw")));
    } else {
        QCOMPARE(storedPassword(), before);
    }
    QVERIFY(m_app->prompter.shown().isEmpty());
}

void PasswordChangeTest::oldPasswordIsRefusedAfterAChange()
{
    const TUser before = m_app->state.CurrentUser;
    PasswordChange change(m_app->db, m_app->state.CurrentUser);
    QCOMPARE(change.Change({QStringLiteral("old pw"), QStringLiteral("新密码"), QStringLiteral("新密码")}),
             PasswordChange::Outcome::Changed);
    QVERIFY(!logsIn(QStringLiteral("张三"), QStringLiteral("old pw")));
    QVERIFY(logsIn(QStringLiteral("张三"), QStringLiteral("新密码")));
    // Still logged in as before: the record is the login's, not this window's.
    QCOMPARE(m_app->state.CurrentUser.Password, before.Password);
    // CurrentUser.Password still reads old pw, yet the next Change refuses it, so the old entry is
    // checked against the stored hash.
    QCOMPARE(m_app->state.CurrentUser.Realname, before.Realname);
    // The old password no longer passes the check here either.
    QCOMPARE(change.Change({QStringLiteral("old pw"), QStringLiteral("x"), QStringLiteral("x")}),
             PasswordChange::Outcome::WrongOldPassword);
}

void PasswordChangeTest::plainTextPasswordOfAnOlderFileIsCheckedAsTyped()
{
    // The delivered super administrator starts with the empty plain-text password.
    m_app->SetCurrentUser(QStringLiteral("超级管理员"), QStringLiteral("超级管理员"));
    PasswordChange change(m_app->db, m_app->state.CurrentUser);
    // x does not match the empty stored password, while a single blank trims to empty and does.
    QCOMPARE(change.Change({QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("a")}),
             PasswordChange::Outcome::WrongOldPassword);
    QCOMPARE(change.Change({QStringLiteral(" "), QStringLiteral("boss"), QStringLiteral("boss")}),
             PasswordChange::Outcome::Changed);
    // After the change the empty password no longer logs in.
    QVERIFY(!logsIn(QStringLiteral("超级管理员"), QString()));
    QVERIFY(logsIn(QStringLiteral("超级管理员"), QStringLiteral("boss")));
}

void PasswordChangeTest::emptyNewPasswordIsAccepted()
{
    PasswordChange change(m_app->db, m_app->state.CurrentUser);
    // An empty new entry and a blank confirmation trim to the same empty string, which is stored
    // as a hash like any other password.
    QCOMPARE(change.Change({QStringLiteral("old pw"), QString(), QStringLiteral("  ")}),
             PasswordChange::Outcome::Changed);
    QVERIFY(PasswordHash::IsHash(storedPassword()));
    QVERIFY(logsIn(QStringLiteral("张三"), QString()));
}

void PasswordChangeTest::withoutAStoredRowTheOldPasswordCannotMatch()
{
    // With row 2 gone there is no stored password to match, even though the entry equals the one
    // in the current user's record.
    QVERIFY(m_app->db.DeleteSQL(QStringLiteral("delete from tb_User where ID = 2")));
    PasswordChange change(m_app->db, m_app->state.CurrentUser);
    QCOMPARE(change.Change({QStringLiteral("old pw"), QString(), QString()}),
             PasswordChange::Outcome::WrongOldPassword);

    m_app->state.CurrentUser = TUser(); // nobody logged in
    // An empty old entry does not match either, although row 1's stored password is empty.
    QCOMPARE(change.Change({QString(), QString(), QString()}), PasswordChange::Outcome::WrongOldPassword);
    // IfNull folds a null password into an empty string; the single empty value shows that row 1
    // was not touched.
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select IfNull(Password, '') from tb_User where ID = 1")),
             QStringList(QString()));
}

QTEST_GUILESS_MAIN(PasswordChangeTest)
#include "PasswordChangeTest.moc"
