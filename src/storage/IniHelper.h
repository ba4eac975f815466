#pragma once

#include <QString>

// The configuration file's name as every caller passes it; resolved under the program's folder.
inline const QString kConfigFileName = QStringLiteral("Data/Config.ini");

// Reads and writes classic INI files the way the Windows profile functions do: section and key
// names ignore letter case, values are trimmed, the first matching key wins. Nothing is cached, so a
// change made by hand in an editor is seen by the next call.
//
// Failure values: a missing file, section or key gives the caller's default. A file that exists but
// cannot be read gives "" / -1 / false, and writes to it return false, so a broken configuration is
// never mistaken for an untouched one.
class IniHelper
{
public:
    explicit IniHelper(QString programDir);

    // kConfigFileName (in either slash form) lives under the program folder; any other name is
    // used as given.
    QString resolvePath(const QString &fileName) const;

    QString ReadIniString(const QString &section, const QString &key, const QString &defaultValue,
                          const QString &fileName) const;
    // Only an optionally signed decimal that fits an int counts; anything else reads as the default.
    int ReadIniInteger(const QString &section, const QString &key, int defaultValue, const QString &fileName) const;
    // Any integer other than 0 is true; a value that is not an integer ("True") reads as the default.
    bool ReadIniBool(const QString &section, const QString &key, bool defaultValue, const QString &fileName) const;

    // Writes replace the whole file atomically. A new file is created only inside an existing
    // folder; folders are never created.
    bool WriteIniString(const QString &section, const QString &key, const QString &value,
                        const QString &fileName) const;
    bool WriteIniInteger(const QString &section, const QString &key, int value, const QString &fileName) const;
    bool WriteIniBool(const QString &section, const QString &key, bool value, const QString &fileName) const;
    // Deleting from a missing file succeeds without creating it: the key is as absent as asked.
    bool DeleteIniKey(const QString &section, const QString &key, const QString &fileName) const;

private:
    QString m_programDir;
};
