#pragma once

#include "platform/report/DesignerDocument.h"

#include <QGraphicsView>
#include <QHash>

class QGraphicsRectItem;
class QUndoStack;

namespace Designer {

class BandView;
class ObjectView;
class PageView;

// The page as the designer draws it: one scene unit is one millimetre, shown at a zoom factor. The
// bands are stacked from the top in the order they print, each at its full height, with its kind named
// in a strip to the left of the page, so everything on a band is exactly where it will print relative
// to that band.
//
// Mouse: click selects (Ctrl toggles, Shift adds), dragging moves the selection, the square handles of
// a single selected object resize it, the dashed bottom edge of a band sets its height, and dragging
// over empty paper selects what the rectangle touches. Positions snap to the 1 mm grid; hold Alt for
// free placement (0.01 mm).
// Keys: the arrows move the selection by 0.1 mm, with Ctrl by 1 mm (fine steps are what the mouse
// cannot do); Shift with an arrow changes the size instead. Delete removes, Esc clears the selection.
class Canvas : public QGraphicsView
{
    Q_OBJECT
public:
    Canvas(Document &document, QUndoStack &undo, QWidget *parent = nullptr);

    void setReadOnly(bool readOnly);
    // 1.0: actual size on a 96-dpi screen.
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    // Keeps the zoom at fitWidthZoom() as the view is resized.
    void setFitWidth(bool on);
    double pixelsPerMm() const;
    // The zoom at which the page (with the band strip) fills the viewport's width.
    double fitWidthZoom() const;

    // Scene positions, for placing things and for tests that click them.
    QPointF bandOrigin(int bandIndex) const;
    QRectF itemSceneRect(int itemId) const;
    QRectF bandSceneRect(int bandIndex) const;
    // The band at a scene point (its strip included), or -1.
    int bandAt(const QPointF &scenePos) const;
    int itemAt(const QPointF &scenePos) const;

    void nudge(double dx, double dy, bool resize, const QString &mergeKey);

Q_SIGNALS:
    void deleteRequested();
    void copyRequested();
    void cutRequested();
    void pasteRequested();
    void editTextRequested();
    // A field was dropped from the field tree: its reference and where it landed.
    void fieldDropped(const QString &reference, const QPointF &scenePos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Gesture { None, Pending, Move, Resize, BandHeight, Rubber };

    void rebuild();
    void relayout();
    void syncItem(int itemId);
    void syncSelection();
    double handleSize() const; // mm
    int handleAt(const QPointF &scenePos) const;
    int bandEdgeAt(const QPointF &scenePos) const;
    double snap(double value, Qt::KeyboardModifiers modifiers) const;
    void updateCursor(const QPointF &scenePos);
    void dragMove(const QPointF &scenePos, Qt::KeyboardModifiers modifiers);
    void dragResize(const QPointF &scenePos, Qt::KeyboardModifiers modifiers);
    void dragBandHeight(const QPointF &scenePos, Qt::KeyboardModifiers modifiers);
    void pushChanges(const QHash<int, Report::Item> &after, const QString &text, const QString &mergeKey);
    QString newGestureKey(const QString &kind);

    Document &m_document;
    QUndoStack &m_undo;
    QGraphicsScene *m_scene;
    PageView *m_page = nullptr;
    QList<BandView *> m_bands; // by band index
    QHash<int, ObjectView *> m_objects;
    QGraphicsRectItem *m_rubber = nullptr;
    bool m_readOnly = false;
    double m_zoom = 1.0;
    bool m_fitWidth = false;

    Gesture m_gesture = Gesture::None;
    QPointF m_pressScene;
    QPoint m_pressView;
    QHash<int, Report::Item> m_base; // the dragged items as they were when the button went down
    int m_primary = -1;
    int m_handle = -1;
    int m_dragBand = -1; // band id
    double m_baseHeight = 0;
    QString m_gestureKey;
    int m_gestureCount = 0;
    QString m_nudgeKey;
};

} // namespace Designer
