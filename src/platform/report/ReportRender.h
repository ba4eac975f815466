#pragma once

#include "platform/report/ReportLayout.h"

#include <QImage>

class QPainter;

// Paints prepared pages on any device: the same primitives, mapped from millimetres (and the fixed
// layout units text was measured in) to the device's resolution.
namespace Report {

// Paints `page` with its top left corner at the painter's origin.
void PaintPage(QPainter &painter, const PreparedPage &page, double dpiX, double dpiY);

// One page as an image at `dpi`, white background (preview and tests).
QImage RenderPage(const PreparedReport &report, int pageIndex, double dpi);

// Writes all pages to a PDF whose page size is the template's. Atomic: a failure leaves no file.
bool ExportPdf(const PreparedReport &report, const QString &path, QString *error);

} // namespace Report
