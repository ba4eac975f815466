/*
 * Exercises the receipt statistics window TfrmStat. This covers its filter check boxes kept in the
 * ini file, the search run by btnStat into a GridModel with guest rows as child rows, and the
 * summary panel and chart. It also covers Excel export, stored grid layouts and the day close
 * report. Rows go into tb_ReceiptMain through insert(), whose defaults give a valid cash receipt
 * of 100 that starts on 2019-05-01. open() replaces any earlier window with a fresh one and,
 * unless told otherwise, sends its report output to m_output, so previews and prints can be
 * counted and their page texts read through PageTexts. Filters are changed with onlyFilters, which
 * clicks the boxes so the window's own handlers run.
 */
#include "history/StatFrm.h"
#include "AppFixture.h"
#include "RecordingReportOutput.h"
#include "Texts.h"
#include "TypeText.h"
#include "XlsSheetTexts.h"
#include "history/DayClose.h"
#include "history/GridHelpers.h"
#include "history/ListFrm.h"
#include "history/StatSummaryPanel.h"
#include "platform/grid/DataGridView.h"
#include "platform/report/ReportTemplate.h"
#include "platform/widgets/CheckComboBox.h"
#include "storage/ConfigKeys.h"

#include "history/SummaryChart.h"
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainterPath>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <cmath>

namespace {

// Collects every Text primitive of every page in page order; other primitive kinds are skipped,
// and tests search the joined result.
QStringList PageTexts(const Report::PreparedReport &report)
{
    QStringList texts;
    for (const Report::PreparedPage &page : report.pages) {
        for (const Report::Primitive &primitive : page.primitives) {
            if (primitive.kind == Report::Primitive::Kind::Text)
                texts.append(primitive.text);
        }
    }
    return texts;
}

} // namespace

class StatFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstUseHasEveryFilterOnAndAnEmptyNumberListsNothing();
    void switchedOffFilterSurvivesARestart();
    void groupTypesAreMutuallyExclusive();
    void dateRangeEndsAndRecycleBin();
    void departureDayAndVoidStatusInRed();
    void paymentMustMatchTheDisplayedText();
    void guestRowsUnderTheirReceiptsExpandAndCollapse();
    void runReplacesTheHistoryListsCurrentReceiptForPrinting();
    void exportProposesTheDatedNameAndIncludesGuests();
    void summaryPanelMatchesTheRowsFound();
    void dayCloseFiguresMatchTheGrid();
    void layoutsAreStoredAndRestored();
    void nothingTickedFindsReceiptsSavedWithoutAMethod();
    void renamedTextsReachTheGuestRows();
    void chartLabelsNeverOverlap();
    void dayClosePdfIsProposedUnderTheDaysName();
    void dayCloseListsTheRecycleBinApart();
    void eachDatePickerIsOneTabStop();

private:
    // Deleting the old window first makes the new one read stored filters and layouts afresh, as
    // after a restart.
    TfrmStat *open(bool fakeOutput = true);
    // A missing button records a failure and skips the click; otherwise the click lands 6 pixels
    // from the left edge at half height.
    void click(QAbstractButton *button);
    // Switches every filter off but the given ones, by clicking their check boxes.
    void onlyFilters(std::initializer_list<int> filters);
    // The check box that switches the given ReceiptStatistics filter on and off.
    QCheckBox *check(int filter) { return m_stat->filterCheck(filter); }
    template <typename T>
    T *child(const char *name)
    {
        return m_stat->findChild<T *>(QString::fromLatin1(name));
    }
    // Receipt numbers of the visible data rows, sorted so that comparisons do not depend on the
    // grid's order.
    QStringList listed();
    // realTotal is written to both Total and RealTotal; deleted = 1 puts the receipt in the
    // recycle bin.
    void insert(const QString &number, const QString &date, const QString &status = QStringLiteral("有效"),
                const QString &start = QStringLiteral("2019-05-01 08:00:00"),
                const QString &paytype = QStringLiteral("现金"), double realTotal = 100, int deleted = 0);

    AppFixture *m_app = nullptr;
    TfrmStat *m_stat = nullptr;
    // Shared by all tests; init clears what it recorded.
    RecordingReportOutput m_output;
};

void StatFrmTest::init()
{
    m_app = new AppFixture;
    m_app->SetCurrentUser(QStringLiteral("经理"), QStringLiteral("管理员"));
    m_output.previewed.clear();
    m_output.prints.clear();
}

void StatFrmTest::cleanup()
{
    delete m_stat;
    m_stat = nullptr;
    delete m_app;
}

TfrmStat *StatFrmTest::open(bool fakeOutput)
{
    delete m_stat;
    m_stat = new TfrmStat(m_app->context);
    if (fakeOutput)
        m_stat->setReportOutput(&m_output);
    m_stat->show();
    // Only warns here; a window that is not exposed fails the later checks instead.
    if (!QTest::qWaitForWindowExposed(m_stat))
        qWarning("statistics window not exposed");
    return m_stat;
}

void StatFrmTest::click(QAbstractButton *button)
{
    QVERIFY(button != nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

void StatFrmTest::onlyFilters(std::initializer_list<int> filters)
{
    // Clicks only the boxes whose state differs, so each ends checked exactly when listed, and the
    // stored switches follow through the handlers.
    for (int filter = 0; filter < ReceiptStatistics::FilterCount; ++filter) {
        const bool wanted = std::find(filters.begin(), filters.end(), filter) != filters.end();
        if (check(filter)->isChecked() != wanted)
            click(check(filter));
    }
}

QStringList StatFrmTest::listed()
{
    QStringList numbers;
    const GridModel *model = m_stat->grid()->model();
    for (int row : model->visibleDataRows())
        numbers.append(model->sourceText(row, model->columnOfField(QStringLiteral("ReceiptNO"))));
    numbers.sort();
    return numbers;
}

void StatFrmTest::insert(const QString &number, const QString &date, const QString &status, const QString &start,
                         const QString &paytype, double realTotal, int deleted)
{
    QVERIFY(m_app->db.InsertSQL(
        QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, Status, StartDate, Paytype, Total, "
                       "RealTotal, Creator, Destination, Grouptype, PrintTimes, IsDeleted) "
                       "values (?, ?, ?, ?, ?, ?, ?, '张三', '三亚', '散客随团', 1, ?)"),
        {{number, date, status, start, paytype, realTotal, realTotal, deleted}, {}}));
}

void StatFrmTest::firstUseHasEveryFilterOnAndAnEmptyNumberListsNothing()
{
    // Dated today, so the default range from the month's first day to today covers it.
    insert(QStringLiteral("0001"), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd 10:00:00")));
    open();
    QCOMPARE(m_stat->windowTitle(), QStringLiteral("单据统计"));
    // On first use every filter box is checked and its ini key is already stored as true.
    for (int filter = 0; filter < ReceiptStatistics::FilterCount; ++filter) {
        QVERIFY(check(filter)->isChecked());
        QCOMPARE(
            m_app->ini.ReadIniBool(ConfigKey::Section, ReceiptStatistics::FilterKey(filter), false, kConfigFileName),
            true);
    }
    QVERIFY(child<QLineEdit>("edtReceiptNO")->isEnabled());
    QVERIFY(child<QCheckBox>("chkJoinGroup")->isChecked());
    QVERIFY(!child<QCheckBox>("chkOwnGroup")->isChecked());
    QCOMPARE(child<QDateEdit>("dtpBegin")->date(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
    QCOMPARE(child<QDateEdit>("dtpEnd")->date(), QDate::currentDate());
    QCOMPARE(child<QComboBox>("cbbStatus")->currentText(), QStringLiteral("全部"));
    QCOMPARE(m_stat->grid()->model()->sourceRowCount(), 0); // empty until the first run

    click(child<QPushButton>("btnStat"));
    QCOMPARE(listed(), QStringList()); // ReceiptNo = '' holds for no receipt
    QVERIFY(m_app->prompter.shown().isEmpty());
    // The window says why: every filter is on, the number box among them empty.
    const QString why = m_stat->message()->text();
    // The message lists the filters in use and marks the empty number box.
    QVERIFY2(why.startsWith(QStringLiteral("没有找到单据。正在使用的条件：开单日期、单据编号（空）、旅游线路")),
             qPrintable(why));
    for (const QString &caption : Texts({"出发日期、组团方式、收款方式、开单人", "收据备注", "、状态。"}))
        QVERIFY2(why.contains(caption), qPrintable(why));
    // With only the date filter left, the empty number box no longer restricts, the one receipt is
    // found and the message is cleared.
    onlyFilters({ReceiptStatistics::ReceiptDate});
    click(child<QPushButton>("btnStat"));
    QCOMPARE(listed(), Texts({"0001"}));
    QCOMPARE(m_stat->message()->text(), QString());

    // Esc hides the window; it is not destroyed.
    QTest::keyClick(m_stat, Qt::Key_Escape);
    QVERIFY(!m_stat->isVisible());
}

void StatFrmTest::switchedOffFilterSurvivesARestart()
{
    open();
    // Switching a filter off disables the controls it governs.
    click(check(ReceiptStatistics::ReceiptNO));
    QVERIFY(!check(ReceiptStatistics::ReceiptNO)->isChecked());
    QVERIFY(!child<QLineEdit>("edtReceiptNO")->isEnabled());
    click(check(ReceiptStatistics::Grouptype));
    QVERIFY(!child<QCheckBox>("chkJoinGroup")->isEnabled());
    QVERIFY(!child<QCheckBox>("chkOwnGroup")->isEnabled());

    open(); // as after closing and starting the program again
    QVERIFY(!check(ReceiptStatistics::ReceiptNO)->isChecked());
    QVERIFY(!child<QLineEdit>("edtReceiptNO")->isEnabled());
    QVERIFY(!check(ReceiptStatistics::Grouptype)->isChecked());
    QVERIFY(!child<QCheckBox>("chkOwnGroup")->isEnabled());
    // A filter that was never touched keeps its stored on state.
    QVERIFY(check(ReceiptStatistics::Creator)->isChecked());
    QVERIFY(child<QComboBox>("cbbCreator")->isEnabled());

    click(check(ReceiptStatistics::ReceiptNO));
    QVERIFY(child<QLineEdit>("edtReceiptNO")->isEnabled());
    // Switching it back on stores true again.
    QVERIFY(m_app->ini.ReadIniBool(ConfigKey::Section, ConfigKey::StatReceiptNO, false, kConfigFileName));
}

void StatFrmTest::groupTypesAreMutuallyExclusive()
{
    open();
    auto *join = child<QCheckBox>("chkJoinGroup");
    auto *own = child<QCheckBox>("chkOwnGroup");
    click(own);
    QVERIFY(own->isChecked());
    QVERIFY(!join->isChecked());
    click(own); // unchecking one checks the other
    QVERIFY(!own->isChecked());
    QVERIFY(join->isChecked());
    // Own is checked again; clicking join then switches back to join.
    click(own);
    click(join);
    QVERIFY(join->isChecked());
    QVERIFY(!own->isChecked());
}

void StatFrmTest::dateRangeEndsAndRecycleBin()
{
    // A and C sit at the very ends of March, B is the first second of April, and D lies inside
    // March but is in the bin, so only A and C are found.
    insert(QStringLiteral("A"), QStringLiteral("2019-03-31 23:59:59"));
    insert(QStringLiteral("B"), QStringLiteral("2019-04-01 00:00:00"));
    insert(QStringLiteral("C"), QStringLiteral("2019-03-01 00:00:00"));
    insert(QStringLiteral("D"), QStringLiteral("2019-03-15 00:00:00"), QStringLiteral("有效"),
           QStringLiteral("2019-05-01 08:00:00"), QStringLiteral("现金"), 100, 1);
    open();
    onlyFilters({ReceiptStatistics::ReceiptDate});
    child<QDateEdit>("dtpBegin")->setDate(QDate(2019, 3, 1));
    child<QDateEdit>("dtpEnd")->setDate(QDate(2019, 3, 31));
    click(child<QPushButton>("btnStat"));
    QCOMPARE(listed(), Texts({"A", "C"}));
    // The range kept for printing spans whole days, from 00:00:00 to 23:59:59.
    QCOMPARE(m_app->state.CurrentReceipt.BeginDate, QStringLiteral("2019-03-01 00:00:00"));
    QCOMPARE(m_app->state.CurrentReceipt.EndDate, QStringLiteral("2019-03-31 23:59:59"));
    // The footer of column 3 sums 100 for A and 100 for C.
    QCOMPARE(m_stat->grid()->footerText(3), QStringLiteral("200.00"));
}

void StatFrmTest::departureDayAndVoidStatusInRed()
{
    insert(QStringLiteral("A"), QStringLiteral("2019-05-01 10:00:00"), QStringLiteral("有效"),
           QStringLiteral("2019-05-05 07:30:00"));
    insert(QStringLiteral("B"), QStringLiteral("2019-05-01 10:00:00"), QStringLiteral("作废"),
           QStringLiteral("2019-05-05 07:30:00"));
    insert(QStringLiteral("C"), QStringLiteral("2019-05-01 10:00:00"), QStringLiteral("作废"),
           QStringLiteral("2019-05-06 07:30:00"));
    open();
    onlyFilters({ReceiptStatistics::StartDate, ReceiptStatistics::Status});
    child<QDateEdit>("dtpStartDate")->setDate(QDate(2019, 5, 5));
    // The departure date keeps A and B (5 May) and drops C (6 May).
    click(child<QPushButton>("btnStat"));
    QCOMPARE(listed(), Texts({"A", "B"})); // "全部"

    // Index 2 narrows the status to the void receipt B.
    child<QComboBox>("cbbStatus")->setCurrentIndex(2);
    click(child<QPushButton>("btnStat"));
    QCOMPARE(listed(), Texts({"B"}));
    const GridModel *model = m_stat->grid()->model();
    // Column 0 holds the status; the void text is red while the next column has no colour set.
    QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("作废"));
    QCOMPARE(model->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    QVERIFY(!model->index(0, 1).data(Qt::ForegroundRole).isValid());
}

void StatFrmTest::paymentMustMatchTheDisplayedText()
{
    const QString date = QStringLiteral("2019-05-01 10:00:00");
    const QString start = QStringLiteral("2019-05-05 07:30:00");
    insert(QStringLiteral("A"), date, QStringLiteral("有效"), start, QStringLiteral("现金、微信"));
    insert(QStringLiteral("B"), date, QStringLiteral("有效"), start, QStringLiteral("微信、现金"));
    insert(QStringLiteral("C"), date, QStringLiteral("有效"), start, QStringLiteral("现金"));
    // The payment types become exactly two so the check combo holds two items.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("delete from tb_Paytype")));
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("insert into tb_Paytype (Name) values ('现金'), ('微信')")));
    open();
    onlyFilters({ReceiptStatistics::Paytype});
    auto *payment = child<CheckComboBox>("cbbPaytype");
    QCOMPARE(payment->checkItemCount(), 2);
    QVERIFY(!payment->isChecked(0));
    payment->setChecked(0, true);
    payment->setChecked(1, true);
    // Both ticked gives the text joined with "、" in item order, which only A matches; B holds the
    // same methods in the other order, so the whole text must match.
    click(child<QPushButton>("btnStat"));
    QCOMPARE(m_app->state.CurrentReceipt.Paytype, QStringLiteral("现金、微信"));
    QCOMPARE(listed(), Texts({"A"}));
}

void StatFrmTest::guestRowsUnderTheirReceiptsExpandAndCollapse()
{
    insert(QStringLiteral("A"), QStringLiteral("2019-05-01 10:00:00"));
    insert(QStringLiteral("B"), QStringLiteral("2019-05-01 11:00:00"));
    // The Z row belongs to no listed receipt and must not appear.
    QVERIFY(m_app->db.ExecSQL(
        QStringLiteral("insert into tb_ReceiptDetail ([index], ReceiptNO, Years, Name) values "
                       "(2, 'A', '儿童', '小明'), (1, 'A', '成人', '王五'), (1, 'Z', '成人', '不相干')")));
    open();
    onlyFilters({});
    click(child<QPushButton>("btnStat"));
    QCOMPARE(listed(), Texts({"A", "B"}));
    const GridModel *model = m_stat->grid()->model();
    const QModelIndex a = model->indexOfDataRow(0);
    QCOMPARE(a.siblingAtColumn(1).data().toString(), QStringLiteral("A"));
    QCOMPARE(model->rowCount(a), 3); // the caption row, then the guests in order
    QCOMPARE(model->index(0, 1, a).data().toString(), QStringLiteral("年龄段"));
    // Guests follow their [index] column, not insertion order: 王五 (1) before 小明 (2).
    QCOMPARE(model->index(1, 2, a).data().toString(), QStringLiteral("王五"));
    QCOMPARE(model->index(2, 2, a).data().toString(), QStringLiteral("小明"));
    // B has no guest rows, so no child rows at all.
    QCOMPARE(model->rowCount(model->indexOfDataRow(1)), 0);

    DataGridView *grid = m_stat->grid();
    QVERIFY(grid->showsTree()); // detail rows: shown as a tree
    QVERIFY(!grid->isExpanded(a));
    child<QAction>("miExpand")->trigger();
    QVERIFY(grid->isExpanded(a));
    child<QAction>("miCollapse")->trigger();
    QVERIFY(!grid->isExpanded(a));
    // The menu holds expand, collapse, a separator with empty text, then the three layout actions.
    QCOMPARE(Texts({"展开节点", "收拢节点", "", "保存显示格式", "恢复显示格式", "删除全部格式"}), [this] {
        QStringList captions;
        for (QAction *action : child<QMenu>("pmStat")->actions())
            captions.append(action->text());
        return captions;
    }());
}

void StatFrmTest::runReplacesTheHistoryListsCurrentReceiptForPrinting()
{
    insert(QStringLiteral("0007"), QStringLiteral("2019-05-01 10:00:00"));
    // Gives TfrmList a receipt template so PrintReport can preview.
    QVERIFY(QFile::copy(QStringLiteral(QELVARO_SOURCE_DIR "/resources/Template/三分之一A4收据.fr3"),
                        m_app->folder.paths().templateDir() + QStringLiteral("/收据.fr3")));
    TfrmList list(m_app->context);
    RecordingReportOutput listOutput;
    list.setReportOutput(&listOutput);
    // A number left in the shared state before the statistics run.
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("clicked before");

    open();
    click(child<QPushButton>("btnStat")); // the number box is empty
    // A run with an empty number box clears the shared receipt number, so the history list no
    // longer prints the old one.
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QString());
    // With no number the list prompts instead of previewing.
    list.PrintReport(true);
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("请先选择要打印的单据")));
    QVERIFY(listOutput.previewed.isEmpty());

    // The typed number is stored trimmed.
    TypeText(child<QLineEdit>("edtReceiptNO"), QStringLiteral(" 0007 "));
    click(child<QPushButton>("btnStat"));
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QStringLiteral("0007"));
    list.PrintReport(true);
    QCOMPARE(listOutput.previewed.size(), 1);
    QVERIFY(PageTexts(listOutput.previewed.constFirst()).join(QLatin1Char('\n')).contains(QStringLiteral("0007")));
}

void StatFrmTest::exportProposesTheDatedNameAndIncludesGuests()
{
    insert(QStringLiteral("A"), QStringLiteral("2019-05-01 10:00:00"));
    QVERIFY(m_app->db.ExecSQL(QStringLiteral(
        "insert into tb_ReceiptDetail ([index], ReceiptNO, Years, Name) values (1, 'A', '成人', '王五')")));
    open();
    onlyFilters({});
    click(child<QPushButton>("btnStat"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("统计.xls"));
    // The prompter returns this path and records the name the window proposed.
    m_app->prompter.queueSaveFileName(file);
    click(child<QPushButton>("btnExport"));
    // The proposed name comes from the button's caption and today's date; the check at the end
    // fixes the date.
    QCOMPARE(m_app->prompter.proposedFileNames(),
             QStringList(QStringLiteral("导出（导出日期") +
                         QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("）.xls")));
    // The saved file is opened afterwards.
    QCOMPARE(m_app->desktop.opened, QStringList(file));
    // The sheet holds the receipt headings, the guest heading and the guest's name.
    const QStringList texts = XlsSheetTexts(file);
    QVERIFY2(texts.contains(QStringLiteral("单据编号")), qPrintable(texts.join(QLatin1Char(','))));
    QVERIFY(texts.contains(QStringLiteral("游客姓名")));
    QVERIFY(texts.contains(QStringLiteral("王五")));
    QCOMPARE(ExportFileName(child<QPushButton>("btnExport")->text(), QDate(2019, 3, 1)),
             QStringLiteral("导出（导出日期2019-03-01）.xls"));
}

void StatFrmTest::summaryPanelMatchesTheRowsFound()
{
    const QString start = QStringLiteral("2019-05-05 07:30:00");
    // A 100.5, B 200.25 and C 1000 are valid; D 999 is void.
    insert(QStringLiteral("A"), QStringLiteral("2019-05-01 10:00:00"), QStringLiteral("有效"), start,
           QStringLiteral("现金"), 100.5);
    insert(QStringLiteral("B"), QStringLiteral("2019-05-01 11:00:00"), QStringLiteral("有效"), start,
           QStringLiteral("微信"), 200.25);
    insert(QStringLiteral("C"), QStringLiteral("2019-05-02 11:00:00"), QStringLiteral("有效"), start,
           QStringLiteral("现金"), 1000);
    insert(QStringLiteral("D"), QStringLiteral("2019-05-02 12:00:00"), QStringLiteral("作废"), start,
           QStringLiteral("现金"), 999);
    open();
    onlyFilters({});
    click(child<QPushButton>("btnStat"));
    StatSummaryPanel *panel = m_stat->summaryPanel();
    // Plainly what each amount counts: 应收 every listed receipt, 实收 the valid ones only.
    QCOMPARE(panel->totals()->text(), QStringLiteral("应收 2,299.75：列出的全部 4 张单据（作废的也计入）\n"
                                                     "实收 1,300.75：只计有效的 3 张（作废 1 张不计）"));
    QTableWidget *days = panel->table(ReceiptSummary::ByDay);
    // 1 May has A and B: 2 receipts, 100.5 + 200.25 = 300.75; 2 May shows 1,000.00 because the
    // void D is left out.
    QCOMPARE(days->rowCount(), 2);
    QCOMPARE(days->item(0, 0)->text(), QStringLiteral("2019-05-01"));
    QCOMPARE(days->item(0, 1)->text(), QStringLiteral("2"));
    QCOMPARE(days->item(0, 2)->text(), QStringLiteral("300.75"));
    QCOMPARE(days->item(1, 2)->text(), QStringLiteral("1,000.00"));
    QTableWidget *payments = panel->table(ReceiptSummary::ByPaytype);
    QCOMPARE(payments->rowCount(), 2);
    QCOMPARE(payments->item(1, 0)->text(), QStringLiteral("现金"));
    // Cash adds A and C, 100.5 + 1000 = 1,100.50, again without D.
    QCOMPARE(payments->item(1, 2)->text(), QStringLiteral("1,100.50"));
    // The footer stays the sum of "应收金额" over every row, void ones included.
    QCOMPARE(m_stat->grid()->footerText(3), QStringLiteral("2,299.75"));
    // The chart shows the table in front.
    panel->tabs()->setCurrentIndex(ReceiptSummary::ByPaytype);
    QVERIFY(panel->chart() != nullptr);
    QCOMPARE(panel->chart()->barCount(), 2);
}

void StatFrmTest::dayCloseFiguresMatchTheGrid()
{
    const QString day = QStringLiteral("2019-05-01");
    insert(QStringLiteral("0001"), day + QStringLiteral(" 08:00:00"), QStringLiteral("有效"),
           QStringLiteral("2019-05-05 07:30:00"), QStringLiteral("现金"), 100.5);
    insert(QStringLiteral("0002"), day + QStringLiteral(" 09:00:00"), QStringLiteral("作废"),
           QStringLiteral("2019-05-05 07:30:00"), QStringLiteral("现金"), 50);
    insert(QStringLiteral("0004"), day + QStringLiteral(" 10:00:00"), QStringLiteral("有效"),
           QStringLiteral("2019-05-05 07:30:00"), QStringLiteral("微信"), 20);
    open();
    child<QDateEdit>("dtpCloseDay")->setDate(QDate(2019, 5, 1));
    child<QAction>("miDayClosePreview")->trigger();
    // With no day close template yet, the preview prompts NoTemplateText.
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(DayClose::NoTemplateText())); // not delivered here

    QDir().mkpath(m_app->folder.paths().templateDir() + QStringLiteral("/日结"));
    // The template goes where DayClose::TemplatePath looks, so the next preview renders.
    QVERIFY(QFile::copy(QStringLiteral(QELVARO_SOURCE_DIR "/resources/Template/日结/日结.fr3"),
                        DayClose::TemplatePath(m_app->folder.paths())));
    child<QAction>("miDayClosePreview")->trigger();
    QCOMPARE(m_output.previewed.size(), 1);

    // The same day in the grid: its valid total is what the day close reports.
    onlyFilters({ReceiptStatistics::ReceiptDate, ReceiptStatistics::Status});
    child<QDateEdit>("dtpBegin")->setDate(QDate(2019, 5, 1));
    child<QDateEdit>("dtpEnd")->setDate(QDate(2019, 5, 1));
    // Index 1 keeps the valid receipts only: 100.50 + 20 = 120.50, leaving out the void 50.
    child<QComboBox>("cbbStatus")->setCurrentIndex(1);
    click(child<QPushButton>("btnStat"));
    QCOMPARE(m_stat->grid()->footerText(3), QStringLiteral("120.50"));

    const QString text = PageTexts(m_output.previewed.constFirst()).join(QLatin1Char('\n'));
    // The report carries the day, the valid total, the cash figure, the receipts used, the missing
    // number 0003, both methods and the creator.
    for (const QString &expected :
         Texts({"2019-05-01", "120.50", "100.50", "0001", "0004", "0003", "现金", "微信", "张三"}))
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" missing in:\n") + text));
    QCOMPARE(m_output.previewed.constFirst().pages.size(), 1);

    // Printing goes to m_output as well.
    child<QAction>("miDayClosePrint")->trigger();
    QCOMPARE(m_output.prints.size(), 1);
}

void StatFrmTest::layoutsAreStoredAndRestored()
{
    open();
    DataGridView *grid = m_stat->grid();
    // Hiding a column lets the restored layout be told apart from the default.
    grid->setColumnHidden(grid->model()->columnOfField(QStringLiteral("MainIDCard")), true);
    child<QAction>("miSaveStyle")->trigger();
    const QString gridDir = m_app->folder.paths().gridDir();
    // One layout file is written for each grid level, receipts and guests.
    QVERIFY(QFile::exists(gridDir + QStringLiteral("/tvStat_ReceiptMain.ini")));
    QVERIFY(QFile::exists(gridDir + QStringLiteral("/tvStat_ReceiptDetail.ini")));

    open(); // restored when shown
    grid = m_stat->grid();
    QVERIFY(grid->isColumnHidden(grid->model()->columnOfField(QStringLiteral("MainIDCard"))));

    child<QAction>("miDeleteStyles")->trigger();
    // Deleting the layouts prompts once and removes the whole grid folder.
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("删除成功")));
    QVERIFY(!QDir(gridDir).exists());
}

void StatFrmTest::nothingTickedFindsReceiptsSavedWithoutAMethod()
{
    const QString date = QStringLiteral("2019-05-01 10:00:00");
    const QString start = QStringLiteral("2019-05-05 07:30:00");
    // A is saved with the placeholder text instead of a method.
    insert(QStringLiteral("A"), date, QStringLiteral("有效"), start, QStringLiteral("请选择"));
    insert(QStringLiteral("B"), date, QStringLiteral("有效"), start, QStringLiteral("现金"));
    open();
    onlyFilters({ReceiptStatistics::Paytype});
    auto *payment = child<CheckComboBox>("cbbPaytype");
    QVERIFY(payment->checkItemCount() > 0);
    // With nothing ticked in the combo, the search uses the placeholder, so only A is found.
    click(child<QPushButton>("btnStat"));
    QCOMPARE(m_app->state.CurrentReceipt.Paytype, QStringLiteral("请选择"));
    QCOMPARE(listed(), Texts({"A"}));
    // The summary names the group plainly.
    QTableWidget *payments = m_stat->summaryPanel()->table(ReceiptSummary::ByPaytype);
    QCOMPARE(payments->rowCount(), 1);
    // The summary names that group plainly instead of showing the placeholder.
    QCOMPARE(payments->item(0, 0)->text(), QStringLiteral("未选择收款方式"));
}

void StatFrmTest::renamedTextsReachTheGuestRows()
{
    insert(QStringLiteral("A"), QStringLiteral("2019-05-01 10:00:00"));
    QVERIFY(m_app->db.ExecSQL(QStringLiteral(
        "insert into tb_ReceiptDetail ([index], ReceiptNO, Years, Name) values (1, 'A', '成人', '王五')")));
    // Renames the guest name and age-group captions in tb_Translate.
    QVERIFY(m_app->db.ExecSQL(
        QStringLiteral("update tb_Translate set MainName = '客人姓名', Years = '类别' where Id = 2")));
    open();
    onlyFilters({});
    click(child<QPushButton>("btnStat"));
    const GridModel *model = m_stat->grid()->model();
    const QModelIndex a = model->indexOfDataRow(0);
    // The caption child row under A takes the renamed texts.
    QCOMPARE(model->index(0, 1, a).data().toString(), QStringLiteral("类别"));
    QCOMPARE(model->index(0, 2, a).data().toString(), QStringLiteral("客人姓名"));
    QCOMPARE(model->index(1, 2, a).data().toString(), QStringLiteral("王五"));
    // The receipt level's captions follow as before.
    QCOMPARE(model->headerData(model->columnOfField(QStringLiteral("MainName")), Qt::Horizontal).toString(),
             QStringLiteral("客人姓名"));

    // Shown again, the captions are still renamed once (not chained through themselves).
    m_stat->hide();
    m_stat->show();
    QCOMPARE(m_stat->detailColumns().at(2).caption, QStringLiteral("客人姓名"));
}

void StatFrmTest::chartLabelsNeverOverlap()
{
    open();
    StatSummaryPanel *panel = m_stat->summaryPanel();
    QVERIFY(panel->chart() != nullptr);
    ReceiptSummary::Result summary;
    // Nine long route labels force the chart to turn them; the payment group includes an unnamed
    // one.
    for (int i = 0; i < 9; ++i)
        summary.groups[ReceiptSummary::ByRoute].append({QStringLiteral("海南三亚双飞%1").arg(i), 1, 100.0 + i});
    summary.groups[ReceiptSummary::ByPaytype] = {{QStringLiteral("现金"), 1, 10}, {QString(), 2, 20}};
    for (int d : {int(ReceiptSummary::ByRoute), int(ReceiptSummary::ByPaytype)}) {
        panel->setSummary(summary);
        panel->tabs()->setCurrentIndex(d);
        // A short wait lets the chart lay out its scene.
        QTest::qWait(20);
        // BarsFor gives the labels the chart should show for that group.
        const SummaryBars bars = BarsFor(summary, d);
        auto *view = qobject_cast<QGraphicsView *>(panel->chart()->widget());
        QVERIFY(view != nullptr);
        QList<QPolygonF> shapes;
        for (QGraphicsItem *item : view->scene()->items()) {
            auto *text = dynamic_cast<QGraphicsTextItem *>(item);
            if (text == nullptr || !bars.labels.contains(text->toPlainText()))
                continue;
            QVERIFY2(text->isVisible(), qPrintable(text->toPlainText() + QStringLiteral(" hidden")));
            // The text box is shrunk by its document margin so padding alone does not count as
            // overlap.
            const qreal margin = text->document()->documentMargin();
            shapes.append(text->mapToScene(text->boundingRect().adjusted(margin, margin, -margin, -margin)));
        }
        // Each expected label was found exactly once and is visible.
        QCOMPARE(shapes.size(), bars.labels.size());
        // Short labels stay across; long ones turn only as far as they must.
        if (d == ReceiptSummary::ByPaytype)
            QCOMPARE(panel->chart()->labelAngle(), 0);
        // Every pair of labels is checked against each other.
        for (int i = 0; i < shapes.size(); ++i) {
            for (int j = i + 1; j < shapes.size(); ++j) {
                QPainterPath a, b;
                a.addPolygon(shapes.at(i));
                b.addPolygon(shapes.at(j));
                QVERIFY2(!a.intersects(b), qPrintable(QStringLiteral("labels %1 and %2 overlap").arg(i).arg(j)));
            }
        }
    }
}

void StatFrmTest::dayClosePdfIsProposedUnderTheDaysName()
{
    insert(QStringLiteral("0001"), QStringLiteral("2019-05-01 08:00:00"));
    QDir().mkpath(m_app->folder.paths().templateDir() + QStringLiteral("/日结"));
    QVERIFY(QFile::copy(QStringLiteral(QELVARO_SOURCE_DIR "/resources/Template/日结/日结.fr3"),
                        DayClose::TemplatePath(m_app->folder.paths())));
    open(false); // the real preview window
    child<QDateEdit>("dtpCloseDay")->setDate(QDate(2019, 5, 1));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("day.pdf"));
    m_app->prompter.queueSaveFileName(file);
    bool clicked = false;
    // The preview is modal, so the timer fires inside its event loop, clicks the PDF button and
    // closes the window; without it trigger would not return.
    QTimer::singleShot(50, this, [&clicked] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->inherits("TfrmPreview") && window->isVisible()) {
                auto *pdf = window->findChild<QPushButton *>(QStringLiteral("btnPdf"));
                if (pdf != nullptr) {
                    pdf->click();
                    clicked = true;
                }
                // Rejected even without a PDF button, so the test does not hang.
                static_cast<QDialog *>(window)->reject();
            }
        }
    });
    child<QAction>("miDayClosePreview")->trigger();
    QVERIFY(clicked);
    // The proposed name is "日结_" followed by the day.
    QCOMPARE(m_app->prompter.proposedFileNames(), QStringList(QStringLiteral("日结_2019-05-01.pdf")));
    // The PDF was written and is not empty.
    QVERIFY(QFileInfo(file).size() > 0);
    QCOMPARE(DayClose::PdfFileName(QDate(2020, 1, 9)), QStringLiteral("日结_2020-01-09.pdf"));
}

void StatFrmTest::dayCloseListsTheRecycleBinApart()
{
    const QString day = QStringLiteral("2019-05-01");
    const QString start = QStringLiteral("2019-05-05 07:30:00");
    insert(QStringLiteral("0001"), day + QStringLiteral(" 08:00:00"));
    insert(QStringLiteral("0002"), QStringLiteral("2019-04-30 08:00:00")); // dated the day before by hand
    insert(QStringLiteral("0003"), day + QStringLiteral(" 09:00:00"), QStringLiteral("有效"), start,
           QStringLiteral("现金"), 100, 1);
    insert(QStringLiteral("0005"), day + QStringLiteral(" 10:00:00"), QStringLiteral("有效"), start,
           QStringLiteral("请选择"));
    QDir().mkpath(m_app->folder.paths().templateDir() + QStringLiteral("/日结"));
    QVERIFY(QFile::copy(QStringLiteral(QELVARO_SOURCE_DIR "/resources/Template/日结/日结.fr3"),
                        DayClose::TemplatePath(m_app->folder.paths())));
    open();
    child<QDateEdit>("dtpCloseDay")->setDate(QDate(2019, 5, 1));
    child<QAction>("miDayClosePreview")->trigger();
    QCOMPARE(m_output.previewed.size(), 1);
    const QString text = PageTexts(m_output.previewed.constFirst()).join(QLatin1Char('\n'));
    // Used numbers are 0001, 0002, 0003 and 0005; 0002 counts although dated the day before, so
    // only 0004 is missing, and the binned 0003 is listed apart.
    QVERIFY2(text.contains(QStringLiteral("缺号（任何日期的单据都没有用到）：0004\n回收站中的单据：0003")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("未选择收款方式")), qPrintable(text));
    // The placeholder text never reaches the paper.
    QVERIFY2(!text.contains(QStringLiteral("请选择")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("实收金额只计有效单据")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("操作日志校验头：—")), qPrintable(text)); // no journal row yet

    // The paper pins the journal: the first 16 hex digits of its newest hash.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("update tb_JournalHead set Seq = 7, Hash = "
                                             "'0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef' "
                                             "where Id = 1")));
    child<QAction>("miDayClosePreview")->trigger();
    QCOMPARE(m_output.previewed.size(), 2);
    const QString pinned = PageTexts(m_output.previewed.at(1)).join(QLatin1Char('\n'));
    // Only the first 16 characters of the stored hash appear after the label.
    QVERIFY2(pinned.contains(QStringLiteral("操作日志校验头：0123456789abcdef\n")), qPrintable(pinned));
}

QTEST_MAIN(StatFrmTest)
#include "StatFrmTest.moc"

// Tab leaves a date picker for the next control instead of walking through its year, month and day.
void StatFrmTest::eachDatePickerIsOneTabStop()
{
    open();
    m_stat->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_stat));
    // Each picker gets focus as though by Tab, and one Tab must move focus away from it.
    for (const char *name : {"dtpBegin", "dtpEnd", "dtpStartDate", "dtpCloseDay"}) {
        auto *picker = child<QDateEdit>(name);
        picker->setFocus(Qt::TabFocusReason);
        // Focus changes go through the event loop, so QTRY waits until the picker has it.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(picker));
        QTest::keyClick(picker, Qt::Key_Tab);
        QVERIFY2(QApplication::focusWidget() != picker, name);
    }
}
