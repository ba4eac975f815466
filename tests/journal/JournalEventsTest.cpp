/*
 * Checks that each business action adds exactly the expected row to tb_Journal and that the
 * journal chain still verifies afterward. The actions are saving, editing, voiding, binning,
 * restoring, purging and printing receipts, plus exporting, user admin, password and numbering
 * changes, and logins. init builds a fresh fixture, numbering and saver for every case and issues
 * receipt 201903110001, so each case starts with one journal row. The data-driven case runs a Step
 * lambda against those shared objects, then reads only rows whose Seq is above the maximum taken
 * just before it. A second case checks that failed changes add nothing, and cleanup tears
 * everything down.
 */
#include "AppFixture.h"
#include "history/ReceiptHistory.h"
#include "history/ReceiptPrinting.h"
#include "history/RecycleBin.h"
#include "journal/ExportJournal.h"
#include "journal/Journal.h"
#include "journal/JournalVerifier.h"
#include "receipts/ReceiptNumbering.h"
#include "receipts/ReceiptSaver.h"
#include "users/LoginService.h"
#include "users/PasswordChange.h"
#include "users/UserAdmin.h"

#include <QFile>
#include <QTest>

#include <functional>

// Every business event leaves exactly one journal row (or one per receipt it concerns) naming the
// user, the event, the receipt and what changed; the chain verifies after each of them.
class JournalEventsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void eachEventLeavesItsRow_data();
    void eachEventLeavesItsRow();
    void aFailedChangeLeavesNoRow();

private:
    // One journal row as rowsAfter reads it, with fields in the same order as its select list.
    struct Row
    {
        QString user, event, receiptNo, details, desk;
    };
    // Returns rows with Seq strictly greater than seq, in Seq order, so passing lastSeq() taken
    // before a step yields just that step's rows.
    QList<Row> rowsAfter(qint64 seq);
    // Highest Seq in tb_Journal, or 0 when the table is empty.
    qint64 lastSeq();

    // Created in init and deleted in cleanup for every test function, so no journal rows carry
    // over between cases.
    AppFixture *m_app = nullptr;
    ReceiptNumbering *m_numbering = nullptr;
    ReceiptSaver *m_saver = nullptr;
    // Clock read by the numbering through a lambda capturing this, so the numbering always sees
    // the current value of this field.
    QDateTime m_now;
};

namespace {

// Prefix pairs for the MaintenanceCode in the purge case; together with that case's fixed clock
// they make kRightCode the accepted code.
const std::array<MaintenanceCode::PrefixPair, 3> kPrefixes = {{
    {QStringLiteral("11"), QStringLiteral("22")},
    {QStringLiteral("33"), QStringLiteral("44")},
    {QStringLiteral("55"), QStringLiteral("66")},
}};
const QString kRightCode = QStringLiteral("22113091"); // for 2019-03-11

// Builds a complete receipt form dated 2019-03-11 for one adult at 580, so only the actual amount
// and the first guest's name vary between calls; the modified case diffs exactly those two.
ReceiptForm Form(const QString &realTotal, const QString &guest)
{
    ReceiptForm form;
    form.ReceiptDate = QDate(2019, 3, 11);
    form.ReceiptTime = QTime(9, 30);
    form.Destination = QStringLiteral("桂林阳朔漓江三日游");
    form.StartDate = QDate(2019, 3, 12);
    form.StartTime = QTime(7, 0);
    form.Bus = QStringLiteral("火车站广场");
    form.AdultPrice = QStringLiteral("580");
    form.ChildPrice = QStringLiteral("290");
    form.Grouptype = QStringLiteral("散客随团");
    form.MainName = QStringLiteral("张三");
    form.MainPhone = QStringLiteral("13900000000");
    form.AdultCount = QStringLiteral("1");
    form.ChildCount = QStringLiteral("0");
    form.Total = QStringLiteral("580");
    form.RealTotal = realTotal;
    form.Paytype = QStringLiteral("现金");
    form.Guests.at(0) = {QStringLiteral("成人"), guest, QStringLiteral("13800000000"), QString(), QString()};
    return form;
}

using Step = std::function<void(AppFixture &, ReceiptSaver &, ReceiptNumbering &)>;

} // namespace

// Lets QTest keep a Step lambda in a data column, which it stores as a QVariant.
Q_DECLARE_METATYPE(Step)

void JournalEventsTest::init()
{
    m_app = new AppFixture;
    // Fixed at 2019-03-11 09:30 so generated numbers are predictable, as in 201903110001 below.
    m_now = QDateTime(QDate(2019, 3, 11), QTime(9, 30));
    m_app->SetCurrentUser(QStringLiteral("超级管理员"), StoredText::PowerSuper);
    m_numbering = new ReceiptNumbering(m_app->db, m_app->state.ReceiptNo, [this] { return m_now; });
    // The scheme must be loaded before GetNewReceiptNO is called.
    QVERIFY(m_numbering->LoadScheme());
    m_saver = new ReceiptSaver(m_app->db, m_app->state, *m_numbering);
    // One receipt issued before each case, which the cases then act on.
    m_app->state.CurrentReceipt.ReceiptNO = m_numbering->GetNewReceiptNO();
    const ReceiptSaver::Result saved = m_saver->SaveNew(Form(QStringLiteral("580"), QStringLiteral("李四")));
    QCOMPARE(saved.outcome, ReceiptSaver::Outcome::Saved);
    // The first number issued under the loaded scheme on the fixed date ends in 0001; every case's
    // receipt-number expectation builds on this.
    QCOMPARE(saved.savedNumber, QStringLiteral("201903110001"));
}

void JournalEventsTest::cleanup()
{
    // The exported case attaches ExportJournal to the fixture's database statically, so it is
    // detached before that database is deleted.
    ExportJournal::Detach();
    // Saver and numbering were built on the fixture's db, so they go before the fixture itself.
    delete m_saver;
    delete m_numbering;
    delete m_app;
    m_saver = nullptr;
    m_numbering = nullptr;
    m_app = nullptr;
}

qint64 JournalEventsTest::lastSeq()
{
    // IfNull turns the empty-table case into 0, so rowsAfter(lastSeq()) still works on an empty
    // journal.
    return m_app->db.GetFirstColumn(QStringLiteral("select IfNull(max(Seq), 0) from tb_Journal")).value(0).toLongLong();
}

QList<JournalEventsTest::Row> JournalEventsTest::rowsAfter(qint64 seq)
{
    QueryResult result;
    m_app->db.GetQuery(result,
                       QStringLiteral("select UserName, Event, ReceiptNO, Details, Desk from tb_Journal where Seq > ? "
                                      "order by Seq"),
                       {{seq}, {}});
    QList<Row> rows;
    for (int r = 0; r < result.recordCount(); ++r)
        rows.append({result.text(r, 0), result.text(r, 1), result.text(r, 2), result.text(r, 3), result.text(r, 4)});
    return rows;
}

void JournalEventsTest::eachEventLeavesItsRow_data()
{
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("receiptNo");
    // Substrings that must each appear in Details, not its full text; an empty list checks
    // nothing.
    QTest::addColumn<QStringList>("detailsHold");
    // The receipt issued in init, which most cases act on.
    const QString number = QStringLiteral("201903110001");
    const QString super = QStringLiteral("超级管理员");

    // Init already used 0001, so this save takes 201903110002, and its row must mention the new
    // amount 600.
    QTest::newRow("issued") << Step([](AppFixture &app, ReceiptSaver &saver, ReceiptNumbering &numbering) {
        app.state.CurrentReceipt.ReceiptNO = numbering.GetNewReceiptNO();
        QCOMPARE(saver.SaveNew(Form(QStringLiteral("600"), QStringLiteral("王五"))).outcome,
                 ReceiptSaver::Outcome::Saved);
    }) << super << JournalEvent::ReceiptIssued
                            << QStringLiteral("201903110002") << QStringList{QStringLiteral("600")};
    // Edits the init receipt from 580 to 550.50 and swaps the first guest; the details list each
    // changed field as old → new.
    QTest::newRow("modified") << Step([number](AppFixture &, ReceiptSaver &saver, ReceiptNumbering &) {
        QCOMPARE(saver.SaveEdit(Form(QStringLiteral("550.50"), QStringLiteral("赵六")), number).outcome,
                 ReceiptSaver::Outcome::Saved);
    }) << super << JournalEvent::ReceiptModified
                              << number
                              << QStringList{
                                     QStringLiteral("实收金额：580 → 550.50"),
                                     QStringLiteral("游客1：成人 李四 13800000000   → 成人 赵六 13800000000  ")};
    // SetStatus acts on state.CurrentReceipt.ReceiptNO, which the test method pins to the init
    // receipt before running the step.
    QTest::newRow("voided") << Step([](AppFixture &app, ReceiptSaver &, ReceiptNumbering &) {
        QCOMPARE(ReceiptHistory(app.db, app.state).SetStatus(false), ReceiptHistory::Outcome::Done);
    }) << super << JournalEvent::ReceiptVoided
                            << number << QStringList();
    QTest::newRow("made valid") << Step([](AppFixture &app, ReceiptSaver &, ReceiptNumbering &) {
        QCOMPARE(ReceiptHistory(app.db, app.state).SetStatus(true), ReceiptHistory::Outcome::Done);
    }) << super << JournalEvent::ReceiptMadeValid
                                << number << QStringList();
    QTest::newRow("to the bin") << Step([](AppFixture &app, ReceiptSaver &, ReceiptNumbering &) {
        QCOMPARE(ReceiptHistory(app.db, app.state).DeleteReceiptBySelect(), ReceiptHistory::Outcome::Done);
    }) << super << JournalEvent::ReceiptToRecycleBin
                                << number << QStringList();
    QTest::newRow("restored") << Step([](AppFixture &app, ReceiptSaver &, ReceiptNumbering &) {
        // Marks the receipt deleted directly so Restore finds it in the bin; ActAs sets the user
        // the journal row names.
        QVERIFY(app.db.ExecSQL(QStringLiteral("update tb_ReceiptMain set IsDeleted = 1")));
        RecycleBin bin(app.db);
        bin.ActAs(app.state.CurrentUser);
        QCOMPARE(bin.Restore(app.db.GetFirstColumn(QStringLiteral("select id from tb_ReceiptMain"))),
                 RecycleBin::Outcome::Done);
    }) << super << JournalEvent::ReceiptRestored
                              << number << QStringList();
    QTest::newRow("purged") << Step([](AppFixture &app, ReceiptSaver &, ReceiptNumbering &) {
        QVERIFY(app.db.ExecSQL(QStringLiteral("update tb_ReceiptMain set IsDeleted = 1")));
        // Uses the same fixed clock and kPrefixes as the constants above, so kRightCode passes the
        // maintenance check.
        RecycleBin bin(app.db, MaintenanceCode([] { return QDateTime(QDate(2019, 3, 11), QTime(9, 30)); }, kPrefixes));
        bin.ActAs(app.state.CurrentUser);
        QCOMPARE(bin.Purge(app.db.GetFirstColumn(QStringLiteral("select id from tb_ReceiptMain")), kRightCode,
                           [](int) { return true; }),
                 RecycleBin::Outcome::Done);
    }) << super << JournalEvent::ReceiptPurged
                            << number << QStringList();
    QTest::newRow("printed") << Step([](AppFixture &app, ReceiptSaver &, ReceiptNumbering &) {
        // An empty template file is enough for the template dir listing to include 收据A for
        // ChooseTemplate to pick.
        QFile file(app.folder.paths().templateDir() + QStringLiteral("/收据A.fr3"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        ReceiptPrinting printing(app.db, app.state, app.ini, app.folder.paths());
        printing.RefreshTemplateIndex(static_cast<int>(printing.TemplateNames().size()));
        printing.ChooseTemplate(static_cast<int>(printing.TemplateNames().indexOf(QStringLiteral("收据A"))));
        // The receipt has never been printed, so this counts as a first print and is logged with
        // the chosen template name.
        QVERIFY(printing.CountPrint());
    }) << super << JournalEvent::ReceiptPrinted
                             << number << QStringList{QStringLiteral("模板：收据A")};
    QTest::newRow("reprinted") << Step([](AppFixture &app, ReceiptSaver &, ReceiptNumbering &) {
        // Setting PrintTimes to 1 turns the next count into a reprint; no template is chosen here,
        // so only the empty template label is expected.
        QVERIFY(app.db.ExecSQL(QStringLiteral("update tb_ReceiptMain set PrintTimes = 1")));
        ReceiptPrinting printing(app.db, app.state, app.ini, app.folder.paths());
        QVERIFY(printing.CountPrint());
    }) << super << JournalEvent::ReceiptReprinted
                               << number << QStringList{QStringLiteral("模板：")};
    QTest::newRow("exported") << Step([](AppFixture &app, ReceiptSaver &, ReceiptNumbering &) {
        ExportJournal::Attach(app.db, app.state.CurrentUser);
        // Logged without a receipt number; the details carry the row count 12 and the file name
        // without its directory.
        ExportJournal::Record(QStringLiteral("单据列表"), QStringLiteral("/tmp/单据列表.xls"), 12);
    }) << super << JournalEvent::Exported
                              << QString() << QStringList{QStringLiteral("单据列表：12 行，文件 单据列表.xls")};
    QTest::newRow("user added") << Step([](AppFixture &app, ReceiptSaver &, ReceiptNumbering &) {
        QCOMPARE(UserAdmin(app.db, app.state.CurrentUser)
                     .Add({QStringLiteral("小王"), QStringLiteral("1"), QStringLiteral("1"), StoredText::PowerUser,
                           StoredText::UserActive}),
                 UserAdmin::Outcome::Done);
    }) << super << JournalEvent::UserAdded
                                << QString() << QStringList{QStringLiteral("用户：小王，权限：普通用户，状态：有效")};
    QTest::newRow("user changed") << Step([](AppFixture &app, ReceiptSaver &, ReceiptNumbering &) {
        // Inserts an ordinary active user directly, so Edit has an existing row whose power
        // changes from 普通用户 to 管理员.
        QVERIFY(app.db.ExecSQL(QStringLiteral("insert into tb_User (RealName, Password, Power, Status) "
                                              "values ('小王', '', '普通用户', '有效')")));
        const QString id =
            app.db.GetFirstColumn(QStringLiteral("select ID from tb_User where RealName = '小王'")).value(0);
        QCOMPARE(UserAdmin(app.db, app.state.CurrentUser)
                     .Edit(id, {QStringLiteral("小王"), QString(), QString(), StoredText::PowerAdmin,
                                StoredText::UserActive}),
                 UserAdmin::Outcome::Done);
    }) << super << JournalEvent::UserChanged
                                  << QString() << QStringList{QStringLiteral("权限：普通用户 → 管理员")};
    QTest::newRow("user disabled") << Step([](AppFixture &app, ReceiptSaver &, ReceiptNumbering &) {
        // Same starting user as above, but only the status changes, which is logged as
        // UserDisabled rather than UserChanged.
        QVERIFY(app.db.ExecSQL(QStringLiteral("insert into tb_User (RealName, Password, Power, Status) "
                                              "values ('小王', '', '普通用户', '有效')")));
        const QString id =
            app.db.GetFirstColumn(QStringLiteral("select ID from tb_User where RealName = '小王'")).value(0);
        QCOMPARE(UserAdmin(app.db, app.state.CurrentUser)
                     .Edit(id, {QStringLiteral("小王"), QString(), QString(), StoredText::PowerUser,
                                StoredText::UserDisabled}),
                 UserAdmin::Outcome::Done);
    }) << super << JournalEvent::UserDisabled
                                   << QString() << QStringList{QStringLiteral("状态：有效 → 失效")};
    QTest::newRow("password changed") << Step([](AppFixture &app, ReceiptSaver &, ReceiptNumbering &) {
        // PasswordChange works on CurrentUser.Id, so it is filled from tb_User before the call;
        // the old-password field is left empty.
        app.state.CurrentUser.Id =
            app.db.GetFirstColumn(QStringLiteral("select ID from tb_User where RealName = '超级管理员'")).value(0);
        QCOMPARE(PasswordChange(app.db, app.state.CurrentUser)
                     .Change({QString(), QStringLiteral("新密码"), QStringLiteral("新密码")}),
                 PasswordChange::Outcome::Changed);
    }) << super << JournalEvent::PasswordChanged
                                      << QString() << QStringList{QStringLiteral("用户：超级管理员")};
    QTest::newRow("numbering changed") << Step([](AppFixture &app, ReceiptSaver &, ReceiptNumbering &numbering) {
        QString error;
        // Changing the custom text from empty to SK shows up in the details as an old → new pair.
        QCOMPARE(numbering.SaveScheme(
                     app.state.CurrentUser,
                     {QStringLiteral("SK"), QStringLiteral("yyyyMMdd"), QStringLiteral("4"), QStringLiteral("1"), true},
                     &error),
                 ReceiptNumbering::SchemeSave::Saved);
    }) << super << JournalEvent::NumberingChanged
                                       << QString() << QStringList{QStringLiteral("自定义文字： → SK")};
    QTest::newRow("login") << Step([](AppFixture &app, ReceiptSaver &, ReceiptNumbering &) {
        TUser user;
        // The fixture's super user logs in with an empty password, leaving a LoginSucceeded row.
        QCOMPARE(LoginService(app.db, app.ini).Login(QStringLiteral("超级管理员"), QString(), user),
                 LoginService::Outcome::LoggedIn);
    }) << super << JournalEvent::LoginSucceeded
                           << QString() << QStringList();
    QTest::newRow("login failed") << Step([](AppFixture &app, ReceiptSaver &, ReceiptNumbering &) {
        TUser user;
        // A wrong password is rejected but still journaled, naming the user who tried.
        QCOMPARE(LoginService(app.db, app.ini).Login(QStringLiteral("超级管理员"), QStringLiteral("猜的"), user),
                 LoginService::Outcome::Rejected);
    }) << super << JournalEvent::LoginFailed
                                  << QString() << QStringList();
}

void JournalEventsTest::eachEventLeavesItsRow()
{
    QFETCH(Step, step);
    QFETCH(QString, user);
    QFETCH(QString, event);
    QFETCH(QString, receiptNo);
    QFETCH(QStringList, detailsHold);

    // The receipt issued in init is there, with its row.
    const QList<Row> first = rowsAfter(0);
    // Confirms the starting state before the step: just the init receipt's issued row.
    QCOMPARE(first.size(), 1);
    QCOMPARE(first.at(0).event, JournalEvent::ReceiptIssued);
    QCOMPARE(first.at(0).receiptNo, QStringLiteral("201903110001"));

    // Pins the current receipt back to the init receipt before each step, because the steps read
    // it from state.
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("201903110001");
    const qint64 before = lastSeq();
    step(*m_app, *m_saver, *m_numbering);
    const QList<Row> rows = rowsAfter(before);
    // Exactly one new row per step; a second row or none at all fails here.
    QCOMPARE(rows.size(), 1);
    const Row &row = rows.at(0);
    QCOMPARE(row.user, user);
    QCOMPARE(row.event, event);
    QCOMPARE(row.receiptNo, receiptNo);
    QCOMPARE(row.desk, Journal::Desk());
    for (const QString &part : detailsHold)
        QVERIFY2(row.details.contains(part), qPrintable(row.details));

    // The verifier works on a raw connection rather than the db wrapper.
    DbConnection *connection = m_app->db.Connection(QStringLiteral("test"));
    QVERIFY(connection != nullptr);
    const JournalVerifier::Result check = JournalVerifier::Verify(*connection);
    QVERIFY2(check.intact(), qPrintable(check.message));
    // The checked row count must equal the highest Seq, so the verifier walked the whole journal.
    QCOMPARE(check.rows, lastSeq());
    // The purge removed the receipt but not its rows.
    if (event == JournalEvent::ReceiptPurged)
        QCOMPARE(m_app->db
                     .GetFirstColumn(QStringLiteral("select count(*) from tb_Journal where ReceiptNO = ?"),
                                     {{QStringLiteral("201903110001")}, {}})
                     .value(0),
                 QStringLiteral("2"));
}

void JournalEventsTest::aFailedChangeLeavesNoRow()
{
    // An edit of a receipt that is gone fails as a whole: no journal row either.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("delete from tb_ReceiptMain")));
    const qint64 before = lastSeq();
    QCOMPARE(m_saver->SaveEdit(Form(QStringLiteral("1"), QStringLiteral("甲")), QStringLiteral("201903110001")).outcome,
             ReceiptSaver::Outcome::Failed);
    // The failed edit left the journal untouched.
    QCOMPARE(lastSeq(), before);
    // Likewise a status change that finds no receipt.
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("201903110001");
    // A status change that finds no receipt reports Unchanged and writes no row.
    QCOMPARE(ReceiptHistory(m_app->db, m_app->state).SetStatus(false), ReceiptHistory::Outcome::Unchanged);
    QCOMPARE(lastSeq(), before);
}

// Runs the test without a GUI application.
QTEST_GUILESS_MAIN(JournalEventsTest)
#include "JournalEventsTest.moc"
