#pragma once

#include "platform/report/ReportTemplate.h"

#include <QList>
#include <QObject>

// The template open in the designer. The canvas items and the property panels are views over it:
// every change goes through an undo command (DesignerCommands.h), which calls the setters below, and
// the views follow the signals.
//
// Items and bands carry designer-only ids, kept beside the template and never saved, so that a
// selection or an undo command still finds its object after others were inserted or removed before it.
namespace Designer {

struct ItemPlace
{
    int band = -1; // index in Template::bands
    int index = -1;
    bool isValid() const { return band >= 0; }
};

// What the field tree drags onto the canvas: a field reference such as [d."Name"], in UTF-8.
inline const QString kFieldMimeType = QStringLiteral("application/x-qelvaro-report-field");

// Field by field, unknown content included: a change that changes nothing is not worth an undo step.
bool SameItem(const Report::Item &a, const Report::Item &b);
bool SameBandSettings(const Report::Band &a, const Report::Band &b); // everything but the items
bool SamePage(const Report::PageSetup &a, const Report::PageSetup &b);

// The Chinese names of band and object kinds, as the canvas and the panels show them.
QString BandKindTitle(Report::BandKind kind);
QString ItemKindTitle(Report::ItemKind kind);
// Text and QR-code objects hold text with [ ... ] expressions, which fields are inserted into.
inline bool HasText(const Report::Item &item)
{
    return item.kind == Report::ItemKind::Text || item.kind == Report::ItemKind::QrCode;
}
// Millimetres kept to the 0.01 mm the file stores, so that 0.1 mm steps add up exactly.
double RoundMm(double value);
// A line keeps its end point in x2/y2 and its extent in w/h; the canvas and panels use both.
void SyncLineExtent(Report::Item &item);
void MoveItem(Report::Item &item, double dx, double dy);

class Document : public QObject
{
    Q_OBJECT
public:
    explicit Document(QObject *parent = nullptr);

    void reset(const Report::Template &report);
    const Report::Template &report() const { return m_report; }

    int bandCount() const { return static_cast<int>(m_report.bands.size()); }
    const Report::Band &band(int index) const { return m_report.bands.at(index); }
    int bandId(int index) const { return m_bandIds.value(index, -1); }
    int bandIndex(int bandId) const { return static_cast<int>(m_bandIds.indexOf(bandId)); }
    int findBand(Report::BandKind kind) const;
    // Band indices in the order the bands print: by kind, whatever the order in the file.
    QList<int> printOrder() const;
    // Where a new band of `kind` goes so that the file lists the bands in print order.
    int insertionIndex(Report::BandKind kind) const;

    int itemId(int band, int index) const { return m_itemIds.value(band).value(index, -1); }
    const QList<int> &itemIds(int band) const { return m_itemIds.at(band); }
    ItemPlace place(int itemId) const;
    const Report::Item *item(int itemId) const;
    int newId() { return ++m_lastId; }
    // "Text3": one more than the highest number used with that prefix here or in `alsoTaken`.
    QString newItemName(Report::ItemKind kind, const QStringList &alsoTaken = {}) const;

    // Changes; only the undo commands call these.
    void insertItem(int band, int index, const Report::Item &item, int id);
    void removeItem(int band, int index);
    void replaceItem(int itemId, const Report::Item &item);
    void insertBand(int index, const Report::Band &band, int id, const QList<int> &itemIds);
    void removeBand(int index);
    void replaceBandSettings(int bandId, const Report::Band &settings);
    void setPage(const QString &name, const Report::PageSetup &page);

    // The selection is view state shared by the canvas and the panels; it is not undone.
    const QList<int> &selectedItems() const { return m_selectedItems; }
    int selectedBand() const { return m_selectedBand; } // band id, or -1
    // Selecting items selects the band of the first one.
    void select(const QList<int> &items, int bandId = -1);

Q_SIGNALS:
    void structureChanged(); // items or bands added or removed
    void itemChanged(int itemId);
    void bandChanged(int bandId);
    void pageChanged();
    void selectionChanged();

private:
    void pruneSelection();

    Report::Template m_report;
    QList<int> m_bandIds;
    QList<QList<int>> m_itemIds;
    QList<int> m_selectedItems;
    int m_selectedBand = -1;
    int m_lastId = 0;
};

} // namespace Designer
