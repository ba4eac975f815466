/*
 * Exercises the grid widget on a fixed set of four receipts. Each test builds a fresh
 * DataGridView, fills it through Fill, then drives sorting, grouping, the find filter, footer
 * summaries, saved layouts, master-detail rows, cell colours, part-by-part loading and the switch
 * between table and tree views. Results are read through model indexes with the Shown helper, so
 * every expected list is in display order, not data order. Focus checks name rows by receipt
 * number, which works because Fill sets ReceiptNO as the key field.
 */
#include "platform/grid/DataGridView.h"
#include "Texts.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

// QtTest runs each private slot as its own test case; the two static helpers give every case the
// same columns and rows.
class DataGridViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortsNumbersAsNumbersAndTextAsReadersExpect();
    void groupsOnSeveralLevels();
    void valuesTheSortTakesAsEqualShareAGroup();
    void findPanelFiltersAndFooterFollows();
    void footerSumHasThousandsAndTwoDecimals();
    void layoutSurvivesARestart();
    void missingLayoutChangesNothing();
    void masterRowsExpandToTheirDetails();
    void colourProviderColoursCells();
    void rowsLoadedInPartsAreFilteredSortedAndSummedAtTheEnd();
    void groupingSwitchesToTheTreeAndBackKeepingColumnsAndFocus();

private:
    // Four receipts in key order. Total mixes the double 1000.5 with ints, and the totals add up
    // to 1000.5 + 9 + 10 + 215 = 1234.5, the figure the footer tests expect.
    static QueryResult Receipts();
    static void Fill(DataGridView &grid);
};

QueryResult DataGridViewTest::Receipts()
{
    QueryResult rows;
    // Field names must be opened before rows are appended; each appended row gives one value per
    // field, in this order.
    rows.open({QStringLiteral("ReceiptNO"), QStringLiteral("Destination"), QStringLiteral("Total"),
               QStringLiteral("Status")});
    // Two receipts share each destination, and only 0002 has the other status; the grouping and
    // find tests rely on these splits.
    const QList<QVector<QVariant>> data = {
        {QStringLiteral("0001"), QStringLiteral("长城一日游"), 1000.5, QStringLiteral("有效")},
        {QStringLiteral("0002"), QStringLiteral("北海二日游"), 9, QStringLiteral("作废")},
        {QStringLiteral("0003"), QStringLiteral("长城一日游"), 10, QStringLiteral("有效")},
        {QStringLiteral("0004"), QStringLiteral("北海二日游"), 215, QStringLiteral("有效")},
    };
    for (const QVector<QVariant> &row : data)
        rows.appendRow(row);
    return rows;
}

void DataGridViewTest::Fill(DataGridView &grid)
{
    grid.setViewName(QStringLiteral("tvTest"));
    // Total is the only column given a money kind and a Sum summary, so footerText(2) has a value
    // while the other footers stay empty until setSummary gives them one.
    GridColumn total{QStringLiteral("Total"), QStringLiteral("应收金额"), 150, GridColumn::Kind::Money,
                     GridColumn::Summary::Sum};
    // Tests refer to columns by position in this list: 0 ReceiptNO, 1 Destination, 2 Total, 3
    // Status.
    grid.setColumns({{QStringLiteral("ReceiptNO"), QStringLiteral("单据编号"), 120},
                     {QStringLiteral("Destination"), QStringLiteral("旅游路线"), 180},
                     total,
                     {QStringLiteral("Status"), QStringLiteral("状态"), 80}});
    grid.setKeyField(QStringLiteral("ReceiptNO"));
    // Rows come last, after the columns and key field they are shown through.
    grid.setRows(Receipts());
}

// Collects the column-0 text of each direct child of parent. With the default invalid index these
// are the top-level rows, so a group row yields its caption and a receipt row its number.
static QStringList Shown(const GridModel *model, const QModelIndex &parent = {})
{
    QStringList texts;
    for (int r = 0; r < model->rowCount(parent); ++r)
        texts.append(model->index(r, 0, parent).data().toString());
    return texts;
}

void DataGridViewTest::sortsNumbersAsNumbersAndTextAsReadersExpect()
{
    DataGridView grid;
    Fill(grid);
    GridModel *model = grid.model();
    // Numeric order 9, 10, 215, 1000.5 gives 0002, 0003, 0004, 0001; comparing the texts would
    // give 0003, 0001, 0004, 0002 instead.
    model->sortBy(2, Qt::AscendingOrder);
    QCOMPARE(Shown(model), Texts({"0002", "0003", "0004", "0001"}));
    model->sortBy(2, Qt::DescendingOrder);
    QCOMPARE(Shown(model), Texts({"0001", "0004", "0003", "0002"}));
    model->sortBy(1, Qt::AscendingOrder); // 北 (bei) before 长 (chang); equal keys keep their order
    QCOMPARE(Shown(model), Texts({"0002", "0004", "0001", "0003"}));
    // Column -1 drops the sort, and the rows return to data order.
    model->sortBy(-1, Qt::AscendingOrder);
    QCOMPARE(Shown(model), Texts({"0001", "0002", "0003", "0004"}));
}

void DataGridViewTest::groupsOnSeveralLevels()
{
    DataGridView grid;
    Fill(grid);
    // Grouping puts caption rows at the top level, shaped as heading, value and row count, and the
    // first group starts expanded.
    grid.groupByColumn(1);
    GridModel *model = grid.model();
    QCOMPARE(Shown(model),
             QStringList({QStringLiteral("旅游路线: 北海二日游 (2)"), QStringLiteral("旅游路线: 长城一日游 (2)")}));
    QCOMPARE(Shown(model, model->index(0, 0)), Texts({"0002", "0004"}));
    QVERIFY(grid.isExpanded(model->index(0, 0)));

    // A second group column nests inside the first, so each destination splits by status, one
    // receipt apiece.
    grid.groupByColumn(3);
    const QModelIndex beihai = model->index(0, 0);
    QCOMPARE(Shown(model, beihai), QStringList({QStringLiteral("状态: 有效 (1)"), QStringLiteral("状态: 作废 (1)")}));
    // Removing the outer level leaves Status as the only one: three valid receipts and one void.
    grid.ungroupColumn(1);
    QCOMPARE(Shown(model), QStringList({QStringLiteral("状态: 有效 (3)"), QStringLiteral("状态: 作废 (1)")}));
}

void DataGridViewTest::valuesTheSortTakesAsEqualShareAGroup()
{
    DataGridView grid;
    grid.setColumns({{QStringLiteral("Bus"), QStringLiteral("乘车地点"), 100}});
    QueryResult rows;
    rows.open({QStringLiteral("Bus")});
    // "1" and "01" differ as text, yet the test expects one group with all three rows, so grouping
    // must treat as equal whatever the sort treats as equal.
    for (const char *bus : {"1", "01", "1"})
        rows.appendRow({QString::fromLatin1(bus)});
    grid.setRows(std::move(rows));
    grid.groupByColumn(0);
    QCOMPARE(grid.model()->rowCount(), 1);
    QCOMPARE(grid.model()->rowCount(grid.model()->index(0, 0)), 3);
}

void DataGridViewTest::findPanelFiltersAndFooterFollows()
{
    DataGridView grid;
    Fill(grid);
    // The find text hides non-matching rows, and the footer sums only what stays: 1000.5 + 10 =
    // 1010.50.
    grid.setFindText(QStringLiteral("长城"));
    QCOMPARE(Shown(grid.model()), Texts({"0001", "0003"}));
    QCOMPARE(grid.footerText(2), QStringLiteral("1,010.50"));
    // This text occurs only in the Status column, so the filter searches beyond the first column.
    grid.setFindText(QStringLiteral("作废"));
    QCOMPARE(Shown(grid.model()), Texts({"0002"}));
    // An empty find text removes the filter and all four rows return.
    grid.setFindText(QString());
    QCOMPARE(grid.model()->rowCount(), 4);
}

void DataGridViewTest::rowsLoadedInPartsAreFilteredSortedAndSummedAtTheEnd()
{
    DataGridView grid;
    Fill(grid);
    const QueryResult all = Receipts();
    QueryResult first;
    first.open(all.fieldNames());
    first.appendRow({QStringLiteral("0001"), QStringLiteral("长城一日游"), 1000.5, QStringLiteral("有效")});
    // Loading starts with only the first receipt; the grid reports itself as loading until
    // finishLoading.
    grid.startLoading(std::move(first));
    QVERIFY(grid.isLoading());
    // Asked for while loading: in force once every row is in.
    grid.setFindText(QStringLiteral("长城"));
    // Both the find text and this sort are asked for mid-load. The single loaded row shows either
    // way, and the footer stays empty until loading ends.
    grid.model()->sortBy(0, Qt::DescendingOrder);
    QCOMPARE(Shown(grid.model()), Texts({"0001"}));
    QCOMPARE(grid.footerText(2), QString());
    QVERIFY(!grid.focusKey(QStringLiteral("0003"))); // not read yet

    for (int r = 1; r < all.recordCount(); ++r) {
        QVector<QVariant> row;
        for (int c = 0; c < all.fieldCount(); ++c)
            row.append(all.value(r, c));
        // Rows go straight into the model's loading buffer. Until rowsAppended is called the model
        // still reports one row.
        grid.model()->rowsBeingLoaded().appendRow(row);
    }
    QCOMPARE(grid.model()->rowCount(), 1); // not announced yet
    grid.model()->rowsAppended();
    // After rowsAppended all four rows show in data order, neither filtered nor sorted yet, and
    // their keys can take focus.
    QCOMPARE(Shown(grid.model()), Texts({"0001", "0002", "0003", "0004"}));
    QVERIFY(grid.focusKey(QStringLiteral("0003")));

    grid.finishLoading();
    QVERIFY(!grid.isLoading());
    // finishLoading applies the pending find text and the descending sort on receipt number: 0003,
    // then 0001. The focus set during loading stays on 0003.
    QCOMPARE(Shown(grid.model()), Texts({"0003", "0001"}));
    QCOMPARE(grid.footerText(2), QStringLiteral("1,010.50"));
    QCOMPARE(grid.focusedKey(), QStringLiteral("0003"));
}

void DataGridViewTest::footerSumHasThousandsAndTwoDecimals()
{
    DataGridView grid;
    Fill(grid);
    // Sum of all four totals, with a thousands separator and two decimals.
    QCOMPARE(grid.footerText(2), QStringLiteral("1,234.50"));
    QCOMPARE(grid.footerText(0), QString());
    // Count on column 0 gives a labelled row count of 4.
    grid.setSummary(0, GridColumn::Summary::Count);
    QCOMPARE(grid.footerText(0), QStringLiteral("计数=4"));
    // With no rows the sum still shows as 0.00 rather than empty.
    grid.clearRows();
    QCOMPARE(grid.footerText(2), QStringLiteral("0.00"));
}

void DataGridViewTest::layoutSurvivesARestart()
{
    // The temporary folder and its ini file are removed when dir goes out of scope at the end of
    // the test.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tvTest.ini"));
    {
        // The inner scope destroys the first grid before the second grid reads the saved file.
        DataGridView grid;
        Fill(grid);
        // Moving Destination to the front and hiding Status gives visible order 1, 0, 2 after the
        // reload.
        grid.moveColumn(1, 0);
        grid.setColumnHidden(3, true);
        grid.setColumnWidth(0, 222);
        grid.model()->sortBy(2, Qt::DescendingOrder);
        grid.groupByColumn(1);
        grid.setSummary(0, GridColumn::Summary::Count);
        QVERIFY(grid.saveLayout(file));
    }
    DataGridView grid;
    // The second grid starts from Fill's default layout, so every checked value must come from the
    // file.
    Fill(grid);
    QVERIFY(grid.loadLayout(file));
    QCOMPARE(grid.visibleColumnsInOrder(), QList<int>({1, 0, 2}));
    QCOMPARE(grid.columnWidth(0), 222);
    QCOMPARE(grid.model()->sortColumn(), 2);
    QCOMPARE(grid.model()->sortOrder(), Qt::DescendingOrder);
    QCOMPARE(grid.model()->groupColumns(), QList<int>{1});
    QCOMPARE(grid.footerText(0), QStringLiteral("计数=4"));
    // A layout load leaves the Total column's own Sum summary in place.
    QCOMPARE(grid.footerText(2), QStringLiteral("1,234.50"));
}

void DataGridViewTest::missingLayoutChangesNothing()
{
    DataGridView grid;
    Fill(grid);
    grid.setColumnHidden(0, true);
    // A missing file returns false and leaves the grid as it was, so column 0 stays hidden.
    QVERIFY(!grid.loadLayout(QStringLiteral("/nonexistent/tvTest.ini")));
    QCOMPARE(grid.visibleColumnsInOrder(), QList<int>({1, 2, 3}));
}

void DataGridViewTest::masterRowsExpandToTheirDetails()
{
    DataGridView grid;
    Fill(grid);
    QueryResult details;
    details.open({QStringLiteral("ReceiptNO"), QStringLiteral("Name")});
    details.appendRow({QStringLiteral("0003"), QStringLiteral("甲")});
    details.appendRow({QStringLiteral("0003"), QStringLiteral("乙")});
    details.appendRow({QStringLiteral("0004"), QStringLiteral("丙")});
    details.appendRow({QStringLiteral("0003"), QStringLiteral("丁")}); // detail rows need not be sorted
    // Details link to masters by ReceiptNO on both sides and carry their own column list.
    grid.setDetail(std::move(details), QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptNO"),
                   {{QStringLiteral("Name"), QStringLiteral("游客姓名"), 100}});
    GridModel *model = grid.model();
    // Receipt 0001 has no details, so it has no children.
    QCOMPARE(model->rowCount(model->index(0, 0)), 0);
    // Row 2 is receipt 0003 in data order. Its children are a caption row holding the detail
    // column heading, then its three guests in the order the detail rows hold them, with 0004's
    // guest skipped.
    const QModelIndex third = model->index(2, 0);
    const QStringList expected = {QStringLiteral("游客姓名"), QStringLiteral("甲"), QStringLiteral("乙"),
                                  QStringLiteral("丁")};
    QCOMPARE(Shown(model, third), expected);
    // A detail row is a leaf under its receipt, and DataRowRole -1 marks it as not being one of
    // the master's data rows.
    QCOMPARE(model->parent(model->index(1, 0, third)), third);
    QCOMPARE(model->rowCount(model->index(1, 0, third)), 0);
    QCOMPARE(model->index(1, 0, third).data(GridModel::DataRowRole).toInt(), -1);
    // Data row 3 is receipt 0004, which has one detail row.
    QCOMPARE(model->detailValues(3).size(), 1);
    // Details alone make the grid use its tree view, even without grouping.
    QVERIFY(grid.showsTree());

    // Grouped, each receipt keeps its guests under it.
    model->setGroupColumns({0});
    const QModelIndex receipt = model->indexOfDataRow(2);
    QVERIFY(receipt.isValid());
    QCOMPARE(Shown(model, receipt), expected);
    model->setGroupColumns({});
    QCOMPARE(Shown(model, model->indexOfDataRow(2)), expected);
}

void DataGridViewTest::colourProviderColoursCells()
{
    DataGridView grid;
    Fill(grid);
    // The provider gets a data row and a column and returns an invalid QColor for no colour. It
    // captures grid by reference, so it must not outlive the grid.
    grid.model()->setColorProvider([&grid](int dataRow, int column) {
        return column == 3 && grid.value(dataRow, QStringLiteral("Status")).toString() == QStringLiteral("作废")
                   ? QColor(Qt::red)
                   : QColor();
    });
    // Row 1 is receipt 0002, the only void one, so only its Status cell turns red.
    QCOMPARE(grid.model()->index(1, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    QVERIFY(!grid.model()->index(1, 0).data(Qt::ForegroundRole).isValid());
    QVERIFY(!grid.model()->index(0, 3).data(Qt::ForegroundRole).isValid());
}

// Flat rows show in a table, grouped ones in a tree: what the clerk arranged and the focused
// receipt carry over each way, and so does a pause of painting a caller asked for.
void DataGridViewTest::groupingSwitchesToTheTreeAndBackKeepingColumnsAndFocus()
{
    DataGridView grid;
    Fill(grid);
    // The grid is shown and exposed because key navigation and the view swap act on real widgets.
    grid.resize(700, 300);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QVERIFY(!grid.showsTree());
    QVERIFY(qobject_cast<QTableView *>(grid.view()) != nullptr);
    grid.setColumnWidth(0, 201);
    grid.setColumnHidden(3, true);
    // With Status hidden and Total moved to the front, the visible order is Total, ReceiptNO,
    // Destination.
    grid.moveColumn(2, 0);
    // Descending totals give 0001, 0004, 0003, 0002, so 0004 is the second row.
    grid.model()->sortBy(2, Qt::DescendingOrder);
    QVERIFY(grid.focusKey(QStringLiteral("0004")));
    const QList<int> arranged = grid.visibleColumnsInOrder();
    QCOMPARE(arranged, QList<int>({2, 0, 1}));

    // Down and End move between rows as in the tree; Home goes back to the first row.
    grid.view()->setFocus();
    // Down goes to 0003 and End to the last row, 0002; Right leaves the focused row unchanged.
    QTest::keyClick(grid.view(), Qt::Key_Down);
    QCOMPARE(grid.focusedKey(), QStringLiteral("0003"));
    QTest::keyClick(grid.view(), Qt::Key_End);
    QCOMPARE(grid.focusedKey(), QStringLiteral("0002"));
    QTest::keyClick(grid.view(), Qt::Key_Right);
    QCOMPARE(grid.focusedKey(), QStringLiteral("0002"));
    QTest::keyClick(grid.view(), Qt::Key_Home);
    QCOMPARE(grid.focusedKey(), QStringLiteral("0001"));
    QVERIFY(grid.focusKey(QStringLiteral("0004")));

    // Painting is paused on the table before grouping replaces it with the tree.
    grid.view()->setUpdatesEnabled(false);
    grid.groupByColumn(1);
    QVERIFY(grid.showsTree());
    QVERIFY(qobject_cast<QTreeView *>(grid.view()) != nullptr);
    QVERIFY(grid.view()->isVisible());
    QVERIFY(!grid.view()->updatesEnabled()); // the caller's pause goes on until it ends it
    grid.view()->setUpdatesEnabled(true);
    // Column order, width, focused receipt and sort indicator all carry over to the tree.
    QCOMPARE(grid.visibleColumnsInOrder(), arranged);
    QCOMPARE(grid.columnWidth(0), 201);
    QCOMPARE(grid.focusedKey(), QStringLiteral("0004"));
    QCOMPARE(grid.header()->sortIndicatorSection(), 2);

    // Ungrouping returns to a table, visible and painting, because the pause was ended on the
    // tree.
    grid.ungroupColumn(1);
    QVERIFY(!grid.showsTree());
    QVERIFY(grid.view()->isVisible());
    QVERIFY(grid.view()->updatesEnabled());
    QCOMPARE(grid.visibleColumnsInOrder(), arranged);
    QCOMPARE(grid.columnWidth(0), 201);
    QCOMPARE(grid.focusedKey(), QStringLiteral("0004"));
    // Only one view named GridView remains among the grid's children after the two swaps.
    QCOMPARE(grid.findChildren<QAbstractItemView *>(QStringLiteral("GridView")).size(), 1);

    // The focused row is still reported after the views changed places.
    QSignalSpy focused(&grid, &DataGridView::focusedRowChanged);
    // Up from 0004 reaches 0001 in descending order, and the spy must see exactly one focus signal
    // from the view that replaced the first.
    QTest::keyClick(grid.view(), Qt::Key_Up);
    QCOMPARE(focused.count(), 1);
    QCOMPARE(grid.focusedKey(), QStringLiteral("0001"));
}

QTEST_MAIN(DataGridViewTest)
#include "DataGridViewTest.moc"
