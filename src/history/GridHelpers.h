#pragma once

#include "storage/SqliteConnection.h"

#include <QColor>
#include <QList>
#include <QString>

class ADOHelper;
class AppPaths;
class DataGridView;
class DesktopServices;
class Prompter;
class QWidget;
struct TReceiptMain;

// What every list window does with its grids: bind them to a statement, keep the check column and
// the current receipt in step, store and restore layouts, export to a spreadsheet, draw void
// receipts.

// Runs `sql` and shows its rows in `grid`; a failing query is reported by the database access and
// leaves the grid empty.
bool BindcxGrid(ADOHelper &db, DataGridView *grid, const QString &sql, const SqlArgs &args = {});

// Toggles the clicked check cell (when `clickedColumn` is the "Selected" column) and sets the
// current receipt's number to the focused row's key and ReceiptNos to the checked rows' keys,
// each as an SQL string literal, joined by "," in row order.
void SelectcxGridRow(DataGridView *grid, TReceiptMain &current, int clickedDataRow = -1, int clickedColumn = -1);

// The layout file of a view: <program>/Data/Grid/<view name>.ini.
QString GridLayoutFile(const AppPaths &paths, const DataGridView *grid);
void SavecxGridStyle(const AppPaths &paths, const QList<DataGridView *> &grids);
void LoadcxGridStyle(const AppPaths &paths, const QList<DataGridView *> &grids);
// The detail level of a two-level grid keeps its own layout file (<view name>.ini): the order and
// widths of its columns. Loading leaves columns the file does not name where they are.
void SaveDetailStyle(const AppPaths &paths, const QString &viewName, const QList<struct GridColumn> &columns);
void LoadDetailStyle(const AppPaths &paths, const QString &viewName, QList<struct GridColumn> *columns);
// Deletes the layout folder; "删除成功" when it existed, nothing when it did not.
void DeleteAllcxGridStyle(const AppPaths &paths, ADOHelper &db);

// The file name proposed for an export: base + "（导出日期" + yyyy-MM-dd + "）.xls".
QString ExportFileName(const QString &baseName, const QDate &today);
// The file types the export's save dialog offers, Excel 97-2003 first (chosen at first).
inline QString ExportFilter()
{
    return QStringLiteral("Excel 97-2003 (*.xls);;Excel 2007+ (*.xlsx)");
}
// The file type follows the chosen name: a name ending ".xlsx" (any case) is written as an Excel
// 2007+ workbook, any other as Excel 97-2003.
bool ExportsAsXlsx(const QString &file);
// Said when no program opens the exported file; 是 opens its folder.
inline QString ExportedNotOpenedText(const QString &file)
{
    return QStringLiteral("已导出到：\n%1\n\n本机没有可以打开 %2 文件的程序。是否打开所在的文件夹？")
        .arg(file, ExportsAsXlsx(file) ? QStringLiteral(".xlsx") : QStringLiteral(".xls"));
}
// The status-bar confirmation of 保存显示格式.
inline QString SavedStyleText()
{
    return QStringLiteral("显示格式已保存");
}

// Asks for a file (Excel 97-2003 or 2007+, see ExportFilter()) and writes every row of `grid`
// (details under their masters, columns as shown) to it in the type its name ends with; opens it
// afterwards when asked (where nothing can open it, says where it was written and offers its
// folder). A failure or a cancel leaves an existing file as it was; a failure is shown naming the
// file. Returns true when written.
bool ExportcxGrid(const QString &baseName, DataGridView *grid, bool openAfterwards, Prompter &prompter,
                  DesktopServices &desktop, QWidget *progressOwner = nullptr);

// Red for every cell of a void receipt's row (Status "作废"); invalid colour otherwise.
QColor VoidRowColor(const DataGridView *grid, int dataRow);
