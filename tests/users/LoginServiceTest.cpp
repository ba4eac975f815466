#include "users/LoginService.h"
#include "AppFixture.h"
#include "storage/ConfigKeys.h"
#include "storage/SqlText.h"
#include "users/PasswordHash.h"

#include <QTest>

class LoginServiceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void freshInstallationLogsInWithEmptyPassword();
    void onlyActiveUsersAreListed();
    void outcomes_data();
    void outcomes();
    void blanksAroundTheNameAreTrimmedButRemembered();
    void hashedPasswordLogsInAndIsNotStoredInClear();
    void plainTextPasswordIsReplacedByItsHashAtLogin();
    void missingDatabaseIsNoConnection();
    void hashFormIsRecognised();

private:
    void addUser(const QString &name, const QString &storedPassword, const QString &power, const QString &status);
    QString storedPassword(const QString &name);

    AppFixture *m_app = nullptr;
};

void LoginServiceTest::init()
{
    m_app = new AppFixture;
    QVERIFY(m_app->folder.isValid());
}

void LoginServiceTest::cleanup()
{
    delete m_app;
    m_app = nullptr;
}

void LoginServiceTest::addUser(const QString &name, const QString &password, const QString &power,
                               const QString &status)
{
    QVERIFY(m_app->db.InsertSQL(QStringLiteral("insert into tb_User (RealName, Password, Power, Status) "
                                               "values (?, ?, ?, ?)"),
                                {{name, password, power, status}, {}}));
}

QString LoginServiceTest::storedPassword(const QString &name)
{
    const QStringList values =
        m_app->db.GetFirstColumn(QStringLiteral("select Password from tb_User where RealName = ") + QuotedStr(name));
    return values.value(0);
}

void LoginServiceTest::freshInstallationLogsInWithEmptyPassword()
{
    LoginService service(m_app->db, m_app->ini);
    QCOMPARE(service.RememberedName(), QStringLiteral("超级管理员"));
    TUser user;
    QCOMPARE(service.Login(service.RememberedName(), QString(), user), LoginService::Outcome::LoggedIn);
    QCOMPARE(user.Realname, QStringLiteral("超级管理员"));
    QCOMPARE(user.Power, QStringLiteral("超级管理员"));
    QCOMPARE(user.Status, QStringLiteral("有效"));
    QCOMPARE(user.Id, QStringLiteral("1"));
    QVERIFY(m_app->prompter.shown().isEmpty());
}

void LoginServiceTest::onlyActiveUsersAreListed()
{
    addUser(QStringLiteral("张三"), QString(), QStringLiteral("普通用户"), QStringLiteral("有效"));
    addUser(QStringLiteral("李四"), QString(), QStringLiteral("管理员"), QStringLiteral("失效"));
    LoginService service(m_app->db, m_app->ini);
    QCOMPARE(service.ActiveUserNames(), QStringList({QStringLiteral("超级管理员"), QStringLiteral("张三")}));
}

void LoginServiceTest::outcomes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("loggedIn");

    QTest::newRow("right password") << "Admin"
                                    << "s3cret" << true;
    QTest::newRow("wrong password") << "Admin"
                                    << "s3cre" << false;
    QTest::newRow("name differs in letter case") << "admin"
                                                 << "s3cret" << false;
    QTest::newRow("disabled user with the right password") << "Gone"
                                                           << "pw" << false;
    QTest::newRow("unknown user") << "Nobody"
                                  << "" << false;
    QTest::newRow("apostrophe in the name") << "O'Brien"
                                            << "pw" << true;
    QTest::newRow("apostrophe cannot alter the query") << "x' or '1'='1"
                                                       << "" << false;
    QTest::newRow("plain-text password from an older file") << "Old"
                                                            << "1234" << true;
    QTest::newRow("blanks around the password are trimmed") << "Old"
                                                            << " 1234 " << true;
}

void LoginServiceTest::outcomes()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, loggedIn);
    addUser(QStringLiteral("Admin"), PasswordHash::Hash(QStringLiteral("s3cret")), QStringLiteral("管理员"),
            QStringLiteral("有效"));
    addUser(QStringLiteral("Gone"), PasswordHash::Hash(QStringLiteral("pw")), QStringLiteral("管理员"),
            QStringLiteral("失效"));
    addUser(QStringLiteral("O'Brien"), PasswordHash::Hash(QStringLiteral("pw")), QStringLiteral("普通用户"),
            QStringLiteral("有效"));
    addUser(QStringLiteral("Old"), QStringLiteral("1234"), QStringLiteral("普通用户"), QStringLiteral("有效"));

    LoginService service(m_app->db, m_app->ini);
    TUser user;
    const LoginService::Outcome outcome = service.Login(name, password, user);
    QCOMPARE(outcome == LoginService::Outcome::LoggedIn, loggedIn);
    if (loggedIn) {
        QCOMPARE(user.Realname, name);
        QCOMPARE(service.RememberedName(), name);
    } else {
        QCOMPARE(outcome, LoginService::Outcome::Rejected);
        QVERIFY(user.Realname.isEmpty());
        QCOMPARE(service.RememberedName(), QStringLiteral("超级管理员"));
    }
    QVERIFY(m_app->prompter.shown().isEmpty());
}

void LoginServiceTest::blanksAroundTheNameAreTrimmedButRemembered()
{
    LoginService service(m_app->db, m_app->ini);
    TUser user;
    QCOMPARE(service.Login(QStringLiteral("  超级管理员 "), QString(), user), LoginService::Outcome::LoggedIn);
    QCOMPARE(user.Realname, QStringLiteral("超级管理员"));
    QFile config(m_app->ini.resolvePath(kConfigFileName));
    QVERIFY(config.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(config.readAll()).contains(QStringLiteral("LastLogin=  超级管理员 ")));
}

void LoginServiceTest::hashedPasswordLogsInAndIsNotStoredInClear()
{
    addUser(QStringLiteral("王五"), PasswordHash::Hash(QStringLiteral("口令123")), QStringLiteral("管理员"),
            QStringLiteral("有效"));
    const QString stored = storedPassword(QStringLiteral("王五"));
    QVERIFY(!stored.contains(QStringLiteral("口令123")));
    QVERIFY(PasswordHash::IsHash(stored));

    LoginService service(m_app->db, m_app->ini);
    TUser user;
    QCOMPARE(service.Login(QStringLiteral("王五"), QStringLiteral("口令123"), user), LoginService::Outcome::LoggedIn);
    QCOMPARE(user.Password, QStringLiteral("口令123"));
    QCOMPARE(storedPassword(QStringLiteral("王五")), stored); // already a hash: left alone
}

void LoginServiceTest::plainTextPasswordIsReplacedByItsHashAtLogin()
{
    LoginService service(m_app->db, m_app->ini);
    TUser user;
    QCOMPARE(service.Login(QStringLiteral("超级管理员"), QString(), user), LoginService::Outcome::LoggedIn);
    const QString stored = storedPassword(QStringLiteral("超级管理员"));
    QVERIFY(PasswordHash::IsHash(stored));
    // ... and the same empty password still logs in.
    QCOMPARE(service.Login(QStringLiteral("超级管理员"), QString(), user), LoginService::Outcome::LoggedIn);
    QCOMPARE(service.Login(QStringLiteral("超级管理员"), QStringLiteral("x"), user), LoginService::Outcome::Rejected);
}

void LoginServiceTest::missingDatabaseIsNoConnection()
{
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    ADOHelper db(dir.path() + QStringLiteral("/Data/Data.dll"), prompter);
    IniHelper ini(dir.path());
    LoginService service(db, ini);
    TUser user;
    QCOMPARE(service.Login(QStringLiteral("超级管理员"), QString(), user), LoginService::Outcome::NoConnection);
    QVERIFY(prompter.shown().isEmpty());
    QVERIFY(service.ActiveUserNames().isEmpty());
    QCOMPARE(prompter.count(kErrorTitle), 1); // the list query reports once
}

void LoginServiceTest::hashFormIsRecognised()
{
    const QString hash = PasswordHash::Hash(QStringLiteral("pw"));
    QVERIFY(hash.startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(hash != PasswordHash::Hash(QStringLiteral("pw"))); // salted
    QVERIFY(PasswordHash::Verify(hash, QStringLiteral("pw")));
    QVERIFY(!PasswordHash::Verify(hash, QStringLiteral("pw ")));
    QVERIFY(PasswordHash::Verify(QString(), QString()));
    QVERIFY(!PasswordHash::Verify(QStringLiteral("$argon2id$broken"), QStringLiteral("$argon2id$broken")));
}

QTEST_GUILESS_MAIN(LoginServiceTest)
#include "LoginServiceTest.moc"
