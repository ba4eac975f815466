/*
 * Holds the template being edited, with parallel lists of designer ids: one id per band, and one
 * list of item ids per band. Every insert and remove keeps these lists index-for-index with
 * Template::bands. Lookups by id scan those lists, so a found position is always current. The
 * mutators emit structureChanged, itemChanged, bandChanged or pageChanged for the views, and
 * removals then drop selected ids that no longer exist. Free helpers compare items, band settings
 * and page setups field by field for the undo commands, and keep millimetre values rounded to
 * hundredths.
 */
#include "platform/report/DesignerDocument.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace Designer {

namespace {

// Unknown content is equal only when both its attributes and its elements compare equal.
bool SameUnknown(const Report::Unknown &a, const Report::Unknown &b)
{
    return a.attributes == b.attributes && a.elements == b.elements;
}

bool SameFont(const Report::Font &a, const Report::Font &b)
{
    return a.family == b.family && a.size == b.size && a.bold == b.bold && a.italic == b.italic &&
           a.underline == b.underline;
}

} // namespace

// Every stored field is compared, including fields a kind does not use, such as x2/y2 on a text
// item. An unseen difference there still counts as a change.
bool SameItem(const Report::Item &a, const Report::Item &b)
{
    return a.kind == b.kind && a.name == b.name && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h &&
           a.printWhen == b.printWhen && a.text == b.text && SameFont(a.font, b.font) && a.align == b.align &&
           a.wrap == b.wrap && a.grow == b.grow && a.frame == b.frame && a.frameWidth == b.frameWidth &&
           a.padding == b.padding && a.color == b.color && a.source == b.source && a.fit == b.fit && a.x2 == b.x2 &&
           a.y2 == b.y2 && a.lineWidth == b.lineWidth && a.qrLevel == b.qrLevel && SameUnknown(a.unknown, b.unknown);
}

// The item lists are not compared; kind is compared along with the settings.
bool SameBandSettings(const Report::Band &a, const Report::Band &b)
{
    return a.kind == b.kind && a.height == b.height && a.dataset == b.dataset && a.extraRows == b.extraRows &&
           SameUnknown(a.unknown, b.unknown);
}

bool SamePage(const Report::PageSetup &a, const Report::PageSetup &b)
{
    return a.width == b.width && a.height == b.height && a.continuous == b.continuous && a.offsetX == b.offsetX &&
           a.offsetY == b.offsetY && SameUnknown(a.unknown, b.unknown);
}

// A value outside the listed kinds gets an empty title.
QString BandKindTitle(Report::BandKind kind)
{
    switch (kind) {
    case Report::BandKind::ReportTitle:
        return QStringLiteral("报表标题");
    case Report::BandKind::PageHeader:
        return QStringLiteral("页眉");
    case Report::BandKind::MasterHeader:
        return QStringLiteral("主项头");
    case Report::BandKind::MasterData:
        return QStringLiteral("主项数据");
    case Report::BandKind::MasterFooter:
        return QStringLiteral("主项尾");
    case Report::BandKind::ReportSummary:
        return QStringLiteral("报表合计");
    case Report::BandKind::PageFooter:
        return QStringLiteral("页脚");
    }
    return {};
}

QString ItemKindTitle(Report::ItemKind kind)
{
    switch (kind) {
    case Report::ItemKind::Text:
        return QStringLiteral("文本");
    case Report::ItemKind::Image:
        return QStringLiteral("图像");
    case Report::ItemKind::Line:
        return QStringLiteral("线条");
    case Report::ItemKind::Rect:
        return QStringLiteral("矩形");
    case Report::ItemKind::QrCode:
        return QStringLiteral("二维码");
    }
    return {};
}

// Rounds to the nearest hundredth. For example, 0.1 + 0.2 = 0.30000000000000004 becomes
// 30.000000000000004 × 100, which rounds to 30 and gives 0.3. A value such as -0.004 rounds to
// -0.0, which compares equal to 0 and is replaced by plain 0.
double RoundMm(double value)
{
    const double rounded = std::round(value * 100.0) / 100.0;
    return rounded == 0 ? 0 : rounded; // no "-0" in the file
}

// w/h are derived from the end point, so they can be negative: a line from x=50 to x2=20 gets
// w=-30.
void SyncLineExtent(Report::Item &item)
{
    if (item.kind != Report::ItemKind::Line)
        return;
    item.w = RoundMm(item.x2 - item.x);
    item.h = RoundMm(item.y2 - item.y);
}

// For a line both ends move, so its w/h extent is unchanged; other kinds only shift x/y.
void MoveItem(Report::Item &item, double dx, double dy)
{
    item.x = RoundMm(item.x + dx);
    item.y = RoundMm(item.y + dy);
    if (item.kind == Report::ItemKind::Line) {
        item.x2 = RoundMm(item.x2 + dx);
        item.y2 = RoundMm(item.y2 + dy);
    }
}

Document::Document(QObject *parent)
    : QObject(parent)
{}

// Every band and item gets a new id from a counter that is never reset, so ids from an earlier
// template are never reused. Line extents are recomputed from x2/y2 before any view sees them. The
// selection is cleared and the structure, page and selection signals are all emitted, since
// everything may have changed.
void Document::reset(const Report::Template &report)
{
    m_report = report;
    m_bandIds.clear();
    m_itemIds.clear();
    for (Report::Band &band : m_report.bands) {
        m_bandIds.append(newId());
        QList<int> ids;
        for (Report::Item &item : band.items) {
            SyncLineExtent(item);
            ids.append(newId());
        }
        m_itemIds.append(ids);
    }
    m_selectedItems.clear();
    m_selectedBand = -1;
    Q_EMIT structureChanged();
    Q_EMIT pageChanged();
    Q_EMIT selectionChanged();
}

// The first band of that kind in file order, or -1.
int Document::findBand(Report::BandKind kind) const
{
    for (int i = 0; i < bandCount(); ++i) {
        if (band(i).kind == kind)
            return i;
    }
    return -1;
}

// stable_sort keeps file order among bands of the same kind, and kinds follow the enum's own
// order. For example, with kinds A < B, file order [B, A, A] gives [1, 2, 0].
QList<int> Document::printOrder() const
{
    QList<int> order;
    for (int i = 0; i < bandCount(); ++i)
        order.append(i);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return band(a).kind < band(b).kind; });
    return order;
}

// One past the last band whose kind is not greater than kind. With kinds A, B, C in that order,
// asking for B gives 2, after the existing B; with no bands the result is 0.
int Document::insertionIndex(Report::BandKind kind) const
{
    int index = 0;
    for (int i = 0; i < bandCount(); ++i) {
        if (band(i).kind <= kind)
            index = i + 1;
    }
    return index;
}

// A linear scan over all bands. An id that is not found gives the default ItemPlace with band -1,
// which isValid reports as false.
ItemPlace Document::place(int itemId) const
{
    for (int b = 0; b < m_itemIds.size(); ++b) {
        const qsizetype index = m_itemIds.at(b).indexOf(itemId);
        if (index >= 0)
            return {b, static_cast<int>(index)};
    }
    return {};
}

// The pointer points into the template and is only good until the item lists next change.
const Report::Item *Document::item(int itemId) const
{
    const ItemPlace at = place(itemId);
    return at.isValid() ? &m_report.bands.at(at.band).items.at(at.index) : nullptr;
}

// The table is indexed by the kind's integer value. Only names made of the prefix followed by
// digits alone count, and gaps are not filled. For example, Text2, Text10 and Text7a give Text11,
// because Text7a does not match.
QString Document::newItemName(Report::ItemKind kind, const QStringList &alsoTaken) const
{
    static const QString prefixes[] = {QStringLiteral("Text"), QStringLiteral("Image"), QStringLiteral("Line"),
                                       QStringLiteral("Rect"), QStringLiteral("QRCode")};
    const QString prefix = prefixes[static_cast<int>(kind)];
    const QRegularExpression numbered(QStringLiteral("^") + prefix + QStringLiteral("(\\d+)$"));
    QStringList names = alsoTaken;
    for (const Report::Band &b : m_report.bands) {
        for (const Report::Item &i : b.items)
            names.append(i.name);
    }
    int highest = 0;
    for (const QString &name : std::as_const(names)) {
        const QRegularExpressionMatch match = numbered.match(name);
        if (match.hasMatch())
            highest = std::max(highest, match.captured(1).toInt());
    }
    return prefix + QString::number(highest + 1);
}

// The template and the id list are inserted at the same index so they stay aligned. band and index
// must be in range.
void Document::insertItem(int band, int index, const Report::Item &item, int id)
{
    m_report.bands[band].items.insert(index, item);
    m_itemIds[band].insert(index, id);
    Q_EMIT structureChanged();
}

// structureChanged goes out before the selection is pruned, so the views have already rebuilt when
// any selectionChanged follows.
void Document::removeItem(int band, int index)
{
    m_report.bands[band].items.removeAt(index);
    m_itemIds[band].removeAt(index);
    Q_EMIT structureChanged();
    pruneSelection();
}

// An unknown id is ignored and no signal is emitted.
void Document::replaceItem(int itemId, const Report::Item &item)
{
    const ItemPlace at = place(itemId);
    if (!at.isValid())
        return;
    m_report.bands[at.band].items[at.index] = item;
    Q_EMIT itemChanged(itemId);
}

void Document::insertBand(int index, const Report::Band &band, int id, const QList<int> &itemIds)
{
    m_report.bands.insert(index, band);
    m_bandIds.insert(index, id);
    m_itemIds.insert(index, itemIds);
    Q_EMIT structureChanged();
}

void Document::removeBand(int index)
{
    m_report.bands.removeAt(index);
    m_bandIds.removeAt(index);
    m_itemIds.removeAt(index);
    Q_EMIT structureChanged();
    pruneSelection();
}

// The band's items are copied aside, the whole band is overwritten with settings, and then the
// items are put back, so the item list in settings is ignored.
void Document::replaceBandSettings(int bandId, const Report::Band &settings)
{
    const int index = bandIndex(bandId);
    if (index < 0)
        return;
    Report::Band &target = m_report.bands[index];
    const QList<Report::Item> items = target.items;
    target = settings;
    target.items = items;
    Q_EMIT bandChanged(bandId);
}

void Document::setPage(const QString &name, const Report::PageSetup &page)
{
    m_report.name = name;
    m_report.page = page;
    Q_EMIT pageChanged();
}

// Unknown and repeated ids are dropped, keeping first-seen order. If any item remains, bandId is
// replaced by the first item's band, and a band id that is no longer present becomes -1.
// selectionChanged goes out only when the result differs, so selecting [5, 5] while [5] is
// selected does nothing.
void Document::select(const QList<int> &items, int bandId)
{
    QList<int> kept;
    for (int id : items) {
        if (place(id).isValid() && !kept.contains(id))
            kept.append(id);
    }
    if (!kept.isEmpty())
        bandId = m_bandIds.at(place(kept.first()).band);
    if (bandIndex(bandId) < 0)
        bandId = -1;
    if (kept == m_selectedItems && bandId == m_selectedBand)
        return;
    m_selectedItems = kept;
    m_selectedBand = bandId;
    Q_EMIT selectionChanged();
}

// Applies the same cleaning as select() to the current selection after items or bands were
// removed.
void Document::pruneSelection()
{
    QList<int> kept;
    for (int id : std::as_const(m_selectedItems)) {
        if (place(id).isValid())
            kept.append(id);
    }
    const int bandId = bandIndex(m_selectedBand) >= 0 ? m_selectedBand : -1;
    if (kept == m_selectedItems && bandId == m_selectedBand)
        return;
    m_selectedItems = kept;
    m_selectedBand = bandId;
    Q_EMIT selectionChanged();
}

} // namespace Designer
