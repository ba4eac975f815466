/*
 * Runs the same tamper checks on a journal of 778 rows read with kPlan, so faults fall inside, at
 * the edges of, and across the stripes of 64. init writes the rows directly in one transaction,
 * chaining each hash with JournalHash::RowHash, and then sets tb_JournalHead to the last Seq and
 * hash. Further tests verify inside an open transaction that holds an uncommitted append. They
 * also check that a second connection, kept in the plan between runs, sees later writes and
 * survives a server dropping it.
 */
#include "AppFixture.h"
#include "journal/Journal.h"
#include "journal/JournalHead.h"
#include "journal/JournalRow.h"
#include "journal/JournalVerifier.h"
#include "storage/DbConnection.h"

#include <QTest>

// 核验 of a journal read in several stripes by two connections at once: the first bad row is still
// named wherever it lies, also where one stripe ends and the next begins.
class LongJournalTamperTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void anUntouchedJournalVerifies();
    void anUntouchedJournalVerifiesInsideATransaction();
    void theFirstBadRowIsNamed_data();
    void theFirstBadRowIsNamed();
    void aKeptSecondConnectionReadsWhatWasWrittenSince();

private:
    DbConnection &connection();
    AppFixture *m_app = nullptr;
};

namespace {

// Read in stripes of 64 numbers by two connections: twelve stripes and a part of a thirteenth.
const JournalVerifier::ReadingPlan kPlan{64, 3};
// Seq 1 to 768 fill twelve stripes, and 769 to 778 make the part stripe.
constexpr int kRows = 12 * 64 + 10;

QString HashAt(ADOHelper &db, qint64 seq)
{
    // The hash is returned in hex as stored, or an empty string when no row has that Seq.
    return db.GetFirstColumn(QStringLiteral("select Hash from tb_Journal where Seq = ?"), {{seq}, {}}).value(0);
}

// The statement that inserts a row with the right hash for what it says, chained onto `previous`.
QString ForgedRow(qint64 seq, const QString &previousHex)
{
    JournalRow row;
    row.eventTime = QStringLiteral("2019-03-11 10:00:00");
    row.user = QStringLiteral("某人");
    row.desk = QStringLiteral("desk");
    row.event = JournalEvent::ReceiptIssued;
    row.receiptNo = QStringLiteral("X1");
    const QString hash =
        QString::fromLatin1(JournalHash::RowHash(row, QByteArray::fromHex(previousHex.toLatin1())).toHex());
    return QStringLiteral("insert into tb_Journal (Seq, EventTime, UserName, Desk, Event, ReceiptNO, Details, "
                          "PrevHash, Hash) values (%1, '%2', '%3', '%4', '%5', '%6', '', '%7', '%8')")
        .arg(seq)
        .arg(row.eventTime, row.user, row.desk, row.event, row.receiptNo, previousHex, hash);
}

} // namespace

DbConnection &LongJournalTamperTest::connection()
{
    DbConnection *connection = m_app->db.Connection(QStringLiteral("test"));
    // The function must return a reference, so a missing connection aborts the whole run.
    if (connection == nullptr)
        qFatal("no connection");
    return *connection;
}

void LongJournalTamperTest::init()
{
    m_app = new AppFixture;
    // The rows a desk appends one by one, hashed and chained as it does, written a batch at a time.
    constexpr int kBatch = 500;
    const QString insert = QStringLiteral("insert into tb_Journal (Seq, EventTime, UserName, Desk, Event, ReceiptNO, "
                                          "Details, PrevHash, Hash) values ");
    const QString values = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    SqlTransaction transaction(connection());
    QVERIFY(transaction.isActive());
    QByteArray previous;
    for (int first = 1; first <= kRows; first += kBatch) {
        QStringList placeholders;
        SqlArgs args;
        for (int seq = first; seq < first + kBatch && seq <= kRows; ++seq) {
            JournalRow row;
            row.seq = seq;
            // The minute is seq / 60 % 60, so Seq 300 gets 2019-03-11 10:05:00 and Seq 778 gets
            // 10:12:00. Many rows share a time, which is why the test reads times back from the
            // table.
            row.eventTime =
                QStringLiteral("2019-03-11 %1:%2:00").arg(10 + seq / 3600).arg(seq / 60 % 60, 2, 10, QLatin1Char('0'));
            row.user = QStringLiteral("收银员");
            row.desk = Journal::Desk();
            row.event = JournalEvent::ReceiptIssued;
            row.receiptNo = QStringLiteral("R%1").arg(seq);
            row.details = QStringLiteral("实收金额：%1 元，游客：张三").arg(seq);
            // Seq 1 is chained on an empty previous hash, so its PrevHash is stored as an empty
            // string.
            const QByteArray hash = JournalHash::RowHash(row, previous);
            placeholders.append(values);
            args.positional << row.seq << row.eventTime << row.user << row.desk << row.event << row.receiptNo
                            << row.details << QString::fromLatin1(previous.toHex())
                            << QString::fromLatin1(hash.toHex());
            previous = hash;
        }
        SqlError error;
        QVERIFY2(connection().exec(insert + placeholders.join(QLatin1Char(',')), args, nullptr, &error),
                 qPrintable(error.message));
    }
    SqlError error;
    // The head row is set to the last Seq and hash so that the journal looks as if it had been
    // appended row by row.
    QVERIFY2(connection().exec(QStringLiteral("update tb_JournalHead set Seq = ?, Hash = ? where Id = 1"),
                               {{kRows, QString::fromLatin1(previous.toHex())}, {}}, nullptr, &error),
             qPrintable(error.message));
    QVERIFY(transaction.commit());
}

void LongJournalTamperTest::cleanup()
{
    delete m_app;
    m_app = nullptr;
}

void LongJournalTamperTest::anUntouchedJournalVerifies()
{
    const JournalVerifier::Result result = JournalVerifier::Verify(connection(), kPlan);
    QVERIFY2(result.intact(), qPrintable(result.message));
    QCOMPARE(result.rows, kRows);
    QCOMPARE(result.head, JournalHead(m_app->db));
}

// Inside a transaction the rows it has written count, which only this connection sees.
void LongJournalTamperTest::anUntouchedJournalVerifiesInsideATransaction()
{
    // The appended row is not committed yet; the verifier counts it because it reads on this
    // connection, giving 779 rows.
    SqlTransaction transaction(connection());
    QVERIFY(transaction.isActive());
    QVERIFY(Journal::Append(connection(), QStringLiteral("收银员"), JournalEvent::ReceiptIssued, QStringLiteral("R0"),
                            QString()));
    const JournalVerifier::Result result = JournalVerifier::Verify(connection(), kPlan);
    QVERIFY2(result.intact(), qPrintable(result.message));
    QCOMPARE(result.rows, kRows + 1);
}

void LongJournalTamperTest::theFirstBadRowIsNamed_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<qint64>("badSeq");
    QTest::addColumn<QString>("message");
    using O = JournalVerifier::Result::Outcome;

    QTest::newRow("altered in the middle of a stripe")
        << QStringLiteral("update tb_Journal set Details = '实收金额：1' where Seq in (300, 600)") << int(O::Altered)
        << qint64(300) << QStringLiteral("第 300 条记录（%TIME% 收银员 开单 R300）被修改过");
    // The list covers the first row, both edges of the first stripe, the start of the second, the
    // last full stripe's end, the part stripe's start, and the last row.
    for (const int seq : {1, 64, 65, 128, 768, 769, kRows}) {
        QTest::addRow("altered at %d", seq)
            << QStringLiteral("update tb_Journal set UserName = '别人' where Seq = %1").arg(seq) << int(O::Altered)
            << qint64(seq) << QStringLiteral("第 %1 条记录（%TIME% 别人 开单 R%1）被修改过").arg(seq);
        QTest::addRow("removed at %d", seq)
            << QStringLiteral("delete from tb_Journal where Seq = %1").arg(seq) << int(O::Removed) << qint64(seq)
            << QStringLiteral("第 %1 条记录被删除").arg(seq);
    }
    // Seq 129 to 192 is exactly the third stripe, and its first number is named.
    QTest::newRow("a whole stripe removed") << QStringLiteral("delete from tb_Journal where Seq between 129 and 192")
                                            << int(O::Removed) << qint64(129) << QStringLiteral("第 129 条记录被删除");
    // Every row from 129 up is moved by 100000, far past the head. A true-hash row chained on row
    // 128 then fills the start of the third stripe.
    QTest::newRow("inserted with a true hash after a stripe, the rest numbered beyond the head")
        << QStringLiteral("update tb_Journal set Seq = Seq + 100000 where Seq >= 129;%FORGE129%") << int(O::Inserted)
        << qint64(129) << QStringLiteral("第 129 条记录（2019-03-11 10:00:00 某人 开单 X1）是后来插入的");
    QTest::newRow("appended after the head")
        << QStringLiteral("%FORGEEND%") << int(O::Inserted) << qint64(kRows + 1)
        << QStringLiteral("第 %1 条记录（2019-03-11 10:00:00 某人 开单 X1）是后来插入的").arg(kRows + 1);
}

void LongJournalTamperTest::theFirstBadRowIsNamed()
{
    QFETCH(QString, sql);
    QFETCH(int, outcome);
    QFETCH(qint64, badSeq);
    QFETCH(QString, message);

    // The time is read before the SQL runs. For the appended row at kRows + 1 no row exists yet,
    // so the value is empty and unused.
    const QString time =
        m_app->db.GetFirstColumn(QStringLiteral("select EventTime from tb_Journal where Seq = ?"), {{badSeq}, {}})
            .value(0);
    sql.replace(QStringLiteral("%FORGE129%"), ForgedRow(129, HashAt(m_app->db, 128)));
    sql.replace(QStringLiteral("%FORGEEND%"), ForgedRow(kRows + 1, HashAt(m_app->db, kRows)));
    QVERIFY(m_app->db.ExecSQL(sql));

    const JournalVerifier::Result result = JournalVerifier::Verify(connection(), kPlan);
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(result.badSeq, badSeq);
    message.replace(QStringLiteral("%TIME%"), time);
    QCOMPARE(result.message, QStringLiteral("操作日志核验失败：") + message);
}

// The journal window keeps the second connection between runs: a later 核验 reads what was
// written and altered since on it, a server that dropped it is connected to again, and closing the
// desk's connection drops it too.
void LongJournalTamperTest::aKeptSecondConnectionReadsWhatWasWrittenSince()
{
    JournalVerifier::ReadingPlan plan = kPlan;
    // The plan gets a holder for the spare connection, and the first Verify fills it.
    plan.secondConnection = &m_app->db.SpareConnection();
    QVERIFY(JournalVerifier::Verify(connection(), plan).intact());
    QVERIFY(*plan.secondConnection != nullptr);
    const DbConnection *kept = plan.secondConnection->get();

    QVERIFY(Journal::Append(connection(), QStringLiteral("收银员"), JournalEvent::ReceiptIssued, QStringLiteral("R0"),
                            QString()));
    JournalVerifier::Result result = JournalVerifier::Verify(connection(), plan);
    QVERIFY2(result.intact(), qPrintable(result.message));
    QCOMPARE(result.rows, kRows + 1);
    // The append made on the desk's connection is counted, and the same kept connection object is
    // reused.
    QCOMPARE(plan.secondConnection->get(), kept);

    // Only against a network server are every other backend of this database ended, the kept one
    // among them. Verify must still pass, and the holder is filled again.
    if (m_app->db.IsNetwork()) {
        const QStringList ended = m_app->db.GetFirstColumn(
            QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where pid <> pg_backend_pid() "
                           "and datname = current_database()"));
        QVERIFY(!ended.isEmpty());
        result = JournalVerifier::Verify(connection(), plan);
        QVERIFY2(result.intact(), qPrintable(result.message));
        QVERIFY(*plan.secondConnection != nullptr);
    }

    // A change made after the connection was kept is seen, and Seq 300 is named.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("update tb_Journal set Details = 'x' where Seq = 300")));
    result = JournalVerifier::Verify(connection(), plan);
    QCOMPARE(int(result.outcome), int(JournalVerifier::Result::Outcome::Altered));
    QCOMPARE(result.badSeq, qint64(300));

    // Closing the desk's connection also empties the spare holder.
    m_app->db.CloseConnection();
    QVERIFY(m_app->db.SpareConnection() == nullptr);
}

QTEST_GUILESS_MAIN(LongJournalTamperTest)
#include "LongJournalTamperTest.moc"
