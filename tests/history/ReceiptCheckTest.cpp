/*
 * Checks the verdicts that ReceiptCheck gives for texts read from receipts, against rows in a
 * fresh database for each test. Inputs are built in the test from the database's own secret,
 * either as the QR text or as a number and code typed with spaces around them. Table-driven rows
 * cover valid, void, recycle-bin, unknown, altered, wrong-code and unreadable inputs. Further
 * tests change the stored row between checks of the same paper. The printing test renders a
 * template, prints it to PDF, decodes the QR from the page image and feeds it back to the check.
 */
#include "history/ReceiptCheck.h"
#include "AppFixture.h"
#include "QrDecode.h"
#include "history/ReceiptCheckCode.h"
#include "history/ReceiptPrinting.h"
#include "platform/report/PrintService.h"
#include "storage/DatabaseSecret.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The verdicts of "单据核验" over receipts in the database, and the printed receipts: their QR codes
// read back from the PDF the printing module writes, and checked.
class ReceiptCheckTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test gets a new fixture holding three receipts: R1 valid, V1 void, and B1 valid but
    // with IsDeleted 1, which puts it in the recycle bin.
    void init();
    void cleanup();

    void verdicts_data();
    void verdicts();
    void voidingAndEditingChangeTheVerdict();
    void printedReceiptsCarryADecodableQr_data();
    void printedReceiptsCarryADecodableQr();

private:
    // Builds the QR text a correctly printed receipt would carry for these values, signed with
    // this database's secret.
    QString qrOf(const QString &number, const QString &date, qint64 fen) const;

    AppFixture *m_app = nullptr;
    // Read once in init, after the rows exist; every code in a test is computed with it.
    QByteArray m_secret;
};

void ReceiptCheckTest::init()
{
    m_app = new AppFixture;
    // R1's RealTotal of 1234.5 is the 123450 fen used by the rows below.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral(
        "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Destination, StartDate, RealTotal, MainName, "
        "PrintTimes, IsDeleted) values ('有效', 'R1', '2019-03-11 14:05:09', '桂林-阳朔三日游', "
        "'2019-03-15 07:30:00', 1234.5, '王五', 0, 0);"
        "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Destination, RealTotal, PrintTimes, IsDeleted) "
        "values ('作废', 'V1', '2019-03-12 09:00:00', '漓江一日游', 700, 0, 0);"
        "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Destination, RealTotal, PrintTimes, IsDeleted) "
        "values ('有效', 'B1', '2019-03-13 10:00:00', '漓江一日游', 350, 0, 1);")));
    m_secret = ReceiptCheckSecret(m_app->db);
    // The secret is expected to be 32 bytes.
    QCOMPARE(m_secret.size(), 32);
}

void ReceiptCheckTest::cleanup()
{
    delete m_app;
}

QString ReceiptCheckTest::qrOf(const QString &number, const QString &date, qint64 fen) const
{
    const ReceiptCheckValues values{number, date, fen};
    return ReceiptCheckCode::QrText(values, ReceiptCheckCode::Code(m_secret, values));
}

void ReceiptCheckTest::verdicts_data()
{
    // Inputs are built in the test from these parts: the secret is the database's own.
    QTest::addColumn<QString>("form"); // "qr", "typed" or "raw"
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("date");
    QTest::addColumn<qint64>("fen");
    QTest::addColumn<QString>("codeChange"); // "", "one character", "lower case", "old values"
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("status");

    using V = ReceiptCheck::Verdict;
    // The day part of R1's stored ReceiptDate; it is the date the paper must carry for the code to
    // match.
    const QString r1Date = QStringLiteral("2019-03-11");
    QTest::newRow("valid, scanned") << "qr"
                                    << "R1" << r1Date << qint64(123450) << "" << int(V::Valid) << "真实单据，有效"
                                    << "有效";
    QTest::newRow("valid, typed") << "typed"
                                  << "R1" << r1Date << qint64(123450) << "" << int(V::Valid) << "真实单据，有效"
                                  << "有效";
    // Same values and a correct code, only lower-cased, still give Valid.
    QTest::newRow("valid, typed in lower case")
        << "typed"
        << "R1" << r1Date << qint64(123450) << "lower case" << int(V::Valid) << "真实单据，有效"
        << "有效";
    QTest::newRow("void") << "qr"
                          << "V1" << QStringLiteral("2019-03-12") << qint64(70000) << "" << int(V::Void)
                          << "真实单据，已作废"
                          << "作废";
    // A receipt in the recycle bin is still genuine: the verdict is Valid and only the status text
    // mentions the bin.
    QTest::newRow("valid, in the recycle bin")
        << "qr"
        << "B1" << QStringLiteral("2019-03-13") << qint64(35000) << "" << int(V::Valid) << "真实单据，有效"
        << "有效（在回收站中）";
    // The code verifies for R9's values, but no row has that number, so the verdict is NotFound
    // rather than WrongCode.
    QTest::newRow("unknown number, right code")
        << "qr"
        << "R9" << r1Date << qint64(123450) << "" << int(V::NotFound) << "查无此单：没有编号为“R9”的单据"
        << "";
    // Typed input carries no date or amount, yet an unknown number gives the same NotFound
    // verdict.
    QTest::newRow("unknown number, typed")
        << "typed"
        << "R9" << r1Date << qint64(123450) << "" << int(V::NotFound) << "查无此单：没有编号为“R9”的单据"
        << "";
    // With "old values" the code signs R1's original 2019-03-11 and 123450 fen, while the paper
    // shows 923450. The mismatch is reported as an altered amount.
    QTest::newRow("altered amount") << "qr"
                                    << "R1" << r1Date << qint64(923450) << "old values" << int(V::Altered)
                                    << "伪造或被改动的单据：金额与存储的单据不符"
                                    << "有效";
    QTest::newRow("altered date") << "qr"
                                  << "R1" << QStringLiteral("2019-03-10") << qint64(123450) << "old values"
                                  << int(V::Altered) << "伪造或被改动的单据：日期与存储的单据不符"
                                  << "有效";
    QTest::newRow("altered date and amount") << "qr"
                                             << "R1" << QStringLiteral("2019-03-10") << qint64(100) << "old values"
                                             << int(V::Altered) << "伪造或被改动的单据：日期、金额与存储的单据不符"
                                             << "有效";
    // Here the code is freshly computed over 100000 fen, so it is valid for what the paper says,
    // but the stored row holds 123450. The message then says the receipt was printed by this
    // system and edited afterwards.
    QTest::newRow("printed, then the receipt was edited")
        << "qr"
        << "R1" << r1Date << qint64(100000) << "" << int(V::Altered)
        << "金额与存储的单据不符：这张单据由本系统打印，打印后单据被修改过，以下为存储的单据"
        << "有效";
    // Values match the stored row, but one character of the code is changed, so the verdict is
    // WrongCode.
    QTest::newRow("wrong code, scanned") << "qr"
                                         << "R1" << r1Date << qint64(123450) << "one character" << int(V::WrongCode)
                                         << "伪造或被改动的单据：核验码不正确"
                                         << "有效";
    QTest::newRow("wrong code, typed") << "typed"
                                       << "R1" << r1Date << qint64(123450) << "one character" << int(V::WrongCode)
                                       << "伪造或被改动的单据：核验码不正确"
                                       << "有效";
    // A wrong code outranks the void status: the verdict is WrongCode, yet the row is still found
    // and its status reported.
    QTest::newRow("void, wrong code") << "typed"
                                      << "V1" << QStringLiteral("2019-03-12") << qint64(70000) << "one character"
                                      << int(V::WrongCode) << "伪造或被改动的单据：核验码不正确"
                                      << "作废";
    const QString unreadable = QStringLiteral("无法识别：请扫描单据上的二维码，或输入单据编号和核验码，中间用空格分开");
    // A number with no code can't be checked and is Unreadable, with nothing found.
    QTest::newRow("number alone") << "raw"
                                  << "R1"
                                  << "" << qint64(0) << "" << int(V::Unreadable) << unreadable << "";
    // Text shaped like a QR payload, but with a field that is not a number, is Unreadable rather
    // than a wrong code.
    QTest::newRow("broken QR text") << "raw"
                                    << "QELVARO1|R1|2019-03-11|abc|XXXXXXXXXX"
                                    << "" << qint64(0) << "" << int(V::Unreadable) << unreadable << "";
    // Whitespace only is Unreadable too.
    QTest::newRow("blank") << "raw"
                           << "   "
                           << "" << qint64(0) << "" << int(V::Unreadable) << unreadable << "";
}

void ReceiptCheckTest::verdicts()
{
    QFETCH(QString, form);
    QFETCH(QString, number);
    QFETCH(QString, date);
    QFETCH(qint64, fen);
    QFETCH(QString, codeChange);
    QFETCH(int, verdict);
    QFETCH(QString, message);
    QFETCH(QString, status);

    // "old values": the code printed for the stored receipt, with the values then changed on paper.
    const ReceiptCheckValues printed = codeChange == QStringLiteral("old values")
                                           ? ReceiptCheckValues{number, QStringLiteral("2019-03-11"), 123450}
                                           : ReceiptCheckValues{number, date, fen};
    // The code is computed over the printed values, which differ from the paper values only for
    // "old values".
    QString code = ReceiptCheckCode::Code(m_secret, printed);
    // Changes the fourth character to 'A', or to 'B' when it already is 'A', so exactly one
    // character differs.
    if (codeChange == QStringLiteral("one character"))
        code[3] = code.at(3) == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    if (codeChange == QStringLiteral("lower case"))
        code = code.toLower();
    // "qr" puts the paper values and the code into QR text. "typed" pads the number and code with
    // extra spaces, so trimming and repeated separators are exercised. "raw" passes the number
    // column as the whole input.
    const QString input = form == QStringLiteral("qr")      ? ReceiptCheckCode::QrText({number, date, fen}, code)
                          : form == QStringLiteral("typed") ? QStringLiteral("  %1   %2 ").arg(number, code)
                                                            : number;

    const ReceiptCheck::Result result = ReceiptCheck(m_app->db).Check(input);
    QCOMPARE(int(result.verdict), verdict);
    QCOMPARE(result.message(), message);
    // The status column is empty exactly for the rows where no receipt should be found (NotFound
    // and Unreadable).
    QCOMPARE(result.found, !status.isEmpty());
    if (result.found) {
        QCOMPARE(result.receipt.number, number);
        QCOMPARE(ReceiptCheck::StatusText(result.receipt), status);
    }
    // For R1 the result always carries the stored row, with the amount 1234.5 formatted to two
    // decimals, whatever values the paper carried.
    if (number == QStringLiteral("R1") && result.found) {
        // The stored receipt as the window shows it, whatever the paper says.
        QCOMPARE(result.receipt.receiptDate, QStringLiteral("2019-03-11 14:05:09"));
        QCOMPARE(result.receipt.destination, QStringLiteral("桂林-阳朔三日游"));
        QCOMPARE(result.receipt.startDate, QStringLiteral("2019-03-15 07:30:00"));
        QCOMPARE(result.receipt.amount, QStringLiteral("1234.50"));
    }
}

// One ReceiptCheck and one paper are reused while the row changes underneath. Each Check therefore
// has to read the current row rather than anything cached.
void ReceiptCheckTest::voidingAndEditingChangeTheVerdict()
{
    const QString paper = qrOf(QStringLiteral("R1"), QStringLiteral("2019-03-11"), 123450);
    ReceiptCheck check(m_app->db);
    QCOMPARE(check.Check(paper).verdict, ReceiptCheck::Verdict::Valid);
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("update tb_ReceiptMain set Status = '作废' where ReceiptNO = 'R1'")));
    QCOMPARE(check.Check(paper).verdict, ReceiptCheck::Verdict::Void);
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("update tb_ReceiptMain set Status = '有效' where ReceiptNO = 'R1'")));
    QCOMPARE(check.Check(paper).verdict, ReceiptCheck::Verdict::Valid);
    // Edited after printing: the old paper no longer matches; the reprint does.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("update tb_ReceiptMain set RealTotal = 1000 where ReceiptNO = 'R1'")));
    const ReceiptCheck::Result old = check.Check(paper);
    QCOMPARE(old.verdict, ReceiptCheck::Verdict::Altered);
    QVERIFY(old.printedBeforeChange);
    QCOMPARE(check.Check(qrOf(QStringLiteral("R1"), QStringLiteral("2019-03-11"), 100000)).verdict,
             ReceiptCheck::Verdict::Valid);
    // Purged: gone.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("delete from tb_ReceiptMain where ReceiptNO = 'R1'")));
    // Unlike the recycle bin, a row deleted from the table can no longer be found.
    QCOMPARE(check.Check(paper).verdict, ReceiptCheck::Verdict::NotFound);
}

void ReceiptCheckTest::printedReceiptsCarryADecodableQr_data()
{
    // Each row names a template file shipped in the source resources; both must print a QR that
    // decodes.
    QTest::addColumn<QString>("templateFile");
    QTest::newRow("a third of A4") << QStringLiteral("三分之一A4收据.fr3");
    QTest::newRow("continuous paper") << QStringLiteral("连续纸三等分收据.fr3");
}

void ReceiptCheckTest::printedReceiptsCarryADecodableQr()
{
    QFETCH(QString, templateFile);
    // MissingTool returns the name of a missing external decoder, and the test is skipped rather
    // than failed when one is absent.
    if (const QString tool = QrDecode::MissingTool(); !tool.isEmpty())
        QSKIP(qPrintable(tool + QStringLiteral(" is not installed (apt-get install zbar-tools poppler-utils)")));
    const QString templateDir = m_app->folder.paths().templateDir();
    QDir().mkpath(templateDir);
    // The template is copied into the fixture's template folder so the printing module finds it
    // there.
    QVERIFY(QFile::copy(QStringLiteral(QELVARO_SOURCE_DIR "/resources/Template/") + templateFile,
                        templateDir + QLatin1Char('/') + templateFile));
    // Two guest rows give the template detail data to print, as a real receipt has.
    QVERIFY(m_app->db.ExecSQL(
        QStringLiteral("insert into tb_ReceiptDetail ([index], ReceiptNO, Years, Name, Phone, IDCard) "
                       "values (1, 'R1', '成人', '王五', '13800000000', '450300199001011234');"
                       "insert into tb_ReceiptDetail ([index], ReceiptNO, Years, Name, Phone, IDCard) "
                       "values (2, 'R1', '儿童', '王小五', '', '');")));
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("R1");
    ReceiptPrinting printing(m_app->db, m_app->state, m_app->ini, m_app->folder.paths());
    // With the copied template as the only file, revalidating the stored index against the count
    // selects it.
    printing.RefreshTemplateIndex(static_cast<int>(printing.TemplateNames().size()));
    Report::PreparedReport prepared;
    QString error;
    QCOMPARE(printing.Prepare(&prepared, &error), ReceiptPrinting::Outcome::Prepared);
    QVERIFY2(prepared.diagnostics.isEmpty(), qPrintable(prepared.diagnostics.join(QLatin1Char('\n'))));
    // The receipt must fit on exactly one page, which is the page decoded below.
    QCOMPARE(prepared.pages.size(), 1);

    // The code also printed as text, under the symbol.
    const QString expected = qrOf(QStringLiteral("R1"), QStringLiteral("2019-03-11"), 123450);
    // The code is the last '|'-separated field of the QR text.
    const QString code = expected.section(QLatin1Char('|'), -1);
    QRectF symbol;
    QRectF codeText;
    // Finds the QR symbol and the text line "核验码 " followed by the code; a later match overwrites
    // an earlier one.
    for (const Report::Primitive &p : prepared.pages.first().primitives) {
        if (p.kind == Report::Primitive::Kind::QrCode)
            symbol = p.rect;
        if (p.text == QStringLiteral("核验码 ") + code)
            codeText = p.rect;
    }
    QVERIFY(!symbol.isEmpty() && !codeText.isEmpty());
    // The code text must start at or below the symbol's bottom, within 0.01, and must span the
    // symbol's horizontal center.
    QVERIFY(codeText.top() >= symbol.bottom() - 0.01);
    QVERIFY(codeText.left() <= symbol.center().x() && codeText.right() >= symbol.center().x());

    // Printed to PDF through the printing module, as the print dialog's "print to file" does.
    QTemporaryDir dir;
    // Setting QELVARO_KEEP_TEST_FILES keeps the PDF for inspection instead of deleting it with the
    // folder.
    dir.setAutoRemove(!qEnvironmentVariableIsSet("QELVARO_KEEP_TEST_FILES"));
    const QString pdf = dir.filePath(QStringLiteral("receipt.pdf"));
    const Report::PrintOutcome outcome = Report::PrintToPdf(prepared, pdf);
    QCOMPARE(outcome.kind, Report::PrintOutcome::Kind::Printed);
    if (!dir.autoRemove())
        qInfo("printed receipt kept in %s", qPrintable(pdf));
    // At both 300 and 200 dpi the page must yield exactly one QR whose text equals the expected
    // one, and that text must check as Valid.
    for (int dpi : {300, 200}) {
        const QImage page = QrDecode::PdfPage(pdf, 1, dpi, &error);
        QVERIFY2(!page.isNull(), qPrintable(error));
        const QStringList codes = QrDecode::Decode(page, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(codes, QStringList{expected});
        QCOMPARE(ReceiptCheck(m_app->db).Check(codes.first()).verdict, ReceiptCheck::Verdict::Valid);
    }
}

QTEST_MAIN(ReceiptCheckTest)
#include "ReceiptCheckTest.moc"
