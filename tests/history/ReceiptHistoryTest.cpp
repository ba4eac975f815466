/*
 * Tests the receipt history logic against a fresh fixture database, with the clock injected as a
 * fixed time so every stamp can be compared exactly. It covers the quick date ranges and the SQL
 * that ListStatement builds, run here with its bound arguments. That SQL's date bounds and status
 * are also recorded in the shared CurrentReceipt state. Voiding, revalidating and deleting act on
 * the receipt number held in that same state. Deleting is allowed for an administrator only.
 */
#include "history/ReceiptHistory.h"
#include "AppFixture.h"

#include <QTest>

class ReceiptHistoryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void quickDateRanges_data();
    void quickDateRanges();
    void listHoldsWholeDaysOutsideTheRecycleBin();
    void statusFilterAndRecordedBounds();
    void voidingAndRevalidating();
    void voidingBeforeAnyClickChangesNothing();
    void deletingNeedsAnAdministrator();
    void deleteAllStampsEveryRow();
    void storedIndexesOutOfRangeFallBack();

private:
    void addReceipt(const QString &number, const QString &date, const QVariant &isDeleted = {},
                    const QString &status = QStringLiteral("有效"));
    QStringList listed(const ReceiptHistory::Filter &filter);

    AppFixture *m_app = nullptr;
    ReceiptHistory *m_history = nullptr;
    // Fixed clock returned by the lambda given to ReceiptHistory in init, so VoidDate and
    // DeleteTime are always 2019-03-11 14:05:09.
    QDateTime m_now = QDateTime(QDate(2019, 3, 11), QTime(14, 5, 9));
};

void ReceiptHistoryTest::init()
{
    m_app = new AppFixture;
    // Tests start as an administrator; the permission test switches users.
    m_app->SetCurrentUser(QStringLiteral("经理"), QStringLiteral("管理员"));
    m_history = new ReceiptHistory(m_app->db, m_app->state, [this] { return m_now; });
}

void ReceiptHistoryTest::cleanup()
{
    delete m_history;
    delete m_app;
}

// Inserts one row with bound values. The default empty QVariant stores a NULL IsDeleted, and the
// default status is the valid one.
void ReceiptHistoryTest::addReceipt(const QString &number, const QString &date, const QVariant &isDeleted,
                                    const QString &status)
{
    QVERIFY(m_app->db.InsertSQL(
        QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, IsDeleted, Status) values (?, ?, ?, ?)"),
        {{number, date, isDeleted, status}, {}}));
}

// Runs the statement ListStatement builds with the arguments it fills in, and returns the
// ReceiptNO column in result order. ListStatement also writes into CurrentReceipt.
QStringList ReceiptHistoryTest::listed(const ReceiptHistory::Filter &filter)
{
    SqlArgs args;
    const QString sql = ReceiptHistory::ListStatement(filter, m_app->state.CurrentReceipt, &args);
    QueryResult query;
    m_app->db.GetQuery(query, sql, args);
    QStringList numbers;
    for (int r = 0; r < query.recordCount(); ++r)
        numbers.append(query.text(r, QStringLiteral("ReceiptNO")));
    return numbers;
}

void ReceiptHistoryTest::quickDateRanges_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("begin");
    QTest::addColumn<QDate>("end");
    // Index 1 is today, 2 this month and 3 last month; the begin and end dates are both inclusive.
    QTest::newRow("今天") << 1 << QDate(2019, 3, 11) << QDate(2019, 3, 11) << QDate(2019, 3, 11);
    QTest::newRow("本月") << 2 << QDate(2019, 2, 11) << QDate(2019, 2, 1) << QDate(2019, 2, 28);
    // February 2020 ends on the 29th.
    QTest::newRow("本月 in a leap year") << 2 << QDate(2020, 2, 29) << QDate(2020, 2, 1) << QDate(2020, 2, 29);
    QTest::newRow("上月") << 3 << QDate(2019, 3, 31) << QDate(2019, 2, 1) << QDate(2019, 2, 28);
    // Last month from January crosses into December of the previous year.
    QTest::newRow("上月 in January") << 3 << QDate(2019, 1, 15) << QDate(2018, 12, 1) << QDate(2018, 12, 31);
}

void ReceiptHistoryTest::quickDateRanges()
{
    QFETCH(int, index);
    QFETCH(QDate, today);
    QFETCH(QDate, begin);
    QFETCH(QDate, end);
    const ReceiptHistory::DateRange range = ReceiptHistory::QuickDateRange(index, today);
    QCOMPARE(range.begin, begin);
    QCOMPARE(range.end, end);
}

// B and C sit on the first and last second of 2019-03-11 and must be included, while A and D, one
// second outside, must not. E (IsDeleted 1) is hidden, while F (0) and the NULL rows are shown.
void ReceiptHistoryTest::listHoldsWholeDaysOutsideTheRecycleBin()
{
    addReceipt(QStringLiteral("A"), QStringLiteral("2019-03-10 23:59:59"));
    addReceipt(QStringLiteral("B"), QStringLiteral("2019-03-11 00:00:00"));
    addReceipt(QStringLiteral("C"), QStringLiteral("2019-03-11 23:59:59"));
    addReceipt(QStringLiteral("D"), QStringLiteral("2019-03-12 00:00:00"));
    addReceipt(QStringLiteral("E"), QStringLiteral("2019-03-11 12:00:00"), 1);
    addReceipt(QStringLiteral("F"), QStringLiteral("2019-03-11 12:00:00"), 0);

    ReceiptHistory::Filter all;
    // Rows come out in insertion order, newest first, and not by ReceiptDate: F is listed before D
    // although D's date is later.
    QCOMPARE(listed(all), QStringList({QStringLiteral("F"), QStringLiteral("D"), QStringLiteral("C"),
                                       QStringLiteral("B"), QStringLiteral("A")})); // newest first, E in the bin

    ReceiptHistory::Filter today;
    today.quickSelect = ReceiptHistory::Today;
    today.begin = today.end = QDate(2019, 3, 11);
    QCOMPARE(listed(today), QStringList({QStringLiteral("F"), QStringLiteral("C"), QStringLiteral("B")}));
}

void ReceiptHistoryTest::statusFilterAndRecordedBounds()
{
    addReceipt(QStringLiteral("V"), QStringLiteral("2019-03-01 08:00:00"), {}, QStringLiteral("作废"));
    addReceipt(QStringLiteral("OK"), QStringLiteral("2019-03-01 09:00:00"));
    ReceiptHistory::Filter filter;
    filter.quickSelect = ReceiptHistory::ThisMonth;
    filter.begin = QDate(2019, 3, 1);
    filter.end = QDate(2019, 3, 31);
    filter.status = ReceiptHistory::Void;
    filter.statusText = QStringLiteral("作废");
    QCOMPARE(listed(filter), QStringList(QStringLiteral("V")));
    // The bounds are stored as quoted SQL literals that cover whole days, from 00:00:00 to
    // 23:59:59.
    QCOMPARE(m_app->state.CurrentReceipt.BeginDate, QStringLiteral("'2019-03-01 00:00:00'"));
    QCOMPARE(m_app->state.CurrentReceipt.EndDate, QStringLiteral("'2019-03-31 23:59:59'"));
    QCOMPARE(m_app->state.CurrentReceipt.Status, QStringLiteral("作废"));
}

void ReceiptHistoryTest::voidingAndRevalidating()
{
    addReceipt(QStringLiteral("0001"), QStringLiteral("2019-03-01 08:00:00"));
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("0001");
    // Voiding stamps VoidDate from the injected clock, and revalidating sets VoidDate back to
    // NULL.
    QCOMPARE(m_history->SetStatus(false), ReceiptHistory::Outcome::Done);
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select Status || '|' || VoidDate from tb_ReceiptMain")),
             QStringList(QStringLiteral("作废|2019-03-11 14:05:09")));
    QCOMPARE(m_history->SetStatus(true), ReceiptHistory::Outcome::Done);
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select Status || '|' || IfNull(VoidDate, 'null') "
                                                     "from tb_ReceiptMain")),
             QStringList(QStringLiteral("有效|null")));
}

void ReceiptHistoryTest::voidingBeforeAnyClickChangesNothing()
{
    addReceipt(QStringLiteral("0001"), QStringLiteral("2019-03-01 08:00:00"));
    // A number made only of spaces counts as no receipt chosen, so no row is updated.
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("  ");
    QCOMPARE(m_history->SetStatus(false), ReceiptHistory::Outcome::NoReceipt);
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select Status from tb_ReceiptMain")),
             QStringList(QStringLiteral("有效")));
}

void ReceiptHistoryTest::deletingNeedsAnAdministrator()
{
    addReceipt(QStringLiteral("0001"), QStringLiteral("2019-03-01 08:00:00"));
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("0001");
    // An ordinary user is refused all three deletions, and the main row and detail row both stay
    // as they were.
    m_app->SetCurrentUser(QStringLiteral("小王"), QStringLiteral("普通用户"));
    QCOMPARE(m_history->DeleteReceiptBySelect(), ReceiptHistory::Outcome::NotPermitted);
    QCOMPARE(m_history->DeleteAllReceipt(), ReceiptHistory::Outcome::NotPermitted);
    QVERIFY(m_app->db.InsertSQL(QStringLiteral("insert into tb_ReceiptDetail ([index], ReceiptNO, Years, Name) "
                                               "values (1, '0001', '成人', '甲')")));
    QCOMPARE(m_history->DeleteReceiptDetailForEdit(), ReceiptHistory::Outcome::NotPermitted);
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select IfNull(IsDeleted, 0) from tb_ReceiptMain")),
             QStringList(QStringLiteral("0")));
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select count(*) from tb_ReceiptDetail")),
             QStringList(QStringLiteral("1")));

    m_app->SetCurrentUser(QStringLiteral("经理"), QStringLiteral("管理员"));
    // As administrator the delete is a soft delete: it sets IsDeleted, DeleteTime and Deleter
    // rather than removing the row.
    QCOMPARE(m_history->DeleteReceiptBySelect(), ReceiptHistory::Outcome::Done);
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select IsDeleted || '|' || DeleteTime || '|' || Deleter "
                                                     "from tb_ReceiptMain")),
             QStringList(QStringLiteral("1|2019-03-11 14:05:09|经理")));
}

void ReceiptHistoryTest::deleteAllStampsEveryRow()
{
    addReceipt(QStringLiteral("0001"), QStringLiteral("2019-03-01 08:00:00"));
    addReceipt(QStringLiteral("0002"), QStringLiteral("2019-03-01 09:00:00"), 1);
    // 0002 is already in the bin with an older stamp; deleting all overwrites it with the current
    // time and user.
    QVERIFY(m_app->db.UpdateSQL(QStringLiteral("update tb_ReceiptMain set DeleteTime = '2019-01-01 00:00:00', "
                                               "Deleter = '旧' where ReceiptNO = '0002'")));
    QCOMPARE(m_history->DeleteAllReceipt(), ReceiptHistory::Outcome::Done);
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select IsDeleted || '|' || DeleteTime || '|' || Deleter "
                                                     "from tb_ReceiptMain order by id")),
             QStringList({QStringLiteral("1|2019-03-11 14:05:09|经理"), QStringLiteral("1|2019-03-11 14:05:09|经理")}));
}

void ReceiptHistoryTest::storedIndexesOutOfRangeFallBack()
{
    // An index below the count is kept, while one equal to the count or negative falls back to 0.
    QCOMPARE(ReceiptHistory::ValidIndex(2, 3), 2);
    QCOMPARE(ReceiptHistory::ValidIndex(3, 3), 0);
    QCOMPARE(ReceiptHistory::ValidIndex(-1, 4), 0);
}

QTEST_GUILESS_MAIN(ReceiptHistoryTest)
#include "ReceiptHistoryTest.moc"
