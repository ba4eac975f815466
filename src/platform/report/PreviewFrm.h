#pragma once

#include "platform/report/ReportLayout.h"

#include <QDialog>

class Prompter;
class QComboBox;
class QLabel;
class QScrollArea;
class QStatusBar;
class QVBoxLayout;

namespace Report {
class PrintService;
}

// The print preview: every page of a prepared report, zoomed to fit the width, the page or a
// percentage, with page navigation, printing and saving as PDF. Modal.
class TfrmPreview : public QDialog
{
    Q_OBJECT
public:
    TfrmPreview(Report::PreparedReport report, Report::PrintService &printer, Prompter &prompter,
                QWidget *parent = nullptr);

    int pageCount() const { return static_cast<int>(m_report.pages.size()); }
    int currentPage() const { return m_current; }
    void showPage(int index);
    double zoom() const { return m_zoom; } // 1.0: actual size on a 96-dpi screen

    void PrintPages();
    void SavePdf();

    // The status-bar confirmations, shown for kStatusMs.
    static QString PrintedText(int pages) { return QStringLiteral("已打印 %1 页").arg(pages); }
    static QString PdfSavedText(const QString &file) { return QStringLiteral("已保存 PDF：%1").arg(file); }
    static constexpr int kStatusMs = 5000;

Q_SIGNALS:
    // Pages really went to a printer (never for the preview alone, never for a cancelled dialog).
    void pagesPrinted(int count);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void applyZoomChoice();
    void renderPages();

    Report::PreparedReport m_report;
    Report::PrintService &m_printer;
    Prompter &m_prompter;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_pagesHost = nullptr;
    QVBoxLayout *m_pagesLayout = nullptr;
    QList<QLabel *> m_pageLabels;
    QComboBox *m_zoomChoice = nullptr;
    QLabel *m_pageInfo = nullptr;
    QStatusBar *m_status = nullptr;
    double m_zoom = 1.0;
    int m_current = 0;
};
