// qelvaro-xls-cells FILE: writes the cells of the first sheet of an Excel 97-2003 (.xls) or 2007+
// (.xlsx) workbook to standard output (see XlsCells::Encode), marking the cells that hold numbers.
// Exit code 0, or XlsCells::kExitNotAWorkbook / kExitDamaged / kExitTooLarge. Runs apart from the
// program because libfreexl is not safe on damaged files.
#include "refdata/XlsCells.h"
#include "refdata/XlsCellsFromXlsx.h"

#include <QFile>

#include <cstdio>

#include <freexl.h>

namespace {

// Fills `lines` with one entry per row of worksheet 0 and `numbers` with a bit array of the same
// width whose set bits mark numeric cells. Returns 0, kExitNotAWorkbook when freexl cannot open
// the file, or kExitDamaged when selecting the sheet, reading its size or reading any cell fails.
int ReadCells(const QString &path, QList<QStringList> *lines, XlsCells::NumberCells *numbers)
{
    const void *handle = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // The handle can be set even when opening fails, so it is closed before returning.
    if (freexl_open(name.constData(), &handle) != FREEXL_OK) {
        if (handle != nullptr)
            freexl_close(handle);
        return XlsCells::kExitNotAWorkbook;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    bool ok = freexl_select_active_worksheet(handle, 0) == FREEXL_OK &&
              freexl_worksheet_dimensions(handle, &rows, &columns) == FREEXL_OK;
    // Testing `ok` here stops at the first unreadable cell. The partly filled row is still
    // appended, but main discards everything on a nonzero status.
    for (unsigned int r = 0; ok && r < rows; ++r) {
        QStringList line;
        line.reserve(columns);
        // Sized to `columns` so bit c lines up with entry c of `line`.
        QBitArray number(columns);
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) {
                ok = false;
                break;
            }
            switch (cell.type) {
            case FREEXL_CELL_INT:
                number.setBit(c);
                line.append(QString::number(cell.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                number.setBit(c);
                line.append(XlsCells::NumberText(cell.value.double_value));
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            // Dates and times arrive as text and are not marked as numbers.
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                line.append(QString::fromUtf8(cell.value.text_value));
                break;
            // Empty and other cells still add an entry, so every row keeps exactly `columns`
            // entries.
            default:
                line.append(QString());
                break;
            }
        }
        lines->append(line);
        numbers->append(number);
    }
    freexl_close(handle);
    return ok ? 0 : XlsCells::kExitDamaged;
}

} // namespace

// Picks the reader by the file's first bytes, converts the reader's result to an exit code and
// writes the encoded cells only when both reading and writing succeed.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: qelvaro-xls-cells FILE.xls\n", stderr);
        return 1;
    }
    const QString path = QFile::decodeName(argv[1]);
    QList<QStringList> lines;
    XlsCells::NumberCells numbers;
    int status = 0;
    QFile file(path);
    // The four bytes "PK\x03\x04" begin a zip archive, which .xlsx uses. A file that cannot be
    // opened or is shorter than four bytes falls through to freexl, which reports its own failure.
    if (file.open(QIODevice::ReadOnly) && file.read(4) == QByteArrayLiteral("PK\x03\x04")) {
        file.close();
        switch (XlsCellsFromXlsx::Read(path, &lines, &numbers)) {
        case XlsCellsFromXlsx::Result::Ok:
            break;
        case XlsCellsFromXlsx::Result::NotAWorkbook:
            status = XlsCells::kExitNotAWorkbook;
            break;
        case XlsCellsFromXlsx::Result::Damaged:
            status = XlsCells::kExitDamaged;
            break;
        case XlsCellsFromXlsx::Result::TooLarge:
            status = XlsCells::kExitTooLarge;
            break;
        }
    } else {
        file.close();
        status = ReadCells(path, &lines, &numbers);
    }
    // On failure nothing reaches standard output, so a reader never gets partial cells.
    if (status != 0)
        return status;
    const QByteArray bytes = XlsCells::Encode(lines, numbers);
    // A short write or failed flush returns kExitDamaged, so truncated output is never paired with
    // exit code 0.
    if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout) !=
            static_cast<std::size_t>(bytes.size()) ||
        std::fflush(stdout) != 0)
        return XlsCells::kExitDamaged;
    return 0;
}
