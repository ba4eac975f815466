#include "history/GridHelpers.h"
#include "AppFixture.h"
#include "platform/grid/DataGridView.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

class GridHelpersTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void checkColumnCollectsQuotedNumbersInRowOrder();
    void deleteAllLayoutsSaysSoOnlyWhenThereWereAny();
    void exportProposesTheDatedNameAndWritesTheFile();
    void cancelledExportWritesNothing();
    void exportWithoutASpreadsheetProgramSaysWhere_data();
    void exportWithoutASpreadsheetProgramSaysWhere();
    void savedLayoutIsConfirmedInTheStatusBar();
};

static void FillChecked(DataGridView &grid)
{
    grid.setViewName(QStringLiteral("tvDeleted"));
    grid.setColumns({{kSelectedField, QStringLiteral("选择"), 50, GridColumn::Kind::Check},
                     {QStringLiteral("ReceiptNO"), QStringLiteral("单据编号"), 120}});
    grid.setKeyField(QStringLiteral("ReceiptNO"));
    QueryResult rows;
    rows.open({QStringLiteral("ReceiptNO")});
    for (const char *number : {"0005", "O'1", "0002"})
        rows.appendRow({QString::fromLatin1(number)});
    grid.setRows(std::move(rows));
}

void GridHelpersTest::checkColumnCollectsQuotedNumbersInRowOrder()
{
    DataGridView grid;
    FillChecked(grid);
    TReceiptMain current;
    SelectcxGridRow(&grid, current, 2, 0); // an empty check cell is checked by a click
    QCOMPARE(current.ReceiptNO, QStringLiteral("0002"));
    QCOMPARE(current.ReceiptNos, QStringLiteral("'0002'"));
    SelectcxGridRow(&grid, current, 0, 0);
    QCOMPARE(current.ReceiptNos, QStringLiteral("'0005','0002'"));
    SelectcxGridRow(&grid, current, 1, 1); // a click outside the check column toggles nothing
    QCOMPARE(current.ReceiptNO, QStringLiteral("O'1"));
    QCOMPARE(current.ReceiptNos, QStringLiteral("'0005','0002'"));
    SelectcxGridRow(&grid, current, 1, 0);
    QCOMPARE(current.ReceiptNos, QStringLiteral("'0005','O''1','0002'"));

    grid.model()->setAllSelected(QStringLiteral("0"));
    SelectcxGridRow(&grid, current);
    QCOMPARE(current.ReceiptNos, QString());

    grid.clearRows();
    current.ReceiptNO = QStringLiteral("stale");
    SelectcxGridRow(&grid, current);
    QCOMPARE(current.ReceiptNO, QString());
}

void GridHelpersTest::deleteAllLayoutsSaysSoOnlyWhenThereWereAny()
{
    AppFixture app;
    DataGridView grid;
    FillChecked(grid);
    SavecxGridStyle(app.folder.paths(), {&grid});
    QVERIFY(QFile::exists(app.folder.paths().gridDir() + QStringLiteral("/tvDeleted.ini")));

    DeleteAllcxGridStyle(app.folder.paths(), app.db);
    QCOMPARE(app.prompter.shownTexts(), QStringList(QStringLiteral("删除成功")));
    QVERIFY(!QDir(app.folder.paths().gridDir()).exists());
    DeleteAllcxGridStyle(app.folder.paths(), app.db);
    QCOMPARE(app.prompter.shown().size(), 1);
}

void GridHelpersTest::exportProposesTheDatedNameAndWritesTheFile()
{
    QCOMPARE(ExportFileName(QStringLiteral("历史记录"), QDate(2019, 3, 1)),
             QStringLiteral("历史记录（导出日期2019-03-01）.xls"));
    AppFixture app;
    DataGridView grid;
    FillChecked(grid);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.xls"));
    app.prompter.queueSaveFileName(file);
    QVERIFY(ExportcxGrid(QStringLiteral("历史记录"), &grid, true, app.prompter, app.desktop));
    QCOMPARE(app.prompter.proposedFileNames(),
             QStringList(ExportFileName(QStringLiteral("历史记录"), QDate::currentDate())));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.read(8), QByteArray::fromHex("d0cf11e0a1b11ae1")); // a compound file
    QCOMPARE(app.desktop.opened, QStringList(file));
    QVERIFY(app.prompter.shown().isEmpty());
}

void GridHelpersTest::cancelledExportWritesNothing()
{
    AppFixture app;
    DataGridView grid;
    FillChecked(grid);
    app.prompter.queueSaveFileName(QString());
    QVERIFY(!ExportcxGrid(QStringLiteral("历史记录"), &grid, true, app.prompter, app.desktop));
    QVERIFY(app.desktop.opened.isEmpty());

    app.prompter.queueSaveFileName(QStringLiteral("/nonexistent-folder/x.xls"));
    QVERIFY(!ExportcxGrid(QStringLiteral("历史记录"), &grid, true, app.prompter, app.desktop));
    QCOMPARE(app.prompter.count(kErrorTitle), 1); // the reason is shown
    QVERIFY(app.desktop.opened.isEmpty());
}

void GridHelpersTest::exportWithoutASpreadsheetProgramSaysWhere_data()
{
    QTest::addColumn<bool>("openFolder");
    QTest::newRow("opens the folder") << true;
    QTest::newRow("leaves it") << false;
}

void GridHelpersTest::exportWithoutASpreadsheetProgramSaysWhere()
{
    QFETCH(bool, openFolder);
    AppFixture app;
    app.desktop.canOpenFiles = false;
    DataGridView grid;
    FillChecked(grid);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.xls"));
    app.prompter.queueSaveFileName(file);
    app.prompter.queueAnswer(openFolder);
    QVERIFY(ExportcxGrid(QStringLiteral("历史记录"), &grid, true, app.prompter, app.desktop));
    QVERIFY(QFile::exists(file));
    QCOMPARE(app.prompter.shownTexts(), QStringList(ExportedNotOpenedText(file)));
    QVERIFY(app.prompter.shownTexts().constFirst().contains(file));
    QCOMPARE(app.desktop.opened, openFolder ? QStringList(dir.path()) : QStringList());
}

void GridHelpersTest::savedLayoutIsConfirmedInTheStatusBar()
{
    AppFixture app;
    QMainWindow main;
    auto *grid = new DataGridView;
    main.setCentralWidget(grid);
    FillChecked(*grid);
    SavecxGridStyle(app.folder.paths(), {grid});
    QCOMPARE(main.statusBar()->currentMessage(), SavedStyleText());
    QVERIFY(app.prompter.shown().isEmpty()); // nothing to answer
}

QTEST_MAIN(GridHelpersTest)
#include "GridHelpersTest.moc"
