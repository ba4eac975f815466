/*
 * Drives the change-password window through its line edits and buttons, found by object name, and
 * checks the result with a fresh LoginService login against the same database. init adds 张三 as row
 * 2 with the hashed password 旧的, makes that user current, and only then builds and shows the
 * window. cleanup deletes the window before the fixture it was built from. The tests cover the
 * success and refusal messages, hiding and showing the window again, and password masking.
 */
#include "users/EditPasswordFrm.h"
#include "AppFixture.h"
#include "TypeText.h"
#include "users/LoginService.h"
#include "users/PasswordHash.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class EditPasswordFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void enterChangesThePasswordForTheNextLogin();
    void wrongOldPasswordAndDifferentNewEntriesChangeNothing();
    void entriesStayWhenShownAgain();
    void passwordsShowAsAsterisks();

private:
    QLineEdit *field(const char *name) { return m_window->findChild<QLineEdit *>(QString::fromLatin1(name)); }
    // Clears the field first so it ends up holding only the given text, whatever an earlier step
    // left in it.
    void type(const char *name, const QString &text)
    {
        field(name)->clear();
        TypeText(field(name), text);
    }
    // lblMsg shows 提示 alone until a request has been made, then 提示 followed by the outcome.
    QString message() { return m_window->findChild<QLabel *>(QStringLiteral("lblMsg"))->text(); }
    bool logsIn(const QString &password);

    AppFixture *m_app = nullptr;
    TfrmEditPassword *m_window = nullptr;
};

void EditPasswordFrmTest::init()
{
    m_app = new AppFixture;
    QVERIFY(m_app->db.InsertSQL(QStringLiteral("insert into tb_User (RealName, Password, Power, Status) "
                                               "values ('张三', ?, '普通用户', '有效')"),
                                {{PasswordHash::Hash(QStringLiteral("旧的"))}, {}}));
    // Row 2 because the super administrator already holds ID 1; the third value is the clear text
    // typed at login, not the stored hash.
    m_app->state.CurrentUser = {QStringLiteral("2"), QStringLiteral("张三"), QStringLiteral("旧的"),
                                QStringLiteral("普通用户"), QStringLiteral("有效")};
    m_window = new TfrmEditPassword(m_app->context);
    m_window->show();
    // Waits until the window is on screen so typed keys and clicks reach it.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void EditPasswordFrmTest::cleanup()
{
    delete m_window;
    delete m_app;
}

bool EditPasswordFrmTest::logsIn(const QString &password)
{
    LoginService login(m_app->db, m_app->ini);
    TUser user;
    return login.Login(QStringLiteral("张三"), password, user) == LoginService::Outcome::LoggedIn;
}

void EditPasswordFrmTest::enterChangesThePasswordForTheNextLogin()
{
    QCOMPARE(m_window->windowTitle(), QStringLiteral("修改密码"));
    QCOMPARE(message(), QStringLiteral("提示"));
    for (const char *name : {"edtOldPassword", "edtNewPassword", "edtConfPassword"})
        QCOMPARE(field(name)->echoMode(), QLineEdit::Password);

    // The blank after the old entry and the one before the confirmation are trimmed, so both
    // entries still match.
    type("edtOldPassword", QStringLiteral("旧的 "));
    type("edtNewPassword", QStringLiteral("新的"));
    type("edtConfPassword", QStringLiteral(" 新的"));
    // Return in the confirmation field submits just as the edit button does.
    QTest::keyClick(field("edtConfPassword"), Qt::Key_Return);
    QCOMPARE(message(), QStringLiteral("提示: 修改成功，下次登录生效"));
    QVERIFY(!logsIn(QStringLiteral("旧的")));
    QVERIFY(logsIn(QStringLiteral("新的")));
    // The logged-in record is left alone; the new password counts only from the next login, and
    // the window stays open.
    QCOMPARE(m_app->state.CurrentUser.Realname, QStringLiteral("张三"));
    QVERIFY(m_window->isVisible());
}

void EditPasswordFrmTest::wrongOldPasswordAndDifferentNewEntriesChangeNothing()
{
    auto *edit = m_window->findChild<QPushButton *>(QStringLiteral("btnEdit"));
    type("edtOldPassword", QStringLiteral("错的"));
    type("edtNewPassword", QStringLiteral("a"));
    type("edtConfPassword", QStringLiteral("b"));
    // Both checks would fail here, but only the old-password message shows, so the old password is
    // checked first.
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(message(), QStringLiteral("提示: 旧密码不正确"));

    type("edtOldPassword", QStringLiteral("旧的"));
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(message(), QStringLiteral("提示: 两次输入的新密码不相同"));
    QVERIFY(logsIn(QStringLiteral("旧的")));
}

void EditPasswordFrmTest::entriesStayWhenShownAgain()
{
    type("edtOldPassword", QStringLiteral("x"));
    QTest::mouseClick(m_window->findChild<QPushButton *>(QStringLiteral("btnClose")), Qt::LeftButton);
    // Closing hides the window rather than clearing it, so the typed entry is still there when it
    // is shown again; Escape hides it as well.
    QVERIFY(!m_window->isVisible());
    m_window->show();
    QCOMPARE(field("edtOldPassword")->text(), QStringLiteral("x"));
    QTest::keyClick(m_window, Qt::Key_Escape);
    QVERIFY(!m_window->isVisible());
}

QTEST_MAIN(EditPasswordFrmTest)
#include "EditPasswordFrmTest.moc"

void EditPasswordFrmTest::passwordsShowAsAsterisks()
{
    for (const char *name : {"edtOldPassword", "edtNewPassword", "edtConfPassword"}) {
        type(name, QStringLiteral("abc"));
        // Each typed character is masked, so three characters display as three asterisks.
        QCOMPARE(field(name)->displayText(), QStringLiteral("***"));
    }
}
