#pragma once

#include "platform/report/ReportLayout.h"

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

} // namespace Report
