#include "storage/IniHelper.h"

#include "storage/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include <optional>
#include <utility>

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kUtf16LeBom("\xFF\xFE");
const QByteArray kUtf16BeBom("\xFE\xFF");

// How a file is written back. A file with a byte-order mark for UTF-16 is decoded and encoded as a
// whole. Every other file is handled line by line: a line that is not changed is written back with
// exactly the bytes it was read with (whatever they were: UTF-8, GBK from an older Windows
// installation, or damage), and only lines that are added or changed are written, in UTF-8, which holds
// any character a user may type.
enum class Encoding { Bytes, Utf16Le, Utf16Be };

enum class Status { Ok, Absent, Failed };

struct IniLine
{
    QString text;   // decoded, without the line break
    QByteArray raw; // the line as read, without '\n' (a '\r' stays); empty for a changed line
    bool changed = false;
    bool carriageReturn = false; // a changed line ends in "\r\n" (as it did, or as the file does)
    bool unterminated = false;   // the file's last line, read without a line break
};

struct IniFile
{
    QList<IniLine> lines;
    Encoding encoding = Encoding::Bytes;
    QByteArray bom; // a UTF-8 byte-order mark, kept in front of the first line
    QString eol = QStringLiteral("\n");
    bool endsWithEol = true;
};

struct KeyLine
{
    QString key;
    QString value;
    qsizetype equals = -1;
};

// Lines [header + 1, end) belong to the section.
struct SectionRange
{
    qsizetype header = -1;
    qsizetype end = -1;
};

bool isValidUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8);
    const QString decoded = utf8.decode(bytes); // decoding happens on conversion
    return !utf8.hasError();
}

// One line of a file that is not valid UTF-8 as a whole: UTF-8 when the line is, else GBK when it
// reads as GBK, else UTF-8 with replacement characters (only for looking keys up; the bytes stay).
QString decodeLine(QByteArrayView bytes, bool wholeFileIsUtf8)
{
    if (wholeFileIsUtf8 || isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    QStringDecoder gbk("GBK");
    if (gbk.isValid()) {
        const QString text = gbk.decode(bytes);
        if (!gbk.hasError())
            return text;
    }
    return QString::fromUtf8(bytes);
}

void splitText(QString text, IniFile &ini)
{
    ini.eol = text.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    ini.endsWithEol = text.isEmpty() || text.endsWith(QLatin1Char('\n'));
    if (text.isEmpty())
        return;
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    for (QString &line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        ini.lines.append(IniLine{line, {}, true, false, false});
    }
}

void splitBytes(QByteArray bytes, IniFile &ini)
{
    if (bytes.startsWith(kUtf8Bom)) {
        ini.bom = kUtf8Bom;
        bytes.remove(0, kUtf8Bom.size());
    }
    ini.eol = bytes.contains("\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n");
    ini.endsWithEol = bytes.isEmpty() || bytes.endsWith('\n');
    if (bytes.isEmpty())
        return;
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    const bool wholeFileIsUtf8 = isValidUtf8(bytes);
    for (const QByteArray &raw : bytes.split('\n')) {
        const QByteArrayView content = raw.endsWith('\r') ? QByteArrayView(raw).chopped(1) : QByteArrayView(raw);
        ini.lines.append(IniLine{decodeLine(content, wholeFileIsUtf8), raw, false, raw.endsWith('\r'), false});
    }
    ini.lines.last().unterminated = !ini.endsWithEol;
}

Status load(const QString &path, IniFile &ini)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Status::Absent;
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        return Status::Failed;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Status::Failed;

    if (bytes.startsWith(kUtf16LeBom) || bytes.startsWith(kUtf16BeBom)) {
        const bool little = bytes.startsWith(kUtf16LeBom);
        ini.encoding = little ? Encoding::Utf16Le : Encoding::Utf16Be;
        QStringDecoder decoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        splitText(decoder.decode(bytes.mid(kUtf16LeBom.size())), ini);
    } else {
        ini.encoding = Encoding::Bytes;
        splitBytes(bytes, ini);
    }
    return Status::Ok;
}

QByteArray encodeLines(const IniFile &ini)
{
    if (ini.encoding != Encoding::Bytes) {
        QStringList texts;
        for (const IniLine &line : ini.lines)
            texts.append(line.text);
        QString text = texts.join(ini.eol);
        if (ini.endsWithEol && !ini.lines.isEmpty())
            text += ini.eol;
        const bool little = ini.encoding == Encoding::Utf16Le;
        QStringEncoder encoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return (little ? kUtf16LeBom : kUtf16BeBom) + QByteArray(encoder.encode(text));
    }
    // Unchanged lines keep their own bytes; a changed line keeps its line ending; added lines take
    // the file's.
    QByteArray bytes = ini.bom;
    for (qsizetype i = 0; i < ini.lines.size(); ++i) {
        const IniLine &line = ini.lines.at(i);
        bytes += line.changed ? line.text.toUtf8() : line.raw;
        if (i + 1 == ini.lines.size() && !ini.endsWithEol)
            break;
        if ((line.changed && line.carriageReturn) ||
            (line.unterminated && ini.eol == QLatin1String("\r\n") && !line.raw.endsWith('\r')))
            bytes += '\r';
        bytes += '\n';
    }
    return bytes;
}

bool save(const QString &path, const IniFile &ini)
{
    const QByteArray bytes = encodeLines(ini);
    // The replacement takes over the mode of the file it replaces; a new file is the owner's alone
    // (set before anything is written into it).
    const bool created = !QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || (created && !file.setPermissions(OwnerOnly::File)) ||
        file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

bool sameName(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

std::optional<QString> sectionHeader(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    return trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
}

std::optional<KeyLine> keyLine(const QString &line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#')) ||
        trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return std::nullopt;
    QString value = line.mid(equals + 1).trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = value.mid(1, value.size() - 2);
    return KeyLine{line.left(equals).trimmed(), value, equals};
}

// Only the first header of a name counts; a repeated header later in the file is ignored, as
// Windows does.
std::optional<SectionRange> findSection(const QList<IniLine> &lines, const QString &section)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionHeader(lines.at(i).text);
        if (!name || !sameName(*name, section))
            continue;
        qsizetype end = i + 1;
        while (end < lines.size() && !sectionHeader(lines.at(end).text))
            ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

Status lookup(const QString &path, const QString &section, const QString &key, QString &value)
{
    IniFile ini;
    const Status status = load(path, ini);
    if (status != Status::Ok)
        return status;
    const auto range = findSection(ini.lines, section);
    if (!range)
        return Status::Absent;
    for (qsizetype i = range->header + 1; i < range->end; ++i) {
        const auto entry = keyLine(ini.lines.at(i).text);
        if (entry && sameName(entry->key, key)) {
            value = entry->value;
            return Status::Ok;
        }
    }
    return Status::Absent;
}

std::optional<int> parseInteger(const QString &text)
{
    const bool signedText = text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'));
    if (text.size() == (signedText ? 1 : 0))
        return std::nullopt;
    for (qsizetype i = signedText ? 1 : 0; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// Anything that would read back as a different section or key, or as several lines, is refused
// rather than written.
bool writable(const QString &section, const QString &key, const QString &value)
{
    const auto breaksLine = [](const QString &s) {
        return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r'));
    };
    return !section.isEmpty() && !key.isEmpty() && !section.contains(QLatin1Char(']')) &&
           !key.contains(QLatin1Char('=')) && !breaksLine(section) && !breaksLine(key) && !breaksLine(value);
}

IniLine addedLine(const IniFile &ini, const QString &text)
{
    return IniLine{text, {}, true, ini.eol == QLatin1String("\r\n"), false};
}

// Returns whether the lines changed, so that writing an unchanged value leaves the file alone.
bool setValue(IniFile &ini, const QString &section, const QString &key, const QString &value)
{
    const auto range = findSection(ini.lines, section);
    if (!range) {
        ini.lines << addedLine(ini, QLatin1Char('[') + section + QLatin1Char(']'))
                  << addedLine(ini, key + QLatin1Char('=') + value);
        return true;
    }
    qsizetype insertAt = range->header + 1;
    for (qsizetype i = range->header + 1; i < range->end; ++i) {
        const auto entry = keyLine(ini.lines.at(i).text);
        if (!entry)
            continue;
        if (sameName(entry->key, key)) {
            // Keep everything up to the old value (indentation, the key's spelling, blanks around
            // '='), so a hand-edited file keeps its look.
            IniLine &stored = ini.lines[i];
            const QString &line = stored.text;
            qsizetype start = entry->equals + 1;
            while (start < line.size() && line.at(start).isSpace())
                ++start;
            const QString updated = line.left(start) + value;
            if (updated == line)
                return false;
            stored = IniLine{updated, {}, true, stored.carriageReturn, false};
            return true;
        }
        insertAt = i + 1;
    }
    ini.lines.insert(insertAt, addedLine(ini, key + QLatin1Char('=') + value));
    return true;
}

bool removeKey(IniFile &ini, const QString &section, const QString &key)
{
    const auto range = findSection(ini.lines, section);
    if (!range)
        return false;
    bool removed = false;
    for (qsizetype i = range->end - 1; i > range->header; --i) {
        const auto entry = keyLine(ini.lines.at(i).text);
        if (entry && sameName(entry->key, key)) {
            ini.lines.removeAt(i);
            removed = true;
        }
    }
    return removed;
}

template <typename Edit>
bool rewrite(const QString &path, bool createIfAbsent, Edit edit)
{
    IniFile ini;
    const Status status = load(path, ini);
    if (status == Status::Failed)
        return false;
    if (status == Status::Absent) {
        if (!createIfAbsent)
            return true;
        if (!QFileInfo(path).dir().exists())
            return false;
    }
    if (!edit(ini))
        return true;
    return save(path, ini);
}

} // namespace

IniHelper::IniHelper(QString programDir)
    : m_programDir(std::move(programDir))
{}

QString IniHelper::resolvePath(const QString &fileName) const
{
    if (fileName == kConfigFileName || fileName == QLatin1String("Data\\Config.ini"))
        return QDir::cleanPath(m_programDir + QLatin1Char('/') + kConfigFileName);
    return fileName;
}

QString IniHelper::ReadIniString(const QString &section, const QString &key, const QString &defaultValue,
                                 const QString &fileName) const
{
    QString value;
    const Status status = lookup(resolvePath(fileName), section, key, value);
    if (status == Status::Failed)
        return QString();
    return status == Status::Ok ? value : defaultValue;
}

int IniHelper::ReadIniInteger(const QString &section, const QString &key, int defaultValue,
                              const QString &fileName) const
{
    QString value;
    const Status status = lookup(resolvePath(fileName), section, key, value);
    if (status == Status::Failed)
        return -1;
    return status == Status::Ok ? parseInteger(value).value_or(defaultValue) : defaultValue;
}

bool IniHelper::ReadIniBool(const QString &section, const QString &key, bool defaultValue,
                            const QString &fileName) const
{
    QString value;
    const Status status = lookup(resolvePath(fileName), section, key, value);
    if (status == Status::Failed)
        return false;
    return status == Status::Ok ? parseInteger(value).value_or(defaultValue ? 1 : 0) != 0 : defaultValue;
}

bool IniHelper::WriteIniString(const QString &section, const QString &key, const QString &value,
                               const QString &fileName) const
{
    if (!writable(section, key, value))
        return false;
    return rewrite(resolvePath(fileName), true, [&](IniFile &ini) { return setValue(ini, section, key, value); });
}

bool IniHelper::WriteIniInteger(const QString &section, const QString &key, int value, const QString &fileName) const
{
    return WriteIniString(section, key, QString::number(value), fileName);
}

bool IniHelper::WriteIniBool(const QString &section, const QString &key, bool value, const QString &fileName) const
{
    return WriteIniString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"), fileName);
}

bool IniHelper::DeleteIniKey(const QString &section, const QString &key, const QString &fileName) const
{
    return rewrite(resolvePath(fileName), false, [&](IniFile &ini) { return removeKey(ini, section, key); });
}
