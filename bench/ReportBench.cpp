// Printing one receipt: preparing a delivered template and rendering it to PDF, against painting
// the same primitives straight onto a PDF with QPainter (the floor any engine pays).

#include "platform/report/ReportData.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportRender.h"
#include "platform/report/ReportTemplate.h"

#include "RatioReporter.h"
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>
#include <functional>

namespace {

// Read at run time from the source tree, so both benchmarks prepare from the same template file.
const QString kTemplate = QStringLiteral(QELVARO_SOURCE_DIR "/resources/Template/三分之一A4收据.fr3");

// Three named data sets: "s" with one row of titles, margins and money format, "t" with one row of
// column captions, and "d" with three guest rows of one receipt that differ only in Name. Each
// row's values follow the column order given to open().
ReportData ReceiptData()
{
    ReportData data;
    QueryResult s;
    s.open({QStringLiteral("Title"), QStringLiteral("Label"), QStringLiteral("Remark"), QStringLiteral("TopMargin"),
            QStringLiteral("LeftMargin"), QStringLiteral("DecimalDigits"), QStringLiteral("MoneySymbols")});
    s.appendRow({QStringLiteral("旅游团费收款收据"), QStringLiteral("第二联 交游客"), QStringLiteral("请妥善保管"), 0,
                 0, 2, QStringLiteral("￥")});
    data.add(QStringLiteral("s"), std::move(s));
    QueryResult t;
    t.open({QStringLiteral("ReceiptNO"), QStringLiteral("MainName"), QStringLiteral("Total")});
    t.appendRow({QStringLiteral("单据编号"), QStringLiteral("游客姓名"), QStringLiteral("合计金额")});
    data.add(QStringLiteral("t"), std::move(t));
    QueryResult d;
    d.open({QStringLiteral("mReceiptNo"), QStringLiteral("ReceiptDate"), QStringLiteral("Destination"),
            QStringLiteral("MainName"), QStringLiteral("Total"), QStringLiteral("RealTotal"),
            QStringLiteral("RealTotalBig"), QStringLiteral("Years"), QStringLiteral("Name"),
            QStringLiteral("PrintTimes")});
    for (const char *name : {"李四", "张三", "李小四"})
        d.appendRow({QStringLiteral("201903110001"), QStringLiteral("2019-03-11 09:30:00"),
                     QStringLiteral("长城一日游"), QStringLiteral("李四"), 750, 700, QStringLiteral("柒佰元整"),
                     QStringLiteral("成人"), QString::fromUtf8(name), 0});
    data.add(QStringLiteral("d"), std::move(d));
    return data;
}

// The same primitives painted with plain QPainter calls, no engine in between.
void PaintDirect(QPainter &painter, const Report::PreparedPage &page, double dpi)
{
    // Primitive rectangles are taken as millimetres. At 1200 dpi, k = 1200 / 25.4 ≈ 47.24 device
    // pixels per millimetre, so a 10 mm wide field becomes about 472 pixels.
    const double k = dpi / 25.4;
    for (const Report::Primitive &p : page.primitives) {
        const QRectF r(p.rect.x() * k, p.rect.y() * k, p.rect.width() * k, p.rect.height() * k);
        switch (p.kind) {
        case Report::Primitive::Kind::Text: {
            QFont font(p.font.family);
            // Font sizes are points, converted to pixels at the same resolution and truncated: 10
            // pt at 1200 dpi gives 10 × 1200 / 72 = 166 pixels. A size that truncates to 0 is
            // raised to 1.
            font.setPixelSize(std::max(1, static_cast<int>(p.font.size * dpi / 72)));
            font.setBold(p.font.bold);
            painter.setFont(font);
            painter.drawText(r, static_cast<int>(p.align) | Qt::TextWordWrap, p.text);
            if (!p.frame.isEmpty())
                painter.drawRect(r);
            break;
        }
        case Report::Primitive::Kind::Image:
            painter.drawImage(r, p.image);
            break;
        case Report::Primitive::Kind::Line:
            painter.drawLine(QLineF(p.line.p1() * k, p.line.p2() * k));
            break;
        case Report::Primitive::Kind::Rect:
            painter.drawRect(r);
            break;
        case Report::Primitive::Kind::QrCode: {
            // Square and centred, with its quiet zone; each dark module a filled square.
            if (p.qr.isNull())
                break;
            // Uses the largest square that fits the rectangle, centred on it, and divides its side
            // into size + 2 × kQrQuietZone modules. The origin steps in from the square's corner
            // by the quiet zone, so the code's own modules fill the middle of that grid.
            const double side = std::min(r.width(), r.height());
            const double module = side / (p.qr.size + 2 * Report::kQrQuietZone);
            const QPointF origin(r.center().x() - side / 2 + Report::kQrQuietZone * module,
                                 r.center().y() - side / 2 + Report::kQrQuietZone * module);
            for (int row = 0; row < p.qr.size; ++row) {
                for (int column = 0; column < p.qr.size; ++column) {
                    if (p.qr.dark(row, column))
                        painter.fillRect(
                            QRectF(origin.x() + column * module, origin.y() + row * module, module, module), Qt::black);
                }
            }
            break;
        }
        }
    }
}

// One page into an in-memory PDF of the template's size, painted by `paint`.
qint64 WritePdfPage(const QSizeF &pageSizeMm, const std::function<void(QPainter &)> &paint)
{
    // The PDF is written into memory, so no disk write is timed. The returned byte count is what
    // DoNotOptimize keeps alive.
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    QPdfWriter writer(&sink);
    // Both painters get this same 1200 dpi, and zero margins put the painter's origin at the
    // page's top-left corner.
    writer.setResolution(1200);
    writer.setPageSize(QPageSize(pageSizeMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    paint(painter);
    // Ending the painter finishes the PDF, so the buffer size is read only after it.
    painter.end();
    return sink.size();
}

void BM_PrepareAndRenderPdf(benchmark::State &state)
{
    // The template is read and the data built outside the loop. Each iteration times preparing the
    // report and painting its first page.
    const Report::Template report = Report::ReadTemplate(kTemplate).report;
    const ReportData data = ReceiptData();
    for (auto _ : state) {
        const Report::PreparedReport prepared = Report::Prepare(report, data);
        benchmark::DoNotOptimize(WritePdfPage(prepared.pageSize, [&prepared](QPainter &painter) {
            Report::PaintPage(painter, prepared.pages.at(0), 1200, 1200);
        }));
    }
}
BENCHMARK(BM_PrepareAndRenderPdf)->Unit(benchmark::kMillisecond);

void BM_DirectQPainterPdf(benchmark::State &state)
{
    // Prepared once, outside the loop, so only painting is timed. The ratio is therefore
    // preparation plus engine painting over bare painting.
    const Report::PreparedReport prepared = Report::Prepare(Report::ReadTemplate(kTemplate).report, ReceiptData());
    for (auto _ : state) {
        benchmark::DoNotOptimize(WritePdfPage(
            prepared.pageSize, [&prepared](QPainter &painter) { PaintDirect(painter, prepared.pages.at(0), 1200); }));
    }
}
BENCHMARK(BM_DirectQPainterPdf)->Unit(benchmark::kMillisecond);

// Compared on CPU time: writing the PDF into memory is all computation.
void PrintRatios(const RatioReporter &r)
{
    // A pointer is null when a filter left its benchmark out, and then nothing is printed.
    // Example: 3.0 ms engine CPU over 2.0 ms direct CPU prints 1.50x, just at the target.
    const Measured *engine = r.find("BM_PrepareAndRenderPdf");
    const Measured *direct = r.find("BM_DirectQPainterPdf");
    if (engine != nullptr && direct != nullptr && direct->cpu > 0)
        std::printf("Receipt to PDF through the engine / direct QPainter: %.2fx (target: at most 1.5x)\n",
                    engine->cpu / direct->cpu);
}

} // namespace

int main(int argc, char **argv)
{
    // Set before the application object is created, because the platform is chosen then. Offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    RatioReporter reporter(PrintRatios);
    return RunBenchmarks(argc, argv, reporter);
}
