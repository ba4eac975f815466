/*
 * Exercises LoginService's login, its list of active user names and its remembered name against
 * the fixture's database and ini, with hashes made by PasswordHash and, once, directly by
 * libsodium. Each test builds a service, logs in, and checks the outcome, the filled TUser, the
 * stored password read back from tb_User and the message boxes the fixture's prompter recorded. A
 * successful login also upgrades the stored password: clear text, or a hash with other costs, is
 * replaced by a current hash. Missing, undecryptable, damaged and locked data files each give
 * their own outcome instead of a wrong-password answer.
 */
#include "users/LoginService.h"
#include "AppFixture.h"
#include "DataFileFaults.h"
#include "storage/ConfigKeys.h"
#include "storage/DatabaseKey.h"
#include "storage/SqlText.h"
#include "storage/SqliteConnection.h"
#include "users/PasswordHash.h"

#include <QFile>
#include <QTest>

#include <sodium.h>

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
    void hashWithOtherCostsIsRenewedAtLogin();
    void missingDatabaseIsNoConnection();
    void hashFormIsRecognised();
    void damagedFileIsNamedAndNotWrittenTo();
    void fileUnderAnotherKeyIsNamed();
    void busyFileIsNotAWrongPassword_data();
    void busyFileIsNotAWrongPassword();

private:
    // Stores the password exactly as given, so callers choose between clear text and a hash.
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

// value(0) gives an empty string when no row matches the name.
QString LoginServiceTest::storedPassword(const QString &name)
{
    const QStringList values =
        m_app->db.GetFirstColumn(QStringLiteral("select Password from tb_User where RealName = ") + QuotedStr(name));
    return values.value(0);
}

void LoginServiceTest::freshInstallationLogsInWithEmptyPassword()
{
    LoginService service(m_app->db, m_app->ini);
    // With nothing remembered yet, the name offered is the super administrator's.
    QCOMPARE(service.RememberedName(), QStringLiteral("超级管理员"));
    TUser user;
    // The delivered super administrator has an empty password, so an empty entry logs in as ID 1
    // with the super administrator's power and an active status.
    QCOMPARE(service.Login(service.RememberedName(), QString(), user), LoginService::Outcome::LoggedIn);
    QCOMPARE(user.Realname, QStringLiteral("超级管理员"));
    QCOMPARE(user.Power, QStringLiteral("超级管理员"));
    QCOMPARE(user.Status, QStringLiteral("有效"));
    QCOMPARE(user.Id, QStringLiteral("1"));
    // A successful login shows no message box.
    QVERIFY(m_app->prompter.shown().isEmpty());
}

void LoginServiceTest::onlyActiveUsersAreListed()
{
    addUser(QStringLiteral("张三"), QString(), QStringLiteral("普通用户"), QStringLiteral("有效"));
    addUser(QStringLiteral("李四"), QString(), QStringLiteral("管理员"), QStringLiteral("失效"));
    LoginService service(m_app->db, m_app->ini);
    // 李四 is disabled and left out; the super administrator is listed along with the active 张三.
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
    // Names are matched with letter case, so admin does not find Admin.
    QTest::newRow("name differs in letter case") << "admin"
                                                 << "s3cret" << false;
    QTest::newRow("disabled user with the right password") << "Gone"
                                                           << "pw" << false;
    QTest::newRow("unknown user") << "Nobody"
                                  << "" << false;
    QTest::newRow("apostrophe in the name") << "O'Brien"
                                            << "pw" << true;
    // An always-true clause passed as a name finds no user and is rejected instead of matching
    // every row.
    QTest::newRow("apostrophe cannot alter the query") << "x' or '1'='1"
                                                       << "" << false;
    // Old's clear-text 1234 from before hashing is still accepted, and the next row shows that
    // blanks around the typed password are trimmed before the comparison.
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
    // Old's password is stored as clear text, not hashed.
    addUser(QStringLiteral("Old"), QStringLiteral("1234"), QStringLiteral("普通用户"), QStringLiteral("有效"));

    LoginService service(m_app->db, m_app->ini);
    TUser user;
    const LoginService::Outcome outcome = service.Login(name, password, user);
    QCOMPARE(outcome == LoginService::Outcome::LoggedIn, loggedIn);
    if (loggedIn) {
        QCOMPARE(user.Realname, name);
        // Only a successful login replaces the remembered name.
        QCOMPARE(service.RememberedName(), name);
    } else {
        // Every refusal in this table is Rejected rather than a file or connection outcome; it
        // leaves the TUser empty and the remembered name unchanged.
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
    // The user is found by the trimmed name, but the config file keeps the name exactly as typed,
    // blanks included, under LastLogin.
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
    // The record keeps the password as typed, not the stored hash.
    QCOMPARE(user.Password, QStringLiteral("口令123"));
    QCOMPARE(storedPassword(QStringLiteral("王五")), stored); // already a hash: left alone
}

void LoginServiceTest::plainTextPasswordIsReplacedByItsHashAtLogin()
{
    LoginService service(m_app->db, m_app->ini);
    TUser user;
    QCOMPARE(service.Login(QStringLiteral("超级管理员"), QString(), user), LoginService::Outcome::LoggedIn);
    const QString stored = storedPassword(QStringLiteral("超级管理员"));
    // The empty clear-text password became a hash at the first login; the second login verifies
    // against that hash, and x is still refused.
    QVERIFY(PasswordHash::IsHash(stored));
    // ... and the same empty password still logs in.
    QCOMPARE(service.Login(QStringLiteral("超级管理员"), QString(), user), LoginService::Outcome::LoggedIn);
    QCOMPARE(service.Login(QStringLiteral("超级管理员"), QStringLiteral("x"), user), LoginService::Outcome::Rejected);
}

// A hash made with libsodium's "interactive" costs (64 MiB, as earlier versions stored them) still
// logs in, and is replaced by one with today's costs.
void LoginServiceTest::hashWithOtherCostsIsRenewedAtLogin()
{
    // sodium_init returns 1 when libsodium is already initialised and -1 on failure, so only a
    // negative value is an error.
    QVERIFY(sodium_init() >= 0);
    const QByteArray password = QStringLiteral("口令123").toUtf8();
    // crypto_pwhash_STRBYTES is the buffer size libsodium requires for the encoded,
    // zero-terminated hash string.
    char older[crypto_pwhash_STRBYTES];
    QCOMPARE(crypto_pwhash_str(older, password.constData(), static_cast<unsigned long long>(password.size()),
                               crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE),
             0);
    addUser(QStringLiteral("王五"), QString::fromLatin1(older), QStringLiteral("管理员"), QStringLiteral("有效"));
    // A hash with costs other than today's is reported as needing a rehash before any login runs.
    QVERIFY(PasswordHash::NeedsRehash(QString::fromLatin1(older)));

    LoginService service(m_app->db, m_app->ini);
    TUser user;
    QCOMPARE(service.Login(QStringLiteral("王五"), QStringLiteral("口令123"), user), LoginService::Outcome::LoggedIn);
    const QString renewed = storedPassword(QStringLiteral("王五"));
    // The encoded Argon2 string carries its costs: m is memory in KiB (19456, that is 19 MiB), t
    // the passes and p the lanes; QVERIFY2 prints the stored value if the check fails.
    QVERIFY2(renewed.contains(QStringLiteral("$m=19456,t=2,p=1$")), qPrintable(renewed));
    QVERIFY(!PasswordHash::NeedsRehash(renewed));
    QCOMPARE(service.Login(QStringLiteral("王五"), QStringLiteral("口令123"), user), LoginService::Outcome::LoggedIn);
    QCOMPARE(storedPassword(QStringLiteral("王五")), renewed); // today's costs: left alone
    // The renewed hash still refuses a wrong password.
    QCOMPARE(service.Login(QStringLiteral("王五"), QStringLiteral("口令12"), user), LoginService::Outcome::Rejected);
}

void LoginServiceTest::missingDatabaseIsNoConnection()
{
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    // The database path lies inside an empty temporary folder, so the data file does not exist;
    // the test builds its own helpers instead of using the fixture's.
    ADOHelper db(dir.path() + QStringLiteral("/Data/Data.dll"), prompter);
    IniHelper ini(dir.path());
    LoginService service(db, ini);
    TUser user;
    // The login reports nothing itself; the caller shows NoConnectionText, built from the helper's
    // last file problem.
    QCOMPARE(service.Login(QStringLiteral("超级管理员"), QString(), user), LoginService::Outcome::NoConnection);
    QVERIFY(prompter.shown().isEmpty());
    QCOMPARE(LoginService::NoConnectionText(db.LastFileProblem()),
             QStringLiteral("连接数据库失败：找不到数据文件：程序文件夹的 Data 文件夹中没有 Data.dll"));
    QVERIFY(service.ActiveUserNames().isEmpty());
    QCOMPARE(prompter.count(kErrorTitle), 1); // the list query reports once
}

void LoginServiceTest::hashFormIsRecognised()
{
    const QString hash = PasswordHash::Hash(QStringLiteral("pw"));
    // Hashes use the Argon2id encoded form.
    QVERIFY(hash.startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(hash != PasswordHash::Hash(QStringLiteral("pw"))); // salted
    QVERIFY(PasswordHash::Verify(hash, QStringLiteral("pw")));
    // Verify does not trim, so a trailing blank fails.
    QVERIFY(!PasswordHash::Verify(hash, QStringLiteral("pw ")));
    // An empty stored value matches the empty password, as for the delivered super administrator.
    QVERIFY(PasswordHash::Verify(QString(), QString()));
    // A stored value with the hash prefix but a broken body is not compared as text, so typing it
    // verbatim does not match.
    QVERIFY(!PasswordHash::Verify(QStringLiteral("$argon2id$broken"), QStringLiteral("$argon2id$broken")));
}

namespace {

// Reads the whole file; a file that cannot be opened gives an empty array, so two reads of a
// missing file compare equal.
QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void LoginServiceTest::damagedFileIsNamedAndNotWrittenTo()
{
    delete m_app;
    // An unencrypted data file in a new fixture replaces the one init made, and the next line has
    // the helper open it without a key.
    m_app = new AppFixture(TestProgramFolder::Encryption::Plain);
    m_app->db.SetDBPwdEmpty(true);
    addUser(QStringLiteral("张三"), QStringLiteral("abc"), QStringLiteral("普通用户"), QStringLiteral("有效"));

    // Damage where a login writes its journal row, away from the users: the login works, but neither
    // its row nor the upgraded password is written into the file.
    QVERIFY(DamageTable(*m_app, QStringLiteral("tb_JournalHead")));
    // Taken after the damage, so the comparison covers only what the login writes.
    const QByteArray before = FileBytes(m_app->folder.paths().databaseFile());
    LoginService service(m_app->db, m_app->ini);
    TUser user;
    QCOMPARE(service.Login(QStringLiteral("张三"), QStringLiteral("abc"), user), LoginService::Outcome::LoggedIn);
    // The clear-text abc was not upgraded to a hash.
    QCOMPARE(storedPassword(QStringLiteral("张三")), QStringLiteral("abc"));
    // The connection is closed first, so the bytes compared are those on disk once the helper has
    // let go of the file.
    m_app->db.CloseConnection();
    QVERIFY(FileBytes(m_app->folder.paths().databaseFile()) == before);

    // The users' own page damaged: said as such, not as a wrong password.
    QVERIFY(DamageTable(*m_app, QStringLiteral("tb_User")));
    // Drops the messages from the first half so only this login's are counted.
    m_app->prompter.clear();
    QCOMPARE(service.Login(QStringLiteral("张三"), QStringLiteral("abc"), user),
             LoginService::Outcome::DataFileProblem);
    // Exactly one box is shown, and it says the data file is damaged.
    QCOMPARE(m_app->prompter.shownTexts().size(), 1);
    QVERIFY2(m_app->prompter.shownTexts().constFirst().contains(QStringLiteral("数据文件已损坏")),
             qPrintable(m_app->prompter.shownTexts().constFirst()));
}

void LoginServiceTest::fileUnderAnotherKeyIsNamed()
{
    m_app->db.SetDBPwdEmpty(true); // the file is encrypted; reading it without the key fails like a wrong key
    LoginService service(m_app->db, m_app->ini);
    TUser user;
    QCOMPARE(service.Login(QStringLiteral("超级管理员"), QString(), user), LoginService::Outcome::NoConnection);
    // The helper classifies the failure as Undecryptable, and the same text is shown when the user
    // list is read.
    QCOMPARE(m_app->db.LastFileProblem(), DataFileProblem::Undecryptable);
    QCOMPARE(LoginService::NoConnectionText(m_app->db.LastFileProblem()),
             QStringLiteral("连接数据库失败：数据文件无法解密：密钥不符或不是数据文件"));
    // The user list, read first, names it too.
    QVERIFY(service.ActiveUserNames().isEmpty());
    QVERIFY(m_app->prompter.shownTexts().value(0).contains(QStringLiteral("数据文件无法解密：密钥不符或不是数据文件")));
}

void LoginServiceTest::busyFileIsNotAWrongPassword_data()
{
    QTest::addColumn<bool>("openBefore");
    // Both rows run the same login; they differ only in whether the connection already exists when
    // the lock is taken.
    QTest::newRow("file opened before the lock") << true;
    QTest::newRow("file first opened under the lock") << false;
}

void LoginServiceTest::busyFileIsNotAWrongPassword()
{
    QFETCH(bool, openBefore);
    LoginService service(m_app->db, m_app->ini);
    // With openBefore the connection is opened before the lock is taken; otherwise the login opens
    // it under the lock.
    if (openBefore)
        QVERIFY(m_app->db.TestConnection());
    {
        // Another program holds the file's exclusive lock while the login runs.
        const ExclusiveLockHolder other(*m_app);
        QVERIFY2(other.isHolding(), qPrintable(other.error()));

        TUser user;
        // A locked file gives Busy, not Rejected, and leaves the TUser empty, shows no box and
        // keeps the remembered name.
        QCOMPARE(service.Login(QStringLiteral("超级管理员"), QString(), user), LoginService::Outcome::Busy);
        QVERIFY(user.Realname.isEmpty());
        QVERIFY(m_app->prompter.shown().isEmpty()); // the login window says it, in one box
        QCOMPARE(service.RememberedName(), QStringLiteral("超级管理员"));
    }
    // Once the other program lets go, the same login goes through.
    TUser user;
    QCOMPARE(service.Login(QStringLiteral("超级管理员"), QString(), user), LoginService::Outcome::LoggedIn);
}

QTEST_GUILESS_MAIN(LoginServiceTest)
#include "LoginServiceTest.moc"
