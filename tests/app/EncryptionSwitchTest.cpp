/*
 * Exercises EncryptionSwitch, which turns the database file's encryption off and on and records
 * the choice as DBPwdEmpty in the configuration file, together with GuardedRekey and
 * SqliteConnection. Each test builds its own AppFixture, flips the switch and checks three things
 * that must agree: the ADOHelper's DBPwdEmpty flag, the first bytes of the file and the
 * configuration value. RestartReads stands for a fresh start that learns the mode only from the
 * configuration. Failure cases hold a read lock from a second connection, let the configuration
 * and the file disagree, or make the configuration unwritable, and expect the old mode kept, the
 * file still readable and the exact error texts.
 */
#include "app/EncryptionSwitch.h"
#include "AppFixture.h"
#include "storage/ConfigKeys.h"
#include "storage/DatabaseKey.h"
#include "storage/GuardedRekey.h"
#include "storage/SqliteConnection.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class EncryptionSwitchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decryptThenRestartReadsWithoutKey();
    void encryptAgainThenRestartReadsWithKey();
    void switchWhileAnotherConnectionReadsChangesNothing();
    void switchOnAMisconfiguredFileChangesNothing();
    void changingTheKeyKeepsTheContent();
    void unwritableConfigurationSwitchesTheFileBack();

private:
    static bool StartsPlain(const QString &file);
    static QStringList BackupsBeside(const QString &file);
};

// An unencrypted SQLite file begins with the header string "SQLite format 3"; an encrypted one
// does not. Returns false when the file cannot be opened.
bool EncryptionSwitchTest::StartsPlain(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.read(16).startsWith("SQLite format 3");
}

// Lists the *.bak files in the folder that holds the given file; an empty list means the switch
// left no backup copy behind.
QStringList EncryptionSwitchTest::BackupsBeside(const QString &file)
{
    return QFileInfo(file).dir().entryList({QStringLiteral("*.bak")}, QDir::Files);
}

// What the next start does: reads DBPwdEmpty into the flag and opens the file with it.
static bool RestartReads(AppFixture &app)
{
    // A new prompter, so boxes raised by earlier steps of the test do not count against the
    // restart.
    ScriptedPrompter prompter;
    ADOHelper db(app.folder.paths().databaseFile(), prompter);
    db.SetDBPwdEmpty(app.ini.ReadIniBool(ConfigKey::Section, ConfigKey::DBPwdEmpty, false, kConfigFileName));
    // The fixture database holds four pay types, so reading exactly four with no box means the
    // file opened in the mode the configuration names.
    return db.GetNameList(QStringLiteral("tb_Paytype")).size() == 4 && prompter.shown().isEmpty();
}

void EncryptionSwitchTest::decryptThenRestartReadsWithoutKey()
{
    AppFixture app;
    // A row added before the switch shows that the content survives decryption.
    QVERIFY(app.db.InsertSQL(QStringLiteral("insert into tb_Guest (Name) values ('张三')")));
    EncryptionSwitch toggle(app.db, app.ini);

    QVERIFY(toggle.Decrypt());
    QVERIFY(app.db.DBPwdEmpty());
    QVERIFY(StartsPlain(app.folder.paths().databaseFile()));
    // Decrypting stores the flag as the text "1".
    QCOMPARE(app.ini.ReadIniString(ConfigKey::Section, ConfigKey::DBPwdEmpty, QString(), kConfigFileName),
             QStringLiteral("1"));
    QVERIFY(RestartReads(app));
    QVERIFY(app.db.NameExists(QStringLiteral("tb_Guest"), QStringLiteral("张三")));
    QVERIFY(BackupsBeside(app.folder.paths().databaseFile()).isEmpty());
    QVERIFY(app.prompter.shown().isEmpty());

    // Debian's own sqlite3 reads the plain file.
    const QString cli = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (cli.isEmpty())
        QSKIP("sqlite3 command-line tool not installed");
    QProcess process;
    // The SQL goes to sqlite3 as its second argument; integrity_check prints "ok", then the select
    // prints the name.
    process.start(
        cli, {app.folder.paths().databaseFile(), QStringLiteral("PRAGMA integrity_check; select Name from tb_Guest;")});
    // Waits at most 30 seconds for the tool to finish.
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), QStringLiteral("ok\n张三\n"));
}

void EncryptionSwitchTest::encryptAgainThenRestartReadsWithKey()
{
    AppFixture app;
    EncryptionSwitch toggle(app.db, app.ini);
    QVERIFY(toggle.Decrypt());
    // Encrypting again after decrypting restores the key.
    QVERIFY(toggle.Encrypt());

    QVERIFY(!app.db.DBPwdEmpty());
    QVERIFY(!StartsPlain(app.folder.paths().databaseFile()));
    QFile config(app.ini.resolvePath(kConfigFileName));
    QVERIFY(config.open(QIODevice::ReadOnly));
    // The DBPwdEmpty entry is removed rather than set to false; RestartReads then falls back to
    // its default of false.
    QVERIFY(!config.readAll().contains("DBPwdEmpty"));
    QVERIFY(RestartReads(app));
    // The encrypted mode puts the key into the connection string.
    QVERIFY(app.db.GetConnectionString().contains(QStringLiteral(";Encryption Key=")));
}

void EncryptionSwitchTest::switchWhileAnotherConnectionReadsChangesNothing()
{
    AppFixture app;
    const QString file = app.folder.paths().databaseFile();
    // The bytes are kept so the file can be compared unchanged after the failed switch.
    QFile before(file);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytesBefore = before.readAll();
    before.close();

    // Another program instance in the middle of reading.
    SqliteConnection other;
    SqlError error;
    // Opens with a default-constructed DatabaseKey, the same key the fixture's file is encrypted
    // with.
    QVERIFY(other.open(file, DatabaseKey(), SqliteConnection::OpenMode::Existing, &error));
    // BEGIN followed by a read takes a shared lock, held until the COMMIT below.
    QVERIFY(other.exec(QStringLiteral("BEGIN; SELECT count(*) FROM tb_User;"), {}, nullptr, &error));

    EncryptionSwitch toggle(app.db, app.ini);
    // The switch fails with the lock error, and neither the flag nor the configuration takes the
    // new mode.
    QVERIFY(!toggle.Decrypt());
    QCOMPARE(app.prompter.shownTexts(),
             QStringList(QStringLiteral("【方法】DecryptSQLite\n\n【详情】\ndatabase is locked")));
    QVERIFY(!app.db.DBPwdEmpty());
    QVERIFY(app.ini.ReadIniString(ConfigKey::Section, ConfigKey::DBPwdEmpty, QString(), kConfigFileName).isEmpty());
    // The lock is released before the file is read, so the comparison sees what the failed switch
    // left.
    QVERIFY(other.exec(QStringLiteral("COMMIT"), {}, nullptr, &error));

    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), bytesBefore);
    QVERIFY(BackupsBeside(file).isEmpty());
    QVERIFY(RestartReads(app));
}

void EncryptionSwitchTest::switchOnAMisconfiguredFileChangesNothing()
{
    // The configuration says plain, the file is encrypted: encrypting cannot open it.
    AppFixture app;
    // Configuration and flag both say plain while the file is still encrypted.
    QVERIFY(app.ini.WriteIniBool(ConfigKey::Section, ConfigKey::DBPwdEmpty, true, kConfigFileName));
    app.db.SetDBPwdEmpty(true);
    EncryptionSwitch toggle(app.db, app.ini);
    QVERIFY(!toggle.Encrypt());
    QCOMPARE(app.prompter.shownTexts(),
             QStringList(QStringLiteral("【方法】EncryptSQLite\n\n【详情】\n数据文件无法解密：密钥不符或不是数据文件\n"
                                        "(file is not a database)")));
    QVERIFY(app.db.DBPwdEmpty());
    QCOMPARE(app.ini.ReadIniString(ConfigKey::Section, ConfigKey::DBPwdEmpty, QString(), kConfigFileName),
             QStringLiteral("1"));
    // Turning the flag back shows the file was left encrypted and whole.
    app.db.SetDBPwdEmpty(false);
    QCOMPARE(app.db.GetNameList(QStringLiteral("tb_Paytype")).size(), 4);
}

void EncryptionSwitchTest::changingTheKeyKeepsTheContent()
{
    AppFixture app;
    const QString file = app.folder.paths().databaseFile();
    // Closed first, so the fixture's connection does not hold the file during the rekey.
    app.db.CloseConnection();
    SqlError error;
    // Changes the file's key from the default DatabaseKey to "another key".
    QVERIFY2(GuardedRekey::Run(file, DatabaseKey(), QByteArrayLiteral("another key"), &error),
             qPrintable(error.message));
    SqliteConnection connection;
    // The old key no longer opens the file and the new one does.
    QVERIFY(!connection.open(file, DatabaseKey(), SqliteConnection::OpenMode::Existing, &error));
    QVERIFY(connection.open(file, QByteArrayLiteral("another key"), SqliteConnection::OpenMode::Existing, &error));
    QueryResult result;
    QVERIFY(connection.query(QStringLiteral("select count(*) from tb_Paytype"), {}, result, &error));
    // The count is still four, so the rekey kept the rows.
    QCOMPARE(result.text(0, 0), QStringLiteral("4"));
}

void EncryptionSwitchTest::unwritableConfigurationSwitchesTheFileBack()
{
    AppFixture app;
    // A folder where the configuration file should be: nothing can be written there.
    QVERIFY(QDir().mkpath(app.ini.resolvePath(kConfigFileName)));
    EncryptionSwitch toggle(app.db, app.ini);
    // The decryption is undone when the configuration cannot be written: one error box naming
    // DecryptSQLite, flag still off, file still encrypted.
    QVERIFY(!toggle.Decrypt());
    QCOMPARE(app.prompter.count(kErrorTitle), 1);
    QVERIFY(app.prompter.shownTexts().constFirst().startsWith(QStringLiteral("【方法】DecryptSQLite")));
    QVERIFY(!app.db.DBPwdEmpty());
    QVERIFY(!StartsPlain(app.folder.paths().databaseFile()));
    QCOMPARE(app.db.GetNameList(QStringLiteral("tb_Paytype")).size(), 4); // still readable with the key
}

QTEST_GUILESS_MAIN(EncryptionSwitchTest)
#include "EncryptionSwitchTest.moc"
