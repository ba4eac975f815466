// Both delivered templates printed through Qt's printing path to a real CUPS queue (its PDF
// printer, whose default paper is Letter): the produced page has the template's size and the
// receipt's text. Needs root to start the scheduler and add the queue; skips, saying why, without.
//
// What that queue does to the text (measured with Debian 12's cups-filters 1.28, Ghostscript 10.0
// and cups-pdf 3.0.1): the PDF printer takes only PostScript, so CUPS converts our PDF with its
// pdftops filter, whose default renderer is Ghostscript's ps2write. ps2write cannot write CID
// fonts, which is how Qt embeds every font, and draws their glyphs from bitmap Type 3 fonts whose
// glyphs it names /a0, /a1, ... by position; the text's characters are gone at that point. The
// backend's Ghostscript then reads those names as the Adobe glyph names of Zapf Dingbats, so
// pdftotext reads "✞✟✠✡☛☞..." where the page shows "单据编号：2019...". The other renderers keep no
// more: poppler's pdftops writes the fonts with no link to their characters, and pdftocairo's
// glyph names, which do carry them, come out of the backend with the digits in a Type 3 font that
// pdftotext cannot assemble into words and with some ideographs (开) missing. So the check below
// is what survives: every glyph of a line, in order, each drawn glyph one character of its own.

#include "AppFixture.h"
#include "history/ReceiptPrinting.h"
#include "platform/report/PrintService.h"
#include "platform/report/ReportRender.h"
#include "platform/report/print/PrinterPages.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

namespace {

const QString kQueue = QStringLiteral("QelvaroTestPDF");
const QString kBackendName = QStringLiteral("qelvarotest");
const QString kBackend = QStringLiteral("/usr/lib/cups/backend/cups-pdf");
const QString kPpd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
// The queue's own settings file, read by the PDF backend for "cups-pdf:/qelvarotest".
const QString kBackendConfig = QStringLiteral("/etc/cups/cups-pdf-qelvarotest.conf");
constexpr int kProcessMs = 20000;
constexpr int kCheckDpi = 50;

// The smallest rectangle holding every dark pixel.
QRect InkBox(const QImage &image)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    int left = gray.width(), top = gray.height(), right = -1, bottom = -1;
    for (int y = 0; y < gray.height(); ++y) {
        const uchar *line = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x) {
            if (line[x] < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

struct Run
{
    int exitCode = -1;
    QString output;
};

Run RunTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run run;
    if (!process.waitForFinished(kProcessMs)) {
        process.kill();
        process.waitForFinished();
        run.output = program + QStringLiteral(" did not finish");
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAll());
    return run;
}

// The part of `printed` (its whitespace ignored) that spells `expected` letter for letter under a
// one-to-one renaming of characters, as a printer that names glyphs anew spells it; empty when
// none does. Where the printer keeps the characters, that part is `expected` itself.
QString SpelledAlike(const QString &printed, const QString &expected)
{
    QList<uint> text;
    for (const uint c : printed.toUcs4()) {
        if (!QChar::isSpace(c))
            text.append(c);
    }
    const QList<uint> wanted = expected.toUcs4();
    for (qsizetype start = 0; start + wanted.size() <= text.size(); ++start) {
        QHash<uint, uint> forward, backward;
        bool alike = true;
        for (qsizetype i = 0; i < wanted.size() && alike; ++i) {
            const uint got = text.at(start + i);
            alike = forward.value(got, wanted.at(i)) == wanted.at(i) && backward.value(wanted.at(i), got) == got;
            forward.insert(got, wanted.at(i));
            backward.insert(wanted.at(i), got);
        }
        if (alike) {
            const QList<uint> found = text.mid(start, wanted.size());
            return QString::fromUcs4(reinterpret_cast<const char32_t *>(found.constData()), found.size());
        }
    }
    return {};
}

bool SchedulerRunning()
{
    const Run run = RunTool(QStringLiteral("lpstat"), {QStringLiteral("-r")});
    return run.exitCode == 0 && run.output.contains(QStringLiteral("scheduler is running"));
}

} // namespace

class CupsPrintTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void templatePageReachesThePrinter_data();
    void templatePageReachesThePrinter();
    void printDialogPropertiesShowTheTemplatePage();

private:
    QProcess m_cupsd; // only when this test started the scheduler
    std::unique_ptr<QTemporaryDir> m_out;
    bool m_queueAdded = false;
};

void CupsPrintTest::initTestCase()
{
    for (const char *tool : {"cupsd", "lpadmin", "lpstat", "pdfinfo", "pdftotext"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty() &&
            !QFile::exists(QStringLiteral("/usr/sbin/") + QString::fromLatin1(tool)))
            QSKIP(qPrintable(
                QStringLiteral("%1 is not installed (Debian cups, poppler-utils)").arg(QLatin1String(tool))));
    }
    if (!QFile::exists(kBackend) || !QFile::exists(kPpd))
        QSKIP("the CUPS PDF printer is not installed (Debian printer-driver-cups-pdf)");
    if (geteuid() != 0)
        QSKIP("starting the print scheduler and adding a queue need root rights, which this run does not have");

    if (!SchedulerRunning()) {
        // As on a desk: the system's scheduler with its own configuration, here in the foreground
        // so it ends with the test.
        const QString cupsd = QFile::exists(QStringLiteral("/usr/sbin/cupsd"))
                                  ? QStringLiteral("/usr/sbin/cupsd")
                                  : QStandardPaths::findExecutable(QStringLiteral("cupsd"));
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        m_cupsd.start(cupsd, {QStringLiteral("-f")});
        if (!m_cupsd.waitForStarted(kProcessMs))
            QSKIP(qPrintable(QStringLiteral("cupsd could not be started: ") + m_cupsd.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(SchedulerRunning() || m_cupsd.state() == QProcess::NotRunning, 15000);
        if (!SchedulerRunning())
            QSKIP(qPrintable(QStringLiteral("cupsd did not start: ") + QString::fromUtf8(m_cupsd.readAll())));
    }

    m_out = std::make_unique<QTemporaryDir>();
    QVERIFY(m_out->isValid());
    QFile::setPermissions(m_out->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                             QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::ExeOther);
    QFile config(kBackendConfig);
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("Out %1\nLabel 0\n").arg(m_out->path()).toUtf8());
    config.close();

    // A printer whose own paper is Letter: the template's page must win over it.
    const Run added = RunTool(QStringLiteral("lpadmin"),
                              {QStringLiteral("-p"), kQueue, QStringLiteral("-v"),
                               QStringLiteral("cups-pdf:/") + kBackendName, QStringLiteral("-E"), QStringLiteral("-P"),
                               kPpd, QStringLiteral("-o"), QStringLiteral("PageSize=Letter")});
    QVERIFY2(added.exitCode == 0, qPrintable(added.output));
    m_queueAdded = true;
}

void CupsPrintTest::cleanupTestCase()
{
    if (m_queueAdded)
        RunTool(QStringLiteral("lpadmin"), {QStringLiteral("-x"), kQueue});
    QFile::remove(kBackendConfig);
    if (m_cupsd.state() != QProcess::NotRunning) {
        m_cupsd.terminate();
        if (!m_cupsd.waitForFinished(10000)) {
            m_cupsd.kill();
            m_cupsd.waitForFinished();
        }
    }
}

void CupsPrintTest::templatePageReachesThePrinter_data()
{
    QTest::addColumn<QString>("templateFile");
    QTest::newRow("a third of A4, 210 x 99 mm") << QStringLiteral("三分之一A4收据.fr3");
    QTest::newRow("continuous paper, 241 x 93.1 mm") << QStringLiteral("连续纸三等分收据.fr3");
}

void CupsPrintTest::templatePageReachesThePrinter()
{
    QFETCH(QString, templateFile);
    AppFixture app;
    const QString source = QStringLiteral(QELVARO_SOURCE_DIR "/resources/Template/") + templateFile;
    const QString templateDir = app.folder.paths().templateDir();
    QDir().mkpath(templateDir);
    QVERIFY(QFile::copy(source, templateDir + QLatin1Char('/') + templateFile));
    QVERIFY(app.db.ExecSQL(QStringLiteral(
        "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, MainName, Destination, RealTotal, PrintTimes) "
        "values ('有效', '201903110042', '2019-03-11 14:05:09', '王五', '桂林-阳朔-桂林三日游', 700, 0)")));
    app.state.CurrentReceipt.ReceiptNO = QStringLiteral("201903110042");
    ReceiptPrinting printing(app.db, app.state, app.ini, app.folder.paths());
    printing.RefreshTemplateIndex(static_cast<int>(printing.TemplateNames().size()));
    Report::PreparedReport prepared;
    QString error;
    QCOMPARE(printing.Prepare(&prepared, &error), ReceiptPrinting::Outcome::Prepared);
    QCOMPARE(prepared.pages.size(), 1);

    const QStringList before = QDir(m_out->path()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(kQueue);
    QVERIFY2(printer.isValid() && printer.outputFormat() == QPrinter::NativeFormat, "Qt does not see the CUPS queue");
    // Through the printing module, as the program prints.
    const Report::PrintOutcome outcome = Report::PrintOn(prepared, kQueue);
    QCOMPARE(outcome.kind, Report::PrintOutcome::Kind::Printed);

    QString produced;
    const auto findProduced = [&] {
        const QStringList now = QDir(m_out->path()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
        for (const QString &name : now) {
            if (!before.contains(name) && QFileInfo(m_out->filePath(name)).size() > 0)
                produced = m_out->filePath(name);
        }
        return !produced.isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(findProduced(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(RunTool(QStringLiteral("pdfinfo"), {produced}).exitCode == 0, 10000);

    const Run info = RunTool(QStringLiteral("pdfinfo"), {produced});
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info.output);
    QVERIFY2(size.hasMatch(), qPrintable(info.output));
    const QRegularExpressionMatch rotation =
        QRegularExpression(QStringLiteral("Page rot:\\s+(\\d+)")).match(info.output);
    double width = size.captured(1).toDouble();
    double height = size.captured(2).toDouble();
    if (rotation.hasMatch() && rotation.captured(1).toInt() % 180 == 90)
        std::swap(width, height);
    const double pointsPerMm = 72.0 / 25.4;
    const QString said = QStringLiteral("template %1 x %2 mm, printed %3")
                             .arg(prepared.pageSize.width())
                             .arg(prepared.pageSize.height())
                             .arg(info.output);
    QVERIFY2(std::abs(width - prepared.pageSize.width() * pointsPerMm) < 2.0, qPrintable(said));
    QVERIFY2(std::abs(height - prepared.pageSize.height() * pointsPerMm) < 2.0, qPrintable(said));

    // Where the ink lies: the printed page against the page as we lay it out ourselves. A shift by
    // the printer's margins (or a scaled page) moves the box by millimetres.
    const Run raster =
        RunTool(QStringLiteral("pdftoppm"),
                {QStringLiteral("-r"), QString::number(kCheckDpi), QStringLiteral("-gray"), QStringLiteral("-png"),
                 QStringLiteral("-singlefile"), produced, m_out->filePath(QStringLiteral("printed"))});
    QVERIFY2(raster.exitCode == 0, qPrintable(raster.output));
    const QImage printedPage(m_out->filePath(QStringLiteral("printed.png")));
    QVERIFY(!printedPage.isNull());
    const QImage laidOut = Report::RenderPage(prepared, 0, kCheckDpi);
    QVERIFY(std::abs(printedPage.width() - laidOut.width()) <= 2);
    QVERIFY(std::abs(printedPage.height() - laidOut.height()) <= 2);
    const QRect printedInk = InkBox(printedPage);
    const QRect laidOutInk = InkBox(laidOut);
    const QString where = QStringLiteral("printed ink %1,%2 %3x%4, laid out %5,%6 %7x%8 (pixels at %9 dpi)")
                              .arg(printedInk.x())
                              .arg(printedInk.y())
                              .arg(printedInk.width())
                              .arg(printedInk.height())
                              .arg(laidOutInk.x())
                              .arg(laidOutInk.y())
                              .arg(laidOutInk.width())
                              .arg(laidOutInk.height())
                              .arg(kCheckDpi);
    QVERIFY2(!laidOutInk.isEmpty(), qPrintable(where));
    constexpr int kTolerance = 2; // about 1 mm
    QVERIFY2(std::abs(printedInk.left() - laidOutInk.left()) <= kTolerance &&
                 std::abs(printedInk.top() - laidOutInk.top()) <= kTolerance &&
                 std::abs(printedInk.right() - laidOutInk.right()) <= kTolerance &&
                 std::abs(printedInk.bottom() - laidOutInk.bottom()) <= kTolerance,
             qPrintable(where));

    // The text layer: the number line and the route, glyph for glyph (see the top of this file);
    // where the printer keeps the characters, they are the receipt's own.
    const Run text = RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), produced, QStringLiteral("-")});
    QCOMPARE(text.exitCode, 0);
    for (const QString &line : {QStringLiteral("单据编号：201903110042"), QStringLiteral("桂林-阳朔-桂林三日游")}) {
        const QString spelled = SpelledAlike(text.output, line);
        QVERIFY2(!spelled.isEmpty(),
                 qPrintable(QStringLiteral("\"%1\" is not in the printed text: %2").arg(line, text.output)));
        if (text.output.contains(QRegularExpression(QStringLiteral("[0-9]"))))
            QCOMPARE(spelled, line);
    }
}

QTEST_MAIN(CupsPrintTest)
#include "CupsPrintTest.moc"

// The print dialog's printer properties page shows the template's page, not the printer's own
// default paper (Letter on this queue), which Qt's page would otherwise pick when it is built.
void CupsPrintTest::printDialogPropertiesShowTheTemplatePage()
{
    // The dialog starts on the default printer.
    const Run made = RunTool(QStringLiteral("lpadmin"), {QStringLiteral("-d"), kQueue});
    QVERIFY2(made.exitCode == 0, qPrintable(made.output));
    Report::PrinterJob job;
    job.pageMm = QSizeF(210, 99);
    job.pageCount = 1;
    job.paintPage = [](QPainter &, int, int) {};

    QString shownPage;
    double shownWidth = 0;
    double shownHeight = 0;
    bool propertiesSeen = false;
    QTimer::singleShot(500, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        if (dialog == nullptr)
            return;
        QPushButton *properties = dialog->findChild<QPushButton *>(QStringLiteral("properties"));
        if (properties == nullptr) {
            dialog->close();
            return;
        }
        QTimer::singleShot(500, [&] {
            QWidget *page = QApplication::activeModalWidget();
            if (page != nullptr && page != dialog) {
                propertiesSeen = true;
                if (auto *sizes = page->findChild<QComboBox *>(QStringLiteral("pageSizeCombo")))
                    shownPage = sizes->currentText();
                auto *width = page->findChild<QDoubleSpinBox *>(QStringLiteral("pageWidth"));
                auto *height = page->findChild<QDoubleSpinBox *>(QStringLiteral("pageHeight"));
                auto *units = page->findChild<QComboBox *>(QStringLiteral("unitCombo"));
                if (width != nullptr && height != nullptr && units != nullptr) {
                    units->setCurrentIndex(units->findData(QVariant::fromValue(QPageLayout::Millimeter)));
                    shownWidth = width->value();
                    shownHeight = height->value();
                }
                page->close();
            }
            QTimer::singleShot(200, dialog, &QWidget::close);
        });
        properties->click();
    });
    const Report::PrintOutcome outcome = Report::RunPrintJob(job, nullptr);
    QCOMPARE(outcome.kind, Report::PrintOutcome::Kind::Cancelled);
    QVERIFY(propertiesSeen);
    QVERIFY2(!shownPage.contains(QLatin1String("Letter")), qPrintable(shownPage));
    QVERIFY2(qAbs(shownWidth - 210) < 0.5 && qAbs(shownHeight - 99) < 0.5,
             qPrintable(QStringLiteral("%1: %2 x %3 mm").arg(shownPage).arg(shownWidth).arg(shownHeight)));
}
