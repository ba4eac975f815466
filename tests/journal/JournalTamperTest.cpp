/*
 * Checks that JournalVerifier::Verify passes an untouched journal of ten rows and names the first
 * row changed by plain SQL. Each data row gives the SQL, the expected outcome, the bad Seq and the
 * message tail. Three placeholders stand for statements that need hashes that exist only after
 * init has written the rows. The test function replaces them with statements built from the live
 * hashes, including rows whose hash is recomputed with JournalHash::RowHash so it matches their
 * contents.
 */
#include "AppFixture.h"
#include "journal/Journal.h"
#include "journal/JournalHead.h"
#include "journal/JournalRow.h"
#include "journal/JournalVerifier.h"

#include <QTest>

// 核验 names the first row that was altered, removed or inserted with plain SQL behind the
// program's back, and passes a journal nobody touched.
class JournalTamperTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void anUntouchedJournalVerifies();
    void theFirstBadRowIsNamed_data();
    void theFirstBadRowIsNamed();

private:
    JournalVerifier::Result verify();
    AppFixture *m_app = nullptr;
};

namespace {

// The statements that insert a row with the right hash for what it says, chained onto `previous`.
QString ForgedRow(qint64 seq, const QString &details, const QString &previousHex)
{
    // The forged row's fields are fixed text with no quotes, so they are spliced straight into the
    // statement.
    JournalRow row;
    row.eventTime = QStringLiteral("2019-03-11 10:00:00");
    row.user = QStringLiteral("某人");
    row.desk = QStringLiteral("desk");
    row.event = JournalEvent::ReceiptIssued;
    row.receiptNo = QStringLiteral("X1");
    row.details = details;
    // The previous hash is stored as hex; it is turned into bytes for RowHash, and the result is
    // turned back to hex as the table stores it.
    const QString hash =
        QString::fromLatin1(JournalHash::RowHash(row, QByteArray::fromHex(previousHex.toLatin1())).toHex());
    return QStringLiteral("insert into tb_Journal (Seq, EventTime, UserName, Desk, Event, ReceiptNO, Details, "
                          "PrevHash, Hash) values (%1, '%2', '%3', '%4', '%5', '%6', '%7', '%8', '%9')")
        .arg(seq)
        .arg(row.eventTime, row.user, row.desk, row.event, row.receiptNo, row.details, previousHex, hash);
}

} // namespace

void JournalTamperTest::init()
{
    m_app = new AppFixture;
    DbConnection *connection = m_app->db.Connection(QStringLiteral("test"));
    QVERIFY(connection != nullptr);
    // Rows get Seq 1 to 10, receipts R1 to R10 and amounts 100 to 1000.
    for (int i = 1; i <= 10; ++i)
        QVERIFY(Journal::Append(*connection, QStringLiteral("收银员"), JournalEvent::ReceiptIssued,
                                QStringLiteral("R%1").arg(i), QStringLiteral("实收金额：%1").arg(i * 100)));
}

void JournalTamperTest::cleanup()
{
    delete m_app;
    m_app = nullptr;
}

JournalVerifier::Result JournalTamperTest::verify()
{
    DbConnection *connection = m_app->db.Connection(QStringLiteral("test"));
    // With no connection, a default Result is returned and the assertions decide the outcome.
    return connection != nullptr ? JournalVerifier::Verify(*connection) : JournalVerifier::Result();
}

void JournalTamperTest::anUntouchedJournalVerifies()
{
    const JournalVerifier::Result result = verify();
    QVERIFY2(result.intact(), qPrintable(result.message));
    QCOMPARE(result.rows, 10);
    // The head is 16 characters long, equals what JournalHead reads, and ends the success message.
    QCOMPARE(result.head.size(), 16);
    QCOMPARE(result.head, JournalHead(m_app->db));
    QCOMPARE(result.message, QStringLiteral("操作日志核验通过：共 10 条记录，日志头 ") + result.head);
}

void JournalTamperTest::theFirstBadRowIsNamed_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<qint64>("badSeq");
    QTest::addColumn<QString>("message");
    using O = JournalVerifier::Result::Outcome;

    QTest::newRow("details altered") << QStringLiteral("update tb_Journal set Details = '实收金额：1' where Seq = 4")
                                     << int(O::Altered) << qint64(4)
                                     << QStringLiteral("第 4 条记录（%1 收银员 开单 R4）被修改过");
    // When two rows are altered, the lower Seq, 3, is named, and the message shows the new user.
    QTest::newRow("user altered in two rows")
        << QStringLiteral("update tb_Journal set UserName = '别人' where Seq in (6, 3)") << int(O::Altered) << qint64(3)
        << QStringLiteral("第 3 条记录（%1 别人 开单 R3）被修改过");
    QTest::newRow("removed") << QStringLiteral("delete from tb_Journal where Seq = 4") << int(O::Removed) << qint64(4)
                             << QStringLiteral("第 4 条记录被删除");
    QTest::newRow("first removed") << QStringLiteral("delete from tb_Journal where Seq = 1") << int(O::Removed)
                                   << qint64(1) << QStringLiteral("第 1 条记录被删除");
    QTest::newRow("last removed") << QStringLiteral("delete from tb_Journal where Seq = 10") << int(O::Removed)
                                  << qint64(10) << QStringLiteral("第 10 条记录被删除");
    // Rows from Seq 5 up are moved up by 100, which opens a gap at 5. A row is then put there,
    // chained onto row 4's hash but with a hash of '00'.
    QTest::newRow("inserted with a made-up hash")
        << QStringLiteral(
               "update tb_Journal set Seq = Seq + 100 where Seq >= 5;"
               "insert into tb_Journal (Seq, EventTime, UserName, Desk, Event, ReceiptNO, Details, PrevHash, "
               "Hash) select 5, '2019-03-11 10:00:00', '某人', 'desk', '开单', 'X1', '', Hash, "
               "'00' from tb_Journal where Seq = 4")
        << int(O::Inserted) << qint64(5)
        << QStringLiteral("第 5 条记录（2019-03-11 10:00:00 某人 开单 X1）是后来插入的");
    // The same gap is filled by a row whose hash matches its contents and row 4's hash, and it is
    // still reported as inserted.
    QTest::newRow("inserted with a true hash")
        << QStringLiteral("update tb_Journal set Seq = Seq + 100 where Seq >= 5;") + QStringLiteral("%FORGE5%")
        << int(O::Inserted) << qint64(5)
        << QStringLiteral("第 5 条记录（2019-03-11 10:00:00 某人 开单 X1）是后来插入的");
    // A correctly chained row after Seq 10 lies beyond the head and is named as inserted.
    QTest::newRow("appended after the head")
        << QStringLiteral("%FORGE11%") << int(O::Inserted) << qint64(11)
        << QStringLiteral("第 11 条记录（2019-03-11 10:00:00 某人 开单 X1）是后来插入的");
    QTest::newRow("altered and its hash made again") << QStringLiteral("%REHASH4%") << int(O::Altered) << qint64(4)
                                                     << QStringLiteral("第 4 条记录（%1 收银员 开单 R4）被修改过");
}

void JournalTamperTest::theFirstBadRowIsNamed()
{
    QFETCH(QString, sql);
    QFETCH(int, outcome);
    QFETCH(qint64, badSeq);
    QFETCH(QString, message);

    // The times of the rows as written, for naming them.
    const QStringList times = m_app->db.GetFirstColumn(QStringLiteral("select EventTime from tb_Journal order by Seq"));
    const auto hashAt = [this](int seq) {
        return m_app->db.GetFirstColumn(QStringLiteral("select Hash from tb_Journal where Seq = ?"), {{seq}, {}})
            .value(0);
    };
    // Both placeholders are replaced in every data row; hashAt reads the hashes before any change
    // is made.
    sql.replace(QStringLiteral("%FORGE5%"), ForgedRow(5, QString(), hashAt(4)));
    sql.replace(QStringLiteral("%FORGE11%"), ForgedRow(11, QString(), hashAt(10)));
    // Row 4 keeps its stored fields, gets new details, and gets a hash computed over them and
    // chained on row 3's hash. The verifier still reports it as altered.
    if (sql == QStringLiteral("%REHASH4%")) {
        // Someone who knows how rows are hashed changes row 4 and gives it a matching hash.
        JournalRow row;
        QueryResult stored;
        QVERIFY(m_app->db.GetQuery(stored, QStringLiteral("select EventTime, UserName, Desk, Event, ReceiptNO "
                                                          "from tb_Journal where Seq = 4")));
        row.eventTime = stored.text(0, 0);
        row.user = stored.text(0, 1);
        row.desk = stored.text(0, 2);
        row.event = stored.text(0, 3);
        row.receiptNo = stored.text(0, 4);
        row.details = QStringLiteral("实收金额：1");
        const QString hash =
            QString::fromLatin1(JournalHash::RowHash(row, QByteArray::fromHex(hashAt(3).toLatin1())).toHex());
        sql = QStringLiteral("update tb_Journal set Details = '实收金额：1', Hash = '%1' where Seq = 4").arg(hash);
    }
    QVERIFY(m_app->db.ExecSQL(sql));

    const JournalVerifier::Result result = verify();
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(result.badSeq, badSeq);
    if (message.contains(QStringLiteral("%1")))
        message = message.arg(times.value(int(badSeq) - 1));
    QCOMPARE(result.message, QStringLiteral("操作日志核验失败：") + message);
}

QTEST_GUILESS_MAIN(JournalTamperTest)
#include "JournalTamperTest.moc"
