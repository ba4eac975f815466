/*
 * Tests the helpers that fill and set combo boxes from the database, the CheckComboBox that ticks
 * several entries, and the filter that keeps a line edit numeric. Database cases open the
 * program's test database through a TestProgramFolder. Their error messages go to a
 * ScriptedPrompter, which lets the test count and read them. Widget cases send real mouse and key
 * events, so they show each widget and wait until it is exposed.
 */
#include "platform/widgets/SelectionLists.h"
#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"
#include "platform/widgets/CheckComboBox.h"
#include "platform/widgets/NumericKeyFilter.h"
#include "storage/ADOHelper.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

class SelectionListsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bindFillsFromTheDatabase();
    void bindReportsAMissingColumn();
    void setComboBoxFallsBackToTheFirstEntry_data();
    void setComboBoxFallsBackToTheFirstEntry();
    void setCheckComboBoxTicksBySubstring_data();
    void setCheckComboBoxTicksBySubstring();
    void checkComboBoxShowsTickedNamesJoined();
    void clickingAnEntryTicksItAndKeepsTheListOpen();
    void openingTheListChangesNoTick_data();
    void openingTheListChangesNoTick();
    void numericKeys_data();
    void numericKeys();
    void numericFieldSwallowsTypedLetters();
};

void SelectionListsTest::bindFillsFromTheDatabase()
{
    TestProgramFolder folder;
    ScriptedPrompter prompter;
    // The test folder supplies the database file, whose tb_Paytype table the cases below expect to
    // hold four entries.
    ADOHelper db(folder.paths().databaseFile(), prompter);
    QComboBox box;
    // A count of 4 afterwards shows FillComboBox cleared this entry before filling.
    box.addItem(QStringLiteral("stale"));
    FillComboBox(db, QStringLiteral("tb_Paytype"), &box);
    QCOMPARE(box.count(), 4);
    QCOMPARE(box.currentText(), QStringLiteral("现金"));

    CheckComboBox checks;
    FillCheckComboBox(db, QStringLiteral("tb_Paytype"), &checks);
    QCOMPARE(checks.checkItemCount(), 4);
    // Filling a CheckComboBox leaves every entry unticked.
    QCOMPARE(checks.checkedText(), QString());
    // BindComboBox returns how many entries it bound, and the one matching row becomes the first
    // entry.
    QCOMPARE(BindComboBox(db, &checks, QStringLiteral("select Name from tb_Paytype where Name like '%宝'"),
                          QStringLiteral("Name")),
             1);
    QCOMPARE(checks.description(0), QStringLiteral("支付宝"));
    QVERIFY(prompter.shown().isEmpty());
}

void SelectionListsTest::bindReportsAMissingColumn()
{
    TestProgramFolder folder;
    ScriptedPrompter prompter;
    ADOHelper db(folder.paths().databaseFile(), prompter);
    QComboBox box;
    // The query has no Name column, so nothing is bound and one error is reported, its text
    // starting with the method's name.
    QCOMPARE(BindComboBox(db, &box, QStringLiteral("select ID from tb_Paytype"), QStringLiteral("Name")), 0);
    QCOMPARE(prompter.count(kErrorTitle), 1);
    QVERIFY(prompter.shownTexts().constFirst().startsWith(QStringLiteral("【方法】BindComboBox")));
    // Invalid SQL fails inside GetQuery, and the report names that method instead.
    QCOMPARE(BindComboBox(db, &box, QStringLiteral("select nonsense"), QStringLiteral("Name")), 0);
    QVERIFY(prompter.shownTexts().constLast().startsWith(QStringLiteral("【方法】GetQuery")));
}

void SelectionListsTest::setComboBoxFallsBackToTheFirstEntry_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selected");
    const QStringList items = {QStringLiteral("现金"), QStringLiteral("微信"), QStringLiteral("Card")};
    // Only an exact, case-sensitive match selects an entry; anything else selects index 0, and an
    // empty box stays at -1.
    QTest::newRow("exact match") << items << "微信" << 1;
    QTest::newRow("not in the list") << items << "支票" << 0;
    QTest::newRow("empty text") << items << "" << 0;
    QTest::newRow("letter case counts") << items << "card" << 0;
    QTest::newRow("empty box") << QStringList() << "微信" << -1;
}

void SelectionListsTest::setComboBoxFallsBackToTheFirstEntry()
{
    QFETCH(QStringList, items);
    QFETCH(QString, text);
    QFETCH(int, selected);
    QComboBox box;
    box.addItems(items);
    // Starting on the last entry makes the fallback to index 0 a visible change.
    box.setCurrentIndex(box.count() - 1);
    SetComboBox(&box, text);
    QCOMPARE(box.currentIndex(), selected);
}

void SelectionListsTest::setCheckComboBoxTicksBySubstring_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("ticked");
    // Both 、 and a comma separate names in the input, and the ticked names are joined with 、.
    QTest::newRow("two joined") << "现金、微信"
                                << "现金、微信";
    QTest::newRow("comma joined") << "微信,AB"
                                  << "微信、AB";
    // An entry is ticked when its description occurs inside the text, so "XABY" ticks AB. The
    // entry ticked beforehand is cleared, so setting replaces earlier ticks.
    QTest::newRow("part of a longer word") << "XABY"
                                           << "AB";
    QTest::newRow("empty") << ""
                           << "";
}

void SelectionListsTest::setCheckComboBoxTicksBySubstring()
{
    QFETCH(QString, text);
    QFETCH(QString, ticked);
    CheckComboBox box;
    for (const char *name : {"现金", "微信", "AB", ""})
        box.addCheckItem(QString::fromUtf8(name), QString::fromUtf8(name));
    box.setChecked(0, true);
    SetCheckComboBox(&box, text);
    QCOMPARE(box.checkedText(), ticked);
    // An empty description occurs inside every text, so it is excluded explicitly.
    QVERIFY(!box.isChecked(3)); // an empty description is never ticked
}

void SelectionListsTest::checkComboBoxShowsTickedNamesJoined()
{
    CheckComboBox box;
    box.addCheckItem(QStringLiteral("现金"), QStringLiteral("现金"));
    box.addCheckItem(QStringLiteral("微信"), QStringLiteral("微信"));
    QCOMPARE(CheckComboBox::placeholderText(), QStringLiteral("请选择"));
    // Ticked in reverse, the names still come out in list order.
    box.setChecked(1, true);
    box.setChecked(0, true);
    QCOMPARE(box.checkedText(), QStringLiteral("现金、微信"));
    QCOMPARE(box.checkedDescriptions(), QStringList({QStringLiteral("现金"), QStringLiteral("微信")}));
}

void SelectionListsTest::clickingAnEntryTicksItAndKeepsTheListOpen()
{
    CheckComboBox box;
    box.addCheckItem(QStringLiteral("现金"), QStringLiteral("现金"));
    box.addCheckItem(QStringLiteral("微信"), QStringLiteral("微信"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // The popup is opened directly so that entries can be clicked in its viewport.
    box.showPopup();
    QAbstractItemView *view = box.view();
    QTRY_VERIFY(view->isVisible());
    const QRect second = view->visualRect(view->model()->index(1, 0));
    // Clicking an entry toggles its tick while the list stays open, so a second click unticks it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    QVERIFY(box.isChecked(1));
    QVERIFY(view->isVisible());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    QVERIFY(!box.isChecked(1));
}

void SelectionListsTest::openingTheListChangesNoTick_data()
{
    QTest::addColumn<int>("holdMs");
    QTest::newRow("quick click") << 0;
    // The hold is passed as the delay before the release event.
    QTest::newRow("150 ms press") << 150;
}

void SelectionListsTest::openingTheListChangesNoTick()
{
    QFETCH(int, holdMs);
    CheckComboBox box;
    box.addCheckItem(QStringLiteral("现金"), QStringLiteral("现金"));
    box.addCheckItem(QStringLiteral("微信"), QStringLiteral("微信"));
    box.setChecked(1, true);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // The press on the box opens the list, which may lie under the pointer: the release then lands
    // on an entry of the list.
    QTest::mousePress(&box, Qt::LeftButton, {}, box.rect().center());
    QAbstractItemView *view = box.view();
    QTRY_VERIFY(view->isVisible());
    // Releasing the opening press over either entry must leave both ticks as they were.
    for (int row : {0, 1}) {
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {},
                            view->visualRect(view->model()->index(row, 0)).center(), holdMs);
        QVERIFY(!box.isChecked(0));
        QVERIFY(box.isChecked(1));
    }
    // A click of its own on an entry still ticks it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 0)).center());
    QVERIFY(box.isChecked(0));
}

void SelectionListsTest::numericKeys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("digit") << "12"
                           << "5" << true;
    // A point is accepted only while the text has none, and a minus only while it has none.
    QTest::newRow("first point") << "12"
                                 << "." << true;
    QTest::newRow("second point") << "1.2"
                                  << "." << false;
    QTest::newRow("first minus") << "12"
                                 << "-" << true;
    QTest::newRow("second minus") << "-12"
                                  << "-" << false;
    QTest::newRow("letter") << "12"
                            << "a" << false;
    QTest::newRow("blank") << "12"
                           << " " << false;
    // Backspace is accepted so that editing keys still pass.
    QTest::newRow("backspace") << "12"
                               << "\b" << true;
}

void SelectionListsTest::numericKeys()
{
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QCOMPARE(NumericKey::Accepted(text, typed), accepted);
}

void SelectionListsTest::numericFieldSwallowsTypedLetters()
{
    QLineEdit field;
    NumericKeyFilter::Install(&field);
    field.show();
    // Letters and the second point are swallowed, leaving 12.5.
    QTest::keyClicks(&field, QStringLiteral("1a2.5.x"));
    QCOMPARE(field.text(), QStringLiteral("12.5"));
    // Backspace removes the last digit, leaving "12.".
    QTest::keyClick(&field, Qt::Key_Backspace);
    QCOMPARE(field.text(), QStringLiteral("12."));
}

QTEST_MAIN(SelectionListsTest)
#include "SelectionListsTest.moc"
