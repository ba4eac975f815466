/*
 * Tests RecycleBin's Restore and Purge against a database that init seeds with three receipts
 * (0001 and 0003 in the bin, 0002 listed) and four guest rows linked to them by receipt number.
 * Each test gets a RecycleBin from bin(), built on a MaintenanceCode whose clock lambda reads
 * m_now and whose prefix pairs are kPrefixes. It then checks both the returned Outcome and the
 * rows left behind. Purge needs the day's code and a yes from its question callback, and the
 * purge() helper always answers yes. A run of wrong codes locks purging even for a RecycleBin made
 * afresh, and the lock ends once m_now moves ten minutes ahead.
 */
#include "history/RecycleBin.h"
#include "AppFixture.h"

#include <QTest>

class RecycleBinTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void restoreReturnsOnlyCheckedReceiptsStillInTheBin();
    void nothingCheckedIsRefusedBeforeTheCode();
    void purgeChecksTheDailyCode_data();
    void purgeChecksTheDailyCode();
    void purgeRemovesTheGuestRowsOfExactlyThePurgedReceipts();
    void purgeLeavesGuestRowsOfANumberStillInUse();
    void purgeAsksNamingHowManyGoAndCountsThem();
    void wrongCodesInARowStopPurging();

private:
    // The bin's receipts as "number:IsDeleted" in id order, then the guest rows' receipt numbers.
    QStringList receipts();
    // Receipt numbers of the guest rows in ID order, one entry per row, so count(number) tells how
    // many guests a receipt still has.
    QStringList guestNumbers();
    // value(0) on an empty result gives an empty QString, so a number with no receipt row, such as
    // a purged one, yields an empty id.
    QString idOf(const QString &number);
    // Each call builds a new RecycleBin; a test that needs one object's failure count kept across
    // calls stores the result in a variable.
    RecycleBin bin();
    // Purges after answering yes to the question.
    RecycleBin::Outcome purge(const QStringList &ids, const QString &code);

    // Created in init and deleted in cleanup, so every test starts from the same seeded rows.
    AppFixture *m_app = nullptr;
    // Read by the MaintenanceCode clock at each check, so moving it forward changes which code is
    // right and when a lockout ends.
    QDateTime m_now;
};

namespace {
// A fixed moment keeps the expected codes independent of the real date.
const QDateTime kToday(QDate(2019, 3, 11), QTime(9, 30));
// Prefix pairs handed to MaintenanceCode together with the clock; the codes the data rows expect
// to pass are tied to these pairs and to kToday.
const std::array<MaintenanceCode::PrefixPair, 3> kPrefixes = {{
    {QStringLiteral("11"), QStringLiteral("22")},
    {QStringLiteral("33"), QStringLiteral("44")},
    {QStringLiteral("55"), QStringLiteral("66")},
}};
// The code the purge data treats as right for kToday with kPrefixes.
const QString kRightCode = QStringLiteral("22113091");
} // namespace

void RecycleBinTest::init()
{
    m_app = new AppFixture;
    // Reset on every test so that a clock advanced by the lockout test does not carry over.
    m_now = kToday;
    // 0001 and 0003 are in the bin, 0002 is listed; each has guest rows.
    QVERIFY(m_app->db.ExecSQL(
        QStringLiteral("insert into tb_ReceiptMain (Status, ReceiptNO, IsDeleted, DeleteTime, Deleter) values "
                       "('有效', '0001', 1, '2019-03-10 10:00:00', '经理'),"
                       "('作废', '0002', null, null, null),"
                       "('有效', '0003', 1, '2019-03-10 11:00:00', '经理');"
                       "insert into tb_ReceiptDetail (ReceiptNO, Name) values "
                       "('0001', '甲'), ('0001', '乙'), ('0002', '丙'), ('0003', '丁')")));
}

void RecycleBinTest::cleanup()
{
    delete m_app;
}

RecycleBin RecycleBinTest::bin()
{
    // The lambda captures this rather than a copy of the time, so the code is judged against m_now
    // at the moment Purge runs.
    return RecycleBin(m_app->db, MaintenanceCode([this] { return m_now; }, kPrefixes));
}

RecycleBin::Outcome RecycleBinTest::purge(const QStringList &ids, const QString &code)
{
    // Answering yes to every question leaves the Outcome to depend only on the code, the checked
    // ids and what is in the bin.
    return bin().Purge(ids, code, [](int) { return true; });
}

QStringList RecycleBinTest::receipts()
{
    // A listed receipt reads "0002:" because IsDeleted, DeleteTime and Deleter are null and become
    // empty text; a binned one reads e.g. "0001:12019-03-10 10:00:00经理".
    return m_app->db.GetFirstColumn(
        QStringLiteral("select ReceiptNO || ':' || IfNull(cast(IsDeleted as text), '') || IfNull(DeleteTime, '') || "
                       "IfNull(Deleter, '') from tb_ReceiptMain order by id"));
}

QStringList RecycleBinTest::guestNumbers()
{
    return m_app->db.GetFirstColumn(QStringLiteral("select ReceiptNO from tb_ReceiptDetail order by ID"));
}

QString RecycleBinTest::idOf(const QString &number)
{
    return m_app->db.GetFirstColumn(QStringLiteral("select id from tb_ReceiptMain where ReceiptNO = ?"), {{number}, {}})
        .value(0);
}

void RecycleBinTest::restoreReturnsOnlyCheckedReceiptsStillInTheBin()
{
    // 0002 was checked in a stale bin but is already listed: it is left alone.
    QCOMPARE(bin().Restore({idOf(QStringLiteral("0003")), idOf(QStringLiteral("0002"))}), RecycleBin::Outcome::Done);
    // 0003 lost all three bin fields, not only IsDeleted, while 0001 stays in the bin untouched.
    QCOMPARE(receipts(), QStringList({QStringLiteral("0001:12019-03-10 10:00:00经理"), QStringLiteral("0002:"),
                                      QStringLiteral("0003:")}));
    // Nothing checked is still in the bin any more.
    QCOMPARE(bin().Restore({idOf(QStringLiteral("0003"))}), RecycleBin::Outcome::Unchanged);
    // Neither Done nor Unchanged puts up a prompt from Restore itself.
    QVERIFY(m_app->prompter.shown().isEmpty());
}

void RecycleBinTest::nothingCheckedIsRefusedBeforeTheCode()
{
    // An empty selection gives NothingChecked whatever the code, right or wrong, and nothing is
    // removed.
    QCOMPARE(bin().Restore({}), RecycleBin::Outcome::NothingChecked);
    QCOMPARE(purge({}, kRightCode), RecycleBin::Outcome::NothingChecked);
    QCOMPARE(purge({}, QStringLiteral("wrong")), RecycleBin::Outcome::NothingChecked);
    QCOMPARE(receipts().size(), 3);
}

void RecycleBinTest::purgeChecksTheDailyCode_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("purged");
    // Blanks around the code are ignored, but blanks inside it, a shorter piece or two codes
    // joined are all refused, so the whole trimmed text must match.
    QTest::newRow("right") << kRightCode << true;
    QTest::newRow("other form") << "11113091" << true;
    QTest::newRow("blank-padded") << "  22113091\t " << true;
    QTest::newRow("blanks inside") << "2211 3091" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blanks only") << "   " << false;
    QTest::newRow("yesterday") << "55013091" << false;
    QTest::newRow("part") << "113091" << false;
    QTest::newRow("joined") << "1111309122113091" << false;
}

void RecycleBinTest::purgeChecksTheDailyCode()
{
    QFETCH(QString, code);
    QFETCH(bool, purged);
    // Only 0001 is checked: on success its receipt row and both guest rows go; on refusal all
    // three receipts and both guests stay.
    const RecycleBin::Outcome outcome = purge({idOf(QStringLiteral("0001"))}, code);
    QCOMPARE(outcome, purged ? RecycleBin::Outcome::Done : RecycleBin::Outcome::WrongCode);
    QCOMPARE(receipts().size(), purged ? 2 : 3);
    QCOMPARE(guestNumbers().count(QStringLiteral("0001")), purged ? 0 : 2);
}

void RecycleBinTest::purgeRemovesTheGuestRowsOfExactlyThePurgedReceipts()
{
    // 0002 is checked in a stale view but no longer in the bin: neither it nor its guests go.
    QCOMPARE(purge({idOf(QStringLiteral("0001")), idOf(QStringLiteral("0002"))}, kRightCode),
             RecycleBin::Outcome::Done);
    // Only 0001 went; the stale check on the listed 0002 removed nothing.
    QCOMPARE(receipts(), QStringList({QStringLiteral("0002:"), QStringLiteral("0003:12019-03-10 11:00:00经理")}));
    // The two 0001 guest rows are gone, while those of 0002 and of the still-binned 0003 stay.
    QCOMPARE(guestNumbers(), QStringList({QStringLiteral("0002"), QStringLiteral("0003")}));
    // A purged receipt cannot be restored.
    QCOMPARE(bin().Restore({idOf(QStringLiteral("0001"))}), RecycleBin::Outcome::Unchanged);
}

void RecycleBinTest::purgeLeavesGuestRowsOfANumberStillInUse()
{
    // Guest rows are linked by number only: while a listed receipt holds the same number as a purged
    // one, their shared guest rows stay.
    if (AppFixture::OnServer())
        QSKIP("the server keeps receipt numbers unique: no two receipts share one there");
    // The listed receipt takes the number 0003, so a listed and a binned receipt now share it,
    // while the old 0002 guest row keeps its number.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("update tb_ReceiptMain set ReceiptNO = '0003' where ReceiptNO = '0002'")));
    // Of the two rows numbered 0003, only the binned one is picked.
    const QString binnedId =
        m_app->db
            .GetFirstColumn(QStringLiteral("select id from tb_ReceiptMain where IsDeleted = 1 and ReceiptNO = '0003'"))
            .value(0);
    QCOMPARE(purge({binnedId}, kRightCode), RecycleBin::Outcome::Done);
    // Left are the binned 0001 and the listed receipt now numbered 0003.
    QCOMPARE(receipts(), QStringList({QStringLiteral("0001:12019-03-10 10:00:00经理"), QStringLiteral("0003:")}));
    // The single 0003 guest row survives because a listed receipt still holds that number.
    QCOMPARE(guestNumbers().count(QStringLiteral("0003")), 1);
}

void RecycleBinTest::purgeAsksNamingHowManyGoAndCountsThem()
{
    // Three checked, but 0002 is no longer in the bin: two go.
    const QStringList checked = {idOf(QStringLiteral("0001")), idOf(QStringLiteral("0002")),
                                 idOf(QStringLiteral("0003"))};
    QList<int> asked;
    int purged = -1;
    const QStringList before = receipts();
    // With three ids checked, the question callback answers no.
    QCOMPARE(bin().Purge(
                 checked, kRightCode,
                 [&asked](int count) {
                     asked.append(count);
                     return false;
                 },
                 &purged),
             RecycleBin::Outcome::Cancelled);
    // The callback was asked once, with 2: the count of checked ids still in the bin, not of ids
    // checked.
    QCOMPARE(asked, QList<int>{2});
    // The optional count parameter is written with 0 when the question is declined.
    QCOMPARE(purged, 0);
    QCOMPARE(receipts(), before);
    QCOMPARE(guestNumbers().size(), 4);

    // Wrong code or nothing in the bin: no question.
    QCOMPARE(bin().Purge(checked, QStringLiteral("55013091"),
                         [&asked](int count) {
                             asked.append(count);
                             return true;
                         }),
             RecycleBin::Outcome::WrongCode);
    QCOMPARE(bin().Purge({idOf(QStringLiteral("0002"))}, kRightCode,
                         [&asked](int count) {
                             asked.append(count);
                             return true;
                         }),
             RecycleBin::Outcome::Unchanged);
    // Still one question: a wrong code and a selection with nothing in the bin both return before
    // asking.
    QCOMPARE(asked.size(), 1);

    QCOMPARE(bin().Purge(
                 checked, kRightCode,
                 [&asked](int count) {
                     asked.append(count);
                     return true;
                 },
                 &purged),
             RecycleBin::Outcome::Done);
    QCOMPARE(asked, QList<int>({2, 2}));
    QCOMPARE(purged, 2);
    // After 0001 and 0003 are purged, only the listed 0002 remains.
    QCOMPARE(receipts(), QStringList(QStringLiteral("0002:")));
    QCOMPARE(RecycleBin::ConfirmPurgeText(2), QStringLiteral("将彻底删除2张单据，无法恢复，是否继续？"));
    QCOMPARE(RecycleBin::PurgedText(2), QStringLiteral("已彻底删除2张单据"));

    // Restoring counts the same way.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("update tb_ReceiptMain set IsDeleted = 1")));
    int restored = -1;
    // "999" matches no receipt, so it is not counted and restored becomes 1.
    QCOMPARE(bin().Restore({idOf(QStringLiteral("0002")), QStringLiteral("999")}, &restored),
             RecycleBin::Outcome::Done);
    QCOMPARE(restored, 1);
    QCOMPARE(RecycleBin::RestoredText(1), QStringLiteral("已恢复1张单据"));
    // The wording comes from the static ...Text functions; Purge and Restore showed no prompt.
    QVERIFY(m_app->prompter.shown().isEmpty());
}

void RecycleBinTest::wrongCodesInARowStopPurging()
{
    const QStringList checked = {idOf(QStringLiteral("0001"))};
    // One object is kept through the loop so the failures are counted in a row.
    RecycleBin recycleBin = bin();
    // Runs MaxFailures − 1 times with a different wrong code each time ("111", "112", …), each
    // giving WrongCode; the next wrong one gives LockedOut.
    for (int i = 1; i < MaintenanceCodeGuard::MaxFailures; ++i)
        QCOMPARE(recycleBin.Purge(checked, QStringLiteral("11%1").arg(i), [](int) { return true; }),
                 RecycleBin::Outcome::WrongCode);
    QCOMPARE(recycleBin.Purge(checked, QStringLiteral("wrong"), [](int) { return true; }),
             RecycleBin::Outcome::LockedOut);
    QCOMPARE(recycleBin.LockedOutText(), QStringLiteral("密码错误次数过多，请10分钟后再试"));
    // Refused with the right code too, also by a bin made afresh (a window opened again).
    QCOMPARE(purge(checked, kRightCode), RecycleBin::Outcome::LockedOut);
    // None of the refused attempts removed a receipt.
    QCOMPARE(receipts().size(), 3);
    // Ten minutes on, as the lockout text says, the right code purges again.
    m_now = m_now.addSecs(10 * 60);
    QCOMPARE(purge(checked, kRightCode), RecycleBin::Outcome::Done);
    QCOMPARE(receipts().size(), 2);
}

QTEST_GUILESS_MAIN(RecycleBinTest)
#include "RecycleBinTest.moc"
