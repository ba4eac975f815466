/*
 * Exercises the reference-data storage code directly against a fixture database, with no window.
 * NameList covers the simple name tables and the pick-list control name derived from a table,
 * TourList covers routes, free functions insert and look up guests, and IDCard checks
 * identity-card numbers. The storage tests chain calls on one fixture (insert, load, update,
 * delete) and rely on each call returning false when no row is affected. The index test reads
 * SQLite's query plan for the guest lookup to see whether ix_Guest_Name_IDCard is used before and
 * after the connection is reopened.
 */
#include "AppFixture.h"
#include "refdata/GuestList.h"
#include "refdata/IDCardCheck.h"
#include "refdata/NameList.h"
#include "refdata/TourList.h"
#include "storage/Schema.h"

#include <QTest>

// The statements behind the reference-data windows, without a window.
class RefDataTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pickListNameDropsTheFirstTablePrefix_data();
    void pickListNameDropsTheFirstTablePrefix();
    void nameListKeepsStorageOrderAndMatchesExactly();
    void nameListRefusesTablesOutsideItsOwn();
    void nameListChangesCountOnlyAffectedRows();
    void routesAreOrderedAndStoredAsText();
    void guestIdentityIsNameAndIDCard();
    void guestLookupUsesTheIndexAlsoOnOlderFiles();
    void idCardCheck_data();
    void idCardCheck();
};

void RefDataTest::pickListNameDropsTheFirstTablePrefix_data()
{
    // The control name is cbb plus the table name with a leading tb_ removed. Only one leading tb_
    // goes, so tb_Xtb_Y gives cbbXtb_Y, and the match is case-sensitive, so TB_Paytype keeps its
    // prefix and gives cbbTB_Paytype.
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("control");
    QTest::newRow("payment methods") << "tb_Paytype"
                                     << "cbbPaytype";
    QTest::newRow("remarks") << "tb_Remark"
                             << "cbbRemark";
    QTest::newRow("only the first prefix") << "tb_Xtb_Y"
                                           << "cbbXtb_Y";
    QTest::newRow("case-sensitive") << "TB_Paytype"
                                    << "cbbTB_Paytype";
}

void RefDataTest::pickListNameDropsTheFirstTablePrefix()
{
    QFETCH(QString, table);
    QFETCH(QString, control);
    QCOMPARE(NameList::PickListName(table), control);
}

void RefDataTest::nameListKeepsStorageOrderAndMatchesExactly()
{
    AppFixture app;
    NameList list(app.db, Table::Paytype);
    // Emptying first gives a known content; the true result means the fixture held payment
    // methods, since DeleteAll reports false on an empty table, as shown further down.
    QVERIFY(list.DeleteAll());
    // A name containing a single quote and double quotes must come back unchanged from Insert and
    // Load.
    for (const char *name : {"微信", "O'Brien \"卡\"", "现金"})
        QVERIFY(list.Insert(QString::fromUtf8(name)));
    const QList<TBaseData> rows = list.Load();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(1).Name, QStringLiteral("O'Brien \"卡\""));
    QCOMPARE(rows.at(2).Name, QStringLiteral("现金")); // not sorted
    // NameExists compares the whole name exactly: a trailing space or a bare % matches nothing, so
    // the lookup is neither trimmed nor treated as a pattern.
    QVERIFY(list.NameExists(QStringLiteral("O'Brien \"卡\"")));
    QVERIFY(!list.NameExists(QStringLiteral("微信 ")));
    QVERIFY(!list.NameExists(QStringLiteral("%")));
    QVERIFY(app.prompter.shown().isEmpty());
}

void RefDataTest::nameListRefusesTablesOutsideItsOwn()
{
    AppFixture app;
    // tb_User is not one of the tables NameList serves, so the list is invalid, Load returns
    // nothing and DeleteAll refuses; the count of 1 shows the user row survives.
    NameList list(app.db, QStringLiteral("tb_User"));
    QVERIFY(!list.isValid());
    QVERIFY(list.Load().isEmpty());
    QVERIFY(!list.DeleteAll());
    QCOMPARE(app.db.GetFirstColumn(QStringLiteral("select count(*) from tb_User")), QStringList(QStringLiteral("1")));
}

void RefDataTest::nameListChangesCountOnlyAffectedRows()
{
    AppFixture app;
    NameList list(app.db, Table::Remark);
    const QString id = list.Load().first().Id;
    QVERIFY(list.Update(id, QStringLiteral("改过的备注")));
    QCOMPARE(list.Load().first().Name, QStringLiteral("改过的备注"));
    // No remark has id 9999, so Update returns false: success means a row actually changed, not
    // merely that the statement ran.
    QVERIFY(!list.Update(QStringLiteral("9999"), QStringLiteral("x")));
    QVERIFY(!list.Delete(QString())); // no row clicked yet
    QVERIFY(list.Delete(id));
    QVERIFY(list.DeleteAll());
    QVERIFY(!list.DeleteAll()); // nothing left to delete
}

void RefDataTest::routesAreOrderedAndStoredAsText()
{
    AppFixture app;
    TourList tours(app.db);
    TTours tour;
    tour.Destination = QStringLiteral("张家界四日游");
    // StartDateText joins a date and a time into the stored text form, read back below as
    // 2019-03-05 07:30:00.
    tour.StartDate = TourList::StartDateText(QDate(2019, 3, 5), QTime(7, 30));
    // Leading and trailing blanks and a quote in the bus point are stored as given, not trimmed.
    tour.Bus = QStringLiteral("  火车站 '南' 广场  ");
    // An empty adult price is stored as empty text, not as 0 or NULL, as the typeof query below
    // shows for both rows.
    tour.AdultPrice = QString();
    tour.ChildPrice = QStringLiteral("150");
    QVERIFY(tours.Insert(tour));
    tour.Destination = QStringLiteral("北京五日游");
    QVERIFY(tours.Insert(tour));
    QVERIFY(tours.TourExists(QStringLiteral("北京五日游")));
    // TourExists matches the whole destination: 北京 is only a prefix of 北京五日游 and is not found.
    QVERIFY(!tours.TourExists(QStringLiteral("北京")));

    QueryResult rows;
    QVERIFY(tours.Load(rows));
    QCOMPARE(rows.recordCount(), 2);
    // Row 0 is 北京五日游, which was inserted second, so Load does not return rows in insertion order.
    QCOMPARE(rows.text(0, QStringLiteral("Destination")), QStringLiteral("北京五日游"));
    QCOMPARE(rows.text(0, QStringLiteral("StartDate")), QStringLiteral("2019-03-05 07:30:00"));
    QCOMPARE(rows.text(0, QStringLiteral("Bus")), QStringLiteral("  火车站 '南' 广场  "));
    QCOMPARE(app.db.GetFirstColumn(QStringLiteral("select typeof(AdultPrice) || ':' || AdultPrice from tb_Tours")),
             QStringList({QStringLiteral("text:"), QStringLiteral("text:")}));

    tour.id = rows.text(1, QStringLiteral("ID"));
    tour.Destination = QStringLiteral("北京五日游"); // renaming onto an existing destination is allowed
    // Here Update accepts two routes with one name; the refusal seen in the route window comes
    // from the window's own check, not from TourList.
    QVERIFY(tours.Update(tour));
    tour.id = QStringLiteral("9999");
    // No route has id 9999, so Update reports false.
    QVERIFY(!tours.Update(tour));
    QVERIFY(tours.DeleteAll());
    QVERIFY(!tours.DeleteAll());
}

void RefDataTest::guestIdentityIsNameAndIDCard()
{
    AppFixture app;
    QVERIFY(InsertGuest(app.db, {QString(), QStringLiteral("成人"), QStringLiteral("王伟"), QString(),
                                 QStringLiteral("110101199003074514"), QString()}));
    QVERIFY(InsertGuest(app.db,
                        {QString(), QStringLiteral("成人"), QStringLiteral("李娜"), QString(), QString(), QString()}));
    // GuestExists needs both name and number to match exactly. A stored number does not match an
    // empty one or a different one, an empty number matches a guest stored without one, and the
    // name is not trimmed.
    QVERIFY(GuestExists(app.db, QStringLiteral("王伟"), QStringLiteral("110101199003074514")));
    QVERIFY(!GuestExists(app.db, QStringLiteral("王伟"), QString()));
    QVERIFY(!GuestExists(app.db, QStringLiteral("王伟"), QStringLiteral("110101199003074515")));
    QVERIFY(GuestExists(app.db, QStringLiteral("李娜"), QString())); // both without a number: the same guest
    QVERIFY(!GuestExists(app.db, QStringLiteral("李娜 "), QString()));
}

void RefDataTest::guestLookupUsesTheIndexAlsoOnOlderFiles()
{
    AppFixture app;
    // Prefixing the lookup's own SQL with explain query plan makes SQLite return plan rows whose
    // detail column names any index the lookup would use.
    const QString plan = QStringLiteral("explain query plan ") + GuestList::ExistsSql;
    const SqlArgs args{{QStringLiteral("王伟"), QString()}, {}};
    auto usesIndex = [&] {
        QueryResult query;
        app.db.GetQuery(query, plan, args);
        for (int r = 0; r < query.recordCount(); ++r) {
            if (query.text(r, QStringLiteral("detail")).contains(QStringLiteral("ix_Guest_Name_IDCard")))
                return true;
        }
        return false;
    };
    QVERIFY(usesIndex());                                                        // made with the schema
    // Dropping the index makes this database look like a file made before the index existed, and
    // the lookup's plan then no longer uses it.
    QVERIFY(!app.db.ExecSQL(QStringLiteral("drop index ix_Guest_Name_IDCard"))); // a file from before
    QVERIFY(!usesIndex());
    app.db.CloseConnection(); // the program opens the file again
    // The reopened connection has restored the index, so the lookup uses it again without any
    // prompt.
    QVERIFY(usesIndex());
    app.db.CloseConnection(); // again: nothing changes, nothing is shown
    QVERIFY(usesIndex());
    QVERIFY(app.prompter.shown().isEmpty());
}

void RefDataTest::idCardCheck_data()
{
    QTest::addColumn<QString>("number");
    // Verdicts are kept as plain ints in the data table; each number is judged against the fixed
    // day 2019-03-11 passed to Check, so a birth date after that day is refused whatever the real
    // date is.
    QTest::addColumn<int>("verdict");
    using V = IDCard::Verdict;
    QTest::newRow("valid") << "11010519491231002X" << int(V::Valid);
    QTest::newRow("valid, lower-case x") << "11010519491231002x" << int(V::Valid);
    QTest::newRow("valid, digit check") << "110101199003074514" << int(V::Valid);
    // Blanks around the number are ignored.
    QTest::newRow("blanks around") << " 110101199003074514 " << int(V::Valid);
    QTest::newRow("wrong check char") << "110101199003074515" << int(V::BadCheckChar);
    QTest::newRow("two digits swapped") << "110101199003075414" << int(V::BadCheckChar);
    QTest::newRow("no 30 February") << "110101199002304514" << int(V::BadBirthDate);
    QTest::newRow("born tomorrow") << "110101209912314514" << int(V::BadBirthDate);
    // An 18-character number with a letter inside is BadFormat, while the 15-digit number, the
    // passport number and the empty string are NotChecked rather than errors.
    QTest::newRow("letter inside") << "1101011990030A4514" << int(V::BadFormat);
    QTest::newRow("15-digit old number") << "110101900307451" << int(V::NotChecked);
    QTest::newRow("passport") << "E12345678" << int(V::NotChecked);
    QTest::newRow("empty") << "" << int(V::NotChecked);
}

void RefDataTest::idCardCheck()
{
    QFETCH(QString, number);
    QFETCH(int, verdict);
    const IDCard::Verdict result = IDCard::Check(number, QDate(2019, 3, 11));
    QCOMPARE(int(result), verdict);
    const bool warned = !IDCard::WarningText(result).isEmpty();
    // WarningText is non-empty exactly for the failure verdicts; Valid and NotChecked give no
    // warning, so an unchecked passport number is accepted silently.
    QCOMPARE(warned, verdict != int(IDCard::Verdict::Valid) && verdict != int(IDCard::Verdict::NotChecked));
}

QTEST_GUILESS_MAIN(RefDataTest)
#include "RefDataTest.moc"
