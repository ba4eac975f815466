#include "app/MaintenanceCode.h"

#include <QTest>

class MaintenanceCodeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formsFollowTheReversedDate_data();
    void formsFollowTheReversedDate();
    void acceptsOnlyTodaysFormsExactly_data();
    void acceptsOnlyTodaysFormsExactly();
    void changesAtLocalMidnight();
};

namespace {

const std::array<MaintenanceCode::PrefixPair, 3> kPrefixes = {{
    {QStringLiteral("11"), QStringLiteral("22")},
    {QStringLiteral("33"), QStringLiteral("44")},
    {QStringLiteral("55"), QStringLiteral("66")},
}};

MaintenanceCode At(const QDateTime &moment)
{
    return MaintenanceCode([moment] { return moment; }, kPrefixes);
}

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
    QTest::newRow("other pair's prefix") << "33113091" << false;
    QTest::newRow("yesterday") << "55013091" << false; // 190310 -> 013091, sum 14
    QTest::newRow("yesterday second") << "66013091" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("one character") << "1" << false;
    QTest::newRow("date part only") << "113091" << false;
    QTest::newRow("prefix only") << "11" << false;
    QTest::newRow("truncated") << "1111309" << false;
    QTest::newRow("both forms joined") << "1111309122113091" << false;
    QTest::newRow("form repeated") << "1111309111113091" << false;
    QTest::newRow("blank-padded") << " 11113091 " << false; // trimming is the caller's choice
    QTest::newRow("full-width digits") << "１１１１３０９１" << false;
}

void MaintenanceCodeTest::acceptsOnlyTodaysFormsExactly()
{
    QFETCH(QString, entered);
    QFETCH(bool, accepted);
    QCOMPARE(At(kNoon).Accepts(entered), accepted);
}

void MaintenanceCodeTest::changesAtLocalMidnight()
{
    const QString today = QStringLiteral("11113091");
    QVERIFY(At(QDateTime(QDate(2019, 3, 11), QTime(0, 0))).Accepts(today));
    QVERIFY(At(QDateTime(QDate(2019, 3, 11), QTime(23, 59, 59))).Accepts(today));
    QVERIFY(!At(QDateTime(QDate(2019, 3, 12), QTime(0, 0))).Accepts(today));
    QVERIFY(At(QDateTime(QDate(2019, 3, 12), QTime(0, 0))).Accepts(QStringLiteral("44213091")));
}

QTEST_APPLESS_MAIN(MaintenanceCodeTest)
#include "MaintenanceCodeTest.moc"
