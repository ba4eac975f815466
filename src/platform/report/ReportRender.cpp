/*
 * Paints the primitives of prepared pages through a QPainter, and both page images and PDF export
 * use this one routine. Millimetre geometry becomes layout units through kUnitsPerMm. PaintPage
 * then scales the painter by dpi/1200, so 1200 units make one inch on every device. QR codes are
 * snapped to whole device pixels, so their painting takes the dpi as well.
 */
#include "platform/report/ReportRender.h"

#include "platform/report/PdfTextLayer.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <cmath>

namespace Report {

namespace {

QRectF Units(const QRectF &mm)
{
    return QRectF(mm.x() * kUnitsPerMm, mm.y() * kUnitsPerMm, mm.width() * kUnitsPerMm, mm.height() * kUnitsPerMm);
}

// Widths up to 0.05 mm are raised to 0.05 mm, so a zero width never becomes Qt's one-pixel
// cosmetic pen, whose thickness depends on the device. Flat caps end each line exactly at its
// endpoints.
QPen PenOf(const QColor &color, double widthMm)
{
    QPen pen(color);
    pen.setWidthF(std::max(widthMm, 0.05) * kUnitsPerMm);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

void PaintText(QPainter &painter, const Primitive &p)
{
    const QRectF box = Units(p.rect);
    // Each letter l, r, t or b in the frame string draws one side of the box, in any order. The
    // frame is drawn even when the text is empty.
    if (!p.frame.isEmpty()) {
        painter.setPen(PenOf(p.color, p.width));
        if (p.frame.contains(QLatin1Char('l')))
            painter.drawLine(box.topLeft(), box.bottomLeft());
        if (p.frame.contains(QLatin1Char('r')))
            painter.drawLine(box.topRight(), box.bottomRight());
        if (p.frame.contains(QLatin1Char('t')))
            painter.drawLine(box.topLeft(), box.topRight());
        if (p.frame.contains(QLatin1Char('b')))
            painter.drawLine(box.bottomLeft(), box.bottomRight());
    }
    if (p.text.isEmpty())
        return;
    painter.setFont(LayoutFont(p.font));
    painter.setPen(p.color);
    const double pad = p.padding * kUnitsPerMm;
    int flags = static_cast<int>(p.align);
    if (p.wrap)
        flags |= Qt::TextWordWrap;
    painter.drawText(box.adjusted(pad, pad, -pad, -pad), flags, p.text);
}

void PaintImage(QPainter &painter, const Primitive &p)
{
    const QRectF box = Units(p.rect);
    QRectF target = box;
    const QSizeF size = p.image.size();
    switch (p.fit) {
    case ImageFit::Stretch:
        break;
    // The image fits inside the box with its own proportions and is centred. For example, a 200 ×
    // 100 image in a 1000 × 1000 box becomes 1000 × 500, placed 250 units from the top.
    case ImageFit::KeepAspect: {
        const QSizeF scaled = size.scaled(box.size(), Qt::KeepAspectRatio);
        target = QRectF(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        break;
    }
    case ImageFit::Center:
    case ImageFit::None: {
        // The picture's own size at 96 dpi, centred or placed at the corner, clipped to the box.
        const QSizeF natural(size.width() * 1200.0 / 96.0, size.height() * 1200.0 / 96.0);
        const QPointF at = p.fit == ImageFit::Center ? box.center() - QPointF(natural.width() / 2, natural.height() / 2)
                                                     : box.topLeft();
        target = QRectF(at, natural);
        painter.save();
        painter.setClipRect(box);
        painter.drawImage(target, p.image);
        painter.restore();
        return;
    }
    }
    painter.drawImage(target, p.image);
}

// Whole device pixels per module and a pixel-aligned corner, so that every module prints the same
// size with sharp edges; the symbol stays within the box.
struct QrGrid
{
    double origin = 0; // layout units
    double module = 0;
};

// Example: a length of 1000 units, 29 modules and 300 dpi (0.25 pixels per unit) give floor(250 /
// 29) = 8 pixels, so a module is 32 units. The symbol then spans 928 units and is centred 36 units
// in, which is exactly 9 pixels. Below one pixel per module, the modules fill the length
// fractionally and the origin is not rounded.
QrGrid FitQr(double start, double length, int modules, double devicePerUnit)
{
    const double modulePixels = std::floor(length * devicePerUnit / modules);
    QrGrid grid;
    grid.module = modulePixels >= 1 ? modulePixels / devicePerUnit : length / modules;
    const double origin = start + (length - grid.module * modules) / 2;
    grid.origin = modulePixels >= 1 ? std::round(origin * devicePerUnit) / devicePerUnit : origin;
    return grid;
}

void PaintQr(QPainter &painter, const Primitive &p, double dpiX, double dpiY)
{
    if (p.qr.isNull())
        return;
    const QRectF box = Units(p.rect);
    // The square symbol takes the box's shorter side and is centred along the longer one. Each
    // axis is fitted separately because dpiX and dpiY may differ.
    const double side = std::min(box.width(), box.height());
    const int modules = p.qr.size + 2 * kQrQuietZone;
    const QrGrid x = FitQr(box.center().x() - side / 2, side, modules, dpiX / 1200.0);
    const QrGrid y = FitQr(box.center().y() - side / 2, side, modules, dpiY / 1200.0);
    painter.save();
    // With antialiasing off, pixel-aligned module edges are not blended into grey.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    // The quiet zone is white whatever is printed under it.
    painter.fillRect(QRectF(x.origin, y.origin, x.module * modules, y.module * modules), Qt::white);
    // Dark modules in horizontal runs: fewer shapes, no seams between neighbours.
    for (int row = 0; row < p.qr.size; ++row) {
        const double top = y.origin + (row + kQrQuietZone) * y.module;
        for (int column = 0; column < p.qr.size;) {
            if (!p.qr.dark(row, column)) {
                ++column;
                continue;
            }
            int end = column;
            while (end < p.qr.size && p.qr.dark(row, end))
                ++end;
            painter.fillRect(
                QRectF(x.origin + (column + kQrQuietZone) * x.module, top, (end - column) * x.module, y.module),
                Qt::black);
            column = end;
        }
    }
    painter.restore();
}

} // namespace

void PaintPage(QPainter &painter, const PreparedPage &page, double dpiX, double dpiY)
{
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // At 1200 dpi, as in PDF export, this scale is 1.
    painter.scale(dpiX / 1200.0, dpiY / 1200.0);
    // No brush is set, so Rect primitives are outlined, not filled.
    painter.setBrush(Qt::NoBrush);
    for (const Primitive &p : page.primitives) {
        switch (p.kind) {
        case Primitive::Kind::Text:
            PaintText(painter, p);
            break;
        case Primitive::Kind::Image:
            PaintImage(painter, p);
            break;
        case Primitive::Kind::Line:
            painter.setPen(PenOf(p.color, p.width));
            painter.drawLine(QLineF(p.line.p1() * kUnitsPerMm, p.line.p2() * kUnitsPerMm));
            break;
        case Primitive::Kind::Rect:
            painter.setPen(PenOf(p.color, p.width));
            painter.drawRect(Units(p.rect));
            break;
        case Primitive::Kind::QrCode:
            PaintQr(painter, p, dpiX, dpiY);
            break;
        }
    }
    painter.restore();
}

QImage RenderPage(const PreparedReport &report, int pageIndex, double dpi)
{
    // An out-of-range index yields a null image.
    if (pageIndex < 0 || pageIndex >= report.pages.size())
        return {};
    // For example, 210 mm at 96 dpi is 210 / 25.4 × 96 ≈ 793.7, which rounds to 794 pixels. Each
    // side is at least one pixel.
    const QSize pixels(std::max(1, static_cast<int>(std::lround(report.pageSize.width() / 25.4 * dpi))),
                       std::max(1, static_cast<int>(std::lround(report.pageSize.height() / 25.4 * dpi))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintPage(painter, report.pages.at(pageIndex), dpi, dpi);
    return image;
}

bool ExportPdf(const PreparedReport &report, const QString &path, QString *error)
{
    // The file is opened before any painting, so an unwritable path fails early. QSaveFile
    // replaces `path` only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // Written to memory first: the text layer is mended before the file is written.
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(1200);
        // ExactMatch keeps the template's size instead of snapping it to a nearby standard size.
        // Zero margins put the painter's origin at the paper's corner.
        writer.setPageSize(QPageSize(report.pageSize, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setCreator(QStringLiteral("Qelvaro"));
        QPainter painter;
        if (!painter.begin(&writer)) {
            *error = QStringLiteral("无法生成 PDF 文件");
            // Discards the temporary file, so nothing is left at `path`.
            file.cancelWriting();
            return false;
        }
        for (int i = 0; i < report.pages.size(); ++i) {
            // The writer starts with one page, so new pages are added only between pages.
            if (i > 0)
                writer.newPage();
            PaintPage(painter, report.pages.at(i), 1200, 1200);
        }
        painter.end();
    }
    pdf = UnifyIdeographsInTextLayer(std::move(pdf));
    // A short write fails just as a failed commit does, and either one leaves any existing file
    // untouched.
    if (file.write(pdf) != pdf.size() || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace Report
