/*
 * Drives the receipt-numbering dialog through Qt Test with a fixed clock, checking what it shows,
 * which input it accepts and what it writes. Each test gets a fresh fixture and ReceiptNumbering
 * from init, then opens the dialog as a user of a given power through open. It works the widgets
 * found by object name and checks both them and the tb_ReceiptNO row read back by stored. Numbers
 * the dialog draws reach m_drawn through a callback, and cleanup deletes the objects in reverse
 * order of dependence.
 */
#include "receipts/ReceiptNoFrm.h"
#include "AppFixture.h"
#include "receipts/ReceiptNumbering.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class ReceiptNoFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void showsTheStoredSchemeAndItsPreview();
    void widthFieldTakesOnlyTwoToNine();
    void administratorSavesSchemeButNotCounter();
    void superAdministratorSetsTheCounter();
    void ordinaryUserIsRefused();
    void escapeClosesTheDialog();

private:
    void open(const QString &power);
    template <typename T>
    T *child(const char *name)
    {
        // Looks the widget up by object name, so a renamed widget makes this return null and the
        // test fail.
        return m_dialog->findChild<T *>(QString::fromLatin1(name));
    }
    QVariantList stored();

    AppFixture *m_app = nullptr;
    ReceiptNumbering *m_numbering = nullptr;
    TfrmReceiptNo *m_dialog = nullptr;
    QStringList m_drawn;
    // Fixed at 2019-03-11 14:05:09 and handed out as the clock, so every preview, drawn number and
    // save message below is predictable.
    QDateTime m_now = QDateTime(QDate(2019, 3, 11), QTime(14, 5, 9));
};

void ReceiptNoFrmTest::init()
{
    m_app = new AppFixture;
    // The lambda reads m_now each time it is called, so the numbering object always sees the
    // test's fixed moment.
    m_numbering = new ReceiptNumbering(m_app->db, m_app->state.ReceiptNo, [this] { return m_now; });
    m_drawn.clear();
}

void ReceiptNoFrmTest::cleanup()
{
    // The dialog is deleted before the numbering object it was built on, and both before the
    // fixture that owns the database.
    delete m_dialog;
    m_dialog = nullptr;
    delete m_numbering;
    delete m_app;
}

void ReceiptNoFrmTest::open(const QString &power)
{
    m_app->SetCurrentUser(QStringLiteral("someone"), power);
    // Every receipt number the dialog draws is appended to m_drawn, so tests can check how many
    // numbers a save draws and what they are.
    m_dialog = new TfrmReceiptNo(m_app->context, *m_numbering, [this](const QString &n) { m_drawn.append(n); });
    m_dialog->show();
    // Key and mouse events are only sent once the window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog));
}

QVariantList ReceiptNoFrmTest::stored()
{
    QueryResult query;
    m_app->db.GetQuery(query,
                       QStringLiteral("select CustomText, FormatDate, NumLong, OverAgain, CurrNum from tb_ReceiptNO"));
    // Only row 0 is read, in the order custom text, date format, width, restart flag, counter.
    return {query.value(0, 0), query.value(0, 1), query.value(0, 2), query.value(0, 3), query.value(0, 4)};
}

void ReceiptNoFrmTest::showsTheStoredSchemeAndItsPreview()
{
    open(QStringLiteral("管理员"));
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("单据编号"));
    QCOMPARE(child<QComboBox>("cbbFormatDate")->currentText(), QStringLiteral("yyyyMMdd"));
    QCOMPARE(child<QLineEdit>("edtNumLong")->text(), QStringLiteral("4"));
    QVERIFY(child<QCheckBox>("chkOverAgain")->isChecked());
    // The stored date format yyyyMMdd gives 20190311, followed by counter 0 padded to width 4.
    QCOMPARE(child<QLabel>("lblPreview")->text(), QStringLiteral("201903110000"));
    QTest::keyClicks(child<QLineEdit>("edtCustomText"), QStringLiteral(" A "));
    // The surrounding spaces are trimmed, so only A is put in front of the date.
    QCOMPARE(child<QLabel>("lblPreview")->text(), QStringLiteral("A201903110000"));
    child<QComboBox>("cbbFormatDate")->setEditText(QStringLiteral("yyMMddHHmm"));
    // yyMMddHHmm turns the fixed moment into 1903111405, still followed by 0000.
    QCOMPARE(child<QLabel>("lblPreview")->text(), QStringLiteral("A19031114050000"));
}

void ReceiptNoFrmTest::widthFieldTakesOnlyTwoToNine()
{
    open(QStringLiteral("管理员"));
    auto *width = child<QLineEdit>("edtNumLong");
    QTest::keyClick(width, Qt::Key_End);
    QTest::keyClicks(width, QStringLiteral("01"));
    // Both keystrokes would make a two-digit width, so each is rejected and the text stays 4.
    QCOMPARE(width->text(), QStringLiteral("4"));
    QTest::keyClick(width, Qt::Key_Backspace);
    // Emptying the width shows this message and disables saving until a valid digit is typed.
    QCOMPARE(child<QLabel>("lblMsg")->text(), QStringLiteral("必须填写递增数长度一个大于或等于2的数字"));
    QVERIFY(!child<QPushButton>("btnSave")->isEnabled());
    QTest::keyClicks(width, QStringLiteral("6"));
    QVERIFY(child<QPushButton>("btnSave")->isEnabled());
    // Width 6 pads counter 0 to 000000.
    QCOMPARE(child<QLabel>("lblPreview")->text(), QStringLiteral("20190311000000"));
}

void ReceiptNoFrmTest::administratorSavesSchemeButNotCounter()
{
    open(QStringLiteral("管理员"));
    auto *counter = child<QLineEdit>("edtCurrNum");
    QVERIFY(counter->isReadOnly());
    // Receipts drawn elsewhere while the dialog is open move the counter on; saving never sets it back.
    QVERIFY(m_app->db.UpdateSQL(QStringLiteral("update tb_ReceiptNO set CurrNum = 41")));
    QTest::keyClicks(child<QLineEdit>("edtCustomText"), QStringLiteral("T-"));
    // The restart box starts checked, as the first test shows, so this click unchecks it and it is
    // stored as 0.
    QTest::mouseClick(child<QCheckBox>("chkOverAgain"), Qt::LeftButton, {}, QPoint(6, 8));
    QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);

    // The counter stays at the 41 written behind the dialog's back, not the value shown when it
    // opened.
    QCOMPARE(stored(), (QVariantList{QStringLiteral("T-"), QStringLiteral("yyyyMMdd"), 4, 0, 41}));
    // Saving draws exactly one number, built from the new prefix and counter 41 padded to 4.
    QCOMPARE(m_drawn, QStringList(QStringLiteral("T-201903110041")));
    // The message ends with the save time taken from the fixed clock.
    QCOMPARE(child<QLabel>("lblMsg")->text(), QStringLiteral("保存成功14:05:09"));
    QVERIFY(m_app->prompter.shown().isEmpty());
}

void ReceiptNoFrmTest::superAdministratorSetsTheCounter()
{
    m_numbering->GetNewReceiptNO(); // the editor's draw at start-up: today's restart is behind us
    open(QStringLiteral("超级管理员"));
    auto *counter = child<QLineEdit>("edtCurrNum");
    QVERIFY(!counter->isReadOnly());
    counter->selectAll();
    QTest::keyClicks(counter, QStringLiteral("x500"));
    // The non-digit x is refused, leaving only 500.
    QCOMPARE(counter->text(), QStringLiteral("500"));
    QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);
    // The drawn number already uses the counter set in the dialog.
    QCOMPARE(m_drawn, QStringList(QStringLiteral("201903110500")));
    QCOMPARE(stored().at(4), QVariant(500));
}

void ReceiptNoFrmTest::ordinaryUserIsRefused()
{
    open(QStringLiteral("普通用户"));
    const QVariantList before = stored();
    QTest::keyClicks(child<QLineEdit>("edtCustomText"), QStringLiteral("X"));
    QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("只有管理员才能修改单据编号")));
    QCOMPARE(stored(), before);
    QVERIFY(m_drawn.isEmpty());

    // The rule holds without the window too.
    QString error;
    // Calling SaveScheme directly, with no dialog involved, gives the same refusal for this user.
    QCOMPARE(m_numbering->SaveScheme(m_app->state.CurrentUser,
                                     {QStringLiteral("X"), QString(), QStringLiteral("4"), QStringLiteral("1"), false},
                                     &error),
             ReceiptNumbering::SchemeSave::NotPermitted);
}

void ReceiptNoFrmTest::escapeClosesTheDialog()
{
    open(QStringLiteral("管理员"));
    QTest::keyClick(child<QLineEdit>("edtCustomText"), Qt::Key_Escape);
    // Escape pressed in a text field closes the dialog instead of being taken by the field.
    QVERIFY(!m_dialog->isVisible());
}

QTEST_MAIN(ReceiptNoFrmTest)
#include "ReceiptNoFrmTest.moc"
