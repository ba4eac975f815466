/*
 * Tests ReceiptNumbering against a fresh AppFixture database for each test function, with cleanup
 * failing any test that leaves a prompt shown and not cleared. Each test shapes the single
 * tb_ReceiptNO row through setScheme or raw SQL and builds a ReceiptNumbering whose clock lambda
 * returns m_now, so date parts are fixed. It then draws with GetNewReceiptNO and reads the row
 * back through storedState. Cases cover padding and restart rules, numbers already taken in
 * tb_ReceiptMain, date pattern formatting, unreadable or damaged schemes, a lock held by another
 * program, and the limits on the counter width.
 */
#include "receipts/ReceiptNumbering.h"
#include "AppFixture.h"
#include "DataFileFaults.h"
#include "storage/DatabaseKey.h"
#include "storage/SqliteConnection.h"

#include <QTest>

class ReceiptNumberingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void deliveredSchemeGivesDateAndCounter();
    void draws_data();
    void draws();
    void takenNumbersAreSkippedWhereverTheReceiptIs();
    void overflowingCounterIsWrittenWholeAndWidensNextTime();
    void twoDrawsInARowGiveTheSameNumber();
    void datePatterns_data();
    void datePatterns();
    void unreadableSchemeDrawsNothingAndStoresNothing();
    void damagedRowDrawsNothingUntilTheNumberingWindowSavesIt_data();
    void damagedRowDrawsNothingUntilTheNumberingWindowSavesIt();
    void lockedFileIsNoDamage();
    void widthIsLimited_data();
    void widthIsLimited();

private:
    void setScheme(const QString &prefix, const QString &pattern, int width, bool overAgain, int day, int counter);
    QVariantList storedState();
    void addReceipt(const QString &number, const QString &extraColumns = {}, const QString &extraValues = {});

    AppFixture *m_app = nullptr;
    // Fixed clock for every draw: 2019-03-11 14:05:09.045, so "yyyyMMdd" gives "20190311" and the
    // millisecond part "ZZZ" gives "045".
    QDateTime m_now = QDateTime(QDate(2019, 3, 11), QTime(14, 5, 9, 45));
};

void ReceiptNumberingTest::init()
{
    // A new fixture per test function, so each test starts from the delivered numbering row and
    // empty receipt tables.
    m_app = new AppFixture;
}

void ReceiptNumberingTest::cleanup()
{
    // Tests that expect a prompt count it and call prompter.clear() first; any other prompt fails
    // here.
    QVERIFY(m_app->prompter.shown().isEmpty());
    delete m_app;
}

void ReceiptNumberingTest::setScheme(const QString &prefix, const QString &pattern, int width, bool overAgain, int day,
                                     int counter)
{
    // OverAgain is stored as -1 for true and 0 for false; the update has no where clause, so it
    // rewrites whatever rows the table holds, and the tests keep exactly one.
    QVERIFY(m_app->db.UpdateSQL(QStringLiteral("update tb_ReceiptNO set CustomText = ?, FormatDate = ?, NumLong = ?, "
                                               "OverAgain = ?, CurrDay = ?, CurrNum = ?"),
                                {{prefix, pattern, width, overAgain ? -1 : 0, day, counter}, {}}));
}

// Reads width, day and counter from the first row, as a QVariantList so whole states compare in
// one QCOMPARE.
QVariantList ReceiptNumberingTest::storedState()
{
    QueryResult query;
    m_app->db.GetQuery(query, QStringLiteral("select NumLong, CurrDay, CurrNum from tb_ReceiptNO"));
    return {query.value(0, 0), query.value(0, 1), query.value(0, 2)};
}

void ReceiptNumberingTest::addReceipt(const QString &number, const QString &extraColumns, const QString &extraValues)
{
    // Extra columns and values are pasted in verbatim for Status or IsDeleted, while the number
    // itself is bound as a parameter, so a number with a quote such as O'05 goes in as plain data.
    QVERIFY(m_app->db.InsertSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO") + extraColumns +
                                    QStringLiteral(") values (?") + extraValues + QLatin1Char(')'),
                                {{number}, {}}));
}

void ReceiptNumberingTest::deliveredSchemeGivesDateAndCounter()
{
    ReceiptNumbering numbering(m_app->db, m_app->state.ReceiptNo, [this] { return m_now; });
    // Delivered scheme: "20190311" from the date pattern plus the counter padded to width 4,
    // giving "201903110001"; the stored day becomes 20190311 and the counter 1.
    QCOMPARE(numbering.GetNewReceiptNO(), QStringLiteral("201903110001"));
    QCOMPARE(storedState(), QVariantList({4, 20190311, 1}));
    // The draw also leaves the scheme it read in m_app->state.ReceiptNo.
    QCOMPARE(m_app->state.ReceiptNo.FormatDate, QStringLiteral("yyyyMMdd"));
}

void ReceiptNumberingTest::draws_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("overAgain");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("counter");
    QTest::addColumn<QString>("number");
    // The expected row after the draw, in the order storedState returns it.
    QTest::addColumn<QVariantList>("stored"); // NumLong, CurrDay, CurrNum

    // Prefix "A", no date, width 5, counter 7 gives "A" + "00007". The stored counter is the
    // number drawn, not advanced past it, and CurrDay still becomes today.
    QTest::newRow("prefix, no pattern") << "A"
                                        << "" << 5 << false << 20190311 << 7 << "A00007"
                                        << QVariantList{5, 20190311, 7};
    // Counter 12345 is wider than width 4 and is written whole, not cut, and the stored width
    // grows to 5 to match.
    QTest::newRow("counter wider than the width")
        << ""
        << "" << 4 << false << 20190311 << 12345 << "12345" << QVariantList{5, 20190311, 12345};
    // OverAgain with stored day 20190310, before today 20190311: the counter restarts at 1, giving
    // "190311" + "001".
    QTest::newRow("daily restart") << ""
                                   << "yyMMdd" << 3 << true << 20190310 << 57 << "190311001"
                                   << QVariantList{3, 20190311, 1};
    // Without OverAgain the counter 57 carries over the day change, though CurrDay is still moved
    // to today.
    QTest::newRow("no restart, day still moves on")
        << ""
        << "yyMMdd" << 3 << false << 20190310 << 57 << "190311057" << QVariantList{3, 20190311, 57};
    // OverAgain but the stored day is today: counter 8 is kept, giving "08".
    QTest::newRow("restart only on a later day")
        << ""
        << "" << 2 << true << 20190311 << 8 << "08" << QVariantList{2, 20190311, 8};
    // A pattern of three blanks gives no date text at all: "N" + "03"; day 0 is replaced by today.
    QTest::newRow("pattern of blanks") << "N"
                                       << "   " << 2 << false << 0 << 3 << "N03" << QVariantList{2, 20190311, 3};
    // A leading blank in front of a real pattern is kept: "N" + " " + "20190311" + "03".
    QTest::newRow("blank before the date")
        << "N"
        << " yyyyMMdd" << 2 << false << 0 << 3 << "N 2019031103" << QVariantList{2, 20190311, 3};
}

void ReceiptNumberingTest::draws()
{
    QFETCH(QString, prefix);
    QFETCH(QString, pattern);
    QFETCH(int, width);
    QFETCH(bool, overAgain);
    QFETCH(int, day);
    QFETCH(int, counter);
    QFETCH(QString, number);
    QFETCH(QVariantList, stored);
    // The row is written before the numbering object is built.
    setScheme(prefix, pattern, width, overAgain, day, counter);
    ReceiptNumbering numbering(m_app->db, m_app->state.ReceiptNo, [this] { return m_now; });
    QCOMPARE(numbering.GetNewReceiptNO(), number);
    QCOMPARE(storedState(), stored);
}

void ReceiptNumberingTest::takenNumbersAreSkippedWhereverTheReceiptIs()
{
    // Prefix R, width 2, counter 1: the first candidate is R01.
    setScheme(QStringLiteral("R"), QString(), 2, false, 0, 1);
    addReceipt(QStringLiteral("R01"));
    // A receipt with Status set, or flagged by IsDeleted, still holds its number, so the draw
    // walks R01, R02, R03 to R04 and stores counter 4.
    addReceipt(QStringLiteral("R02"), QStringLiteral(", Status"), QStringLiteral(", '作废'"));
    addReceipt(QStringLiteral("R03"), QStringLiteral(", IsDeleted"), QStringLiteral(", 1"));
    addReceipt(QStringLiteral("O'05")); // numbers are data, whatever they hold
    ReceiptNumbering numbering(m_app->db, m_app->state.ReceiptNo, [this] { return m_now; });
    QCOMPARE(numbering.GetNewReceiptNO(), QStringLiteral("R04"));
    QCOMPARE(storedState().at(2), QVariant(4));
    // ReceiptNOExists matches the exact text, quote included.
    QVERIFY(numbering.ReceiptNOExists(QStringLiteral("O'05")));
    // Matching is case sensitive: R01 exists but "r01" is not found.
    QVERIFY(!numbering.ReceiptNOExists(QStringLiteral("r01")));
}

void ReceiptNumberingTest::overflowingCounterIsWrittenWholeAndWidensNextTime()
{
    // Width 4 with counter 9999, and 9999 already taken.
    setScheme(QString(), QString(), 4, false, 0, 9999);
    addReceipt(QStringLiteral("9999"));
    ReceiptNumbering numbering(m_app->db, m_app->state.ReceiptNo, [this] { return m_now; });
    // The next free number 10000 is written whole in five digits.
    QCOMPARE(numbering.GetNewReceiptNO(), QStringLiteral("10000"));
    // This draw stores counter 10000 but leaves the width at 4.
    QCOMPARE(storedState(), QVariantList({4, 20190311, 10000}));
    // Nothing used 10000, so it is drawn again, and this draw, starting from a counter wider than
    // the width, widens the stored width to 5.
    QCOMPARE(numbering.GetNewReceiptNO(), QStringLiteral("10000"));
    QCOMPARE(storedState().at(0), QVariant(5));
}

void ReceiptNumberingTest::twoDrawsInARowGiveTheSameNumber()
{
    ReceiptNumbering numbering(m_app->db, m_app->state.ReceiptNo, [this] { return m_now; });
    // Drawing reserves nothing: the same number comes back until a receipt carries it.
    const QString first = numbering.GetNewReceiptNO();
    QCOMPARE(numbering.GetNewReceiptNO(), first);
    addReceipt(first);
    // Once the first number is in tb_ReceiptMain, the next draw moves on to counter 2.
    QCOMPARE(numbering.GetNewReceiptNO(), QStringLiteral("201903110002"));
}

void ReceiptNumberingTest::datePatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::newRow("yyMMdd") << "yyMMdd"
                            << "190311";
    QTest::newRow("yyyyMMddHH") << "yyyyMMddHH"
                                << "2019031114";
    // "mm" right after an hour field means minutes (05), not month.
    QTest::newRow("mm after an hour is minutes") << "yyyyMMddHHmm"
                                                 << "201903111405";
    QTest::newRow("seconds") << "yyyyMMddHHmmss"
                             << "20190311140509";
    // ZZZ gives three-digit milliseconds, 045 from m_now.
    QTest::newRow("milliseconds") << "yyyyMMddHHmmssZZZ"
                                  << "20190311140509045";
    // Letters match in either case, and here "mm" after a day-less year means month: 20190311.
    QTest::newRow("letters in either case") << "YYYYmmDD"
                                            << "20190311";
    // A separator between the hour and "mm" still makes it minutes.
    QTest::newRow("mm after a separator following an hour") << "HH:mm"
                                                            << "14:05";
    // Text in single quotes is copied without the quotes.
    QTest::newRow("quoted text is copied") << "'No.'yyyy"
                                           << "No.2019";
}

void ReceiptNumberingTest::datePatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    // FormatDatePattern is static and takes the time directly, with no database involved.
    QCOMPARE(ReceiptNumbering::FormatDatePattern(pattern, m_now), text);
}

void ReceiptNumberingTest::unreadableSchemeDrawsNothingAndStoresNothing()
{
    setScheme(QString(), QStringLiteral("yyyyMMdd"), 4, false, 20190311, 7);
    // The numbering object outlives the failures below, so later draws show it keeps no broken
    // state.
    ReceiptNumbering numbering(m_app->db, m_app->state.ReceiptNo, [this] { return m_now; });
    // The row cannot be read (here: its table is out of reach, as behind a lock or a damaged page).
    m_app->db.ExecSQL(QStringLiteral("alter table tb_ReceiptNO rename to tb_ReceiptNO_away")); // changes no row
    // Renaming the table prompts nothing itself.
    QVERIFY(m_app->prompter.shown().isEmpty());
    QCOMPARE(numbering.GetNewReceiptNO(), QString());
    // The one prompt comes from the failing database access; it is cleared so cleanup does not
    // fail.
    QCOMPARE(m_app->prompter.shown().size(), 1); // the database access said why
    m_app->prompter.clear();
    m_app->db.ExecSQL(QStringLiteral("alter table tb_ReceiptNO_away rename to tb_ReceiptNO"));
    // After renaming back, the row is as it was: the failed draw wrote nothing.
    QCOMPARE(storedState(), (QVariantList{4, 20190311, 7})); // width and counter untouched

    // An empty table is no scheme either.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("create table keep as select * from tb_ReceiptNO; "
                                             "delete from tb_ReceiptNO")));
    QCOMPARE(numbering.GetNewReceiptNO(), QString());
    // Copying the row back restores the scheme.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("insert into tb_ReceiptNO select * from keep")));

    // A later draw succeeds with the scheme as it was.
    QCOMPARE(numbering.GetNewReceiptNO(), QStringLiteral("201903110007"));
    // Counter 7 on the same day is drawn as is, so nothing in the row changes.
    QCOMPARE(storedState(), (QVariantList{4, 20190311, 7}));
}

void ReceiptNumberingTest::damagedRowDrawsNothingUntilTheNumberingWindowSavesIt_data()
{
    QTest::addColumn<QString>("damage");
    // Number expected after the save: counter 7 where the counter survives the damage, 0 where the
    // window could not read it.
    QTest::addColumn<QString>("number"); // drawn after the numbering window's save

    // With no row at all, the save creates one; the count at the end checks there is exactly one.
    QTest::newRow("no row") << "delete from tb_ReceiptNO"
                            << "201903110000";
    QTest::newRow("width not a number") << "update tb_ReceiptNO set NumLong = 'vier'"
                                        << "201903110007";
    QTest::newRow("width missing") << "update tb_ReceiptNO set NumLong = null"
                                   << "201903110007";
    QTest::newRow("counter not a number") << "update tb_ReceiptNO set CurrNum = '7x'"
                                          << "201903110000";
    QTest::newRow("counter below zero") << "update tb_ReceiptNO set CurrNum = -3"
                                        << "201903110000";
    // 9999999999 is beyond 32 bits and treated as damage, like a negative or non-numeric counter.
    QTest::newRow("counter beyond 32 bits") << "update tb_ReceiptNO set CurrNum = 9999999999"
                                            << "201903110000";
}

void ReceiptNumberingTest::damagedRowDrawsNothingUntilTheNumberingWindowSavesIt()
{
    QFETCH(QString, damage);
    QFETCH(QString, number);
    // On the server the column types refuse such damage, so it can't be set up.
    if (AppFixture::OnServer())
        QSKIP("the server's column types refuse a numbering row damaged like this");
    setScheme(QString(), QStringLiteral("yyyyMMdd"), 4, false, 20190311, 7);
    QVERIFY(m_app->db.ExecSQL(damage));
    // quote() renders each value with its type, so a change of type or of value would show.
    const QStringList rowBefore = m_app->db.GetFirstColumn(QStringLiteral("select quote(NumLong) || quote(CurrDay) || "
                                                                          "quote(CurrNum) from tb_ReceiptNO"));
    ReceiptNumbering numbering(m_app->db, m_app->state.ReceiptNo, [this] { return m_now; });

    // Trying again gives the same: the row itself is wrong.
    for (int draw = 0; draw < 2; ++draw) {
        QCOMPARE(numbering.GetNewReceiptNO(), QString());
        QCOMPARE(numbering.LastDrawFailure(), ReceiptNumbering::DrawFailure::SchemeDamaged);
    }
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select quote(NumLong) || quote(CurrDay) || quote(CurrNum) "
                                                     "from tb_ReceiptNO")),
             rowBefore); // nothing stored

    // The numbering window shows what can be read of the row; an administrator's save makes it sound.
    m_app->SetCurrentUser(QStringLiteral("经理"), QStringLiteral("管理员"));
    // LoadScheme succeeds on a damaged row and fills state.ReceiptNo with whatever it could read.
    QVERIFY(numbering.LoadScheme());
    const TReceiptNo &shown = m_app->state.ReceiptNo;
    QString error;
    // The width is passed as text, "4", and the counter as the text of what was shown, so an
    // unreadable counter is saved as 0.
    QCOMPARE(numbering.SaveScheme(m_app->state.CurrentUser,
                                  {shown.CustomText, QStringLiteral("yyyyMMdd"), QStringLiteral("4"),
                                   QString::number(shown.CurrNum), false},
                                  &error),
             ReceiptNumbering::SchemeSave::Saved);
    QCOMPARE(numbering.GetNewReceiptNO(), number);
    QCOMPARE(numbering.LastDrawFailure(), ReceiptNumbering::DrawFailure::None);
    // Exactly one row afterwards: saving into an empty table inserts once, and into an existing
    // row does not add another.
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select count(*) from tb_ReceiptNO")),
             QStringList(QStringLiteral("1")));
}

void ReceiptNumberingTest::lockedFileIsNoDamage()
{
    if (AppFixture::OnServer())
        QSKIP("a file lock held by another program: the server has none");
    ReceiptNumbering numbering(m_app->db, m_app->state.ReceiptNo, [this] { return m_now; });
    // The database is reached once before the other program takes the lock.
    QVERIFY(m_app->db.TestConnection());
    {
        // Another program holds the file's exclusive lock during the draw.
        const ExclusiveLockHolder other(*m_app);
        QVERIFY2(other.isHolding(), qPrintable(other.error()));
        QCOMPARE(numbering.GetNewReceiptNO(), QString());
        // A lock is Unreadable, not SchemeDamaged: retrying later can help.
        QCOMPARE(numbering.LastDrawFailure(), ReceiptNumbering::DrawFailure::Unreadable);
    }
    // The prompt is counted after the lock is released and then cleared for cleanup.
    QCOMPARE(m_app->prompter.shown().size(), 1); // the database access said why
    m_app->prompter.clear();
    // A later draw, once the lock is gone, succeeds.
    QCOMPARE(numbering.GetNewReceiptNO(), QStringLiteral("201903110001"));
    QCOMPARE(numbering.LastDrawFailure(), ReceiptNumbering::DrawFailure::None);
}

void ReceiptNumberingTest::widthIsLimited_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("message");

    // Empty text and 1 get the too-small message; 2 through 12 are valid; 13 and above get the
    // too-large one.
    const QString tooSmall = QStringLiteral("必须填写递增数长度一个大于或等于2的数字");
    QTest::newRow("empty") << QString() << false << tooSmall;
    QTest::newRow("1") << QStringLiteral("1") << false << tooSmall;
    QTest::newRow("2") << QStringLiteral("2") << true << QString();
    QTest::newRow("12") << QStringLiteral("12") << true << QString();
    QTest::newRow("13") << QStringLiteral("13") << false << QStringLiteral("递增数长度不能大于12");
    QTest::newRow("99999999") << QStringLiteral("99999999") << false << QStringLiteral("递增数长度不能大于12");
}

void ReceiptNumberingTest::widthIsLimited()
{
    QFETCH(QString, width);
    QFETCH(bool, valid);
    QFETCH(QString, message);
    // IsValidWidth and WidthMessage are static; the label used in the message is passed in.
    QCOMPARE(ReceiptNumbering::IsValidWidth(width), valid);
    if (!valid)
        QCOMPARE(ReceiptNumbering::WidthMessage(QStringLiteral("递增数长度"), width), message);

    // A super administrator, so a refusal below comes from the width, not from permission.
    m_app->SetCurrentUser(QStringLiteral("root"), QStringLiteral("超级管理员"));
    ReceiptNumbering numbering(m_app->db, m_app->state.ReceiptNo, [this] { return m_now; });
    QString error;
    const auto saved = numbering.SaveScheme(
        m_app->state.CurrentUser, {QString(), QStringLiteral("yyyy"), width, QStringLiteral("1"), false}, &error);
    QCOMPARE(saved == ReceiptNumbering::SchemeSave::Saved, valid);
    if (!valid) {
        // For an empty width the integer-parse error comes back instead of the width message;
        // after any refusal the stored width is still the delivered 4.
        QCOMPARE(error, width.isEmpty() ? QStringLiteral("“”不是有效的整数") : message);
        QCOMPARE(storedState().value(0).toInt(), 4); // the delivered width stays
    }
    // A preview of any width stays short.
    QVERIFY(ReceiptNumbering::Preview(QString(), QString(), QStringLiteral("1"), width, m_now).size() <= 12);
}

// Runs the slots without a GUI application; the .moc include is needed because the Q_OBJECT class
// is defined in this file.
QTEST_GUILESS_MAIN(ReceiptNumberingTest)
#include "ReceiptNumberingTest.moc"
