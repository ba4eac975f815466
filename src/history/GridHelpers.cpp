/*
 * Shared grid routines for the list windows. BindcxGrid runs a statement through ADOHelper and
 * puts the rows into a DataGridView. SelectcxGridRow copies the focused key and the checked keys
 * into a TReceiptMain. The layout routines write and read one INI file per view name under the
 * grid folder; SaveDetailStyle and LoadDetailStyle keep the detail level's column order and widths
 * in QSettings groups. ExportcxGrid hands the visible columns and rows to an XLS or XLSX writer
 * and saves it under a progress dialog the clerk can cancel.
 */
#include "history/GridHelpers.h"

#include "journal/ExportJournal.h"
#include "platform/grid/DataGridView.h"
#include "platform/prompt/DesktopServices.h"
#include "platform/prompt/Prompter.h"
#include "platform/widgets/StatusMessage.h"
#include "platform/xls/XlsWriter.h"
#include "platform/xlsx/XlsxWriter.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/Records.h"
#include "storage/RegionalFormats.h"
#include "storage/Schema.h"
#include "storage/SqlText.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSettings>
#include <QTreeView>

#include <optional>

bool BindcxGrid(ADOHelper &db, DataGridView *grid, const QString &sql, const SqlArgs &args)
{
    // The old rows go before the new ones are read, so a large list is never held twice. The focus
    // returns to the same record (by its key), never to whatever now stands at the old position.
    const QString focusedKey = grid->focusedKey();
    // The focused key must be read before this call, because clearing drops the focused row and
    // with it the key that focusKey restores below.
    grid->clearRows();
    QueryResult query;
    const bool ok = db.GetQuery(query, sql, args);
    // Painting is held off while the rows go in and the focus moves, so the grid repaints once,
    // with the final focus already set.
    grid->view()->setUpdatesEnabled(false);
    grid->setRows(std::move(query));
    // An empty key, when nothing was focused, leaves the focus where setRows put it.
    if (!focusedKey.isEmpty())
        grid->focusKey(focusedKey);
    grid->view()->setUpdatesEnabled(true);
    return ok;
}

void SelectcxGridRow(DataGridView *grid, TReceiptMain &current, int clickedDataRow, int clickedColumn)
{
    // Both fields are cleared first, so an empty grid or a grid with no focused row leaves the
    // receipt with no number and no checked list.
    current.ReceiptNO.clear();
    current.ReceiptNos.clear();
    GridModel *model = grid->model();
    if (model->sourceRowCount() == 0)
        return;
    // A click passes its data row. A call without one passes -1 and falls back to the grid's
    // focused row.
    const int focused = clickedDataRow >= 0 ? clickedDataRow : grid->focusedDataRow();
    const int selectedColumn = model->columnOfField(kSelectedField);
    // Only a click on the check column itself toggles. "1" becomes "0", and any other value, empty
    // included, becomes "1".
    if (focused >= 0 && clickedColumn >= 0 && clickedColumn == selectedColumn)
        model->setSelectedValue(focused, model->selectedValue(focused) == QStringLiteral("1") ? QStringLiteral("0")
                                                                                              : QStringLiteral("1"));
    if (focused >= 0)
        current.ReceiptNO = QueryResult::toText(model->sourceValue(focused, grid->keyField()));
    QStringList checked;
    // Only rows that pass the current filter count, so a checked row hidden by filtering is left
    // out. For example, checked keys A01 and A03 become the two QuotedStr literals joined by a
    // comma, ready for an SQL IN list.
    for (int row : model->visibleDataRows()) {
        if (model->selectedValue(row) == QStringLiteral("1"))
            checked.append(QuotedStr(QueryResult::toText(model->sourceValue(row, grid->keyField()))));
    }
    current.ReceiptNos = checked.join(QLatin1Char(','));
}

QString GridLayoutFile(const AppPaths &paths, const DataGridView *grid)
{
    // A grid whose view name is tvList maps to <grid folder>/tvList.ini, so two grids with the
    // same view name share one file.
    return paths.gridDir() + QLatin1Char('/') + grid->viewName() + QStringLiteral(".ini");
}

void SavecxGridStyle(const AppPaths &paths, const QList<DataGridView *> &grids)
{
    // The folder is created first so that saveLayout can write a new file the first time.
    QDir().mkpath(paths.gridDir());
    for (DataGridView *grid : grids)
        grid->saveLayout(GridLayoutFile(paths, grid));
    // A whole batch gets one status message, placed against the first grid. An empty list saves
    // nothing and says nothing.
    if (!grids.isEmpty())
        ShowStatusMessage(grids.constFirst(), SavedStyleText());
}

void LoadcxGridStyle(const AppPaths &paths, const QList<DataGridView *> &grids)
{
    QDir().mkpath(paths.gridDir());
    for (DataGridView *grid : grids)
        grid->loadLayout(GridLayoutFile(paths, grid));
}

namespace {
QString DetailLayoutFile(const AppPaths &paths, const QString &viewName)
{
    return paths.gridDir() + QLatin1Char('/') + viewName + QStringLiteral(".ini");
}
} // namespace

void SaveDetailStyle(const AppPaths &paths, const QString &viewName, const QList<GridColumn> &columns)
{
    QDir().mkpath(paths.gridDir());
    QSettings settings(DetailLayoutFile(paths, viewName), QSettings::IniFormat);
    // clear() wipes the previous entries, so a column dropped since the last save leaves no stale
    // position behind.
    settings.clear();
    settings.beginGroup(QStringLiteral("Columns"));
    for (int c = 0; c < columns.size(); ++c) {
        settings.beginGroup(columns.at(c).field);
        // Groups are keyed by field name, and Position is the column's index in the list as
        // passed.
        settings.setValue(QStringLiteral("Position"), c);
        settings.setValue(QStringLiteral("Width"), columns.at(c).width);
        settings.endGroup();
    }
    settings.endGroup();
}

void LoadDetailStyle(const AppPaths &paths, const QString &viewName, QList<GridColumn> *columns)
{
    QDir().mkpath(paths.gridDir());
    const QString file = DetailLayoutFile(paths, viewName);
    // With no file there is no saved layout, and the columns stay exactly as passed.
    if (!QFileInfo::exists(file))
        return;
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Columns"));
    const QStringList stored = settings.childGroups();
    QList<QPair<int, GridColumn>> placed;
    for (int c = 0; c < columns->size(); ++c) {
        GridColumn column = columns->at(c);
        // A column the file does not name keeps its current index as its position.
        int position = c;
        if (stored.contains(column.field)) {
            settings.beginGroup(column.field);
            position = settings.value(QStringLiteral("Position"), c).toInt();
            column.width = settings.value(QStringLiteral("Width"), column.width).toInt();
            settings.endGroup();
        }
        placed.append({position, column});
    }
    // stable_sort keeps columns with equal positions in their passed order. Example: columns A, B,
    // C, where the file gives C position 0 and A position 2 and leaves B unnamed (so B stays 1).
    // The result is C, B, A.
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    columns->clear();
    for (const auto &entry : placed)
        columns->append(entry.second);
}

void DeleteAllcxGridStyle(const AppPaths &paths, ADOHelper &db)
{
    QDir folder(paths.gridDir());
    // A missing folder means there is nothing to delete: no error and no 删除成功.
    if (!folder.exists())
        return;
    // A failure is reported through the database access's error path under this routine's name,
    // and no success prompt follows.
    if (!folder.removeRecursively()) {
        db.ReportError(QStringLiteral("DeleteAllcxGridStyle"),
                       QStringLiteral("无法删除文件夹 ") + QDir::toNativeSeparators(paths.gridDir()));
        return;
    }
    db.prompter().ShowDone(QStringLiteral("删除成功"));
}

QString ExportFileName(const QString &baseName, const QDate &today)
{
    // For a base of 历史记录 the name is 历史记录（导出日期<date>）.xls, with the date in
    // RegionalFormats::DateText form. The .xls ending matches the filter offered first.
    return baseName + QStringLiteral("（导出日期") + RegionalFormats::DateText(today) + QStringLiteral("）.xls");
}

bool ExportsAsXlsx(const QString &file)
{
    // The check ignores case, so DATA.XLSX also gets the 2007+ writer. Every other name, including
    // one with no extension, gets 97-2003.
    return file.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
}

namespace {

XlsColumn::Kind ExportKind(GridColumn::Kind kind)
{
    // Only Money and Number keep a numeric type in the sheet; every other kind is written as text.
    switch (kind) {
    case GridColumn::Kind::Money:
        return XlsColumn::Kind::Money;
    case GridColumn::Kind::Number:
        return XlsColumn::Kind::Number;
    default:
        return XlsColumn::Kind::Text;
    }
}

// Hands every visible row of the grid, with its details, to either writer.
template <typename Writer>
void AddGridRows(Writer &writer, const GridModel *model, const QList<int> &columns, bool withDetails)
{
    // Each master row is written with its values in the given column order, and its detail rows
    // follow straight away so they sit under it.
    for (int row : model->visibleDataRows()) {
        QVector<QVariant> values;
        values.reserve(columns.size());
        for (int c : columns)
            values.append(model->sourceValue(row, c));
        writer.addRow(values);
        if (withDetails) {
            const QList<QVector<QVariant>> details = model->detailValues(row);
            if (!details.isEmpty())
                writer.addDetailRows(details);
        }
    }
}

} // namespace

bool ExportcxGrid(const QString &baseName, DataGridView *grid, bool openAfterwards, Prompter &prompter,
                  DesktopServices &desktop, QWidget *progressOwner)
{
    const QString file =
        prompter.GetSaveFileName(ExportFileName(baseName, QDate::currentDate()), ExportFilter(), QStringLiteral("xls"));
    // A blank or empty name, as returned when the save dialog is cancelled, writes nothing and
    // returns false.
    if (file.trimmed().isEmpty())
        return false;

    const GridModel *model = grid->model();
    // Columns follow the on-screen order and visibility, and check-box columns are then dropped
    // from the sheet.
    QList<int> columns = grid->visibleColumnsInOrder();
    columns.removeIf([model](int c) { return model->columns().at(c).kind == GridColumn::Kind::Check; });
    QList<XlsColumn> sheetColumns;
    for (int c : columns) {
        const GridColumn &column = model->columns().at(c);
        // Master widths come from the grid as currently sized; detail widths come from the column
        // definitions.
        sheetColumns.append({column.caption, grid->columnWidth(c), ExportKind(column.kind)});
    }
    QList<XlsColumn> detailColumns;
    for (const GridColumn &column : model->detailColumns())
        detailColumns.append({column.caption, column.width, ExportKind(column.kind)});

    // Only the chosen writer holds the rows.
    std::optional<XlsWriter> xls;
    std::optional<XlsxWriter> xlsx;
    if (ExportsAsXlsx(file))
        xlsx.emplace(sheetColumns, detailColumns);
    else
        xls.emplace(sheetColumns, detailColumns);
    // A writer can reject its column set when it is built. That error is shown before any row is
    // handed over.
    const QString invalid = xlsx ? xlsx->error() : xls->error();
    if (!invalid.isEmpty()) {
        prompter.ShowError(invalid);
        return false;
    }
    // Detail rows are collected only when the model defines detail columns.
    if (xlsx)
        AddGridRows(*xlsx, model, columns, !detailColumns.isEmpty());
    else
        AddGridRows(*xls, model, columns, !detailColumns.isEmpty());

    QProgressDialog progress(QStringLiteral("正在导出..."), QStringLiteral("取消"), 0, 100, progressOwner);
    progress.setWindowTitle(QStringLiteral("导出"));
    progress.setWindowModality(Qt::WindowModal);
    // A save that finishes within half a second never shows the dialog.
    progress.setMinimumDuration(500);
    QString error;
    const auto report = [&progress](qint64 done, qint64 total) {
        // The bar shows the percentage done: 250 of a total of 1000 gives 25, and an unknown total
        // of 0 keeps it at 0. The return value is false once 取消 has been pressed.
        progress.setValue(total > 0 ? static_cast<int>(done * 100 / total) : 0);
        return !progress.wasCanceled();
    };
    const bool written = xlsx ? xlsx->save(file, &error, report) : xls->save(file, &error, report);
    // This is read before reset(), because reset() clears the canceled flag.
    const bool cancelled = progress.wasCanceled();
    progress.reset();
    if (!written) {
        // A cancel returns false without any message.
        if (!cancelled && !error.isEmpty())
            prompter.ShowError(error);
        return false;
    }
    // The export is journalled only after a successful write, together with the model's row count.
    ExportJournal::Record(baseName, file, model->rowCount());
    // When OpenFile fails, the clerk is asked, and 是 opens the folder holding the file instead.
    if (openAfterwards && QFileInfo::exists(file) && !desktop.OpenFile(file)) {
        // Nothing here opens spreadsheets: the clerk still has to find the file.
        if (prompter.AskConfirm(ExportedNotOpenedText(file)))
            desktop.OpenInShell(QFileInfo(file).absolutePath());
    }
    return true;
}

QColor VoidRowColor(const DataGridView *grid, int dataRow)
{
    // The Status value is compared as text with the stored void text. Any other status, or an
    // empty value, gives an invalid colour, so the grid draws its default.
    return QueryResult::toText(grid->value(dataRow, QStringLiteral("Status"))) == StoredText::StatusVoid
               ? QColor(Qt::red)
               : QColor();
}
