/*
 * Checks the daily maintenance code and the guard around it. MaintenanceCode takes a clock and
 * three prefix pairs. For a day it builds two forms: a prefix from the pair picked by the digit
 * sum of the reversed yyMMdd date, followed by that reversed date. Accepts compares typed text
 * with the forms of the clock's current day. MaintenanceCodeGuard wraps a code and a database,
 * keeps the run of wrong tries and the lock-out end in tb_MaintenanceAttempts, and refuses every
 * try for ten minutes once the run reaches MaxFailures. The guard tests drive the clock through a
 * local QDateTime captured by reference, so changing that variable moves the guard's idea of now.
 */
#include "app/MaintenanceCode.h"
#include "AppFixture.h"
#include "storage/Schema.h"

#include <QTest>

// QTest runs each slot in turn. Each _data slot fills a table of rows, and the slot of the same
// name without the suffix runs once per row, reading the columns with QFETCH.
class MaintenanceCodeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formsFollowTheReversedDate_data();
    void formsFollowTheReversedDate();
    void acceptsOnlyTodaysFormsExactly_data();
    void acceptsOnlyTodaysFormsExactly();
    void changesAtLocalMidnight();

    void wrongCodesInARowRefuseTriesForTenMinutes_data();
    void wrongCodesInARowRefuseTriesForTenMinutes();
    void aLockOutOutlivesARestartAndKeepsNothingTyped();
    void olderFilesGetTheCountOnOpening();
};

namespace {

// The pairs are indexed by the digit sum of the reversed date modulo 3: remainder 0 picks the
// first pair, 1 the second and 2 the third. Short, distinct prefixes keep the expected codes easy
// to read in the rows below.
const std::array<MaintenanceCode::PrefixPair, 3> kPrefixes = {{
    {QStringLiteral("11"), QStringLiteral("22")},
    {QStringLiteral("33"), QStringLiteral("44")},
    {QStringLiteral("55"), QStringLiteral("66")},
}};

// Builds a code whose clock always returns moment. The lambda holds its own copy, so the code
// stays usable after the caller's variable is gone.
MaintenanceCode At(const QDateTime &moment)
{
    return MaintenanceCode([moment] { return moment; }, kPrefixes);
}

// The fixed moment for every test that only needs a current day. Its forms, 11113091 and 22113091,
// are the accepted codes in the rows and guard tests below.
const QDateTime kNoon(QDate(2019, 3, 11), QTime(12, 0));

} // namespace

void MaintenanceCodeTest::formsFollowTheReversedDate_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // 190311 reversed is 113091, digit sum 15: remainder 0, the first pair.
    QTest::newRow("sum 15") << QDate(2019, 3, 11) << "11113091"
                            << "22113091";
    // 190312 -> 213091, sum 16: remainder 1.
    QTest::newRow("sum 16") << QDate(2019, 3, 12) << "33213091"
                            << "44213091";
    // 191231 -> 132191, sum 17: remainder 2.
    QTest::newRow("sum 17") << QDate(2019, 12, 31) << "55132191"
                            << "66132191";
    // 200101 -> 101002, sum 4: remainder 1; leading zeros of the day stay.
    QTest::newRow("zeros") << QDate(2020, 1, 1) << "33101002"
                           << "44101002";
}

void MaintenanceCodeTest::formsFollowTheReversedDate()
{
    QFETCH(QDate, day);
    QFETCH(QString, first);
    QFETCH(QString, second);
    // FormsFor takes the day as an argument, and rows with different days give different results
    // under the same noon clock, so the day column alone decides the forms.
    const auto forms = At(kNoon).FormsFor(day);
    QCOMPARE(forms[0], first);
    QCOMPARE(forms[1], second);
}

void MaintenanceCodeTest::acceptsOnlyTodaysFormsExactly_data()
{
    QTest::addColumn<QString>("entered");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("first form") << "11113091" << true;
    QTest::newRow("second form") << "22113091" << true;
    // 33 is the first prefix of the second pair, which belongs to days whose digit sum leaves
    // remainder 1, not to today's sum of 15.
    QTest::newRow("other pair's prefix") << "33113091" << false;
    // A sum of 14 leaves remainder 2, which picks the third pair, so 55013091 and 66013091 are the
    // real forms for 2019-03-10. They are refused only because the clock says 2019-03-11.
    QTest::newRow("yesterday") << "55013091" << false; // 190310 -> 013091, sum 14
    QTest::newRow("yesterday second") << "66013091" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("one character") << "1" << false;
    QTest::newRow("date part only") << "113091" << false;
    QTest::newRow("prefix only") << "11" << false;
    QTest::newRow("truncated") << "1111309" << false;
    // Both 16-character rows begin with a valid form, so acceptance must be an exact match of the
    // whole string, not a prefix or substring test.
    QTest::newRow("both forms joined") << "1111309122113091" << false;
    QTest::newRow("form repeated") << "1111309111113091" << false;
    QTest::newRow("blank-padded") << " 11113091 " << false; // trimming is the caller's choice
    // Full-width digits look the same on screen but are different characters, and they are not
    // turned into ASCII digits before the compare.
    QTest::newRow("full-width digits") << "１１１１３０９１" << false;
}

void MaintenanceCodeTest::acceptsOnlyTodaysFormsExactly()
{
    QFETCH(QString, entered);
    QFETCH(bool, accepted);
    QCOMPARE(At(kNoon).Accepts(entered), accepted);
}

// The day comes from the clock's local date. The first and last second of the 11th both accept its
// form, while the first second of the 12th accepts only that day's form: 44213091, the second form
// of the second pair.
void MaintenanceCodeTest::changesAtLocalMidnight()
{
    const QString today = QStringLiteral("11113091");
    QVERIFY(At(QDateTime(QDate(2019, 3, 11), QTime(0, 0))).Accepts(today));
    QVERIFY(At(QDateTime(QDate(2019, 3, 11), QTime(23, 59, 59))).Accepts(today));
    QVERIFY(!At(QDateTime(QDate(2019, 3, 12), QTime(0, 0))).Accepts(today));
    QVERIFY(At(QDateTime(QDate(2019, 3, 12), QTime(0, 0))).Accepts(QStringLiteral("44213091")));
}

void MaintenanceCodeTest::wrongCodesInARowRefuseTriesForTenMinutes_data()
{
    // Each step is a try: "R" today's code, "W" a wrong one, "E" nothing typed; or "+N" / "-N": the
    // clock moves N seconds. The results, one letter per try: Accepted, Wrong, Locked out.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("results");
    QTest::addColumn<int>("minutesLeft"); // after the last try

    // The fifth wrong code already answers L, and the right code after it is refused too, so the
    // full 10 minutes are left.
    QTest::newRow("the fifth wrong code locks out, the right one too") << "W W W W W R"
                                                                       << "WWWWLL" << 10;
    // Four wrong codes and then today's code end the run, so four more wrong codes leave it one
    // short of a lock-out.
    QTest::newRow("a right code ends the run") << "W W W W R W W W W"
                                               << "WWWWAWWWW" << 0;
    // The two empty entries answer W but do not add to the run. The fifth non-empty wrong code,
    // which is the seventh try, is the one that locks.
    QTest::newRow("nothing typed is no try") << "W W E E W W W"
                                             << "WWWWWWL" << 10;
    // The lock starts at noon and ends 600 seconds later. The try at +1 is refused, and at +540
    // there are 60 seconds left, which reads as 1 minute.
    QTest::newRow("minutes left round up") << "W W W W W +1 R +539 R"
                                           << "WWWWLLL" << 1;
    // The lock ends exactly 600 seconds after the fifth wrong code: a try 599 seconds later is
    // still refused, and one at 600 seconds is accepted.
    QTest::newRow("ten minutes later tries are taken again") << "W W W W W +599 R +1 R"
                                                             << "WWWWLLA" << 0;
    // The run starts again after the lock ends. Four more wrong codes answer W, the fifth locks
    // again, and a fresh 10 minutes remain.
    QTest::newRow("after a lock-out, five more tries") << "W W W W W +600 W W W W W R"
                                                       << "WWWWLWWWWLL" << 10;
    // After the clock goes back an hour, the right code is still refused. A further 600 seconds,
    // which leaves the clock 50 minutes before the lock began, is enough for the code to be
    // accepted.
    QTest::newRow("a clock set back does not lengthen it") << "W W W W W -3600 R +600 R"
                                                           << "WWWWLLA" << 0;
}

// Each row replays its steps through one guard on a fresh AppFixture database, adds one letter per
// try, and compares the letters with the row's results.
void MaintenanceCodeTest::wrongCodesInARowRefuseTriesForTenMinutes()
{
    QFETCH(QString, steps);
    QFETCH(QString, results);
    QFETCH(int, minutesLeft);
    AppFixture app;
    QDateTime now = kNoon;
    // The clock lambda captures now by reference, so the +N and -N steps below change the time the
    // guard reads.
    MaintenanceCodeGuard guard(app.db, MaintenanceCode([&now] { return now; }, kPrefixes));

    QString seen;
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        if (step.startsWith(QLatin1Char('+')) || step.startsWith(QLatin1Char('-'))) {
            // toLongLong accepts the leading sign, so +539 adds seconds and -3600 subtracts them.
            now = now.addSecs(step.toLongLong());
            continue;
        }
        // W uses today's date part with the prefix 99, which is in no pair, so it is always wrong.
        // E maps to an empty string.
        const QString entered = step == QLatin1String("R")   ? QStringLiteral("11113091")
                                : step == QLatin1String("W") ? QStringLiteral("99113091")
                                                             : QString();
        switch (guard.Check(entered)) {
        case MaintenanceCodeGuard::Result::Accepted:
            seen += QLatin1Char('A');
            break;
        case MaintenanceCodeGuard::Result::Wrong:
            seen += QLatin1Char('W');
            break;
        case MaintenanceCodeGuard::Result::LockedOut:
            seen += QLatin1Char('L');
            break;
        // No expected string contains U. If the guard ever returns Unavailable, the compare below
        // fails and shows a U in that place.
        case MaintenanceCodeGuard::Result::Unavailable:
            seen += QLatin1Char('U');
            break;
        }
    }
    QCOMPARE(seen, results);
    // MinutesLeft is compared only while the guard is locked out. For rows that end unlocked, only
    // LockedOut() being false is checked.
    QCOMPARE(guard.LockedOut(), minutesLeft > 0);
    if (minutesLeft > 0)
        QCOMPARE(guard.MinutesLeft(), minutesLeft);
    // The guard reports only through its return value, so none of these runs may show a message
    // through the fixture's prompter.
    QVERIFY(app.prompter.shown().isEmpty());
}

void MaintenanceCodeTest::aLockOutOutlivesARestartAndKeepsNothingTyped()
{
    AppFixture app;
    // Five wrong codes, several close to today's 11113091: today's prefix with another date, or
    // another pair's prefix with today's date. The stored row is searched for each one below.
    const QStringList wrong = {QStringLiteral("22113090"), QStringLiteral("33113091"), QStringLiteral("12345678"),
                               QStringLiteral("44113091"), QStringLiteral("55113091")};
    {
        MaintenanceCodeGuard guard(app.db, At(kNoon));
        for (const QString &code : wrong)
            guard.Check(code);
        QVERIFY(guard.LockedOut());
    }
    // The first guard is gone and its connection closed, so whatever is still known about the
    // lock-out has to come from the file.
    app.db.CloseConnection();

    // As after a restart: another connection to the same file.
    ScriptedPrompter prompter;
    ADOHelper reopened(app.folder.paths().databaseFile(), prompter);
    // Two minutes after the lock began, 600 minus 120 seconds remain, which reads as 8 minutes.
    MaintenanceCodeGuard guard(reopened, At(kNoon.addSecs(120)));
    QVERIFY(guard.LockedOut());
    QCOMPARE(guard.MinutesLeft(), 8);
    QCOMPARE(MaintenanceCodeGuard::LockedOutText(guard.MinutesLeft()),
             QStringLiteral("密码错误次数过多，请8分钟后再试"));
    // Even today's right code is refused while the stored lock-out lasts.
    QCOMPARE(guard.Check(QStringLiteral("11113091")), MaintenanceCodeGuard::Result::LockedOut);

    // Only the count and the end of the lock-out are kept, never what was typed.
    QueryResult kept;
    QVERIFY(reopened.GetQuery(kept, QStringLiteral("select * from tb_MaintenanceAttempts")));
    // The table has exactly these three columns and a single row holding the count and the
    // lock-out end.
    QCOMPARE(kept.fieldNames(),
             QStringList({QStringLiteral("Id"), QStringLiteral("Failures"), QStringLiteral("LockedUntil")}));
    QCOMPARE(kept.recordCount(), 1);
    // Every column of the single row is searched for every code that was typed.
    for (int column = 0; column < kept.fieldCount(); ++column) {
        for (const QString &code : wrong)
            QVERIFY(!kept.text(0, column).contains(code));
    }
    QVERIFY(prompter.shown().isEmpty());
}

void MaintenanceCodeTest::olderFilesGetTheCountOnOpening()
{
    AppFixture app;
    // Dropping the table makes the file look like one written before the attempt count existed,
    // and the sqlite_master query confirms the table is gone.
    app.db.ExecSQL(QStringLiteral("drop table tb_MaintenanceAttempts"));
    QCOMPARE(app.db.GetFirstColumn(QStringLiteral("select count(*) from sqlite_master where name = ?"),
                                   {{Table::MaintenanceAttempts}, {}}),
             QStringList(QStringLiteral("0")));
    app.db.CloseConnection(); // the next statement opens the file again, as the program does

    // The guard is built on the reopened file, which must have the table again for the counting
    // below to work.
    MaintenanceCodeGuard guard(app.db, At(kNoon));
    // MaxFailures - 1 wrong codes answer Wrong and the next one answers LockedOut, so counting
    // works on a file that started without the table.
    for (int i = 0; i < MaintenanceCodeGuard::MaxFailures - 1; ++i)
        QCOMPARE(guard.Check(QStringLiteral("00000000")), MaintenanceCodeGuard::Result::Wrong);
    QCOMPARE(guard.Check(QStringLiteral("00000000")), MaintenanceCodeGuard::Result::LockedOut);
    QVERIFY(app.prompter.shown().isEmpty());
}

QTEST_GUILESS_MAIN(MaintenanceCodeTest)
#include "MaintenanceCodeTest.moc"
