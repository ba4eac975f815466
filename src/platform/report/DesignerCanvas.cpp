/*
 * Shows a report template for editing in a QGraphicsView whose scene units are millimetres, and
 * turns mouse, key and drop input into edits. The Document is the model: its signals rebuild every
 * view item, move one object, re-stack the bands or refresh the selection marks. The canvas keeps
 * one PageView, one BandView per band index and one ObjectView per item id. A mouse press decides
 * the gesture (resize, band height, pending move or rubber band). Each later move recomputes the
 * edit from copies taken when the gesture began and pushes it to the undo stack under that
 * gesture's key. Copy, cut, paste, delete, text editing and field drops are only emitted as
 * signals.
 */
#include "platform/report/DesignerCanvas.h"

#include "platform/report/DesignerCommands.h"
#include "platform/report/ReportLayout.h"

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsRectItem>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace Designer {

namespace {

// Scene units are millimetres: pixelsPerMm is 96 / 25.4 × zoom, about 3.78 at zoom 1.
constexpr double kScreenDpi = 96.0;
constexpr double kStripWidth = 22.0; // mm, left of the page
constexpr double kStripGap = 1.0;
constexpr double kHandlePixels = 7.0;
constexpr double kPickPixels = 4.0;    // how near a thin line or a band's edge counts as on it
constexpr double kMinimumSize = 0.5;   // mm, the smallest box the mouse can make
// Font pixel sizes are whole numbers, so drawing in twentieths of a millimetre lets a label's size
// step by 0.05 mm: 3.2 mm becomes pixel size 64.
constexpr double kLabelTextScale = 20; // label text is drawn in 1/20 mm

const QColor kSelectionColour(0x1e, 0x6f, 0xd9);

// Text whose size is given in millimetres, drawn on a painter working in millimetres.
void DrawLabel(QPainter *painter, const QRectF &rect, const QString &text, double sizeMm, QColor colour,
               Qt::Alignment align)
{
    painter->save();
    // The painter is shrunk by 20 while the rectangle is enlarged by 20 below, so the text lands
    // where `rect` says in millimetres.
    painter->scale(1 / kLabelTextScale, 1 / kLabelTextScale);
    QFont font = painter->font();
    // A label smaller than 0.05 mm would round to pixel size 0; the floor of 1 keeps the font
    // valid.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(sizeMm * kLabelTextScale))));
    painter->setFont(font);
    painter->setPen(colour);
    painter->drawText(QRectF(rect.topLeft() * kLabelTextScale, rect.size() * kLabelTextScale),
                      static_cast<int>(align) | Qt::TextSingleLine, text);
    painter->restore();
}

QPen ScreenPen(QColor colour, Qt::PenStyle style = Qt::SolidLine)
{
    // A cosmetic pen stays one device pixel wide at every zoom instead of scaling with the
    // millimetre transform.
    QPen pen(colour, 1, style);
    pen.setCosmetic(true);
    return pen;
}

// A pen of `widthMm`, but never thinner than one screen pixel, so hairlines stay visible.
QPen PaperPen(QColor colour, double widthMm, const QPainter *painter)
{
    // m11 is the horizontal scale, i.e. screen pixels per millimetre; a 0.1 mm line at zoom 1 is
    // about 0.38 px, so it falls back to the one-pixel screen pen.
    const double pixels = widthMm * painter->worldTransform().m11();
    if (pixels < 1.0)
        return ScreenPen(colour);
    // Flat caps keep the stroke from running past a line's end points, so its length on screen
    // matches its coordinates.
    return QPen(colour, widthMm, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

double DistanceToSegment(const QPointF &p, const QLineF &line)
{
    const QPointF d = line.p2() - line.p1();
    // Squared length of the segment; zero when both ends coincide.
    const double length2 = QPointF::dotProduct(d, d);
    // A zero-length line is a point: the distance is to that point.
    if (length2 <= 0)
        return QLineF(p, line.p1()).length();
    // t is where the perpendicular from p meets the line, clamped to the segment. For a line from
    // (0,0) to (10,0): p=(5,3) gives t=0.5 and distance 3; p=(12,0) gives t=1.2, clamped to 1,
    // distance 2.
    const double t = std::clamp(QPointF::dotProduct(p - line.p1(), d) / length2, 0.0, 1.0);
    return QLineF(p, line.p1() + t * d).length();
}

} // namespace

// The paper: white, at the template's size.
class PageView : public QGraphicsItem
{
public:
    void setPage(double width, double height, bool continuous)
    {
        // boundingRect depends on m_size, so the scene must be told before the size changes.
        prepareGeometryChange();
        m_size = QSizeF(width, height);
        m_continuous = continuous;
    }
    // Two extra millimetres take in the shadow drawn 1.2 mm down and right of the paper.
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size).adjusted(0, 0, 2, 2); }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        const QRectF paper(QPointF(0, 0), m_size);
        painter->fillRect(paper.translated(1.2, 1.2), QColor(0x50, 0x50, 0x50));
        painter->fillRect(paper, Qt::white);
        painter->setPen(ScreenPen(QColor(0x40, 0x40, 0x40)));
        painter->drawRect(paper);
        if (m_continuous) {
            // Roll paper ends where the content ends.
            painter->setPen(ScreenPen(QColor(0xc0, 0x30, 0x30), Qt::DashLine));
            painter->drawLine(paper.bottomLeft(), paper.bottomRight());
        }
    }

private:
    // Size shown until relayout calls setPage.
    QSizeF m_size{210, 99};
    bool m_continuous = false;
};

// A band: its strip with the kind, the snap grid over its area and its bottom edge.
class BandView : public QGraphicsItem
{
public:
    // Makes option->exposedRect available in paint, which is used to draw grid dots only in the
    // part being repainted.
    BandView() { setFlag(ItemUsesExtendedStyleOption); }

    // Called by relayout for every band on each layout pass.
    void setBand(const QString &title, double width, double height, bool selected)
    {
        prepareGeometryChange();
        m_title = title;
        m_width = width;
        m_height = height;
        m_selected = selected;
        update();
    }
    void setSelected(bool selected)
    {
        m_selected = selected;
        update();
    }
    double height() const { return m_height; }
    double width() const { return m_width; }
    QRectF boundingRect() const override
    {
        // The item's origin is the band's top-left on the page, so its bounds start left of zero
        // to include the strip; the extra 0.5 mm below covers the dashed bottom edge.
        return QRectF(-kStripWidth - kStripGap, 0, kStripWidth + kStripGap + m_width, m_height).adjusted(0, 0, 0, 0.5);
    }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *) override
    {
        const QRectF strip(-kStripWidth - kStripGap, 0, kStripWidth, m_height);
        painter->fillRect(strip, m_selected ? QColor(0xc6, 0xdc, 0xf7) : QColor(0xe8, 0xe8, 0xe8));
        painter->setPen(ScreenPen(m_selected ? kSelectionColour : QColor(0x90, 0x90, 0x90)));
        painter->drawRect(strip);
        // The title follows the band's height, less a margin, within 0.5–3.2 mm: a 2 mm band gets
        // 1.4 mm text, a 10 mm band 3.2 mm.
        const double textSize = std::clamp(m_height - 0.6, 0.5, 3.2);
        DrawLabel(painter, strip.adjusted(1, 0.3, -0.5, 0), m_title, textSize, Qt::black, Qt::AlignLeft | Qt::AlignTop);

        // The 1 mm snap grid as dots; every 5 mm when the dots would run together.
        const double pixelsPerMm = painter->worldTransform().m11();
        // At zoom 1 there are about 3.78 px per mm, under 4, so dots are drawn every 5 mm; from
        // about zoom 1.06 up every millimetre gets one.
        const int step = pixelsPerMm >= 4 ? 1 : 5;
        const QRectF area = QRectF(0, 0, m_width, m_height).intersected(option->exposedRect);
        QList<QPointF> dots;
        // Rounding the exposed edge up to a multiple of the step keeps dots on the grid: an
        // exposed left of 7.3 with step 5 starts at 10.
        for (int x = static_cast<int>(std::ceil(area.left() / step)) * step; x <= area.right(); x += step) {
            for (int y = static_cast<int>(std::ceil(area.top() / step)) * step; y <= area.bottom(); y += step)
                dots.append(QPointF(x, y));
        }
        painter->setPen(ScreenPen(QColor(0xb8, 0xb8, 0xb8)));
        painter->drawPoints(dots.constData(), static_cast<int>(dots.size()));

        // The dashed bottom edge spans from the strip's left edge to the page's right edge.
        painter->setPen(ScreenPen(m_selected ? kSelectionColour : QColor(0x70, 0x70, 0x70), Qt::DashLine));
        painter->drawLine(QPointF(-kStripWidth - kStripGap, m_height), QPointF(m_width, m_height));
    }

private:
    QString m_title;
    double m_width = 0;
    double m_height = 0;
    bool m_selected = false;
};

// One object of the template, drawn as it will print (expressions shown as written).
class ObjectView : public QGraphicsItem
{
public:
    void setItem(const Report::Item &item, double handleSize)
    {
        prepareGeometryChange();
        // The view keeps its own copy of the item; syncItem refreshes it on every change.
        m_item = item;
        m_handleSize = handleSize;
        update();
    }
    void setSelection(bool selected, bool handles)
    {
        // Skips the repaint when neither the selection nor the handle state changed, since
        // syncSelection calls this for every object.
        if (selected == m_selected && handles == m_handles)
            return;
        m_selected = selected;
        m_handles = handles;
        update();
    }
    void setHandleSize(double size)
    {
        // The handle size is part of the bounding margin, so the scene must be told before it
        // changes.
        prepareGeometryChange();
        m_handleSize = size;
    }
    const Report::Item &item() const { return m_item; }

    // Local geometry: the box from (0, 0), or the line from (0, 0) to its end point.
    QRectF box() const { return QRectF(0, 0, m_item.w, m_item.h).normalized(); }
    // A line's item position is its start point, so locally it runs from (0, 0) to the end point
    // minus the start.
    QLineF line() const { return QLineF(0, 0, m_item.x2 - m_item.x, m_item.y2 - m_item.y); }
    bool isLine() const { return m_item.kind == Report::ItemKind::Line; }

    // Box handles run clockwise from the top-left: 0 top-left, 1 top, 2 top-right, 3 right, 4
    // bottom-right, 5 bottom, 6 bottom-left, 7 left. A line has 0 at its start and 1 at its end.
    // dragResize and the cursor table rely on this numbering.
    QList<QPointF> handles() const
    {
        if (isLine())
            return {line().p1(), line().p2()};
        // Built from the stored width and height rather than the normalised box.
        const QRectF r(0, 0, m_item.w, m_item.h);
        const double cx = r.center().x();
        const double cy = r.center().y();
        return {r.topLeft(),     QPointF(cx, r.top()),    r.topRight(),   QPointF(r.right(), cy),
                r.bottomRight(), QPointF(cx, r.bottom()), r.bottomLeft(), QPointF(r.left(), cy)};
    }

    QRectF boundingRect() const override
    {
        const QRectF shape = isLine() ? QRectF(line().p1(), line().p2()).normalized() : box();
        // The margin covers handles drawn centred on the outline and any frame or line wider than
        // the outline itself.
        const double margin = m_handleSize + std::max(m_item.lineWidth, m_item.frameWidth);
        return shape.adjusted(-margin, -margin, margin, margin);
    }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        switch (m_item.kind) {
        case Report::ItemKind::Text:
            paintText(painter);
            break;
        case Report::ItemKind::Image:
            paintImage(painter);
            break;
        case Report::ItemKind::Line:
            painter->setPen(PaperPen(m_item.color, m_item.lineWidth, painter));
            painter->drawLine(line());
            break;
        case Report::ItemKind::Rect:
            painter->setPen(PaperPen(m_item.color, m_item.lineWidth, painter));
            painter->drawRect(box());
            break;
        case Report::ItemKind::QrCode:
            paintQr(painter);
            break;
        }
        if (m_selected)
            paintSelection(painter);
    }

private:
    void paintText(QPainter *painter)
    {
        const QRectF r = box();
        // The frame string names which sides are drawn by the letters l, t, r and b; an empty one
        // draws no side.
        if (m_item.frame.isEmpty()) {
            // Not printed: only shows where the box is.
            painter->setPen(ScreenPen(QColor(0xa0, 0xa0, 0xa0), Qt::DotLine));
            painter->drawRect(r);
        } else {
            painter->setPen(PaperPen(m_item.color, m_item.frameWidth, painter));
            if (m_item.frame.contains(QLatin1Char('l')))
                painter->drawLine(r.topLeft(), r.bottomLeft());
            if (m_item.frame.contains(QLatin1Char('t')))
                painter->drawLine(r.topLeft(), r.topRight());
            if (m_item.frame.contains(QLatin1Char('r')))
                painter->drawLine(r.topRight(), r.bottomRight());
            if (m_item.frame.contains(QLatin1Char('b')))
                painter->drawLine(r.bottomLeft(), r.bottomRight());
        }
        // The text in the engine's own units and font, so it wraps where it will wrap on paper.
        const QRectF inner = r.adjusted(m_item.padding, m_item.padding, -m_item.padding, -m_item.padding);
        painter->save();
        painter->setClipRect(r);
        // The painter is shrunk to engine units and the rectangle enlarged by the same factor, so
        // the text and its font match what the layout engine measures.
        painter->scale(1 / Report::kUnitsPerMm, 1 / Report::kUnitsPerMm);
        painter->setFont(Report::LayoutFont(m_item.font));
        painter->setPen(m_item.color);
        // Word wrap is added to the item's alignment flags only when the item asks for it.
        const int flags = static_cast<int>(m_item.align) | (m_item.wrap ? Qt::TextWordWrap : 0);
        painter->drawText(QRectF(inner.topLeft() * Report::kUnitsPerMm, inner.size() * Report::kUnitsPerMm), flags,
                          m_item.text);
        painter->restore();
    }

    void paintImage(QPainter *painter)
    {
        const QRectF r = box();
        painter->fillRect(r, QColor(0xf0, 0xf4, 0xfa));
        painter->setPen(ScreenPen(QColor(0x80, 0x90, 0xa8)));
        painter->drawRect(r);
        painter->drawLine(r.topLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomLeft());
        const QString label = m_item.source.isEmpty() ? QStringLiteral("图像") : m_item.source;
        DrawLabel(painter, r.adjusted(0.5, 0.5, -0.5, -0.5), label, std::clamp(r.height() / 4, 0.5, 3.0),
                  QColor(0x40, 0x50, 0x70), Qt::AlignLeft | Qt::AlignTop);
    }

    // The symbol of the text as written (expressions unevaluated): its size and place are the printed
    // one's, its modules only a likeness.
    void paintQr(QPainter *painter)
    {
        const QRectF r = box();
        painter->setPen(ScreenPen(QColor(0xa0, 0xa0, 0xa0), Qt::DotLine));
        painter->drawRect(r);
        // The symbol is kept between paints and encoded again only when the text or
        // error-correction level changes, since repaints are frequent.
        if (m_qrText != m_item.text || m_qrLevel != m_item.qrLevel) {
            m_qrText = m_item.text;
            m_qrLevel = m_item.qrLevel;
            // An empty text is encoded as a single space so a symbol is still shown.
            m_qr = Report::EncodeQr(m_item.text.isEmpty() ? QStringLiteral(" ") : m_item.text, m_item.qrLevel);
        }
        // A null symbol means the text could not be encoded at this level; a red label takes its
        // place.
        if (m_qr.isNull()) {
            DrawLabel(painter, r.adjusted(0.5, 0.5, -0.5, -0.5), QStringLiteral("二维码"),
                      std::clamp(r.height() / 4, 0.5, 3.0), QColor(0xc0, 0x30, 0x30), Qt::AlignLeft | Qt::AlignTop);
            return;
        }
        // Module count across includes the quiet zone on both sides, and the module size fits that
        // count into the box's shorter side, keeping the symbol square.
        const int modules = m_qr.size + 2 * Report::kQrQuietZone;
        const double module = std::min(r.width(), r.height()) / modules;
        // Shifts the square so it sits centred in a box that is not square.
        const QPointF origin = r.center() - QPointF(module * modules / 2, module * modules / 2);
        painter->save();
        // Without antialiasing, neighbouring dark modules meet without faint seams between them.
        painter->setRenderHint(QPainter::Antialiasing, false);
        for (int row = 0; row < m_qr.size; ++row) {
            for (int column = 0; column < m_qr.size; ++column) {
                if (m_qr.dark(row, column))
                    painter->fillRect(QRectF(origin.x() + (column + Report::kQrQuietZone) * module,
                                             origin.y() + (row + Report::kQrQuietZone) * module, module, module),
                                      Qt::black);
            }
        }
        painter->restore();
    }

    void paintSelection(QPainter *painter)
    {
        // Lines get no dashed box; when selected they show only their two end handles.
        painter->setPen(ScreenPen(kSelectionColour, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        if (!isLine())
            painter->drawRect(box());
        // Handles are shown only for a single editable selection, as set by syncSelection.
        if (!m_handles)
            return;
        painter->setPen(ScreenPen(Qt::white));
        painter->setBrush(kSelectionColour);
        for (const QPointF &h : handles())
            painter->drawRect(
                QRectF(h - QPointF(m_handleSize / 2, m_handleSize / 2), QSizeF(m_handleSize, m_handleSize)));
    }

    Report::Item m_item;
    QString m_qrText; // what m_qr was encoded from
    Report::QrLevel m_qrLevel = Report::QrLevel::M;
    Report::QrSymbol m_qr;
    double m_handleSize = 1;
    bool m_selected = false;
    bool m_handles = false;
};

// The canvas works on the document and undo stack it is given; it keeps references, so both must
// outlive it.
Canvas::Canvas(Document &document, QUndoStack &undo, QWidget *parent)
    : QGraphicsView(parent)
    , m_document(document)
    , m_undo(undo)
    , m_scene(new QGraphicsScene(this))
{
    setObjectName(QStringLiteral("canvas"));
    setScene(m_scene);
    setBackgroundBrush(QColor(0x80, 0x80, 0x80));
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setMouseTracking(true);
    // Applies the initial zoom transform before any item exists.
    setZoom(m_zoom);

    connect(&m_document, &Document::structureChanged, this, &Canvas::rebuild);
    connect(&m_document, &Document::itemChanged, this, &Canvas::syncItem);
    connect(&m_document, &Document::bandChanged, this, &Canvas::relayout);
    // A page change can alter the width, so fit-width mode recomputes its zoom after the relayout.
    connect(&m_document, &Document::pageChanged, this, [this] {
        relayout();
        if (m_fitWidth)
            setZoom(fitWidthZoom());
    });
    connect(&m_document, &Document::selectionChanged, this, &Canvas::syncSelection);
    // Builds the views for the document as it is now; later changes arrive through the connections
    // above.
    rebuild();
}

void Canvas::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // Handles depend on the read-only state, so the selection marks are refreshed.
    syncSelection();
}

void Canvas::setZoom(double zoom)
{
    // Zoom is kept within 0.2–8 whatever the caller passes.
    m_zoom = std::clamp(zoom, 0.2, 8.0);
    const double scale = pixelsPerMm();
    setTransform(QTransform::fromScale(scale, scale));
    // Handle size is in millimetres and shrinks as zoom grows, so handles stay about kHandlePixels
    // wide on screen.
    for (ObjectView *view : std::as_const(m_objects))
        view->setHandleSize(handleSize());
}

void Canvas::setFitWidth(bool on)
{
    m_fitWidth = on;
    if (on)
        setZoom(fitWidthZoom());
}

void Canvas::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    if (m_fitWidth)
        setZoom(fitWidthZoom());
}

double Canvas::pixelsPerMm() const
{
    return kScreenDpi / 25.4 * m_zoom;
}

double Canvas::fitWidthZoom() const
{
    // Strip, gap, page and a 10 mm margin: for a 210 mm page that is 243 mm, about 918.4 px at
    // zoom 1.
    const double widthMm = kStripWidth + kStripGap + m_document.report().page.width + 10;
    // Viewport width less 8 px divided by the width at zoom 1: a 926 px viewport gives 918 /
    // 918.4, a zoom just under 1.
    return (viewport()->width() - 8) / (widthMm * kScreenDpi / 25.4);
}

double Canvas::handleSize() const
{
    // Seven pixels in millimetres: about 1.85 mm at zoom 1, about 0.93 mm at zoom 2.
    return kHandlePixels / pixelsPerMm();
}

QPointF Canvas::bandOrigin(int bandIndex) const
{
    // QList::value gives nullptr for an index out of range, so an unknown band maps to the scene
    // origin.
    return m_bands.value(bandIndex) != nullptr ? m_bands.at(bandIndex)->pos() : QPointF();
}

QRectF Canvas::bandSceneRect(int bandIndex) const
{
    const BandView *view = m_bands.value(bandIndex);
    return view != nullptr ? QRectF(view->pos(), QSizeF(view->width(), view->height())) : QRectF();
}

QRectF Canvas::itemSceneRect(int itemId) const
{
    const ObjectView *view = m_objects.value(itemId);
    if (view == nullptr)
        return {};
    // A line's rectangle is spanned by its end points, normalised when it runs up or left.
    const QRectF local = view->isLine() ? QRectF(view->line().p1(), view->line().p2()).normalized() : view->box();
    return local.translated(view->pos());
}

int Canvas::bandAt(const QPointF &scenePos) const
{
    for (int i = 0; i < m_bands.size(); ++i) {
        // The area starts at the strip's left edge; the vertical test below uses the band's
        // height, not its bounding rectangle, so the half millimetre under the edge belongs to the
        // next band.
        const QRectF area = m_bands.at(i)->boundingRect().translated(m_bands.at(i)->pos());
        if (scenePos.y() >= area.top() && scenePos.y() < area.top() + m_bands.at(i)->height() &&
            scenePos.x() >= area.left() && scenePos.x() <= area.right())
            return i;
    }
    return -1;
}

int Canvas::itemAt(const QPointF &scenePos) const
{
    // Four screen pixels in millimetres: about 1.06 mm at zoom 1.
    const double tolerance = kPickPixels / pixelsPerMm();
    // Later items print over earlier ones, so they are found first.
    for (int band = m_document.bandCount() - 1; band >= 0; --band) {
        const QList<int> &ids = m_document.itemIds(band);
        for (auto it = ids.crbegin(); it != ids.crend(); ++it) {
            const ObjectView *view = m_objects.value(*it);
            if (view == nullptr)
                continue;
            const QPointF local = scenePos - view->pos();
            // A line is hit within the tolerance of its segment; a box is hit inside its rectangle
            // grown by half the tolerance on each side.
            if (view->isLine() ? DistanceToSegment(local, view->line()) <= tolerance
                               : view->box()
                                     .adjusted(-tolerance / 2, -tolerance / 2, tolerance / 2, tolerance / 2)
                                     .contains(local))
                return *it;
        }
    }
    return -1;
}

int Canvas::handleAt(const QPointF &scenePos) const
{
    // Handles exist only when exactly one item is selected and editing is allowed.
    if (m_readOnly || m_document.selectedItems().size() != 1)
        return -1;
    const ObjectView *view = m_objects.value(m_document.selectedItems().first());
    if (view == nullptr)
        return -1;
    const QList<QPointF> handles = view->handles();
    // A handle catches the pointer within 0.75 of its size each way, a square half again as wide
    // as the drawn handle.
    const double reach = handleSize() * 0.75;
    for (int i = 0; i < handles.size(); ++i) {
        const QPointF d = scenePos - view->pos() - handles.at(i);
        if (std::abs(d.x()) <= reach && std::abs(d.y()) <= reach)
            return i;
    }
    return -1;
}

int Canvas::bandEdgeAt(const QPointF &scenePos) const
{
    if (m_readOnly)
        return -1;
    const double tolerance = kPickPixels / pixelsPerMm();
    for (int i = 0; i < m_bands.size(); ++i) {
        const BandView *view = m_bands.at(i);
        const double bottom = view->pos().y() + view->height();
        // The edge can be grabbed anywhere from the strip's left edge to the page's right edge,
        // within the pick tolerance above or below it.
        if (std::abs(scenePos.y() - bottom) <= tolerance && scenePos.x() >= -kStripWidth - kStripGap &&
            scenePos.x() <= view->width())
            return i;
    }
    return -1;
}

double Canvas::snap(double value, Qt::KeyboardModifiers modifiers) const
{
    // Without Alt a value is rounded to whole millimetres before RoundMm: 12.4 becomes 12. Alt
    // skips the whole-millimetre rounding.
    return modifiers & Qt::AltModifier ? RoundMm(value) : RoundMm(std::round(value));
}

void Canvas::rebuild()
{
    // The rubber-band item belongs to the scene, which clear() deletes, so only the pointer is
    // dropped.
    m_rubber = nullptr; // the scene deletes it with everything else
    m_scene->clear();
    m_bands.clear();
    m_objects.clear();
    // The page has the default z value 0, below the bands and objects.
    m_page = new PageView;
    m_scene->addItem(m_page);
    for (int b = 0; b < m_document.bandCount(); ++b) {
        auto *band = new BandView;
        // Bands sit above the page and objects above bands, so an object over a band's grid is
        // drawn and hit on top of it.
        band->setZValue(1);
        m_scene->addItem(band);
        m_bands.append(band);
        for (int id : m_document.itemIds(b)) {
            auto *object = new ObjectView;
            object->setZValue(2);
            m_scene->addItem(object);
            // Objects are keyed by item id, bands by band index, matching how the document names
            // them.
            m_objects.insert(id, object);
        }
    }
    relayout();
    syncSelection();
}

void Canvas::relayout()
{
    const Report::Template &report = m_document.report();
    double top = 0;
    // Bands are stacked in print order, each starting where the previous ended; m_bands is indexed
    // by document band index, not by print position.
    for (int index : m_document.printOrder()) {
        const Report::Band &band = report.bands.at(index);
        BandView *view = m_bands.at(index);
        view->setBand(BandKindTitle(band.kind), report.page.width, band.height,
                      m_document.bandId(index) == m_document.selectedBand());
        view->setPos(0, top);
        top += band.height;
    }
    // Roll paper is as tall as the stacked bands, at least 1 mm; a cut page keeps its set height.
    const double pageHeight = report.page.continuous ? std::max(top, 1.0) : report.page.height;
    m_page->setPage(report.page.width, pageHeight, report.page.continuous);
    // Band origins may have moved, so every object is placed again.
    for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it)
        syncItem(it.key());
    const double left = -kStripWidth - kStripGap - 4;
    // The scene reaches 4 mm left of the strip and above the page, 8 mm right of the page and 10
    // mm below the taller of page and bands.
    m_scene->setSceneRect(QRectF(left, -4, report.page.width - left + 8, std::max(pageHeight, top) + 10));
}

void Canvas::syncItem(int itemId)
{
    ObjectView *view = m_objects.value(itemId);
    const ItemPlace at = m_document.place(itemId);
    // Items with no view or no place in the document are ignored.
    if (view == nullptr || !at.isValid())
        return;
    const Report::Item &item = m_document.band(at.band).items.at(at.index);
    view->setItem(item, handleSize());
    view->setPos(bandOrigin(at.band) + QPointF(item.x, item.y));
}

void Canvas::syncSelection()
{
    const QList<int> &selected = m_document.selectedItems();
    for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it) {
        const bool on = selected.contains(it.key());
        // Every selected object is marked; handles need a single selection on an editable canvas.
        it.value()->setSelection(on, on && selected.size() == 1 && !m_readOnly);
    }
    for (int i = 0; i < m_bands.size(); ++i)
        m_bands.at(i)->setSelected(m_document.bandId(i) == m_document.selectedBand());
}

QString Canvas::newGestureKey(const QString &kind)
{
    // Each gesture gets its own key, such as "move7", which stays the same for every push of that
    // gesture and differs from the next one's.
    return kind + QString::number(++m_gestureCount);
}

void Canvas::pushChanges(const QHash<int, Report::Item> &after, const QString &text, const QString &mergeKey)
{
    QList<int> ids = after.keys();
    // Sorting gives the command its changes in item id order regardless of hash order.
    std::sort(ids.begin(), ids.end());
    QList<ChangeItemsCommand::Change> changes;
    bool changed = false;
    for (int id : ids) {
        const Report::Item *current = m_document.item(id);
        // Items no longer in the document are left out.
        if (current == nullptr)
            continue;
        changes.append({id, *current, after.value(id)});
        changed = changed || !SameItem(*current, after.value(id));
    }
    // Nothing is pushed unless some item really differs, so a drag that snaps back to where it
    // started adds no undo step.
    if (changed)
        m_undo.push(new ChangeItemsCommand(m_document, changes, text, mergeKey));
}

void Canvas::nudge(double dx, double dy, bool resize, const QString &mergeKey)
{
    if (m_readOnly)
        return;
    QHash<int, Report::Item> after;
    for (int id : m_document.selectedItems()) {
        // Every selected id is taken to name an existing item.
        Report::Item item = *m_document.item(id);
        if (!resize) {
            MoveItem(item, dx, dy);
        } else if (item.kind == Report::ItemKind::Line) {
            item.x2 = RoundMm(item.x2 + dx);
            item.y2 = RoundMm(item.y2 + dy);
            SyncLineExtent(item);
        } else {
            // Widths and heights never drop below 0.1 mm however far the shrink goes.
            item.w = RoundMm(std::max(0.1, item.w + dx));
            item.h = RoundMm(std::max(0.1, item.h + dy));
        }
        after.insert(id, item);
    }
    pushChanges(after, resize ? QStringLiteral("调整大小") : QStringLiteral("移动"), mergeKey);
}

void Canvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    // Scene coordinates are millimetres; the view position is kept as well for the drag-distance
    // test.
    const QPointF pos = mapToScene(event->position().toPoint());
    m_pressScene = pos;
    m_pressView = event->position().toPoint();
    m_gesture = Gesture::None;
    m_gestureKey.clear();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Ctrl toggles an item in the selection, Shift adds to it.
    const bool toggle = modifiers & Qt::ControlModifier;
    const bool add = modifiers & Qt::ShiftModifier;

    // Checked in order of priority: a handle of the single selection, then a band edge not covered
    // by an item, then an item, then empty space.
    if (const int handle = handleAt(pos); handle >= 0) {
        m_gesture = Gesture::Resize;
        m_handle = handle;
        m_primary = m_document.selectedItems().first();
        // A resize works from a copy of the item as it was at the press.
        m_base = {{m_primary, *m_document.item(m_primary)}};
        m_gestureKey = newGestureKey(QStringLiteral("resize"));
        return;
    }
    const int item = itemAt(pos);
    if (const int edge = bandEdgeAt(pos); edge >= 0 && item < 0) {
        m_gesture = Gesture::BandHeight;
        m_dragBand = m_document.bandId(edge);
        m_baseHeight = m_document.band(edge).height;
        m_gestureKey = newGestureKey(QStringLiteral("band"));
        // Grabbing a band's edge selects that band and no items.
        m_document.select({}, m_dragBand);
        return;
    }
    if (item >= 0) {
        QList<int> selection = m_document.selectedItems();
        if (toggle) {
            // removeOne fails when the item was not selected, so it is added instead; a toggle
            // click never starts a drag.
            if (!selection.removeOne(item))
                selection.append(item);
            m_document.select(selection);
            return;
        }
        // Pressing an item already selected keeps the whole selection, so a drag moves all of it.
        if (!selection.contains(item))
            m_document.select(add ? selection + QList<int>{item} : QList<int>{item});
        m_primary = item;
        // The move waits for the drag distance; a read-only canvas selects but never moves.
        m_gesture = m_readOnly ? Gesture::None : Gesture::Pending;
        return;
    }
    const int band = bandAt(pos);
    // A plain press on empty space drops the item selection and selects the band under the
    // pointer, or none; the rubber band starts either way.
    if (!toggle && !add)
        m_document.select({}, band >= 0 ? m_document.bandId(band) : -1);
    m_gesture = Gesture::Rubber;
}

void Canvas::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = mapToScene(event->position().toPoint());
    switch (m_gesture) {
    case Gesture::None:
        updateCursor(pos);
        break;
    case Gesture::Pending:
        // Until the pointer has moved the system drag distance, the press stays a click and
        // nothing moves.
        if ((event->position().toPoint() - m_pressView).manhattanLength() < QApplication::startDragDistance())
            break;
        m_gesture = Gesture::Move;
        m_gestureKey = newGestureKey(QStringLiteral("move"));
        // The base is taken once, when the drag starts, so every later move is measured from the
        // same positions.
        m_base.clear();
        for (int id : m_document.selectedItems())
            m_base.insert(id, *m_document.item(id));
        dragMove(pos, event->modifiers());
        break;
    case Gesture::Move:
        dragMove(pos, event->modifiers());
        break;
    case Gesture::Resize:
        dragResize(pos, event->modifiers());
        break;
    case Gesture::BandHeight:
        dragBandHeight(pos, event->modifiers());
        break;
    case Gesture::Rubber:
        // The rubber rectangle appears only past the drag distance; a click without movement
        // leaves it null, and release then changes nothing.
        if (m_rubber == nullptr) {
            if ((event->position().toPoint() - m_pressView).manhattanLength() < QApplication::startDragDistance())
                break;
            m_rubber = new QGraphicsRectItem;
            m_rubber->setPen(ScreenPen(kSelectionColour, Qt::DashLine));
            m_rubber->setZValue(10);
            m_scene->addItem(m_rubber);
        }
        // The rectangle runs from the press point to the pointer in any direction.
        m_rubber->setRect(QRectF(m_pressScene, pos).normalized());
        break;
    }
}

void Canvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mouseReleaseEvent(event);
        return;
    }
    if (m_gesture == Gesture::Rubber && m_rubber != nullptr) {
        const QRectF area = m_rubber->rect();
        // With Ctrl or Shift the rubber band adds to the current selection; otherwise it replaces
        // it.
        QList<int> selection =
            event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier) ? m_document.selectedItems() : QList<int>();
        for (int b = 0; b < m_document.bandCount(); ++b) {
            for (int id : m_document.itemIds(b)) {
                const QRectF rect = itemSceneRect(id);
                // Growing each rectangle by 0.01 mm gives horizontal or vertical lines, whose
                // rectangles have no area, something to intersect.
                if (area.intersects(rect.adjusted(-0.01, -0.01, 0.01, 0.01)) && !selection.contains(id))
                    selection.append(id);
            }
        }
        delete m_rubber;
        m_rubber = nullptr;
        // The selected band stays selected.
        m_document.select(selection, m_document.selectedBand());
    }
    m_gesture = Gesture::None;
    // Dropping the base ends the gesture; dragMove and dragResize do nothing without it.
    m_base.clear();
    updateCursor(mapToScene(event->position().toPoint()));
}

void Canvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int item = itemAt(mapToScene(event->position().toPoint()));
    // A double-click on an item with text selects only it and asks for the text editor; anything
    // else counts as a press.
    if (item >= 0 && HasText(*m_document.item(item))) {
        m_document.select({item});
        Q_EMIT editTextRequested();
        return;
    }
    mousePressEvent(event);
}

void Canvas::updateCursor(const QPointF &scenePos)
{
    // Indexed by box handle number, so opposite corners and sides share a cursor.
    static const Qt::CursorShape boxCursors[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor,   Qt::SizeBDiagCursor,
                                                 Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                                 Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    Qt::CursorShape shape = Qt::ArrowCursor;
    const int item = itemAt(scenePos);
    if (const int handle = handleAt(scenePos); handle >= 0) {
        const bool line = m_document.item(m_document.selectedItems().first())->kind == Report::ItemKind::Line;
        // Line end points can move any way, so they get a cross.
        shape = line ? Qt::CrossCursor : boxCursors[handle];
    } else if (bandEdgeAt(scenePos) >= 0 && item < 0) {
        shape = Qt::SizeVerCursor;
    } else if (item >= 0 && !m_readOnly) {
        shape = Qt::SizeAllCursor;
    }
    viewport()->setCursor(shape);
}

void Canvas::dragMove(const QPointF &scenePos, Qt::KeyboardModifiers modifiers)
{
    // A move or resize without a base copy of its grabbed item does nothing.
    if (!m_base.contains(m_primary))
        return;
    // The grabbed object snaps to the grid; the others keep their distance to it.
    const Report::Item &primary = m_base.value(m_primary);
    // The offset is from the press point, and each move is rebuilt from the base, so moves replace
    // each other rather than add up.
    const QPointF delta = scenePos - m_pressScene;
    // Only the grabbed item lands on the grid: at x 10.3 dragged 4.6 mm it snaps to 15, so dx is
    // 4.7 and every other selected item also moves 4.7.
    const double dx = snap(primary.x + delta.x(), modifiers) - primary.x;
    const double dy = snap(primary.y + delta.y(), modifiers) - primary.y;
    QHash<int, Report::Item> after;
    for (auto it = m_base.cbegin(); it != m_base.cend(); ++it) {
        Report::Item item = it.value();
        MoveItem(item, dx, dy);
        after.insert(it.key(), item);
    }
    pushChanges(after, QStringLiteral("移动"), m_gestureKey);
}

void Canvas::dragResize(const QPointF &scenePos, Qt::KeyboardModifiers modifiers)
{
    if (!m_base.contains(m_primary))
        return;
    Report::Item item = m_base.value(m_primary);
    const QPointF delta = scenePos - m_pressScene;
    if (item.kind == Report::ItemKind::Line) {
        // Handle 0 moves the line's start, handle 1 its end.
        double &x = m_handle == 0 ? item.x : item.x2;
        double &y = m_handle == 0 ? item.y : item.y2;
        x = snap(x + delta.x(), modifiers);
        y = snap(y + delta.y(), modifiers);
        SyncLineExtent(item);
    } else {
        double left = item.x;
        double top = item.y;
        double right = item.x + item.w;
        double bottom = item.y + item.h;
        // Each flag lists the handles that move that side, in the clockwise numbering of
        // handles().
        const bool moveLeft = m_handle == 0 || m_handle == 6 || m_handle == 7;
        const bool moveTop = m_handle == 0 || m_handle == 1 || m_handle == 2;
        const bool moveRight = m_handle == 2 || m_handle == 3 || m_handle == 4;
        const bool moveBottom = m_handle == 4 || m_handle == 5 || m_handle == 6;
        // A side never passes within kMinimumSize of the opposite one: with right at 20, dragging
        // left to 19.8 leaves left at 19.5.
        if (moveLeft)
            left = std::min(snap(left + delta.x(), modifiers), right - kMinimumSize);
        if (moveTop)
            top = std::min(snap(top + delta.y(), modifiers), bottom - kMinimumSize);
        if (moveRight)
            right = std::max(snap(right + delta.x(), modifiers), left + kMinimumSize);
        if (moveBottom)
            bottom = std::max(snap(bottom + delta.y(), modifiers), top + kMinimumSize);
        item.x = RoundMm(left);
        item.y = RoundMm(top);
        item.w = RoundMm(right - left);
        item.h = RoundMm(bottom - top);
    }
    // Only the grabbed item changes in a resize, whatever else is selected.
    pushChanges({{m_primary, item}}, QStringLiteral("调整大小"), m_gestureKey);
}

void Canvas::dragBandHeight(const QPointF &scenePos, Qt::KeyboardModifiers modifiers)
{
    const int index = m_document.bandIndex(m_dragBand);
    if (index < 0)
        return;
    Report::Band band = m_document.band(index);
    // The copy carries the band's settings only; its items are emptied before it goes into the
    // command.
    band.items.clear();
    // Height follows the pointer from the height at the press, snapped and at least 1 mm: 20 mm
    // dragged 3.6 mm down becomes 24.
    band.height = std::max(1.0, snap(m_baseHeight + scenePos.y() - m_pressScene.y(), modifiers));
    // Without a change nothing is pushed, so moving within the same millimetre adds no undo step.
    if (band.height == m_document.band(index).height)
        return;
    m_undo.push(new BandSettingsCommand(m_document, m_dragBand, band, QStringLiteral("调整区域高度"), m_gestureKey));
}

void Canvas::keyPressEvent(QKeyEvent *event)
{
    const bool selection = !m_document.selectedItems().isEmpty();
    // Copy, cut and paste are signalled whether or not anything is selected; the listener decides
    // what they mean.
    if (event->matches(QKeySequence::Copy)) {
        Q_EMIT copyRequested();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        Q_EMIT cutRequested();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        Q_EMIT pasteRequested();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        if (selection)
            Q_EMIT deleteRequested();
        return;
    case Qt::Key_Escape:
        if (!selection) {
            event->ignore(); // the dialog's: close
            return;
        }
        // Escape with a selection clears the items but keeps the selected band.
        m_document.select({}, m_document.selectedBand());
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // With nothing to move, arrows go on to QGraphicsView, which scrolls.
        if (!selection || m_readOnly)
            break;
        // Arrows move 0.1 mm, or 1 mm with Ctrl.
        const double step = event->modifiers() & Qt::ControlModifier ? 1.0 : 0.1;
        const double dx = event->key() == Qt::Key_Left ? -step : event->key() == Qt::Key_Right ? step : 0;
        const double dy = event->key() == Qt::Key_Up ? -step : event->key() == Qt::Key_Down ? step : 0;
        // A held key is one step to undo, like a drag.
        if (!event->isAutoRepeat() || m_nudgeKey.isEmpty())
            m_nudgeKey = newGestureKey(QStringLiteral("nudge"));
        // Shift makes the arrows resize instead of move.
        nudge(dx, dy, event->modifiers() & Qt::ShiftModifier, m_nudgeKey);
        return;
    }
    default:
        break;
    }
    QGraphicsView::keyPressEvent(event);
}

void Canvas::dragEnterEvent(QDragEnterEvent *event)
{
    // Only field drags are accepted, and only on an editable canvas.
    if (!m_readOnly && event->mimeData()->hasFormat(kFieldMimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void Canvas::dragMoveEvent(QDragMoveEvent *event)
{
    if (!m_readOnly && event->mimeData()->hasFormat(kFieldMimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void Canvas::dropEvent(QDropEvent *event)
{
    if (m_readOnly || !event->mimeData()->hasFormat(kFieldMimeType)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The field name is sent as UTF-8 with the drop point in scene millimetres; what to create
    // there is up to the listener.
    Q_EMIT fieldDropped(QString::fromUtf8(event->mimeData()->data(kFieldMimeType)),
                        mapToScene(event->position().toPoint()));
}

} // namespace Designer
