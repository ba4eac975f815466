/*
 * Reads the first worksheet of an Excel 2007+ zip package into rows of cell text plus number bits,
 * in the shape XlsCells::Read also returns. Read follows the package relations to the workbook
 * part and takes the first sheet's relation id and the date system from it. It resolves that id,
 * along with the shared-strings and styles parts, through the workbook's own relations. Shared
 * strings and styles are parsed before the sheet, because ParseSheet needs both. Every part passes
 * through ReadPart's size limit and is parsed with PartReader, which refuses document type
 * declarations; each problem found is returned as a Result.
 */
#include "refdata/XlsCellsFromXlsx.h"

#include <QDate>
#include <QDateTime>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

#include <quazip.h>
#include <quazipfile.h>

namespace XlsCellsFromXlsx {

namespace {

// These are the limits of a sheet's grid; CellReference and ParseSheet refuse references beyond
// them.
constexpr int kMaxColumns = 16384; // XFD
constexpr int kMaxRows = 1048576;

// A reader that refuses document type declarations: no part of a workbook has one, and entities
// are the way an XML file grows without bound.
class PartReader : public QXmlStreamReader
{
public:
    explicit PartReader(const QByteArray &xml)
        : QXmlStreamReader(xml)
    {}
    // Every parser here steps with next() rather than readNext(), so a DTD token becomes an error.
    // That error ends the atEnd() loops and makes hasError() true.
    TokenType next()
    {
        const TokenType token = readNext();
        if (token == DTD)
            raiseError(QStringLiteral("DTD"));
        return token;
    }
    // Only the local name is compared, so prefixed elements such as x:c match as well.
    bool isStart(QLatin1String local) const { return isStartElement() && name() == local; }
    bool isEnd(QLatin1String local) const { return isEndElement() && name() == local; }
};

// The text of a string item (<si> or <is>): its <t> texts, rich-text runs included, phonetic
// guides (<rPh>) left out. The reader stands on the item's start element.
QString ItemText(PartReader &xml, QLatin1String item)
{
    QString text;
    // phonetic counts the rPh elements still open, so a <t> inside a phonetic guide, even a nested
    // one, is skipped. readElementText reads a <t> through its end tag. Example:
    // <si><r><t>Ro</t></r><r><t>me</t></r><rPh><t>x</t></rPh></si> gives "Rome".
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.next();
        if (xml.isStart(QLatin1String("rPh")))
            ++phonetic;
        else if (xml.isEnd(QLatin1String("rPh")))
            --phonetic;
        else if (xml.isStart(QLatin1String("t")) && phonetic == 0)
            text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (xml.isEnd(item))
            break;
    }
    return text;
}

// "B12" → column 1, row 11. False for anything else.
bool CellReference(QStringView reference, int *column, int *row)
{
    // Letters are read in base 26 with A as 1: "AB" is 1×26+2 = 28, which is column 27 after the
    // final minus one. Only ASCII letters count, in either case. The running check stops at 16384,
    // so c cannot overflow.
    qsizetype i = 0;
    int c = 0;
    while (i < reference.size() && reference.at(i).isLetter() && reference.at(i).unicode() < 128) {
        c = c * 26 + (reference.at(i).toUpper().unicode() - 'A' + 1);
        if (c > kMaxColumns)
            return false;
        ++i;
    }
    // Refused: no letters, or letters with no row number after them.
    if (i == 0 || i == reference.size())
        return false;
    bool ok = false;
    const int r = reference.mid(i).toInt(&ok);
    // The row part must begin with a digit right after the letters, must convert completely, and
    // must lie between 1 and kMaxRows.
    if (!ok || r < 1 || r > kMaxRows || !reference.at(i).isDigit())
        return false;
    *column = c - 1;
    *row = r - 1;
    return true;
}

// "xl/workbook.xml" gives "xl/". A name without a slash gives an empty folder.
QString Folder(const QString &part)
{
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash + 1);
}

// A target is relative to baseFolder unless it starts with '/', which makes it relative to the
// package root. Example: base "xl/" with "../docProps/app.xml" gives "docProps/app.xml". A ".." at
// the root is dropped, so no result climbs above it, and no result starts with '/'.
QString ResolvePart(const QString &baseFolder, const QString &target)
{
    QStringList parts =
        target.startsWith(QLatin1Char('/')) ? QStringList() : baseFolder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &piece : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (piece != QLatin1String(".")) {
            parts.append(piece);
        }
    }
    return parts.join(QLatin1Char('/'));
}

// Reads one part of the archive, up to `limit` bytes. Missing: an empty array and Ok.
Result ReadPart(QuaZip &zip, const QString &name, qint64 limit, QByteArray *bytes)
{
    // Names are matched case-insensitively. A part that is not in the archive comes back as Ok
    // with empty bytes, and each caller decides whether that matters.
    bytes->clear();
    if (!zip.setCurrentFile(name, QuaZip::csInsensitive))
        return Result::Ok;
    QuaZipFile part(&zip);
    if (!part.open(QIODevice::ReadOnly))
        return Result::Damaged;
    constexpr qint64 kChunk = 1024 * 1024;
    while (true) {
        const QByteArray chunk = part.read(kChunk);
        if (chunk.isEmpty())
            break;
        // The limit is checked before each append, so the bytes collected never exceed `limit`,
        // whatever the part unpacks to.
        if (bytes->size() + chunk.size() > limit) {
            part.close();
            bytes->clear();
            return Result::TooLarge;
        }
        bytes->append(chunk);
    }
    // An empty read can mean the end of the part or a failed read; atEnd tells the two apart.
    const bool ended = part.atEnd();
    part.close();
    if (!ended || part.getZipError() != UNZ_OK) // cut short, or the checksum does not match
        return Result::Damaged;
    return Result::Ok;
}

} // namespace

bool ParseWorkbook(const QByteArray &xml, QString *firstSheetId, bool *date1904)
{
    PartReader reader(xml);
    firstSheetId->clear();
    *date1904 = false;
    // Requiring a <workbook> element refuses well-formed XML that is something else. date1904 is
    // set only by "1" or "true".
    bool workbook = false;
    while (!reader.atEnd()) {
        reader.next();
        if (reader.isStart(QLatin1String("workbook"))) {
            workbook = true;
        } else if (reader.isStart(QLatin1String("workbookPr"))) {
            const QStringView value = reader.attributes().value(QLatin1String("date1904"));
            *date1904 = value == QLatin1String("1") || value == QLatin1String("true");
        } else if (reader.isStart(QLatin1String("sheet")) && firstSheetId->isEmpty()) {
            for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                if (attribute.name() == QLatin1String("id"))
                    *firstSheetId = attribute.value().toString();
            }
        }
    }
    return workbook && !reader.hasError();
}

bool ParseRelations(const QByteArray &xml, const QString &baseFolder, QList<std::pair<QString, QString>> *targets,
                    QList<std::pair<QString, QString>> *types)
{
    PartReader reader(xml);
    targets->clear();
    if (types != nullptr)
        types->clear();
    while (!reader.atEnd()) {
        reader.next();
        if (reader.isStart(QLatin1String("Relationship"))) {
            const QXmlStreamAttributes attributes = reader.attributes();
            // External targets point outside the package and are skipped, so they never become
            // part names. targets and types are filled in the same order, with the same resolved
            // target at each position.
            if (attributes.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            const QString target = ResolvePart(baseFolder, attributes.value(QLatin1String("Target")).toString());
            targets->append({attributes.value(QLatin1String("Id")).toString(), target});
            if (types != nullptr)
                types->append({attributes.value(QLatin1String("Type")).toString(), target});
        }
    }
    return !reader.hasError();
}

bool ParseSharedStrings(const QByteArray &xml, QStringList *strings)
{
    PartReader reader(xml);
    strings->clear();
    while (!reader.atEnd()) {
        reader.next();
        // Strings are kept in document order, because a cell of type s refers to them by position.
        if (reader.isStart(QLatin1String("si")))
            strings->append(ItemText(reader, QLatin1String("si")));
    }
    return !reader.hasError();
}

Shown ShownByFormatCode(const QString &code)
{
    // The first section (positive numbers) decides. Quoted and escaped characters are shown as they
    // are, [..] holds colours and locales; only the letters left are codes.
    bool hasDate = false;
    bool hasTime = false;
    bool hasMonth = false;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i).toLower();
        if (quoted) {
            quoted = c != QLatin1Char('"');
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char(';')) {
            break;
        } else if (c == QLatin1Char('[')) {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i);
            const QString inside = code.mid(i + 1, close < 0 ? -1 : close - i - 1).toLower();
            if (inside == QLatin1String("h") || inside == QLatin1String("hh") || inside == QLatin1String("m") ||
                inside == QLatin1String("mm") || inside == QLatin1String("s") || inside == QLatin1String("ss"))
                hasTime = true; // elapsed time
            if (close < 0)
                break;
            i = close;
        } else if (c == QLatin1Char('g') &&
                   code.mid(i, 7).compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) {
            i += 6;
        } else if (c == QLatin1Char('y') || c == QLatin1Char('d')) {
            hasDate = true;
        } else if (c == QLatin1Char('h') || c == QLatin1Char('s')) {
            hasTime = true;
        } else if (c == QLatin1Char('m')) {
            hasMonth = true;
        }
    }
    if (hasDate && hasTime)
        return Shown::DateTime;
    if (hasDate || (hasMonth && !hasTime))
        return Shown::Date;
    if (hasTime)
        return Shown::Time;
    return Shown::Number;
}

bool ParseStyles(const QByteArray &xml, QList<Shown> *formats)
{
    PartReader reader(xml);
    formats->clear();
    // The result is indexed by a cell's s attribute: one entry for each <xf> inside <cellXfs>, in
    // order. <xf> elsewhere, such as in cellStyleXfs, is ignored. custom holds only the <numFmt>
    // elements read so far, with the first one winning for a repeated id. A custom format takes
    // precedence over the built-in id ranges, and any other id shows as Number.
    QList<std::pair<int, Shown>> custom;
    bool inCellFormats = false;
    while (!reader.atEnd()) {
        reader.next();
        if (reader.isStart(QLatin1String("numFmt"))) {
            const int id = reader.attributes().value(QLatin1String("numFmtId")).toInt();
            custom.append({id, ShownByFormatCode(reader.attributes().value(QLatin1String("formatCode")).toString())});
        } else if (reader.isStart(QLatin1String("cellXfs"))) {
            inCellFormats = true;
        } else if (reader.isEnd(QLatin1String("cellXfs"))) {
            inCellFormats = false;
        } else if (inCellFormats && reader.isStart(QLatin1String("xf"))) {
            const int id = reader.attributes().value(QLatin1String("numFmtId")).toInt();
            Shown shown = Shown::Number;
            const auto found =
                std::find_if(custom.cbegin(), custom.cend(), [id](const auto &f) { return f.first == id; });
            if (found != custom.cend())
                shown = found->second;
            else if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 58))
                shown = Shown::Date; // built in, the CJK ones included
            else if (id == 22)
                shown = Shown::DateTime;
            else if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47))
                shown = Shown::Time;
            formats->append(shown);
        }
    }
    return !reader.hasError();
}

QString DateText(double serial, Shown shown, bool date1904)
{
    // Example: serial 0.5 with Shown::Time gives "12:00:00". A fraction that rounds to 86400
    // seconds becomes midnight of the next day.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) // up to 9999-12-31
        return QString();
    double days = std::floor(serial);
    qint64 seconds = std::llround((serial - days) * 86400.0);
    if (seconds >= 86400) {
        days += 1;
        seconds -= 86400;
    }
    QDate date;
    // In the 1900 system Excel counts a 29 February that does not exist as serial 60. From 61 on,
    // the base moves one day back to make up for it. Serial 60 therefore reads as the same day as
    // 61, and serial 0 gets the base date itself.
    if (date1904)
        date = QDate(1904, 1, 1).addDays(qint64(days));
    else if (days >= 61)
        date = QDate(1899, 12, 30).addDays(qint64(days)); // after the 29 February 1900 Excel counts
    else if (days >= 1)
        date = QDate(1899, 12, 31).addDays(qint64(days));
    else
        date = QDate(1899, 12, 31);
    const QTime time = QTime(0, 0).addSecs(seconds);
    switch (shown) {
    case Shown::Date:
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    case Shown::DateTime:
        return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
               time.toString(QStringLiteral("hh:mm:ss"));
    case Shown::Time:
        return time.toString(QStringLiteral("hh:mm:ss"));
    // Number gives empty text, so the caller falls back to NumberText.
    case Shown::Number:
        break;
    }
    return QString();
}

// Cells are collected per row with their column and kept only when they have text. Rows are then
// sorted by index and laid out as lists padded with empty strings up to each row's last cell, so
// column positions survive gaps. A row without r continues from the previous row's index, and a
// cell without r from the previous cell's column.
Result ParseSheet(const QByteArray &xml, const QStringList &strings, const QList<Shown> &formats, bool date1904,
                  QList<QStringList> *rows, XlsCells::NumberCells *numbers)
{
    rows->clear();
    numbers->clear();
    struct Row
    {
        int index = 0;
        QList<std::pair<int, std::pair<QString, bool>>> cells; // column, text, is a number
    };
    QList<Row> found;
    int nextRow = 0;
    int widest = 0; // columns up to the last cell with a value
    bool inData = false;
    PartReader reader(xml);
    while (!reader.atEnd()) {
        reader.next();
        if (reader.isStart(QLatin1String("sheetData"))) {
            inData = true;
        } else if (reader.isEnd(QLatin1String("sheetData"))) {
            inData = false;
        } else if (inData && reader.isStart(QLatin1String("row"))) {
            Row row;
            row.index = nextRow;
            const QStringView r = reader.attributes().value(QLatin1String("r"));
            if (!r.isEmpty()) {
                bool ok = false;
                row.index = r.toInt(&ok) - 1;
                // A row r that is not a number or lies outside 1 to kMaxRows makes the whole sheet
                // Damaged.
                if (!ok || row.index < 0 || row.index >= kMaxRows)
                    return Result::Damaged;
            }
            nextRow = row.index + 1;
            int nextColumn = 0;
            while (!reader.atEnd()) {
                reader.next();
                if (reader.isEnd(QLatin1String("row")))
                    break;
                if (!reader.isStart(QLatin1String("c")))
                    continue;
                const QXmlStreamAttributes attributes = reader.attributes();
                int column = nextColumn;
                int rowOfCell = row.index;
                const QStringView reference = attributes.value(QLatin1String("r"));
                // A cell's reference must point into its own row.
                if (!reference.isEmpty() && (!CellReference(reference, &column, &rowOfCell) || rowOfCell != row.index))
                    return Result::Damaged;
                if (column >= kMaxColumns)
                    return Result::Damaged;
                nextColumn = column + 1;
                const QString type = attributes.value(QLatin1String("t")).toString();
                // A missing or unreadable s gives 0, the first cell format.
                const qsizetype style = attributes.value(QLatin1String("s")).toInt();
                QString value;
                QString inlineText;
                bool hasInline = false;
                while (!reader.atEnd()) {
                    reader.next();
                    if (reader.isEnd(QLatin1String("c")))
                        break;
                    if (reader.isStart(QLatin1String("v"))) {
                        // When a cell has several <v> elements, only the last one is kept.
                        value = reader.readElementText(QXmlStreamReader::IncludeChildElements);
                    } else if (reader.isStart(QLatin1String("is"))) {
                        inlineText = ItemText(reader, QLatin1String("is"));
                        hasInline = true;
                    }
                }
                QString text;
                bool number = false;
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const qsizetype index = value.trimmed().toLongLong(&ok);
                    // The value is a position in the shared strings. A position out of range makes
                    // the sheet Damaged rather than dropping the cell.
                    if (!ok || index < 0 || index >= strings.size())
                        return Result::Damaged;
                    text = strings.at(index);
                } else if (type == QLatin1String("inlineStr")) {
                    text = hasInline ? inlineText : value;
                } else if (type == QLatin1String("str")) {
                    text = value;
                } else if (type == QLatin1String("b")) {
                    text = value.trimmed() == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                    // A boolean cell with no value stays empty rather than reading FALSE.
                    if (value.isEmpty())
                        text.clear();
                } else if (type == QLatin1String("e")) {
                    text.clear(); // a spreadsheet shows an error, not a value
                } else if (type == QLatin1String("d")) {
                    // ISO text that does not parse is kept as written, trimmed.
                    const QDateTime at = QDateTime::fromString(value.trimmed(), Qt::ISODate);
                    if (at.isValid())
                        text = value.contains(QLatin1Char('T')) ? at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                                                : at.toString(QStringLiteral("yyyy-MM-dd"));
                    else
                        text = value.trimmed();
                } else if (!value.trimmed().isEmpty()) { // a number
                    bool ok = false;
                    const double parsed = value.trimmed().toDouble(&ok);
                    if (!ok)
                        return Result::Damaged;
                    const Shown shown = style >= 0 && style < formats.size() ? formats.at(style) : Shown::Number;
                    text = shown == Shown::Number ? QString() : DateText(parsed, shown, date1904);
                    if (text.isEmpty()) {
                        text = XlsCells::NumberText(parsed);
                        number = !text.isEmpty();
                    }
                }
                // Empty text drops the cell, so it neither widens its row nor counts toward
                // widest.
                if (text.isEmpty())
                    continue;
                widest = std::max(widest, column + 1);
                row.cells.append({column, {text, number}});
            }
            // Rows without text are left out entirely, so blank sheet rows do not appear as empty
            // lines. The count uses all rows found so far times the widest row so far: 1,001 rows
            // and a cell 5,000 columns wide give 5,005,000, over the limit.
            if (!row.cells.isEmpty()) {
                found.append(std::move(row));
                if (qint64(found.size()) * widest > XlsCells::kMaxImportCells)
                    return Result::TooLarge;
            }
        }
    }
    if (reader.hasError())
        return Result::Damaged;

    // stable_sort keeps rows that share an index in document order, each as a line of its own.
    std::stable_sort(found.begin(), found.end(), [](const Row &a, const Row &b) { return a.index < b.index; });
    for (const Row &row : found) {
        int width = 0;
        for (const auto &cell : row.cells)
            width = std::max(width, cell.first + 1);
        // QStringList(width) starts out as empty strings, so columns without a cell read as empty
        // text with their bits false. If a column appears twice in a row, the later cell's text is
        // kept.
        QStringList line(width);
        QBitArray bits(width);
        for (const auto &cell : row.cells) {
            line[cell.first] = cell.second.first;
            bits.setBit(cell.first, cell.second.second);
        }
        rows->append(line);
        numbers->append(bits);
    }
    return Result::Ok;
}

Result Read(const QString &path, QList<QStringList> *rows, XlsCells::NumberCells *numbers)
{
    rows->clear();
    numbers->clear();
    QuaZip zip(path);
    // A file that is no zip archive is NotAWorkbook.
    if (!zip.open(QuaZip::mdUnzip))
        return Result::NotAWorkbook;

    // The workbook part, from the package's relations (usually xl/workbook.xml).
    QByteArray bytes;
    // A missing or unparsable _rels/.rels is allowed; the workbook is then looked for under its
    // usual name.
    Result result = ReadPart(zip, QStringLiteral("_rels/.rels"), kMaxSmallPartBytes, &bytes);
    if (result != Result::Ok)
        return result;
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    QList<std::pair<QString, QString>> targets;
    QList<std::pair<QString, QString>> types;
    if (!bytes.isEmpty() && ParseRelations(bytes, QString(), &targets, &types)) {
        // When several officeDocument relations are listed, the last one wins.
        for (const auto &[type, target] : types) {
            if (type.endsWith(QLatin1String("/officeDocument")))
                workbookPart = target;
        }
    }
    result = ReadPart(zip, workbookPart, kMaxSmallPartBytes, &bytes);
    if (result != Result::Ok)
        return result;
    QString firstSheetId;
    bool date1904 = false;
    if (bytes.isEmpty() || !ParseWorkbook(bytes, &firstSheetId, &date1904))
        return Result::NotAWorkbook;

    const QString folder = Folder(workbookPart);
    // Example: "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels".
    const QString relationsPart =
        folder + QStringLiteral("_rels/") + workbookPart.mid(folder.size()) + QStringLiteral(".rels");
    result = ReadPart(zip, relationsPart, kMaxSmallPartBytes, &bytes);
    if (result != Result::Ok)
        return result;
    if (!ParseRelations(bytes, folder, &targets, &types))
        return Result::Damaged;
    QString sheetPart;
    QString stringsPart;
    QString stylesPart;
    // An id that appears more than once resolves to its last target. The same holds for shared
    // strings and styles by type.
    for (const auto &[id, target] : targets) {
        if (id == firstSheetId)
            sheetPart = target;
    }
    for (const auto &[type, target] : types) {
        if (type.endsWith(QLatin1String("/sharedStrings")))
            stringsPart = target;
        else if (type.endsWith(QLatin1String("/styles")))
            stylesPart = target;
    }
    if (sheetPart.isEmpty())
        return Result::Damaged;

    QStringList strings;
    if (!stringsPart.isEmpty()) {
        result = ReadPart(zip, stringsPart, kMaxSheetBytes, &bytes);
        if (result != Result::Ok)
            return result;
        if (!bytes.isEmpty() && !ParseSharedStrings(bytes, &strings)) // a missing part holds no strings
            return Result::Damaged;
    }
    QList<Shown> formats;
    if (!stylesPart.isEmpty()) {
        result = ReadPart(zip, stylesPart, kMaxSmallPartBytes, &bytes);
        if (result != Result::Ok)
            return result;
        if (!bytes.isEmpty() && !ParseStyles(bytes, &formats))
            return Result::Damaged;
    }
    // The sheet is read last, after the strings and styles it refers to. A sheet part that is
    // listed but absent from the archive is Damaged.
    result = ReadPart(zip, sheetPart, kMaxSheetBytes, &bytes);
    if (result != Result::Ok)
        return result;
    if (bytes.isEmpty())
        return Result::Damaged;
    return ParseSheet(bytes, strings, formats, date1904, rows, numbers);
}

} // namespace XlsCellsFromXlsx
