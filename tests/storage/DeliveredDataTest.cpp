/*
 * Checks what DeliveredData::Create puts in a program folder. initTestCase creates one folder with
 * the default key, and the next four slots inspect that same file in declaration order. The last
 * of those four writes to the file and calls Create again. The remaining slots build their own
 * temporary folders to check template copying, permission modes under a loose umask, and
 * FindFiles.
 */
#include "storage/DeliveredData.h"
#include "ScriptedPrompter.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/DatabaseKey.h"
#include "storage/Schema.h"
#include "storage/SearchFileHelper.h"
#include "storage/SqliteConnection.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The permission bits of `path` in octal ("600"), "missing" when there is no such file.
QString modeOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("missing");
    // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
    // sticky bits; base 8 turns 0600 into "600".
    return QString::number(info.st_mode & 07777, 8);
}

} // namespace

// m_dir lives for the whole run, so the database made in initTestCase stays for the slots after
// it.
class DeliveredDataTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void fileIsEncryptedAndSound();
    void holdsEveryRequiredRow();
    void translateRowsHoldTheDesignedWording();
    void existingDatabaseIsNeverOverwritten();
    void templatesAreCopiedWithoutReplacingEdits();
    void dataIsTheOwnersAloneWhateverTheUmask_data();
    void dataIsTheOwnersAloneWhateverTheUmask();
    void findFilesListsMatchingNamesSorted();

private:
    QTemporaryDir m_dir;
    // Path of the file created in initTestCase.
    QString m_database;
};

// createdDatabase must be true on this first run; existingDatabaseIsNeverOverwritten expects false
// from the second.
void DeliveredDataTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const DeliveredData::Result result = DeliveredData::Create(AppPaths(m_dir.path()), DatabaseKey());
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.createdDatabase);
    m_database = AppPaths(m_dir.path()).databaseFile();
    QVERIFY(QDir(m_dir.path() + QStringLiteral("/Data/Template")).exists());
    QVERIFY(QDir(m_dir.path() + QStringLiteral("/Data/Grid")).exists());
}

// Without the key, the first sixteen bytes are not the plain SQLite header and opening fails with
// the engine's message. With DatabaseKey() it opens, passes integrity_check, and holds every table
// Schema::RequiredTables names.
void DeliveredDataTest::fileIsEncryptedAndSound()
{
    QFile file(m_database);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.read(16).startsWith("SQLite format 3"));
    file.close();

    SqliteConnection connection;
    SqlError error;
    QVERIFY(!connection.open(m_database, QByteArray(), SqliteConnection::OpenMode::Existing, &error));
    QCOMPARE(error.message, QStringLiteral("file is not a database"));
    QVERIFY2(connection.open(m_database, DatabaseKey(), SqliteConnection::OpenMode::Existing, &error),
             qPrintable(error.message));
    QueryResult result;
    QVERIFY(connection.query(QStringLiteral("PRAGMA integrity_check"), {}, result, &error));
    QCOMPARE(result.text(0, 0), QStringLiteral("ok"));
    QVERIFY(
        connection.query(QStringLiteral("select name from sqlite_master where type = 'table'"), {}, result, &error));
    QStringList tables;
    for (int row = 0; row < result.recordCount(); ++row)
        tables.append(result.text(row, 0));
    for (const QString &table : Schema::RequiredTables())
        QVERIFY2(tables.contains(table), qPrintable(table));
}

// The delivered rows: one settings row, one receipt-number row whose NumLong is at least 2, one
// valid user with an empty password, no receipts, and some remarks.
void DeliveredDataTest::holdsEveryRequiredRow()
{
    ScriptedPrompter prompter;
    ADOHelper db(m_database, prompter);
    QueryResult query;

    QVERIFY(db.GetQuery(query, QStringLiteral("select * from tb_Setting where id = 1")));
    QCOMPARE(query.recordCount(), 1);
    QCOMPARE(query.text(0, QStringLiteral("MoneySymbols")), QStringLiteral("￥"));
    QCOMPARE(query.text(0, QStringLiteral("DecimalDigits")), QStringLiteral("2"));

    QVERIFY(db.GetQuery(query, QStringLiteral("select * from tb_ReceiptNO")));
    QCOMPARE(query.recordCount(), 1);
    QVERIFY(query.value(0, QStringLiteral("NumLong")).toInt() >= 2);

    QVERIFY(db.GetQuery(query, QStringLiteral("select RealName, Password, Power, Status from tb_User")));
    QCOMPARE(query.recordCount(), 1);
    QCOMPARE(query.text(0, 0), QStringLiteral("超级管理员"));
    QCOMPARE(query.text(0, 1), QString());
    QCOMPARE(query.text(0, 2), QStringLiteral("超级管理员"));
    QCOMPARE(query.text(0, 3), QStringLiteral("有效"));

    QVERIFY(db.GetQuery(query, QStringLiteral("select count(*) from tb_ReceiptMain")));
    QCOMPARE(query.text(0, 0), QStringLiteral("0")); // no sample receipts
    QVERIFY(!db.GetNameList(QStringLiteral("tb_Remark")).isEmpty());
    QVERIFY(prompter.shown().isEmpty());
}

// Two translate rows whose every column after Id is filled and equal between the rows. Id is the
// first field, so the loop starts at column 1.
void DeliveredDataTest::translateRowsHoldTheDesignedWording()
{
    ScriptedPrompter prompter;
    ADOHelper db(m_database, prompter);
    QueryResult query;
    QVERIFY(db.GetQuery(query, QStringLiteral("select * from tb_Translate order by Id")));
    QCOMPARE(query.recordCount(), 2);
    QCOMPARE(query.fieldNames().constFirst(), QStringLiteral("Id"));
    QVERIFY(query.fieldIndex(QStringLiteral("BottomRemark")) > 0);
    QCOMPARE(query.text(0, QStringLiteral("MainName")), QStringLiteral("游客姓名"));
    for (int column = 1; column < query.fieldCount(); ++column) {
        QVERIFY(!query.text(0, column).isEmpty());
        QCOMPARE(query.text(1, column), query.text(0, column));
    }
}

// The inner scope destroys the first helper before Create runs again. Create must report ok
// without creating anything, and the hand-made remark survives.
void DeliveredDataTest::existingDatabaseIsNeverOverwritten()
{
    ScriptedPrompter prompter;
    {
        ADOHelper db(m_database, prompter);
        QVERIFY(db.InsertSQL(QStringLiteral("insert into tb_Remark (Name) values ('by hand')")));
    }
    const DeliveredData::Result again = DeliveredData::Create(AppPaths(m_dir.path()), DatabaseKey());
    QVERIFY(again.ok);
    QVERIFY(!again.createdDatabase);
    ADOHelper db(m_database, prompter);
    QVERIFY(db.NameExists(QStringLiteral("tb_Remark"), QStringLiteral("by hand")));
}

// Given a source folder, Create copies .fr3 templates and subfolders but not notes.txt, and leaves
// an edited A4.fr3 as it was. FindFiles does not look inside subfolders, so it lists only A4. With
// an empty key the database is a plain SQLite file.
void DeliveredDataTest::templatesAreCopiedWithoutReplacingEdits()
{
    QTemporaryDir source;
    // True only when the file opened and every byte was written.
    auto write = [](const QString &path, const QByteArray &content) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    QVERIFY(write(source.filePath(QStringLiteral("A4.fr3")), "delivered"));
    QVERIFY(write(source.filePath(QStringLiteral("notes.txt")), "x"));
    // Other reports come in folders of their own: copied, but never among the receipt templates.
    QVERIFY(QDir(source.path()).mkdir(QStringLiteral("日结")));
    QVERIFY(write(source.filePath(QStringLiteral("日结/日结.fr3")), "day close"));
    QTemporaryDir program;
    const AppPaths paths(program.path());
    QVERIFY(QDir().mkpath(paths.templateDir()));
    QVERIFY(write(paths.templateDir() + QStringLiteral("/A4.fr3"), "edited"));

    QVERIFY(DeliveredData::Create(paths, QByteArray(), source.path()).ok);
    QFile edited(paths.templateDir() + QStringLiteral("/A4.fr3"));
    QVERIFY(edited.open(QIODevice::ReadOnly));
    QCOMPARE(edited.readAll(), QByteArray("edited"));
    QVERIFY(!QFile::exists(paths.templateDir() + QStringLiteral("/notes.txt")));
    QVERIFY(QFile::exists(paths.templateDir() + QStringLiteral("/日结/日结.fr3")));
    QStringList receiptTemplates;
    FindFiles(receiptTemplates, paths.templateDir(), QStringLiteral(".fr3"), true);
    QCOMPARE(receiptTemplates, QStringList(QStringLiteral("A4")));

    // A plain file is an ordinary SQLite file.
    QFile plain(paths.databaseFile());
    QVERIFY(plain.open(QIODevice::ReadOnly));
    QVERIFY(plain.read(16).startsWith("SQLite format 3"));
}

// Rows cover a fresh folder, a Data folder already made with mode 750 that must be left as it is,
// and the command-line tool run with its plain option.
void DeliveredDataTest::dataIsTheOwnersAloneWhateverTheUmask_data()
{
    QTest::addColumn<bool>("command");       // qelvaro-make-data --plain, or the library call
    QTest::addColumn<QString>("folderMode"); // of a data folder there before; empty: none
    QTest::newRow("new desk") << false << QString();
    QTest::newRow("data folder made by hand") << false << QStringLiteral("750");
    QTest::newRow("qelvaro-make-data --plain") << true << QString();
}

// Under umask 022, new files would be group- and world-readable, so the expected 700 and 600 show
// the code sets modes itself. The scope guard restores the caller's umask even when a failed check
// returns early.
void DeliveredDataTest::dataIsTheOwnersAloneWhateverTheUmask()
{
    QFETCH(bool, command);
    QFETCH(QString, folderMode);
    const mode_t umaskBefore = ::umask(022);
    const auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    QTemporaryDir program;
    const AppPaths paths(program.path());
    if (!folderMode.isEmpty()) {
        QVERIFY(QDir().mkdir(paths.dataDir()));
        // Owner rwx, group r-x and nothing for others gives 750, matching the row.
        QVERIFY(QFile::setPermissions(paths.dataDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                           QFile::ReadGroup | QFile::ExeGroup));
    }

    if (command) {
        QProcess make;
        // The tool's path comes from a build-time macro; the process gets a minute to finish.
        make.start(QStringLiteral(QELVARO_MAKE_DATA), {QStringLiteral("--plain"), program.path()});
        QVERIFY(make.waitForFinished(60000));
        QCOMPARE(make.exitCode(), 0);
        QCOMPARE(modeOf(paths.configFile()), QStringLiteral("600")); // it says DBPwdEmpty=1
    } else {
        QVERIFY(DeliveredData::Create(paths, QByteArray()).ok);
    }
    QCOMPARE(modeOf(paths.dataDir()), folderMode.isEmpty() ? QStringLiteral("700") : folderMode);
    QCOMPARE(modeOf(paths.databaseFile()), QStringLiteral("600"));
    // Only Data.dll itself matches the pattern, so no side file beginning with that name remains
    // next to it.
    QCOMPARE(QDir(paths.dataDir()).entryList({QStringLiteral("Data.dll*")}, QDir::Files),
             QStringList(QStringLiteral("Data.dll")));
}

// FindFiles replaces the list's contents, so "stale" is gone, and matches the extension
// case-sensitively, so c.FR3 is left out. It skips folders and the file named only .fr3, sorts by
// name, and strips the extension when the last argument is true. An empty extension lists all five
// plain files but not the folder.
void DeliveredDataTest::findFilesListsMatchingNamesSorted()
{
    QTemporaryDir dir;
    for (const char *name : {"b.fr3", "a.fr3", "c.FR3", "readme.txt", ".fr3"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.fr3")));

    QStringList names{QStringLiteral("stale")};
    FindFiles(names, dir.path(), QStringLiteral(".fr3"), true);
    QCOMPARE(names, QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    FindFiles(names, dir.path(), QStringLiteral(".fr3"), false);
    QCOMPARE(names, QStringList({QStringLiteral("a.fr3"), QStringLiteral("b.fr3")}));
    FindFiles(names, dir.path(), QString(), false);
    QCOMPARE(names.size(), 5);
}

QTEST_GUILESS_MAIN(DeliveredDataTest)
#include "DeliveredDataTest.moc"
