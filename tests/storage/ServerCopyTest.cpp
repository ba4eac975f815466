/*
 * Checks copying a desk's SQLite data file into an empty PostgreSQL database through
 * ServerCopy::Copy. Each test gets a fresh plain program folder and a throw-away server database
 * in init, with one connection open on each. cleanup closes both connections before the folder and
 * the database are removed. The first test fills the file, copies it, then checks counts, a sum,
 * nulls, binary data, key continuation, that the file is unchanged and that a second copy is
 * refused. The second test shows that one value the server cannot take leaves the server empty.
 */
#include "storage/ServerCopy.h"
#include "TestPgDatabase.h"
#include "TestProgramFolder.h"
#include "storage/PgConnection.h"
#include "storage/SqliteConnection.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTest>

// Moving a desk's data file onto the network version's server.
class ServerCopyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void aHundredThousandReceiptsArriveWholeAndProven();
    void aValueTheServerRefusesCopiesNothing();

private:
    // SHA-256 of the whole data file, or an empty array when it cannot be opened; taken before and
    // after a copy to show the file was not written.
    QByteArray fileHash() const;
    // The first cell of a server query as text, or the error message in its place, so a failed
    // query shows up in the QCOMPARE output rather than as an empty value.
    QString ask(const QString &sql);

    TestProgramFolder *m_folder = nullptr;
    TestPgDatabase *m_database = nullptr;
    SqliteConnection m_source;
    PgConnection m_server;
};

void ServerCopyTest::init()
{
    m_folder = new TestProgramFolder(TestProgramFolder::Encryption::Plain);
    QVERIFY(m_folder->isValid());
    m_database = new TestPgDatabase;
    if (!m_database->isReady()) {
        // Without a server the test is skipped unless Required() demands one; QFAIL returns, so
        // QSKIP is only reached when no server is required.
        if (TestPgDatabase::Required())
            QFAIL(qPrintable(m_database->skipReason()));
        QSKIP(qPrintable(m_database->skipReason()));
    }
    SqlError error;
    // The empty key matches the plain folder made above.
    QVERIFY(m_source.open(m_folder->paths().databaseFile(), {}, SqliteConnection::OpenMode::Existing, &error));
    QVERIFY2(m_server.open(m_database->conninfo(), &error), qPrintable(error.message));
}

void ServerCopyTest::cleanup()
{
    // Both connections are closed before the server database and the folder are deleted.
    m_server.close();
    m_source.close();
    delete m_database;
    m_database = nullptr;
    delete m_folder;
    m_folder = nullptr;
}

QByteArray ServerCopyTest::fileHash() const
{
    QFile file(m_folder->paths().databaseFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

QString ServerCopyTest::ask(const QString &sql)
{
    QueryResult result;
    SqlError error;
    if (!m_server.query(sql, {}, result, &error))
        return error.message;
    return result.text(0, 0);
}

void ServerCopyTest::aHundredThousandReceiptsArriveWholeAndProven()
{
    // A desk's ten busy years in part: receipts with amounts in cents, three guest rows each, a
    // picture and a void receipt in the recycle bin.
    SqlError error;
    // Counts from this script: the recursive CTE yields i = 1..100000; every 97th receipt is void
    // (1030 rows); every 1000th has IsDeleted 1 (100 rows) and the rest have null; the cross join
    // with three values gives 300000 detail rows; AdultPrice is the empty string on every receipt.
    QVERIFY2(
        m_source.exec(
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 100000) "
                           "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Total, RealTotal, AdultPrice, "
                           "ChildPrice, AdultCount, MainName, IsDeleted) "
                           "select case when i % 97 = 0 then '作废' else '有效' end, 'R' || i, "
                           "'2019-03-11 09:00:00', (i % 1000) * 10 + 0.5, (i % 1000) * 10, '', 290, 1, "
                           "'客' || i, case when i % 1000 = 0 then 1 end from n;"
                           "insert into tb_ReceiptDetail ([index], ReceiptNO, Years, Name) "
                           "select g, ReceiptNO, '成人', MainName from tb_ReceiptMain, "
                           "(select 1 as g union all select 2 union all select 3);"
                           "update tb_Setting set Logo = x'00ff10ab'"),
            {}, nullptr, &error),
        qPrintable(error.message));
    // Taken after seeding and before copying, so only the copy could change the file.
    const QByteArray before = fileHash();

    const ServerCopy::Result copied = ServerCopy::Copy(m_source, m_server);
    QVERIFY2(copied.ok, qPrintable(copied.error));
    // The per-table counts that Copy reports must match the rows the script wrote.
    QCOMPARE(copied.rows.value(QStringLiteral("tb_ReceiptMain")), 100000);
    QCOMPARE(copied.rows.value(QStringLiteral("tb_ReceiptDetail")), 300000);
    QCOMPARE(ask(QStringLiteral("select count(*) from tb_ReceiptMain")), QStringLiteral("100000"));
    // i % 1000 runs through 0..999 a hundred times, and each run sums to 499500, so the total is
    // 100 * (10 * 499500 + 0.5 * 1000) = 499550000.
    QCOMPARE(ask(QStringLiteral("select sum(Total) from tb_ReceiptMain")).toDouble(), 100 * (10 * 499500 + 0.5 * 1000));
    QCOMPARE(ask(QStringLiteral("select count(*) from tb_ReceiptMain where AdultPrice is null")),
             QStringLiteral("100000")); // an empty price has no value on the server
    // The BLOB set by x'00ff10ab' must arrive byte for byte.
    QCOMPARE(ask(QStringLiteral("select encode(Logo, 'hex') from tb_Setting")), QStringLiteral("00ff10ab"));
    // New rows continue the keys after the copied ones.
    QCOMPARE(ask(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO) values ('next') returning id")),
             QStringLiteral("100001"));
    QCOMPARE(fileHash(), before); // the desk's file was only read

    // A second run into the same database refuses and changes nothing.
    const ServerCopy::Result again = ServerCopy::Copy(m_source, m_server);
    // Refused because the target already holds the first copy's tables and rows.
    QVERIFY(!again.ok);
    QCOMPARE(again.error, QStringLiteral("目标数据库不是空的，没有复制任何数据。请使用一个新建的空数据库。"));
    // 100001 is the copied rows plus the row inserted above, so the refused run added and removed
    // nothing.
    QCOMPARE(ask(QStringLiteral("select count(*) from tb_ReceiptMain")), QStringLiteral("100001"));
}

void ServerCopyTest::aValueTheServerRefusesCopiesNothing()
{
    // The file keeps whatever it was given; the server's column types do not.
    SqlError error;
    // Row B puts the text 'zwei' into PrintTimes, which SQLite stores as given; row A is valid on
    // its own, so the empty server below shows it was not kept either.
    QVERIFY(m_source.exec(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, Total) values ('A', 10);"
                                         "insert into tb_ReceiptMain (ReceiptNO, PrintTimes) values ('B', 'zwei')"),
                          {}, nullptr, &error));
    const ServerCopy::Result copied = ServerCopy::Copy(m_source, m_server);
    QVERIFY(!copied.ok);
    // Only the start of the message is fixed; the rest comes from the server and is printed on
    // failure.
    QVERIFY2(copied.error.startsWith(QStringLiteral("复制表 tb_ReceiptMain 失败，没有复制任何数据")),
             qPrintable(copied.error));
    bool empty = false;
    // ServerIsEmpty must itself succeed before its answer counts.
    QVERIFY(ServerCopy::ServerIsEmpty(m_server, &empty, nullptr));
    QVERIFY(empty); // not even the tables: a fixed file can be copied again
}

QTEST_GUILESS_MAIN(ServerCopyTest)
#include "ServerCopyTest.moc"
