// The guest import: a spreadsheet a clerk picks, made by any program or damaged. An Excel 97-2003
// file (recognised by its compound-file signature) is read through a file and the helper program
// qelvaro-xls-cells, as the program reads it; anything else is read as CSV bytes. Reading gives a
// sheet or a message, never a crash; the same bytes read as the helper's output never crash either.
#include "refdata/GuestImport.h"
#include "refdata/XlsCells.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

const QString &XlsPath()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/fuzz_guest_import-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/fuzz_guest_import-XXXXXX"));
    static const QString path = dir.filePath(QStringLiteral("游客.xls"));
    return path;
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
        QFile file(XlsPath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            std::abort();
        file.close();
        CheckSheet(GuestImport::ReadXls(XlsPath(), &sheet, &error), sheet, error);
    } else {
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
