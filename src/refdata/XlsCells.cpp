/*
 * Runs the sheet-reading helper as a process of its own and turns its exit code and standard
 * output into a Status and rows of cell text, with one bit per cell marking numbers. Encode writes
 * the line format the helper prints, and Decode parses it back, refusing anything that is not
 * complete rows. Read only calls Decode after the process has ended normally with exit code 0.
 * NumberText formats a double the way number cells are written into that output.
 */
#include "refdata/XlsCells.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

#include <cmath>

namespace XlsCells {

namespace {

// A sheet holds at most 65,536 × 256 cells; reading it takes well under this.
constexpr int kTimeoutMs = 60000;

} // namespace

Status Read(const QString &path, QList<QStringList> *rows, NumberCells *numbers)
{
    // Both outputs are cleared first, so every failing return leaves them empty. `numbers` is
    // optional and is only filled when it is given.
    rows->clear();
    if (numbers != nullptr)
        numbers->clear();
    // The helper is looked for only in the running program's own folder. A file there that is not
    // executable gets the same NoHelper status as a helper that fails to start.
    const QString helper = QCoreApplication::applicationDirPath() + QLatin1Char('/') + kHelperName;
    if (!QFileInfo(helper).isExecutable())
        return Status::NoHelper;
    QProcess process;
    // Standard error is thrown away, so only standard output, the text Decode parses, is captured.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(helper, {path}, QIODevice::ReadOnly);
    if (!process.waitForStarted())
        return Status::NoHelper;
    // A helper that runs past the timeout is killed and then waited for, so no process is left
    // running, and the file counts as Damaged.
    if (!process.waitForFinished(kTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return Status::Damaged;
    }
    // A helper that crashes ends as CrashExit and is reported as Damaged, while the calling
    // program keeps running.
    if (process.exitStatus() != QProcess::NormalExit)
        return Status::Damaged;
    // The system's loader could not start it (a library it needs is missing): not the file's fault.
    if (process.exitCode() == kExitCannotRun)
        return Status::NoHelper;
    if (process.exitCode() == kExitNotAWorkbook)
        return Status::NotAWorkbook;
    if (process.exitCode() == kExitTooLarge)
        return Status::TooLarge;
    // Any exit code not handled above, kExitDamaged among them, is Damaged, and so is exit code 0
    // with output that Decode rejects.
    if (process.exitCode() != 0 || !Decode(process.readAllStandardOutput(), rows, numbers))
        return Status::Damaged;
    return Status::Ok;
}

// Example: a row with the text "Rome" and the number "12.5" gives 4:Rome4#12.5 and then a newline.
// Lengths count UTF-8 bytes, so a two-character Chinese name counts 6. An empty row is just a
// newline.
QByteArray Encode(const QList<QStringList> &rows, const NumberCells &numbers)
{
    QByteArray bytes;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QStringList &row = rows.at(r);
        const QBitArray number = numbers.value(r);
        for (qsizetype c = 0; c < row.size(); ++c) {
            const QByteArray utf8 = row.at(c).toUtf8();
            // Bits past the end of a row's bit array count as text. So do rows past the end of
            // `numbers`, because value() then gives an empty array.
            const bool isNumber = c < number.size() && number.testBit(c);
            bytes += QByteArray::number(utf8.size()) + (isNumber ? '#' : ':') + utf8;
        }
        bytes += '\n';
    }
    return bytes;
}

// Each field is a decimal length, a ':' or '#' marker and then exactly that many bytes. A newline
// where a field would start ends the row, so empty rows survive the round trip.
bool Decode(const QByteArray &bytes, QList<QStringList> *rows, NumberCells *numbers)
{
    rows->clear();
    if (numbers != nullptr)
        numbers->clear();
    // On refusal both outputs are emptied, so a failure never leaves behind the rows read before
    // it.
    auto refuse = [&] {
        rows->clear();
        if (numbers != nullptr)
            numbers->clear();
        return false;
    };
    QStringList row;
    QList<bool> rowNumbers;
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (bytes.at(at) == '\n') {
            rows->append(row);
            if (numbers != nullptr) {
                QBitArray bits(rowNumbers.size());
                for (qsizetype c = 0; c < rowNumbers.size(); ++c)
                    bits.setBit(c, rowNumbers.at(c));
                numbers->append(bits);
            }
            row.clear();
            rowNumbers.clear();
            ++at;
            continue;
        }
        // The byte count: decimal digits, at most what is left of the output.
        qsizetype length = 0;
        qsizetype end = at;
        while (end < bytes.size() && bytes.at(end) >= '0' && bytes.at(end) <= '9') {
            length = length * 10 + (bytes.at(end) - '0');
            // Checking while the digits add up keeps length from overflowing on a long run of
            // digits: any value past the output's size is refused at once.
            if (length > bytes.size())
                return refuse();
            ++end;
        }
        // Refused: no digits, digits that run to the end, a marker other than ':' or '#', or a
        // length longer than the bytes after the marker. Example: in "3:ab" the length 3 is more
        // than the 2 bytes that are left.
        if (end == at || end == bytes.size() || (bytes.at(end) != ':' && bytes.at(end) != '#') ||
            length > bytes.size() - end - 1)
            return refuse();
        row.append(QString::fromUtf8(bytes.constData() + end + 1, length));
        rowNumbers.append(bytes.at(end) == '#');
        at = end + 1 + length;
    }
    if (!row.isEmpty()) // a row cut off: the helper did not finish
        return refuse();
    return true;
}

// Example: 42.0 gives "42". 0.1+0.2, stored as 0.30000000000000004, rounds to 0.3 at 15
// significant digits. It is then written in fixed notation with the fewest digits that read back
// as that double, "0.3".
QString NumberText(double value)
{
    if (!std::isfinite(value))
        return QString(); // a spreadsheet shows an error, not a number
    // Every whole number up to 2^53 has its own double.
    constexpr double kExactWhole = 9007199254740992.0;
    // Whole numbers below 2^53 in magnitude fit qint64 exactly, so the cast loses nothing. Larger
    // whole numbers fall through to the rounding below.
    if (value == std::trunc(value) && std::fabs(value) < kExactWhole)
        return QString::number(static_cast<qint64>(value));
    const double shown = QString::number(value, 'g', 15).toDouble();
    return QString::number(shown, 'f', QLocale::FloatingPointShortest);
}

} // namespace XlsCells
