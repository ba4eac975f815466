#pragma once

#include "platform/report/PrinterJob.h"

class QPrinter;

// Printing on Qt's printers: the code of the printing module, and of tests that print on a printer
// of their own.
namespace Report {

// Gives `printer` the template's page (`pageMm`, width across the printer), the whole sheet as
// drawing area and no margins, whatever paper and margins the printer or its dialog chose: the
// receipt then prints at the positions of its template.
void ApplyTemplatePage(QPrinter &printer, const QSizeF &pageMm);

// Prints pages `first`..`last` (1-based, clamped) of `job` on `printer`, after ApplyTemplatePage.
PrintOutcome PrintJobPages(QPrinter &printer, const PrinterJob &job, int first, int last);

// The whole job: the print dialog (or the job's printer), then the pages.
PrintOutcome RunPrintJob(const PrinterJob &job, QWidget *parent);

} // namespace Report
