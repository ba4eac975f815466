// The guest import: a spreadsheet a clerk picks, made by any program or damaged. An Excel 97-2003
// file (recognised by its compound-file signature) is read through a file and the helper program
// qelvaro-xls-cells, as the program reads it. An Excel 2007+ archive (a zip signature) is read by
// the helper's .xlsx reader in this process, so a fault in it is found here. Anything else is read
// as CSV bytes, as the helper's output, and as each XML part of an .xlsx workbook. Reading gives a
// sheet or a message, never a crash.
#include "refdata/GuestImport.h"
#include "refdata/XlsCells.h"
#include "refdata/XlsCellsFromXlsx.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QTemporaryDir &Folder()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/fuzz_guest_import-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/fuzz_guest_import-XXXXXX"));
    return dir;
}

const QString &XlsPath()
{
    static const QString path = Folder().filePath(QStringLiteral("游客.xls"));
    return path;
}

const QString &XlsxPath()
{
    static const QString path = Folder().filePath(QStringLiteral("游客.xlsx"));
    return path;
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

// What the helper writes: rows with one number mark per cell, nothing when it fails.
void CheckCells(XlsCellsFromXlsx::Result result, const QList<QStringList> &rows, const XlsCells::NumberCells &numbers)
{
    if (result != XlsCellsFromXlsx::Result::Ok) {
        if (!rows.isEmpty() || !numbers.isEmpty())
            std::abort();
        return;
    }
    if (numbers.size() != rows.size())
        std::abort();
    for (qsizetype r = 0; r < rows.size(); ++r) {
        if (numbers.at(r).size() != rows.at(r).size())
            std::abort();
    }
}

// The bytes as each XML part of a workbook.
void ReadAsXlsxParts(const QByteArray &bytes)
{
    using namespace XlsCellsFromXlsx;
    QStringList strings;
    ParseSharedStrings(bytes, &strings);
    QList<Shown> formats;
    ParseStyles(bytes, &formats);
    QString sheetId;
    bool date1904 = false;
    ParseWorkbook(bytes, &sheetId, &date1904);
    QList<std::pair<QString, QString>> targets;
    QList<std::pair<QString, QString>> types;
    ParseRelations(bytes, QStringLiteral("xl/"), &targets, &types);
    for (const auto &target : targets) {
        if (target.second.startsWith(QLatin1Char('/')))
            std::abort(); // part names are relative to the archive's root
    }
    ShownByFormatCode(QString::fromUtf8(bytes.left(256)));
    if (strings.isEmpty())
        strings = {QStringLiteral("游客姓名"), QString()};
    if (formats.isEmpty())
        formats = {Shown::Number, Shown::Date, Shown::DateTime, Shown::Time};
    QList<QStringList> rows;
    XlsCells::NumberCells numbers;
    CheckCells(ParseSheet(bytes, strings, formats, !bytes.isEmpty() && (bytes.at(0) & 1), &rows, &numbers), rows,
               numbers);
}

void CheckSheet(bool ok, const GuestImport::Sheet &sheet, const QString &error)
{
    if (!ok) {
        if (error.isEmpty())
            std::abort(); // a refusal always tells the clerk why
        return;
    }
    if (sheet.rows.isEmpty())
        std::abort();
    for (const QStringList &row : sheet.rows) {
        if (row.size() != sheet.headers.size())
            std::abort(); // the preview and the mapping rely on rectangular rows
    }
    // The number marks are the rows' own: one per row and cell, or none at all (a .csv file).
    if (!sheet.numbers.isEmpty() && sheet.numbers.size() != sheet.rows.size())
        std::abort();
    for (const QBitArray &bits : sheet.numbers) {
        if (bits.size() != sheet.headers.size())
            std::abort();
    }
    GuestImport::Mapping mapping = GuestImport::MatchColumns(sheet.headers);
    for (const int column : mapping) {
        if (column >= sheet.headers.size())
            std::abort();
    }
    // Whatever column the clerk takes as the ID card number, marking the rows holds.
    for (int column = -1; column < sheet.headers.size() && column < 4; ++column) {
        mapping.at(GuestImport::IDCard) = column;
        for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
            if (GuestImport::IDCardStoredAsNumber(sheet, mapping, r) && !GuestImport::IsNumberCell(sheet, r, column))
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv); // the helper is found beside the application
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    GuestImport::Sheet sheet;
    QString error;
    if (bytes.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))) {
        WriteFile(XlsPath(), bytes);
        CheckSheet(GuestImport::ReadXls(XlsPath(), &sheet, &error), sheet, error);
    } else if (bytes.startsWith(QByteArrayLiteral("PK\x03\x04"))) {
        WriteFile(XlsxPath(), bytes);
        QList<QStringList> rows;
        XlsCells::NumberCells numbers;
        CheckCells(XlsCellsFromXlsx::Read(XlsxPath(), &rows, &numbers), rows, numbers);
    } else {
        ReadAsXlsxParts(bytes);
        CheckSheet(GuestImport::ReadCsvData(bytes, QStringLiteral("游客.csv"), &sheet, &error), sheet, error);
        // The same bytes as the helper's output, as a helper that died while writing leaves it.
        QList<QStringList> rows;
        XlsCells::NumberCells numbers;
        if (!XlsCells::Decode(bytes, &rows, &numbers)) {
            if (!rows.isEmpty() || !numbers.isEmpty())
                std::abort();
        } else {
            if (numbers.size() != rows.size())
                std::abort();
            for (qsizetype r = 0; r < rows.size(); ++r) {
                if (numbers.at(r).size() != rows.at(r).size())
                    std::abort();
            }
        }
    }
    return 0;
}
