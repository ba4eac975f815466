/*
 * Drives the user management form TfrmUser through its widgets as a Qt Test suite, checking both
 * what it shows and what it writes to tb_User. Each test slot gets a fresh AppFixture whose
 * database gains the users 经理 and 员工 with hashed passwords, and a new form built from the
 * fixture's context. Helpers find widgets by object name, type into line edits and click buttons
 * and grid rows. They also read back the grid, count the rows in tb_User and check whether a name
 * and password log in through LoginService. Confirmations go through the fixture's prompter, whose
 * answer must be queued before the click that asks.
 */
#include "users/UserFrm.h"
#include "AppFixture.h"
#include "TypeText.h"
#include "users/LoginService.h"
#include "users/PasswordHash.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

class UserFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test slot, so each test starts from its own database and
    // form and no test sees another's edits.
    void init();
    // Deletes the window before the fixture, so the form never outlives the context it was built
    // from.
    void cleanup();

    void opensWithoutSelection();
    void choosingTheSuperAdministratorsPowerIsRefused();
    void superAdministratorRowCanOnlyBeRenamedOrGivenAPassword();
    void addRefusesDifferentConfirmationAndTakenNames();
    void editAndDeleteTheClickedUser();
    void aClerkDisabledAndEnabledAgainKeepsThePassword();
    void clearingAPasswordIsAnExplicitChoice();
    void workingHereNeverChangesWhoIsLoggedIn();
    void ordinaryUserSeesNoUsersAndChangesNothing();
    void passwordsShowAsAsterisks();

private:
    template <typename T>
    T *child(const char *name)
    {
        // Looks up by objectName. A renamed or missing widget stops the whole run through qFatal
        // instead of returning null into a test.
        T *widget = m_window->findChild<T *>(QString::fromLatin1(name));
        if (widget == nullptr)
            qFatal("no child %s", name);
        return widget;
    }
    void click(const char *button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    // Clicks the list row showing `name`.
    void clickRow(const QString &name);
    void type(const char *field, const QString &text)
    {
        // Clearing first makes the typed text replace whatever an earlier step left in the field,
        // rather than append to it.
        auto *edit = child<QLineEdit>(field);
        edit->clear();
        TypeText(edit, text);
    }
    // Waits for the window to be exposed so that later mouse clicks land on laid-out widgets and
    // visible grid cells.
    void open();
    QString message() { return child<QLabel>("lblMsg")->text(); }
    QStringList listed();
    int userCount();
    bool logsIn(const QString &name, const QString &password);

    // Owned here, created in init and deleted in cleanup.
    AppFixture *m_app = nullptr;
    TfrmUser *m_window = nullptr;
};

void UserFrmTest::init()
{
    m_app = new AppFixture;
    // Works as the super administrator, who may manage users. The ordinary-user test overrides
    // this before opening the window.
    m_app->SetCurrentUser(QStringLiteral("超级管理员"), QStringLiteral("超级管理员"));
    QVERIFY(
        m_app->db.InsertSQL(QStringLiteral("insert into tb_User (RealName, Password, Power, Status) values "
                                           "('经理', ?, '管理员', '有效'), ('员工', ?, '普通用户', '有效')"),
                            {{PasswordHash::Hash(QStringLiteral("m")), PasswordHash::Hash(QStringLiteral("e"))}, {}}));
    // Built after the inserts; the list itself is read when the window is shown (see the Esc case
    // in opensWithoutSelection).
    m_window = new TfrmUser(m_app->context);
}

void UserFrmTest::cleanup()
{
    delete m_window;
    delete m_app;
}

void UserFrmTest::open()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void UserFrmTest::clickRow(const QString &name)
{
    auto *grid = child<QTableWidget>("sg");
    // With duplicate names the first match wins, which is why the delete test clicks by hidden ID
    // instead.
    const QList<QTableWidgetItem *> found = grid->findItems(name, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    const QRect cell = grid->visualItemRect(found.first());
    // visualItemRect is in viewport coordinates, so the click is sent to the viewport and not to
    // the table widget itself.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

QStringList UserFrmTest::listed()
{
    auto *grid = child<QTableWidget>("sg");
    QStringList rows;
    // Column 0 holds a row number and columns 2 to 4 name, power and status, so a row reads like
    // "1|员工|普通用户|有效".
    for (int row = 0; row < grid->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < grid->columnCount(); ++column)
            if (column != 1) // the hidden ID
                cells.append(grid->item(row, column)->text());
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

int UserFrmTest::userCount()
{
    // Counts straight from the database, so it shows what was written even when the grid shows
    // nothing, as for an ordinary user.
    return m_app->db.GetFirstColumn(QStringLiteral("select count(*) from tb_User")).value(0).toInt();
}

bool UserFrmTest::logsIn(const QString &name, const QString &password)
{
    // A fresh service on each call checks the stored state at that moment. Only the LoggedIn
    // outcome counts, so a disabled user or a wrong password gives false.
    LoginService login(m_app->db, m_app->ini);
    TUser user;
    return login.Login(name, password, user) == LoginService::Outcome::LoggedIn;
}

void UserFrmTest::opensWithoutSelection()
{
    open();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("用户管理"));
    QCOMPARE(child<QLabel>("lblRules")->text(),
             QStringLiteral("1、只有【超级管理员】权限才能进入到本界面；2、只有【管理员】权限才能修改删除单据"));
    QCOMPARE(child<QGroupBox>("grpList")->title(), QStringLiteral("用户: 3"));
    QCOMPARE(listed(), QStringList({QStringLiteral("1|员工|普通用户|有效"), QStringLiteral("2|经理|管理员|有效"),
                                    QStringLiteral("3|超级管理员|超级管理员|有效")}));
    auto *grid = child<QTableWidget>("sg");
    QVERIFY(grid->isColumnHidden(1));
    QCOMPARE(grid->horizontalHeaderItem(4)->text(), QStringLiteral("状态"));
    QCOMPARE(child<QLineEdit>("edtPassword")->echoMode(), QLineEdit::Password);
    QCOMPARE(child<QLineEdit>("edtConfPassword")->echoMode(), QLineEdit::Password);
    QCOMPARE(message(), QStringLiteral("提示"));
    QCOMPARE(child<QComboBox>("cbbPower")->currentText(), QStringLiteral("普通用户"));
    QCOMPARE(child<QComboBox>("cbbStatus")->currentText(), QStringLiteral("有效"));
    QVERIFY(child<QPushButton>("btnAdd")->isEnabled());
    QVERIFY(!child<QPushButton>("btnEdit")->isEnabled());
    QVERIFY(!child<QPushButton>("btnDelete")->isEnabled());
    QVERIFY(!child<QPushButton>("btnClearPassword")->isEnabled());

    // Esc hides the window; showing it again reloads the list.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QVERIFY(!m_window->isVisible());
    // Deleted behind the form's back. The title dropping from 3 to 2 after reopening shows that
    // showing the window reloads the list.
    QVERIFY(m_app->db.DeleteSQL(QStringLiteral("delete from tb_User where RealName = '员工'")));
    open();
    QCOMPARE(child<QGroupBox>("grpList")->title(), QStringLiteral("用户: 2"));
}

void UserFrmTest::choosingTheSuperAdministratorsPowerIsRefused()
{
    open();
    auto *power = child<QComboBox>("cbbPower");
    power->setFocus();
    // One step down from 普通用户 reaches 管理员, which is accepted silently.
    QTest::keyClick(power, Qt::Key_Down);
    QCOMPARE(power->currentText(), QStringLiteral("管理员"));
    QVERIFY(m_app->prompter.shown().isEmpty());
    QTest::keyClick(power, Qt::Key_Down);
    // The next step lands on 超级管理员, which is refused with a tips prompt and reset to the
    // no-selection default 普通用户.
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("只能存在一个【超级管理员】")));
    QCOMPARE(m_app->prompter.shown().first().title, kTipsTitle);
    QCOMPARE(power->currentText(), QStringLiteral("普通用户"));

    // With an administrator's row clicked it returns to that row's power.
    clickRow(QStringLiteral("经理"));
    QCOMPARE(power->currentText(), QStringLiteral("管理员"));
    QTest::keyClick(power, Qt::Key_Down);
    // With a row selected the refused choice falls back to that row's own power, 管理员, and the
    // prompt count grows to 2.
    QCOMPARE(power->currentText(), QStringLiteral("管理员"));
    QCOMPARE(m_app->prompter.shown().size(), 2);
}

void UserFrmTest::superAdministratorRowCanOnlyBeRenamedOrGivenAPassword()
{
    open();
    clickRow(QStringLiteral("超级管理员"));
    QCOMPARE(child<QLineEdit>("edtRealname")->text(), QStringLiteral("超级管理员"));
    QCOMPARE(child<QComboBox>("cbbPower")->currentText(), QStringLiteral("超级管理员"));
    QVERIFY(!child<QComboBox>("cbbPower")->isEnabled());
    QVERIFY(!child<QComboBox>("cbbStatus")->isEnabled());
    QVERIFY(!child<QPushButton>("btnDelete")->isEnabled());
    QVERIFY(!child<QPushButton>("btnAdd")->isEnabled());
    QVERIFY(child<QPushButton>("btnEdit")->isEnabled());
    QVERIFY(m_app->prompter.shown().isEmpty()); // setting the selector from the row is no choice

    type("edtPassword", QStringLiteral("boss1"));
    // The confirmation differs only by a trailing space and is still accepted. The login check
    // below shows the stored password is boss1.
    type("edtConfPassword", QStringLiteral("boss1 "));
    click("btnEdit");
    QCOMPARE(message(), QStringLiteral("提示: 修改成功"));
    QVERIFY(listed().contains(QStringLiteral("3|超级管理员|超级管理员|有效")));
    // The super administrator logs in with an empty password before this edit (see
    // editAndDeleteTheClickedUser), so failing here proves the password changed.
    QVERIFY(!logsIn(QStringLiteral("超级管理员"), QString()));
    QVERIFY(logsIn(QStringLiteral("超级管理员"), QStringLiteral("boss1")));
    // Back in the no-selection state.
    QVERIFY(child<QLineEdit>("edtPassword")->text().isEmpty());
    QVERIFY(!child<QPushButton>("btnEdit")->isEnabled());
    QVERIFY(child<QComboBox>("cbbPower")->isEnabled());
}

void UserFrmTest::addRefusesDifferentConfirmationAndTakenNames()
{
    open();
    type("edtRealname", QStringLiteral("导游"));
    type("edtPassword", QStringLiteral("abc"));
    type("edtConfPassword", QStringLiteral("abd"));
    click("btnAdd");
    QCOMPARE(message(), QStringLiteral("提示: 两次输入的密码不相同"));
    QCOMPARE(userCount(), 3);

    // The surrounding spaces are dropped before the duplicate check, so " 经理 " is refused as the
    // existing 经理. The confirmation is fixed here so only the name can fail.
    type("edtRealname", QStringLiteral(" 经理 "));
    type("edtConfPassword", QStringLiteral("abc"));
    click("btnAdd");
    QCOMPARE(message(), QStringLiteral("提示: 用户名已存在:经理"));
    QCOMPARE(userCount(), 3);

    // A user without a name could log in by choosing the empty entry.
    for (const QString &blank : {QString(), QStringLiteral("   ")}) {
        type("edtRealname", blank);
        click("btnAdd");
        QCOMPARE(message(), QStringLiteral("提示: 用户名不能为空"));
        QCOMPARE(userCount(), 3);
    }

    type("edtRealname", QStringLiteral("导游"));
    // Index 1 of the status selector is 失效, as the listed row below shows.
    child<QComboBox>("cbbStatus")->setCurrentIndex(1);
    click("btnAdd");
    QCOMPARE(message(), QStringLiteral("提示: 增加成功"));
    QCOMPARE(child<QGroupBox>("grpList")->title(), QStringLiteral("用户: 4"));
    QVERIFY(listed().contains(QStringLiteral("2|导游|普通用户|失效")));
    QVERIFY(child<QLineEdit>("edtRealname")->text().isEmpty());
    // A successful add resets the form: the name is cleared and the status returns to 有效.
    QCOMPARE(child<QComboBox>("cbbStatus")->currentText(), QStringLiteral("有效"));
    // Disabled from the start: listed, but no login.
    QVERIFY(!logsIn(QStringLiteral("导游"), QStringLiteral("abc")));
    // No listed cell may contain a '$' character.
    for (const QString &row : listed())
        QVERIFY(!row.contains(QLatin1Char('$')));
}

void UserFrmTest::editAndDeleteTheClickedUser()
{
    open();
    clickRow(QStringLiteral("员工"));
    QVERIFY(child<QPushButton>("btnDelete")->isEnabled());
    QVERIFY(!child<QPushButton>("btnAdd")->isEnabled());
    // Renaming to a taken name is accepted; empty password fields keep the password.
    type("edtRealname", QStringLiteral("经理"));
    child<QComboBox>("cbbPower")->setCurrentIndex(1);
    click("btnEdit");
    QCOMPARE(message(), QStringLiteral("提示: 修改成功"));
    QCOMPARE(
        listed().count(QStringLiteral("1|经理|管理员|有效")) + listed().count(QStringLiteral("2|经理|管理员|有效")), 2);
    // Both password fields were empty, so the renamed clerk keeps its password e.
    QVERIFY(logsIn(QStringLiteral("经理"), QStringLiteral("e")));
    QVERIFY(!logsIn(QStringLiteral("经理"), QString()));

    // Neither a different confirmation nor an emptied name is written.
    clickRow(QStringLiteral("超级管理员"));
    // The confirmation stays empty, so "x" against "" is a mismatch and the empty password
    // remains.
    type("edtPassword", QStringLiteral("x"));
    click("btnEdit");
    QCOMPARE(message(), QStringLiteral("提示: 两次输入的密码不相同"));
    QVERIFY(logsIn(QStringLiteral("超级管理员"), QString()));
    type("edtPassword", QString());
    type("edtRealname", QStringLiteral(" "));
    click("btnEdit");
    QCOMPARE(message(), QStringLiteral("提示: 用户名不能为空"));
    QVERIFY(listed().contains(QStringLiteral("3|超级管理员|超级管理员|有效")));

    // Deleting asks first, naming the user as stored (not as typed); no leaves everything as it was.
    const QString first = m_app->db.GetFirstColumn(QStringLiteral("select min(ID) from tb_User where ID > 1")).value(0);
    auto *grid = child<QTableWidget>("sg");
    auto clickFirst = [&] {
        for (int row = 0; row < grid->rowCount(); ++row) {
            // Matches on the hidden ID column, then clicks the visible name cell in column 2 of
            // that row.
            if (grid->item(row, 1)->text() == first) {
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  grid->visualItemRect(grid->item(row, 2)).center());
                break;
            }
        }
    };
    clickFirst();
    type("edtRealname", QStringLiteral("别人"));
    // Drops earlier prompts so that shownTexts below holds only the delete confirmation.
    m_app->prompter.clear();
    m_app->prompter.queueAnswer(false);
    click("btnDelete");
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("确定要删除用户【经理】吗？")));
    QCOMPARE(m_app->prompter.shown().constFirst().title, kConfirmTitle);
    // Answering no writes nothing and keeps the row selected, so Delete stays enabled for a second
    // attempt.
    QCOMPARE(userCount(), 3);
    QVERIFY(child<QPushButton>("btnDelete")->isEnabled());

    m_app->prompter.queueAnswer(true);
    click("btnDelete");
    QCOMPARE(message(), QStringLiteral("提示: 删除成功"));
    QCOMPARE(userCount(), 2);
    QCOMPARE(child<QGroupBox>("grpList")->title(), QStringLiteral("用户: 2"));
    // After deleting, the form is back in the no-selection state, where Delete is disabled.
    QVERIFY(!child<QPushButton>("btnDelete")->isEnabled());
}

void UserFrmTest::aClerkDisabledAndEnabledAgainKeepsThePassword()
{
    open();
    for (const int status : {1, 0}) { // 失效, then 有效 again; the password fields stay empty
        // The row is clicked again on each pass because a successful edit returns the form to no
        // selection.
        clickRow(QStringLiteral("员工"));
        child<QComboBox>("cbbStatus")->setCurrentIndex(status);
        click("btnEdit");
        QCOMPARE(message(), QStringLiteral("提示: 修改成功"));
    }
    QVERIFY(listed().contains(QStringLiteral("1|员工|普通用户|有效")));
    QVERIFY(!logsIn(QStringLiteral("员工"), QString()));
    QVERIFY(logsIn(QStringLiteral("员工"), QStringLiteral("e")));
    // Neither status change asked anything through the prompter.
    QVERIFY(m_app->prompter.shown().isEmpty());
}

void UserFrmTest::clearingAPasswordIsAnExplicitChoice()
{
    open();
    clickRow(QStringLiteral("员工"));
    QVERIFY(child<QPushButton>("btnClearPassword")->isEnabled());
    m_app->prompter.queueAnswer(false);
    click("btnClearPassword");
    QCOMPARE(m_app->prompter.shownTexts(),
             QStringList(QStringLiteral("确定要清空用户【员工】的密码吗？清空后该用户登录时不需要密码。")));
    // The prompt is set to default to no.
    QVERIFY(m_app->prompter.shown().constFirst().defaultNo); // it destroys a password
    // Answering no leaves the message at its plain default and keeps the password e.
    QCOMPARE(message(), QStringLiteral("提示"));
    QVERIFY(!logsIn(QStringLiteral("员工"), QString()));

    m_app->prompter.queueAnswer(true);
    click("btnClearPassword");
    QCOMPARE(message(), QStringLiteral("提示: 密码已清空"));
    QVERIFY(logsIn(QStringLiteral("员工"), QString()));
    QVERIFY(!logsIn(QStringLiteral("员工"), QStringLiteral("e")));
    // Clearing the password also ends the selection, which disables the button.
    QVERIFY(!child<QPushButton>("btnClearPassword")->isEnabled());

    // Also for the super administrator, whose row cannot be deleted.
    clickRow(QStringLiteral("超级管理员"));
    QVERIFY(child<QPushButton>("btnClearPassword")->isEnabled());
    QVERIFY(!child<QPushButton>("btnDelete")->isEnabled());
}

void UserFrmTest::workingHereNeverChangesWhoIsLoggedIn()
{
    // Copied before any change, so the comparison below measures what the form's edits did to the
    // session.
    const TUser before = m_app->state.CurrentUser;
    open();
    clickRow(QStringLiteral("员工"));
    // An edit with no changes, followed by a rename of the very user who is logged in.
    click("btnEdit");
    clickRow(QStringLiteral("超级管理员"));
    type("edtRealname", QStringLiteral("老板"));
    click("btnEdit");
    QCOMPARE(message(), QStringLiteral("提示: 修改成功"));
    clickRow(QStringLiteral("经理"));
    m_app->prompter.queueAnswer(true);
    click("btnDelete");
    QCOMPARE(message(), QStringLiteral("提示: 删除成功"));
    const TUser &now = m_app->state.CurrentUser;
    QCOMPARE(now.Id, before.Id);
    QCOMPARE(now.Realname, before.Realname);
    QCOMPARE(now.Power, before.Power);
    QCOMPARE(now.Status, before.Status);
}

void UserFrmTest::ordinaryUserSeesNoUsersAndChangesNothing()
{
    m_app->SetCurrentUser(QStringLiteral("员工"), QStringLiteral("普通用户"));
    open();
    // An ordinary user is shown no rows, while userCount below still finds all 3 in the database.
    QCOMPARE(child<QGroupBox>("grpList")->title(), QStringLiteral("用户: 0"));
    type("edtRealname", QStringLiteral("黑客"));
    click("btnAdd");
    // The add is refused with a permission message, even with a name typed in.
    QCOMPARE(message(), QStringLiteral("提示: 只有【超级管理员】权限才能管理用户"));
    QCOMPARE(userCount(), 3);
}

// Generates main, which runs every private slot listed in the class, passwordsShowAsAsterisks
// included even though it is defined below.
QTEST_MAIN(UserFrmTest)
#include "UserFrmTest.moc"

void UserFrmTest::passwordsShowAsAsterisks()
{
    open();
    for (const char *name : {"edtPassword", "edtConfPassword"}) {
        type(name, QStringLiteral("abc"));
        // The text itself stays abc. displayText returns the masked form, so three characters
        // typed show as three asterisks.
        QCOMPARE(child<QLineEdit>(name)->displayText(), QStringLiteral("***"));
    }
}
