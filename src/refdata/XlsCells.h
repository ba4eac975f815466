#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The cells of an Excel 97-2003 workbook's first sheet, read by the helper program
// qelvaro-xls-cells beside the program. The library that decodes the file (libfreexl) reads outside
// its buffers on some damaged files; in a process of its own such a file ends only the helper, and
// the clerk gets a message instead of losing the open windows.
namespace XlsCells {

inline const QString kHelperName = QStringLiteral("qelvaro-xls-cells");

enum class Status { Ok, NotAWorkbook, Damaged, NoHelper };

// Runs the helper from the program's folder on `path`.
Status Read(const QString &path, QList<QStringList> *rows);

// The helper's output: per row, each cell as "<UTF-8 byte count>:<bytes>", then "\n".
QByteArray Encode(const QList<QStringList> &rows);
// False (and no rows) for output that is not complete rows in that form.
bool Decode(const QByteArray &bytes, QList<QStringList> *rows);

// The helper's exit codes besides 0.
inline constexpr int kExitNotAWorkbook = 2;
inline constexpr int kExitDamaged = 3;
// What the system answers for a program it cannot start.
inline constexpr int kExitCannotRun = 127;

} // namespace XlsCells
