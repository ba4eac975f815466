/*
 * Checks that ReceiptStatistics::Statement builds a select over tb_ReceiptMain with a `?` for
 * every value, that it selects exactly what the conditions written out with quoted values select,
 * and that Collect, Remember and NothingFoundText turn dialog inputs into values, remembered state
 * and a message. init gives every test a new AppFixture and cleanup deletes it, so rows inserted
 * by one test never reach the next. Rows go in through insert. Run passes the statement and its
 * arguments to numbers, which returns the sorted ReceiptNO values, so results compare as plain
 * lists whatever order the database returns.
 */
#include "history/ReceiptStatistics.h"
#include "AppFixture.h"
#include "Texts.h"
#include "storage/SqlText.h"

#include <QTest>

// The statistics statement binds its values; what it selects must be exactly what the written-out
// conditions select, also when every value holds an apostrophe.
class ReceiptStatisticsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void boundStatementSelectsWhatTheLiteralConditionsSelect_data();
    void boundStatementSelectsWhatTheLiteralConditionsSelect();
    void conditionsFollowTheFilterOrder();
    void receiptDateRangeTakesInBothEndDaysWhole();
    void departureDayCoversTheWholeDay();
    void statusAllListsBothAndVoidOnlyVoid();
    void paytypeMustMatchExactly();
    void nothingTickedFindsReceiptsWithoutAMethod();
    void nothingFoundNamesTheFiltersOn();
    void valuesAreCollectedAndRemembered();

private:
    // Writes one receipt through bound parameters, so apostrophes in the values reach the table
    // unchanged; deleted set to 1 puts the receipt in the recycle bin.
    void insert(const QString &number, const QString &date, const QString &destination, const QString &start,
                const QString &group, const QString &paytype, const QString &creator, const QString &remark,
                const QString &status, int deleted = 0);
    // Sorted ReceiptNO list of the rows a statement selects, with args bound to its placeholders.
    QStringList numbers(const QString &sql, const SqlArgs &args = {});
    QStringList run(const ReceiptStatistics::Switches &on, const ReceiptStatistics::Values &values);
    // Builds a Switches with just the listed filter indices turned on.
    static ReceiptStatistics::Switches only(std::initializer_list<int> filters);
    static ReceiptStatistics::Values quotedValues();

    // Owned by the test, created in init and deleted in cleanup.
    AppFixture *m_app = nullptr;
};

void ReceiptStatisticsTest::init()
{
    m_app = new AppFixture;
}

void ReceiptStatisticsTest::cleanup()
{
    delete m_app;
}

void ReceiptStatisticsTest::insert(const QString &number, const QString &date, const QString &destination,
                                   const QString &start, const QString &group, const QString &paytype,
                                   const QString &creator, const QString &remark, const QString &status, int deleted)
{
    // The first brace list fills the ten placeholders in column order, and the second part stays
    // empty. Total is fixed at 10 because these tests only check which rows are selected.
    QVERIFY(m_app->db.InsertSQL(
        QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, Destination, StartDate, Grouptype, "
                       "Paytype, Creator, Remark, Status, IsDeleted, Total) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 10)"),
        {{number, date, destination, start, group, paytype, creator, remark, status, deleted}, {}}));
}

QStringList ReceiptStatisticsTest::numbers(const QString &sql, const SqlArgs &args)
{
    QueryResult rows;
    // A failed query returns one marker entry rather than an empty list, so it can never compare
    // equal to an expected empty result.
    if (!m_app->db.GetQuery(rows, sql, args))
        return {QStringLiteral("query failed")};
    QStringList list;
    for (int r = 0; r < rows.recordCount(); ++r)
        list.append(rows.text(r, QStringLiteral("ReceiptNO")));
    // Sorting makes the comparison independent of the order in which rows come back.
    list.sort();
    return list;
}

QStringList ReceiptStatisticsTest::run(const ReceiptStatistics::Switches &on, const ReceiptStatistics::Values &values)
{
    SqlArgs args;
    // Statement fills args through the pointer, and the same args go on to numbers, so each `?`
    // gets the value Statement put at its position.
    return numbers(ReceiptStatistics::Statement(on, values, &args), args);
}

ReceiptStatistics::Switches ReceiptStatisticsTest::only(std::initializer_list<int> filters)
{
    // The empty braces start every switch off, and each listed index is then set true; a repeated
    // index does no harm.
    ReceiptStatistics::Switches on{};
    for (int filter : filters)
        on.at(static_cast<size_t>(filter)) = true;
    return on;
}

ReceiptStatistics::Values ReceiptStatisticsTest::quotedValues()
{
    // Every text value carries an apostrophe, so a value pasted into the SQL text instead of bound
    // would break or change the statement. begin and end cover the whole of March 2019, and
    // startDate is a bare day.
    ReceiptStatistics::Values v;
    v.begin = QStringLiteral("2019-03-01 00:00:00");
    v.end = QStringLiteral("2019-03-31 23:59:59");
    v.receiptNo = QStringLiteral("NO'1");
    v.destination = QStringLiteral("三亚'五日游");
    v.startDate = QStringLiteral("2019-05-05");
    v.grouptype = QStringLiteral("散客'随团");
    v.paytype = QStringLiteral("现金'、微信");
    v.creator = QStringLiteral("O'Neil");
    v.remark = QStringLiteral("备注'一");
    v.status = QStringLiteral("有'效");
    return v;
}

void ReceiptStatisticsTest::boundStatementSelectsWhatTheLiteralConditionsSelect_data()
{
    using S = ReceiptStatistics;
    // Each row pairs a filter index with the condition that filter should mean, written with
    // QuotedStr around each value; the row names are the filter captions.
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("literal");
    const ReceiptStatistics::Values v = quotedValues();
    const auto q = [](const QString &text) { return QuotedStr(text); };
    QTest::newRow("开单日期") << int(S::ReceiptDate)
                              << QStringLiteral("ReceiptDate >= %1 and ReceiptDate <= %2").arg(q(v.begin), q(v.end));
    QTest::newRow("单据编号") << int(S::ReceiptNO) << QStringLiteral("ReceiptNo = %1").arg(q(v.receiptNo));
    QTest::newRow("旅游线路") << int(S::Destination) << QStringLiteral("Destination = %1").arg(q(v.destination));
    // The departure day is widened to the whole day: 2019-05-05 becomes 2019-05-05 00:00:00 to
    // 2019-05-05 23:59:59, so a 07:30 departure that day is in and 2019-05-04 23:59:59 is out.
    QTest::newRow("出发日期") << int(S::StartDate)
                              << QStringLiteral("StartDate >= %1 and StartDate <= %2")
                                     .arg(q(v.startDate + QStringLiteral(" 00:00:00")),
                                          q(v.startDate + QStringLiteral(" 23:59:59")));
    QTest::newRow("组团方式") << int(S::Grouptype) << QStringLiteral("Grouptype = %1").arg(q(v.grouptype));
    QTest::newRow("收款方式") << int(S::Paytype) << QStringLiteral("Paytype = %1").arg(q(v.paytype));
    QTest::newRow("开单人") << int(S::Creator) << QStringLiteral("Creator = %1").arg(q(v.creator));
    QTest::newRow("收据备注") << int(S::Remark) << QStringLiteral("Remark = %1").arg(q(v.remark));
    QTest::newRow("状态") << int(S::Status) << QStringLiteral("Status = %1").arg(q(v.status));
}

void ReceiptStatisticsTest::boundStatementSelectsWhatTheLiteralConditionsSelect()
{
    QFETCH(int, filter);
    QFETCH(QString, literal);
    const ReceiptStatistics::Values v = quotedValues();
    // One receipt matching every quoted value, others differing in one value each, one in the bin.
    insert(v.receiptNo, QStringLiteral("2019-03-10 10:00:00"), v.destination, QStringLiteral("2019-05-05 07:30:00"),
           v.grouptype, v.paytype, v.creator, v.remark, v.status);
    // Differs from the matching receipt in every value: the apostrophes are dropped, and the
    // receipt and departure dates fall outside both ranges.
    insert(QStringLiteral("NO'2"), QStringLiteral("2019-04-10 10:00:00"), QStringLiteral("三亚"),
           QStringLiteral("2019-05-06 07:30:00"), QStringLiteral("散客随团"), QStringLiteral("现金"),
           QStringLiteral("ONeil"), QStringLiteral("备注一"), QStringLiteral("有效"));
    // Shares the receipt date with the matching receipt, but has a doubled apostrophe in its
    // number, a trailing apostrophe on every text and a departure one second before the day.
    insert(QStringLiteral("NO''1"), QStringLiteral("2019-03-10 10:00:00"), v.destination + QStringLiteral("'"),
           QStringLiteral("2019-05-04 23:59:59"), v.grouptype + QStringLiteral("'"), v.paytype + QStringLiteral("'"),
           v.creator + QStringLiteral("'"), v.remark + QStringLiteral("'"), v.status + QStringLiteral("'"));
    // The server keeps receipt numbers unique, so there its copy differs in the number alone.
    insert(AppFixture::OnServer() ? v.receiptNo + QStringLiteral("-bin") : v.receiptNo,
           QStringLiteral("2019-03-10 10:00:00"), v.destination, QStringLiteral("2019-05-05 07:30:00"), v.grouptype,
           v.paytype, v.creator, v.remark, v.status, 1);

    // Uses the same recycle-bin condition as Statement, so both sides exclude the receipt inserted
    // with deleted = 1.
    const QString literalSql =
        QStringLiteral("select * from tb_ReceiptMain where IfNull(IsDeleted,0) <> 1 and ") + literal;
    const QStringList expected = numbers(literalSql);
    // Guards against both sides being empty, which would let the comparison pass without testing
    // anything.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(run(only({filter}), v), expected);

    // All filters together: the one matching receipt, never its copy in the recycle bin.
    ReceiptStatistics::Switches all{};
    // With every filter on, the neighbour that shares the receipt date fails on its number and
    // texts, and the bin copy fails on IsDeleted.
    all.fill(true);
    QCOMPARE(run(all, v), QStringList(v.receiptNo));
}

void ReceiptStatisticsTest::conditionsFollowTheFilterOrder()
{
    ReceiptStatistics::Switches all{};
    all.fill(true);
    SqlArgs args;
    ReceiptStatistics::Values v = quotedValues();
    // With all switches on, Statement should emit every condition, in the order of the filters.
    const QString sql = ReceiptStatistics::Statement(all, v, &args);
    QCOMPARE(sql, QStringLiteral("select *\nfrom tb_ReceiptMain\nwhere IfNull(IsDeleted,0) <> 1\n"
                                 "and ReceiptDate >= ? and ReceiptDate <= ?\nand ReceiptNo = ?\nand Destination = ?\n"
                                 "and StartDate >= ? and StartDate <= ?\nand Grouptype = ?\nand Paytype = ?\n"
                                 "and Creator = ?\nand Remark = ?\nand Status = ?"));
    // Eleven values: two each for the two date ranges, plus one for each of the seven other
    // filters.
    QCOMPARE(args.positional.size(), 11);
    QVERIFY(!sql.contains(QLatin1Char('\''))); // no value is written into the text

    // "全部" adds no status condition; no filter on leaves only the recycle-bin condition.
    v.status = QStringLiteral("全部");
    // A fresh argument holder, so nothing left from the first call is checked here.
    SqlArgs none;
    QVERIFY(!ReceiptStatistics::Statement(all, v, &none).contains(QStringLiteral("Status =")));
    // Empty switches yield only the recycle-bin condition, whatever the values hold.
    QCOMPARE(ReceiptStatistics::Statement({}, v, &none),
             QStringLiteral("select *\nfrom tb_ReceiptMain\nwhere IfNull(IsDeleted,0) <> 1"));
}

void ReceiptStatisticsTest::receiptDateRangeTakesInBothEndDaysWhole()
{
    // A and B sit exactly on the range ends, and C and D are one second outside them. E lies in
    // the bin.
    const QString any = QStringLiteral("x");
    insert(QStringLiteral("A"), QStringLiteral("2019-03-01 00:00:00"), any, any, any, any, any, any, any);
    insert(QStringLiteral("B"), QStringLiteral("2019-03-31 23:59:59"), any, any, any, any, any, any, any);
    insert(QStringLiteral("C"), QStringLiteral("2019-04-01 00:00:00"), any, any, any, any, any, any, any);
    insert(QStringLiteral("D"), QStringLiteral("2019-02-28 23:59:59"), any, any, any, any, any, any, any);
    insert(QStringLiteral("E"), QStringLiteral("2019-03-15 12:00:00"), any, any, any, any, any, any, any, 1);
    // Written with a literal null, because insert always stores an integer; IfNull in the
    // statement treats F's null IsDeleted as not deleted, so F is counted.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, IsDeleted) "
                                             "values ('F', '2019-03-20 12:00:00', null)")));
    ReceiptStatistics::Inputs inputs;
    inputs.begin = QDate(2019, 3, 1);
    inputs.end = QDate(2019, 3, 31);
    // Collect turns the two QDate ends into 00:00:00 of the first day and 23:59:59 of the last,
    // which takes in A and B, plus F.
    QCOMPARE(run(only({ReceiptStatistics::ReceiptDate}), ReceiptStatistics::Collect(inputs)), Texts({"A", "B", "F"}));
}

void ReceiptStatisticsTest::departureDayCoversTheWholeDay()
{
    const QString any = QStringLiteral("x");
    const QString date = QStringLiteral("2019-05-01 10:00:00");
    // A and B fall on the departure day, while C and D miss it by one second on either side.
    insert(QStringLiteral("A"), date, any, QStringLiteral("2019-05-05 07:30:00"), any, any, any, any, any);
    insert(QStringLiteral("B"), date, any, QStringLiteral("2019-05-05 23:59:59"), any, any, any, any, any);
    insert(QStringLiteral("C"), date, any, QStringLiteral("2019-05-06 00:00:00"), any, any, any, any, any);
    insert(QStringLiteral("D"), date, any, QStringLiteral("2019-05-04 23:59:59"), any, any, any, any, any);
    ReceiptStatistics::Inputs inputs;
    inputs.startDate = QDate(2019, 5, 5);
    QCOMPARE(run(only({ReceiptStatistics::StartDate}), ReceiptStatistics::Collect(inputs)), Texts({"A", "B"}));
}

void ReceiptStatisticsTest::statusAllListsBothAndVoidOnlyVoid()
{
    const QString any = QStringLiteral("x");
    insert(QStringLiteral("V"), any, any, any, any, any, any, any, QStringLiteral("有效"));
    insert(QStringLiteral("X"), any, any, any, any, any, any, any, QStringLiteral("作废"));
    ReceiptStatistics::Inputs inputs;
    inputs.status = QStringLiteral("全部");
    const auto on = only({ReceiptStatistics::Status});
    QCOMPARE(run(on, ReceiptStatistics::Collect(inputs)), Texts({"V", "X"}));
    inputs.status = QStringLiteral("作废");
    QCOMPARE(run(on, ReceiptStatistics::Collect(inputs)), Texts({"X"}));
    inputs.status = QStringLiteral("有效");
    QCOMPARE(run(on, ReceiptStatistics::Collect(inputs)), Texts({"V"}));
}

void ReceiptStatisticsTest::paytypeMustMatchExactly()
{
    const QString any = QStringLiteral("x");
    insert(QStringLiteral("A"), any, any, any, any, QStringLiteral("现金、微信"), any, any, any);
    insert(QStringLiteral("B"), any, any, any, any, QStringLiteral("微信、现金"), any, any, any);
    insert(QStringLiteral("C"), any, any, any, any, QStringLiteral("现金"), any, any, any);
    ReceiptStatistics::Inputs inputs;
    inputs.paytype = QStringLiteral("现金、微信");
    const auto on = only({ReceiptStatistics::Paytype});
    QCOMPARE(run(on, ReceiptStatistics::Collect(inputs)), Texts({"A"}));
    inputs.paytype = QStringLiteral(" 现金、微信"); // taken unchanged, so a blank makes it another text
    QCOMPARE(run(on, ReceiptStatistics::Collect(inputs)), QStringList());
}

void ReceiptStatisticsTest::nothingTickedFindsReceiptsWithoutAMethod()
{
    const QString any = QStringLiteral("x");
    insert(QStringLiteral("A"), any, any, any, any, QStringLiteral("请选择"), any, any, any);
    insert(QStringLiteral("B"), any, any, any, any, QString(), any, any, any);
    insert(QStringLiteral("C"), any, any, any, any, QStringLiteral("现金"), any, any, any);
    insert(QStringLiteral("D"), any, any, any, any, QStringLiteral("请选择"), any, any, any, 1);
    // Makes B's Paytype a SQL null for certain, rather than relying on how the bound empty QString
    // is stored.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("update tb_ReceiptMain set Paytype = null where ReceiptNO = 'B'")));
    ReceiptStatistics::Inputs inputs;
    inputs.paytype = QStringLiteral("请选择"); // what the box shows with nothing ticked
    const auto on = only({ReceiptStatistics::Paytype});
    // The placeholder choice must select both the placeholder rows and the null one, but never D
    // in the bin.
    QCOMPARE(run(on, ReceiptStatistics::Collect(inputs)), Texts({"A", "B"}));
    inputs.paytype = QStringLiteral("现金");
    QCOMPARE(run(on, ReceiptStatistics::Collect(inputs)), Texts({"C"}));
}

void ReceiptStatisticsTest::nothingFoundNamesTheFiltersOn()
{
    const QStringList captions =
        Texts({"开单日期", "单据编号", "旅游线路", "出发日期", "组团方式", "收款方式", "开单人", "收据备注", "状态"});
    ReceiptStatistics::Switches every{};
    every.fill(true);
    ReceiptStatistics::Values values;
    values.destination = QStringLiteral("三亚");
    // Only destination is set, yet just 单据编号, 开单人 and 收据备注 carry （空）. So the mark appears only for
    // those text filters when their value is empty, not for the dates, group type, payment method
    // or status.
    QCOMPARE(ReceiptStatistics::NothingFoundText(every, values, captions),
             QStringLiteral("没有找到单据。正在使用的条件：开单日期、单据编号（空）、旅游线路、出发日期、组团方式、"
                            "收款方式、开单人（空）、收据备注（空）、状态。不需要的条件请取消勾选后再统计。"));
    QCOMPARE(ReceiptStatistics::NothingFoundText(only({ReceiptStatistics::Creator}), values, captions),
             QStringLiteral("没有找到单据。正在使用的条件：开单人（空）。不需要的条件请取消勾选后再统计。"));
    // With no filter on there is nothing to report, and the text is empty.
    QCOMPARE(ReceiptStatistics::NothingFoundText({}, values, captions), QString());
}

void ReceiptStatisticsTest::valuesAreCollectedAndRemembered()
{
    ReceiptStatistics::Inputs inputs;
    inputs.begin = QDate(2019, 3, 1);
    inputs.end = QDate(2019, 3, 31);
    inputs.receiptNo = QStringLiteral("  0007 ");
    inputs.destination = QStringLiteral(" 三亚 ");
    inputs.startDate = QDate(2019, 5, 5);
    inputs.joinGroup = false;
    inputs.joinGroupCaption = QStringLiteral("散客随团");
    inputs.ownGroupCaption = QStringLiteral("独立成团");
    inputs.paytype = QStringLiteral(" 现金 ");
    inputs.creator = QStringLiteral(" 张三 ");
    inputs.remark = QStringLiteral(" 备注 ");
    inputs.status = QStringLiteral("作废");
    AppState state;
    state.CurrentReceipt.ReceiptNO = QStringLiteral("clicked in the list");
    ReceiptStatistics::Remember(ReceiptStatistics::Collect(inputs), state);
    QCOMPARE(state.CurrentReceipt.BeginDate, QStringLiteral("2019-03-01 00:00:00"));
    QCOMPARE(state.CurrentReceipt.EndDate, QStringLiteral("2019-03-31 23:59:59"));
    QCOMPARE(state.CurrentReceipt.ReceiptNO, QStringLiteral("0007"));
    QCOMPARE(state.CurrentTour.Destination, QStringLiteral("三亚"));
    QCOMPARE(state.CurrentTour.StartDate, QStringLiteral("2019-05-05"));
    QCOMPARE(state.CurrentReceipt.Grouptype, QStringLiteral("独立成团"));
    QCOMPARE(state.CurrentReceipt.Paytype, QStringLiteral(" 现金 "));
    QCOMPARE(state.CurrentReceipt.Creator, QStringLiteral("张三"));
    QCOMPARE(state.CurrentReceipt.Remark, QStringLiteral("备注"));
    QCOMPARE(state.CurrentReceipt.Status, QStringLiteral("作废"));
}

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_MAIN(ReceiptStatisticsTest)
#include "ReceiptStatisticsTest.moc"
