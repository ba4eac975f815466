// qelvaro-xls-cells FILE: writes the cells of the first sheet of an Excel 97-2003 workbook to
// standard output (see XlsCells::Encode). Exit code 0, or XlsCells::kExitNotAWorkbook /
// kExitDamaged. Runs apart from the program because libfreexl is not safe on damaged files.
#include "refdata/XlsCells.h"

#include <QFile>

#include <cstdio>

#include <freexl.h>

namespace {

// Whole numbers in a numeric cell (phone numbers typed as numbers) read without a decimal point or
// an exponent.
QString NumberText(double value)
{
    if (value > -1e15 && value < 1e15 && value == static_cast<double>(static_cast<long long>(value)))
        return QString::number(static_cast<long long>(value));
    return QString::number(value, 'g', 15);
}

int ReadCells(const QString &path, QList<QStringList> *lines)
{
    const void *handle = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (freexl_open(name.constData(), &handle) != FREEXL_OK) {
        if (handle != nullptr)
            freexl_close(handle);
        return XlsCells::kExitNotAWorkbook;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    bool ok = freexl_select_active_worksheet(handle, 0) == FREEXL_OK &&
              freexl_worksheet_dimensions(handle, &rows, &columns) == FREEXL_OK;
    for (unsigned int r = 0; ok && r < rows; ++r) {
        QStringList line;
        line.reserve(columns);
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK) {
                ok = false;
                break;
            }
            switch (cell.type) {
            case FREEXL_CELL_INT:
                line.append(QString::number(cell.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                line.append(NumberText(cell.value.double_value));
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                line.append(QString::fromUtf8(cell.value.text_value));
                break;
            default:
                line.append(QString());
                break;
            }
        }
        lines->append(line);
    }
    freexl_close(handle);
    return ok ? 0 : XlsCells::kExitDamaged;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: qelvaro-xls-cells FILE.xls\n", stderr);
        return 1;
    }
    QList<QStringList> lines;
    const int status = ReadCells(QFile::decodeName(argv[1]), &lines);
    if (status != 0)
        return status;
    const QByteArray bytes = XlsCells::Encode(lines);
    if (std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout) !=
            static_cast<std::size_t>(bytes.size()) ||
        std::fflush(stdout) != 0)
        return XlsCells::kExitDamaged;
    return 0;
}
