#pragma once

#include <QBitArray>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The cells of an Excel workbook's first sheet, read by the helper program qelvaro-xls-cells beside
// the program: Excel 97-2003 (.xls) through libfreexl, Excel 2007+ (.xlsx) through QuaZip and Qt's
// XML reader (XlsCellsFromXlsx.h); the helper tells them apart by their first bytes. libfreexl
// reads outside its buffers on some damaged files; in a process of its own such a file ends only
// the helper, and the clerk gets a message instead of losing the open windows.
namespace XlsCells {

inline const QString kHelperName = QStringLiteral("qelvaro-xls-cells");

enum class Status { Ok, NotAWorkbook, Damaged, TooLarge, NoHelper };

// Which cells held a number rather than text: per row, one bit per cell.
using NumberCells = QList<QBitArray>;

// Runs the helper from the program's folder on `path`.
Status Read(const QString &path, QList<QStringList> *rows, NumberCells *numbers = nullptr);

// The helper's output: per row, each cell as "<UTF-8 byte count>:<bytes>" (text) or
// "<UTF-8 byte count>#<bytes>" (a number, written by NumberText), then "\n". Rows and bits missing
// from `numbers` are text.
QByteArray Encode(const QList<QStringList> &rows, const NumberCells &numbers = {});
// False (and no rows) for output that is not complete rows in that form. `numbers` gets one bit
// array per row, as long as the row.
bool Decode(const QByteArray &bytes, QList<QStringList> *rows, NumberCells *numbers = nullptr);

// A number cell as the clerk reads it in the spreadsheet, never in exponent form: whole numbers as
// their digits without ".0" (exact up to 2^53), anything else rounded to the 15 significant digits
// a spreadsheet keeps ("0.3", "1234.5", "0.00001"). Phone numbers typed into a number cell read as
// typed.
QString NumberText(double value);

// The helper's exit codes besides 0.
inline constexpr int kExitNotAWorkbook = 2;
inline constexpr int kExitDamaged = 3;
inline constexpr int kExitTooLarge = 4; // more cells than an import takes
// Cells a sheet may hold, counted as the import lays them out: rows × the widest row.
inline constexpr qint64 kMaxImportCells = 5'000'000;
// What the system answers for a program it cannot start.
inline constexpr int kExitCannotRun = 127;

} // namespace XlsCells
