#include "platform/report/PrintService.h"

#include "platform/report/ReportRender.h"

#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace Report {

PrintService::~PrintService() = default;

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

PrintOutcome DialogPrintService::Print(const PreparedReport &report, QWidget *parent)
{
    PrintOutcome outcome;
    if (report.isEmpty())
        return outcome;
    QPrinter printer(QPrinter::HighResolution);
    ApplyTemplatePage(printer, report.pageSize);
    printer.setFromTo(1, static_cast<int>(report.pages.size()));
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setMinMax(1, static_cast<int>(report.pages.size()));
    if (dialog.exec() != QDialog::Accepted)
        return outcome;

    int first = 1;
    int last = static_cast<int>(report.pages.size());
    if (printer.printRange() == QPrinter::PageRange) {
        first = printer.fromPage();
        last = printer.toPage();
    }
    return PrintPages(printer, report, first, last);
}

PrintOutcome PrintPages(QPrinter &printer, const PreparedReport &report, int first, int last)
{
    PrintOutcome outcome;
    first = std::max(1, first);
    last = std::min(last, static_cast<int>(report.pages.size()));
    // The dialog sets the chosen printer's default paper and margins: the template's page wins.
    ApplyTemplatePage(printer, report.pageSize);
    QPainter painter;
    if (!painter.begin(&printer)) {
        outcome.kind = PrintOutcome::Kind::Failed;
        outcome.error = QStringLiteral("无法连接打印机");
        return outcome;
    }
    for (int page = first; page <= last; ++page) {
        if (page > first)
            printer.newPage();
        PaintPage(painter, report.pages.at(page - 1), printer.resolution(), printer.resolution());
        ++outcome.pages;
    }
    if (!painter.end() || outcome.pages == 0) {
        outcome.kind = PrintOutcome::Kind::Failed;
        outcome.error = QStringLiteral("打印失败");
        outcome.pages = 0;
        return outcome;
    }
    outcome.kind = PrintOutcome::Kind::Printed;
    return outcome;
}

} // namespace Report
