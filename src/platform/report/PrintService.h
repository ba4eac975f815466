#pragma once

#include "platform/report/ReportLayout.h"

class QPrinter;
class QWidget;

// Sends prepared pages to a printer. The window layer goes through this seam, so tests can stand
// in for printers that CI does not have.
namespace Report {

struct PrintOutcome
{
    enum class Kind { Printed, Cancelled, Failed };
    Kind kind = Kind::Cancelled;
    int pages = 0; // pages painted, when printed
    QString error; // when failed
};

class PrintService
{
public:
    virtual ~PrintService();
    // Asks for printer and copies, then prints. Printed only when the dialog was accepted and every
    // page was painted and handed over.
    virtual PrintOutcome Print(const PreparedReport &report, QWidget *parent) = 0;
};

// The system's print dialog and printers: the template's page size, full page, no margins.
class DialogPrintService : public PrintService
{
public:
    PrintOutcome Print(const PreparedReport &report, QWidget *parent) override;
};

// Gives `printer` the template's page (`pageMm`, width across the printer), the whole sheet as
// drawing area and no margins, whatever paper and margins the printer or its dialog chose: the
// receipt then prints at the positions of its template.
void ApplyTemplatePage(QPrinter &printer, const QSizeF &pageMm);

// Prints pages `first`..`last` (1-based, clamped) of `report` on `printer`, after ApplyTemplatePage.
PrintOutcome PrintPages(QPrinter &printer, const PreparedReport &report, int first, int last);

} // namespace Report
