#pragma once

#include "platform/report/ReportOutput.h"

#include <QList>

// A report output that keeps what a window previewed and printed instead of showing or printing
// it; every print succeeds with all its pages.
class RecordingReportOutput : public Report::ReportOutput
{
public:
    void Preview(const Report::PreparedReport &report, const std::function<void()> &, QWidget *) override
    {
        previewed.append(report);
    }
    Report::PrintOutcome Print(const Report::PreparedReport &report, QWidget *) override
    {
        prints.append(report);
        Report::PrintOutcome outcome;
        outcome.kind = Report::PrintOutcome::Kind::Printed;
        outcome.pages = static_cast<int>(report.pages.size());
        return outcome;
    }
    QList<Report::PreparedReport> previewed;
    QList<Report::PreparedReport> prints;
};
