/*
 * Turns a report template and its data into pages of primitives that do not depend on any device.
 * Prepare drives one or two Layouter runs over a shared Compiled cache, which parses each template
 * text or attribute once and collects diagnostics. Each Layouter owns a LayoutContext and moves
 * its current row, page and line numbers as bands are placed, so expressions read those values at
 * the moment they are evaluated. Layouter::run starts a page with its header, then places the
 * other bands in a fixed kind order and breaks pages when a band would run into the footer area.
 * TextHeight and LayoutFont measure text in fixed 1/1200-inch units, so grown items match what is
 * later painted.
 */
#include "platform/report/ReportLayout.h"

#include "platform/report/ReportData.h"
#include "platform/report/ReportExpression.h"

#include <QFontMetricsF>
#include <QHash>
#include <QTextLayout>

#include <cmath>

namespace Report {

namespace {

// Resolves NAME."FIELD" to the current row of each data set while the bands are placed.
class LayoutContext : public ExpressionContext
{
public:
    explicit LayoutContext(const ReportData &data)
        : m_data(data)
    {}

    bool field(const QString &dataset, const QString &field, QVariant *value) const override
    {
        const QueryResult *set = m_data.find(dataset);
        if (set == nullptr)
            return false;
        const int column = set->fieldIndex(field);
        if (column < 0)
            return false;
        // The key is lower-cased here and in setRow, so the row follows the data set whatever
        // letter case the template uses. A data set with no row set reads row 0. A row past the
        // end still returns true with Null, which is how blank extra rows print empty fields.
        const int row = m_rows.value(dataset.toLower(), 0);
        *value = row < set->recordCount() ? set->value(row, column) : QVariant();
        return true;
    }

    QVariantList column(const QString &dataset, const QString &field) const override
    {
        QVariantList values;
        const QueryResult *set = m_data.find(dataset);
        const int column = set != nullptr ? set->fieldIndex(field) : -1;
        // The column >= 0 test comes first, so an unknown data set (column -1) ends the loop
        // before set is dereferenced, and the result is an empty list.
        for (int row = 0; column >= 0 && row < set->recordCount(); ++row)
            values.append(set->value(row, column));
        return values;
    }

    int rowCount(const QString &dataset) const override
    {
        const QueryResult *set = m_data.find(dataset);
        return set != nullptr ? set->recordCount() : 0;
    }

    int page() const override { return m_page; }
    int totalPages() const override { return m_totalPages; }
    int line() const override { return m_line; }

    void setRow(const QString &dataset, int row) { m_rows.insert(dataset.toLower(), row); }
    // Page, total pages and line are plain fields that Layouter writes before each band is placed.
    int m_page = 1;
    int m_totalPages = 1;
    int m_line = 1;

private:
    const ReportData &m_data;
    QHash<QString, int> m_rows;
};

// Every text and expression of a template, parsed once per run.
class Compiled
{
public:
    // Parses a template text on first use and caches it by its source. Parse errors are collected
    // only then, while evaluation problems are appended on every call and deduplicated by
    // diagnostics().
    const ReportText &text(const QString &source)
    {
        auto it = m_texts.find(source);
        if (it == m_texts.end()) {
            QStringList errors;
            it = m_texts.insert(source, ReportText::parse(source, &errors));
            m_diagnostics += errors;
            // The flag only knows about texts parsed so far, so it is complete only after a full
            // run, which is why Prepare checks it after the first pass.
            m_usesTotalPages = m_usesTotalPages || it->usesTotalPages();
        }
        return *it;
    }

    // An attribute value: "=expr" (or "=[expr]"), or a plain value.
    QVariant value(const QString &source, const ExpressionContext &context)
    {
        // Without a leading '=' the value is literal: empty text yields Null and anything else
        // yields the string itself.
        if (!source.startsWith(QLatin1Char('=')))
            return source.isEmpty() ? QVariant() : QVariant(source);
        auto it = m_attributes.find(source);
        if (it == m_attributes.end()) {
            QStringList errors;
            it = m_attributes.insert(source, ReportText::parseAttribute(source, &errors));
            for (const QString &error : errors)
                m_diagnostics.append(source + QStringLiteral(": ") + error);
            m_usesTotalPages = m_usesTotalPages || it->usesTotalPages();
        }
        return it->evaluateValue(context, &m_diagnostics);
    }

    QString evaluate(const QString &source, const ExpressionContext &context)
    {
        return text(source).evaluate(context, &m_diagnostics);
    }

    // Goes through the printed form of the value, so the number 12.5 reads as "12.5" and then
    // 12.5. Null prints as "" and gives the fallback, as does any text that is not a number.
    double number(const QString &source, const ExpressionContext &context, double fallback)
    {
        bool ok = false;
        const double n = ReportExpression::toText(value(source, context)).trimmed().toDouble(&ok);
        return ok ? n : fallback;
    }

    void report(const QString &diagnostic) { m_diagnostics.append(diagnostic); }
    bool usesTotalPages() const { return m_usesTotalPages; }
    // The same message can come from both passes and from each evaluation of a repeated band, so
    // duplicates are removed here, keeping the first occurrence.
    QStringList diagnostics() const
    {
        QStringList unique = m_diagnostics;
        unique.removeDuplicates();
        return unique;
    }

private:
    QHash<QString, ReportText> m_texts;
    QHash<QString, ReportText> m_attributes;
    QStringList m_diagnostics;
    bool m_usesTotalPages = false;
};

// Places one run's bands onto pages. m_y is the vertical position in mm from the top of the
// current page, not counting the page offset.
class Layouter
{
public:
    Layouter(const Template &report, const ReportData &data, Compiled &compiled, int totalPages)
        : m_report(report)
        , m_data(data)
        , m_compiled(compiled)
        , m_context(data)
    {
        m_context.m_totalPages = totalPages;
    }

    PreparedReport run()
    {
        PreparedReport prepared;
        prepared.pageSize = QSizeF(m_report.page.width, m_report.page.height);
        // The offsets are evaluated before any page exists, with page 1 and no row set.
        m_offset = QPointF(m_compiled.number(m_report.page.offsetX, m_context, 0),
                           m_compiled.number(m_report.page.offsetY, m_context, 0));
        // Only the first band of each of these kinds is used. The loop below skips both kinds and
        // prints the others in a fixed order, and within one kind in template order.
        m_header = findBand(BandKind::PageHeader);
        m_footer = findBand(BandKind::PageFooter);

        newPage();
        for (BandKind kind : {BandKind::ReportTitle, BandKind::MasterHeader, BandKind::MasterData,
                              BandKind::MasterFooter, BandKind::ReportSummary}) {
            for (const Band &band : m_report.bands) {
                if (band.kind != kind)
                    continue;
                if (kind == BandKind::MasterData)
                    placeRows(band);
                else
                    place(band);
            }
        }
        finishPage();

        if (m_report.page.continuous && !m_pages.isEmpty()) {
            // Roll paper: one page exactly as long as what was printed.
            prepared.pageSize.setHeight(std::max(m_y, 1.0));
        }
        prepared.pages = m_pages;
        return prepared;
    }

private:
    const Band *findBand(BandKind kind) const
    {
        for (const Band &band : m_report.bands) {
            if (band.kind == kind)
                return &band;
        }
        return nullptr;
    }

    // Bands must end above the footer's area; for example, a 297 mm page with a 15 mm footer
    // leaves 282 mm.
    double available() const { return m_report.page.height - (m_footer != nullptr ? m_footer->height : 0); }

    void newPage()
    {
        m_pages.append(PreparedPage());
        // Page numbers are 1-based and taken from the list size. The number is set before the
        // header is emitted, so the header shows the new page's number.
        m_context.m_page = static_cast<int>(m_pages.size());
        m_y = 0;
        if (m_header != nullptr)
            emitBand(*m_header);
        // m_pageTop marks where body bands start; place() uses it to tell whether a page holds
        // nothing but its header.
        m_pageTop = m_y;
    }

    void finishPage()
    {
        if (m_footer == nullptr)
            return;
        // On cut sheets the footer is pushed to the bottom of the page, while continuous paper
        // places it right after the last band.
        if (!m_report.page.continuous)
            m_y = std::max(m_y, available());
        emitBand(*m_footer);
    }

    void placeRows(const Band &band)
    {
        const int rows = m_context.rowCount(band.dataset);
        for (int row = 0; row < rows; ++row) {
            m_context.setRow(band.dataset, row);
            m_context.m_line = row + 1;
            place(band);
        }
        // Blank rows after the data: the band's lines and frames with empty fields.
        const int extra = static_cast<int>(std::clamp(m_compiled.number(band.extraRows, m_context, 0), 0.0, 200.0));
        // A row index equal to the row count makes every field of this data set read Null, so
        // blank rows show lines and frames but no values.
        m_context.setRow(band.dataset, rows);
        for (int n = 0; n < extra; ++n) {
            m_context.m_line = rows + n + 1;
            place(band);
        }
        // Resetting to row 0 lets later bands, such as the master footer and the summary, read the
        // first row.
        m_context.setRow(band.dataset, 0);
    }

    void place(const Band &band)
    {
        const double height = bandHeight(band);
        // The m_y > m_pageTop test stops a band taller than the page from breaking pages without
        // end: on a page that holds only its header, the band prints anyway. The 1e-6 margin
        // absorbs rounding when a band ends exactly at the footer.
        if (!m_report.page.continuous && m_y + height > available() + 1e-6 && m_y > m_pageTop) {
            finishPage();
            newPage();
        }
        emitBand(band, height);
    }

    // Only growing text items that print can raise the height; for example, a 10 mm band with an
    // item at y 2 mm, h 5 mm that needs 12 mm gives 2 + 12 = 14 mm.
    double bandHeight(const Band &band)
    {
        double height = band.height;
        for (const Item &item : band.items) {
            if (item.kind != ItemKind::Text || !item.grow || !printed(item))
                continue;
            const QString text = m_compiled.evaluate(item.text, m_context);
            const double needed =
                TextHeight(text, item.font, std::max(item.w - 2 * item.padding, 1.0), item.wrap) + 2 * item.padding;
            height = std::max(height, item.y + std::max(item.h, needed));
        }
        return height;
    }

    bool printed(const Item &item)
    {
        if (item.printWhen.trimmed().isEmpty())
            return true;
        // A bare condition gets '=' in front so that value() evaluates it instead of returning the
        // text itself.
        const QString expression =
            item.printWhen.startsWith(QLatin1Char('=')) ? item.printWhen : QStringLiteral("=") + item.printWhen;
        return ReportExpression::toBool(m_compiled.value(expression, m_context));
    }

    void emitBand(const Band &band, double height = -1)
    {
        // Header and footer arrive without a height, so it is measured here; place() passes the
        // height it has already measured.
        if (height < 0)
            height = bandHeight(band);
        PreparedPage &page = m_pages.last();
        // Item coordinates are relative to the band's top-left corner, shifted by the page offset
        // and the current y.
        const QPointF origin = m_offset + QPointF(0, m_y);
        for (const Item &item : band.items) {
            if (!printed(item))
                continue;
            Primitive p;
            p.color = item.color;
            p.rect = QRectF(origin + QPointF(item.x, item.y), QSizeF(item.w, item.h));
            switch (item.kind) {
            case ItemKind::Text:
                p.kind = Primitive::Kind::Text;
                p.text = m_compiled.evaluate(item.text, m_context);
                p.font = item.font;
                p.align = item.align;
                p.wrap = item.wrap;
                p.frame = item.frame;
                p.width = item.frameWidth;
                p.padding = item.padding;
                // Growth only lengthens this item's rectangle. The band's advance comes from
                // bandHeight, which measured the same text in the same context.
                if (item.grow) {
                    const double needed =
                        TextHeight(p.text, item.font, std::max(item.w - 2 * item.padding, 1.0), item.wrap) +
                        2 * item.padding;
                    p.rect.setHeight(std::max(item.h, needed));
                }
                break;
            case ItemKind::Image: {
                p.kind = Primitive::Kind::Image;
                p.fit = item.fit;
                const QVariant source = m_compiled.value(item.source, m_context);
                // Bytes go through the data's image lookup, and any other non-empty value is used
                // as a file name for QImage.
                if (source.typeId() == QMetaType::QByteArray)
                    p.image = m_data.image(source.toByteArray());
                else if (!ReportExpression::toText(source).isEmpty())
                    p.image = QImage(ReportExpression::toText(source));
                if (p.image.isNull())
                    continue; // no picture: nothing to print
                break;
            }
            case ItemKind::QrCode: {
                p.kind = Primitive::Kind::QrCode;
                p.text = m_compiled.evaluate(item.text, m_context);
                if (p.text.isEmpty())
                    continue; // nothing to encode: nothing to print
                QString error;
                p.qr = EncodeQr(p.text, item.qrLevel, &error);
                if (p.qr.isNull()) {
                    // An encoding failure is reported with the item's name, or a fixed label when
                    // the item has none, and the item is dropped.
                    m_compiled.report((item.name.isEmpty() ? QStringLiteral("二维码") : item.name) +
                                      QStringLiteral(": ") + error);
                    continue;
                }
                break;
            }
            case ItemKind::Line:
                p.kind = Primitive::Kind::Line;
                // A line's endpoints use the same origin, and its rect is still set from x, y, w
                // and h.
                p.line = QLineF(origin + QPointF(item.x, item.y), origin + QPointF(item.x2, item.y2));
                p.width = item.lineWidth;
                break;
            case ItemKind::Rect:
                p.kind = Primitive::Kind::Rect;
                p.width = item.lineWidth;
                break;
            }
            page.primitives.append(p);
        }
        // m_y advances by the band's full height even when some items were skipped.
        m_y += height;
    }

    const Template &m_report;
    const ReportData &m_data;
    Compiled &m_compiled;
    LayoutContext m_context;
    const Band *m_header = nullptr;
    const Band *m_footer = nullptr;
    QList<PreparedPage> m_pages;
    QPointF m_offset;
    double m_y = 0;
    double m_pageTop = 0;
};

} // namespace

QFont LayoutFont(const Font &font)
{
    QFont qfont;
    qfont.setFamilies({font.family, kDefaultFontFamily});
    // Points become 1/1200-inch pixels, with a minimum of 1: 9 pt gives 9 × 1200 / 72 = 150.
    qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(font.size * 1200.0 / 72.0))));
    qfont.setBold(font.bold);
    qfont.setItalic(font.italic);
    qfont.setUnderline(font.underline);
    // No hinting and outline glyphs keep the metrics the same on every device, in line with the
    // fixed units.
    qfont.setHintingPreference(QFont::PreferNoHinting);
    qfont.setStyleStrategy(QFont::ForceOutline);
    return qfont;
}

double TextHeight(const QString &text, const Font &font, double widthMm, bool wrap)
{
    const QFont qfont = LayoutFont(font);
    const QFontMetricsF metrics(qfont);
    // Empty text still takes one line's height.
    if (text.isEmpty())
        return metrics.height() / kUnitsPerMm;
    QString shown = text;
    // Newlines become line separators, so each one forces a break within the single QTextLayout.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, qfont);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Widths are set in layout units, about 47.24 per mm, and the summed line height is
        // converted back to mm.
        line.setLineWidth(widthMm * kUnitsPerMm);
        height += line.height();
    }
    layout.endLayout();
    return height / kUnitsPerMm;
}

PreparedReport Prepare(const Template &report, const ReportData &data)
{
    if (report.isEmpty())
        return {};
    Compiled compiled;
    PreparedReport prepared = Layouter(report, data, compiled, 1).run();
    // A second pass runs only when some text shows the page count and there is more than one page;
    // with one page, the first pass's total of 1 is already right. The Compiled cache is shared
    // between passes, so templates are not parsed again.
    if (compiled.usesTotalPages() && prepared.pages.size() > 1)
        prepared = Layouter(report, data, compiled, static_cast<int>(prepared.pages.size())).run();
    prepared.diagnostics = compiled.diagnostics();
    return prepared;
}

} // namespace Report
