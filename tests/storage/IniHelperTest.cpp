/*
 * Tests IniHelper's reading, writing and deleting of keys in an INI file, and its mapping of file
 * names to paths. Before each test or data row, init() creates a new empty temporary folder that
 * serves as the program folder, and cleanup() removes it afterwards. helper() builds an IniHelper
 * rooted at that folder. Tests pass kConfigFileName to the helper but inspect the bytes at
 * configPath(), so they expect that name to resolve to Data/Config.ini there. The file content is
 * written first through writeBytes or writeConfig, then read or rewritten through the helper, and
 * the resulting bytes are compared.
 */
#include "storage/IniHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {

// Section name used by most rows; other rows spell it in a different case to test case-insensitive
// matching.
const QString kMain = QStringLiteral("Main");

// Fixture with a comment line of each kind, blanks around a key and its value, a blank line and a
// second section; rewrite rows expect every line except the edited one to survive unchanged.
const QString kSettings = QStringLiteral("; Qelvaro settings\n"
                                         "[Main]\n"
                                         "  LastLogin = admin\n"
                                         "# remembered for the login box\n"
                                         "Theme=Dark\n"
                                         "\n"
                                         "[Print]\n"
                                         "Copies=2\n");

// Returns an empty array when the file cannot be opened, so a missing file compares like an empty
// one.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// True only if the file opens and every byte is written; WriteOnly on a QFile truncates an
// existing file, so this also overwrites.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The permission bits of `path` in octal ("600"), "missing" when there is no such file.
QString modeOf(const QString &path)
{
    struct stat info;
    // QFile::encodeName converts the path to the local 8-bit form that stat() expects; a nonzero
    // return means the path could not be examined.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    // The 07777 mask drops the file-type bits and keeps the permission and special bits; printing
    // in base 8 turns mode 0600 into "600".
    return QString::number(info.st_mode & 07777, 8);
}

// QString::fromUtf8 replaces invalid sequences, so the re-encoded bytes differ from the input
// exactly when the input was not valid UTF-8.
bool isValidUtf8(const QByteArray &bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace

// Qt Test calls init() before and cleanup() after every test function, and once per data row for
// data-driven tests.
class IniHelperTest : public QObject
{
    Q_OBJECT

private:
    // The program folder; a fresh, empty one for every test row.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Path of the file that the tests read back after the helper writes through kConfigFileName.
    QString configPath() const { return m_dir->filePath(QStringLiteral("Data/Config.ini")); }
    // Creates only the Data folder, not the file; mkdir returns false if the folder already
    // exists, so each row can call this once.
    bool makeDataFolder() const { return QDir(m_dir->path()).mkdir(QStringLiteral("Data")); }
    // Short-circuits: no file is written if the folder could not be made. A second call in the
    // same row fails on mkdir, so later overwrites use writeBytes directly.
    bool writeConfig(const QByteArray &content) const { return makeDataFolder() && writeBytes(configPath(), content); }
    // A new helper each call, rooted at the temporary program folder.
    IniHelper helper() const { return IniHelper(m_dir->path()); }

private Q_SLOTS:
    void init()
    {
        // The folder is removed when the QTemporaryDir is destroyed; isValid() is false if it
        // could not be created.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    // Destroys the temporary folder and everything in it, so no file carries over into the next
    // row.
    void cleanup() { m_dir.reset(); }

    void missingFileGivesDefaultsAndCreatesNothing();
    void readString_data();
    void readString();
    void handEditIsSeenByNextRead();
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void chineseValueRoundTripsAsUtf8();
    void rewriteKeepsTheRestOfTheFile_data();
    void rewriteKeepsTheRestOfTheFile();
    void gbkFileIsReadAndStaysReadableAfterWrite();
    void writeKeepsUnchangedLinesByteForByte_data();
    void writeKeepsUnchangedLinesByteForByte();
    void randomBytesSurviveAWrite();
    void encodedFileKeepsItsEncoding_data();
    void encodedFileKeepsItsEncoding();
    void writeIntoMissingFolderFailsAndCreatesNothing();
    void newFileIsTheOwnersAloneAndARewriteKeepsTheMode();
    void refusesEntriesThatWouldReadBackDifferently_data();
    void refusesEntriesThatWouldReadBackDifferently();
    void deleteRemovesOnlyThatKey();
    void unreadableFileGivesFailureValues();
    void resolvePath_data();
    void resolvePath();
};

// With no file present, reads return their defaults and deleting a key still reports success. The
// final check shows that none of these calls creates the file or even the Data folder.
void IniHelperTest::missingFileGivesDefaultsAndCreatesNothing()
{
    const IniHelper ini = helper();

    QCOMPARE(ini.ReadIniString(kMain, QStringLiteral("Name"), QStringLiteral("fallback"), kConfigFileName),
             QStringLiteral("fallback"));
    QCOMPARE(ini.ReadIniInteger(kMain, QStringLiteral("Count"), 17, kConfigFileName), 17);
    QCOMPARE(ini.ReadIniBool(kMain, QStringLiteral("Flag"), true, kConfigFileName), true);
    QCOMPARE(ini.ReadIniBool(kMain, QStringLiteral("Flag"), false, kConfigFileName), false);
    QVERIFY(ini.DeleteIniKey(kMain, QStringLiteral("Name"), kConfigFileName));

    QVERIFY(QDir(m_dir->path()).isEmpty());
}

// Each row gives the raw file bytes, the section and key as queried, and the expected value;
// "default" means the key was not found, because readString passes that as the default.
void IniHelperTest::readString_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    const QByteArray login("[Main]\nLastLogin=admin\n");
    // Key and section names are matched without regard to case.
    QTest::newRow("key in other case") << login << kMain << QStringLiteral("lastlogin") << QStringLiteral("admin");
    QTest::newRow("section in other case")
        << login << QStringLiteral("MAIN") << QStringLiteral("LastLogin") << QStringLiteral("admin");
    // Blanks are trimmed around the section name inside the brackets, around the bracketed line,
    // and around the key and the value.
    QTest::newRow("blanks around name and value") << QByteArray("  [ Main ]  \n  LastLogin  =   admin  \n") << kMain
                                                  << QStringLiteral("LastLogin") << QStringLiteral("admin");
    // Only the outermost pair of quotes is removed: `"" padded ""` reads as `" padded "`, and the
    // inner blanks are kept.
    QTest::newRow("one pair of quotes stripped") << QByteArray("[Main]\nName=\"\" padded \"\"\n") << kMain
                                                 << QStringLiteral("Name") << QStringLiteral("\" padded \"");
    // The line is split at the first '=' only, so later '=' characters stay in the value.
    QTest::newRow("equals sign inside value") << QByteArray("[Main]\nUrl=http://host/?a=b\n") << kMain
                                              << QStringLiteral("Url") << QStringLiteral("http://host/?a=b");
    // A key with an empty value yields an empty string, not the default.
    QTest::newRow("empty value is not absent")
        << QByteArray("[Main]\nName=\n") << kMain << QStringLiteral("Name") << QString();
    // Keys that differ only in case count as repeats, and the first one in the file is returned.
    QTest::newRow("first of repeated keys wins") << QByteArray("[Main]\nName=first\nname=second\n") << kMain
                                                 << QStringLiteral("Name") << QStringLiteral("first");
    QTest::newRow("semicolon comment ignored")
        << QByteArray("[Main]\n;Name=hidden\n") << kMain << QStringLiteral("Name") << QStringLiteral("default");
    QTest::newRow("hash comment ignored")
        << QByteArray("[Main]\n# Name=hidden\n") << kMain << QStringLiteral("Name") << QStringLiteral("default");
    // Lookup is scoped to the named section, and keys before the first section header belong to
    // none.
    QTest::newRow("key of another section not seen") << QByteArray("[Other]\nName=other\n[Main]\nCount=1\n") << kMain
                                                     << QStringLiteral("Name") << QStringLiteral("default");
    QTest::newRow("key before any section not seen")
        << QByteArray("Name=loose\n[Main]\n") << kMain << QStringLiteral("Name") << QStringLiteral("default");
    // Carriage returns from CRLF line endings do not end up in the value.
    QTest::newRow("windows line endings") << QByteArray("[Main]\r\nName=admin\r\nCount=2\r\n") << kMain
                                          << QStringLiteral("Name") << QStringLiteral("admin");
}

void IniHelperTest::readString()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QVERIFY(writeConfig(content));

    // The "default" passed here is what rows expect when the key is absent.
    QCOMPARE(helper().ReadIniString(section, key, QStringLiteral("default"), kConfigFileName), expected);
}

// Changing the file by hand between two reads on the same helper must show the new value, so
// nothing read earlier is reused.
void IniHelperTest::handEditIsSeenByNextRead()
{
    QVERIFY(writeConfig("[Main]\nName=before\n"));
    const IniHelper ini = helper();
    QCOMPARE(ini.ReadIniString(kMain, QStringLiteral("Name"), QString(), kConfigFileName), QStringLiteral("before"));

    // writeBytes instead of writeConfig, because the Data folder already exists and mkdir would
    // fail.
    QVERIFY(writeBytes(configPath(), "[Main]\nName=after\n"));
    QCOMPARE(ini.ReadIniString(kMain, QStringLiteral("Name"), QString(), kConfigFileName), QStringLiteral("after"));
}

// Only a whole decimal number in int range, with an optional sign and blanks around it, is
// accepted; anything else gives the fallback. For example, 2147483648 is one past the int maximum
// and yields 77 instead of wrapping.
void IniHelperTest::readInteger_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("expected");

    const int fallback = 77;
    QTest::newRow("plain") << QByteArray("Count=42") << 42;
    QTest::newRow("blanks around") << QByteArray("Count=  42  ") << 42;
    QTest::newRow("negative") << QByteArray("Count=-3") << -3;
    QTest::newRow("explicit plus") << QByteArray("Count=+7") << 7;
    QTest::newRow("int maximum") << QByteArray("Count=2147483647") << 2147483647;
    QTest::newRow("letters") << QByteArray("Count=abc") << fallback;
    QTest::newRow("trailing letter") << QByteArray("Count=12x") << fallback;
    QTest::newRow("inner blank") << QByteArray("Count=1 2") << fallback;
    QTest::newRow("hexadecimal") << QByteArray("Count=0x10") << fallback;
    QTest::newRow("sign only") << QByteArray("Count=-") << fallback;
    QTest::newRow("empty") << QByteArray("Count=") << fallback;
    QTest::newRow("beyond int") << QByteArray("Count=2147483648") << fallback;
    QTest::newRow("huge") << QByteArray("Count=99999999999999999999") << fallback;
    QTest::newRow("absent") << QByteArray("Other=5") << fallback;
}

void IniHelperTest::readInteger()
{
    QFETCH(QByteArray, line);
    QFETCH(int, expected);
    QVERIFY(writeConfig("[Main]\n" + line + "\n"));

    // The default 77 here must equal the fallback used in readInteger_data.
    QCOMPARE(helper().ReadIniInteger(kMain, QStringLiteral("Count"), 77, kConfigFileName), expected);
}

// Values are read as integers: any nonzero number is true and 0 is false. Words such as "True" are
// not integers, so they yield whichever default is passed.
void IniHelperTest::readBool_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");

    QTest::newRow("1") << QByteArray("Flag=1") << false << true;
    QTest::newRow("0") << QByteArray("Flag=0") << true << false;
    QTest::newRow("2 is true") << QByteArray("Flag=2") << false << true;
    QTest::newRow("-1 is true") << QByteArray("Flag=-1") << false << true;
    QTest::newRow("True reads as default false") << QByteArray("Flag=True") << false << false;
    QTest::newRow("True reads as default true") << QByteArray("Flag=True") << true << true;
    QTest::newRow("abc reads as default") << QByteArray("Flag=abc") << true << true;
    QTest::newRow("absent, default true") << QByteArray("Other=0") << true << true;
    QTest::newRow("absent, default false") << QByteArray("Other=1") << false << false;
}

void IniHelperTest::readBool()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    QVERIFY(writeConfig("[Main]\n" + line + "\n"));

    QCOMPARE(helper().ReadIniBool(kMain, QStringLiteral("Flag"), defaultValue, kConfigFileName), expected);
}

// With only the Data folder present, the three writes create the file; each value then reads back
// with its type.
void IniHelperTest::chineseValueRoundTripsAsUtf8()
{
    QVERIFY(makeDataFolder());
    const IniHelper ini = helper();
    const QString name = QStringLiteral("超级管理员");

    QVERIFY(ini.WriteIniString(kMain, QStringLiteral("UserName"), name, kConfigFileName));
    QVERIFY(ini.WriteIniInteger(kMain, QStringLiteral("Count"), -12, kConfigFileName));
    QVERIFY(ini.WriteIniBool(kMain, QStringLiteral("Remember"), true, kConfigFileName));

    QCOMPARE(ini.ReadIniString(kMain, QStringLiteral("UserName"), QString(), kConfigFileName), name);
    QCOMPARE(ini.ReadIniInteger(kMain, QStringLiteral("Count"), 0, kConfigFileName), -12);
    QCOMPARE(ini.ReadIniBool(kMain, QStringLiteral("Remember"), false, kConfigFileName), true);
    // A new file: UTF-8 without a BOM, "\n" line endings, booleans as 1/0; no temporary left behind.
    const QString expected = QStringLiteral("[Main]\nUserName=") + name + QStringLiteral("\nCount=-12\nRemember=1\n");
    QCOMPARE(readBytes(configPath()), expected.toUtf8());
    // Listing the folder shows that Config.ini is the only entry left after the writes.
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("Data"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Config.ini")});
}

// Each case runs with LF and again with CRLF endings. Expected text is written with "\n" and
// converted to the row's ending in the test.
void IniHelperTest::rewriteKeepsTheRestOfTheFile_data()
{
    QTest::addColumn<QString>("eol");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    // kSettings is copied before replace(), which changes the string it is called on.
    const auto edited = [](const QString &from, const QString &to) { return QString(kSettings).replace(from, to); };
    for (const QString &eol : {QStringLiteral("\n"), QStringLiteral("\r\n")}) {
        const char *const ending = eol.size() == 1 ? "LF" : "CRLF";
        // The key is given as "lastlogin", yet only "admin" changes; the stored spelling
        // "LastLogin" and the blanks around '=' are kept.
        QTest::addRow("replace keeps spelling and blanks (%s)", ending)
            << eol << kMain << QStringLiteral("lastlogin") << QStringLiteral("bob")
            << edited(QStringLiteral("admin"), QStringLiteral("bob"));
        QTest::addRow("replace in later section (%s)", ending)
            << eol << QStringLiteral("print") << QStringLiteral("COPIES") << QStringLiteral("3")
            << edited(QStringLiteral("Copies=2"), QStringLiteral("Copies=3"));
        // A new key goes right after the section's last key, before the blank line that separates
        // it from [Print].
        QTest::addRow("new key after section's last key (%s)", ending)
            << eol << kMain << QStringLiteral("Width") << QStringLiteral("800")
            << edited(QStringLiteral("Theme=Dark\n"), QStringLiteral("Theme=Dark\nWidth=800\n"));
        // A section not in the file is appended after the existing final line break.
        QTest::addRow("new section at end (%s)", ending)
            << eol << QStringLiteral("Server") << QStringLiteral("Port") << QStringLiteral("8080")
            << kSettings + QStringLiteral("[Server]\nPort=8080\n");
    }
}

void IniHelperTest::rewriteKeepsTheRestOfTheFile()
{
    QFETCH(QString, eol);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // The fixture's line endings are converted to the row's ending before it is written.
    QVERIFY(writeConfig(QString(kSettings).replace(QStringLiteral("\n"), eol).toUtf8()));

    QVERIFY(helper().WriteIniString(section, key, value, kConfigFileName));

    // Converting the expected text the same way checks that the new or edited line uses the file's
    // own ending.
    QCOMPARE(QString::fromUtf8(readBytes(configPath())), expected.replace(QStringLiteral("\n"), eol));
}

void IniHelperTest::gbkFileIsReadAndStaysReadableAfterWrite()
{
    // QVERIFY2 stops the test with a message if this Qt build has no GBK converter.
    QStringEncoder gbk("GBK");
    QVERIFY2(gbk.isValid(), "this Qt build cannot convert GBK");
    const QString name = QStringLiteral("超级管理员");
    const QByteArray nameLine = gbk.encode(QStringLiteral("UserName=") + name);
    const QByteArray bytes = "[Main]\r\n" + nameLine + "\r\n";
    // The bytes must be invalid as UTF-8, so the read below can only succeed if the helper
    // recognises the GBK line.
    QVERIFY(!isValidUtf8(bytes));
    QVERIFY(writeConfig(bytes));
    const IniHelper ini = helper();

    QCOMPARE(ini.ReadIniString(kMain, QStringLiteral("UserName"), QString(), kConfigFileName), name);

    // A character GBK cannot hold: the new line is written in UTF-8, the old one stays as it was.
    const QString shop = QStringLiteral("收银台 €");
    QVERIFY(ini.WriteIniString(kMain, QStringLiteral("Shop"), shop, kConfigFileName));
    QCOMPARE(ini.ReadIniString(kMain, QStringLiteral("UserName"), QString(), kConfigFileName), name);
    QCOMPARE(ini.ReadIniString(kMain, QStringLiteral("Shop"), QString(), kConfigFileName), shop);
    // The original GBK bytes stay unchanged, and the appended line is UTF-8 with the file's CRLF
    // ending, so the file now mixes both encodings.
    QCOMPARE(readBytes(configPath()), bytes + (QStringLiteral("Shop=") + shop).toUtf8() + "\r\n");

    // Changing the GBK line itself writes it in UTF-8.
    QVERIFY(ini.WriteIniString(kMain, QStringLiteral("UserName"), QStringLiteral("管理员"), kConfigFileName));
    // After the GBK line is replaced, both keys still read back correctly from the mixed file.
    QCOMPARE(ini.ReadIniString(kMain, QStringLiteral("UserName"), QString(), kConfigFileName),
             QStringLiteral("管理员"));
    QCOMPARE(ini.ReadIniString(kMain, QStringLiteral("Shop"), QString(), kConfigFileName), shop);
}

// Each row differs only where Theme changes; the other bytes, which are not all valid UTF-8, must
// come back exactly as they were.
void IniHelperTest::writeKeepsUnchangedLinesByteForByte_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    QStringEncoder gbk("GBK");
    const QByteArray gbkLine = gbk.encode(QStringLiteral("Shop=东门收银台"));
    QTest::newRow("UTF-8 file with one GBK line")
        << QByteArray("[Main]\nLastLogin=\xE5\xBC\xA0\xE4\xB8\x89\n") + gbkLine + "\nTheme=Dark\n"
        << QByteArray("[Main]\nLastLogin=\xE5\xBC\xA0\xE4\xB8\x89\n") + gbkLine + "\nTheme=Light\n";
    QTest::newRow("broken UTF-8 sequence") << QByteArray("[Main]\r\nNote=\xE5\xBC\r\nTheme=Dark\r\n")
                                           << QByteArray("[Main]\r\nNote=\xE5\xBC\r\nTheme=Light\r\n");
    // A file without a final line break still has none after its last line is replaced.
    QTest::newRow("no line break at the end") << QByteArray("[Main]\r\nNote=\xFF\xFE\xFD\r\nTheme=Dark")
                                              << QByteArray("[Main]\r\nNote=\xFF\xFE\xFD\r\nTheme=Light");
    // When a key is appended after an unterminated line, the file's CRLF is inserted before the
    // new key and no ending is added after it.
    QTest::newRow("key added after an unterminated line")
        << QByteArray("[Main]\r\nNote=\xFF") << QByteArray("[Main]\r\nNote=\xFF\r\nTheme=Light");
}

void IniHelperTest::writeKeepsUnchangedLinesByteForByte()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QVERIFY(writeConfig(before));

    QVERIFY(helper().WriteIniString(kMain, QStringLiteral("Theme"), QStringLiteral("Light"), kConfigFileName));

    QCOMPARE(readBytes(configPath()), after);
}

void IniHelperTest::randomBytesSurviveAWrite()
{
    // Two megabytes of noise (no NUL, so it could be a text file) with a section somewhere in it.
    QByteArray noise(2 * 1024 * 1024, '\0');
    // A fixed seed makes the noise the same on every run, so any failure can be reproduced.
    quint32 seed = 12345;
    for (char &c : noise) {
        seed = seed * 1103515245u + 12345u;
        // 1 + x % 255 lies in 1..255, so no byte is NUL.
        c = static_cast<char>(1 + (seed >> 16) % 255);
    }
    // The section sits between two blocks of noise, so it is found and edited even with megabytes
    // of arbitrary bytes before and after it.
    const QByteArray before = noise + "\n[Main]\nTheme=Dark\n" + noise;
    QVERIFY(writeConfig(before));

    QVERIFY(helper().WriteIniString(kMain, QStringLiteral("Theme"), QStringLiteral("Light"), kConfigFileName));

    QByteArray expected = before;
    expected.replace("Theme=Dark", "Theme=Light");
    const QByteArray after = readBytes(configPath());
    // The sizes are compared first so a failure reports two numbers; the full comparison uses
    // QVERIFY to avoid printing megabytes of data.
    QCOMPARE(after.size(), expected.size());
    QVERIFY(after == expected);
}

// Each row gives the byte-order mark and the matching encoding, stored as an int and cast back in
// the test.
void IniHelperTest::encodedFileKeepsItsEncoding_data()
{
    QTest::addColumn<QByteArray>("bom");
    QTest::addColumn<int>("encoding");

    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") << int(QStringConverter::Utf8);
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") << int(QStringConverter::Utf16LE);
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") << int(QStringConverter::Utf16BE);
}

void IniHelperTest::encodedFileKeepsItsEncoding()
{
    QFETCH(QByteArray, bom);
    QFETCH(int, encoding);
    // The encoder adds no byte-order mark by default, so the row's mark is prepended by hand.
    const auto encoded = [&](const QString &text) {
        QStringEncoder encoder(static_cast<QStringConverter::Encoding>(encoding));
        return bom + QByteArray(encoder.encode(text));
    };
    const QString name = QStringLiteral("管理员");
    QVERIFY(writeConfig(encoded(QStringLiteral("[Main]\r\nUserName=") + name + QStringLiteral("\r\n"))));
    const IniHelper ini = helper();

    // The key is read in lower case from the encoded file, so matching without regard to case also
    // works after decoding.
    QCOMPARE(ini.ReadIniString(kMain, QStringLiteral("username"), QString(), kConfigFileName), name);
    QVERIFY(ini.WriteIniInteger(kMain, QStringLiteral("Count"), 5, kConfigFileName));

    // The whole file must equal a fresh encoding with the mark, so the appended line uses the
    // file's encoding and its CRLF ending.
    QCOMPARE(readBytes(configPath()),
             encoded(QStringLiteral("[Main]\r\nUserName=") + name + QStringLiteral("\r\nCount=5\r\n")));
    QCOMPARE(ini.ReadIniString(kMain, QStringLiteral("UserName"), QString(), kConfigFileName), name);
    QCOMPARE(ini.ReadIniInteger(kMain, QStringLiteral("Count"), 0, kConfigFileName), 5);
}

// Without a Data folder, every write fails. The last write names a file in a folder that does not
// exist, and the final check shows that no folder is created for it either.
void IniHelperTest::writeIntoMissingFolderFailsAndCreatesNothing()
{
    const IniHelper ini = helper();

    QVERIFY(!ini.WriteIniString(kMain, QStringLiteral("Name"), QStringLiteral("x"), kConfigFileName));
    QVERIFY(!ini.WriteIniInteger(kMain, QStringLiteral("Count"), 1, kConfigFileName));
    QVERIFY(!ini.WriteIniBool(kMain, QStringLiteral("Flag"), true, kConfigFileName));
    QVERIFY(!ini.WriteIniString(kMain, QStringLiteral("Name"), QStringLiteral("x"),
                                m_dir->filePath(QStringLiteral("Other/Settings.ini"))));

    QVERIFY(QDir(m_dir->path()).isEmpty());
}

void IniHelperTest::newFileIsTheOwnersAloneAndARewriteKeepsTheMode()
{
    // A umask of 022 would let a newly created file be 644, so seeing 600 shows that the helper
    // sets the mode itself.
    const mode_t umaskBefore = ::umask(022);
    // Restores the process umask when the test returns, including on an early return from a failed
    // QVERIFY.
    const auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    QVERIFY(makeDataFolder());
    const IniHelper ini = helper();

    QVERIFY(ini.WriteIniString(kMain, QStringLiteral("LastLogin"), QStringLiteral("张三"), kConfigFileName));
    QCOMPARE(modeOf(configPath()), QStringLiteral("600"));
    QVERIFY(ini.WriteIniInteger(kMain, QStringLiteral("ListStatus"), 1, kConfigFileName));
    QCOMPARE(modeOf(configPath()), QStringLiteral("600"));

    // A mode chosen by hand stays through every rewrite.
    QVERIFY(QFile::setPermissions(configPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QVERIFY(ini.WriteIniBool(kMain, QStringLiteral("CanEditDate"), true, kConfigFileName));
    QVERIFY(ini.DeleteIniKey(kMain, QStringLiteral("ListStatus"), kConfigFileName));
    QCOMPARE(modeOf(configPath()), QStringLiteral("640"));
    // The rewrites under the changed mode keep the earlier value readable.
    QCOMPARE(ini.ReadIniString(kMain, QStringLiteral("LastLogin"), QString(), kConfigFileName), QStringLiteral("张三"));
}

// Each row, if written, would read back as something else; for example, "a\nAdmin=1" would add a
// second key.
void IniHelperTest::refusesEntriesThatWouldReadBackDifferently_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("line break in value") << kMain << QStringLiteral("Name") << QStringLiteral("a\nAdmin=1");
    QTest::newRow("carriage return in value") << kMain << QStringLiteral("Name") << QStringLiteral("a\rb");
    QTest::newRow("equals sign in key") << kMain << QStringLiteral("Na=me") << QStringLiteral("x");
    QTest::newRow("empty key") << kMain << QString() << QStringLiteral("x");
    QTest::newRow("bracket in section") << QStringLiteral("Ma]in") << QStringLiteral("Name") << QStringLiteral("x");
    QTest::newRow("empty section") << QString() << QStringLiteral("Name") << QStringLiteral("x");
}

void IniHelperTest::refusesEntriesThatWouldReadBackDifferently()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QByteArray original("[Main]\nName=keep\n");
    QVERIFY(writeConfig(original));

    // The write returns false, and the file's bytes stay exactly as they were.
    QVERIFY(!helper().WriteIniString(section, key, value, kConfigFileName));
    QCOMPARE(readBytes(configPath()), original);
}

void IniHelperTest::deleteRemovesOnlyThatKey()
{
    const QByteArray original("[Main]\nName=a\n; note\nCount=1\n[Other]\nName=b\n");
    QVERIFY(writeConfig(original));
    const IniHelper ini = helper();

    // A missing key or a missing section counts as a successful delete and leaves the bytes
    // unchanged.
    QVERIFY(ini.DeleteIniKey(QStringLiteral("Other"), QStringLiteral("Missing"), kConfigFileName));
    QVERIFY(ini.DeleteIniKey(QStringLiteral("Missing"), QStringLiteral("Name"), kConfigFileName));
    QCOMPARE(readBytes(configPath()), original);

    // The key is matched without regard to case. Only the Name line in [Main] is removed; the
    // comment line and the Name in [Other] stay.
    QVERIFY(ini.DeleteIniKey(kMain, QStringLiteral("name"), kConfigFileName));
    QCOMPARE(readBytes(configPath()), QByteArray("[Main]\n; note\nCount=1\n[Other]\nName=b\n"));
    QCOMPARE(ini.ReadIniString(kMain, QStringLiteral("Name"), QStringLiteral("gone"), kConfigFileName),
             QStringLiteral("gone"));
    QCOMPARE(ini.ReadIniString(QStringLiteral("Other"), QStringLiteral("Name"), QString(), kConfigFileName),
             QStringLiteral("b"));
}

// A folder stands where the file should be, so opening the file fails.
void IniHelperTest::unreadableFileGivesFailureValues()
{
    QVERIFY(makeDataFolder());
    QVERIFY(QDir().mkdir(configPath()));
    const IniHelper ini = helper();

    // When the file cannot be read, reads return fixed failure values (an empty string, -1, false)
    // and ignore the defaults passed in.
    QCOMPARE(ini.ReadIniString(kMain, QStringLiteral("Name"), QStringLiteral("default"), kConfigFileName), QString());
    QCOMPARE(ini.ReadIniInteger(kMain, QStringLiteral("Count"), 5, kConfigFileName), -1);
    QCOMPARE(ini.ReadIniBool(kMain, QStringLiteral("Flag"), true, kConfigFileName), false);
    QVERIFY(!ini.WriteIniString(kMain, QStringLiteral("Name"), QStringLiteral("x"), kConfigFileName));
    QVERIFY(!ini.WriteIniBool(kMain, QStringLiteral("Flag"), true, kConfigFileName));
    QVERIFY(!ini.DeleteIniKey(kMain, QStringLiteral("Name"), kConfigFileName));

    // The failed writes and the failed delete leave the folder in place.
    QVERIFY(QFileInfo(configPath()).isDir());
}

// Only the config file name, with either kind of slash, is joined to the program folder, and a
// trailing slash is not doubled. Other names, the config name in another case, and absolute paths
// are returned unchanged.
void IniHelperTest::resolvePath_data()
{
    QTest::addColumn<QString>("programDir");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");

    const QString dir = QStringLiteral("/opt/qelvaro");
    const QString config = QStringLiteral("/opt/qelvaro/Data/Config.ini");
    QTest::newRow("config, forward slash") << dir << QStringLiteral("Data/Config.ini") << config;
    QTest::newRow("config, backslash") << dir << QStringLiteral("Data\\Config.ini") << config;
    QTest::newRow("program folder with trailing slash")
        << QStringLiteral("/opt/qelvaro/") << QStringLiteral("Data/Config.ini") << config;
    QTest::newRow("other file in Data") << dir << QStringLiteral("Data/Other.ini") << QStringLiteral("Data/Other.ini");
    QTest::newRow("config name in other case")
        << dir << QStringLiteral("data/config.ini") << QStringLiteral("data/config.ini");
    QTest::newRow("absolute path") << dir << QStringLiteral("/etc/qelvaro.ini") << QStringLiteral("/etc/qelvaro.ini");
}

void IniHelperTest::resolvePath()
{
    QFETCH(QString, programDir);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);

    QCOMPARE(IniHelper(programDir).resolvePath(fileName), expected);
}

// Runs the tests without creating a GUI application; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(IniHelperTest)
#include "IniHelperTest.moc"
