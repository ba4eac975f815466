#pragma once

#include "refdata/XlsCells.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The cells of an Excel 2007+ workbook's (.xlsx) first sheet, in the same form as an .xls sheet's:
// shared and inline strings as text, numbers as their digits marked as numbers (XlsCells::NumberText),
// cells formatted as dates as "yyyy-MM-dd", "yyyy-MM-dd hh:mm:ss" or "hh:mm:ss" text. Runs in the
// helper qelvaro-xls-cells; the archive is read with QuaZip and its parts with QXmlStreamReader.
//
// Damaged or hostile files end in a result, never a crash: every part is read only up to a size
// limit (a small archive may unpack to gigabytes) and a sheet only up to XlsCells::kMaxImportCells cells.
namespace XlsCellsFromXlsx {

enum class Result { Ok, NotAWorkbook, Damaged, TooLarge };

// Bytes a worksheet or the shared strings may unpack to; the other parts get much less.
inline constexpr qint64 kMaxSheetBytes = 256 * 1024 * 1024;
inline constexpr qint64 kMaxSmallPartBytes = 16 * 1024 * 1024;

// How a cell format shows a number.
enum class Shown : quint8 { Number, Date, DateTime, Time };

// The parts of the archive, each parsed on its own (the fuzz target feeds them bytes).
// The workbook's first sheet's relation id and its date system; false for XML that is no workbook.
bool ParseWorkbook(const QByteArray &xml, QString *firstSheetId, bool *date1904);
// A relations part: relation id → target, resolved against `baseFolder` ("xl/") to a part name.
bool ParseRelations(const QByteArray &xml, const QString &baseFolder, QList<std::pair<QString, QString>> *targets,
                    QList<std::pair<QString, QString>> *types = nullptr);
bool ParseSharedStrings(const QByteArray &xml, QStringList *strings);
// Per cell format (the s attribute of a cell), how it shows a number.
bool ParseStyles(const QByteArray &xml, QList<Shown> *formats);
Result ParseSheet(const QByteArray &xml, const QStringList &strings, const QList<Shown> &formats, bool date1904,
                  QList<QStringList> *rows, XlsCells::NumberCells *numbers);

// How a number format code shows numbers ("yyyy-mm-dd" a date, "0.00" a number).
Shown ShownByFormatCode(const QString &code);
// A date serial number as the text an .xls date cell reads as; empty when it is no date.
QString DateText(double serial, Shown shown, bool date1904);

// Reads the first sheet of the workbook at `path`.
Result Read(const QString &path, QList<QStringList> *rows, XlsCells::NumberCells *numbers);

} // namespace XlsCellsFromXlsx
