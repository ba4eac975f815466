/*
 * Exercises ADOHelper against a throwaway program folder built by TestProgramFolder. A
 * ScriptedPrompter records every message the helper would show instead of showing it, so an empty
 * list means silence and an error is checked by its exact text. Slots that touch a file build
 * their own folder, prompter and helper, so no slot sees another's writes. The slots cover reading
 * and type conversion, and texts of several statements that are undone together when one fails.
 * They also cover escaping of values and names, missing, read-only or wrongly keyed files reported
 * with the engine's own words appended, opening in the background, and a cursor drained before a
 * write.
 */
#include "storage/ADOHelper.h"
#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"
#include "storage/SqlText.h"

#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The engine's text for a missing file, named in Chinese before it.
const QString kMissingFile =
    QStringLiteral("找不到数据文件：程序文件夹的 Data 文件夹中没有 Data.dll\n(unable to open database file)");

// Makes a file or folder read-only for this process, as a locked-down folder or a read-only share
// does, and undoes it on destruction. Mode bits do not stop root; the immutable flag does.
class ReadOnlyPath
{
public:
    // Records the mode first so the destructor can restore it exactly, then clears every write
    // bit. The immutable flag is tried only when access() still reports the path writable, as it
    // does for root. m_immutable remembers whether setting it succeeded, so only a flag this
    // object set is cleared later.
    explicit ReadOnlyPath(QString path)
        : m_path(std::move(path))
        , m_mode(QFile::permissions(m_path))
    {
        QFile::setPermissions(m_path,
                              m_mode & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther));
        if (!holds())
            m_immutable = setImmutable(true);
    }
    // The flag is cleared before the mode is restored, because while it is set the path's mode
    // cannot be changed either.
    ~ReadOnlyPath()
    {
        if (m_immutable)
            setImmutable(false);
        QFile::setPermissions(m_path, m_mode);
    }
    // Not copyable, so exactly one object restores the path.
    ReadOnlyPath(const ReadOnlyPath &) = delete;
    ReadOnlyPath &operator=(const ReadOnlyPath &) = delete;

    // True when this process cannot write the path; otherwise the helper would meet no refusal to
    // report, and callers skip.
    bool holds() const { return ::access(QFile::encodeName(m_path).constData(), W_OK) != 0; }

private:
    // Opening read-only works for a folder as well as a file, so one routine serves both. It reads
    // the inode flags, toggles only the immutable bit and writes them back, so other flags
    // survive. It returns false if the open or either ioctl fails, for example without the
    // capability to change the flag or on a file system lacking it.
    bool setImmutable(bool on) const
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        // done carries the first failure through the short-circuiting && below, so a failed read
        // never writes back the zero-initialised flags.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    QString m_path;
    // The mode before construction, put back by the destructor.
    QFile::Permissions m_mode;
    // True only when this object turned the flag on.
    bool m_immutable = false;
};

} // namespace

// QTest runs each private slot as one test case; a slot with a _data companion runs once per row
// that companion adds.
class ADOHelperTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsDeliveredFileUnderTheKey();
    void columnTypesKeepTextAndConvertNumerals();
    void execSumsChangedRowsOfSeveralStatements();
    void execWithNoChangedRowIsFalseWithoutMessage();
    void failingStatementUndoesTheEarlierOnesAndIsReported();
    void textsWithTheirOwnTransactionRunAsWritten();
    void existsTreatsApostrophesAsData();
    void existsRefusesNamesThatAreNotIdentifiers();
    void missingFileIsReportedAndNotCreated();
    void readOnlyFolderOrFileIsNamed_data();
    void readOnlyFolderOrFileIsNamed();
    void wrongKeySettingIsReportedWithTheEnginesMessage_data();
    void wrongKeySettingIsReportedWithTheEnginesMessage();
    void connectionStringNeverCarriesTheKey();
    void blobFormBindsBytesAndRefusesMissingArguments();
    void writesOfAnotherInstanceAreSeenAtTheNextQuery();
    void quotedStrDoublesApostrophes();
    void aStatementTakesOverTheFileOpenedInTheBackground();
    void aFileThatCannotBeOpenedInTheBackgroundIsReportedByTheNextQuery_data();
    void aFileThatCannotBeOpenedInTheBackgroundIsReportedByTheNextQuery();
    void aCursorReadsInPartsBesideQueriesAndIsFinishedBeforeAWrite();
};

// A freshly delivered folder opens with the default key setting. The payment-type names come back
// as the four delivered ones, and the single valid user is found through a bound parameter. Field
// lookup ignores case ("realname"), and the empty password reads as an empty text.
void ADOHelperTest::readsDeliveredFileUnderTheKey()
{
    TestProgramFolder folder;
    QVERIFY(folder.isValid());
    ScriptedPrompter prompter;
    ADOHelper db(folder.paths().databaseFile(), prompter);

    QVERIFY(db.TestConnection());
    QCOMPARE(db.GetNameList(QStringLiteral("tb_Paytype")),
             QStringList(
                 {QStringLiteral("现金"), QStringLiteral("微信"), QStringLiteral("支付宝"), QStringLiteral("银行卡")}));
    QueryResult query;
    QVERIFY(db.GetQuery(query, QStringLiteral("select RealName, Password, Power from tb_User where Status = ?"),
                        {{QStringLiteral("有效")}, {}}));
    QCOMPARE(query.recordCount(), 1);
    QCOMPARE(query.text(0, QStringLiteral("realname")), QStringLiteral("超级管理员"));
    QCOMPARE(query.text(0, QStringLiteral("Password")), QString());
    QVERIFY(prompter.shown().isEmpty());
}

// Leading zeros of ReceiptNO and MainPhone survive, so those columns keep the text as written.
// Numeral texts in numeric columns become numbers: '120.5' is stored as a double whose text is
// still 120.5, and '3' as the integer 3. A column never set is a null value and an empty text.
void ADOHelperTest::columnTypesKeepTextAndConvertNumerals()
{
    TestProgramFolder folder;
    ScriptedPrompter prompter;
    ADOHelper db(folder.paths().databaseFile(), prompter);

    QVERIFY(db.InsertSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, ReceiptDate, AdultPrice, "
                                        "ChildPrice, AdultCount, MainPhone)\n"
                                        "values ('00012', '2019-03-09 23:59:59', '120.5', 120, '3', '013800')")));
    QueryResult query;
    QVERIFY(db.GetQuery(query, QStringLiteral("select * from tb_ReceiptMain")));
    QCOMPARE(query.value(0, QStringLiteral("ReceiptNO")), QVariant(QStringLiteral("00012")));
    QCOMPARE(query.text(0, QStringLiteral("ReceiptDate")), QStringLiteral("2019-03-09 23:59:59"));
    QCOMPARE(query.value(0, QStringLiteral("AdultPrice")).typeId(), QMetaType::Double);
    QCOMPARE(query.text(0, QStringLiteral("AdultPrice")), QStringLiteral("120.5"));
    QCOMPARE(query.value(0, QStringLiteral("AdultCount")), QVariant(qlonglong(3)));
    QCOMPARE(query.text(0, QStringLiteral("MainPhone")), QStringLiteral("013800"));
    QVERIFY(query.value(0, QStringLiteral("VoidDate")).isNull());
    QCOMPARE(query.text(0, QStringLiteral("VoidDate")), QString());

    // Date-time texts order as time only because they share one fixed shape.
    QVERIFY(db.Exists(QStringLiteral("select 1 from tb_ReceiptMain where ReceiptDate < '2019-03-10 00:00:00'")));
}

// ExecSQL runs each statement of the text in turn. The update touches both rows just inserted, so
// exactly 'a!' and 'b!' match the pattern.
void ADOHelperTest::execSumsChangedRowsOfSeveralStatements()
{
    TestProgramFolder folder;
    ScriptedPrompter prompter;
    ADOHelper db(folder.paths().databaseFile(), prompter);

    QVERIFY(db.ExecSQL(QStringLiteral("insert into tb_Remark (Name) values ('a');\n"
                                      "insert into tb_Remark (Name) values ('b');\n"
                                      "update tb_Remark set Name = Name || '!' where Name in ('a', 'b');\n")));
    QCOMPARE(db.GetFirstColumn(QStringLiteral("select Name from tb_Remark where Name like '%!'")),
             QStringList({QStringLiteral("a!"), QStringLiteral("b!")}));
    // A text that ends in comments and separators runs no further statement.
    QVERIFY(db.ExecSQL(QStringLiteral("delete from tb_Remark where Name = 'a!'; ; -- done\n/* end */")));
    QVERIFY(prompter.shown().isEmpty());
}

// UpdateSQL and DeleteSQL return false when no row changed (no user has ID 999, and tb_Guest
// starts empty). That is not an error, so nothing is shown.
void ADOHelperTest::execWithNoChangedRowIsFalseWithoutMessage()
{
    TestProgramFolder folder;
    ScriptedPrompter prompter;
    ADOHelper db(folder.paths().databaseFile(), prompter);

    QVERIFY(!db.UpdateSQL(QStringLiteral("update tb_User set Power = 'x' where ID = 999")));
    QVERIFY(!db.DeleteSQL(QStringLiteral("delete from tb_Guest")));
    QVERIFY(prompter.shown().isEmpty());
}

// The first insert succeeds before the second fails, yet afterwards 'kept?' is absent, so the
// statements of one text stand or fall together. Exactly one message is shown: ErrorText for
// ExecSQL with the engine's words.
void ADOHelperTest::failingStatementUndoesTheEarlierOnesAndIsReported()
{
    TestProgramFolder folder;
    ScriptedPrompter prompter;
    ADOHelper db(folder.paths().databaseFile(), prompter);

    QVERIFY(!db.ExecSQL(QStringLiteral("insert into tb_Remark (Name) values ('kept?');\n"
                                       "insert into tb_NoSuchTable (Name) values ('x')")));
    QCOMPARE(prompter.shownTexts(), QStringList(ADOHelper::ErrorText(QStringLiteral("ExecSQL"),
                                                                     QStringLiteral("no such table: tb_NoSuchTable"))));
    QVERIFY(!db.Exists(QStringLiteral("tb_Remark"), QStringLiteral("Name"), QStringLiteral("kept?")));
    // The connection stays usable afterwards.
    QVERIFY(db.InsertSQL(QStringLiteral("insert into tb_Remark (Name) values ('next')")));
}

// Although the helper groups a text's statements itself, a text carrying its own BEGIN and COMMIT
// succeeds and its rows stay. The leading comment line is passed over too.
void ADOHelperTest::textsWithTheirOwnTransactionRunAsWritten()
{
    TestProgramFolder folder;
    ScriptedPrompter prompter;
    ADOHelper db(folder.paths().databaseFile(), prompter);
    QVERIFY(db.ExecSQL(QStringLiteral("-- two remarks\nBEGIN; insert into tb_Remark (Name) values ('x'); "
                                      "insert into tb_Remark (Name) values ('y'); COMMIT;")));
    QVERIFY(db.NameExists(QStringLiteral("tb_Remark"), QStringLiteral("y")));
    QVERIFY(prompter.shown().isEmpty());
}

// The three-argument Exists treats the value as data, so an apostrophe matches literally and an
// injected condition matches nothing. NameExists compares whole names, so a prefix of one finds
// nothing.
void ADOHelperTest::existsTreatsApostrophesAsData()
{
    TestProgramFolder folder;
    ScriptedPrompter prompter;
    ADOHelper db(folder.paths().databaseFile(), prompter);

    // QuotedStr doubles the apostrophe so the literal insert stores O'Brien unchanged.
    QVERIFY(db.InsertSQL(QStringLiteral("insert into tb_Guest (Name) values (") + QuotedStr(QStringLiteral("O'Brien")) +
                         QLatin1Char(')')));
    QVERIFY(db.Exists(QStringLiteral("tb_Guest"), QStringLiteral("Name"), QStringLiteral("O'Brien")));
    QVERIFY(!db.Exists(QStringLiteral("tb_Guest"), QStringLiteral("Name"), QStringLiteral("x' or '1'='1")));
    QVERIFY(db.NameExists(QStringLiteral("tb_Paytype"), QStringLiteral("微信")));
    QVERIFY(!db.NameExists(QStringLiteral("tb_Paytype"), QStringLiteral("微")));
    QVERIFY(prompter.shown().isEmpty());
}

// A table name that is not a plain identifier is refused with one error whose text starts with the
// Exists method header. The later query on tb_User shows the table survives and the helper still
// works.
void ADOHelperTest::existsRefusesNamesThatAreNotIdentifiers()
{
    TestProgramFolder folder;
    ScriptedPrompter prompter;
    ADOHelper db(folder.paths().databaseFile(), prompter);

    QVERIFY(!db.Exists(QStringLiteral("tb_User; drop table tb_User"), QStringLiteral("Name"), QStringLiteral("x")));
    QCOMPARE(prompter.count(kErrorTitle), 1);
    QVERIFY(prompter.shownTexts().constFirst().startsWith(QStringLiteral("【方法】Exists")));
    QVERIFY(db.Exists(QStringLiteral("select 1 from tb_User")));
}

// The path's file does not exist. TestConnection fails quietly, while each statement shows its own
// message; GetFirstColumn reports under GetQuery, so the list holds GetQuery twice and then
// ExecSQL. Afterwards LastFileProblem is Missing, and no attempt creates the file.
void ADOHelperTest::missingFileIsReportedAndNotCreated()
{
    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/Data/Data.dll");
    ScriptedPrompter prompter;
    ADOHelper db(file, prompter);

    QVERIFY(!db.TestConnection());
    QVERIFY(prompter.shown().isEmpty()); // the test is silent

    QueryResult query;
    QVERIFY(!db.GetQuery(query, QStringLiteral("select * from tb_User")));
    QVERIFY(!query.isOpen());
    QVERIFY(db.GetFirstColumn(QStringLiteral("select RealName from tb_User")).isEmpty());
    QVERIFY(!db.ExecSQL(QStringLiteral("delete from tb_User")));
    QCOMPARE(prompter.shownTexts(), QStringList({QStringLiteral("【方法】GetQuery\n\n【详情】\n") + kMissingFile,
                                                 QStringLiteral("【方法】GetQuery\n\n【详情】\n") + kMissingFile,
                                                 QStringLiteral("【方法】ExecSQL\n\n【详情】\n") + kMissingFile}));
    QCOMPARE(db.LastFileProblem(), DataFileProblem::Missing);
    QVERIFY(!QFile::exists(file));
}

// One row makes the Data folder read-only, the other the file itself. Each row gives the
// description expected before the engine's text and the DataFileProblem expected afterwards.
void ADOHelperTest::readOnlyFolderOrFileIsNamed_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<QString>("named");
    QTest::addColumn<DataFileProblem>("problem");
    QTest::newRow("read-only data folder")
        << true << QStringLiteral("数据文件夹只读：程序不能在 Data 文件夹中写入，修改无法保存")
        << DataFileProblem::ReadOnlyFolder;
    QTest::newRow("read-only data file") << false << QStringLiteral("数据文件只读：修改无法保存")
                                         << DataFileProblem::ReadOnlyFile;
}

void ADOHelperTest::readOnlyFolderOrFileIsNamed()
{
    QFETCH(bool, folder);
    QFETCH(QString, named);
    QFETCH(DataFileProblem, problem);
    TestProgramFolder program;
    // Declared after program, so it is destroyed first and write access returns before the folder
    // is removed.
    const ReadOnlyPath readOnly(folder ? program.paths().dataDir() : program.paths().databaseFile());
    // If neither the mode nor the flag stops this user, no write would be refused, so the case is
    // skipped rather than failed.
    if (!readOnly.holds())
        QSKIP("this user can write whatever the mode, and the immutable flag cannot be set here");
    ScriptedPrompter prompter;
    ADOHelper db(program.paths().databaseFile(), prompter);

    // Reading still works on the read-only path; only the insert fails, with exactly one message.
    QCOMPARE(db.GetNameList(QStringLiteral("tb_Paytype")).size(), 4); // reading still works
    QVERIFY(!db.InsertSQL(QStringLiteral("insert into tb_Remark (Name) values ('x')")));
    QCOMPARE(prompter.shownTexts().size(), 1);
    // Named in Chinese, the engine's own words after it in brackets (which words depends on
    // whether the folder refuses by its mode or by its flag).
    const QString text = prompter.shownTexts().constFirst();
    QVERIFY2(text == QStringLiteral("【方法】ExecSQL\n\n【详情】\n") + named +
                         QStringLiteral("\n(attempt to write a readonly database)") ||
                 text == QStringLiteral("【方法】ExecSQL\n\n【详情】\n") + named +
                             QStringLiteral("\n(unable to open database file)"),
             qPrintable(text));
    QCOMPARE(db.LastFileProblem(), problem);
}

// In both rows the file's encryption and the key setting disagree: an encrypted file read without
// the key, and a plain file read with one.
void ADOHelperTest::wrongKeySettingIsReportedWithTheEnginesMessage_data()
{
    QTest::addColumn<TestProgramFolder::Encryption>("encryption");
    QTest::addColumn<bool>("dbPwdEmpty");
    QTest::newRow("encrypted file opened without key") << TestProgramFolder::Encryption::Encrypted << true;
    QTest::newRow("plain file opened with key") << TestProgramFolder::Encryption::Plain << false;
}

// TestConnection fails silently, and the query shows the engine's message under GetQuery. Flipping
// SetDBPwdEmpty afterwards lets the same helper succeed, so the setting takes effect for later
// statements without a new helper.
void ADOHelperTest::wrongKeySettingIsReportedWithTheEnginesMessage()
{
    QFETCH(TestProgramFolder::Encryption, encryption);
    QFETCH(bool, dbPwdEmpty);
    TestProgramFolder folder(encryption);
    ScriptedPrompter prompter;
    ADOHelper db(folder.paths().databaseFile(), prompter);
    db.SetDBPwdEmpty(dbPwdEmpty);

    QVERIFY(!db.TestConnection());
    QueryResult query;
    QVERIFY(!db.GetQuery(query, QStringLiteral("select * from tb_User")));
    QCOMPARE(prompter.shownTexts(),
             QStringList(ADOHelper::ErrorText(QStringLiteral("GetQuery"), QStringLiteral("file is not a database"))));

    // With the matching setting the same helper reads the file.
    db.SetDBPwdEmpty(!dbPwdEmpty);
    QVERIFY(db.GetQuery(query, QStringLiteral("select * from tb_User")));
    QCOMPARE(query.recordCount(), 1);
}

// The connection string is built without opening any file. With the key setting on, it carries an
// encryption key line, yet the key text itself never appears. With SetDBPwdEmpty(true) the key
// line is dropped: provider, direct, database, login prompt and algorithm make five lines, the
// algorithm last.
void ADOHelperTest::connectionStringNeverCarriesTheKey()
{
    ScriptedPrompter prompter;
    ADOHelper db(QStringLiteral("/x/Data/Data.dll"), prompter);
    const QString withKey = db.GetConnectionString();
    QVERIFY(withKey.startsWith(QStringLiteral("Provider Name=SQLite\n;Direct=True\n;Database=/x/Data/Data.dll\n"
                                              ";Login Prompt=False\n;Encryption Algorithm=")));
    QVERIFY(withKey.contains(QStringLiteral("\n;Encryption Key=")));
    QVERIFY(!withKey.contains(QStringLiteral("Tq8mVr2LxPw5N")));

    db.SetDBPwdEmpty(true);
    const QStringList lines = db.GetConnectionString().split(QLatin1Char('\n'));
    QVERIFY(lines.constLast().startsWith(QStringLiteral(";Encryption Algorithm=")));
    QCOMPARE(lines.size(), 5);
}

// UpdateBlob binds raw bytes to the named parameter. A blank name or a null pointer is refused
// without any message, and the bytes read back unchanged.
void ADOHelperTest::blobFormBindsBytesAndRefusesMissingArguments()
{
    TestProgramFolder folder;
    ScriptedPrompter prompter;
    ADOHelper db(folder.paths().databaseFile(), prompter);
    const QString sql = QStringLiteral("update tb_Setting\nset Logo=:Logo\nwhere id = 1");
    // The length is given explicitly so the array keeps the bytes after its embedded zero.
    const QByteArray picture("\xff\xd8\xff\x00\x01 jpeg", 10);

    QVERIFY(!db.UpdateBlob(sql, QStringLiteral("  "), &picture));
    QVERIFY(!db.UpdateBlob(sql, QStringLiteral("Logo"), nullptr));
    QVERIFY(db.UpdateBlob(sql, QStringLiteral("Logo"), &picture));
    QueryResult query;
    QVERIFY(db.GetQuery(query, QStringLiteral("select Logo from tb_Setting where id = 1")));
    QCOMPARE(query.value(0, 0).toByteArray(), picture);
    QVERIFY(prompter.shown().isEmpty());
}

// Two helpers on one file: the first reads, the second writes, and the first's next query already
// sees the new row, so no helper keeps a stale view between queries.
void ADOHelperTest::writesOfAnotherInstanceAreSeenAtTheNextQuery()
{
    TestProgramFolder folder;
    ScriptedPrompter prompter;
    ADOHelper first(folder.paths().databaseFile(), prompter);
    ADOHelper second(folder.paths().databaseFile(), prompter);

    QCOMPARE(first.GetNameList(QStringLiteral("tb_Guest")), QStringList());
    QVERIFY(second.InsertSQL(QStringLiteral("insert into tb_Guest (Name) values ('张三')")));
    QCOMPARE(first.GetNameList(QStringLiteral("tb_Guest")), QStringList(QStringLiteral("张三")));
}

// QuotedStr wraps a text in apostrophes and doubles any inside it; a null string gives ''.
// QuotedIdentifier brackets a name, even a keyword such as index. A name containing ']', which
// brackets cannot enclose, gives an empty text.
void ADOHelperTest::quotedStrDoublesApostrophes()
{
    QCOMPARE(QuotedStr(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    QCOMPARE(QuotedStr(QString()), QStringLiteral("''"));
    QCOMPARE(QuotedIdentifier(QStringLiteral("index")), QStringLiteral("[index]"));
    QCOMPARE(QuotedIdentifier(QStringLiteral("a]b")), QString());
}

// OpenInBackground starts opening the file on a worker. A statement issued at once waits for it
// and takes over the connection, after which OpeningInBackground is false. The callback arrives
// later through the event loop, hence QTRY_COMPARE.
void ADOHelperTest::aStatementTakesOverTheFileOpenedInTheBackground()
{
    TestProgramFolder folder;
    ScriptedPrompter prompter;
    ADOHelper db(folder.paths().databaseFile(), prompter);
    QObject receiver;
    int opened = 0;
    db.OpenInBackground(&receiver, [&opened] { ++opened; });
    QVERIFY(db.OpeningInBackground());
    // At once, whether or not the worker has finished: the statement waits for it.
    QCOMPARE(db.GetFirstColumn(QStringLiteral("select RealName from tb_User")),
             QStringList(QStringLiteral("超级管理员")));
    QVERIFY(!db.OpeningInBackground());
    QTRY_COMPARE(opened, 1);
    QVERIFY(prompter.shown().isEmpty());

    // A receiver that is gone hears nothing.
    ADOHelper again(folder.paths().databaseFile(), prompter);
    // The receiver is deleted right after the open starts. qWait(0) lets any queued call run, and
    // none reaches the callback.
    auto *gone = new QObject;
    int heard = 0;
    again.OpenInBackground(gone, [&heard] { ++heard; });
    delete gone;
    QVERIFY(again.TestConnection());
    QTest::qWait(0);
    QCOMPARE(heard, 0);
}

// Both rows make the background open fail: one deletes the file, the other opens the delivered
// encrypted file with the key setting off. Each gives the detail expected after the GetQuery
// header.
void ADOHelperTest::aFileThatCannotBeOpenedInTheBackgroundIsReportedByTheNextQuery_data()
{
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("detail");
    QTest::newRow("missing file") << true << kMissingFile;
    QTest::newRow("wrong key setting") << false
                                       << QStringLiteral(
                                              "数据文件无法解密：密钥不符或不是数据文件\n(file is not a database)");
}

// The worker's failure is held, not shown: the callback still runs and no message appears. The
// first statement that needs the file shows it. TestConnection then fails again on a fresh
// attempt, and in the missing row no attempt creates the file.
void ADOHelperTest::aFileThatCannotBeOpenedInTheBackgroundIsReportedByTheNextQuery()
{
    QFETCH(bool, missing);
    QFETCH(QString, detail);
    TestProgramFolder folder;
    if (missing)
        QVERIFY(QFile::remove(folder.paths().databaseFile()));
    ScriptedPrompter prompter;
    ADOHelper db(folder.paths().databaseFile(), prompter);
    db.SetDBPwdEmpty(!missing); // an encrypted file opened as plain
    QObject receiver;
    bool opened = false;
    db.OpenInBackground(&receiver, [&opened] { opened = true; });
    QTRY_VERIFY(opened);
    QVERIFY(prompter.shown().isEmpty()); // reported by the statement that needs the file
    QVERIFY(db.GetFirstColumn(QStringLiteral("select RealName from tb_User")).isEmpty());
    QCOMPARE(prompter.shownTexts(), QStringList(QStringLiteral("【方法】GetQuery\n\n【详情】\n") + detail));
    QVERIFY(!db.TestConnection()); // tried again, as at once
    QCOMPARE(QFile::exists(folder.paths().databaseFile()), !missing);
}

// A cursor reads a result a few rows at a time while plain queries keep working. Before a write,
// the helper calls the cursor's finishing callback, readRest, which fetches everything left. Two
// rounds check that a reopened cursor behaves the same.
void ADOHelperTest::aCursorReadsInPartsBesideQueriesAndIsFinishedBeforeAWrite()
{
    TestProgramFolder folder;
    ScriptedPrompter prompter;
    ADOHelper db(folder.paths().databaseFile(), prompter);
    QVERIFY(db.ExecSQL(QStringLiteral("insert into tb_Paytype (Name) values ('支票'), ('挂账')")));
    const QString sql = QStringLiteral("select Name, ID from tb_Paytype order by ID");
    const QStringList all = db.GetFirstColumn(sql);
    // The four delivered payment types plus the two just inserted.
    QCOMPARE(all.size(), 6);

    SqlCursor cursor;
    QueryResult rows;
    int finished = 0;
    // Counts its calls so the slot can tell that the write, not the query, triggered it. It
    // fetches up to 1000 rows, enough for all that remain, then calls ForgetCursor.
    auto readRest = [&] {
        ++finished;
        SqlError error;
        QVERIFY(cursor.fetch(rows, 1000, &error));
        db.ForgetCursor();
    };
    for (int round = 0; round < 2; ++round) { // a cursor opened again has the same fields
        QVERIFY(db.OpenCursor(cursor, sql, {}, readRest));
        QCOMPARE(cursor.fieldNames(), QStringList({QStringLiteral("Name"), QStringLiteral("ID")}));
        rows.open(cursor.fieldNames());
        SqlError error;
        QVERIFY(cursor.fetch(rows, 2, &error));
        QCOMPARE(rows.recordCount(), 2);
        // A query runs beside it; a write first lets it read the rest.
        QCOMPARE(db.GetFirstColumn(sql), all);
        QCOMPARE(finished, round);
        // The update changes no row, so ExecSQL is false, yet the write still makes the helper
        // finish the cursor first: 2 rows fetched plus 4 read by readRest gives 6.
        QVERIFY(!db.ExecSQL(QStringLiteral("update tb_Paytype set Name = Name where ID < 0"))); // changes none
        QCOMPARE(finished, round + 1);
        QVERIFY(!cursor.isOpen());
        QCOMPARE(rows.recordCount(), 6);
        QCOMPARE(rows.text(5, 0), QStringLiteral("挂账"));
    }
    QVERIFY(prompter.shown().isEmpty());
}

// Gives a main that runs every slot under a QCoreApplication, whose event loop the background and
// cursor callbacks need.
QTEST_GUILESS_MAIN(ADOHelperTest)
#include "ADOHelperTest.moc"
