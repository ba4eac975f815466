/*
 * Tests DepartureList::Load, Totals, TotalsText, Rows and Prepare against receipts inserted the
 * way the editor stores them. Load filters receipts by status, recycle flag, route and departure
 * day, then orders their guests. It adds each lead guest who has no detail row and compares listed
 * counts with each receipt's counts. Rows flattens the result for a grid, with the amount once per
 * receipt. Prepare renders it through a template file, which is copied into the fixture's template
 * folder before it can succeed.
 */
#include "history/DepartureList.h"
#include "AppFixture.h"
#include "Texts.h"
#include "platform/report/ReportData.h"

#include <QDir>
#include <QTest>

// The departure list read from receipts written as the editor writes them: who travels, the lead
// guest of each receipt, and the counts set against the receipts'.
class DepartureListTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void onlyGuestsOfValidReceiptsOfTheRouteAndDay();
    void leadGuestsAreMarkedAndCountsComparedPerReceipt();
    void routeIsBoundNotWrittenIn();
    void templatePrintsEveryGuestAndTheTotals();

private:
    struct Guest
    {
        // UTF-8 literals, converted when the detail row is inserted. An empty phone is stored as
        // an empty text.
        const char *years, *name, *phone;
    };
    void receipt(const QString &number, const QString &route, const QString &start, const QString &status,
                 const QString &mainName, int adults, int children, double realTotal,
                 std::initializer_list<Guest> guests, int deleted = 0);
    void sample();
    static QStringList Names(const DepartureList::Result &result);

    AppFixture *m_app = nullptr;
};

void DepartureListTest::init()
{
    m_app = new AppFixture;
}

void DepartureListTest::cleanup()
{
    delete m_app;
}

void DepartureListTest::receipt(const QString &number, const QString &route, const QString &start,
                                const QString &status, const QString &mainName, int adults, int children,
                                double realTotal, std::initializer_list<Guest> guests, int deleted)
{
    // Every receipt shares the bus 市府广场 and the lead's phone and ID card. The assertions below can
    // then tell receipt fields from guest fields. The deleted flag puts a receipt in the recycle
    // bin.
    QVERIFY(m_app->db.InsertSQL(
        QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, Destination, StartDate, Bus, Status, "
                       "MainName, MainPhone, MainIDCard, AdultCount, ChildCount, RealTotal, IsDeleted) "
                       "values (?, '2019-05-01 10:00:00', ?, ?, '市府广场', ?, ?, '13800000000', "
                       "'110101199001011234', ?, ?, ?, ?)"),
        {{number, route, start, status, mainName, adults, children, realTotal, deleted}, {}}));
    // Detail rows are numbered from 1 in the order given, which is the order Load keeps within a
    // receipt.
    int index = 1;
    for (const Guest &guest : guests) {
        QVERIFY(m_app->db.InsertSQL(
            QStringLiteral("insert into tb_ReceiptDetail ([index], ReceiptNO, Years, Name, Phone, IDCard) "
                           "values (?, ?, ?, ?, ?, '')"),
            {{index++, number, QString::fromUtf8(guest.years), QString::fromUtf8(guest.name),
              QString::fromUtf8(guest.phone)},
             {}}));
    }
}

void DepartureListTest::sample()
{
    const QString route = QStringLiteral("三亚五日游");
    // The times cover the whole day. G at 00:00:00 and F at 23:59:59 are both listed. E at the
    // same hour the next day is not.
    const QString morning = QStringLiteral("2019-05-05 07:30:00");
    // A: two guests, the lead among them, counts right.
    receipt(QStringLiteral("A"), route, morning, QStringLiteral("有效"), QStringLiteral("王五"), 1, 1, 300,
            {{"儿童", "小明", ""}, {"成人", "王五", "139"}});
    // B void, C in the recycle bin, D another route, E another day: none travels on this list.
    receipt(QStringLiteral("B"), route, morning, QStringLiteral("作废"), QStringLiteral("作废人"), 1, 0, 100,
            {{"成人", "作废人", ""}});
    receipt(QStringLiteral("C"), route, morning, QStringLiteral("有效"), QStringLiteral("回收人"), 1, 0, 100,
            {{"成人", "回收人", ""}}, 1);
    receipt(QStringLiteral("D"), QStringLiteral("桂林三日游"), morning, QStringLiteral("有效"),
            QStringLiteral("别线人"), 1, 0, 100, {});
    receipt(QStringLiteral("E"), route, QStringLiteral("2019-05-06 07:30:00"), QStringLiteral("有效"),
            QStringLiteral("别日人"), 1, 0, 100, {});
    // F: the lead guest only, written for two adults: one is unnamed.
    receipt(QStringLiteral("F"), route, QStringLiteral("2019-05-05 23:59:59"), QStringLiteral("有效"),
            QStringLiteral("李四"), 2, 0, 500, {});
    // G: the lead guest is not among the rows; departs first in the day.
    receipt(QStringLiteral("G"), route, QStringLiteral("2019-05-05 00:00:00"), QStringLiteral("有效"),
            QStringLiteral("赵六"), 2, 0, 400, {{"成人", "钱七", "137"}});
}

// The ★ marks a lead guest, the same mark the form shows in its Lead column.
QStringList DepartureListTest::Names(const DepartureList::Result &result)
{
    QStringList names;
    for (const DepartureList::Guest &guest : result.guests)
        names.append(guest.name + (guest.lead ? QStringLiteral("★") : QString()));
    return names;
}

void DepartureListTest::onlyGuestsOfValidReceiptsOfTheRouteAndDay()
{
    sample();
    DepartureList::Result result;
    // The route is given with spaces around it and still matches, so Load trims it before
    // comparing.
    QVERIFY(DepartureList::Load(m_app->db, QStringLiteral(" 三亚五日游 "), QDate(2019, 5, 5), &result));
    // By departure time, then number; each receipt's rows in their order.
    QCOMPARE(Names(result), Texts({"赵六★", "钱七", "小明", "王五★", "李四★"}));
    QStringList numbers;
    for (const DepartureList::Guest &guest : result.guests)
        numbers.append(guest.receiptNo);
    // G departs at 00:00, A at 07:30 and F at 23:59:59. G's lead 赵六 is not among its rows, so he
    // is listed first. A's lead 王五 keeps his row position after 小明.
    QCOMPARE(numbers, Texts({"G", "G", "A", "A", "F"}));
    // seq counts across the whole list, not within each receipt.
    QCOMPARE(result.guests.at(0).seq, 1);
    QCOMPARE(result.guests.at(4).seq, 5);
    // Row 1 is 钱七. Her bus comes from receipt G, and row 3's phone 139 comes from 王五's detail row,
    // not from the receipt's lead phone.
    QCOMPARE(result.guests.at(1).bus, QStringLiteral("市府广场"));
    QCOMPARE(result.guests.at(3).phone, QStringLiteral("139"));
    QCOMPARE(result.totals.receipts, 3);
    // 400 from G, 300 from A and 500 from F. B to E are excluded.
    QCOMPARE(result.totals.realTotal, 1200.0);

    DepartureList::Result none;
    // A day without receipts still loads successfully, with an empty list and no mismatch.
    QVERIFY(DepartureList::Load(m_app->db, QStringLiteral("三亚五日游"), QDate(2019, 5, 7), &none));
    QVERIFY(none.guests.isEmpty());
    QVERIFY(!none.totals.mismatch());
}

void DepartureListTest::leadGuestsAreMarkedAndCountsComparedPerReceipt()
{
    sample();
    DepartureList::Result result;
    QVERIFY(DepartureList::Load(m_app->db, QStringLiteral("三亚五日游"), QDate(2019, 5, 5), &result));
    const DepartureList::Totals &totals = result.totals;
    // Listed adults are G's two, A's 王五 and F's 李四 added as its lead. A lead listed from the
    // receipt counts as an adult.
    QCOMPARE(totals.listedAdults, 4);   // 赵六, 钱七, 王五, 李四
    QCOMPARE(totals.receiptAdults, 5);  // 2 + 1 + 2
    QCOMPARE(totals.listedChildren, 1); // 小明
    QCOMPARE(totals.receiptChildren, 1);
    QVERIFY(totals.mismatch());
    // Only F differs: 1 adult listed against 2 on the receipt. G lists 2 for 2, and A lists 1 + 1
    // for 1 + 1.
    QCOMPARE(totals.mismatched, Texts({"F"}));
    QCOMPARE(DepartureList::TotalsText(totals),
             QStringLiteral("成人 4 人（单据 5 人）  儿童 1 人（单据 1 人）  共 3 张单据，实收 1,200.00\n"
                            "人数不符：名单与单据上的人数不一致（单据 F）"));

    // The amount received stands once per receipt, so the column adds up to the receipts' total.
    const QueryResult rows = DepartureList::Rows(result);
    QCOMPARE(rows.recordCount(), 5);
    double sum = 0;
    QStringList leads;
    for (int r = 0; r < rows.recordCount(); ++r) {
        sum += rows.value(r, QStringLiteral("RealTotal")).toDouble();
        leads.append(rows.text(r, QStringLiteral("Lead")));
    }
    QCOMPARE(sum, 1200.0);
    // Row 1 is G's second guest. Its amount is null, so the column adds 400 + 300 + 500 = 1200
    // rather than counting G twice.
    QVERIFY(rows.value(1, QStringLiteral("RealTotal")).isNull());
    QCOMPARE(leads, Texts({"★", "", "", "★", "★"}));

    // Matching counts: no mismatch is shown.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("update tb_ReceiptMain set AdultCount = 1 where ReceiptNO = 'F'")));
    // F now claims 1 adult, so every receipt matches. Loading into the same result must clear the
    // earlier mismatch list.
    QVERIFY(DepartureList::Load(m_app->db, QStringLiteral("三亚五日游"), QDate(2019, 5, 5), &result));
    QVERIFY(!result.totals.mismatch());
    QVERIFY(!DepartureList::TotalsText(result.totals).contains(QStringLiteral("人数不符")));
}

void DepartureListTest::routeIsBoundNotWrittenIn()
{
    // Both the route and the lead name contain a single quote, and the route must still match
    // exactly.
    receipt(QStringLiteral("Q"), QStringLiteral("桂林'三日游"), QStringLiteral("2019-05-05 08:00:00"),
            QStringLiteral("有效"), QStringLiteral("O'Neil"), 1, 0, 10, {});
    DepartureList::Result result;
    QVERIFY(DepartureList::Load(m_app->db, QStringLiteral("桂林'三日游"), QDate(2019, 5, 5), &result));
    QCOMPARE(Names(result), Texts({"O'Neil★"}));
    // A route shaped like an SQL condition matches no receipt. The reused result is emptied, and
    // no error is prompted.
    QVERIFY(DepartureList::Load(m_app->db, QStringLiteral("x' or '1'='1"), QDate(2019, 5, 5), &result));
    QVERIFY(result.guests.isEmpty());
    QVERIFY(m_app->prompter.shown().isEmpty());
}

void DepartureListTest::templatePrintsEveryGuestAndTheTotals()
{
    sample();
    DepartureList::Result result;
    QVERIFY(DepartureList::Load(m_app->db, QStringLiteral("三亚五日游"), QDate(2019, 5, 5), &result));
    Report::PreparedReport prepared;
    // No template exists yet, so Prepare reports NoTemplate before any rendering.
    QCOMPARE(DepartureList::Prepare(m_app->db, m_app->folder.paths(), result, QDateTime(), &prepared),
             DepartureList::Outcome::NoTemplate);

    QDir().mkpath(m_app->folder.paths().templateDir() + QStringLiteral("/出团名单"));
    QVERIFY(QFile::copy(QStringLiteral(QELVARO_SOURCE_DIR "/resources/Template/出团名单/出团名单.fr3"),
                        DepartureList::TemplatePath(m_app->folder.paths())));
    // Prepare is given a print time here, while the long list below passes a null QDateTime and
    // still prepares.
    QCOMPARE(DepartureList::Prepare(m_app->db, m_app->folder.paths(), result,
                                    QDateTime(QDate(2019, 5, 4), QTime(18, 0)), &prepared),
             DepartureList::Outcome::Prepared);
    QVERIFY2(prepared.diagnostics.isEmpty(), qPrintable(prepared.diagnostics.join(QLatin1Char('\n'))));
    QStringList texts;
    for (const Report::PreparedPage &page : prepared.pages) {
        for (const Report::Primitive &primitive : page.primitives)
            texts.append(primitive.text);
    }
    const QString all = texts.join(QLatin1Char('\n'));
    // Headings with route and day, every listed guest, the bus, A's amount as 300.00, the lead
    // mark, and both lines of the totals text.
    for (const QString &expected :
         Texts({"出团名单", "旅游线路：三亚五日游", "出发日期：2019-05-05", "赵六", "钱七", "小明", "王五", "李四",
                "市府广场", "300.00", "★", "人数不符", "成人 4 人（单据 5 人）"}))
        QVERIFY2(all.contains(expected), qPrintable(expected + QStringLiteral(" missing in:\n") + all));
    QVERIFY(!all.contains(QStringLiteral("作废人")));
    QVERIFY(!all.contains(QStringLiteral("回收人")));

    // A long departure runs over several pages, each with the column headings.
    for (int i = 0; i < 60; ++i) {
        receipt(QStringLiteral("L%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("长线"),
                QStringLiteral("2019-06-01 08:00:00"), QStringLiteral("有效"), QStringLiteral("游客%1").arg(i), 1, 0,
                10, {});
    }
    QVERIFY(DepartureList::Load(m_app->db, QStringLiteral("长线"), QDate(2019, 6, 1), &result));
    QCOMPARE(result.guests.size(), 60);
    QCOMPARE(DepartureList::Prepare(m_app->db, m_app->folder.paths(), result, QDateTime(), &prepared),
             DepartureList::Outcome::Prepared);
    QVERIFY(prepared.pages.size() > 1);
    // Every page, not just the first, must repeat the 身份证号 column heading.
    for (const Report::PreparedPage &page : prepared.pages) {
        bool heading = false;
        for (const Report::Primitive &primitive : page.primitives)
            heading = heading || primitive.text == QStringLiteral("身份证号");
        QVERIFY(heading);
    }
}

QTEST_MAIN(DepartureListTest)
#include "DepartureListTest.moc"
