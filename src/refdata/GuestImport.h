#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

class ADOHelper;

// Guests read from a spreadsheet the agency already keeps: an Excel 97-2003 workbook (.xls, first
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
};

// Reads .xls or .csv by the file's suffix. False with a message for the clerk when the file cannot
// be read, is not such a file or holds no data row.
bool Read(const QString &path, Sheet *sheet, QString *error);
bool ReadCsv(const QString &path, Sheet *sheet, QString *error);
// The bytes of a .csv file read from `path` (which the messages name).
bool ReadCsvData(const QByteArray &bytes, const QString &path, Sheet *sheet, QString *error);
bool ReadXls(const QString &path, Sheet *sheet, QString *error);
// Decodes CSV bytes: UTF-8 (with or without byte-order mark) when they are valid UTF-8, else GBK.
QString DecodeText(const QByteArray &bytes);
QList<QStringList> ParseCsv(const QString &text);

// For each field, the column whose trimmed header names it (its caption or a usual short form such
// as "姓名", "电话", "身份证"); -1 when none does.
using Mapping = std::array<int, FieldCount>;
Mapping MatchColumns(const QStringList &headers);

struct Outcome
{
    bool ok = false;  // false: nothing was written (the database error was already reported)
    int added = 0;    // rows inserted
    int skipped = 0;  // rows already known by name and ID card number (also repeats inside the file)
    int nameless = 0; // rows without a name, not imported
};

// Adds every row in one transaction; all or nothing. Texts are trimmed; an empty age group is
// "成人". The name column must be mapped (otherwise nothing happens and ok is false).
Outcome Import(ADOHelper &db, const Sheet &sheet, const Mapping &mapping);
// "导入N条，跳过M条重复", with the nameless rows added when there were any.
QString OutcomeText(const Outcome &outcome);
QString NoNameColumnText();

} // namespace GuestImport
