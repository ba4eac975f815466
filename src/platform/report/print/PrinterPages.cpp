/*
 * Prints a job's pages on a Qt printer. RunPrintJob chooses where the pages go: a PDF file when
 * the job names one, else the job's named printer, else the print dialog, which may also narrow
 * the page range. Every route ends in PrintJobPages, which gives the printer the template's page
 * again and then calls the job's paintPage once per page. While the dialog runs, a
 * PropertiesPageSize object filters the application's events so that the printer properties dialog
 * opened from it shows the template's page.
 */
#include "platform/report/print/PrinterPages.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

namespace Report {

void ApplyTemplatePage(QPrinter &printer, const QSizeF &pageMm)
{
    // The sheet as it runs through the printer: its width across, its height along the feed
    // (continuous paper is wider than high). Portrait, so no driver turns the print by 90°.
    const QPageSize size(pageMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    // Full page first, so the painter's origin is the sheet's corner rather than the corner of the
    // printable area.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter,
                                      QMarginsF(0, 0, 0, 0)));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

namespace {

// The print dialog's printer properties page picks the printer's own default paper when it is
// built, whatever page the printer was given. While the dialog runs, this shows the template's
// page there instead: the matching paper when the printer lists one, otherwise its custom size.
class PropertiesPageSize : public QObject
{
public:
    // ExactMatch keeps the template's size as given instead of snapping it to a nearby standard
    // paper.
    explicit PropertiesPageSize(const QSizeF &pageMm)
        : m_page(pageMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch)
    {
        // The properties dialog is built inside QPrintDialog, so the filter watches the whole
        // application; the destructor removes it, which ties the watching to this object's scope.
        qApp->installEventFilter(this);
    }
    ~PropertiesPageSize() override { qApp->removeEventFilter(this); }
    PropertiesPageSize(const PropertiesPageSize &) = delete;
    PropertiesPageSize &operator=(const PropertiesPageSize &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Show arrives on every opening of the properties dialog, so the page is set again each
        // time; returning false lets the dialog show normally.
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            qstrcmp(watched->metaObject()->className(), "QPrintPropertiesDialog") == 0)
            apply(static_cast<QWidget *>(watched));
        return false;
    }

private:
    void apply(QWidget *dialog) const
    {
        // Widgets are found by object name; if any is missing, the dialog is left as it is.
        auto *sizes = dialog->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
        if (sizes == nullptr)
            return;
        for (int i = 0; i < sizes->count(); ++i) {
            const QVariant data = sizes->itemData(i);
            // First choice: a listed paper equivalent to the template's page, for example a named
            // paper of the same size.
            if (data.canConvert<QPageSize>() && data.value<QPageSize>().isEquivalentTo(m_page)) {
                sizes->setCurrentIndex(i);
                return;
            }
        }
        // The custom entry is the one without a paper behind it.
        auto *units = dialog->findChild<QComboBox *>(QStringLiteral("unitCombo"));
        auto *width = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("pageWidth"));
        auto *height = dialog->findChild<QDoubleSpinBox *>(QStringLiteral("pageHeight"));
        if (units == nullptr || width == nullptr || height == nullptr)
            return;
        // Millimetres are chosen before the sizes are written, so an 80×200 mm page fills in width
        // 80 and height 200.
        for (int i = sizes->count() - 1; i >= 0; --i) {
            if (!sizes->itemData(i).isValid()) {
                units->setCurrentIndex(units->findData(QVariant::fromValue(QPageLayout::Millimeter)));
                sizes->setCurrentIndex(i);
                const QSizeF mm = m_page.size(QPageSize::Millimeter);
                width->setValue(mm.width());
                height->setValue(mm.height());
                return;
            }
        }
    }

    QPageSize m_page;
};

} // namespace

PrintOutcome PrintJobPages(QPrinter &printer, const PrinterJob &job, int first, int last)
{
    PrintOutcome outcome;
    // Clamped to the job: first 0 and last 9 of a 3-page job print pages 1 to 3; first 5 and last
    // 3 leave an empty range, which fails below.
    first = std::max(1, first);
    last = std::min(last, job.pageCount);
    // The dialog sets the chosen printer's default paper and margins: the template's page wins.
    ApplyTemplatePage(printer, job.pageMm);
    QPainter painter;
    // A job with no painter callback, an empty range, or a painter that cannot start on the
    // printer prints nothing.
    if (!job.paintPage || first > last || !painter.begin(&printer)) {
        outcome.kind = PrintOutcome::Kind::Failed;
        outcome.error = QStringLiteral("无法连接打印机");
        return outcome;
    }
    for (int page = first; page <= last; ++page) {
        // A new page only between pages, so no blank sheet comes before the first one.
        if (page > first)
            printer.newPage();
        // paintPage takes a zero-based page index and the printer's resolution for converting
        // millimetres.
        job.paintPage(painter, page - 1, printer.resolution());
        ++outcome.pages;
    }
    // A failed end discards the count, so a failure never reports printed pages.
    if (!painter.end() || outcome.pages == 0) {
        outcome.kind = PrintOutcome::Kind::Failed;
        outcome.error = QStringLiteral("打印失败");
        outcome.pages = 0;
        return outcome;
    }
    outcome.kind = PrintOutcome::Kind::Printed;
    // The file name is reported only for PDF output.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        outcome.pdfFile = printer.outputFileName();
    return outcome;
}

PrintOutcome RunPrintJob(const PrinterJob &job, QWidget *parent)
{
    PrintOutcome outcome;
    // No pages: the default outcome is returned and no dialog is shown.
    if (job.pageCount <= 0)
        return outcome;
    QPrinter printer(QPrinter::HighResolution);
    if (!job.documentName.isEmpty())
        printer.setDocName(job.documentName);
    int first = 1;
    int last = job.pageCount;
    if (!job.pdfFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(job.pdfFile);
        return PrintJobPages(printer, job, first, last);
    }
    if (!job.printerName.isEmpty()) {
        printer.setPrinterName(job.printerName);
        // A name that does not give a valid native printer fails instead of falling back to
        // another output.
        if (!printer.isValid() || printer.outputFormat() != QPrinter::NativeFormat) {
            outcome.kind = PrintOutcome::Kind::Failed;
            outcome.error = QStringLiteral("找不到打印机“%1”").arg(job.printerName);
            return outcome;
        }
        return PrintJobPages(printer, job, first, last);
    }
    // The template's page is applied before the dialog, so the dialog opens on it.
    ApplyTemplatePage(printer, job.pageMm);
    printer.setFromTo(1, job.pageCount);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setMinMax(1, job.pageCount);
    // Lives until the function returns, so the properties page is adjusted only while this dialog
    // can open it.
    const PropertiesPageSize shownPage(job.pageMm);
    if (dialog.exec() != QDialog::Accepted)
        return outcome;
    // Without a page range chosen in the dialog, the whole job prints.
    if (printer.printRange() == QPrinter::PageRange) {
        first = printer.fromPage();
        last = printer.toPage();
    }
    return PrintJobPages(printer, job, first, last);
}

} // namespace Report
