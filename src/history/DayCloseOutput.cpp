/*
 * Shows the day close in the shared preview dialog. Before the dialog opens, the handler of the
 * preview's PDF button is swapped so that the save dialog proposes the name set through
 * setPdfFileName. Each print made from the preview calls the optional callback.
 */
#include "history/DayCloseOutput.h"

#include "platform/prompt/Prompter.h"
#include "platform/report/PreviewFrm.h"
#include "platform/report/ReportRender.h"

#include <QPushButton>
#include <QStatusBar>

DayCloseOutput::DayCloseOutput(Report::PrintService &printer, Prompter &prompter)
    : ScreenReportOutput(printer, prompter)
    , m_printer(printer)
    , m_prompter(prompter)
{}

void DayCloseOutput::Preview(const Report::PreparedReport &report, const std::function<void()> &printed,
                             QWidget *parent)
{
    TfrmPreview preview(report, m_printer, m_prompter, parent);
    // The callback is captured by reference. That holds only because exec below keeps this frame
    // alive until the dialog closes.
    QObject::connect(&preview, &TfrmPreview::pagesPrinted, &preview, [&printed](int) {
        if (printed)
            printed();
    });
    // The preview's own PDF button proposes a receipt's name; here it saves under the day's name.
    if (auto *pdf = preview.findChild<QPushButton *>(QStringLiteral("btnPdf")); pdf != nullptr) {
        // The preview's own SavePdf connection is removed first, so one click opens a single save
        // dialog and not two.
        QObject::disconnect(pdf, &QPushButton::clicked, &preview, &TfrmPreview::SavePdf);
        QObject::connect(pdf, &QPushButton::clicked, &preview, [this, &preview, report] {
            const QString file =
                m_prompter.GetSaveFileName(m_pdfFileName, QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"));
            if (file.isEmpty())
                return;
            QString error;
            if (!Report::ExportPdf(report, file, &error))
                m_prompter.ShowError(error);
            else if (auto *status = preview.findChild<QStatusBar *>(); status != nullptr)
                status->showMessage(TfrmPreview::PdfSavedText(file), TfrmPreview::kStatusMs);
        });
    }
    preview.exec();
}
