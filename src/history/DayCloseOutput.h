#pragma once

#include "platform/report/ReportOutput.h"

#include <QString>

// The day close's preview and print dialog: as for any report, except that the preview's
// "保存为 PDF" proposes the day's own file name ("日结_yyyy-MM-dd.pdf") instead of a receipt's.
class DayCloseOutput : public Report::ScreenReportOutput
{
public:
    DayCloseOutput(Report::PrintService &printer, Prompter &prompter);

    // The file name the next preview proposes.
    void setPdfFileName(const QString &name) { m_pdfFileName = name; }

    void Preview(const Report::PreparedReport &report, const std::function<void()> &printed, QWidget *parent) override;

private:
    Report::PrintService &m_printer;
    Prompter &m_prompter;
    QString m_pdfFileName;
};
