/*
 * Turns a guest spreadsheet into a Sheet and writes its rows to tb_Guest. Read picks a reader by
 * suffix or leading bytes. CSV text is decoded and split here, while workbook cells and their
 * number flags come from XlsCells; both paths end in Finish, which drops blank lines, takes the
 * header row and pads every row to one width. MatchColumns proposes a column per field,
 * IDCardStoredAsNumber flags ID cards taken from number cells, and Import walks the rows in one
 * transaction, counting what it adds or leaves out into an Outcome that OutcomeText words for the
 * clerk.
 */
#include "refdata/GuestImport.h"

#include "refdata/GuestList.h"
#include "refdata/XlsCells.h"
#include "storage/ADOHelper.h"
#include "storage/Schema.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace GuestImport {

namespace {

// Digits a number cell keeps.
constexpr int kNumberCellDigits = 15;

// Shared by IDCardStoredAsNumberText and OutcomeText, so the preview and the final report give the
// same advice.
const QString kIDCardNumberFix =
    QStringLiteral("身份证号有18位，存成数字只能保留15位。请在 Excel 中把【身份证号】一列的单元格格式设为“文本”，"
                   "重新输入这些身份证号并保存后再导入。");

// Takes the lists by value and moves lines out of them. `numbers` runs parallel to `lines`: an
// index past its end gives an empty bit array, and an empty list means text throughout.
bool Finish(QList<QStringList> lines, QList<QBitArray> numbers, Sheet *sheet, QString *error)
{
    // Lines with nothing in them (a trailing newline, rows left blank) carry no guest.
    QList<QStringList> kept;
    QList<QBitArray> keptNumbers;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        bool blank = true;
        for (const QString &cell : lines.at(i))
            blank = blank && cell.trimmed().isEmpty();
        if (!blank) {
            kept.append(std::move(lines[i]));
            keptNumbers.append(numbers.value(i));
        }
    }
    // Counted after blanks are gone, so a header followed only by empty lines fails here too.
    if (kept.size() < 2) {
        *error = QStringLiteral(
            "文件中没有游客数据：第一行应为列标题（如 游客姓名、联系电话、身份证号），其下每行一位游客。");
        return false;
    }
    sheet->headers = kept.takeFirst();
    keptNumbers.removeFirst();
    // Width is the longest of header and data lines: a 3-column header over a 5-cell line gets two
    // empty captions, so every header column exists in every row.
    qsizetype width = sheet->headers.size();
    for (const QStringList &line : kept)
        width = std::max(width, line.size());
    while (sheet->headers.size() < width)
        sheet->headers.append(QString());
    for (QStringList &line : kept) {
        while (line.size() < width)
            line.append(QString());
    }
    sheet->rows = std::move(kept);
    sheet->numbers.clear();
    // Bits are kept only for workbook input. Each array is resized to the padded width, and the
    // added bits are false, so padded cells count as text.
    if (!numbers.isEmpty()) {
        for (QBitArray &bits : keptNumbers)
            bits.resize(width);
        sheet->numbers = std::move(keptNumbers);
    }
    return true;
}

} // namespace

// An absent row gives an empty bit array, and an unmapped column (-1) fails the range test, so
// both read as text.
bool IsNumberCell(const Sheet &sheet, qsizetype row, qsizetype column)
{
    const QBitArray bits = sheet.numbers.value(row);
    return column >= 0 && column < bits.size() && bits.testBit(column);
}

QString FieldCaption(int field)
{
    static const QStringList captions = {QStringLiteral("年龄段"), QStringLiteral("游客姓名"),
                                         QStringLiteral("联系电话"), QStringLiteral("身份证号"),
                                         QStringLiteral("游客备注")};
    return captions.value(field);
}

QString OpenFilter()
{
    return QStringLiteral("游客表格 (*.xls *.xlsx *.csv);;Excel 97-2003 (*.xls);;Excel 2007+ (*.xlsx);;CSV (*.csv);;"
                          "所有文件 (*)");
}

// The suffix is lowercased, so GUESTS.XLSX still takes the .xlsx path. Only workbooks are
// recognised by content; a CSV under another suffix ends in the error below.
bool Read(const QString &path, Sheet *sheet, QString *error)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xls"))
        return ReadXls(path, sheet, error);
    if (suffix == QLatin1String("xlsx"))
        return ReadXlsx(path, sheet, error);
    if (suffix == QLatin1String("csv"))
        return ReadCsv(path, sheet, error);
    // Chosen under 所有文件: an Excel workbook is known by its first bytes.
    QFile file(path);
    // A file that cannot be opened or is shorter than eight bytes yields too few bytes to match
    // either signature.
    const QByteArray start = file.open(QIODevice::ReadOnly) ? file.read(8) : QByteArray();
    if (start == QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return ReadXls(path, sheet, error);
    if (start.startsWith(QByteArrayLiteral("PK\x03\x04")))
        return ReadXlsx(path, sheet, error);
    *error = QStringLiteral("只能导入 Excel 文件（.xls、.xlsx）或 CSV 文件（.csv）。");
    return false;
}

QString DecodeText(const QByteArray &bytes)
{
    // Stateless, so a multi-byte sequence cut off at the end of the buffer also counts as an
    // error.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    // Any invalid UTF-8 byte sends the whole file to GBK. If no GBK codec is available, the
    // system's local 8-bit encoding is used, and a byte-order mark is only ever stripped on the
    // UTF-8 path.
    QStringDecoder gbk("GBK");
    if (gbk.isValid())
        return gbk.decode(bytes);
    return QString::fromLocal8Bit(bytes);
}

// `quoted` holds between an opening quote and its closing one. `any` records that the current line
// has started, so a line ending after a comma, or holding one empty quoted field, still yields its
// last empty field.
QList<QStringList> ParseCsv(const QString &text)
{
    // RFC 4180: fields separated by commas, quoted fields may hold commas, line breaks and doubled quotes.
    QList<QStringList> lines;
    QStringList line;
    QString field;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside quotes only a quote is special: a doubled quote is one literal quote, a single
        // one closes the field, and commas and line breaks stay in the text.
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field.append(c);
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.append(c);
            }
            continue;
        }
        // A quote opens quoting only at the start of a field; in 5"x it is kept as an ordinary
        // character.
        if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            line.append(field);
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            line.append(field);
            lines.append(line);
            line.clear();
            field.clear();
            any = false;
        } else {
            field.append(c);
            any = true;
        }
    }
    // Keeps a last line that has no final line break. After a trailing break both flags are clear,
    // so no empty line is added.
    if (any || !field.isEmpty()) {
        line.append(field);
        lines.append(line);
    }
    return lines;
}

bool ReadCsv(const QString &path, Sheet *sheet, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法打开文件：") + path + QStringLiteral("\n") + file.errorString();
        return false;
    }
    return ReadCsvData(file.readAll(), path, sheet, error);
}

bool ReadCsvData(const QByteArray &bytes, const QString &path, Sheet *sheet, QString *error)
{
    // A zero byte means binary content, such as a workbook renamed to .csv, which is refused
    // rather than decoded.
    if (bytes.contains('\0')) {
        *error = QStringLiteral("该文件不是文本格式的 CSV 文件，无法导入：") + path;
        return false;
    }
    return Finish(ParseCsv(DecodeText(bytes)), {}, sheet, error); // text throughout
}

namespace {

bool ReadWorkbook(const QString &path, const QString &kind, Sheet *sheet, QString *error)
{
    QList<QStringList> lines;
    XlsCells::NumberCells numbers;
    switch (XlsCells::Read(path, &lines, &numbers)) {
    case XlsCells::Status::Ok:
        return Finish(std::move(lines), std::move(numbers), sheet, error);
    case XlsCells::Status::NotAWorkbook:
        *error = QStringLiteral("无法读取该文件，它不是有效的 %1：").arg(kind) + path;
        return false;
    case XlsCells::Status::Damaged:
        *error = QStringLiteral("该 Excel 文件已损坏，无法读取：") + path;
        return false;
    // The limit is shown in units of ten thousand cells by integer division, so it rounds down.
    case XlsCells::Status::TooLarge:
        *error = QStringLiteral("该 Excel 文件的第一个工作表过大，无法导入（游客表格最多约 %1 万个单元格）：")
                     .arg(XlsCells::kMaxImportCells / 10000) +
                 path;
        return false;
    // Leads to the message after the switch, which also catches any status not listed.
    case XlsCells::Status::NoHelper:
        break;
    }
    *error = QStringLiteral("无法读取 Excel 文件：程序文件夹中的 ") + XlsCells::kHelperName +
             QStringLiteral(" 缺少或无法运行");
    return false;
}

} // namespace

bool ReadXls(const QString &path, Sheet *sheet, QString *error)
{
    return ReadWorkbook(path, QStringLiteral("Excel 97-2003 文件（.xls）"), sheet, error);
}

bool ReadXlsx(const QString &path, Sheet *sheet, QString *error)
{
    return ReadWorkbook(path, QStringLiteral("Excel 2007+ 文件（.xlsx）"), sheet, error);
}

// Names for a field are tried in order and, for each name, the columns left to right; the first
// hit wins. With headers 姓名 and 游客姓名, Name gets column 1, because 游客姓名 is tried first although 姓名
// lies to its left.
Mapping MatchColumns(const QStringList &headers)
{
    static const std::array<QStringList, FieldCount> names = {
        QStringList{QStringLiteral("年龄段"), QStringLiteral("年龄"), QStringLiteral("成人/儿童")},
        QStringList{QStringLiteral("游客姓名"), QStringLiteral("姓名"), QStringLiteral("名字")},
        QStringList{QStringLiteral("联系电话"), QStringLiteral("电话"), QStringLiteral("手机"),
                    QStringLiteral("手机号"), QStringLiteral("电话号码")},
        QStringList{QStringLiteral("身份证号"), QStringLiteral("身份证"), QStringLiteral("身份证号码"),
                    QStringLiteral("证件号码"), QStringLiteral("证件号")},
        QStringList{QStringLiteral("游客备注"), QStringLiteral("备注")},
    };
    Mapping mapping;
    mapping.fill(-1);
    for (int field = 0; field < FieldCount; ++field) {
        for (const QString &name : names.at(static_cast<std::size_t>(field))) {
            for (int c = 0; c < headers.size() && mapping.at(static_cast<std::size_t>(field)) < 0; ++c) {
                if (headers.at(c).trimmed() == name)
                    mapping.at(static_cast<std::size_t>(field)) = c;
            }
        }
    }
    return mapping;
}

bool IDCardStoredAsNumber(const Sheet &sheet, const Mapping &mapping, qsizetype row)
{
    const int column = mapping.at(IDCard);
    if (!IsNumberCell(sheet, row, column))
        return false;
    const QString text = sheet.rows.value(row).value(column).trimmed();
    // Counts only the digits before a decimal point, so 110105199001011000 counts 18 and is
    // flagged, while 12345.67 counts 5. Text cells, an unmapped column and CSV input have already
    // returned false at IsNumberCell.
    int digits = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('.'))
            break;
        if (c.isDigit())
            ++digits;
    }
    return digits > kNumberCellDigits;
}

QString IDCardStoredAsNumberTip()
{
    return QStringLiteral("身份证号存成了数字，末尾几位已丢失，此行不导入");
}

QString IDCardStoredAsNumberText(qsizetype rows)
{
    return QStringLiteral("有%1行的身份证号存成了数字，末尾几位已丢失（已标红），这些行不导入。\n").arg(rows) +
           kIDCardNumberFix;
}

// Returns ok false without reporting anything when the name column is unmapped or no connection is
// available. The order of checks matters: a nameless row counts as nameless even if its ID card is
// also a number. The existence query runs inside the transaction, so a row repeated later in the
// file finds the earlier insert and counts as skipped.
Outcome Import(ADOHelper &db, const Sheet &sheet, const Mapping &mapping)
{
    Outcome outcome;
    if (mapping.at(Name) < 0)
        return outcome;
    DbConnection *connection = db.Connection(QStringLiteral("ExecSQL"));
    if (connection == nullptr)
        return outcome;
    // An unmapped field reads as empty, so without an ID card column, guests are looked up and
    // stored with an empty ID card.
    auto cell = [&mapping](const QStringList &row, Field field) {
        const int column = mapping.at(field);
        return column >= 0 ? row.value(column).trimmed() : QString(QLatin1String(""));
    };
    // Reports the error and returns a zeroed Outcome, dropping counts made so far; the transaction
    // is left uncommitted.
    auto fail = [&](const SqlError &error) {
        db.ReportError(QStringLiteral("ExecSQL"), error.message);
        return Outcome{};
    };

    SqlTransaction transaction(*connection);
    if (!transaction.isActive())
        return fail(transaction.error());
    SqlError error;
    for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
        const QStringList &row = sheet.rows.at(r);
        const QString name = cell(row, Name);
        if (name.isEmpty()) {
            ++outcome.nameless;
            continue;
        }
        if (IDCardStoredAsNumber(sheet, mapping, r)) {
            ++outcome.idCardNumbers;
            continue;
        }
        const QString idCard = cell(row, IDCard);
        QueryResult known;
        if (!connection->query(GuestList::ExistsSql, {{name, idCard}, {}}, known, &error))
            return fail(error);
        if (!known.isEmpty()) {
            ++outcome.skipped;
            continue;
        }
        QString years = cell(row, Years);
        if (years.isEmpty())
            years = StoredText::Adult;
        if (!connection->exec(GuestList::InsertSql, {{years, name, cell(row, Phone), idCard, cell(row, Remark)}, {}},
                              nullptr, &error))
            return fail(error);
        ++outcome.added;
    }
    // Only a successful commit sets ok.
    if (!transaction.commit())
        return fail(transaction.error());
    outcome.ok = true;
    return outcome;
}

// Added 3, skipped 1 and nameless 2 give 导入3条，跳过1条重复，2行没有游客姓名未导入. The repair advice follows on a
// new line only when rows were left out for a numeric ID card.
QString OutcomeText(const Outcome &outcome)
{
    QString text = QStringLiteral("导入%1条，跳过%2条重复").arg(outcome.added).arg(outcome.skipped);
    if (outcome.nameless > 0)
        text += QStringLiteral("，%1行没有游客姓名未导入").arg(outcome.nameless);
    if (outcome.idCardNumbers > 0)
        text += QStringLiteral("，%1行身份证号存成了数字未导入\n").arg(outcome.idCardNumbers) + kIDCardNumberFix;
    return text;
}

QString NoNameColumnText()
{
    return QStringLiteral("请先为【游客姓名】选择一列，没有姓名的游客无法导入。");
}

} // namespace GuestImport
