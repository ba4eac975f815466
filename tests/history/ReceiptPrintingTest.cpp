/*
 * Tests how ReceiptPrinting lists templates from the template folder, remembers the chosen
 * template in the ini file, and fills the receipt data a template prints. It also tests how the
 * list window refuses or records prints. A fake output stands in for preview and printer and
 * returns whatever print outcome the test sets, so a print can be counted only on a real success.
 * Each test gets a fresh fixture with one template, A.fr3, a valid receipt with two guests, a void
 * receipt and a receipt without guests. The fixed clock keeps print stamps predictable.
 */
#include "history/ReceiptPrinting.h"
#include "AppFixture.h"
#include "custom/InterfaceTexts.h"
#include "history/ListFrm.h"
#include "platform/grid/DataGridView.h"
#include "platform/report/ReportOutput.h"
#include "storage/ConfigKeys.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Stands in for the preview window and the printer.
class FakeOutput : public Report::ReportOutput
{
public:
    // Records the report, then calls the printed callback printsFromPreview times, as a user
    // printing repeatedly from one preview would.
    void Preview(const Report::PreparedReport &report, const std::function<void()> &printed, QWidget *) override
    {
        previewed.append(report);
        for (int i = 0; i < printsFromPreview; ++i)
            printed();
    }
    // Records the report and returns the outcome the test placed in next.
    Report::PrintOutcome Print(const Report::PreparedReport &report, QWidget *) override
    {
        prints.append(report);
        return next;
    }

    QList<Report::PreparedReport> previewed;
    QList<Report::PreparedReport> prints;
    int printsFromPreview = 0;
    // Defaults to a successful print of one copy.
    Report::PrintOutcome next{Report::PrintOutcome::Kind::Printed, 1, {}, {}};
};

// Creates or truncates the file with the given content; a failed open is ignored.
void Touch(const QString &path, const QByteArray &content = {})
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// One master-data band with one text per row, joining four fields with '|', so each dataset row
// prints one text such as "R1|甲||主备注".
const QByteArray kTemplate = R"(<receiptReport formatVersion="1">
  <page width="210" height="99"/>
  <band kind="masterData" dataset="d" height="8">
    <text x="0" y="0" w="60" h="8">[d."mReceiptNo"]|[d."Name"]|[d."dRemark"]|[d."mRemark"]</text>
  </band>
</receiptReport>)";

} // namespace

class ReceiptPrintingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void listsOnlyExactTemplateNames();
    void indexPastTheLastTemplateIsReset();
    void printsTheTemplateTheMenuShows();
    void receiptDataCarriesGuestsInGridOrder();
    void receiptWithoutGuestsGivesOneRow();
    void refusals_data();
    void refusals();
    void printsAreCountedOnlyWhenPrinted();
    void savedInterfaceTextsLabelThePrintout();

private:
    QStringList printedTexts(const Report::PreparedReport &report);

    AppFixture *m_app = nullptr;
    ReceiptPrinting *m_printing = nullptr;
};

void ReceiptPrintingTest::init()
{
    m_app = new AppFixture;
    m_printing = new ReceiptPrinting(m_app->db, m_app->state, m_app->ini, m_app->folder.paths(),
                                     [] { return QDateTime(QDate(2019, 3, 11), QTime(14, 5, 9)); });
    // Written before each test so at least one template exists.
    Touch(m_app->folder.paths().templateDir() + QStringLiteral("/A.fr3"), kTemplate);
    // R1's guests are inserted with index 3 before index 1, so the printing order can't be
    // insertion order. EMPTY has no guests at all.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral(
        "insert into tb_ReceiptMain (Status, ReceiptNO, Remark, PrintTimes) values ('有效', 'R1', '主备注', 0);"
        "insert into tb_ReceiptMain (Status, ReceiptNO, PrintTimes) values ('作废', 'V1', 0);"
        "insert into tb_ReceiptMain (Status, ReceiptNO, PrintTimes) values ('有效', 'EMPTY', 0);"
        "insert into tb_ReceiptDetail ([index], ReceiptNO, Name, Remark) values (3, 'R1', '丙', '靠窗');"
        "insert into tb_ReceiptDetail ([index], ReceiptNO, Name, Remark) values (1, 'R1', '甲', '');")));
    // Brings the stored template index back into range for the templates now on disk.
    m_printing->RefreshTemplateIndex(static_cast<int>(m_printing->TemplateNames().size()));
}

void ReceiptPrintingTest::cleanup()
{
    delete m_printing;
    delete m_app;
}

QStringList ReceiptPrintingTest::printedTexts(const Report::PreparedReport &report)
{
    QStringList texts;
    for (const Report::PreparedPage &page : report.pages) {
        for (const Report::Primitive &p : page.primitives)
            texts.append(p.text);
    }
    return texts;
}

void ReceiptPrintingTest::listsOnlyExactTemplateNames()
{
    const QString dir = m_app->folder.paths().templateDir();
    // Only a regular file ending exactly in lower-case ".fr3" is listed. B.FR3, C.fr3.bak and a
    // folder named folder.fr3 are rejected, and x.fr3.fr3 loses only its last suffix.
    Touch(dir + QStringLiteral("/B.FR3"));
    Touch(dir + QStringLiteral("/C.fr3.bak"));
    Touch(dir + QStringLiteral("/x.fr3.fr3"), kTemplate);
    QVERIFY(QDir(dir).mkdir(QStringLiteral("folder.fr3")));
    QCOMPARE(m_printing->TemplateNames(), QStringList({QStringLiteral("A"), QStringLiteral("x.fr3")}));
    m_printing->ChooseTemplate(1);
    QCOMPARE(m_printing->CurrentTemplatePath(), dir + QStringLiteral("/x.fr3.fr3"));
    // Choosing a template writes its index to the config file at once.
    QCOMPARE(m_app->ini.ReadIniInteger(ConfigKey::Section, ConfigKey::TemplateIndex, -1, kConfigFileName), 1);
}

void ReceiptPrintingTest::indexPastTheLastTemplateIsReset()
{
    QVERIFY(m_app->ini.WriteIniInteger(ConfigKey::Section, ConfigKey::TemplateIndex, 5, kConfigFileName));
    // Stored index 5 is past 3 templates, so it is reset to 0 and written back; index 2 is in
    // range and kept.
    QCOMPARE(m_printing->RefreshTemplateIndex(3), 0);
    QCOMPARE(m_app->ini.ReadIniInteger(ConfigKey::Section, ConfigKey::TemplateIndex, -1, kConfigFileName), 0);
    QVERIFY(m_app->ini.WriteIniInteger(ConfigKey::Section, ConfigKey::TemplateIndex, 2, kConfigFileName));
    QCOMPARE(m_printing->RefreshTemplateIndex(3), 2);
}

void ReceiptPrintingTest::printsTheTemplateTheMenuShows()
{
    const QString dir = m_app->folder.paths().templateDir();
    Touch(dir + QStringLiteral("/B.fr3"), kTemplate);
    // Returns the index the list now uses; A is still at 0.
    QCOMPARE(m_printing->RefreshTemplateList(m_printing->TemplateNames()), 0);
    m_printing->ChooseTemplate(1); // "B" checked in the menu
    // A template copied into the folder later sorts before it.
    Touch(dir + QStringLiteral("/AA.fr3"), kTemplate);
    // AA now sits at index 1, yet the current path is still B: the choice follows the file chosen,
    // not its position in the folder.
    QCOMPARE(m_printing->TemplateNames().at(1), QStringLiteral("AA"));
    QCOMPARE(m_printing->CurrentTemplatePath(), dir + QStringLiteral("/B.fr3"));

    // Removed behind the menu's back: said so, nothing else printed instead.
    QVERIFY(QFile::remove(dir + QStringLiteral("/B.fr3")));
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("R1");
    Report::PreparedReport prepared;
    QString error;
    // A template removed from disk makes Prepare fail with the missing-template text, instead of
    // printing another template.
    QCOMPARE(m_printing->Prepare(&prepared, &error), ReceiptPrinting::Outcome::BadTemplate);
    QCOMPARE(error, ReceiptPrinting::MissingTemplateText(dir + QStringLiteral("/B.fr3")));

    // Refreshing the menu takes the folder as it now is.
    QCOMPARE(m_printing->RefreshTemplateList(m_printing->TemplateNames()), 1);
    QCOMPARE(m_printing->CurrentTemplatePath(), dir + QStringLiteral("/AA.fr3"));
}

void ReceiptPrintingTest::receiptDataCarriesGuestsInGridOrder()
{
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("R1");
    Report::PreparedReport prepared;
    QCOMPARE(m_printing->Prepare(&prepared), ReceiptPrinting::Outcome::Prepared);
    // Guests print in [index] order, 1 before 3. An empty guest remark leaves an empty field, and
    // the main remark repeats on every row.
    QCOMPARE(printedTexts(prepared),
             QStringList({QStringLiteral("R1|甲||主备注"), QStringLiteral("R1|丙|靠窗|主备注")}));
}

void ReceiptPrintingTest::receiptWithoutGuestsGivesOneRow()
{
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("EMPTY");
    Report::PreparedReport prepared;
    QCOMPARE(m_printing->Prepare(&prepared), ReceiptPrinting::Outcome::Prepared);
    // A receipt without guests still yields one row, with the guest fields empty.
    QCOMPARE(printedTexts(prepared), QStringList(QStringLiteral("EMPTY|||")));
}

void ReceiptPrintingTest::refusals_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // Each case must show exactly one message and neither preview nor print anything. A blank
    // number only prompts, and an unknown number gets the same refusal as a void one.
    QTest::newRow("no receipt") << "  " << true << "提示"
                                << "请先选择要打印的单据";
    QTest::newRow("void receipt") << "V1" << false << "错误"
                                  << "你选择的是作废单据，不允许打印";
    QTest::newRow("unknown receipt") << "NOPE" << true << "错误"
                                     << "你选择的是作废单据，不允许打印";
}

void ReceiptPrintingTest::refusals()
{
    QFETCH(QString, number);
    QFETCH(bool, preview);
    QFETCH(QString, title);
    QFETCH(QString, text);
    TfrmList list(m_app->context);
    FakeOutput output;
    list.setReportOutput(&output);
    m_app->state.CurrentReceipt.ReceiptNO = number;
    list.PrintReport(preview);
    QCOMPARE(m_app->prompter.shown().size(), 1);
    QCOMPARE(m_app->prompter.shown().constFirst().title, title);
    QCOMPARE(m_app->prompter.shown().constFirst().text, text);
    QVERIFY(output.previewed.isEmpty() && output.prints.isEmpty());
    // No refusal may increase any print count.
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select sum(PrintTimes) from tb_ReceiptMain")),
             QStringList(QStringLiteral("0")));
}

void ReceiptPrintingTest::printsAreCountedOnlyWhenPrinted()
{
    TfrmList list(m_app->context);
    // Loads the list so its grid holds rows; the count shown there is checked at the end.
    list.StartUp();
    FakeOutput output;
    list.setReportOutput(&output);
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("R1");
    // Returns "PrintTimes|LastPrint", with LastPrint empty when it is NULL.
    auto printTimes = [this] {
        return m_app->db
            .GetFirstColumn(QStringLiteral("select PrintTimes || '|' || IfNull(LastPrint, '') "
                                           "from tb_ReceiptMain where ReceiptNO = 'R1'"))
            .value(0);
    };

    // A preview with no print from it counts nothing.
    list.PrintReport(true); // a preview alone
    QCOMPARE(output.previewed.size(), 1);
    QCOMPARE(printTimes(), QStringLiteral("0|"));

    // A cancelled print counts nothing.
    output.next = {Report::PrintOutcome::Kind::Cancelled, 0, {}, {}};
    list.PrintReport(false);
    QCOMPARE(printTimes(), QStringLiteral("0|"));

    output.next = {Report::PrintOutcome::Kind::Printed, 1, {}, {}};
    list.PrintReport(false);
    QCOMPARE(printTimes().section(QLatin1Char('|'), 0, 0), QStringLiteral("1"));

    // Each print made from the preview counts once: 1 + 2 = 3.
    output.printsFromPreview = 2; // printed twice from one preview
    list.PrintReport(true);
    QCOMPARE(printTimes().section(QLatin1Char('|'), 0, 0), QStringLiteral("3"));

    // A failed print counts nothing, and its error text is shown to the user.
    output.next = {Report::PrintOutcome::Kind::Failed, 0, QStringLiteral("打印失败"), {}};
    list.PrintReport(false);
    QCOMPARE(printTimes().section(QLatin1Char('|'), 0, 0), QStringLiteral("3"));
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("打印失败")));

    // The list shows the new count at once.
    const int column = list.grid()->model()->columnOfField(QStringLiteral("PrintTimes"));
    bool found = false;
    for (int row = 0; row < list.grid()->model()->sourceRowCount(); ++row) {
        if (list.grid()->value(row, QStringLiteral("ReceiptNO")).toString() == QStringLiteral("R1")) {
            QCOMPARE(list.grid()->model()->sourceText(row, column), QStringLiteral("3"));
            found = true;
        }
    }
    QVERIFY(found);
}

void ReceiptPrintingTest::savedInterfaceTextsLabelThePrintout()
{
    // This template labels the field with the interface text t."ReceiptNO" instead of fixed text.
    Touch(m_app->folder.paths().templateDir() + QStringLiteral("/A.fr3"), R"(<receiptReport formatVersion="1">
  <page width="210" height="99"/>
  <band kind="masterData" dataset="d" height="8">
    <text x="0" y="0" w="60" h="8">[t."ReceiptNO"]：[d."mReceiptNo"]</text>
  </band>
</receiptReport>)");
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("EMPTY");
    Report::PreparedReport prepared;
    QCOMPARE(m_printing->Prepare(&prepared), ReceiptPrinting::Outcome::Prepared);
    QCOMPARE(printedTexts(prepared), QStringList(QStringLiteral("单据编号：EMPTY")));

    // What the interface-text editor saves is what the next print labels the field with.
    InterfaceTexts texts(m_app->db);
    QList<InterfaceTexts::Row> rows = texts.Load();
    for (InterfaceTexts::Row &row : rows) {
        if (row.column == QStringLiteral("ReceiptNO"))
            row.newText = QStringLiteral("收据号");
    }
    QVERIFY(texts.Save(rows, false));
    // The same prepared report is filled again, and the new label must replace the old one.
    QCOMPARE(m_printing->Prepare(&prepared), ReceiptPrinting::Outcome::Prepared);
    QCOMPARE(printedTexts(prepared), QStringList(QStringLiteral("收据号：EMPTY")));
}

QTEST_MAIN(ReceiptPrintingTest)
#include "ReceiptPrintingTest.moc"
