// The configuration reader: a Config.ini edited by hand, left by an older Windows installation (GBK,
// UTF-16) or damaged. Input: the first line names "section=key", the rest is the file. Reading must
// never crash; for an ordinary name, a write must read back and a delete must leave the key absent.
#include "storage/IniHelper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

const QString &ConfigPath()
{
    // Memory-backed when the system has it: the file is written for every input.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/fuzz_ini-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/fuzz_ini-XXXXXX"));
    static const QString path = dir.filePath(QStringLiteral("Config.ini"));
    return path;
}

// A name the program could use: no characters that make a line a comment or a header, nothing the
// reader trims away.
bool OrdinaryName(const QString &name)
{
    if (name.isEmpty() || name.trimmed() != name)
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
            c.category() == QChar::Other_Surrogate || c.category() == QChar::Other_NotAssigned ||
            c == QChar::ReplacementCharacter || c.isSpace() || QStringLiteral("[]=;#\"").contains(c))
            return false;
    }
    return true;
}

void Require(bool condition, const char *what)
{
    if (!condition) {
        fprintf(stderr, "fuzz_ini: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const qsizetype newline = input.indexOf('\n');
    const QString names = QString::fromUtf8(input.left(newline < 0 ? input.size() : newline));
    const QByteArray contents = newline < 0 ? QByteArray() : input.mid(newline + 1);
    const qsizetype equals = names.indexOf(QLatin1Char('='));
    const QString section = equals < 0 ? names : names.left(equals);
    const QString key = equals < 0 ? QStringLiteral("Key") : names.mid(equals + 1);

    const QString &path = ConfigPath();
    QFile file(path);
    Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size(),
            "cannot write the input file");
    file.close();

    const IniHelper ini(QDir::tempPath());
    ini.ReadIniString(section, key, QStringLiteral("default"), path);
    ini.ReadIniInteger(section, key, 7, path);
    ini.ReadIniBool(section, key, true, path);
    if (!OrdinaryName(section) || !OrdinaryName(key))
        return 0;

    const QString absent = QStringLiteral("\x01absent");
    for (const QString &value : {QStringLiteral("v"), QStringLiteral("值 1"), QStringLiteral("-12")}) {
        Require(ini.WriteIniString(section, key, value, path), "write refused");
        Require(ini.ReadIniString(section, key, absent, path) == value, "written value does not read back");
    }
    Require(ini.ReadIniInteger(section, key, 7, path) == -12, "written integer does not read back");
    Require(ini.DeleteIniKey(section, key, path), "delete refused");
    Require(ini.ReadIniString(section, key, absent, path) == absent, "deleted key still reads");
    return 0;
}
