#pragma once

#include "platform/report/PrintService.h"

#include <functional>

class Prompter;
class QWidget;

// Where prepared pages go: the preview window or the printer. Windows call this seam so tests can
// count prints without a screen or a printer.
namespace Report {

class ReportOutput
{
public:
    virtual ~ReportOutput();
    // Shows the preview modally; `printed` runs after each print made from it.
    virtual void Preview(const PreparedReport &report, const std::function<void()> &printed, QWidget *parent) = 0;
    virtual PrintOutcome Print(const PreparedReport &report, QWidget *parent) = 0;

    // The preview, or a print whose failure is shown through `prompter` (a cancel says nothing).
    void PreviewOrPrint(const PreparedReport &report, bool preview, Prompter &prompter, QWidget *parent);
};

// The preview window and the system's print dialog.
class ScreenReportOutput : public ReportOutput
{
public:
    ScreenReportOutput(PrintService &printer, Prompter &prompter);
    void Preview(const PreparedReport &report, const std::function<void()> &printed, QWidget *parent) override;
    PrintOutcome Print(const PreparedReport &report, QWidget *parent) override;

private:
    PrintService &m_printer;
    Prompter &m_prompter;
};

} // namespace Report
