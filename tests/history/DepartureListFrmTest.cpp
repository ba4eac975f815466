/*
 * Tests the departure list window the way a clerk uses it. The first test lists one route and day
 * with Enter, then checks the guest names, the totals warning and the money footer. It then
 * previews and prints through a report recorder and exports to a spreadsheet that is read back.
 * The second test opens the form through a window registry, hides it with Escape and opens it
 * again. It expects the same instance back, with its typed route kept. Each test builds a fresh
 * AppFixture in init and deletes it in cleanup.
 */
#include "history/DepartureListFrm.h"
#include "AppFixture.h"
#include "RecordingReportOutput.h"
#include "Texts.h"
#include "TypeText.h"
#include "XlsSheetTexts.h"
#include "platform/grid/DataGridView.h"
#include "platform/widgets/WindowRegistry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// The departure list window driven as a clerk does: route typed, day picked, 查询, print, export.
class DepartureListFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void listsPrintsAndExportsTheChosenDeparture();
    void openedFromTheMenuOnceAndShownAgain();

private:
    void insert(const QString &number, const QString &status, const QString &mainName, int adults);

    AppFixture *m_app = nullptr;
};

void DepartureListFrmTest::init()
{
    // Every test starts from a new fixture with a current user set, so receipts written by one
    // test never reach the next.
    m_app = new AppFixture;
    m_app->SetCurrentUser(QStringLiteral("经理"), QStringLiteral("管理员"));
}

void DepartureListFrmTest::cleanup()
{
    delete m_app;
}

// Each receipt has the same route, departure time, bus 东门, no children and 200 received. Rows
// differ only in number, status, lead guest and adult count.
void DepartureListFrmTest::insert(const QString &number, const QString &status, const QString &mainName, int adults)
{
    QVERIFY(m_app->db.InsertSQL(
        QStringLiteral(
            "insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, Destination, StartDate, Bus, Status, "
            "MainName, AdultCount, ChildCount, RealTotal) "
            "values (?, '2019-05-01 10:00:00', '三亚五日游', '2019-05-05 07:30:00', '东门', ?, ?, ?, 0, 200)"),
        {{number, status, mainName, adults}, {}}));
}

void DepartureListFrmTest::listsPrintsAndExportsTheChosenDeparture()
{
    // Three receipts for one departure: 0001 is valid with no guest rows, 0002 is void, and 0003
    // is valid with two guest rows added below.
    insert(QStringLiteral("0001"), QStringLiteral("有效"), QStringLiteral("王五"), 1);
    insert(QStringLiteral("0002"), QStringLiteral("作废"), QStringLiteral("作废人"), 1);
    insert(QStringLiteral("0003"), QStringLiteral("有效"), QStringLiteral("李四"), 2);
    // Only 0003 gets detail rows, so 0001's lead guest has to be listed from the receipt itself.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("insert into tb_ReceiptDetail ([index], ReceiptNO, Years, Name) values "
                                             "(1, '0003', '成人', '李四'), (2, '0003', '儿童', '小李')")));
    TfrmDepartureList window(m_app->context);
    RecordingReportOutput output;
    window.setReportOutput(&output);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("出团名单"));

    // Printing before a list asks for one.
    window.findChild<QPushButton *>(QStringLiteral("btnPreview"))->click();
    // The fixture's prompter records texts instead of showing boxes, so the refusal to print an
    // empty list can be compared exactly.
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("请先查询出团名单")));

    auto *route = window.findChild<QComboBox *>(QStringLiteral("cbbDestination"));
    // Select-all then Delete clears whatever text the combo starts with, so the typed route stands
    // alone.
    route->setFocus();
    route->lineEdit()->selectAll();
    QTest::keyClick(route->lineEdit(), Qt::Key_Delete);
    TypeText(route->lineEdit(), QStringLiteral("三亚五日游"));
    // The day is set before Enter because the listing reads both the route and the date when it
    // runs.
    window.findChild<QDateEdit *>(QStringLiteral("dtpStartDate"))->setDate(QDate(2019, 5, 5));
    QTest::keyClick(route->lineEdit(), Qt::Key_Return); // Enter lists
    const GridModel *model = window.grid()->model();
    // The three rows are 王五 alone from 0001, then 李四 and 小李 from 0003. The void 0002 adds none.
    QCOMPARE(model->sourceRowCount(), 3);
    QStringList names;
    for (int row = 0; row < model->sourceRowCount(); ++row)
        names.append(model->sourceText(row, model->columnOfField(QStringLiteral("Name"))) +
                     model->sourceText(row, model->columnOfField(QStringLiteral("Lead"))));
    QCOMPARE(names, Texts({"王五★", "李四★", "小李"}));
    auto *totals = window.findChild<QLabel *>(QStringLiteral("lblTotals"));
    // The receipts claim 1 + 2 = 3 adults and 0 children, while the list holds 2 adults and 1
    // child. So the warning text appears and the label's style turns red.
    QVERIFY2(totals->text().contains(QStringLiteral("人数不符")), qPrintable(totals->text()));
    QVERIFY(totals->styleSheet().contains(QStringLiteral("red")));
    // The footer adds 200 for each of the two valid receipts. The void one adds nothing.
    QCOMPARE(window.grid()->footerText(model->columnOfField(QStringLiteral("RealTotal"))), QStringLiteral("400.00"));

    // Printed through the delivered template.
    window.findChild<QPushButton *>(QStringLiteral("btnPreview"))->click();
    // With no template file the preview stops with the no-template text. The copy below puts the
    // delivered template where TemplatePath looks.
    QCOMPARE(m_app->prompter.shownTexts().last(), DepartureList::NoTemplateText());
    QDir().mkpath(m_app->folder.paths().templateDir() + QStringLiteral("/出团名单"));
    QVERIFY(QFile::copy(QStringLiteral(QELVARO_SOURCE_DIR "/resources/Template/出团名单/出团名单.fr3"),
                        DepartureList::TemplatePath(m_app->folder.paths())));
    window.findChild<QPushButton *>(QStringLiteral("btnPreview"))->click();
    window.findChild<QPushButton *>(QStringLiteral("btnPrint"))->click();
    // The recorder keeps each preview and print job, so the printed page's primitives can be
    // searched for text.
    QCOMPARE(output.previewed.size(), 1);
    QCOMPARE(output.prints.size(), 1);
    QStringList printed;
    for (const Report::Primitive &primitive : output.prints.constFirst().pages.constFirst().primitives)
        printed.append(primitive.text);
    QVERIFY(printed.contains(QStringLiteral("小李")));
    QVERIFY(!printed.join(QString()).contains(QStringLiteral("作废人")));

    // Exported with the guests.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("名单.xls"));
    // The queued name answers the save dialog. The proposed name is checked on its own and must
    // carry the route and the day.
    m_app->prompter.queueSaveFileName(file);
    window.findChild<QPushButton *>(QStringLiteral("btnExport"))->click();
    QCOMPARE(m_app->prompter.proposedFileNames().size(), 1);
    QVERIFY2(
        m_app->prompter.proposedFileNames().constFirst().startsWith(QStringLiteral("出团名单_三亚五日游_2019-05-05")),
        qPrintable(m_app->prompter.proposedFileNames().constFirst()));
    // XlsSheetTexts reads back every written cell, headings included, so the expected texts are
    // looked up anywhere in the sheet.
    const QStringList cells = XlsSheetTexts(file);
    for (const QString &expected : Texts({"游客姓名", "主游客", "王五", "小李", "0003", "★", "东门"}))
        QVERIFY2(cells.contains(expected), qPrintable(expected + QStringLiteral(": ") + cells.join(QLatin1Char(','))));
}

void DepartureListFrmTest::openedFromTheMenuOnceAndShownAgain()
{
    // The owner widget receives the form: Open must parent it to the registry's widget and show
    // it.
    QWidget owner;
    WindowRegistry windows(&owner);
    TfrmDepartureList *first = TfrmDepartureList::Open(windows, m_app->context);
    QVERIFY(first != nullptr);
    QVERIFY(first->isVisible());
    QCOMPARE(first->parentWidget(), &owner);
    first->findChild<QComboBox *>(QStringLiteral("cbbDestination"))->setCurrentText(QStringLiteral("留着的线路"));
    // Escape only hides the form. The route typed before it is still there when Open returns the
    // same pointer.
    QTest::keyClick(first, Qt::Key_Escape);
    QVERIFY(!first->isVisible());
    TfrmDepartureList *again = TfrmDepartureList::Open(windows, m_app->context);
    QCOMPARE(again, first);
    QCOMPARE(again->findChild<QComboBox *>(QStringLiteral("cbbDestination"))->currentText(),
             QStringLiteral("留着的线路"));
}

QTEST_MAIN(DepartureListFrmTest)
#include "DepartureListFrmTest.moc"
