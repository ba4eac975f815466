/*
 * Runs every print job through a separately loaded printing module. JobFor turns a prepared report
 * into a PrinterJob whose paint callback calls the report engine. The three entry points add a
 * printer name or a PDF target to that job. RunInModule resolves the module's entry symbol, runs
 * the job, and when the outcome names a PDF file, rewrites that file's text layer so it matches
 * PDFs the engine writes itself.
 */
#include "platform/report/PrintService.h"

#include "platform/modules/ProgramModule.h"
#include "platform/report/PdfTextLayer.h"
#include "platform/report/ReportRender.h"

#include <QFile>
#include <QSaveFile>

namespace Report {

namespace {

// A PDF printed to file gets the same text layer as the PDFs the engine writes itself. The print
// has happened either way: a file that cannot be rewritten stays as the printer wrote it.
void UnifyTextLayerOfFile(const QString &path)
{
    QFile in(path);
    // An unreadable file is left alone: the print has already happened, so there is nothing to
    // report.
    if (!in.open(QIODevice::ReadOnly))
        return;
    const QByteArray written = in.readAll();
    in.close();
    const QByteArray unified = UnifyIdeographsInTextLayer(written);
    // When nothing needed unifying, the file is not rewritten at all.
    if (unified == written)
        return;
    // QSaveFile writes to a temporary file and replaces the target only on commit. After a failed
    // or short write, commit is skipped and the printed file stays as it was.
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly) && out.write(unified) == unified.size())
        out.commit();
}

PrintOutcome RunInModule(const PrinterJob &job, QWidget *parent)
{
    QString error;
    const auto run = reinterpret_cast<PrintJobFunction>(
        ProgramModule::Resolve(QString::fromLatin1(kPrintModuleName), kPrintJobSymbol, &error));
    // A missing module or symbol becomes a Failed outcome whose message names the module file and
    // appends the loader's own reason.
    if (run == nullptr) {
        PrintOutcome outcome;
        outcome.kind = PrintOutcome::Kind::Failed;
        outcome.error = QStringLiteral("无法打印：程序文件夹中的 ") +
                        ProgramModule::FileName(QString::fromLatin1(kPrintModuleName)) +
                        QStringLiteral(" 缺少或无法载入\n") + error;
        return outcome;
    }
    PrintOutcome outcome = run(job, parent);
    if (outcome.kind == PrintOutcome::Kind::Printed && !outcome.pdfFile.isEmpty())
        UnifyTextLayerOfFile(outcome.pdfFile);
    return outcome;
}

} // namespace

PrintService::~PrintService() = default;

PrinterJob JobFor(const PreparedReport &report)
{
    PrinterJob job;
    job.pageMm = report.pageSize;
    job.pageCount = static_cast<int>(report.pages.size());
    // The lambda captures the report by reference, so the job is valid only while the report
    // lives. It passes the same dpi for both axes.
    job.paintPage = [&report](QPainter &painter, int index, int dpi) {
        PaintPage(painter, report.pages.at(index), dpi, dpi);
    };
    return job;
}

PrintOutcome DialogPrintService::Print(const PreparedReport &report, QWidget *parent)
{
    // An empty report returns a default outcome, which is Cancelled with 0 pages, without opening
    // any dialog.
    if (report.isEmpty())
        return {};
    return RunInModule(JobFor(report), parent);
}

PrintOutcome PrintToPdf(const PreparedReport &report, const QString &pdfFile)
{
    PrinterJob job = JobFor(report);
    job.pdfFile = pdfFile;
    return RunInModule(job, nullptr);
}

PrintOutcome PrintOn(const PreparedReport &report, const QString &printerName)
{
    PrinterJob job = JobFor(report);
    job.printerName = printerName;
    job.documentName = QStringLiteral("receipt");
    return RunInModule(job, nullptr);
}

} // namespace Report
