/*
 * Tests the receipt summary, the day close, the gap finder and the bar chart helpers. Each check
 * compares against figures the test works out itself from m_rows, which init fills with sixty
 * receipts inserted by insertRows. When a test removes receipts from the database it removes them
 * from m_rows too, so both sides keep describing the same rows. Money is compared to the cent with
 * SameMoney, because the program and the test may add the same amounts in a different order.
 */
#include "history/ReceiptSummary.h"
#include "AppFixture.h"
#include "Texts.h"
#include "history/DayClose.h"
#include "history/ReceiptStatistics.h"
#include "history/SummaryBars.h"
#include "platform/report/ReportData.h"

#include <QMap>
#include <QTest>

#include <cmath>

// Summaries and the day close, checked against sums the test works out itself from the rows it
// inserted.
class ReceiptSummaryTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void summaryMatchesIndependentSums();
    void summaryFollowsTheFilters();
    void gapsBetweenNumbers_data();
    void gapsBetweenNumbers();
    void dayCloseMatchesIndependentFigures();
    void dayCloseDataForTheTemplate();
    void barsSumWhatDoesNotFitAndShortenLabels();
    void dayCloseCountsNumbersHeldOnOtherDaysAndListsTheBinApart();
    void receiptsWithoutAMethodReadAsSuch();
    void labelsSlantOnlyAsFarAsNeeded_data();
    void labelsSlantOnlyAsFarAsNeeded();

private:
    // Mirror of one inserted receipt, so expected figures are derived without querying the
    // database.
    struct Row
    {
        QString number, date, route, paytype, creator, status;
        double realTotal = 0;
        int printTimes = 0;
        int deleted = 0;
    };
    void insertRows();

    AppFixture *m_app = nullptr;
    QList<Row> m_rows;
};

void ReceiptSummaryTest::init()
{
    m_app = new AppFixture;
    insertRows();
}

void ReceiptSummaryTest::cleanup()
{
    delete m_app;
    m_rows.clear();
}

// Gives three days, 1 to 3 March 2019, twenty receipts each, with routes, methods, clerks, void
// status, amounts, print counts and bin membership varying by index so every grouping has several
// keys.
void ReceiptSummaryTest::insertRows()
{
    const QStringList routes = Texts({"三亚五日游", "桂林'三日游", ""});
    const QStringList paytypes = Texts({"现金", "微信", "现金、微信"});
    const QStringList creators = Texts({"张三", "李四"});
    for (int i = 0; i < 60; ++i) {
        Row row;
        const int day = 1 + i % 3;
        // Day comes from i % 3 and the counter from i / 3 + 1, padded to four digits. For example,
        // i = 16 gives day 2 and counter 6, so SJ201903020006.
        row.number = QStringLiteral("SJ2019030%1%2").arg(day).arg(i / 3 + 1, 4, 10, QLatin1Char('0'));
        row.date = QStringLiteral("2019-03-0%1 %2:15:00").arg(day).arg(8 + i % 10, 2, 10, QLatin1Char('0'));
        // Receipts with i % 3 == 0 cycle through all three routes, including the empty one and the
        // one with an apostrophe; the rest alternate between the first two.
        row.route = routes.at(i % 3 == 0 ? (i / 3) % 3 : i % 2);
        row.paytype = paytypes.at((i / 2) % 3);
        row.creator = creators.at((i / 5) % 2);
        row.status = i % 7 == 3 ? QStringLiteral("作废") : QStringLiteral("有效");
        // For example, i = 16 gives 100.25 * 7 + 1.6 = 703.35, so cents and a tenth both occur.
        row.realTotal = 100.25 * (i % 9) + 0.1 * i;
        row.printTimes = i % 4;
        // Puts i = 5, 16, 27, 38 and 49 in the bin.
        row.deleted = i % 11 == 5 ? 1 : 0;
        QVERIFY(m_app->db.InsertSQL(
            QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, Destination, Paytype, Creator, "
                           "Status, RealTotal, PrintTimes, IsDeleted) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {{row.number, row.date, row.route, row.paytype, row.creator, row.status, row.realTotal, row.printTimes,
              row.deleted},
             {}}));
        m_rows.append(row);
    }
}

namespace {
bool SameMoney(double a, double b)
{
    // Rounds both amounts to whole cents before comparing, so 703.35 and 703.3499999 both become
    // 70335 and count as equal.
    return std::llround(a * 100) == std::llround(b * 100);
}
} // namespace

void ReceiptSummaryTest::summaryMatchesIndependentSums()
{
    SqlArgs args;
    // No switches and default values leave only the recycle-bin condition.
    const QString sql = ReceiptStatistics::Statement({}, {}, &args); // every receipt outside the bin
    ReceiptSummary::Result result;
    QVERIFY(ReceiptSummary::Compute(m_app->db, sql, args, &result));

    QMap<QString, QPair<qint64, double>> expected[ReceiptSummary::DimensionCount];
    qint64 valid = 0, voided = 0;
    double validTotal = 0;
    for (const Row &row : m_rows) {
        if (row.deleted != 0)
            continue;
        if (row.status != QStringLiteral("有效")) {
            ++voided;
            continue;
        }
        ++valid;
        validTotal += row.realTotal;
        // This key order has to follow ReceiptSummary's dimension order: day (the first ten
        // characters of the date), route, payment method, clerk.
        const QString keys[] = {row.date.left(10), row.route, row.paytype, row.creator};
        for (int d = 0; d < ReceiptSummary::DimensionCount; ++d) {
            expected[d][keys[d]].first += 1;
            expected[d][keys[d]].second += row.realTotal;
        }
    }
    QCOMPARE(result.validCount, valid);
    QCOMPARE(result.voidCount, voided);
    // Makes sure some receipts took the void branch, so voidCount is really exercised.
    QVERIFY(voided > 0);
    QVERIFY(SameMoney(result.validTotal, validTotal));
    for (int d = 0; d < ReceiptSummary::DimensionCount; ++d) {
        // Equal sizes plus every result key being expected means the key sets are identical.
        QCOMPARE(result.groups[d].size(), expected[d].size());
        for (const ReceiptSummary::Group &group : result.groups[d]) {
            QVERIFY2(expected[d].contains(group.key), qPrintable(group.key));
            QCOMPARE(group.count, expected[d].value(group.key).first);
            QVERIFY2(SameMoney(group.total, expected[d].value(group.key).second), qPrintable(group.key));
        }
    }
}

void ReceiptSummaryTest::summaryFollowsTheFilters()
{
    ReceiptStatistics::Switches on{};
    on[ReceiptStatistics::Creator] = true;
    ReceiptStatistics::Values values;
    values.creator = QStringLiteral("李四");
    SqlArgs args;
    ReceiptSummary::Result result;
    QVERIFY(ReceiptSummary::Compute(m_app->db, ReceiptStatistics::Statement(on, values, &args), args, &result));
    QCOMPARE(result.groups[ReceiptSummary::ByCreator].size(), 1);
    QCOMPARE(result.groups[ReceiptSummary::ByCreator].constFirst().key, QStringLiteral("李四"));
    qint64 expected = 0;
    for (const Row &row : m_rows)
        expected += row.deleted == 0 && row.status == QStringLiteral("有效") && row.creator == QStringLiteral("李四");
    QCOMPARE(result.validCount, expected);
}

void ReceiptSummaryTest::gapsBetweenNumbers_data()
{
    // Numbers are sorted and grouped by the text before their trailing digits, keeping their
    // width. A single missing number is listed alone, a run as "first 至 last", and duplicates or
    // numbers with no trailing digits add nothing.
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QStringList>("gaps");
    QTest::newRow("none") << Texts({"0001", "0002", "0003"}) << QStringList();
    QTest::newRow("one missing") << Texts({"0003", "0001"}) << Texts({"0002"});
    QTest::newRow("a stretch") << Texts({"0001", "0005", "0006", "0009"}) << Texts({"0002 至 0004", "0007 至 0008"});
    QTest::newRow("dated scheme") << Texts({"SJ201903010001", "SJ201903010003"}) << Texts({"SJ201903010002"});
    QTest::newRow("duplicates") << Texts({"7", "7", "8"}) << QStringList();
    QTest::newRow("prefixes apart") << Texts({"A1", "B3", "A3"}) << Texts({"A2"});
    QTest::newRow("no counter") << Texts({"abc", ""}) << QStringList();
}

void ReceiptSummaryTest::gapsBetweenNumbers()
{
    QFETCH(QStringList, numbers);
    QFETCH(QStringList, gaps);
    QCOMPARE(DayClose::Gaps(numbers), gaps);
}

void ReceiptSummaryTest::dayCloseMatchesIndependentFigures()
{
    // Remove two numbers of 2 March to make gaps, and move one more to the recycle bin.
    QVERIFY(m_app->db.DeleteSQL(QStringLiteral("delete from tb_ReceiptMain where ReceiptNO in (?, ?)"),
                                {{QStringLiteral("SJ201903020004"), QStringLiteral("SJ201903020005")}, {}}));
    // Keeps m_rows in step with the table after the deletion.
    m_rows.removeIf([](const Row &row) {
        return row.number == QStringLiteral("SJ201903020004") || row.number == QStringLiteral("SJ201903020005");
    });

    DayClose::Figures figures;
    QVERIFY(DayClose::Compute(m_app->db, QDate(2019, 3, 2), &figures));
    qint64 issued = 0, voided = 0, reprinted = 0;
    double total = 0;
    QMap<QString, double> byPaytype, byCreator;
    QStringList numbers;
    for (const Row &row : m_rows) {
        // Only non-deleted receipts dated 2 March count. Issued includes voided receipts, but only
        // valid ones add to totals.
        if (!row.date.startsWith(QStringLiteral("2019-03-02")) || row.deleted != 0)
            continue;
        ++issued;
        numbers.append(row.number);
        // A receipt counts as reprinted once it was printed more than once.
        reprinted += row.printTimes > 1;
        if (row.status == QStringLiteral("作废")) {
            ++voided;
            continue;
        }
        total += row.realTotal;
        byPaytype[row.paytype] += row.realTotal;
        byCreator[row.creator] += row.realTotal;
    }
    numbers.sort();
    QCOMPARE(figures.issued, issued);
    QCOMPARE(figures.voided, voided);
    QCOMPARE(figures.reprinted, reprinted);
    QCOMPARE(figures.validCount, issued - voided);
    QVERIFY(SameMoney(figures.validTotal, total));
    QCOMPARE(figures.byPaytype.size(), byPaytype.size());
    for (const ReceiptSummary::Group &group : figures.byPaytype)
        QVERIFY(SameMoney(group.total, byPaytype.value(group.key)));
    QCOMPARE(figures.byCreator.size(), byCreator.size());
    for (const ReceiptSummary::Group &group : figures.byCreator)
        QVERIFY(SameMoney(group.total, byCreator.value(group.key)));
    // First and last numbers are taken from the sorted list of the day's receipts outside the bin.
    QCOMPARE(figures.firstNo, numbers.constFirst());
    QCOMPARE(figures.lastNo, numbers.constLast());
    // 0004 and 0005 were deleted; receipts in the recycle bin (i % 11 == 5: i = 16, 49 → day 2 numbers
    // 0006 and 0017) are listed apart, not as missing.
    QCOMPARE(figures.gaps, Texts({"SJ201903020004 至 SJ201903020005"}));
    QCOMPARE(figures.recycled, Texts({"SJ201903020006", "SJ201903020017"}));

    DayClose::Figures empty;
    // A day without receipts still computes successfully, with zero counts and empty numbers and
    // gaps.
    QVERIFY(DayClose::Compute(m_app->db, QDate(2020, 1, 1), &empty));
    QCOMPARE(empty.issued, 0);
    QVERIFY(empty.firstNo.isEmpty());
    QVERIFY(empty.gaps.isEmpty());
}

void ReceiptSummaryTest::dayCloseDataForTheTemplate()
{
    DayClose::Figures figures;
    figures.day = QDate(2019, 3, 2);
    figures.issued = 3;
    figures.validTotal = 1234.5;
    figures.byPaytype = {{QStringLiteral("现金"), 2, 1234.5}};
    figures.gaps = Texts({"0002", "0004 至 0005"});
    ReportData data;
    // LoadData fills the datasets the template reads: h for the header, l for the lines and s.
    DayClose::LoadData(m_app->db, figures, QDateTime(QDate(2019, 3, 2), QTime(18, 0)), &data);
    const QueryResult *header = data.find(QStringLiteral("h"));
    QVERIFY(header != nullptr);
    QCOMPARE(header->text(0, QStringLiteral("Day")), QStringLiteral("2019-03-02"));
    // Totals are written with thousands separators and two decimals, and gaps are joined with 、.
    QCOMPARE(header->text(0, QStringLiteral("ValidTotal")), QStringLiteral("1,234.50"));
    QCOMPARE(header->text(0, QStringLiteral("Gaps")), QStringLiteral("0002、0004 至 0005"));
    // An empty first number is shown as a dash.
    QCOMPARE(header->text(0, QStringLiteral("FirstNo")), QStringLiteral("—"));
    const QueryResult *lines = data.find(QStringLiteral("l"));
    QVERIFY(lines != nullptr);
    QCOMPARE(lines->recordCount(), 4); // two headings, one payment line, the clerk section's "none"
    // Row 0 is the payment heading, so the single payment line sits at row 1.
    QCOMPARE(lines->text(1, QStringLiteral("Name")), QStringLiteral("现金"));
    QCOMPARE(lines->text(1, QStringLiteral("Total")), QStringLiteral("1,234.50"));
    QVERIFY(data.find(QStringLiteral("s")) != nullptr);
}

void ReceiptSummaryTest::barsSumWhatDoesNotFitAndShortenLabels()
{
    ReceiptSummary::Result summary;
    // Fourteen routes: the eleven largest get bars, the three smallest are summed as "其他".
    for (int i = 1; i <= 14; ++i)
        summary.groups[ReceiptSummary::ByRoute].append({QStringLiteral("线路%1").arg(i), i, 100.0 * i});
    summary.groups[ReceiptSummary::ByRoute].append({QString(), 1, 50}); // a receipt without a route
    const SummaryBars routes = BarsFor(summary, ReceiptSummary::ByRoute);
    QCOMPARE(routes.title, QStringLiteral("按线路（实收金额）"));
    QCOMPARE(routes.labels.size(), 12);
    QCOMPARE(routes.labels.first(), QStringLiteral("线路14"));
    QCOMPARE(routes.values.first(), 1400.0);
    QCOMPARE(routes.labels.last(), QStringLiteral("其他"));
    // Fifteen groups in all: eleven bars, then one 其他 bar summing the four smallest, 650.
    QCOMPARE(routes.values.last(), 300.0 + 200 + 100 + 50); // 线路3, 线路2, 线路1 and the empty one
    QCOMPARE(routes.labelAngle, -45);

    summary.groups[ReceiptSummary::ByDay] = {{QStringLiteral("2019-05-01"), 2, 300.75}};
    summary.groups[ReceiptSummary::ByCreator] = {{QStringLiteral("一位名字很长的开单人"), 1, 10}, {QString(), 1, 5}};
    const SummaryBars days = BarsFor(summary, ReceiptSummary::ByDay);
    // Day labels drop the year, so 2019-05-01 reads 05-01, and being short they stay level.
    QCOMPARE(days.labels, QStringList(QStringLiteral("05-01")));
    QCOMPARE(days.labelAngle, 0);
    QCOMPARE(BarsFor(summary, ReceiptSummary::ByCreator).labels,
             QStringList({QStringLiteral("一位名字很长…"), QStringLiteral("（空）")}));
    summary.groups[ReceiptSummary::ByPaytype] = {{QString(), 1, 5}};
    QCOMPARE(BarsFor(summary, ReceiptSummary::ByPaytype).labels, QStringList(QStringLiteral("未选择收款方式")));
    // An index outside the dimensions yields no labels.
    QVERIFY(BarsFor(summary, ReceiptSummary::DimensionCount).labels.isEmpty());
}

void ReceiptSummaryTest::dayCloseCountsNumbersHeldOnOtherDaysAndListsTheBinApart()
{
    // T0002 was dated the day before by hand, T0003 was never saved, T0004 lies in the recycle bin
    // (dated another day), T0007 is the day's own receipt in the bin after its last number.
    const struct
    {
        const char *number, *date;
        int deleted;
    } receipts[] = {
        {"T0001", "2019-04-02 08:00:00", 0}, {"T0002", "2019-04-01 09:00:00", 0}, {"T0004", "2019-03-01 09:00:00", 1},
        {"T0005", "2019-04-02 10:00:00", 0}, {"T0006", "2019-04-02 11:00:00", 0}, {"T0007", "2019-04-02 12:00:00", 1},
    };
    // T0003 is deliberately left out, and T0002 is dated 1 April although its number lies within
    // the day's range.
    for (const auto &r : receipts) {
        QVERIFY(m_app->db.InsertSQL(
            QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, Status, RealTotal, IsDeleted) "
                           "values (?, ?, '有效', 10, ?)"),
            {{QString::fromUtf8(r.number), QString::fromUtf8(r.date), r.deleted}, {}}));
    }
    DayClose::Figures figures;
    QVERIFY(DayClose::Compute(m_app->db, QDate(2019, 4, 2), &figures));
    // Issued counts only T0001, T0005 and T0006: T0002 belongs to another day, and T0007 is in the
    // bin.
    QCOMPARE(figures.issued, 3);
    QCOMPARE(figures.firstNo, QStringLiteral("T0001"));
    // Last number is T0006 even though T0007 is higher, because bin receipts are left out.
    QCOMPARE(figures.lastNo, QStringLiteral("T0006"));
    // T0002, held by another day, and T0004 in the bin fill their places, so only T0003 is
    // missing.
    QCOMPARE(figures.gaps, Texts({"T0003"}));
    QCOMPARE(figures.recycled, Texts({"T0004", "T0007"}));

    ReportData data;
    DayClose::LoadData(m_app->db, figures, QDateTime(QDate(2019, 4, 2), QTime(18, 0)), &data);
    QCOMPARE(data.find(QStringLiteral("h"))->text(0, QStringLiteral("Gaps")), QStringLiteral("T0003"));
    QCOMPARE(data.find(QStringLiteral("h"))->text(0, QStringLiteral("Recycled")), QStringLiteral("T0004、T0007"));

    // Held numbers inside a longer gap split it.
    QCOMPARE(DayClose::Gaps(Texts({"0001", "0009"}), Texts({"0003"}), Texts({"0006", "0007"})),
             Texts({"0002", "0004 至 0005", "0008"}));
}

void ReceiptSummaryTest::receiptsWithoutAMethodReadAsSuch()
{
    // Saved without a method the receipt holds "请选择"; an older one may hold nothing.
    for (const QString &paytype : {QStringLiteral("请选择"), QString()}) {
        // The numbers become P请选择 and P, so the two rows stay distinct.
        QVERIFY(m_app->db.InsertSQL(
            QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, Status, Paytype, RealTotal, "
                           "Creator) values (?, '2019-04-05 10:00:00', '有效', ?, 20, '张三')"),
            {{QStringLiteral("P") + paytype, paytype}, {}}));
    }
    SqlArgs args;
    ReceiptStatistics::Values values;
    values.begin = QStringLiteral("2019-04-05 00:00:00");
    values.end = QStringLiteral("2019-04-05 23:59:59");
    ReceiptStatistics::Switches on{};
    on[ReceiptStatistics::ReceiptDate] = true;
    ReceiptSummary::Result result;
    QVERIFY(ReceiptSummary::Compute(m_app->db, ReceiptStatistics::Statement(on, values, &args), args, &result));
    // The placeholder text and the empty value fall into one payment group of two receipts.
    QCOMPARE(result.groups[ReceiptSummary::ByPaytype].size(), 1);
    const ReceiptSummary::Group group = result.groups[ReceiptSummary::ByPaytype].constFirst();
    QCOMPARE(group.count, 2);
    QCOMPARE(ReceiptSummary::KeyText(ReceiptSummary::ByPaytype, group.key), QStringLiteral("未选择收款方式"));
    QCOMPARE(ReceiptSummary::KeyText(ReceiptSummary::ByRoute, QString()), QStringLiteral("（空）"));

    DayClose::Figures figures;
    QVERIFY(DayClose::Compute(m_app->db, QDate(2019, 4, 5), &figures));
    ReportData data;
    DayClose::LoadData(m_app->db, figures, QDateTime(QDate(2019, 4, 5), QTime(18, 0)), &data);
    const QueryResult *lines = data.find(QStringLiteral("l"));
    // The day close uses the same wording for the no-method group, with its count of 2.
    QCOMPARE(lines->text(1, QStringLiteral("Name")), QStringLiteral("未选择收款方式"));
    QCOMPARE(lines->text(1, QStringLiteral("Count")), QStringLiteral("2"));
}

void ReceiptSummaryTest::labelsSlantOnlyAsFarAsNeeded_data()
{
    // Each row gives label widths, the slot width per bar and the expected angle for
    // ReadableLabelAngle.
    QTest::addColumn<QList<double>>("widths");
    QTest::addColumn<double>("slot");
    QTest::addColumn<int>("angle");
    // In a 70 slot, widths up to 60 stay level while 67 already slants. A 100 label slants in a 90
    // slot but stands upright in a 60 slot, and no labels stay level.
    QTest::newRow("fits across") << QList<double>{40, 60} << 70.0 << 0;
    QTest::newRow("just too wide") << QList<double>{40, 67} << 70.0 << -45;
    QTest::newRow("slanted bounds fit") << QList<double>{100} << 90.0 << -45;
    QTest::newRow("too narrow to slant") << QList<double>{100} << 60.0 << -90;
    QTest::newRow("no labels") << QList<double>{} << 10.0 << 0;
}

void ReceiptSummaryTest::labelsSlantOnlyAsFarAsNeeded()
{
    QFETCH(QList<double>, widths);
    QFETCH(double, slot);
    QFETCH(int, angle);
    QCOMPARE(ReadableLabelAngle(widths, 17, slot), angle);
}

// QTEST_MAIN supplies main, and the moc include is needed for the Q_OBJECT class declared in this
// .cpp.
QTEST_MAIN(ReceiptSummaryTest)
#include "ReceiptSummaryTest.moc"
