/*
 * Tests TfrmLogin, the login dialog, against an AppFixture: its window setup, Enter, Esc and
 * close, a wrong password, a missing or locked data file, opening the file in the background, the
 * no-password hint and developer mode. In the default mode the dialog queries the user list while
 * it is being built; with FileOpening::InBackground the list arrives after the window is shown, so
 * those tests poll with QTRY. A successful login sets app.state.CurrentUser and accepts the
 * dialog. Every failure keeps the window open and reports through app.prompter, whose recorded
 * titles and texts the tests compare.
 */
#include "app/LoginFrm.h"
#include "AppFixture.h"
#include "DataFileFaults.h"
#include "storage/ConfigKeys.h"
#include "storage/DatabaseKey.h"
#include "storage/SqliteConnection.h"
#include "users/PasswordHash.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

// The text expected when the data file is gone, shared by the foreground and background cases.
const QString kNoDataFile = QStringLiteral("连接数据库失败：找不到数据文件：程序文件夹的 Data 文件夹中没有 Data.dll");

} // namespace

class LoginFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshInstallationLogsInWithEnter();
    void wrongPasswordKeepsTheWindowOpen();
    void escapeAndCloseEndWithoutLogin_data();
    void escapeAndCloseEndWithoutLogin();
    void missingDatabaseSaysConnectionFailed();
    void openingInTheBackgroundFillsTheListOnceOpen();
    void openingInTheBackgroundKeepsATypedName();
    void missingDatabaseOpenedInTheBackgroundSaysTheSame();
    void busyDataFileSaysSoAndTheLoginCanBeTriedAgain();
    void noPasswordHintOnlyForAUserWithoutOne();
    void developerModeOffersTheEncryptionMenu_data();
    void developerModeOffersTheEncryptionMenu();
};

void LoginFrmTest::freshInstallationLogsInWithEnter()
{
    AppFixture app;
    TfrmLogin login(app.context);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));

    QCOMPARE(login.windowTitle(), QStringLiteral("Qelvaro-V2019.03.11"));
    // The dialog stays above other windows.
    QVERIFY(login.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The super administrator is preselected in the name box of a fresh installation.
    QCOMPARE(login.findChild<QComboBox *>(QStringLiteral("cbbRealname"))->currentText(), QStringLiteral("超级管理员"));
    QCOMPARE(login.findChild<QPushButton *>(QStringLiteral("btnLogin"))->text(), QStringLiteral("登录"));
    QCOMPARE(login.findChild<QAction *>(QStringLiteral("ActionLogin"))->text(), QStringLiteral("登录"));
    QVERIFY(login.findChild<QLabel *>(QStringLiteral("Image1"))->isVisible());
    // QTRY polls because the shortcut is only created after the first paint.
    QTRY_COMPARE(app.desktop.shortcutsCreated, 1); // once the window has painted

    auto *password = login.findChild<QLineEdit *>(QStringLiteral("edtPassword"));
    // Focus reaches the password field after showing, so it is polled too.
    QTRY_VERIFY(password->hasFocus());
    // Enter with an empty password logs in, because the delivered super administrator has no
    // password.
    QTest::keyClick(password, Qt::Key_Return);
    QCOMPARE(login.result(), int(QDialog::Accepted));
    QCOMPARE(app.state.CurrentUser.Realname, QStringLiteral("超级管理员"));
    QVERIFY(app.prompter.shown().isEmpty());
}

void LoginFrmTest::wrongPasswordKeepsTheWindowOpen()
{
    AppFixture app;
    TfrmLogin login(app.context);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    auto *password = login.findChild<QLineEdit *>(QStringLiteral("edtPassword"));
    // A wrong password gives one box titled 提示, empties the password field and sets no current
    // user.
    QTest::keyClicks(password, QStringLiteral("guess"));
    QTest::mouseClick(login.findChild<QPushButton *>(QStringLiteral("btnLogin")), Qt::LeftButton);

    QVERIFY(login.isVisible());
    QCOMPARE(app.prompter.shownTexts(),
             QStringList(QStringLiteral("登录失败，可能存在以下原因：\n\n1、用户名或密码错误；\n2、帐号失效。")));
    QCOMPARE(app.prompter.shown().constFirst().title, QStringLiteral("提示"));
    QVERIFY(password->text().isEmpty());
    QVERIFY(app.state.CurrentUser.Realname.isEmpty());
}

void LoginFrmTest::escapeAndCloseEndWithoutLogin_data()
{
    // Esc and the close button both reject the dialog without a login.
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Esc") << true;
    QTest::newRow("关闭") << false;
}

void LoginFrmTest::escapeAndCloseEndWithoutLogin()
{
    QFETCH(bool, byEscape);
    AppFixture app;
    TfrmLogin login(app.context);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    if (byEscape)
        QTest::keyClick(login.findChild<QLineEdit *>(QStringLiteral("edtPassword")), Qt::Key_Escape);
    else
        QTest::mouseClick(login.findChild<QPushButton *>(QStringLiteral("btnClose")), Qt::LeftButton);
    QVERIFY(!login.isVisible());
    QCOMPARE(login.result(), int(QDialog::Rejected));
    QVERIFY(app.state.CurrentUser.Realname.isEmpty());
}

void LoginFrmTest::missingDatabaseSaysConnectionFailed()
{
    AppFixture app;
    // The file is removed before the dialog is built, so the list query already fails during
    // construction.
    QVERIFY(QFile::remove(app.folder.paths().databaseFile()));
    TfrmLogin login(app.context);
    QCOMPARE(app.prompter.count(kErrorTitle), 1); // the list query, once
    QCOMPARE(login.findChild<QComboBox *>(QStringLiteral("cbbRealname"))->count(), 0);
    login.show();
    // A login attempt then reports the missing data file in a box titled 错误, and the dialog stays
    // open.
    QTest::mouseClick(login.findChild<QPushButton *>(QStringLiteral("btnLogin")), Qt::LeftButton);
    QCOMPARE(app.prompter.shownTexts().constLast(), kNoDataFile);
    QCOMPARE(app.prompter.shown().constLast().title, QStringLiteral("错误"));
    QVERIFY(login.isVisible());
}

void LoginFrmTest::openingInTheBackgroundFillsTheListOnceOpen()
{
    AppFixture app;
    TfrmLogin login(app.context, TfrmLogin::FileOpening::InBackground);
    login.show();
    auto *names = login.findChild<QComboBox *>(QStringLiteral("cbbRealname"));
    QCOMPARE(names->currentText(), QStringLiteral("超级管理员")); // remembered, before the file is open
    // The list fills only once the background open has finished, so it is polled.
    QTRY_COMPARE(names->count(), 1);
    QCOMPARE(names->currentText(), QStringLiteral("超级管理员"));
    QTRY_COMPARE(app.desktop.shortcutsCreated, 1); // once the window has painted

    auto *password = login.findChild<QLineEdit *>(QStringLiteral("edtPassword"));
    QTRY_VERIFY(password->hasFocus());
    QTest::keyClick(password, Qt::Key_Return);
    QCOMPARE(login.result(), int(QDialog::Accepted));
    QCOMPARE(app.state.CurrentUser.Realname, QStringLiteral("超级管理员"));
    QVERIFY(app.prompter.shown().isEmpty());
}

void LoginFrmTest::openingInTheBackgroundKeepsATypedName()
{
    AppFixture app;
    // A second user with an empty password; the connection is closed so the background open has to
    // reopen the file.
    QVERIFY(app.db.ExecSQL(QStringLiteral("insert into tb_User (RealName, Password, Power, Status) "
                                          "values ('Wang', '', '普通用户', '有效')")));
    app.db.CloseConnection();
    TfrmLogin login(app.context, TfrmLogin::FileOpening::InBackground);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    auto *names = login.findChild<QComboBox *>(QStringLiteral("cbbRealname"));
    // A name typed before the list arrives must survive the list being filled.
    names->lineEdit()->selectAll();
    QTest::keyClicks(names->lineEdit(), QStringLiteral("Wang"));
    // Two users once the list is in, with the typed name still current.
    QTRY_COMPARE(names->count(), 2);
    QCOMPARE(names->currentText(), QStringLiteral("Wang"));
    QTest::mouseClick(login.findChild<QPushButton *>(QStringLiteral("btnLogin")), Qt::LeftButton);
    QCOMPARE(app.state.CurrentUser.Realname, QStringLiteral("Wang"));
}

void LoginFrmTest::missingDatabaseOpenedInTheBackgroundSaysTheSame()
{
    AppFixture app;
    QVERIFY(QFile::remove(app.folder.paths().databaseFile()));
    TfrmLogin login(app.context, TfrmLogin::FileOpening::InBackground);
    login.show();
    // The error box comes from the background query, so it is polled.
    QTRY_COMPARE(app.prompter.count(kErrorTitle), 1); // the list query, once
    QCOMPARE(login.findChild<QComboBox *>(QStringLiteral("cbbRealname"))->count(), 0);
    QTest::mouseClick(login.findChild<QPushButton *>(QStringLiteral("btnLogin")), Qt::LeftButton);
    QCOMPARE(app.prompter.shownTexts().constLast(), kNoDataFile);
    // The login click adds a second box with the missing-file text, and opening did not create the
    // file.
    QCOMPARE(app.prompter.count(kErrorTitle), 2);
    QVERIFY(login.isVisible());
    QVERIFY(!QFile::exists(app.folder.paths().databaseFile()));
}

void LoginFrmTest::busyDataFileSaysSoAndTheLoginCanBeTriedAgain()
{
    AppFixture app;
    // Wang's password is stored exactly as written, and the login below types the same two
    // letters.
    QVERIFY(app.db.ExecSQL(QStringLiteral("insert into tb_User (RealName, Password, Power, Status) "
                                          "values ('Wang', 'pw', '普通用户', '有效')")));
    TfrmLogin login(app.context);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    auto *names = login.findChild<QComboBox *>(QStringLiteral("cbbRealname"));
    names->setEditText(QStringLiteral("Wang"));
    auto *password = login.findChild<QLineEdit *>(QStringLiteral("edtPassword"));
    QTest::keyClicks(password, QStringLiteral("pw"));
    auto *button = login.findChild<QPushButton *>(QStringLiteral("btnLogin"));
    {
        // Another program holds the data file's exclusive lock.
        const ExclusiveLockHolder other(app);
        QVERIFY2(other.isHolding(), qPrintable(other.error()));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // A busy file gives one box titled 提示 that asks to retry, and nobody is logged in.
    QCOMPARE(app.prompter.shownTexts(),
             QStringList(QStringLiteral("数据文件正被其他程序使用，暂时无法登录。\n请稍后再点击“登录”重试。")));
    QCOMPARE(app.prompter.shown().constFirst().title, QStringLiteral("提示"));
    QVERIFY(login.isVisible());
    QVERIFY(app.state.CurrentUser.Realname.isEmpty());
    QCOMPARE(password->text(), QStringLiteral("pw")); // nothing to type again

    // Tried again once the other program has let go: logged in.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(login.result(), int(QDialog::Accepted));
    QCOMPARE(app.state.CurrentUser.Realname, QStringLiteral("Wang"));
    // The successful retry raised no further box.
    QCOMPARE(app.prompter.shown().size(), 1);
}

void LoginFrmTest::developerModeOffersTheEncryptionMenu_data()
{
    QTest::addColumn<QString>("developer");
    QTest::addColumn<bool>("developerMode");
    // Developer mode is on for qirx in either letter case and off for any other value or when the
    // key is absent.
    QTest::newRow("qirx in small letters") << "qirx" << true;
    QTest::newRow("QIRX") << "QIRX" << true;
    QTest::newRow("other value") << "QIRX2" << false;
    QTest::newRow("absent") << "" << false;
}

void LoginFrmTest::developerModeOffersTheEncryptionMenu()
{
    QFETCH(QString, developer);
    QFETCH(bool, developerMode);
    AppFixture app;
    // The absent case writes nothing, so the key stays missing from the configuration.
    if (!developer.isEmpty())
        QVERIFY(app.ini.WriteIniString(ConfigKey::Section, ConfigKey::Developer, developer, kConfigFileName));
    TfrmLogin login(app.context);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));

    QCOMPARE(login.developerMode(), developerMode);
    // A custom context menu is set only in developer mode, and Image1 is hidden then.
    QCOMPARE(login.contextMenuPolicy() == Qt::CustomContextMenu, developerMode);
    QCOMPARE(login.findChild<QLabel *>(QStringLiteral("Image1"))->isVisible(), !developerMode);
    // The file is encrypted: only "解密数据库" can be chosen.
    QVERIFY(!login.findChild<QAction *>(QStringLiteral("miEncryptSQLite"))->isEnabled());
    QVERIFY(login.findChild<QAction *>(QStringLiteral("miDecryptSQLite"))->isEnabled());
}

QTEST_MAIN(LoginFrmTest)
#include "LoginFrmTest.moc"

void LoginFrmTest::noPasswordHintOnlyForAUserWithoutOne()
{
    AppFixture app;
    // Two extra users, one with a password and one with an empty one, both stored through
    // PasswordHash::Hash.
    for (const auto &[name, password] : {std::pair{"张三", "secret"}, std::pair{"李四", ""}}) {
        QVERIFY(app.db.InsertSQL(QStringLiteral("insert into tb_User (RealName, Password, Power, Status) "
                                                "values (?, ?, '普通用户', '有效')"),
                                 {{QString::fromUtf8(name), PasswordHash::Hash(QString::fromUtf8(password))}, {}}));
    }
    TfrmLogin login(app.context);
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    auto *users = login.findChild<QComboBox *>(QStringLiteral("cbbRealname"));
    auto *hint = login.findChild<QLabel *>(QStringLiteral("lblTips"));
    // The hint keeps the same text; only its visibility changes with the name.
    QCOMPARE(hint->text(), QStringLiteral("默认无需密码，直接点击登录按钮"));
    const QList<std::pair<QString, bool>> cases = {
        {QStringLiteral("超级管理员"), true}, // the delivered empty password
        {QStringLiteral("张三"), false},
        {QStringLiteral("李四"), true},  // empty, stored as a hash
        {QStringLiteral("王五"), false}, // no such user
    };
    for (const auto &[name, shown] : cases) {
        users->setEditText(name);
        // The hint shows only for an existing user whose stored password is empty; an unknown name
        // hides it.
        QVERIFY2(hint->isVisible() == shown, qPrintable(name));
    }
}
