/*
 * Converts report templates between XML and the Template structure while keeping whatever it does
 * not understand. ParseTemplate checks for the receiptReport root, then reads page and band
 * elements through ReadBand and ReadItem. Along the way, the Attributes helper and
 * KeepUnknownElement store unknown attributes and elements in each level's Unknown, and a second
 * pass rejects text that XML cannot hold. SerializeTemplate writes the known fields first and then
 * the kept attributes and elements, so a load followed by a save carries them through.
 * WriteTemplate refuses newer-format templates, serializes before touching the disk, keeps a .bak
 * copy and saves atomically.
 */
#include "platform/report/ReportTemplate.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace Report {

namespace {

// Each table maps enum values to their XML names and is searched in both directions, so one list
// keeps reading and writing in step.
const QList<QPair<BandKind, QString>> &BandKindNames()
{
    static const QList<QPair<BandKind, QString>> names = {
        {BandKind::ReportTitle, QStringLiteral("reportTitle")},
        {BandKind::PageHeader, QStringLiteral("pageHeader")},
        {BandKind::MasterHeader, QStringLiteral("masterHeader")},
        {BandKind::MasterData, QStringLiteral("masterData")},
        {BandKind::MasterFooter, QStringLiteral("masterFooter")},
        {BandKind::ReportSummary, QStringLiteral("reportSummary")},
        {BandKind::PageFooter, QStringLiteral("pageFooter")},
    };
    return names;
}

const QList<QPair<QrLevel, QString>> &QrLevelNames()
{
    static const QList<QPair<QrLevel, QString>> names = {
        {QrLevel::L, QStringLiteral("L")},
        {QrLevel::M, QStringLiteral("M")},
        {QrLevel::Q, QStringLiteral("Q")},
        {QrLevel::H, QStringLiteral("H")},
    };
    return names;
}

const QList<QPair<ImageFit, QString>> &FitNames()
{
    static const QList<QPair<ImageFit, QString>> names = {
        {ImageFit::None, QStringLiteral("none")},
        {ImageFit::Stretch, QStringLiteral("stretch")},
        {ImageFit::KeepAspect, QStringLiteral("keepAspect")},
        {ImageFit::Center, QStringLiteral("center")},
    };
    return names;
}

// Millimetres and points are written with "." and at most two decimals, never locale-formatted.
QString Number(double value)
{
    QString text = QString::number(value, 'f', 2);
    // The value is formatted to two decimals, then trailing zeros and a bare point are chopped
    // only while a point remains. So 2.50 gives "2.5" and 10.00 gives "10", because the guard
    // keeps the zero of 10. -0.001 gives "-0.00", then "-0", which is mapped to "0".
    while (text.contains(QLatin1Char('.')) && (text.endsWith(QLatin1Char('0')) || text.endsWith(QLatin1Char('.'))))
        text.chop(1);
    return text == QStringLiteral("-0") ? QStringLiteral("0") : text;
}

// Reads the attributes this version knows and leaves the others in `unknown`.
class Attributes
{
public:
    Attributes(const QXmlStreamAttributes &attributes, Unknown *unknown)
        : m_all(attributes)
        , m_unknown(unknown)
    {}
    // When the object goes out of scope, every attribute never asked for by text (directly or
    // through number, flag or integer) is appended to `unknown`. For that reason callers read all
    // known attributes inside a block and let it close before reading children. has() does not
    // mark a name as used.
    ~Attributes()
    {
        for (const QXmlStreamAttribute &attribute : m_all) {
            if (!m_used.contains(attribute.qualifiedName().toString()))
                m_unknown->attributes.append(attribute);
        }
    }
    // Copying is blocked because each copy's destructor would append the same unknown attributes
    // again.
    Attributes(const Attributes &) = delete;
    Attributes &operator=(const Attributes &) = delete;

    bool has(const QString &name) const { return m_all.hasAttribute(name); }
    QString text(const QString &name, const QString &fallback = {})
    {
        // A name counts as used even when absent, which has no effect since the destructor only
        // walks attributes that are present.
        m_used.append(name);
        return m_all.hasAttribute(name) ? m_all.value(name).toString() : fallback;
    }
    double number(const QString &name, double fallback)
    {
        bool ok = false;
        const double value = text(name).toDouble(&ok);
        // A present but unparsable value, such as "abc" or an empty string, falls back just like
        // an absent one.
        return ok ? value : fallback;
    }
    bool flag(const QString &name, bool fallback)
    {
        const QString value = text(name);
        // An absent or empty value takes the fallback. Otherwise only "0" reads as false, so "1"
        // or "yes" both read as true.
        return value.isEmpty() ? fallback : value != QStringLiteral("0");
    }
    int integer(const QString &name, int fallback)
    {
        bool ok = false;
        const int value = text(name).toInt(&ok);
        return ok ? value : fallback;
    }

private:
    QXmlStreamAttributes m_all;
    Unknown *m_unknown;
    QStringList m_used;
};

// Copies the element the reader stands on (with everything inside it) as XML text.
void CopyElement(QXmlStreamReader &reader, QXmlStreamWriter &writer)
{
    // The reader must stand on a StartElement. `depth` counts open elements, so the copy ends
    // right after the matching end tag and leaves the reader on it. Comments and processing
    // instructions are dropped, while whitespace text is copied.
    int depth = 0;
    do {
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            writer.writeStartElement(reader.qualifiedName().toString());
            writer.writeAttributes(reader.attributes());
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            writer.writeCharacters(reader.text().toString());
            break;
        default:
            break;
        }
        if (depth == 0)
            return;
        reader.readNext();
    } while (!reader.atEnd());
}

void KeepUnknownElement(QXmlStreamReader &reader, Unknown *unknown)
{
    // A fresh writer appends to `elements`, so kept elements accumulate as sibling fragments with
    // no common root.
    QXmlStreamWriter writer(&unknown->elements);
    CopyElement(reader, writer);
}

void ReadItem(QXmlStreamReader &reader, ItemKind kind, Band *band)
{
    Item item;
    item.kind = kind;
    {
        Attributes a(reader.attributes(), &item.unknown);
        item.name = a.text(QStringLiteral("name"));
        item.printWhen = a.text(QStringLiteral("printWhen"));
        // Lines store their end points in x, y, x2 and y2, and w and h are derived from them. For
        // example, x1 = 10 and x2 = 40 give w = 30, while a line drawn leftwards gives a negative
        // w.
        if (kind == ItemKind::Line) {
            item.x = a.number(QStringLiteral("x1"), 0);
            item.y = a.number(QStringLiteral("y1"), 0);
            item.x2 = a.number(QStringLiteral("x2"), 0);
            item.y2 = a.number(QStringLiteral("y2"), 0);
            item.w = item.x2 - item.x;
            item.h = item.y2 - item.y;
        } else {
            item.x = a.number(QStringLiteral("x"), 0);
            item.y = a.number(QStringLiteral("y"), 0);
            // Boxes default to 20 × 5 when these attributes are missing or unparsable.
            item.w = a.number(QStringLiteral("w"), 20);
            item.h = a.number(QStringLiteral("h"), 5);
        }
        // Both a missing color and an unparsable one end up black.
        item.color = QColor(a.text(QStringLiteral("color"), QStringLiteral("#000000")));
        if (!item.color.isValid())
            item.color = Qt::black;
        if (kind == ItemKind::Line || kind == ItemKind::Rect)
            item.lineWidth = a.number(QStringLiteral("width"), 0.2);
        if (kind == ItemKind::Text) {
            item.font.family = a.text(QStringLiteral("font"), kDefaultFontFamily);
            item.font.size = a.number(QStringLiteral("size"), 10);
            item.font.bold = a.flag(QStringLiteral("bold"), false);
            item.font.italic = a.flag(QStringLiteral("italic"), false);
            item.font.underline = a.flag(QStringLiteral("underline"), false);
            item.align = AlignmentFromText(a.text(QStringLiteral("align"), QStringLiteral("left vcenter")));
            item.wrap = a.flag(QStringLiteral("wrap"), true);
            item.grow = a.flag(QStringLiteral("grow"), false);
            item.frame = a.text(QStringLiteral("frame"));
            item.frameWidth = a.number(QStringLiteral("frameWidth"), 0.2);
            item.padding = a.number(QStringLiteral("padding"), 0.5);
        }
        if (kind == ItemKind::Image) {
            item.source = a.text(QStringLiteral("source"));
            const QString fit = a.text(QStringLiteral("fit"), QStringLiteral("keepAspect"));
            // A name that is not in the table leaves the Item's default fit, and the same holds
            // for the QR level below.
            for (const auto &[value, name] : FitNames()) {
                if (name == fit)
                    item.fit = value;
            }
        }
        if (kind == ItemKind::QrCode) {
            const QString level = a.text(QStringLiteral("level"), QStringLiteral("M"));
            for (const auto &[value, name] : QrLevelNames()) {
                if (name == level)
                    item.qrLevel = value;
            }
        }
    }
    // Children: the text of a text or QR-code object; anything else is kept.
    const bool hasText = kind == ItemKind::Text || kind == ItemKind::QrCode;
    // Reads until this item's own end tag. Nested elements are copied whole by KeepUnknownElement,
    // which leaves the reader on their end tag, so the next readNext moves past it. Every
    // character token, whitespace included, becomes part of the text for text and QR-code items
    // and is dropped for other kinds.
    while (reader.readNext() != QXmlStreamReader::EndElement && !reader.atEnd()) {
        if (reader.isCharacters() && hasText)
            item.text += reader.text().toString();
        else if (reader.isStartElement())
            KeepUnknownElement(reader, &item.unknown);
    }
    band->items.append(item);
}

void ReadBand(QXmlStreamReader &reader, Template *report)
{
    Band band;
    {
        Attributes a(reader.attributes(), &band.unknown);
        const QString kind = a.text(QStringLiteral("kind"));
        // An unknown band kind is an error rather than a kept element. raiseError makes the
        // caller's readNextStartElement return false, and this band is never added.
        if (!BandKindFromName(kind, &band.kind)) {
            reader.raiseError(QStringLiteral("unknown band kind \"") + kind + QLatin1Char('"'));
            return;
        }
        band.height = a.number(QStringLiteral("height"), 10);
        band.dataset = a.text(QStringLiteral("dataset"));
        band.extraRows = a.text(QStringLiteral("extraRows"));
    }
    // Ends at the band's end tag, since each item reader leaves the reader on its item's end tag.
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == QLatin1String("text"))
            ReadItem(reader, ItemKind::Text, &band);
        else if (name == QLatin1String("image"))
            ReadItem(reader, ItemKind::Image, &band);
        else if (name == QLatin1String("line"))
            ReadItem(reader, ItemKind::Line, &band);
        else if (name == QLatin1String("rect"))
            ReadItem(reader, ItemKind::Rect, &band);
        else if (name == QLatin1String("qrcode"))
            ReadItem(reader, ItemKind::QrCode, &band);
        else
            KeepUnknownElement(reader, &band.unknown);
    }
    report->bands.append(band);
}

// Runs `write` with auto-formatting off. Indentation written inside kept elements or a text object
// would be read back as part of their content (a text object's characters are its text), so every
// save would add more of it.
template <typename Write>
void WriteVerbatim(QXmlStreamWriter &writer, Write write)
{
    const bool formatting = writer.autoFormatting();
    writer.setAutoFormatting(false);
    write();
    writer.setAutoFormatting(formatting);
}

void WriteUnknownElements(QXmlStreamWriter &writer, const Unknown &unknown)
{
    if (unknown.elements.isEmpty())
        return;
    // Re-read the kept elements and write them token by token, so they nest properly.
    QXmlStreamReader reader(QStringLiteral("<kept>") + unknown.elements + QStringLiteral("</kept>"));
    reader.readNextStartElement();
    WriteVerbatim(writer, [&] {
        while (reader.readNextStartElement())
            CopyElement(reader, writer);
    });
}

void WriteItem(QXmlStreamWriter &writer, const Item &item)
{
    // Indexed by the numeric value of ItemKind, so this order must match the enum's order.
    static const QString names[] = {QStringLiteral("text"), QStringLiteral("image"), QStringLiteral("line"),
                                    QStringLiteral("rect"), QStringLiteral("qrcode")};
    writer.writeStartElement(names[static_cast<int>(item.kind)]);
    if (!item.name.isEmpty())
        writer.writeAttribute(QStringLiteral("name"), item.name);
    if (item.kind == ItemKind::Line) {
        writer.writeAttribute(QStringLiteral("x1"), Number(item.x));
        writer.writeAttribute(QStringLiteral("y1"), Number(item.y));
        writer.writeAttribute(QStringLiteral("x2"), Number(item.x2));
        writer.writeAttribute(QStringLiteral("y2"), Number(item.y2));
    } else {
        writer.writeAttribute(QStringLiteral("x"), Number(item.x));
        writer.writeAttribute(QStringLiteral("y"), Number(item.y));
        writer.writeAttribute(QStringLiteral("w"), Number(item.w));
        writer.writeAttribute(QStringLiteral("h"), Number(item.h));
    }
    if (!item.printWhen.isEmpty())
        writer.writeAttribute(QStringLiteral("printWhen"), item.printWhen);
    // Black is omitted because reading treats a missing color as black. Likewise bold, wrap and
    // grow are always written, while italic and underline appear only when set, since their read
    // default is off.
    if (item.color != QColor(Qt::black))
        writer.writeAttribute(QStringLiteral("color"), item.color.name());
    if (item.kind == ItemKind::Line || item.kind == ItemKind::Rect)
        writer.writeAttribute(QStringLiteral("width"), Number(item.lineWidth));
    if (item.kind == ItemKind::Text) {
        writer.writeAttribute(QStringLiteral("font"), item.font.family);
        writer.writeAttribute(QStringLiteral("size"), Number(item.font.size));
        writer.writeAttribute(QStringLiteral("bold"), item.font.bold ? QStringLiteral("1") : QStringLiteral("0"));
        if (item.font.italic)
            writer.writeAttribute(QStringLiteral("italic"), QStringLiteral("1"));
        if (item.font.underline)
            writer.writeAttribute(QStringLiteral("underline"), QStringLiteral("1"));
        writer.writeAttribute(QStringLiteral("align"), AlignmentText(item.align));
        writer.writeAttribute(QStringLiteral("wrap"), item.wrap ? QStringLiteral("1") : QStringLiteral("0"));
        writer.writeAttribute(QStringLiteral("grow"), item.grow ? QStringLiteral("1") : QStringLiteral("0"));
        if (!item.frame.isEmpty()) {
            writer.writeAttribute(QStringLiteral("frame"), item.frame);
            // frameWidth is written only together with a frame, so without one it reads back as
            // 0.2.
            writer.writeAttribute(QStringLiteral("frameWidth"), Number(item.frameWidth));
        }
        writer.writeAttribute(QStringLiteral("padding"), Number(item.padding));
    }
    if (item.kind == ItemKind::Image) {
        writer.writeAttribute(QStringLiteral("source"), item.source);
        for (const auto &[fit, name] : FitNames()) {
            if (fit == item.fit)
                writer.writeAttribute(QStringLiteral("fit"), name);
        }
    }
    if (item.kind == ItemKind::QrCode) {
        for (const auto &[level, name] : QrLevelNames()) {
            if (level == item.qrLevel)
                writer.writeAttribute(QStringLiteral("level"), name);
        }
    }
    // Kept attributes never repeat a name written above, because ReadItem asks for every one of
    // those names for the same kind and so marks them used.
    writer.writeAttributes(item.unknown.attributes);
    // Formatting stays off through to the end tag. Otherwise the writer would indent before kept
    // elements and before the closing tag of an element with children, and that whitespace would
    // be read back as text.
    WriteVerbatim(writer, [&] {
        WriteUnknownElements(writer, item.unknown);
        if (item.kind == ItemKind::Text || item.kind == ItemKind::QrCode)
            writer.writeCharacters(item.text);
        writer.writeEndElement();
    });
}

// Whether XML can hold `text` as it is. A document in an exotic encoding (UTF-7, UTF-16 with
// unpaired surrogates) can decode to text that no XML file can hold; kept as read, it would make
// the saved file unreadable.
bool XmlCanHold(QStringView text)
{
    // isValidUtf16 rejects unpaired surrogates. The loop rejects control characters below U+0020
    // other than tab, line feed and carriage return, plus U+FFFE and U+FFFF, none of which XML 1.0
    // allows.
    if (!text.isValidUtf16())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            return false;
    }
    return true;
}

// The first name, value or text of the document that XML cannot hold; empty when there is none.
QString UnholdableText(const QByteArray &xml)
{
    // This is a second pass over the raw bytes. For every token it checks element and attribute
    // names, character data and attribute values, and it reports the reader's line number for the
    // first failure. It stops quietly at a reader error.
    QXmlStreamReader reader(xml);
    while (!reader.atEnd() && !reader.hasError()) {
        reader.readNext();
        QStringList texts = {reader.qualifiedName().toString(), reader.text().toString()};
        for (const QXmlStreamAttribute &attribute : reader.attributes())
            texts << attribute.qualifiedName().toString() << attribute.value().toString();
        for (const QString &text : texts) {
            if (!XmlCanHold(text))
                return QStringLiteral("模板文件第 %1 行含有无效字符").arg(reader.lineNumber());
        }
    }
    return {};
}

} // namespace

QString BandKindName(BandKind kind)
{
    // An unlisted kind gives an empty name.
    for (const auto &[value, name] : BandKindNames()) {
        if (value == kind)
            return name;
    }
    return {};
}

bool BandKindFromName(const QString &name, BandKind *kind)
{
    for (const auto &[value, text] : BandKindNames()) {
        if (text == name) {
            *kind = value;
            return true;
        }
    }
    return false;
}

QString AlignmentText(Qt::Alignment align)
{
    QStringList words;
    // Horizontal flags are tested in the order hcenter, right, justify, and anything else,
    // including no horizontal flag, becomes "left". The vertical word likewise falls back to
    // "vcenter". For example, Qt::AlignCenter gives "hcenter vcenter" and AlignRight | AlignBottom
    // gives "right bottom".
    words.append(align & Qt::AlignHCenter   ? QStringLiteral("hcenter")
                 : align & Qt::AlignRight   ? QStringLiteral("right")
                 : align & Qt::AlignJustify ? QStringLiteral("justify")
                                            : QStringLiteral("left"));
    words.append(align & Qt::AlignTop      ? QStringLiteral("top")
                 : align & Qt::AlignBottom ? QStringLiteral("bottom")
                                           : QStringLiteral("vcenter"));
    return words.join(QLatin1Char(' '));
}

Qt::Alignment AlignmentFromText(const QString &text)
{
    Qt::Alignment horizontal = Qt::AlignLeft;
    Qt::Alignment vertical = Qt::AlignVCenter;
    // Unknown words are ignored, later words override earlier ones on the same axis, and "center"
    // is accepted as hcenter. So "right top" gives AlignRight | AlignTop, and an empty string
    // gives AlignLeft | AlignVCenter.
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word == QStringLiteral("hcenter") || word == QStringLiteral("center"))
            horizontal = Qt::AlignHCenter;
        else if (word == QStringLiteral("right"))
            horizontal = Qt::AlignRight;
        else if (word == QStringLiteral("justify"))
            horizontal = Qt::AlignJustify;
        else if (word == QStringLiteral("top"))
            vertical = Qt::AlignTop;
        else if (word == QStringLiteral("bottom"))
            vertical = Qt::AlignBottom;
    }
    return horizontal | vertical;
}

ReadResult ParseTemplate(const QByteArray &xml)
{
    ReadResult result;
    // `exists` is true on every path here, since bytes were given; failures are told apart by
    // `error`.
    result.exists = true;
    Template &report = result.report;
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("receiptReport")) {
        result.error = QStringLiteral("不是收据模板文件");
        result.report = Template();
        return result;
    }
    {
        Attributes a(reader.attributes(), &report.unknown);
        // A missing formatVersion is taken as the current one.
        report.formatVersion = a.integer(QStringLiteral("formatVersion"), kFormatVersion);
        report.name = a.text(QStringLiteral("name"));
    }
    // A newer format is still read in full, but WriteTemplate refuses to save it.
    report.newerVersion = report.formatVersion > kFormatVersion;
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("page")) {
            Attributes a(reader.attributes(), &report.page.unknown);
            report.page.width = a.number(QStringLiteral("width"), 210);
            // The page size defaults to 210 × 99 mm, and every child of the page is kept as an
            // unknown element.
            report.page.height = a.number(QStringLiteral("height"), 99);
            report.page.continuous = a.flag(QStringLiteral("continuous"), false);
            report.page.offsetX = a.text(QStringLiteral("offsetX"));
            report.page.offsetY = a.text(QStringLiteral("offsetY"));
            while (reader.readNextStartElement())
                KeepUnknownElement(reader, &report.page.unknown);
        } else if (reader.name() == QLatin1String("band")) {
            ReadBand(reader, &report);
        } else {
            KeepUnknownElement(reader, &report.unknown);
        }
    }
    // On any error the report is reset to an empty Template, so callers never receive a partly
    // read one.
    if (reader.hasError()) {
        result.error =
            QStringLiteral("模板文件格式错误（第 %1 行）：%2").arg(reader.lineNumber()).arg(reader.errorString());
        result.report = Template();
    } else if (const QString unholdable = UnholdableText(xml); !unholdable.isEmpty()) {
        result.error = unholdable;
        result.report = Template();
    }
    return result;
}

ReadResult ReadTemplate(const QString &path)
{
    QFile file(path);
    // A missing file yields a default-constructed ReadResult, the only path here that does not set
    // `exists`.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        ReadResult result;
        result.exists = true;
        result.error = file.errorString();
        return result;
    }
    return ParseTemplate(file.readAll());
}

QByteArray SerializeTemplate(const Template &report, bool *ok)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    // Output is indented, and WriteVerbatim switches this off wherever whitespace would change
    // content.
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("receiptReport"));
    // The current format version is always written, whatever version was read.
    writer.writeAttribute(QStringLiteral("formatVersion"), QString::number(kFormatVersion));
    writer.writeAttribute(QStringLiteral("name"), report.name);
    writer.writeAttributes(report.unknown.attributes);

    writer.writeStartElement(QStringLiteral("page"));
    writer.writeAttribute(QStringLiteral("width"), Number(report.page.width));
    writer.writeAttribute(QStringLiteral("height"), Number(report.page.height));
    writer.writeAttribute(QStringLiteral("continuous"),
                          report.page.continuous ? QStringLiteral("1") : QStringLiteral("0"));
    if (!report.page.offsetX.isEmpty())
        writer.writeAttribute(QStringLiteral("offsetX"), report.page.offsetX);
    if (!report.page.offsetY.isEmpty())
        writer.writeAttribute(QStringLiteral("offsetY"), report.page.offsetY);
    writer.writeAttributes(report.page.unknown.attributes);
    WriteUnknownElements(writer, report.page.unknown);
    writer.writeEndElement();

    for (const Band &band : report.bands) {
        writer.writeStartElement(QStringLiteral("band"));
        writer.writeAttribute(QStringLiteral("kind"), BandKindName(band.kind));
        writer.writeAttribute(QStringLiteral("height"), Number(band.height));
        if (!band.dataset.isEmpty())
            writer.writeAttribute(QStringLiteral("dataset"), band.dataset);
        if (!band.extraRows.isEmpty())
            writer.writeAttribute(QStringLiteral("extraRows"), band.extraRows);
        writer.writeAttributes(band.unknown.attributes);
        for (const Item &item : band.items)
            WriteItem(writer, item);
        // Kept band elements are written after all items, so their position among the items is not
        // kept.
        WriteUnknownElements(writer, band.unknown);
        writer.writeEndElement();
    }
    WriteUnknownElements(writer, report.unknown);
    writer.writeEndElement();
    writer.writeEndDocument();
    // `ok` may be null; when given, it reports whether the writer flagged an error.
    if (ok != nullptr)
        *ok = !writer.hasError();
    return xml;
}

bool WriteTemplate(const Template &report, const QString &path, QString *error)
{
    // This check comes first, so nothing on disk changes for a newer-format template.
    if (report.newerVersion) {
        *error = QStringLiteral("该模板由更新版本的程序保存，不能在此版本中修改");
        return false;
    }
    bool serialized = false;
    // The template is serialized fully before the disk is touched, so a failure leaves both the
    // file and its backup as they were.
    const QByteArray xml = SerializeTemplate(report, &serialized);
    if (!serialized) {
        *error = QStringLiteral("模板含有无法保存的字符，未保存");
        return false;
    }
    if (QFile::exists(path)) {
        const QString backup = path + QStringLiteral(".bak");
        // QFile::copy will not overwrite an existing file, so the old backup is removed first.
        // Failures of either step are not reported.
        QFile::remove(backup);
        QFile::copy(path, backup);
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    file.write(xml);
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace Report
