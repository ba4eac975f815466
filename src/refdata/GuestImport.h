#pragma once

#include <QBitArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

class ADOHelper;

// Guests read from a spreadsheet the agency already keeps: an Excel workbook (.xls or .xlsx, first
// sheet) or a .csv file in UTF-8 or GBK. The first row holds the column headers; the columns are
// matched to the guest fields by header text and may be re-mapped before importing.
namespace GuestImport {

// The guest fields in import order, with the headers they are matched by.
enum Field { Years, Name, Phone, IDCard, Remark, FieldCount };
QString FieldCaption(int field); // "年龄段", "游客姓名", "联系电话", "身份证号", "游客备注"

struct Sheet
{
    QStringList headers;
    QList<QStringList> rows; // data rows only; short rows are padded with empty texts
    // Which cells of `rows` held a number rather than text, a bit per cell (an .xls sheet; a .csv
    // file is text throughout). Rows and bits missing here are text.
    QList<QBitArray> numbers;
};

bool IsNumberCell(const Sheet &sheet, qsizetype row, qsizetype column);

// The file types the open dialog offers: every guest file first, then each type and 所有文件.
QString OpenFilter();

// Reads .xls, .xlsx or .csv by the file's suffix (a file of another name by its first bytes, as an
// Excel workbook). False with a message for the clerk when the file cannot be read, is not such a
// file or holds no data row.
bool Read(const QString &path, Sheet *sheet, QString *error);
bool ReadCsv(const QString &path, Sheet *sheet, QString *error);
// The bytes of a .csv file read from `path` (which the messages name).
bool ReadCsvData(const QByteArray &bytes, const QString &path, Sheet *sheet, QString *error);
bool ReadXls(const QString &path, Sheet *sheet, QString *error);
// An Excel 2007+ workbook, read in the same helper as .xls: shared and inline strings, numbers
// (marked as such), dates as "yyyy-MM-dd" text.
bool ReadXlsx(const QString &path, Sheet *sheet, QString *error);
// Decodes CSV bytes: UTF-8 (with or without byte-order mark) when they are valid UTF-8, else GBK.
QString DecodeText(const QByteArray &bytes);
QList<QStringList> ParseCsv(const QString &text);

// For each field, the column whose trimmed header names it (its caption or a usual short form such
// as "姓名", "电话", "身份证"); -1 when none does.
using Mapping = std::array<int, FieldCount>;
Mapping MatchColumns(const QStringList &headers);

// A number cell keeps 15 significant digits, so an 18-digit ID card number typed into one lost its
// last digits before the file was saved (a spreadsheet shows it as 1.10105E+17). Whether the ID
// card cell of data row `row`, in the column mapped to it, is a number of more than 15 digits: the
// preview marks such rows and they are not imported (they would be new guests with a wrong number).
bool IDCardStoredAsNumber(const Sheet &sheet, const Mapping &mapping, qsizetype row);
// The hint on a marked row.
QString IDCardStoredAsNumberTip();
// Why `rows` rows are left out and how to mend the file, for the preview.
QString IDCardStoredAsNumberText(qsizetype rows);

struct Outcome
{
    bool ok = false;       // false: nothing was written (the database error was already reported)
    int added = 0;         // rows inserted
    int skipped = 0;       // rows already known by name and ID card number (also repeats inside the file)
    int nameless = 0;      // rows without a name, not imported
    int idCardNumbers = 0; // rows whose ID card number was stored as a number, not imported
};

// Adds every row in one transaction; all or nothing. Texts are trimmed; an empty age group is
// "成人"; rows whose ID card number lost digits as a number are left out. The name column must be
// mapped (otherwise nothing happens and ok is false).
Outcome Import(ADOHelper &db, const Sheet &sheet, const Mapping &mapping);
// "导入N条，跳过M条重复", with the rows left out for want of a name or for an ID card number stored
// as a number (and how to mend the file) added when there were any.
QString OutcomeText(const Outcome &outcome);
QString NoNameColumnText();

} // namespace GuestImport
