/*
 * Tests ReceiptSaver, which checks a ReceiptForm, draws or confirms its number through
 * ReceiptNumbering, and writes the header to tb_ReceiptMain, guest rows to tb_ReceiptDetail and
 * new guests to tb_Guest. init builds a fixture with an ordinary user, a numbering object on the
 * fixed clock m_now, and a saver over both. cleanup deletes them in the opposite order, saver
 * first, since each is built over the one before. Each save returns a Result whose outcome,
 * savedNumber, nextNumber, error and field the tests inspect alongside the tables and the prompts
 * shown. Cases cover totals arithmetic, stored columns, guest rows, taken or missing numbers,
 * validation, rollback on a failing statement, and edits that need administrator rights and keep
 * bookkeeping columns.
 */
#include "receipts/ReceiptSaver.h"
#include "AppFixture.h"
#include "DataFileFaults.h"
#include "Texts.h"
#include "receipts/ReceiptNumbering.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Expected error when the numbering row is damaged; used by two tests.
const QString kDamagedScheme = QStringLiteral(
    "无法生成单据编号，单据没有保存：单据编号设置已损坏，稍后再试也无法解决。\n"
    "请管理员在菜单“收据编号”中重新设置并保存，或由超级管理员在“系统功能”菜单中用“从备份恢复”恢复数据。");

// Lets data rows name a form field by text; only the six listed names are used.
void SetField(ReceiptForm &form, const QString &field, const QString &text)
{
    static const QHash<QString, QString ReceiptForm::*> members = {
        {QStringLiteral("AdultPrice"), &ReceiptForm::AdultPrice},
        {QStringLiteral("ChildPrice"), &ReceiptForm::ChildPrice},
        {QStringLiteral("AdultCount"), &ReceiptForm::AdultCount},
        {QStringLiteral("ChildCount"), &ReceiptForm::ChildCount},
        {QStringLiteral("Total"), &ReceiptForm::Total},
        {QStringLiteral("RealTotal"), &ReceiptForm::RealTotal},
    };
    // Writes through a pointer-to-member looked up by name.
    form.*members.value(field) = text;
}

} // namespace

class ReceiptSaverTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void totals_data();
    void totals();
    void newReceiptStoresHeaderAndTotals();
    void guestRowsKeepGridPositionsAndFeedTheGuestList();
    void leadGuestIsAddedOnlyWhenNotKnown();
    void takenNumberIsReplacedByTheNextFreeOne();
    void emptyNumberIsDrawnAtSavingOrNothingIsSaved();
    void noNumberSaysWhetherTryingLaterHelps_data();
    void noNumberSaysWhetherTryingLaterHelps();
    void invalidInputWritesNothing_data();
    void invalidInputWritesNothing();
    void largestSensibleNumbersAreSaved();
    void failingStatementLeavesNothingHalfWritten();
    void editKeepsBookkeepingAndReplacesGuestRows();
    void editOfAReceiptDeletedMeanwhileWritesNothing();
    void ordinaryUserCannotSaveAnEdit();

private:
    ReceiptForm form() const;
    QueryResult receipt(const QString &number);
    QStringList details(const QString &number);
    int count(const QString &table);

    AppFixture *m_app = nullptr;
    ReceiptNumbering *m_numbering = nullptr;
    ReceiptSaver *m_saver = nullptr;
    // Fixed clock without milliseconds; one edit test moves it to the next day to check
    // LastEditTime.
    QDateTime m_now = QDateTime(QDate(2019, 3, 11), QTime(14, 5, 9));
};

void ReceiptSaverTest::init()
{
    m_app = new AppFixture;
    // An ordinary user; tests that need an administrator switch users themselves.
    m_app->SetCurrentUser(QStringLiteral("张三"), QStringLiteral("普通用户"));
    m_numbering = new ReceiptNumbering(m_app->db, m_app->state.ReceiptNo, [this] { return m_now; });
    m_saver = new ReceiptSaver(m_app->db, m_app->state, *m_numbering);
}

void ReceiptSaverTest::cleanup()
{
    delete m_saver;
    delete m_numbering;
    delete m_app;
}

// A complete valid form: 2 adults at 300 and 1 child at 150 give Total 750. RealTotal 700 differs
// so the stored column shows which one was used. The number is what the delivered scheme draws
// first on m_now.
ReceiptForm ReceiptSaverTest::form() const
{
    ReceiptForm f;
    f.ReceiptNO = QStringLiteral("201903110001");
    f.ReceiptDate = QDate(2019, 3, 11);
    f.ReceiptTime = QTime(9, 30, 0);
    f.Destination = QStringLiteral("长城一日游");
    f.StartDate = QDate(2019, 3, 12);
    f.StartTime = QTime(7, 0, 0);
    f.Bus = QStringLiteral("天安门");
    f.AdultPrice = QStringLiteral("300");
    f.ChildPrice = QStringLiteral("150");
    f.Grouptype = QStringLiteral("散客随团");
    f.MainName = QStringLiteral("李四");
    f.MainPhone = QStringLiteral("013800000000");
    f.MainIDCard = QStringLiteral("110101199001011234");
    f.AdultCount = QStringLiteral("2");
    f.ChildCount = QStringLiteral("1");
    f.Total = QStringLiteral("750");
    f.RealTotal = QStringLiteral("700");
    f.Paytype = QStringLiteral("现金、微信");
    f.Remark = QStringLiteral("含午餐");
    return f;
}

QueryResult ReceiptSaverTest::receipt(const QString &number)
{
    QueryResult query;
    // The number is bound, not pasted, into the query.
    m_app->db.GetQuery(query, QStringLiteral("select * from tb_ReceiptMain where ReceiptNO = ?"), {{number}, {}});
    return query;
}

// Renders each detail row as pipe-joined text in ID order, so the insertion order is checked as
// well as the contents.
QStringList ReceiptSaverTest::details(const QString &number)
{
    QueryResult query;
    m_app->db.GetQuery(query,
                       QStringLiteral("select [index], Years, Name, Phone, IDCard, Remark from tb_ReceiptDetail "
                                      "where ReceiptNO = ? order by ID"),
                       {{number}, {}});
    QStringList rows;
    for (int r = 0; r < query.recordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < query.fieldCount(); ++c)
            cells.append(query.text(r, c));
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

int ReceiptSaverTest::count(const QString &table)
{
    // The table name is pasted into the SQL; only fixed names are passed.
    return m_app->db.GetFirstColumn(QStringLiteral("select count(*) from ") + table).value(0).toInt();
}

void ReceiptSaverTest::totals_data()
{
    QTest::addColumn<QStringList>("fields"); // adult price, adult count, child price, child count
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("total");
    // 300*2 + 150*1 = 750.
    QTest::newRow("750") << Texts({"300", "2", "150", "1"}) << true << "750";
    QTest::newRow("zero counts") << Texts({"300", "0", "150", "0"}) << true << "0";
    // 120.5*3 = 361.5; decimals are accepted in prices.
    QTest::newRow("decimal price") << Texts({"120.5", "3", "0", "0"}) << true << "361.5";
    // 0.1*3 must come out as "0.3", with no floating tail.
    QTest::newRow("no trailing zeros") << Texts({"0.1", "3", "0", "0"}) << true << "0.3";
    QTest::newRow("large") << Texts({"1500", "1000", "0", "0"}) << true << "1500000";
    QTest::newRow("emptied count") << Texts({"300", "", "150", "1"}) << false << "";
    QTest::newRow("letters") << Texts({"abc", "2", "150", "1"}) << false << "";
    // A thousands separator makes the text invalid, not 1500.
    QTest::newRow("thousands separator") << Texts({"1,500", "1", "0", "0"}) << false << "";
    QTest::newRow("not finite") << Texts({"inf", "1", "0", "0"}) << false << "";
}

void ReceiptSaverTest::totals()
{
    QFETCH(QStringList, fields);
    QFETCH(bool, ok);
    QFETCH(QString, total);
    // The sentinel shows Compute leaves the output untouched when it fails.
    QString result = QStringLiteral("kept");
    QCOMPARE(ReceiptTotals::Compute(fields.at(0), fields.at(1), fields.at(2), fields.at(3), &result), ok);
    QCOMPARE(result, ok ? total : QStringLiteral("kept"));
}

void ReceiptSaverTest::newReceiptStoresHeaderAndTotals()
{
    const ReceiptSaver::Result result = m_saver->SaveNew(form());
    QCOMPARE(result.outcome, ReceiptSaver::Outcome::Saved);
    // The form's number is free, so it is used as is.
    QCOMPARE(result.savedNumber, QStringLiteral("201903110001"));
    // The next number for the form comes from a fresh draw: counter 2.
    QCOMPARE(result.nextNumber, QStringLiteral("201903110002"));

    const QueryResult row = receipt(result.savedNumber);
    QCOMPARE(row.recordCount(), 1);
    // ReceiptDate and StartDate join date and time as "yyyy-MM-dd HH:mm:ss". HeadCount 3 is 2
    // adults + 1 child. RealTotalBig spells out the 700 of RealTotal. The phone's leading zero
    // survives as text, and a new receipt has PrintTimes 0 and empty LastEditor and VoidDate.
    const QList<QPair<const char *, const char *>> expected = {
        {"Status", "有效"},
        {"ReceiptDate", "2019-03-11 09:30:00"},
        {"Destination", "长城一日游"},
        {"StartDate", "2019-03-12 07:00:00"},
        {"Bus", "天安门"},
        {"Grouptype", "散客随团"},
        {"MainPhone", "013800000000"},
        {"HeadCount", "3"},
        {"AdultPrice", "300"},
        {"Total", "750"},
        {"RealTotal", "700"},
        {"RealTotalBig", "柒佰元整"},
        {"Paytype", "现金、微信"},
        {"Remark", "含午餐"},
        {"Creator", "张三"},
        {"PrintTimes", "0"},
        {"LastEditor", ""},
        {"VoidDate", ""},
    };
    for (const auto &[column, value] : expected)
        QCOMPARE(row.text(0, QString::fromLatin1(column)), QString::fromUtf8(value));
    // IsDeleted is left null, not 0.
    QVERIFY(row.value(0, QStringLiteral("IsDeleted")).isNull());
    // The saved receipt becomes the current one in the shared state.
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, result.savedNumber);
    QVERIFY(m_app->prompter.shown().isEmpty());
}

void ReceiptSaverTest::guestRowsKeepGridPositionsAndFeedTheGuestList()
{
    ReceiptForm f = form();
    // The name has blanks around it; they are trimmed in the detail row.
    f.Guests[0] = {QStringLiteral("成人"), QStringLiteral(" 王五 "), QStringLiteral("139"), QStringLiteral("X1"),
                   QStringLiteral("靠窗")};
    // A row with a name but no age group is dropped.
    f.Guests[1] = {QString(), QStringLiteral("没有年龄段"), QString(), QString(), QString()};
    f.Guests[2] = {QStringLiteral("儿童"), QString(), QString(), QString(), QString()};
    // Grid slot 3 is left empty, so the stored index keeps positions 1, 3, 5, not 1, 2, 3.
    f.Guests[4] = {QStringLiteral("儿童"), QString(), QString(), QString(), QString()};
    const int guestsBefore = count(QStringLiteral("tb_Guest"));
    QCOMPARE(m_saver->SaveNew(f).outcome, ReceiptSaver::Outcome::Saved);

    QCOMPARE(details(QStringLiteral("201903110001")),
             QStringList({QStringLiteral("1|成人|王五|139|X1|靠窗"), QStringLiteral("3|儿童||||"),
                          QStringLiteral("5|儿童||||")}));
    // 王五, one guest without name and number (once), and the lead guest.
    QCOMPARE(count(QStringLiteral("tb_Guest")), guestsBefore + 3);
    // The dropped row's name does not reach the guest list either.
    QVERIFY(!m_app->db.NameExists(QStringLiteral("tb_Guest"), QStringLiteral("没有年龄段")));
}

void ReceiptSaverTest::leadGuestIsAddedOnlyWhenNotKnown()
{
    QCOMPARE(m_saver->SaveNew(form()).outcome, ReceiptSaver::Outcome::Saved);
    QCOMPARE(count(QStringLiteral("tb_Guest")), 1);
    // Same lead name and ID card: the guest list does not grow.
    QCOMPARE(m_saver->SaveNew(form()).outcome, ReceiptSaver::Outcome::Saved); // same name and ID card
    QCOMPARE(count(QStringLiteral("tb_Guest")), 1);
    ReceiptForm other = form();
    other.MainIDCard = QStringLiteral("220202198001011111");
    // A different ID card under the same name counts as a new guest.
    QCOMPARE(m_saver->SaveNew(other).outcome, ReceiptSaver::Outcome::Saved);
    QCOMPARE(count(QStringLiteral("tb_Guest")), 2);
    // Lead guests are stored with the adult age group.
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select Years from tb_Guest")),
             QStringList({QStringLiteral("成人"), QStringLiteral("成人")}));
}

void ReceiptSaverTest::takenNumberIsReplacedByTheNextFreeOne()
{
    // Another desk saved under the number this form was showing.
    QVERIFY(m_app->db.InsertSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO) values ('201903110001')")));
    const ReceiptSaver::Result result = m_saver->SaveNew(form());
    QCOMPARE(result.outcome, ReceiptSaver::Outcome::Saved);
    // SaveNew draws the next free number, 0002, and saves under it, with 0003 as the next one and
    // no prompt.
    QCOMPARE(result.savedNumber, QStringLiteral("201903110002"));
    QCOMPARE(result.nextNumber, QStringLiteral("201903110003"));
    QCOMPARE(receipt(QStringLiteral("201903110002")).text(0, QStringLiteral("MainName")), QStringLiteral("李四"));
    QVERIFY(m_app->prompter.shown().isEmpty()); // silently
}

void ReceiptSaverTest::emptyNumberIsDrawnAtSavingOrNothingIsSaved()
{
    // The draw for the form failed earlier (the file was locked): saving draws under the write lock.
    ReceiptForm f = form();
    // An empty number makes SaveNew draw one itself, giving the delivered first number.
    f.ReceiptNO.clear();
    ReceiptSaver::Result result = m_saver->SaveNew(f);
    QCOMPARE(result.outcome, ReceiptSaver::Outcome::Saved);
    QCOMPARE(result.savedNumber, QStringLiteral("201903110001"));

    // When no number can be drawn at all, nothing is saved and the clerk is told so.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("create table keep as select * from tb_ReceiptNO; "
                                             "delete from tb_ReceiptNO")));
    result = m_saver->SaveNew(f);
    // NoNumber with the damaged-scheme text; the one receipt from before is all there is.
    QCOMPARE(result.outcome, ReceiptSaver::Outcome::NoNumber);
    QCOMPARE(result.error, kDamagedScheme);
    QCOMPARE(count(QStringLiteral("tb_ReceiptMain")), 1);
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select ReceiptNO from tb_ReceiptMain")),
             QStringList(QStringLiteral("201903110001")));
    // Once the row is back the save succeeds, skipping 0001 since it is taken.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("insert into tb_ReceiptNO select * from keep")));
    result = m_saver->SaveNew(f);
    QCOMPARE(result.outcome, ReceiptSaver::Outcome::Saved);
    QCOMPARE(result.savedNumber, QStringLiteral("201903110002"));
}

void ReceiptSaverTest::noNumberSaysWhetherTryingLaterHelps_data()
{
    QTest::addColumn<QString>("damage"); // SQL, or the table whose page is damaged
    QTest::addColumn<bool>("page");
    QTest::addColumn<QString>("error");

    // A table out of reach may be temporary, so the message only asks to try again later.
    QTest::newRow("numbering table out of reach") << "alter table tb_ReceiptNO rename to tb_ReceiptNO_away" << false
                                                  << "无法生成单据编号，单据没有保存，请稍后再试";
    QTest::newRow("no numbering row") << "delete from tb_ReceiptNO" << false << kDamagedScheme;
    QTest::newRow("counter not a number") << "update tb_ReceiptNO set CurrNum = 'x'" << false << kDamagedScheme;
    // Page damage names the data file and points to restoring from backup, with no retry advice.
    QTest::newRow("numbering page damaged") << "tb_ReceiptNO" << true
                                            << "无法生成单据编号，单据没有保存：数据文件已损坏，稍后再试也无法解决。\n"
                                               "请超级管理员在“系统功能”菜单中用“从备份恢复”恢复数据。";
}

void ReceiptSaverTest::noNumberSaysWhetherTryingLaterHelps()
{
    QFETCH(QString, damage);
    QFETCH(bool, page);
    QFETCH(QString, error);
    // The server has no pages or loose column types the program could damage.
    if (AppFixture::OnServer() && (page || damage.contains(QLatin1String("'x'"))))
        QSKIP("the server's pages and column types are out of the program's reach: no such damage there");
    if (page) {
        // Page damage needs an unencrypted data file, so the fixture, numbering and saver are
        // rebuilt in the same order as init.
        cleanup();
        m_app = new AppFixture(TestProgramFolder::Encryption::Plain);
        m_app->db.SetDBPwdEmpty(true);
        m_app->SetCurrentUser(QStringLiteral("张三"), QStringLiteral("普通用户"));
        m_numbering = new ReceiptNumbering(m_app->db, m_app->state.ReceiptNo, [this] { return m_now; });
        m_saver = new ReceiptSaver(m_app->db, m_app->state, *m_numbering);
        // DamageTable corrupts the named table's page in the data file.
        QVERIFY(DamageTable(*m_app, damage));
    } else {
        m_app->db.ExecSQL(damage);
    }
    ReceiptForm f = form();
    // The save must draw itself, so the draw's failure decides the outcome.
    f.ReceiptNO.clear(); // the draw for the form failed as well
    const ReceiptSaver::Result result = m_saver->SaveNew(f);
    QCOMPARE(result.outcome, ReceiptSaver::Outcome::NoNumber);
    QCOMPARE(result.error, error);
    // No receipt is written for any of the four causes.
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select count(*) from tb_ReceiptMain")),
             QStringList(QStringLiteral("0")));
}

void ReceiptSaverTest::invalidInputWritesNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    // Each error names the field label and the text as entered.
    QTest::newRow("empty adult count") << "AdultCount"
                                       << ""
                                       << "成人人数：“”不是有效的整数";
    QTest::newRow("letters in child count") << "ChildCount"
                                            << "x"
                                            << "儿童人数：“x”不是有效的整数";
    QTest::newRow("real total not a number") << "RealTotal"
                                             << "七百"
                                             << "实收金额：“七百”不是有效的数字";
    // Counts must lie within 0 to 999.
    QTest::newRow("adult count beyond any tour") << "AdultCount"
                                                 << "1000"
                                                 << "成人人数：“1000”超出范围，应在0到999之间";
    QTest::newRow("negative child count") << "ChildCount"
                                          << "-1"
                                          << "儿童人数：“-1”超出范围，应在0到999之间";
    // Money fields must lie within 0 to 99999999.99; 1e300 parses but is out of range.
    QTest::newRow("real total of 1e300") << "RealTotal"
                                         << "1e300"
                                         << "实收金额：“1e300”超出范围，应在0到99999999.99之间";
    QTest::newRow("negative real total") << "RealTotal"
                                         << "-0.01"
                                         << "实收金额：“-0.01”超出范围，应在0到99999999.99之间";
    QTest::newRow("adult price of 1e300") << "AdultPrice"
                                          << "1e300"
                                          << "大人单价：“1e300”超出范围，应在0到99999999.99之间";
    QTest::newRow("negative child price") << "ChildPrice"
                                          << "-5"
                                          << "小孩单价：“-5”超出范围，应在0到99999999.99之间";
    QTest::newRow("child price not a number") << "ChildPrice"
                                              << "abc"
                                              << "小孩单价：“abc”不是有效的数字";
    QTest::newRow("total beyond any receipt") << "Total"
                                              << "100000000"
                                              << "合计金额：“100000000”超出范围，应在0到99999999.99之间";
}

void ReceiptSaverTest::invalidInputWritesNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, error);
    ReceiptForm f = form();
    SetField(f, field, text);
    const ReceiptSaver::Result result = m_saver->SaveNew(f);
    QCOMPARE(result.outcome, ReceiptSaver::Outcome::InvalidInput);
    QCOMPARE(result.error, error);
    // The field name comes back so a window can point at the bad input.
    QCOMPARE(result.field, field);
    QCOMPARE(count(QStringLiteral("tb_ReceiptMain")), 0);
    // Validation ends the save before anything is written, guest list included.
    QCOMPARE(count(QStringLiteral("tb_Guest")), 0);
}

void ReceiptSaverTest::largestSensibleNumbersAreSaved()
{
    ReceiptForm f = form();
    f.AdultPrice = QStringLiteral("0");
    // An empty child price is accepted.
    f.ChildPrice = QString(); // a route without a child price
    f.AdultCount = QStringLiteral("999");
    f.ChildCount = QStringLiteral("999");
    f.Total = QStringLiteral("99999999.99");
    f.RealTotal = QStringLiteral("99999999.99");
    const ReceiptSaver::Result result = m_saver->SaveNew(f);
    QCOMPARE(result.outcome, ReceiptSaver::Outcome::Saved);
    const QueryResult row = receipt(result.savedNumber);
    // 999 + 999 = 1998 guests.
    QCOMPARE(row.text(0, QStringLiteral("HeadCount")), QStringLiteral("1998"));
    // The largest amount, 99999999.99, is spelled out in full with the fractional units.
    QCOMPARE(row.text(0, QStringLiteral("RealTotalBig")), QStringLiteral("玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"));
}

void ReceiptSaverTest::failingStatementLeavesNothingHalfWritten()
{
    if (AppFixture::OnServer())
        QSKIP("the failing statement is made with a trigger of the file's engine; the server's lost connection "
              "is tested in SaveFaultTest");
    // 0001 is taken, so the save draws 0002 and advances the counter before writing.
    QVERIFY(m_app->db.InsertSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO) values ('201903110001')")));
    // The trigger makes every insert into tb_ReceiptDetail fail with the engine's full-disk text,
    // after the header insert has gone through.
    m_app->db.ExecSQL(QStringLiteral("create trigger full_disk before insert on tb_ReceiptDetail "
                                     "begin select raise(abort, 'database or disk is full'); end"));
    const QVariantList numberingBefore =
        QVariantList{m_app->db.GetFirstColumn(QStringLiteral("select CurrNum from tb_ReceiptNO"))};
    ReceiptForm f = form();
    f.Guests[0] = {QStringLiteral("成人"), QStringLiteral("王五"), QString(), QString(), QString()};
    // A receipt highlighted in the list before the save.
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("201903100007"); // highlighted in the list
    m_app->state.CurrentReceipt.MainName = QStringLiteral("甲");

    const ReceiptSaver::Result result = m_saver->SaveNew(f);
    QCOMPARE(result.outcome, ReceiptSaver::Outcome::Failed);
    // A full disk is named with the data folder and the room left on it.
    QCOMPARE(m_app->prompter.shownTexts().size(), 1);
    const QString shown = m_app->prompter.shownTexts().first();
    QVERIFY2(shown.startsWith(QStringLiteral("【方法】ExecSQL\n\n【详情】\n修改没有保存。磁盘空间不足：“") +
                              QDir::toNativeSeparators(m_app->folder.paths().dataDir()) +
                              QStringLiteral("”所在的磁盘")),
             qPrintable(shown));
    QVERIFY2(shown.endsWith(QStringLiteral("\n(database or disk is full)")), qPrintable(shown));
    // The header insert was rolled back along with the guest rows and the counter change.
    QCOMPARE(count(QStringLiteral("tb_ReceiptMain")), 1); // only the receipt that was there
    QCOMPARE(count(QStringLiteral("tb_Guest")), 0);
    QCOMPARE(QVariantList{m_app->db.GetFirstColumn(QStringLiteral("select CurrNum from tb_ReceiptNO"))},
             numberingBefore);
    // The receipt that was current stays current, so the list's next print is not an unsaved one.
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QStringLiteral("201903100007"));
    QCOMPARE(m_app->state.CurrentReceipt.MainName, QStringLiteral("甲"));
}

void ReceiptSaverTest::editKeepsBookkeepingAndReplacesGuestRows()
{
    ReceiptForm f = form();
    f.Guests[0] = {QStringLiteral("成人"), QStringLiteral("甲"), QString(), QString(), QString()};
    f.Guests[1] = {QStringLiteral("成人"), QStringLiteral("乙"), QString(), QString(), QString()};
    QCOMPARE(m_saver->SaveNew(f).outcome, ReceiptSaver::Outcome::Saved);
    // The receipt is voided, printed twice and given a void date before the edit.
    QVERIFY(m_app->db.UpdateSQL(QStringLiteral("update tb_ReceiptMain set Status = '作废', PrintTimes = 2, "
                                               "VoidDate = '2019-03-11 10:00:00'")));

    m_app->SetCurrentUser(QStringLiteral("经理"), QStringLiteral("管理员"));
    // The edit happens a day later, so LastEditTime shows m_now, not the creation time.
    m_now = QDateTime(QDate(2019, 3, 12), QTime(8, 0, 0));
    ReceiptForm edited = form();
    // SaveEdit keys on the number passed to it and ignores the form's own number.
    edited.ReceiptNO = QStringLiteral("something drawn meanwhile");
    edited.RealTotal = QStringLiteral("650.5");
    edited.Guests[2] = {QStringLiteral("儿童"), QStringLiteral("丙"), QString(), QString(), QString()};
    const ReceiptSaver::Result result = m_saver->SaveEdit(edited, QStringLiteral("201903110001"));
    QCOMPARE(result.outcome, ReceiptSaver::Outcome::Saved);

    const QueryResult row = receipt(QStringLiteral("201903110001"));
    // Status, Creator, PrintTimes and VoidDate survive the edit, while LastEditor and LastEditTime
    // are set from the current user and clock.
    QCOMPARE(row.text(0, QStringLiteral("Status")), QStringLiteral("作废"));
    QCOMPARE(row.text(0, QStringLiteral("Creator")), QStringLiteral("张三"));
    QCOMPARE(row.text(0, QStringLiteral("PrintTimes")), QStringLiteral("2"));
    QCOMPARE(row.text(0, QStringLiteral("VoidDate")), QStringLiteral("2019-03-11 10:00:00"));
    QCOMPARE(row.text(0, QStringLiteral("LastEditor")), QStringLiteral("经理"));
    QCOMPARE(row.text(0, QStringLiteral("LastEditTime")), QStringLiteral("2019-03-12 08:00:00"));
    // RealTotalBig is worked out again for 650.5.
    QCOMPARE(row.text(0, QStringLiteral("RealTotalBig")), QStringLiteral("陆佰伍拾元伍角"));
    // Both old guest rows are gone; only the edited form's guest at slot 3 remains.
    QCOMPARE(details(QStringLiteral("201903110001")), QStringList({QStringLiteral("3|儿童|丙|||")}));
    // The edit wrote no new receipt.
    QCOMPARE(count(QStringLiteral("tb_ReceiptMain")), 1);
}

void ReceiptSaverTest::editOfAReceiptDeletedMeanwhileWritesNothing()
{
    m_app->SetCurrentUser(QStringLiteral("经理"), QStringLiteral("管理员"));
    ReceiptForm f = form();
    f.Guests[0] = {QStringLiteral("成人"), QStringLiteral("甲"), QString(), QString(), QString()};
    // No receipt has this number, so the edit fails with one error prompt.
    const ReceiptSaver::Result result = m_saver->SaveEdit(f, QStringLiteral("gone"));
    QCOMPARE(result.outcome, ReceiptSaver::Outcome::Failed);
    QCOMPARE(m_app->prompter.count(kErrorTitle), 1);
    QCOMPARE(count(QStringLiteral("tb_ReceiptDetail")), 0);
    // The form's guest is not added to the guest list when the edit fails.
    QCOMPARE(count(QStringLiteral("tb_Guest")), 0);
}

void ReceiptSaverTest::ordinaryUserCannotSaveAnEdit()
{
    ReceiptForm f = form();
    f.Guests[0] = {QStringLiteral("成人"), QStringLiteral("甲"), QString(), QString(), QString()};
    QCOMPARE(m_saver->SaveNew(f).outcome, ReceiptSaver::Outcome::Saved);
    const QueryResult before = receipt(QStringLiteral("201903110001"));

    // The logic refuses on its own, whichever window (or none) asks.
    ReceiptForm edited = form();
    edited.RealTotal = QStringLiteral("1");
    const ReceiptSaver::Result result = m_saver->SaveEdit(edited, QStringLiteral("201903110001"));
    // The refusal comes from the saver itself, whatever window calls it.
    QCOMPARE(result.outcome, ReceiptSaver::Outcome::NotPermitted);
    // No next number is drawn on a refusal.
    QVERIFY(result.nextNumber.isEmpty());
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("只有管理员权限才能修改单据")));
    const QueryResult after = receipt(QStringLiteral("201903110001"));
    QCOMPARE(after.text(0, QStringLiteral("RealTotal")), before.text(0, QStringLiteral("RealTotal")));
    QVERIFY(after.text(0, QStringLiteral("LastEditor")).isEmpty());
    // The receipt, its single guest row and the user's role are all unchanged.
    QCOMPARE(details(QStringLiteral("201903110001")).size(), 1);
    QCOMPARE(m_app->state.CurrentUser.Power, QStringLiteral("普通用户"));
}

// Runs the slots without a GUI application; the .moc include is needed because the Q_OBJECT class
// is defined in this file.
QTEST_GUILESS_MAIN(ReceiptSaverTest)
#include "ReceiptSaverTest.moc"
