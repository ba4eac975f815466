/*
 * Drives the settings window TfrmSetting through child widgets found by object name. An AppFixture
 * supplies the database, ini file, prompter and desktop whose effects the tests read back. Tests
 * fill boxes, click btnSave, then compare the tb_Setting row, app.state.CurrentSetting and the
 * boxes themselves. The window reads the stored row when shown, so Open() is a plain show() and a
 * second window stands for a restart. The last test, using WindowRegistry, shows that only a show
 * after a close reloads the row.
 */
#include "history/SettingFrm.h"
#include "AppFixture.h"
#include "TypeText.h"
#include "platform/widgets/WindowRegistry.h"
#include "storage/ConfigKeys.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

class SettingFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savesTrimmedTextsAndWholeMargins();
    void marginThatIsNotAWholeNumberIsRefused_data();
    void marginThatIsNotAWholeNumberIsRefused();
    void everyFieldRoundTrips();
    void outOfRangeDigitsFallBackAndHiddenValuesSurvive();
    void shortcutNameIsRememberedAsTyped();
    void reloadsOnlyWhenOpenedFromTheMenu();
};

namespace {
template <typename T>
T *Child(QWidget *window, const char *name)
{
    // Looks up a child by object name; the tests depend on the names given in the window's form.
    return window->findChild<T *>(QString::fromLatin1(name));
}

// As the main window opens it; the window reads the stored row afresh.
void Open(TfrmSetting &window)
{
    window.show();
}
} // namespace

void SettingFrmTest::savesTrimmedTextsAndWholeMargins()
{
    AppFixture app;
    TfrmSetting window(app.context);
    Open(window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("系统设置"));
    // The window opens on its third tab.
    QCOMPARE(Child<QTabWidget>(&window, "PageControl")->currentIndex(), 2);

    Child<QLineEdit>(&window, "edtTitle")->setText(QStringLiteral("  阳光旅行社收据  "));
    Child<QLineEdit>(&window, "edtMoneySymbols")->setText(QStringLiteral(" ￥"));
    auto *top = Child<QLineEdit>(&window, "edtTopMargin");
    top->clear();
    // The box's input filter turns "-3x-" into "-3", keeping the sign and digits.
    QTest::keyClicks(top, QStringLiteral("-3x-"));
    QCOMPARE(top->text(), QStringLiteral("-3"));
    auto *left = Child<QLineEdit>(&window, "edtLeftMargin");
    left->clear();
    QTest::keyClicks(left, QStringLiteral("1.5.5"));
    QCOMPARE(left->text(), QStringLiteral("1.55")); // typing allows one "."; saving wants whole millimetres
    // An empty margin box is stored as "0", as the row check below shows.
    left->clear();
    QTest::mouseClick(Child<QPushButton>(&window, "btnSave"), Qt::LeftButton);

    // The status label starts with the success text, then more text follows.
    QVERIFY(Child<QLabel>(&window, "lblMsg")->text().startsWith(QStringLiteral("提示: 保存成功 ")));
    QueryResult row;
    QVERIFY(app.db.GetQuery(row, QStringLiteral("select * from tb_Setting where id = 1")));
    // Title loses its surrounding blanks while MoneySymbols keeps its leading one.
    QCOMPARE(row.text(0, QStringLiteral("Title")), QStringLiteral("阳光旅行社收据"));
    QCOMPARE(row.text(0, QStringLiteral("MoneySymbols")), QStringLiteral(" ￥"));
    QCOMPARE(row.text(0, QStringLiteral("TopMargin")), QStringLiteral("-3"));
    QCOMPARE(row.text(0, QStringLiteral("LeftMargin")), QStringLiteral("0"));
    // The boxes show what was stored.
    QCOMPARE(Child<QLineEdit>(&window, "edtTitle")->text(), QStringLiteral("阳光旅行社收据"));
    QCOMPARE(left->text(), QStringLiteral("0"));
}

void SettingFrmTest::marginThatIsNotAWholeNumberIsRefused_data()
{
    QTest::addColumn<QByteArray>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");

    QTest::newRow("top 10.5") << QByteArray("edtTopMargin") << QStringLiteral("10.5")
                              << QStringLiteral("上边距(mm)必须填写整数毫米，“10.5”不是整数");
    QTest::newRow("left -") << QByteArray("edtLeftMargin") << QStringLiteral("-")
                            << QStringLiteral("左边距(mm)必须填写整数毫米，“-”不是整数");
    QTest::newRow("left .") << QByteArray("edtLeftMargin") << QStringLiteral(".")
                            << QStringLiteral("左边距(mm)必须填写整数毫米，“.”不是整数");
}

void SettingFrmTest::marginThatIsNotAWholeNumberIsRefused()
{
    QFETCH(QByteArray, box);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    AppFixture app;
    // Known stored values let the test show that none of them changed after the refused save.
    QVERIFY(app.db.UpdateSQL(QStringLiteral("update tb_Setting set TopMargin = '4', LeftMargin = '6', Title = 'A'")));
    TfrmSetting window(app.context);
    Open(window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A valid title change, which must not be saved either.
    Child<QLineEdit>(&window, "edtTitle")->setText(QStringLiteral("B"));
    auto *margin = Child<QLineEdit>(&window, box.constData());
    margin->clear();
    QTest::keyClicks(margin, typed);
    QTest::mouseClick(Child<QPushButton>(&window, "btnSave"), Qt::LeftButton);

    // Exactly one prompt, naming the margin's caption and quoting what was typed.
    QCOMPARE(app.prompter.shownTexts(), QStringList(message));
    QVERIFY(!Child<QLabel>(&window, "lblMsg")->text().contains(QStringLiteral("保存成功")));
    // The whole save was refused: both margins and the title keep their old values.
    QCOMPARE(app.db.GetFirstColumn(QStringLiteral("select TopMargin || '|' || LeftMargin || '|' || Title "
                                                  "from tb_Setting")),
             QStringList(QStringLiteral("4|6|A")));
    QCOMPARE(app.state.CurrentSetting.Title, QStringLiteral("A")); // nothing taken over either
    QCOMPARE(margin->text(), typed);                               // left for the clerk to correct
    // Focus arrives through the event loop, so QTRY polls until the box has it.
    QTRY_VERIFY(margin->hasFocus());
}

void SettingFrmTest::everyFieldRoundTrips()
{
    AppFixture app;
    {
        TfrmSetting window(app.context);
        Open(window);
        // The apostrophe checks that a quote in the text survives the trip through SQL.
        Child<QLineEdit>(&window, "edtTitle")->setText(QStringLiteral("阳光'旅行社"));
        Child<QLineEdit>(&window, "edtLabel")->setText(QStringLiteral("第一联"));
        Child<QPlainTextEdit>(&window, "mmoRemark")->setPlainText(QStringLiteral("第一行\n第二行"));
        Child<QLineEdit>(&window, "edtTopMargin")->setText(QStringLiteral("12"));
        Child<QLineEdit>(&window, "edtLeftMargin")->setText(QStringLiteral("-7"));
        // Index 3 reads back as the text "3" after the restart.
        Child<QComboBox>(&window, "cbbDecimalDigits")->setCurrentIndex(3);
        Child<QLineEdit>(&window, "edtMoneySymbols")->setText(QStringLiteral("RMB "));
        QTest::mouseClick(Child<QPushButton>(&window, "btnSave"), Qt::LeftButton);
        // No prompt means the save was accepted.
        QVERIFY(app.prompter.shownTexts().isEmpty());
    }
    TfrmSetting window(app.context); // as after a restart
    Open(window);
    QCOMPARE(Child<QLineEdit>(&window, "edtTitle")->text(), QStringLiteral("阳光'旅行社"));
    QCOMPARE(Child<QLineEdit>(&window, "edtLabel")->text(), QStringLiteral("第一联"));
    QCOMPARE(Child<QPlainTextEdit>(&window, "mmoRemark")->toPlainText(), QStringLiteral("第一行\n第二行"));
    QCOMPARE(Child<QLineEdit>(&window, "edtTopMargin")->text(), QStringLiteral("12"));
    QCOMPARE(Child<QLineEdit>(&window, "edtLeftMargin")->text(), QStringLiteral("-7"));
    QCOMPARE(Child<QComboBox>(&window, "cbbDecimalDigits")->currentText(), QStringLiteral("3"));
    QCOMPARE(Child<QLineEdit>(&window, "edtMoneySymbols")->text(), QStringLiteral("RMB "));
    // After the save, CurrentSetting holds the margins as numbers.
    QCOMPARE(app.state.CurrentSetting.TopMargin, 12);
    QCOMPARE(app.state.CurrentSetting.LeftMargin, -7);
}

void SettingFrmTest::outOfRangeDigitsFallBackAndHiddenValuesSurvive()
{
    AppFixture app;
    // 12 lies outside the digits combo; SgAddRows and ShowSgProduct have no box in this window.
    QVERIFY(app.db.UpdateSQL(
        QStringLiteral("update tb_Setting set DecimalDigits = 12, SgAddRows = 5, ShowSgProduct = 'False'")));
    TfrmSetting window(app.context);
    Open(window);
    // An out-of-range stored digit count is shown as "0".
    QCOMPARE(Child<QComboBox>(&window, "cbbDecimalDigits")->currentText(), QStringLiteral("0"));
    // Saved twice: the shown "0" is written, and the columns without a box keep their values each
    // time.
    QTest::mouseClick(Child<QPushButton>(&window, "btnSave"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(&window, "btnSave"), Qt::LeftButton);
    QCOMPARE(app.db.GetFirstColumn(QStringLiteral("select DecimalDigits || '|' || SgAddRows || '|' || ShowSgProduct "
                                                  "from tb_Setting")),
             QStringList(QStringLiteral("0|5|False")));

    // With tb_Setting emptied, saving shows the failure text in the label.
    QVERIFY(app.db.DeleteSQL(QStringLiteral("delete from tb_Setting")));
    QTest::mouseClick(Child<QPushButton>(&window, "btnSave"), Qt::LeftButton);
    QVERIFY(Child<QLabel>(&window, "lblMsg")->text().startsWith(QStringLiteral("提示: 保存失败 ")));
}

void SettingFrmTest::shortcutNameIsRememberedAsTyped()
{
    AppFixture app;
    TfrmSetting window(app.context);
    Open(window);
    auto *name = Child<QLineEdit>(&window, "edtShortcutName");
    // The box starts with the default shortcut name.
    QCOMPARE(name->text(), QStringLiteral("Qelvaro"));
    name->clear();
    // Typed key by key so the box's edit handler stores each change; the ini ends with the trimmed
    // text.
    TypeText(name, QStringLiteral(" 收据 "));
    QCOMPARE(app.ini.ReadIniString(ConfigKey::Section, ConfigKey::ShortcutName, QString(), kConfigFileName),
             QStringLiteral("收据"));
    // Clearing the box stores the default name in the ini while the box itself stays empty.
    name->clear();
    QCOMPARE(app.ini.ReadIniString(ConfigKey::Section, ConfigKey::ShortcutName, QString(), kConfigFileName),
             QStringLiteral("Qelvaro"));
    QVERIFY(name->text().isEmpty());
    // A shortcut is still created while the box is empty.
    QTest::mouseClick(Child<QToolButton>(&window, "btnCreateShortcut"), Qt::LeftButton);
    QCOMPARE(app.desktop.shortcutsCreated, 1);
    // btnDefaultName fills the box with the default name again.
    QTest::mouseClick(Child<QToolButton>(&window, "btnDefaultName"), Qt::LeftButton);
    QCOMPARE(name->text(), QStringLiteral("Qelvaro"));
}

void SettingFrmTest::reloadsOnlyWhenOpenedFromTheMenu()
{
    AppFixture app;
    QWidget owner;
    WindowRegistry windows(&owner);
    // The factory gives the window its owner as parent; Show creates it on first use.
    windows.Register(QStringLiteral("setting"), [&app](QWidget *o) { return new TfrmSetting(app.context, o); });
    QWidget *window = windows.Show(QStringLiteral("setting"));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *title = Child<QLineEdit>(window, "edtTitle");
    title->setText(QStringLiteral("未保存的抬头"));

    // Minimised and restored, or opened again while open: what was typed stays.
    window->showMinimized();
    window->showNormal();
    // Showing again while open brings back the same window without reloading it, so the unsaved
    // title stays.
    windows.Show(QStringLiteral("setting"));
    QCOMPARE(title->text(), QStringLiteral("未保存的抬头"));

    // Closed and opened again from the menu: the stored row is shown afresh.
    window->close();
    QVERIFY(app.db.UpdateSQL(QStringLiteral("update tb_Setting set Title = '新抬头'")));
    // The same widget is shown again, so the old title pointer is still valid, and this time the
    // stored row is read afresh.
    windows.Show(QStringLiteral("setting"));
    QCOMPARE(title->text(), QStringLiteral("新抬头"));
}

QTEST_MAIN(SettingFrmTest)
#include "SettingFrmTest.moc"
