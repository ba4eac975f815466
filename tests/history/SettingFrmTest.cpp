#include "history/SettingFrm.h"
#include "AppFixture.h"
#include "TypeText.h"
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
    void outOfRangeDigitsFallBackAndHiddenValuesSurvive();
    void shortcutNameIsRememberedAsTyped();
};

namespace {
template <typename T>
T *Child(QWidget *window, const char *name)
{
    return window->findChild<T *>(QString::fromLatin1(name));
}
} // namespace

void SettingFrmTest::savesTrimmedTextsAndWholeMargins()
{
    AppFixture app;
    TfrmSetting window(app.context);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QStringLiteral("系统设置"));
    QCOMPARE(Child<QTabWidget>(&window, "PageControl")->currentIndex(), 2);

    Child<QLineEdit>(&window, "edtTitle")->setText(QStringLiteral("  阳光旅行社收据  "));
    Child<QLineEdit>(&window, "edtMoneySymbols")->setText(QStringLiteral(" ￥"));
    auto *top = Child<QLineEdit>(&window, "edtTopMargin");
    top->clear();
    QTest::keyClicks(top, QStringLiteral("-3x-"));
    QCOMPARE(top->text(), QStringLiteral("-3"));
    auto *left = Child<QLineEdit>(&window, "edtLeftMargin");
    left->clear();
    QTest::keyClicks(left, QStringLiteral("1.5.5"));
    QCOMPARE(left->text(), QStringLiteral("1.55"));
    QTest::mouseClick(Child<QPushButton>(&window, "btnSave"), Qt::LeftButton);

    QVERIFY(Child<QLabel>(&window, "lblMsg")->text().startsWith(QStringLiteral("提示: 保存成功 ")));
    QueryResult row;
    QVERIFY(app.db.GetQuery(row, QStringLiteral("select * from tb_Setting where id = 1")));
    QCOMPARE(row.text(0, QStringLiteral("Title")), QStringLiteral("阳光旅行社收据"));
    QCOMPARE(row.text(0, QStringLiteral("MoneySymbols")), QStringLiteral(" ￥"));
    QCOMPARE(row.text(0, QStringLiteral("TopMargin")), QStringLiteral("-3"));
    QCOMPARE(row.text(0, QStringLiteral("LeftMargin")), QStringLiteral("0"));
}

void SettingFrmTest::outOfRangeDigitsFallBackAndHiddenValuesSurvive()
{
    AppFixture app;
    QVERIFY(app.db.UpdateSQL(
        QStringLiteral("update tb_Setting set DecimalDigits = 12, SgAddRows = 5, ShowSgProduct = 'False'")));
    TfrmSetting window(app.context);
    window.show();
    QCOMPARE(Child<QComboBox>(&window, "cbbDecimalDigits")->currentText(), QStringLiteral("0"));
    QTest::mouseClick(Child<QPushButton>(&window, "btnSave"), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(&window, "btnSave"), Qt::LeftButton);
    QCOMPARE(app.db.GetFirstColumn(QStringLiteral("select DecimalDigits || '|' || SgAddRows || '|' || ShowSgProduct "
                                                  "from tb_Setting")),
             QStringList(QStringLiteral("0|5|False")));

    QVERIFY(app.db.DeleteSQL(QStringLiteral("delete from tb_Setting")));
    QTest::mouseClick(Child<QPushButton>(&window, "btnSave"), Qt::LeftButton);
    QVERIFY(Child<QLabel>(&window, "lblMsg")->text().startsWith(QStringLiteral("提示: 保存失败 ")));
}

void SettingFrmTest::shortcutNameIsRememberedAsTyped()
{
    AppFixture app;
    TfrmSetting window(app.context);
    window.show();
    auto *name = Child<QLineEdit>(&window, "edtShortcutName");
    QCOMPARE(name->text(), QStringLiteral("Qelvaro"));
    name->clear();
    TypeText(name, QStringLiteral(" 收据 "));
    QCOMPARE(app.ini.ReadIniString(ConfigKey::Section, ConfigKey::ShortcutName, QString(), kConfigFileName),
             QStringLiteral("收据"));
    name->clear();
    QCOMPARE(app.ini.ReadIniString(ConfigKey::Section, ConfigKey::ShortcutName, QString(), kConfigFileName),
             QStringLiteral("Qelvaro"));
    QVERIFY(name->text().isEmpty());
    QTest::mouseClick(Child<QToolButton>(&window, "btnCreateShortcut"), Qt::LeftButton);
    QCOMPARE(app.desktop.shortcutsCreated, 1);
    QTest::mouseClick(Child<QToolButton>(&window, "btnDefaultName"), Qt::LeftButton);
    QCOMPARE(name->text(), QStringLiteral("Qelvaro"));
}

QTEST_MAIN(SettingFrmTest)
#include "SettingFrmTest.moc"
