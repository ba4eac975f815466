/*
 * Drives the journal window through Qt Test as an administrator would. Each test starts from a new
 * AppFixture whose current user is an administrator, an owner widget whose WindowRegistry holds
 * the windows, and six journal rows appended in a fixed order. Tests open the window, find its
 * controls by object name, click them, and read the grid back through listed() as short "Seq event
 * receiptNo" strings. The verification test changes tb_Journal with plain SQL between clicks. It
 * then checks the window's verification result, its label, the prompter's messages and the grid's
 * colours.
 */
#include "journal/JournalFrm.h"
#include "AppFixture.h"
#include "history/ListFrm.h"
#include "journal/Journal.h"
#include "platform/grid/DataGridView.h"
#include "platform/widgets/WindowRegistry.h"
#include "storage/Schema.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

// The journal window driven as an administrator does: narrowing the list, 核验 on a journal
// changed behind the program's back, and a receipt's history from the list's menu.
class JournalFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void filtersByDateUserEventAndReceiptNumber();
    void verifyNamesTheTamperedRowAndHighlightsIt();
    void onlyAdministratorsSeeTheJournal();
    void aReceiptsHistoryOpensFromTheListMenu();

private:
    TfrmJournal *open();
    void append(const QString &user, const QString &event, const QString &receiptNo, const QString &details = {});
    void click(const char *button);
    // The listed rows, top to bottom, as "Seq event receiptNo".
    QStringList listed(TfrmJournal *window) const;

    AppFixture *m_app = nullptr;
    QWidget *m_owner = nullptr;
    WindowRegistry *m_windows = nullptr;
    TfrmJournal *m_window = nullptr;
};

void JournalFrmTest::init()
{
    m_app = new AppFixture;
    // The user is set before any row is appended, so every later Open call is checked against this
    // administrator unless a test switches users.
    m_app->SetCurrentUser(QStringLiteral("经理"), StoredText::PowerAdmin);
    m_owner = new QWidget;
    m_windows = new WindowRegistry(m_owner);
    m_window = nullptr;
    // Appended in this order, the rows get Seq 1 to 6. Seq 1 and 2 issue 0001 and 0002, Seq 3
    // voids 0001, Seq 4 prints 0002, Seq 5 is a login with no receipt number, and Seq 6 voids
    // 0002; the expected lists below are built from these numbers.
    append(QStringLiteral("收银员"), JournalEvent::ReceiptIssued, QStringLiteral("0001"), QStringLiteral("实收 100"));
    append(QStringLiteral("收银员"), JournalEvent::ReceiptIssued, QStringLiteral("0002"), QStringLiteral("实收 200"));
    append(QStringLiteral("经理"), JournalEvent::ReceiptVoided, QStringLiteral("0001"));
    append(QStringLiteral("经理"), JournalEvent::ReceiptPrinted, QStringLiteral("0002"), QStringLiteral("模板 A"));
    append(QStringLiteral("收银员"), JournalEvent::LoginSucceeded, QString());
    append(QStringLiteral("经理"), JournalEvent::ReceiptVoided, QStringLiteral("0002"));
}

void JournalFrmTest::cleanup()
{
    // The registry goes before its owner, and the fixture goes last, so every window is gone
    // before the context it was opened with.
    delete m_windows;
    delete m_owner; // and the windows it owns
    m_windows = nullptr;
    m_owner = nullptr;
    delete m_app;
    m_app = nullptr;
}

// A failing QVERIFY here returns only from this helper, so the caller carries on; Qt Test still
// records the failure.
void JournalFrmTest::append(const QString &user, const QString &event, const QString &receiptNo, const QString &details)
{
    DbConnection *connection = m_app->db.Connection(QStringLiteral("test"));
    QVERIFY(connection != nullptr);
    QVERIFY(Journal::Append(*connection, user, event, receiptNo, details));
}

TfrmJournal *JournalFrmTest::open()
{
    // Open returns nullptr when the current user may not see the journal. A window that does open
    // is waited on until shown, and a window that never shows only logs a warning, so callers test
    // the pointer alone.
    m_window = TfrmJournal::Open(*m_windows, m_app->context);
    if (m_window != nullptr && !QTest::qWaitForWindowExposed(m_window))
        qWarning("journal window not exposed");
    return m_window;
}

void JournalFrmTest::click(const char *button)
{
    // Buttons are found by object name, so a renamed button fails here rather than in the click.
    auto *b = m_window->findChild<QPushButton *>(QString::fromLatin1(button));
    QVERIFY(b != nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
}

QStringList JournalFrmTest::listed(TfrmJournal *window) const
{
    QStringList rows;
    // Columns 0, 4 and 5 are read as Seq, event and receipt number.
    const QAbstractItemModel *model = window->grid()->view()->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        // The trim drops the trailing space a row without a receipt number would leave, so the Seq
        // 5 login reads "5 登录成功".
        rows.append(QStringLiteral("%1 %2 %3")
                        .arg(model->index(r, 0).data().toString(), model->index(r, 4).data().toString(),
                             model->index(r, 5).data().toString())
                        .trimmed());
    }
    return rows;
}

void JournalFrmTest::filtersByDateUserEventAndReceiptNumber()
{
    QVERIFY(open() != nullptr);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("操作日志"));
    // With no filter, all six rows are listed newest first, by descending Seq.
    QCOMPARE(listed(m_window), QStringList({QStringLiteral("6 作废 0002"), QStringLiteral("5 登录成功"),
                                            QStringLiteral("4 打印 0002"), QStringLiteral("3 作废 0001"),
                                            QStringLiteral("2 开单 0002"), QStringLiteral("1 开单 0001")}));

    auto *events = m_window->findChild<QComboBox *>(QStringLiteral("cbbEvent"));
    // The event combo holds every JournalEvent plus one leading entry; index 0 is used further
    // down to stop filtering by event.
    QCOMPARE(events->count(), JournalEvent::All().size() + 1);
    events->setCurrentIndex(events->findText(JournalEvent::ReceiptVoided));
    click("btnQuery");
    QCOMPARE(listed(m_window), QStringList({QStringLiteral("6 作废 0002"), QStringLiteral("3 作废 0001")}));

    auto *number = m_window->findChild<QLineEdit *>(QStringLiteral("edtReceiptNo"));
    QTest::keyClicks(number, QStringLiteral("0001"));
    // The receipt number narrows on top of the event filter: voided and 0001 together leave only
    // Seq 3.
    QTest::keyClick(number, Qt::Key_Return); // Enter lists
    QCOMPARE(listed(m_window), QStringList({QStringLiteral("3 作废 0001")}));

    // Clearing the event filter while keeping 0001 brings back the issue row, Seq 1.
    events->setCurrentIndex(0);
    click("btnQuery");
    QCOMPARE(listed(m_window), QStringList({QStringLiteral("3 作废 0001"), QStringLiteral("1 开单 0001")}));

    number->clear();
    auto *users = m_window->findChild<QComboBox *>(QStringLiteral("cbbUser"));
    QCOMPARE(users->itemText(0), QStringLiteral("全部用户"));
    // Only the rows written by 经理 remain, Seq 6, 4 and 3, because the receipt number field was
    // cleared first.
    users->setCurrentIndex(users->findText(QStringLiteral("经理")));
    click("btnQuery");
    QCOMPARE(listed(m_window), QStringList({QStringLiteral("6 作废 0002"), QStringLiteral("4 打印 0002"),
                                            QStringLiteral("3 作废 0001")}));

    // Dates: every row was written today.
    users->setCurrentIndex(0);
    auto *dated = m_window->findChild<QCheckBox *>(QStringLiteral("chkDate"));
    auto *begin = m_window->findChild<QDateEdit *>(QStringLiteral("dtpBegin"));
    auto *end = m_window->findChild<QDateEdit *>(QStringLiteral("dtpEnd"));
    // The date edits stay disabled until the date check box is ticked.
    QVERIFY(!begin->isEnabled());
    // The click lands 4 pixels from the left edge, on the check box's indicator.
    QTest::mouseClick(dated, Qt::LeftButton, {}, QPoint(4, dated->height() / 2));
    QVERIFY(dated->isChecked());
    QVERIFY(begin->isEnabled());
    // A range ending yesterday excludes every row written today, so the list is empty. Moving the
    // end to today brings back all six rows.
    begin->setDate(QDate::currentDate().addDays(-3));
    end->setDate(QDate::currentDate().addDays(-1));
    click("btnQuery");
    QVERIFY(listed(m_window).isEmpty());
    end->setDate(QDate::currentDate());
    click("btnQuery");
    QCOMPARE(listed(m_window).size(), 6);
    // No filtering step raised a message box.
    QVERIFY(m_app->prompter.shown().isEmpty());
}

void JournalFrmTest::verifyNamesTheTamperedRowAndHighlightsIt()
{
    QVERIFY(open() != nullptr);
    click("btnVerify");
    // On the untouched journal the first check passes. Its message carries the count of 6 and the
    // head, is prompted exactly once, and also appears in lblVerify.
    QVERIFY(m_window->verification().intact());
    const QString intact = m_window->verification().message;
    QVERIFY2(intact.startsWith(QStringLiteral("操作日志核验通过：共 6 条记录，日志头 ")), qPrintable(intact));
    QCOMPARE(m_app->prompter.shownTexts(), QStringList({intact}));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("lblVerify"))->text(), intact);

    // Someone rewrites an amount with plain SQL.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("update tb_Journal set Details = ? where Seq = 2"),
                              SqlArgs{{QStringLiteral("实收 20")}, {}}));
    click("btnVerify");
    QVERIFY(!m_window->verification().intact());
    QCOMPARE(m_window->verification().badSeq, 2);
    const QString message = m_window->verification().message;
    // The failure message names Seq 2 with the row's user, event and receipt number after its
    // time, and it is prompted under the 错误 title.
    QVERIFY2(message.startsWith(QStringLiteral("操作日志核验失败：第 2 条记录（")) &&
                 message.endsWith(QStringLiteral(" 收银员 开单 0002）被修改过")),
             qPrintable(message));
    QCOMPARE(m_app->prompter.shown().last().title, QStringLiteral("错误"));
    QCOMPARE(m_app->prompter.shown().last().text, message);
    // The bad row is highlighted and drawn red; the others are not red.
    DataGridView *grid = m_window->grid();
    // The grid moves its focus to the bad row, by key "2".
    QCOMPARE(grid->focusedKey(), QStringLiteral("2"));
    const QAbstractItemModel *model = grid->view()->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        const bool bad = model->index(r, 0).data().toString() == QLatin1String("2");
        // Column 6 is red for Seq 2 alone; every other row must not be red.
        QCOMPARE(model->index(r, 6).data(Qt::ForegroundRole).value<QColor>() == QColor(Qt::red), bad);
    }

    // A removed row is named by its number even though it cannot be listed.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("update tb_Journal set Details = ? where Seq = 2;"
                                             "delete from tb_Journal where Seq = 4"),
                              SqlArgs{{QStringLiteral("实收 200")}, {}}));
    click("btnVerify");
    QCOMPARE(m_window->verification().message, QStringLiteral("操作日志核验失败：第 4 条记录被删除"));
}

void JournalFrmTest::onlyAdministratorsSeeTheJournal()
{
    // An ordinary user is refused: Open returns nullptr, one refusal text is prompted, and nothing
    // is registered under WindowName.
    m_app->SetCurrentUser(QStringLiteral("收银员"), StoredText::PowerUser);
    QVERIFY(open() == nullptr);
    QCOMPARE(m_app->prompter.shownTexts(), QStringList({QStringLiteral("只有管理员权限才能查看操作日志")}));
    QVERIFY(m_windows->Existing(TfrmJournal::WindowName) == nullptr);

    // A window left open by an administrator refuses a user who logged in after.
    m_app->SetCurrentUser(QStringLiteral("老板"), StoredText::PowerSuper);
    QVERIFY(open() != nullptr);
    QCOMPARE(listed(m_window).size(), 6);
    // The user is switched while the window stays open. The two clicks then add two more texts to
    // the first refusal, and the last of them is the refusal again.
    m_app->SetCurrentUser(QStringLiteral("收银员"), StoredText::PowerUser);
    click("btnVerify");
    click("btnQuery");
    QCOMPARE(m_app->prompter.shownTexts().size(), 3);
    QCOMPARE(m_app->prompter.shownTexts().last(), QStringLiteral("只有管理员权限才能查看操作日志"));
}

void JournalFrmTest::aReceiptsHistoryOpensFromTheListMenu()
{
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Two voided receipts dated today at 08:00 and 09:00 give the list two rows, 0002 first and
    // 0001 second, as the next check expects.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Total) "
                                             "values ('作废', '0001', ?, 100);"
                                             "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Total) "
                                             "values ('作废', '0002', ?, 200)"),
                              SqlArgs{{today + QStringLiteral(" 08:00:00"), today + QStringLiteral(" 09:00:00")}, {}}));
    TfrmList list(m_app->context);
    // The list hands the chosen receipt number to this hook, which opens the journal for that
    // receipt and keeps the window for the checks below.
    list.openReceiptJournal = [this](const QString &receiptNo) {
        m_window = TfrmJournal::OpenForReceipt(*m_windows, m_app->context, receiptNo);
    };
    list.resize(1100, 600);
    list.StartUp();
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    // Right-click the second row (0001, the older one) and choose 单据历史.
    QAbstractItemView *view = list.grid()->view();
    QCOMPARE(view->model()->index(1, 1).data().toString(), QStringLiteral("0001"));
    const QPoint at = view->visualRect(view->model()->index(1, 1)).center();
    // The right click selects the row. The context menu event is then sent to the viewport at the
    // same point so the list opens pmList.
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &menuEvent);
    auto *menu = list.findChild<QMenu *>(QStringLiteral("pmList"));
    // QTRY_VERIFY polls because the popup may become visible only after events are processed.
    QTRY_VERIFY(menu->isVisible());
    QAction *history = list.findChild<QAction *>(QStringLiteral("miReceiptJournal"));
    QVERIFY(history != nullptr);
    QCOMPARE(history->text(), QStringLiteral("单据历史"));
    // The menu is closed and the action is triggered directly, which acts on the row selected by
    // the right click.
    menu->hide();
    history->trigger();

    QVERIFY(m_window != nullptr);
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->findChild<QLineEdit *>(QStringLiteral("edtReceiptNo"))->text(), QStringLiteral("0001"));
    // The journal opens already narrowed to 0001, its number in the field, listing Seq 3 and 1.
    QCOMPARE(listed(m_window), QStringList({QStringLiteral("3 作废 0001"), QStringLiteral("1 开单 0001")}));

    // The same window then shows another receipt, whatever was narrowed before.
    auto *events = m_window->findChild<QComboBox *>(QStringLiteral("cbbEvent"));
    // An event filter is set on purpose, to show that opening for another receipt does not keep
    // it.
    events->setCurrentIndex(events->findText(JournalEvent::ReceiptPrinted));
    // A left click selects the first list row, 0002, and the same action then retargets the open
    // window.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 1)).center());
    history->trigger();
    // All three 0002 rows come back, including the ones that are not prints, so the earlier event
    // filter was dropped.
    QCOMPARE(listed(m_window), QStringList({QStringLiteral("6 作废 0002"), QStringLiteral("4 打印 0002"),
                                            QStringLiteral("2 开单 0002")}));
    QVERIFY(m_app->prompter.shown().isEmpty());
}

QTEST_MAIN(JournalFrmTest)
#include "JournalFrmTest.moc"
