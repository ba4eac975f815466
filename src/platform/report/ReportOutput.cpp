/*
 * Sends a prepared report either to a modal preview window or straight to the print service.
 * PreviewOrPrint picks between the two, and on the print path only a Failed outcome reaches the
 * prompter, so a cancel stays silent. ScreenReportOutput holds references to the printer and
 * prompter, which must outlive it.
 */
#include "platform/report/ReportOutput.h"

#include "platform/prompt/Prompter.h"
#include "platform/report/PreviewFrm.h"

namespace Report {

ReportOutput::~ReportOutput() = default;

void ReportOutput::PreviewOrPrint(const PreparedReport &report, bool preview, Prompter &prompter, QWidget *parent)
{
    if (preview) {
        // The empty callback means prints made from this preview report nothing back to the
        // caller.
        Preview(
            report, [] {}, parent);
        return;
    }
    const PrintOutcome outcome = Print(report, parent);
    if (outcome.kind == PrintOutcome::Kind::Failed)
        prompter.ShowError(outcome.error);
}

ScreenReportOutput::ScreenReportOutput(PrintService &printer, Prompter &prompter)
    : m_printer(printer)
    , m_prompter(prompter)
{}

void ScreenReportOutput::Preview(const PreparedReport &report, const std::function<void()> &printed, QWidget *parent)
{
    TfrmPreview preview(report, m_printer, m_prompter, parent);
    QObject::connect(&preview, &TfrmPreview::pagesPrinted, &preview, [&printed](int) {
        if (printed)
            printed();
    });
    preview.exec();
}

PrintOutcome ScreenReportOutput::Print(const PreparedReport &report, QWidget *parent)
{
    return m_printer.Print(report, parent);
}

} // namespace Report
