#include "platform/report/print/PrinterPages.h"

#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

namespace Report {

void ApplyTemplatePage(QPrinter &printer, const QSizeF &pageMm)
{
    // The sheet as it runs through the printer: its width across, its height along the feed
    // (continuous paper is wider than high). Portrait, so no driver turns the print by 90°.
    const QPageSize size(pageMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter,
                                      QMarginsF(0, 0, 0, 0)));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

PrintOutcome PrintJobPages(QPrinter &printer, const PrinterJob &job, int first, int last)
{
    PrintOutcome outcome;
    first = std::max(1, first);
    last = std::min(last, job.pageCount);
    // The dialog sets the chosen printer's default paper and margins: the template's page wins.
    ApplyTemplatePage(printer, job.pageMm);
    QPainter painter;
    if (!job.paintPage || first > last || !painter.begin(&printer)) {
        outcome.kind = PrintOutcome::Kind::Failed;
        outcome.error = QStringLiteral("无法连接打印机");
        return outcome;
    }
    for (int page = first; page <= last; ++page) {
        if (page > first)
            printer.newPage();
        job.paintPage(painter, page - 1, printer.resolution());
        ++outcome.pages;
    }
    if (!painter.end() || outcome.pages == 0) {
        outcome.kind = PrintOutcome::Kind::Failed;
        outcome.error = QStringLiteral("打印失败");
        outcome.pages = 0;
        return outcome;
    }
    outcome.kind = PrintOutcome::Kind::Printed;
    if (printer.outputFormat() == QPrinter::PdfFormat)
        outcome.pdfFile = printer.outputFileName();
    return outcome;
}

PrintOutcome RunPrintJob(const PrinterJob &job, QWidget *parent)
{
    PrintOutcome outcome;
    if (job.pageCount <= 0)
        return outcome;
    QPrinter printer(QPrinter::HighResolution);
    if (!job.documentName.isEmpty())
        printer.setDocName(job.documentName);
    int first = 1;
    int last = job.pageCount;
    if (!job.pdfFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(job.pdfFile);
        return PrintJobPages(printer, job, first, last);
    }
    if (!job.printerName.isEmpty()) {
        printer.setPrinterName(job.printerName);
        if (!printer.isValid() || printer.outputFormat() != QPrinter::NativeFormat) {
            outcome.kind = PrintOutcome::Kind::Failed;
            outcome.error = QStringLiteral("找不到打印机“%1”").arg(job.printerName);
            return outcome;
        }
        return PrintJobPages(printer, job, first, last);
    }
    ApplyTemplatePage(printer, job.pageMm);
    printer.setFromTo(1, job.pageCount);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setMinMax(1, job.pageCount);
    if (dialog.exec() != QDialog::Accepted)
        return outcome;
    if (printer.printRange() == QPrinter::PageRange) {
        first = printer.fromPage();
        last = printer.toPage();
    }
    return PrintJobPages(printer, job, first, last);
}

} // namespace Report
