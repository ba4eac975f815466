#include "platform/report/PrintService.h"

#include "platform/modules/ProgramModule.h"
#include "platform/report/ReportRender.h"

namespace Report {

namespace {

PrintOutcome RunInModule(const PrinterJob &job, QWidget *parent)
{
    const auto run = reinterpret_cast<PrintJobFunction>(
        ProgramModule::Resolve(QString::fromLatin1(kPrintModuleName), kPrintJobSymbol));
    if (run == nullptr) {
        PrintOutcome outcome;
        outcome.kind = PrintOutcome::Kind::Failed;
        outcome.error = QStringLiteral("无法打印：程序文件夹中缺少 ") +
                        ProgramModule::FileName(QString::fromLatin1(kPrintModuleName));
        return outcome;
    }
    return run(job, parent);
}

} // namespace

PrintService::~PrintService() = default;

PrinterJob JobFor(const PreparedReport &report)
{
    PrinterJob job;
    job.pageMm = report.pageSize;
    job.pageCount = static_cast<int>(report.pages.size());
    job.paintPage = [&report](QPainter &painter, int index, int dpi) {
        PaintPage(painter, report.pages.at(index), dpi, dpi);
    };
    return job;
}

PrintOutcome DialogPrintService::Print(const PreparedReport &report, QWidget *parent)
{
    if (report.isEmpty())
        return {};
    return RunInModule(JobFor(report), parent);
}

PrintOutcome PrintOn(const PreparedReport &report, const QString &printerName)
{
    PrinterJob job = JobFor(report);
    job.printerName = printerName;
    job.documentName = QStringLiteral("receipt");
    return RunInModule(job, nullptr);
}

} // namespace Report
