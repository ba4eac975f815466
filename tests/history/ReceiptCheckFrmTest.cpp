/*
 * Drives the receipt-check window the way a user does. One receipt row is inserted, and a check
 * code is computed from the database's own secret over that receipt's number, date and amount in
 * fen. The test types texts into the window's input and reads the verdict label and the
 * stored-field labels after each Enter or button click. It covers a valid scan, an altered amount,
 * a misread code, a lower-case typed code and an unknown number. Last, it checks that opening the
 * window from the menu again returns the same window.
 */
#include "history/ReceiptCheckFrm.h"
#include "AppFixture.h"
#include "history/ReceiptCheckCode.h"
#include "platform/widgets/WindowRegistry.h"
#include "storage/DatabaseSecret.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class ReceiptCheckFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scannedAndTypedTextsAreAnswered();
};

void ReceiptCheckFrmTest::scannedAndTypedTextsAreAnswered()
{
    AppFixture app;
    QVERIFY(app.db.ExecSQL(QStringLiteral(
        "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Destination, StartDate, RealTotal, IsDeleted) "
        "values ('有效', 'NO20190311-0042', '2019-03-11 14:05:09', '桂林-阳朔三日游', '2019-03-15 07:30:00', 700, "
        "0)")));
    const QByteArray secret = ReceiptCheckSecret(app.db);
    // 70000 fen is the stored RealTotal of 700 times 100, and the date is the day part of
    // ReceiptDate, so the code signs exactly what the stored row holds.
    const ReceiptCheckValues values{QStringLiteral("NO20190311-0042"), QStringLiteral("2019-03-11"), 70000};
    const QString code = ReceiptCheckCode::Code(secret, values);
    QVERIFY(!code.isEmpty());

    QWidget owner;
    WindowRegistry windows(&owner);
    TfrmReceiptCheck *window = TfrmReceiptCheck::Open(windows, app.context);
    QVERIFY(window != nullptr);
    QCOMPARE(window->windowTitle(), QStringLiteral("单据核验"));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto *input = window->findChild<QLineEdit *>(QStringLiteral("edtCheckText"));
    auto *verdict = window->findChild<QLabel *>(QStringLiteral("lblVerdict"));
    // Looks the label up by object name and reads its text, so every name passed here must exist
    // in the window.
    auto label = [window](const char *name) { return window->findChild<QLabel *>(QString::fromLatin1(name))->text(); };
    QVERIFY(input != nullptr && verdict != nullptr);
    QVERIFY(verdict->text().isEmpty());

    // A scanner types the QR text and presses Enter.
    input->setFocus();
    QTest::keyClicks(input, ReceiptCheckCode::QrText(values, code));
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(verdict->text(), QStringLiteral("真实单据，有效"));
    QCOMPARE(label("lblReceiptNO"), QStringLiteral("NO20190311-0042"));
    QCOMPARE(label("lblReceiptDate"), QStringLiteral("2019-03-11 14:05:09"));
    QCOMPARE(label("lblDestination"), QStringLiteral("桂林-阳朔三日游"));
    QCOMPARE(label("lblStartDate"), QStringLiteral("2019-03-15 07:30:00"));
    QCOMPARE(label("lblRealTotal"), QStringLiteral("700.00"));
    QCOMPARE(label("lblStatus"), QStringLiteral("有效"));
    // Selected, so the next scan replaces it.
    QCOMPARE(input->selectedText(), input->text());

    // The next scan: an amount changed on the paper.
    ReceiptCheckValues altered = values;
    // 170000 fen shows as 1700.00 on paper, while the code was computed over 70000. The verdict
    // names the amount and not the code, and the stored 700.00 stays on screen.
    altered.fen = 170000;
    QTest::keyClicks(input, ReceiptCheckCode::QrText(altered, code));
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(verdict->text(), QStringLiteral("伪造或被改动的单据：金额与存储的单据不符"));
    QCOMPARE(label("lblRealTotal"), QStringLiteral("700.00")); // what is stored

    // Typed by hand from the paper, with a misread character, then correctly with the button.
    QString misread = code;
    // Replaces the first character with 'Z', or with 'Y' when it already is 'Z', so the code
    // always differs in exactly one place.
    misread[0] = misread.at(0) == QLatin1Char('Z') ? QLatin1Char('Y') : QLatin1Char('Z');
    QTest::keyClicks(input, QStringLiteral("NO20190311-0042 ") + misread);
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(verdict->text(), QStringLiteral("伪造或被改动的单据：核验码不正确"));
    // The lower-cased code is still accepted, so the comparison of typed codes ignores case.
    QTest::keyClicks(input, QStringLiteral("NO20190311-0042 ") + code.toLower());
    QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("btnCheck")), Qt::LeftButton);
    QCOMPARE(verdict->text(), QStringLiteral("真实单据，有效"));

    // Unknown: nothing of an earlier receipt stays on screen.
    input->selectAll();
    // The number and code are separated by a space, as typed from paper. No receipt "NO1" exists,
    // so every stored-field label must be cleared.
    QTest::keyClicks(input, QStringLiteral("NO1 ABCDEFGHJK"));
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(verdict->text(), QStringLiteral("查无此单：没有编号为“NO1”的单据"));
    QVERIFY(label("lblReceiptNO").isEmpty());
    QVERIFY(label("lblStatus").isEmpty());

    // Opened again from the menu: the same window.
    window->close();
    // After close, Open finds the existing window through the registry and shows it again instead
    // of building a new one.
    QCOMPARE(TfrmReceiptCheck::Open(windows, app.context), window);
    QVERIFY(window->isVisible());
}

QTEST_MAIN(ReceiptCheckFrmTest)
#include "ReceiptCheckFrmTest.moc"
