/*
 * Runs DbConnection::scan against a five-row probe table on whichever engine AppFixture sets up.
 * init creates the table and inserts ids 1 to 5 with names through the connection named test. Each
 * test gathers rows with Scanned, which copies each column's null flag and raw bytes into Cell
 * values and stops once the caller's limit is reached. cleanup deletes the fixture, so every test
 * starts from a fresh folder and, on the server, a fresh database.
 */
#include "AppFixture.h"
#include "storage/DbConnection.h"

#include <QTest>

// DbConnection::scan on either engine: each column's bytes as stored, null told apart from empty
// text, a stop asked for by the caller, and a failure after some rows were handed over; and a
// second connection from openAnother() that reads the same data.
class SqlScanTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void eachColumnIsHandedOverAsItsBytes();
    void rowsComeInOrderUntilTheCallerStops();
    void aFailureMidwayIsReported();
    void anotherConnectionReadsTheSameData();

private:
    // The fixture's connection named test; a missing one aborts the run with qFatal, since a
    // reference cannot be null.
    DbConnection &connection();
    AppFixture *m_app = nullptr;
};

namespace {

const QString kCreateProbe = QStringLiteral("create table tb_ScanProbe (Id INTEGER, Name TEXT)");
const QString kReadProbe = QStringLiteral("select Id, Name from tb_ScanProbe order by Id");

// One column of a scanned row; null is kept as a flag apart from the bytes, so a null and an empty
// string differ only there.
struct Cell
{
    bool null = false;
    QByteArray bytes;
    // Lets whole row lists from two connections be compared with QCOMPARE.
    bool operator==(const Cell &other) const { return null == other.null && bytes == other.bytes; }
};

// Collects the rows and stores scan's result in ok; rows handed over before a failure are still
// returned.
QList<QList<Cell>> Scanned(DbConnection &connection, const QString &sql, int stopAfter, bool *ok, SqlError *error)
{
    QList<QList<Cell>> rows;
    *ok = connection.scan(
        sql, {},
        [&](const SqlRow &row) {
            QList<Cell> cells;
            for (int c = 0; c < row.columnCount(); ++c)
                cells.append({row.isNull(c), row.bytes(c).toByteArray()});
            rows.append(cells);
            // Returning false stops the scan. With stopAfter 2, row 1 gives 1 < 2 and the scan
            // goes on; row 2 gives 2 < 2 and it stops with two rows.
            return rows.size() < stopAfter;
        },
        error);
    return rows;
}

} // namespace

DbConnection &SqlScanTest::connection()
{
    DbConnection *connection = m_app->db.Connection(QStringLiteral("test"));
    if (connection == nullptr)
        qFatal("no connection");
    return *connection;
}

void SqlScanTest::init()
{
    m_app = new AppFixture;
    SqlError error;
    QVERIFY2(connection().exec(kCreateProbe, {}, nullptr, &error), qPrintable(error.message));
    // Each name embeds its id, so the order can be checked by content.
    for (int id = 1; id <= 5; ++id)
        QVERIFY2(connection().exec(QStringLiteral("insert into tb_ScanProbe (Id, Name) values (?, ?)"),
                                   {{id, QStringLiteral("第%1位游客").arg(id)}, {}}, nullptr, &error),
                 qPrintable(error.message));
}

void SqlScanTest::cleanup()
{
    delete m_app;
    m_app = nullptr;
}

void SqlScanTest::eachColumnIsHandedOverAsItsBytes()
{
    bool ok = false;
    SqlError error;
    const auto rows = Scanned(connection(),
                              QStringLiteral("select 'ab', '', null, 42, -7, '游客 é' from tb_ScanProbe "
                                             "where Id = 1"),
                              100, &ok, &error);
    QVERIFY2(ok, qPrintable(error.message));
    QCOMPARE(rows.size(), 1);
    // The null column is expected with empty bytes; integers come as decimal text and text as
    // UTF-8.
    const QList<Cell> expected = {{false, "ab"}, {false, ""},   {true, ""},
                                  {false, "42"}, {false, "-7"}, {false, QStringLiteral("游客 é").toUtf8()}};
    QCOMPARE(rows.at(0).size(), expected.size());
    for (int c = 0; c < expected.size(); ++c) {
        QCOMPARE(rows.at(0).at(c).null, expected.at(c).null);
        QCOMPARE(rows.at(0).at(c).bytes, expected.at(c).bytes);
    }
}

void SqlScanTest::rowsComeInOrderUntilTheCallerStops()
{
    bool ok = false;
    SqlError error;
    const auto all = Scanned(connection(), kReadProbe, 100, &ok, &error);
    QVERIFY2(ok, qPrintable(error.message));
    QCOMPARE(all.size(), 5);
    for (int i = 0; i < all.size(); ++i) {
        QCOMPARE(all.at(i).at(0).bytes, QByteArray::number(i + 1));
        QCOMPARE(all.at(i).at(1).bytes, QStringLiteral("第%1位游客").arg(i + 1).toUtf8());
    }
    // A stop is no failure, and the connection goes on to the next statement.
    const auto two = Scanned(connection(), kReadProbe, 2, &ok, &error);
    QVERIFY(ok);
    QCOMPARE(two.size(), 2);
    // A statement run after the stopped scan shows the connection is not left busy; four rows
    // remain once id 5 is deleted.
    QVERIFY(connection().exec(QStringLiteral("delete from tb_ScanProbe where Id = 5"), {}, nullptr, &error));
    QCOMPARE(Scanned(connection(), kReadProbe, 100, &ok, &error).size(), 4);
}

void SqlScanTest::aFailureMidwayIsReported()
{
    // Starts true so that the check below proves scan set it false.
    bool ok = true;
    SqlError error;
    // The third row overflows a 64-bit integer on either engine.
    const auto rows = Scanned(connection(),
                              QStringLiteral("select case when Id = 3 then abs(-9223372036854775807 - 1) else Id end "
                                             "from tb_ScanProbe order by Id"),
                              100, &ok, &error);
    // -9223372036854775807 - 1 is the smallest 64-bit integer; its absolute value,
    // 9223372036854775808, is one past the largest, so the third row fails.
    QVERIFY(!ok);
    QVERIFY(!error.message.isEmpty());
    // Rows 1 and 2 may or may not have been handed over before the failure, so only fewer than
    // three is required.
    QVERIFY(rows.size() < 3);
    // After the failure the same connection still reads all five probe rows.
    QCOMPARE(Scanned(connection(), kReadProbe, 100, &ok, &error).size(), 5);
    QVERIFY(ok);
}

void SqlScanTest::anotherConnectionReadsTheSameData()
{
    SqlError error;
    // The separate connection must use the same engine and see the rows init inserted.
    std::unique_ptr<DbConnection> another = connection().openAnother(&error);
    QVERIFY2(another != nullptr, qPrintable(error.message));
    QCOMPARE(another->engine(), connection().engine());
    bool ok = false;
    // Cell::operator== compares every null flag and byte array of both results.
    QCOMPARE(Scanned(*another, kReadProbe, 100, &ok, &error), Scanned(connection(), kReadProbe, 100, &ok, &error));
    QVERIFY(ok);
}

QTEST_GUILESS_MAIN(SqlScanTest)
#include "SqlScanTest.moc"
