/*
 * Exports rows to .xlsx through libxlsxwriter. Each added row becomes a RowInfo that spans a run
 * of compact Cell records in m_cells; each Cell holds a type, a column, and either a number or an
 * offset into m_texts, a buffer of NUL-terminated UTF-8 strings. planSheets() turns m_rows into
 * per-sheet lists of row indices and repeats the header rows where a sheet needs them. save() has
 * writeBook() pack the workbook into a temporary file, checks that file with XlsxPackComplete
 * against the per-sheet cell counts, then copies it into place through QSaveFile, reporting
 * progress in thousandths.
 */
#include "platform/xlsx/XlsxWriter.h"

#include "platform/xls/SpreadsheetValues.h"
#include "platform/xlsx/XlsxPackCheck.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <memory>

#include <xlsxwriter.h>

namespace {

constexpr qsizetype kMaxTextLength = 32767; // characters a cell holds
constexpr double kRowHeight = 15.0;         // libxlsxwriter's default row height, in points
constexpr int kMaxColumnPixels = 1790;      // Excel's widest column (255 characters)

// Progress is told in thousandths: writing the rows, then packing the workbook, then copying it
// into place.
constexpr qint64 kProgressTotal = 1000;
// Progress reaches 700 once every row is written and 800 once the packed file has passed its
// check; the copy fills the rest up to 1000.
constexpr qint64 kRowsDone = 700;
constexpr qint64 kPacked = 800;
// Rows written between two progress reports.
constexpr qsizetype kRowsPerReport = 4096;

// Days from Excel's day 0 (1899-12-30 in the 1900 date system). Excel counts a 29 February 1900
// that never was, so only later days have the same serial number everywhere.
const QDate kDayZero(1899, 12, 30);
// Its serial number is 61: 2 days to the new year, 31 for January and 28 for February.
const QDate kFirstSafeDay(1900, 3, 1);
constexpr double kMsecsPerDay = 86400000.0;

// Frees a workbook that is given up before workbook_close(), which frees it itself.
struct WorkbookFree
{
    void operator()(lxw_workbook *book) const { lxw_workbook_free(book); }
};

} // namespace

XlsxWriter::XlsxWriter(QList<XlsColumn> columns, QList<XlsColumn> detailColumns, qsizetype rowsPerSheet)
    : m_columns(std::move(columns))
    , m_detailColumns(std::move(detailColumns))
    , m_rowsPerSheet(std::clamp<qsizetype>(rowsPerSheet, 4, kMaxRowsPerSheet))
{
    // Validity depends only on the column counts, and the message stays in m_error for save() to
    // return.
    if (m_columns.size() > kMaxColumns)
        m_error = QStringLiteral("列数超过 %1 列，无法导出为 .xlsx 文件").arg(kMaxColumns);
    else if (m_detailColumns.size() + 1 > kMaxColumns)
        m_error = QStringLiteral("明细列数加上缩进的一列超过 %1 列，无法导出为 .xlsx 文件").arg(kMaxColumns);
    // The two header rows always take m_rows[0] and m_rows[1]. Without detail columns the detail
    // header row still exists, with no cells.
    if (isValid()) {
        appendCaptions(m_columns, 0, RowKind::Header);
        appendCaptions(m_detailColumns, 1, RowKind::DetailHeader);
    } else {
        // Placeholder header slots with no cells, so data rows would still start at kFirstDataRow;
        // rows are never added while the writer is invalid.
        m_rows.append(RowInfo{0, 0, RowKind::Header});
        m_rows.append(RowInfo{0, 0, RowKind::DetailHeader});
    }
}

void XlsxWriter::addRow(const QVector<QVariant> &values)
{
    // An invalid writer drops rows silently; save() then fails with m_error.
    if (isValid())
        appendRow(values, m_columns, 0, RowKind::Master);
}

void XlsxWriter::addDetailRows(const QList<QVector<QVariant>> &rows)
{
    if (!isValid() || m_detailColumns.isEmpty())
        return;
    for (const QVector<QVariant> &values : rows)
        appendRow(values, m_detailColumns, 1, RowKind::Detail);
}

void XlsxWriter::appendCaptions(const QList<XlsColumn> &columns, int firstColumn, RowKind kind)
{
    // The row's cell range starts at the current end of m_cells; its count is set once the row's
    // cells are appended.
    m_rows.append(RowInfo{m_cells.size(), 0, kind});
    for (qsizetype i = 0; i < columns.size(); ++i)
        appendText(firstColumn + int(i), columns.at(i).caption, CellType::Header);
    m_rows.last().cellCount = m_cells.size() - m_rows.last().firstCell;
}

void XlsxWriter::appendRow(const QVector<QVariant> &values, const QList<XlsColumn> &columns, int firstColumn,
                           RowKind kind)
{
    m_rows.append(RowInfo{m_cells.size(), 0, kind});
    // Values beyond the column count are ignored. Missing trailing values leave those cells empty.
    const qsizetype count = std::min(values.size(), columns.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QVariant &value = values.at(i);
        const int column = firstColumn + int(i);
        // A null value adds no cell, so it adds nothing to the sheet's expected cell count either.
        if (value.isNull())
            continue;
        switch (value.typeId()) {
        case QMetaType::QDate:
            // Dates before the first safe day break out of the switch instead of continuing, and
            // are then written by the column-kind rules below.
            if (value.toDate() >= kFirstSafeDay) {
                appendNumber(column, double(kDayZero.daysTo(value.toDate())), CellType::Date);
                continue;
            }
            break;
        case QMetaType::QDateTime: {
            const QDateTime at = value.toDateTime();
            if (at.isValid() && at.date() >= kFirstSafeDay) {
                appendNumber(column,
                             double(kDayZero.daysTo(at.date())) + at.time().msecsSinceStartOfDay() / kMsecsPerDay,
                             CellType::DateTime);
                continue;
            }
            break;
        }
        case QMetaType::QTime:
            if (value.toTime().isValid()) {
                // A time alone is only the fraction, so 06:00 gives 0.25.
                appendNumber(column, value.toTime().msecsSinceStartOfDay() / kMsecsPerDay, CellType::Time);
                continue;
            }
            break;
        default:
            break;
        }
        const XlsColumn::Kind columnKind = columns.at(i).kind;
        if (columnKind == XlsColumn::Kind::Text) {
            appendText(column, SpreadsheetValues::TextFrom(value), CellType::Text);
            continue;
        }
        double number = 0;
        // A value that does not parse as a number is written as text with no number format, in the
        // general style.
        if (!SpreadsheetValues::NumberFrom(value, &number)) {
            appendText(column, SpreadsheetValues::TextFrom(value), CellType::TextInNumberColumn);
            continue;
        }
        // NaN or infinity leaves the cell empty.
        if (!std::isfinite(number))
            continue; // the format has no NaN or infinity
        appendNumber(column, number,
                     columnKind == XlsColumn::Kind::Money     ? CellType::Money
                     : columnKind == XlsColumn::Kind::Integer ? CellType::Integer
                                                              : CellType::General);
    }
    m_rows.last().cellCount = m_cells.size() - m_rows.last().firstCell;
}

void XlsxWriter::appendText(int column, QString text, CellType type)
{
    // CRLF pairs become one LF first, so the following replacement turns only a lone CR into LF.
    if (text.contains(u'\r')) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
    }
    // For example, 40000 characters keep 32766 plus the ellipsis, 32767 in all. If character 32765
    // is a high surrogate, only 32765 are kept, so its pair is not split.
    if (text.size() > kMaxTextLength) {
        // Cut to what a cell holds, never inside a surrogate pair, and end with an ellipsis so the
        // reader sees that something is missing.
        qsizetype keep = kMaxTextLength - 1;
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
        text.append(u'\x2026');
    }
    // Text that ends up empty adds no cell.
    if (text.isEmpty())
        return;
    Cell cell;
    cell.column = quint32(column);
    cell.type = type;
    // The trailing NUL lets textOf() hand libxlsxwriter a C string that starts at this offset.
    cell.textOffset = m_texts.size();
    m_texts.append(text.toUtf8());
    m_texts.append('\0');
    m_cells.append(cell);
}

void XlsxWriter::appendNumber(int column, double value, CellType type)
{
    Cell cell;
    cell.column = quint32(column);
    cell.type = type;
    cell.number = value;
    m_cells.append(cell);
}

// Returns, for each sheet, the m_rows indices to write in order. The first index is always
// kHeaderRow.
QList<QList<qsizetype>> XlsxWriter::planSheets() const
{
    // As XlsWriter: every sheet starts with the header row; a master row stays with its details
    // unless its block is larger than a whole sheet, and a detail row that starts a sheet gets the
    // detail captions again.
    QList<QList<qsizetype>> plans;
    auto newSheet = [&plans] { plans.append(QList<qsizetype>{kHeaderRow}); };
    // Opens a new sheet when the current one is full. For a detail row, the detail captions are
    // repeated right under the header.
    auto place = [&](qsizetype row, bool repeatDetailHeader) {
        if (plans.last().size() >= m_rowsPerSheet) {
            newSheet();
            if (repeatDetailHeader)
                plans.last().append(kDetailHeaderRow);
        }
        plans.last().append(row);
    };

    newSheet();
    const qsizetype count = m_rows.size();
    qsizetype i = kFirstDataRow;
    while (i < count) {
        // A block is a master row and the detail rows that follow it, or a run of detail rows with
        // no master before it.
        const bool hasMaster = m_rows.at(i).kind == RowKind::Master;
        const qsizetype firstDetail = hasMaster ? i + 1 : i;
        qsizetype end = firstDetail;
        while (end < count && m_rows.at(end).kind == RowKind::Detail)
            ++end;
        const qsizetype details = end - firstDetail;
        // A master with 3 details needs 1 + 1 + 3 = 5 rows: the master, the detail captions and
        // the details.
        const qsizetype blockRows = (hasMaster ? 1 : 0) + (details > 0 ? details + 1 : 0);
        // A block that does not fit moves whole to a fresh sheet, unless the current sheet holds
        // only its header row. In that case the block is larger than any sheet, and place() splits
        // it.
        if (plans.last().size() + blockRows > m_rowsPerSheet && plans.last().size() > 1)
            newSheet();
        if (hasMaster)
            place(i, false);
        if (details > 0) {
            // Passed false so that the caption row itself never gets a second caption row on a new
            // sheet.
            place(kDetailHeaderRow, false);
            for (qsizetype d = firstDetail; d < end; ++d)
                place(d, true);
        }
        i = end;
    }
    return plans;
}

int XlsxWriter::sheetCount() const
{
    // Builds the whole plan again on each call.
    return int(planSheets().size());
}

QList<int> XlsxWriter::columnPixels() const
{
    // Master column c and detail column c - 1 share a sheet column; it gets the wider of the two.
    QList<int> pixels(std::max(m_columns.size(), m_detailColumns.isEmpty() ? 0 : m_detailColumns.size() + 1), -1);
    for (qsizetype c = 0; c < m_columns.size(); ++c)
        pixels[c] = std::max(pixels[c], std::clamp(m_columns.at(c).widthPixels, 0, kMaxColumnPixels));
    for (qsizetype c = 0; c < m_detailColumns.size(); ++c)
        pixels[c + 1] = std::max(pixels[c + 1], std::clamp(m_detailColumns.at(c).widthPixels, 0, kMaxColumnPixels));
    return pixels;
}

bool XlsxWriter::writeBook(const QString &file, const QList<QList<qsizetype>> &plans, QString *reason,
                           const std::function<bool(qint64 rows)> &rowsDone) const
{
    lxw_workbook_options options{};
    // In this mode libxlsxwriter needs each sheet's rows written in ascending order, which the
    // loop below does.
    options.constant_memory = LXW_TRUE; // rows go to a temporary file as they are written
    const QByteArray name = QFile::encodeName(file);
    std::unique_ptr<lxw_workbook, WorkbookFree> book(workbook_new_opt(name.constData(), &options));
    if (!book) {
        *reason = QStringLiteral("内存不足");
        return false;
    }

    lxw_format *header = workbook_add_format(book.get());
    format_set_bold(header);
    format_set_align(header, LXW_ALIGN_CENTER);
    lxw_format *text = workbook_add_format(book.get());
    format_set_num_format_index(text, 49); // "@"
    lxw_format *money = workbook_add_format(book.get());
    format_set_num_format_index(money, 4); // "#,##0.00"
    lxw_format *integer = workbook_add_format(book.get());
    format_set_num_format_index(integer, 1); // "0"
    lxw_format *date = workbook_add_format(book.get());
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format *dateTime = workbook_add_format(book.get());
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    lxw_format *time = workbook_add_format(book.get());
    format_set_num_format(time, "hh:mm:ss");

    // Pointers are taken only while writing, when m_texts no longer grows.
    auto textOf = [this](const Cell &cell) { return m_texts.constData() + cell.textOffset; };
    const QList<int> pixels = columnPixels();
    qint64 written = 0;
    lxw_error result = LXW_NO_ERROR;
    // Stops at the first libxlsxwriter error, which is reported after the loop.
    for (qsizetype s = 0; s < plans.size() && result == LXW_NO_ERROR; ++s) {
        const QByteArray sheetName = QStringLiteral("Sheet%1").arg(s + 1).toLatin1();
        lxw_worksheet *sheet = workbook_add_worksheet(book.get(), sheetName.constData());
        if (sheet == nullptr) {
            *reason = QStringLiteral("内存不足");
            return false;
        }
        // Outline buttons on the master row above its details, as in the .xls file.
        if (!m_detailColumns.isEmpty())
            worksheet_outline_settings(sheet, LXW_TRUE, LXW_FALSE, LXW_TRUE, LXW_FALSE);
        for (qsizetype c = 0; c < pixels.size() && result == LXW_NO_ERROR; ++c) {
            if (pixels.at(c) >= 0)
                result = worksheet_set_column_pixels(sheet, lxw_col_t(c), lxw_col_t(c), quint32(pixels.at(c)), nullptr);
        }
        const QList<qsizetype> &rows = plans.at(s);
        for (qsizetype r = 0; r < rows.size() && result == LXW_NO_ERROR; ++r) {
            const RowInfo &row = m_rows.at(rows.at(r));
            const auto sheetRow = lxw_row_t(r);
            // Detail rows and their captions are set to outline level 1 at the default height, so
            // they fold under their master row.
            if (row.kind == RowKind::Detail || row.kind == RowKind::DetailHeader) {
                lxw_row_col_options level{};
                level.level = 1;
                result = worksheet_set_row_opt(sheet, sheetRow, kRowHeight, nullptr, &level);
            }
            for (qsizetype i = 0; i < row.cellCount && result == LXW_NO_ERROR; ++i) {
                const Cell &cell = m_cells.at(row.firstCell + i);
                const auto column = lxw_col_t(cell.column);
                switch (cell.type) {
                case CellType::Header:
                    result = worksheet_write_string(sheet, sheetRow, column, textOf(cell), header);
                    break;
                case CellType::Text:
                    result = worksheet_write_string(sheet, sheetRow, column, textOf(cell), text);
                    break;
                case CellType::TextInNumberColumn:
                    // Non-numeric text in a numeric column is written with no format, unlike the
                    // text format of Text columns.
                    result = worksheet_write_string(sheet, sheetRow, column, textOf(cell), nullptr);
                    break;
                case CellType::General:
                    result = worksheet_write_number(sheet, sheetRow, column, cell.number, nullptr);
                    break;
                case CellType::Money:
                    result = worksheet_write_number(sheet, sheetRow, column, cell.number, money);
                    break;
                case CellType::Integer:
                    result = worksheet_write_number(sheet, sheetRow, column, cell.number, integer);
                    break;
                case CellType::Date:
                    result = worksheet_write_number(sheet, sheetRow, column, cell.number, date);
                    break;
                case CellType::DateTime:
                    result = worksheet_write_number(sheet, sheetRow, column, cell.number, dateTime);
                    break;
                case CellType::Time:
                    result = worksheet_write_number(sheet, sheetRow, column, cell.number, time);
                    break;
                }
            }
            // `written` counts rows across all sheets, headers included. On cancel, the unique_ptr
            // frees the workbook without writing it.
            if (++written % kRowsPerReport == 0 && !rowsDone(written))
                return false; // cancelled; the workbook is freed unwritten
        }
    }
    if (result != LXW_NO_ERROR) {
        *reason = QString::fromUtf8(lxw_strerror(result));
        return false;
    }
    // The workbook is released first because workbook_close() frees it even on failure, so the
    // unique_ptr must not free it again.
    result = workbook_close(book.release()); // writes the file and frees the workbook
    if (result != LXW_NO_ERROR) {
        *reason = QString::fromUtf8(lxw_strerror(result));
        return false;
    }
    return true;
}

bool XlsxWriter::save(const QString &path, QString *error,
                      const std::function<bool(qint64 done, qint64 total)> &progress) const
{
    // `error` may be null, and then only false is returned.
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (!isValid())
        return fail(m_error);
    const QString shownPath = QDir::toNativeSeparators(path);
    const QString cancelled = QStringLiteral("导出已取消。");
    // Without a callback, reporting never cancels.
    auto report = [&progress](qint64 done) { return !progress || progress(done, kProgressTotal); };
    if (!report(0))
        return fail(cancelled);

    // The destination is opened before any work, so an unwritable path fails at once.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("无法创建文件“%1”：%2").arg(shownPath, file.errorString()));
    // Discards QSaveFile's temporary output, so the existing file at `path` stays untouched.
    auto failWriting = [&](const QString &reason) {
        file.cancelWriting();
        return fail(QStringLiteral("写入文件“%1”失败：%2").arg(shownPath, reason));
    };

    // libxlsxwriter writes to a file name of its own choosing; it is packed into a temporary file
    // first and copied into place through QSaveFile.
    QTemporaryFile packed(QDir::tempPath() + QStringLiteral("/qelvaro-export-XXXXXX.xlsx"));
    if (!packed.open())
        return failWriting(QStringLiteral("无法创建临时文件：") + packed.errorString());
    // Closed so libxlsxwriter can write to that name; the QTemporaryFile still owns the file and
    // removes it when destroyed.
    packed.close();

    const QList<QList<qsizetype>> plans = planSheets();
    // sheetRows is the total of planned rows, headers included. Each sheet's expected count adds
    // the cells of every planned row, counting repeated headers each time they appear.
    qint64 sheetRows = 0;
    QList<qint64> cellsPerSheet;
    for (const QList<qsizetype> &plan : plans) {
        sheetRows += plan.size();
        qint64 cells = 0;
        for (qsizetype row : plan)
            cells += m_rows.at(row).cellCount;
        cellsPerSheet.append(cells);
    }
    bool wasCancelled = false;
    QString reason;
    const bool built = writeBook(packed.fileName(), plans, &reason, [&](qint64 rows) {
        // For example, with 10000 planned rows, the report after 4096 rows is 4096 * 700 / 10000 =
        // 286.
        wasCancelled = !report(std::min(kRowsDone, rows * kRowsDone / std::max<qint64>(1, sheetRows)));
        return !wasCancelled;
    });
    // Cancellation is checked before `built`, since writeBook() then returns false with no reason.
    if (wasCancelled) {
        file.cancelWriting();
        return fail(cancelled);
    }
    if (!built)
        return failWriting(reason);
    // Compares the packed file with the cell counts computed above, so a truncated part fails here
    // even though writeBook() succeeded.
    if (!XlsxPackComplete(packed.fileName(), cellsPerSheet))
        return failWriting(QStringLiteral("临时文件夹所在的磁盘空间不足或无法写入，生成的工作簿不完整。"));
    if (!report(kPacked)) {
        file.cancelWriting();
        return fail(cancelled);
    }

    // Reopened to read back the file libxlsxwriter wrote under the same name.
    if (!packed.open())
        return failWriting(packed.errorString());
    const qint64 size = packed.size();
    qint64 copied = 0;
    constexpr qint64 kChunk = 1024 * 1024;
    while (copied < size) {
        const QByteArray chunk = packed.read(kChunk);
        if (chunk.isEmpty())
            return failWriting(packed.errorString());
        if (file.write(chunk) != chunk.size())
            return failWriting(file.errorString());
        copied += chunk.size();
        // For a 5 MiB file, the first 1 MiB chunk reports 800 + 1048576 * 200 / 5242880 = 840.
        if (!report(kPacked + copied * (kProgressTotal - kPacked) / std::max<qint64>(1, size))) {
            file.cancelWriting();
            return fail(cancelled);
        }
    }
    // commit() puts the finished copy in place of `path`; if it fails, the old file is kept.
    if (!file.commit())
        return fail(QStringLiteral("写入文件“%1”失败：%2").arg(shownPath, file.errorString()));
    return true;
}
