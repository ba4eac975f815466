// The journal survives a killed program: a helper program saves receipts in a loop and is killed
// with SIGKILL at random moments; afterwards the chain verifies and every stored receipt has
// exactly one 开单 row, and no receipt that was not stored has one.

#include "TestProgramFolder.h"
#include "journal/JournalEvent.h"
#include "journal/JournalVerifier.h"
#include "storage/SqliteConnection.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

const QString kDay = QStringLiteral("2026-03-11");

// One run of the save loop; only complete "SAVED <number>" lines count (a line cut off by the
// kill was never reported to anybody).
class SaveLoop
{
public:
    explicit SaveLoop(const QString &programDir)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(SAVE_LOOP_PROGRAM), {programDir, QStringLiteral("100000"), kDay});
    }

    bool waitForSaves(int count)
    {
        while (saved.size() < count) {
            if (!process.waitForReadyRead(20000))
                return false;
            feed(process.readAllStandardOutput());
        }
        return true;
    }

    void kill()
    {
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished(20000);
        feed(process.readAllStandardOutput());
    }

    QProcess process;
    QStringList saved;

private:
    void feed(const QByteArray &data)
    {
        m_pending += data;
        for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(m_pending.left(end));
            m_pending.remove(0, end + 1);
            if (line.startsWith(QLatin1String("SAVED ")))
                saved.append(line.mid(6));
        }
    }
    QByteArray m_pending;
};

QStringList Column(SqliteConnection &connection, const QString &sql, const SqlArgs &args = {})
{
    QueryResult result;
    SqlError error;
    if (!connection.query(sql, args, result, &error))
        return {QStringLiteral("failed: ") + error.message};
    QStringList values;
    for (int i = 0; i < result.recordCount(); ++i)
        values.append(result.text(i, 0));
    return values;
}

} // namespace

class JournalCrashTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedSavesLeaveAVerifiedChainWithOneRowPerStoredReceipt();
};

void JournalCrashTest::killedSavesLeaveAVerifiedChainWithOneRowPerStoredReceipt()
{
    TestProgramFolder folder(TestProgramFolder::Encryption::Plain);
    QVERIFY(folder.isValid());
    QRandomGenerator random(QRandomGenerator::global()->generate());
    QStringList reported;
    qint64 journalRows = 0;
    for (int run = 0; run < 12; ++run) {
        const QString when = QStringLiteral("run %1").arg(run);
        SaveLoop loop(folder.dir());
        QVERIFY(loop.process.waitForStarted());
        // The kill lands at a random moment: at start-up, or after some saves, somewhere in a save.
        QVERIFY2(loop.waitForSaves(static_cast<int>(random.bounded(1, 7))), qPrintable(when));
        QThread::usleep(random.bounded(3000));
        loop.kill();
        reported += loop.saved;

        SqliteConnection connection;
        SqlError error;
        QVERIFY2(connection.open(folder.paths().databaseFile(), {}, SqliteConnection::OpenMode::Existing, &error),
                 qPrintable(error.message));
        const JournalVerifier::Result verified = JournalVerifier::Verify(connection);
        QVERIFY2(verified.intact(), qPrintable(when + QLatin1Char(' ') + verified.message));
        QVERIFY2(verified.rows >= journalRows, qPrintable(when)); // nothing written before was lost
        journalRows = verified.rows;

        const QStringList stored = Column(connection, QStringLiteral("select ReceiptNO from tb_ReceiptMain"));
        const QSet<QString> storedSet(stored.begin(), stored.end());
        for (const QString &number : reported)
            QVERIFY2(storedSet.contains(number), qPrintable(when + QStringLiteral(" lost ") + number));
        // Exactly one 开单 row per stored receipt, and none for a receipt that is not stored.
        const SqlArgs issued{{JournalEvent::ReceiptIssued}, {}};
        QCOMPARE(Column(connection,
                        QStringLiteral("select ReceiptNO from tb_Journal where Event = ? group by ReceiptNO "
                                       "having count(*) > 1"),
                        issued),
                 QStringList());
        const QStringList journaled =
            Column(connection, QStringLiteral("select ReceiptNO from tb_Journal where Event = ?"), issued);
        QCOMPARE(QSet<QString>(journaled.begin(), journaled.end()), storedSet);
        QCOMPARE(journaled.size(), stored.size());
    }
    QVERIFY(reported.size() >= 12);
}

QTEST_GUILESS_MAIN(JournalCrashTest)
#include "JournalCrashTest.moc"
