#pragma once

#include "platform/report/PrinterJob.h"
#include "platform/report/ReportLayout.h"

class QWidget;

// Sends prepared pages to a printer. The window layer goes through this seam, so tests can stand
// in for printers that CI does not have.
namespace Report {

class PrintService
{
public:
    virtual ~PrintService();
    // Asks for printer and copies, then prints. Printed only when the dialog was accepted and every
    // page was painted and handed over.
    virtual PrintOutcome Print(const PreparedReport &report, QWidget *parent) = 0;
};

// The system's print dialog and printers: the template's page size, full page, no margins. Printing
// itself happens in the printing module beside the program, loaded at the first print.
class DialogPrintService : public PrintService
{
public:
    PrintOutcome Print(const PreparedReport &report, QWidget *parent) override;
};

// The job for `report`: its page size, its pages painted by the report engine. The job refers to
// `report`, so it is used while the report lives.
PrinterJob JobFor(const PreparedReport &report);

// Prints every page of `report` on the printer called `printerName`, without asking, through the
// printing module.
PrintOutcome PrintOn(const PreparedReport &report, const QString &printerName);

// Prints every page of `report` into the PDF file `pdfFile` through the printing module, as the print
// dialog's "print to file" does.
PrintOutcome PrintToPdf(const PreparedReport &report, const QString &pdfFile);

} // namespace Report
