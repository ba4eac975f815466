/*
 * Tests the grid helpers used by the history windows. SelectcxGridRow collects checked receipt
 * numbers into a quoted list. SavecxGridStyle and DeleteAllcxGridStyle write and remove layout
 * files in the grid folder. ExportcxGrid proposes a dated name, writes the format the chosen
 * suffix asks for, and opens the file through the fixture's desktop. When the desktop cannot open
 * the file, it asks whether to open the folder instead. Two fill functions give a plain checked
 * grid and a receipt grid with guest detail rows. The last test drives the save dialog's type
 * switch with the keyboard.
 */
#include "history/GridHelpers.h"
#include "AppFixture.h"
#include "platform/grid/DataGridView.h"
#include "platform/widgets/MessageBoxPrompter.h"
#include "refdata/XlsCells.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>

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
    void fileTypeFollowsTheChosenName_data();
    void fileTypeFollowsTheChosenName();
    void xlsxExportReadsBackWithItsGuestRows();
    void failedXlsxExportNamesTheFileAndKeepsTheOldOne();
    void saveDialogSuffixFollowsTheChosenType();
};

// A receipt grid with a money column and guest rows under each receipt.
static void FillWithGuests(DataGridView &grid)
{
    // The view name also names the saved layout file, as tvDeleted.ini shows for FillChecked's
    // grid.
    grid.setViewName(QStringLiteral("tvStat_ReceiptMain"));
    grid.setColumns({{kSelectedField, QStringLiteral("选择"), 50, GridColumn::Kind::Check},
                     {QStringLiteral("ReceiptNO"), QStringLiteral("单据编号"), 120},
                     {QStringLiteral("Amount"), QStringLiteral("实收金额"), 90, GridColumn::Kind::Money}});
    grid.setKeyField(QStringLiteral("ReceiptNO"));
    QueryResult rows;
    rows.open({QStringLiteral("ReceiptNO"), QStringLiteral("Amount")});
    rows.appendRow({QStringLiteral("0005"), 1234.5});
    // 0006's amount is given as text and has no guest rows. The export still writes it as a
    // number.
    rows.appendRow({QStringLiteral("0006"), QStringLiteral("80")});
    grid.setRows(std::move(rows));
    QueryResult guests;
    guests.open({QStringLiteral("ReceiptNO"), QStringLiteral("Name"), QStringLiteral("IDCard")});
    guests.appendRow({QStringLiteral("0005"), QStringLiteral("张三"), QStringLiteral("110101199003074514")});
    guests.appendRow({QStringLiteral("0005"), QStringLiteral("李四"), QStringLiteral("")});
    // Guests join their receipt on ReceiptNO on both sides. 0005 gets two, the second with an
    // empty ID card.
    grid.setDetail(std::move(guests), QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptNO"),
                   {{QStringLiteral("Name"), QStringLiteral("游客姓名"), 80},
                    {QStringLiteral("IDCard"), QStringLiteral("身份证号"), 160}});
}

static void FillChecked(DataGridView &grid)
{
    grid.setViewName(QStringLiteral("tvDeleted"));
    grid.setColumns({{kSelectedField, QStringLiteral("选择"), 50, GridColumn::Kind::Check},
                     {QStringLiteral("ReceiptNO"), QStringLiteral("单据编号"), 120}});
    grid.setKeyField(QStringLiteral("ReceiptNO"));
    QueryResult rows;
    rows.open({QStringLiteral("ReceiptNO")});
    // O'1 carries a quote, which the collected list must double.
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
    // The list follows row order, not click order: 0005 is checked second but comes first.
    QCOMPARE(current.ReceiptNos, QStringLiteral("'0005','0002'"));
    SelectcxGridRow(&grid, current, 1, 1); // a click outside the check column toggles nothing
    // Clicking another column still moves the current number to that row.
    QCOMPARE(current.ReceiptNO, QStringLiteral("O'1"));
    QCOMPARE(current.ReceiptNos, QStringLiteral("'0005','0002'"));
    SelectcxGridRow(&grid, current, 1, 0);
    // The quote is doubled inside the quotes, and the entry takes its row position between 0005
    // and 0002.
    QCOMPARE(current.ReceiptNos, QStringLiteral("'0005','O''1','0002'"));

    grid.model()->setAllSelected(QStringLiteral("0"));
    // Called without a row and column, it only recomputes the list from the check cells.
    SelectcxGridRow(&grid, current);
    QCOMPARE(current.ReceiptNos, QString());

    grid.clearRows();
    current.ReceiptNO = QStringLiteral("stale");
    SelectcxGridRow(&grid, current);
    // After the rows are cleared, the current number is emptied too instead of keeping the stale
    // one.
    QCOMPARE(current.ReceiptNO, QString());
}

void GridHelpersTest::deleteAllLayoutsSaysSoOnlyWhenThereWereAny()
{
    AppFixture app;
    DataGridView grid;
    FillChecked(grid);
    SavecxGridStyle(app.folder.paths(), {&grid});
    // Saving writes one file per grid, named after its view.
    QVERIFY(QFile::exists(app.folder.paths().gridDir() + QStringLiteral("/tvDeleted.ini")));

    DeleteAllcxGridStyle(app.folder.paths(), app.db);
    QCOMPARE(app.prompter.shownTexts(), QStringList(QStringLiteral("删除成功")));
    // The first delete removes the whole grid folder and confirms it once.
    QVERIFY(!QDir(app.folder.paths().gridDir()).exists());
    DeleteAllcxGridStyle(app.folder.paths(), app.db);
    // With nothing left to delete, the second call shows no further message.
    QCOMPARE(app.prompter.shown().size(), 1);
}

void GridHelpersTest::exportProposesTheDatedNameAndWritesTheFile()
{
    // The base name, then the date in full-width brackets, then .xls.
    QCOMPARE(ExportFileName(QStringLiteral("历史记录"), QDate(2019, 3, 1)),
             QStringLiteral("历史记录（导出日期2019-03-01）.xls"));
    AppFixture app;
    DataGridView grid;
    FillChecked(grid);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.xls"));
    app.prompter.queueSaveFileName(file);
    QVERIFY(ExportcxGrid(QStringLiteral("历史记录"), &grid, true, app.prompter, app.desktop));
    // The proposal uses today's date.
    QCOMPARE(app.prompter.proposedFileNames(),
             QStringList(ExportFileName(QStringLiteral("历史记录"), QDate::currentDate())));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // An .xls name gives the compound file signature.
    QCOMPARE(written.read(8), QByteArray::fromHex("d0cf11e0a1b11ae1")); // a compound file
    // The written file is opened through the desktop, and no message is shown.
    QCOMPARE(app.desktop.opened, QStringList(file));
    QVERIFY(app.prompter.shown().isEmpty());
}

void GridHelpersTest::cancelledExportWritesNothing()
{
    AppFixture app;
    DataGridView grid;
    FillChecked(grid);
    // An empty answer stands for a cancelled dialog: nothing is written or opened.
    app.prompter.queueSaveFileName(QString());
    QVERIFY(!ExportcxGrid(QStringLiteral("历史记录"), &grid, true, app.prompter, app.desktop));
    QVERIFY(app.desktop.opened.isEmpty());

    // A folder that does not exist makes the write fail with one error box.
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
    // The desktop refuses to open files, which leads to the question about the folder.
    app.desktop.canOpenFiles = false;
    DataGridView grid;
    FillChecked(grid);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.xls"));
    app.prompter.queueSaveFileName(file);
    // The queued answer decides whether the containing folder is opened.
    app.prompter.queueAnswer(openFolder);
    QVERIFY(ExportcxGrid(QStringLiteral("历史记录"), &grid, true, app.prompter, app.desktop));
    QVERIFY(QFile::exists(file));
    QCOMPARE(app.prompter.shownTexts(), QStringList(ExportedNotOpenedText(file)));
    QVERIFY(app.prompter.shownTexts().constFirst().contains(file));
    // The folder opened is the temporary directory, not the file.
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
    // The layout confirmation goes to the hosting window's status bar instead of a box.
    QCOMPARE(main.statusBar()->currentMessage(), SavedStyleText());
    QVERIFY(app.prompter.shown().isEmpty()); // nothing to answer
}

void GridHelpersTest::fileTypeFollowsTheChosenName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("signature");
    const QByteArray compoundFile = QByteArray::fromHex("d0cf11e0a1b11ae1");
    // An .xlsx file is a zip archive and starts with this local header.
    const QByteArray zip = QByteArrayLiteral("PK\x03\x04");
    QTest::newRow(".xls") << "out.xls" << compoundFile;
    QTest::newRow(".xlsx") << "out.xlsx" << zip;
    QTest::newRow(".XLSX") << "OUT.XLSX" << zip;
    // Any suffix other than .xlsx, in any case, falls back to the .xls format.
    QTest::newRow("another suffix") << "out.dat" << compoundFile;
}

void GridHelpersTest::fileTypeFollowsTheChosenName()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, signature);
    AppFixture app;
    DataGridView grid;
    FillChecked(grid);
    QTemporaryDir dir;
    const QString file = dir.filePath(name);
    app.prompter.queueSaveFileName(file);
    QVERIFY(ExportcxGrid(QStringLiteral("历史记录"), &grid, true, app.prompter, app.desktop));
    // The proposed name stays .xls.
    QVERIFY(app.prompter.proposedFileNames().constFirst().endsWith(QStringLiteral("）.xls")));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.read(signature.size()), signature);
    QCOMPARE(app.desktop.opened, QStringList(file));
}

void GridHelpersTest::xlsxExportReadsBackWithItsGuestRows()
{
    // Read back as the guest import reads a workbook, in the helper beside the program.
    AppFixture app;
    DataGridView grid;
    FillWithGuests(grid);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("统计.xlsx"));
    app.prompter.queueSaveFileName(file);
    QVERIFY(ExportcxGrid(QStringLiteral("导出"), &grid, false, app.prompter, app.desktop));
    QList<QStringList> rows;
    XlsCells::NumberCells numbers;
    QCOMPARE(XlsCells::Read(file, &rows, &numbers), XlsCells::Status::Ok);
    // The check column is left out. Each guest block is shifted one column right under its own
    // heading row. The empty ID card leaves no trailing cell, and 0006 follows with no guest
    // block.
    QCOMPARE(rows, QList<QStringList>({{QStringLiteral("单据编号"), QStringLiteral("实收金额")},
                                       {QStringLiteral("0005"), QStringLiteral("1234.5")},
                                       {QString(), QStringLiteral("游客姓名"), QStringLiteral("身份证号")},
                                       {QString(), QStringLiteral("张三"), QStringLiteral("110101199003074514")},
                                       {QString(), QStringLiteral("李四")},
                                       {QStringLiteral("0006"), QStringLiteral("80")}}));
    // The amounts are numbers, the receipt and ID card numbers texts.
    QVERIFY(!numbers.at(1).testBit(0));
    // The bits are indexed by column within a row. Row 1 keeps 0005 as text and 1234.5 as a
    // number, and row 5 turns the text 80 into a number.
    QVERIFY(numbers.at(1).testBit(1));
    // The 18-digit ID card stays text, so no digits are lost to number formatting.
    QVERIFY(!numbers.at(3).testBit(2));
    QVERIFY(numbers.at(5).testBit(1));
}

void GridHelpersTest::failedXlsxExportNamesTheFileAndKeepsTheOldOne()
{
    AppFixture app;
    DataGridView grid;
    FillWithGuests(grid);
    QTemporaryDir dir;
    // A folder stands where the file should go: it cannot be replaced.
    const QString file = dir.filePath(QStringLiteral("统计.xlsx"));
    // A folder with content sits at the target path, so writing the file there must fail.
    QVERIFY(QDir().mkpath(file + QStringLiteral("/inside")));
    app.prompter.queueSaveFileName(file);
    QVERIFY(!ExportcxGrid(QStringLiteral("导出"), &grid, true, app.prompter, app.desktop));
    QCOMPARE(app.prompter.count(kErrorTitle), 1);
    // The error names the file in native separators.
    QVERIFY2(app.prompter.shownTexts().constFirst().contains(QDir::toNativeSeparators(file)),
             qPrintable(app.prompter.shownTexts().constFirst()));
    QVERIFY(QFileInfo(file + QStringLiteral("/inside")).isDir());
    // Only the folder remains in the directory, so the failed write leaves no other file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList(QStringLiteral("统计.xlsx")));
    QVERIFY(app.desktop.opened.isEmpty());
}

void GridHelpersTest::saveDialogSuffixFollowsTheChosenType()
{
    QTemporaryDir dir;
    const QString proposed = ExportFileName(QStringLiteral("历史记录"), QDate(2019, 3, 1));
    auto dialog = MessageBoxPrompter::MakeSaveDialog(nullptr, proposed, ExportFilter(), QStringLiteral("xls"));
    // The non-native dialog is needed so the file name edit and type combo exist as child widgets
    // under these names.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setDirectory(dir.path());
    dialog->show();
    QCOMPARE(dialog->nameFilters(),
             QStringList({QStringLiteral("Excel 97-2003 (*.xls)"), QStringLiteral("Excel 2007+ (*.xlsx)")}));
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    QVERIFY(name && types);
    QCOMPARE(name->text(), proposed);

    // The clerk picks Excel 2007+ with the keyboard: the proposed name takes its suffix.
    types->setFocus();
    QTest::keyClick(types, Qt::Key_Down);
    QCOMPARE(types->currentIndex(), 1);
    // Choosing the second filter swaps the proposed name's suffix from .xls to .xlsx.
    QCOMPARE(name->text(), QStringLiteral("历史记录（导出日期2019-03-01）.xlsx"));
    // A name typed without a suffix gets the chosen type's.
    name->setText(QStringLiteral("名单"));
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    // A name typed without a suffix gets the chosen type's .xlsx when the dialog is accepted.
    QCOMPARE(dialog->selectedFiles(), QStringList(dir.filePath(QStringLiteral("名单.xlsx"))));
}

QTEST_MAIN(GridHelpersTest)
#include "GridHelpersTest.moc"
