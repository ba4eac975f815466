#pragma once

#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;
class QWidget;

// What passes between the program and its printing module (which alone links Qt's printing
// library): a job whose pages the program paints, and how it ended.
namespace Report {

struct PrintOutcome
{
    enum class Kind { Printed, Cancelled, Failed };
    Kind kind = Kind::Cancelled;
    int pages = 0;   // pages painted, when printed
    QString error;   // when failed
    QString pdfFile; // when printed into a PDF file (the dialog's "print to file", or the job's)
};

struct PrinterJob
{
    QSizeF pageMm; // the template's page: width across the printer, height along the feed
    int pageCount = 0;
    // Empty: the print dialog asks for printer, pages and copies. Otherwise this printer, every
    // page, without asking.
    QString printerName;
    // Set: every page into this PDF file, without asking (wins over printerName).
    QString pdfFile;
    QString documentName;
    // Paints page `index` (0-based) at `dpi` on a painter whose origin is the sheet's corner.
    std::function<void(QPainter &painter, int index, int dpi)> paintPage;
};

} // namespace Report

// The printing module's entry point.
extern "C" {
using PrintJobFunction = Report::PrintOutcome (*)(const Report::PrinterJob &job, QWidget *parent);
}
inline constexpr char kPrintJobSymbol[] = "QelvaroPrintJob_1";
inline constexpr char kPrintModuleName[] = "qelvaro_print";
