#pragma once

#include "platform/report/ReportTemplate.h"

#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>

class ReportData;

// A template laid out for its data: pages of primitives placed in millimetres, independent of any
// device. The same pages are painted on the preview, the printer and into PDF files, so text that
// fits in the preview fits on paper.
namespace Report {

struct Primitive
{
    enum class Kind { Text, Image, Line, Rect, QrCode };
    Kind kind = Kind::Text;
    QRectF rect; // mm on the page
    QLineF line; // mm, for lines
    QString text;
    Font font;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool wrap = true;
    QColor color = Qt::black;
    QString frame;      // sides of a text's frame
    double width = 0.2; // line, rectangle or frame width in mm
    double padding = 0;
    QImage image;
    ImageFit fit = ImageFit::KeepAspect;
    QrSymbol qr; // drawn square and centred in `rect`, with its quiet zone
};

struct PreparedPage
{
    QList<Primitive> primitives;
};

struct PreparedReport
{
    QSizeF pageSize; // mm
    QList<PreparedPage> pages;
    QStringList diagnostics; // unknown fields, expression errors: shown in the designer, never fatal

    bool isEmpty() const { return pages.isEmpty(); }
};

// Lays out `report` over `data`. Bands print in their kind's order: the report title once, the
// page header and footer on every page, the master header, one master data band per row of its
// data set (plus the blank rows its extraRows expression asks for), the master footer and the
// summary. A band that does not fit starts a new page; continuous paper grows instead.
PreparedReport Prepare(const Template &report, const ReportData &data);

// Fixed layout units: text is measured and drawn in 1/1200 inch whatever the device.
inline constexpr double kUnitsPerMm = 1200.0 / 25.4;
// The height in mm `text` needs in `font` within `widthMm` (wrapping when asked).
double TextHeight(const QString &text, const Font &font, double widthMm, bool wrap);
QFont LayoutFont(const Font &font);

} // namespace Report
