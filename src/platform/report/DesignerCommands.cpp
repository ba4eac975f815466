/*
 * Undo steps that change the Document only through its setters and look up bands and items by
 * designer id each time they run. The item insert and remove command keeps its list sorted by band
 * index and then item index, so inserting in ascending order restores every position. The change
 * commands hold before and after copies; when QUndoStack offers the next command with the same
 * id(), they absorb it if the merge key matches, and they mark the step obsolete when the result
 * equals the start. BandCommand reserves its ids once, so every redo reuses them.
 */
#include "platform/report/DesignerCommands.h"

#include <algorithm>

namespace Designer {

ItemsCommand::ItemsCommand(Document &document, Action action, QList<PlacedItem> items, const QString &text)
    : QUndoCommand(text)
    , m_document(document)
    , m_action(action)
    , m_items(std::move(items))
{
    // Inserting in ascending order (and removing in descending order) puts every item back at its own
    // index, whatever else of the same band is in the list.
    std::stable_sort(m_items.begin(), m_items.end(), [&document](const PlacedItem &a, const PlacedItem &b) {
        // Band order is read from the document when the command is built. For example, items taken
        // from indices 3 and 1 of band 0 sort as (0,1) and (0,3), so insert() puts index 1 back
        // first and index 3 lands where it was.
        const int bandA = document.bandIndex(a.bandId);
        const int bandB = document.bandIndex(b.bandId);
        return bandA != bandB ? bandA < bandB : a.index < b.index;
    });
}

// Reads each id's current band id, index and content. Ids not found in the document are skipped,
// so the result can be shorter than itemIds.
QList<PlacedItem> ItemsCommand::Collect(const Document &document, const QList<int> &itemIds)
{
    QList<PlacedItem> items;
    for (int id : itemIds) {
        const ItemPlace at = document.place(id);
        if (at.isValid())
            items.append({document.bandId(at.band), at.index, id, document.band(at.band).items.at(at.index)});
    }
    return items;
}

void ItemsCommand::redo()
{
    if (m_action == Action::Add)
        insert();
    else
        remove();
}

void ItemsCommand::undo()
{
    if (m_action == Action::Add)
        remove();
    else
        insert();
}

// Each item gets its own saved id back, so later commands still find it. A band that is no longer
// in the document (bandIndex -1) is skipped.
void ItemsCommand::insert()
{
    for (const PlacedItem &placed : std::as_const(m_items)) {
        const int band = m_document.bandIndex(placed.bandId);
        if (band >= 0)
            m_document.insertItem(band, placed.index, placed.item, placed.id);
    }
}

void ItemsCommand::remove()
{
    // Walks the list from the end and locates each item by id at the moment of removal. The stored
    // index is not used here, and items that are already gone are skipped.
    for (auto it = m_items.crbegin(); it != m_items.crend(); ++it) {
        const ItemPlace at = m_document.place(it->id);
        if (at.isValid())
            m_document.removeItem(at.band, at.index);
    }
}

ChangeItemsCommand::ChangeItemsCommand(Document &document, QList<Change> changes, const QString &text,
                                       const QString &mergeKey)
    : QUndoCommand(text)
    , m_document(document)
    , m_changes(std::move(changes))
    , m_mergeKey(mergeKey)
{}

// QUndoStack only offers commands with the same id(), which is 1 here, so the static_cast holds. A
// merge needs a non-empty key that is equal on both sides, and the same ids in the same order. The
// first before values stay and only the newer after values are taken, so a drag from x=10 through
// 12 to 15 becomes one step from 10 to 15.
bool ChangeItemsCommand::mergeWith(const QUndoCommand *other)
{
    const auto *next = static_cast<const ChangeItemsCommand *>(other);
    if (m_mergeKey.isEmpty() || next->m_mergeKey != m_mergeKey || next->m_changes.size() != m_changes.size())
        return false;
    for (qsizetype i = 0; i < m_changes.size(); ++i) {
        if (m_changes.at(i).id != next->m_changes.at(i).id)
            return false;
    }
    // nothing stays true only while every merged after equals its before under SameItem, which
    // compares every field, not just position.
    bool nothing = true;
    for (qsizetype i = 0; i < m_changes.size(); ++i) {
        m_changes[i].after = next->m_changes.at(i).after;
        nothing = nothing && SameItem(m_changes.at(i).before, m_changes.at(i).after);
    }
    // Dragged back to where it started: no step at all.
    setObsolete(nothing);
    return true;
}

// replaceItem ignores ids that are no longer in the document.
void ChangeItemsCommand::redo()
{
    for (const Change &change : std::as_const(m_changes))
        m_document.replaceItem(change.id, change.after);
}

void ChangeItemsCommand::undo()
{
    for (const Change &change : std::as_const(m_changes))
        m_document.replaceItem(change.id, change.before);
}

// For Add, fresh ids for the band and for each of its items are reserved here once, so every redo
// inserts them under the same ids and later item commands that refer to them still work. For
// Remove, the band argument is replaced by the document's band at index, together with its current
// ids.
BandCommand::BandCommand(Document &document, Action action, int index, const Report::Band &band, const QString &text)
    : QUndoCommand(text)
    , m_document(document)
    , m_action(action)
    , m_index(index)
    , m_band(band)
{
    if (action == Action::Add) {
        m_bandId = document.newId();
        for (qsizetype i = 0; i < band.items.size(); ++i)
            m_itemIds.append(document.newId());
    } else {
        m_band = document.band(index);
        m_bandId = document.bandId(index);
        m_itemIds = document.itemIds(index);
    }
}

void BandCommand::redo()
{
    if (m_action == Action::Add)
        insert();
    else
        remove();
}

void BandCommand::undo()
{
    if (m_action == Action::Add)
        remove();
    else
        insert();
}

// The band goes back to the index given at construction, not to a looked-up place.
void BandCommand::insert()
{
    m_document.insertBand(m_index, m_band, m_bandId, m_itemIds);
}

// Finds the band by id, so the right one is removed even if bands before it have moved. Does
// nothing if the band is already gone.
void BandCommand::remove()
{
    const int index = m_document.bandIndex(m_bandId);
    if (index >= 0)
        m_document.removeBand(index);
}

// m_before is read from the document here, so bandId must exist when the command is built.
BandSettingsCommand::BandSettingsCommand(Document &document, int bandId, const Report::Band &after, const QString &text,
                                         const QString &mergeKey)
    : QUndoCommand(text)
    , m_document(document)
    , m_bandId(bandId)
    , m_before(document.band(document.bandIndex(bandId)))
    , m_after(after)
    , m_mergeKey(mergeKey)
{
    // Only the settings are swapped; items have their own commands.
    m_before.items.clear();
    m_after.items.clear();
}

// Only edits to the same band with the same non-empty key merge. The first before is kept, and the
// step becomes obsolete when the latest after equals it under SameBandSettings.
bool BandSettingsCommand::mergeWith(const QUndoCommand *other)
{
    const auto *next = static_cast<const BandSettingsCommand *>(other);
    if (m_mergeKey.isEmpty() || next->m_mergeKey != m_mergeKey || next->m_bandId != m_bandId)
        return false;
    m_after = next->m_after;
    setObsolete(SameBandSettings(m_before, m_after));
    return true;
}

// replaceBandSettings keeps the band's current items, so the cleared item lists stored here never
// reach the document.
void BandSettingsCommand::redo()
{
    m_document.replaceBandSettings(m_bandId, m_after);
}

void BandSettingsCommand::undo()
{
    m_document.replaceBandSettings(m_bandId, m_before);
}

// The template's current name and page are captured here as the before state; the undo text is
// fixed.
PageCommand::PageCommand(Document &document, const QString &name, const Report::PageSetup &page,
                         const QString &mergeKey)
    : QUndoCommand(QStringLiteral("修改页面设置"))
    , m_document(document)
    , m_nameBefore(document.report().name)
    , m_nameAfter(name)
    , m_before(document.report().page)
    , m_after(page)
    , m_mergeKey(mergeKey)
{}

// With only one page, the key alone decides the merge. The step is obsolete once both the page and
// the name are back at their starting values.
bool PageCommand::mergeWith(const QUndoCommand *other)
{
    const auto *next = static_cast<const PageCommand *>(other);
    if (m_mergeKey.isEmpty() || next->m_mergeKey != m_mergeKey)
        return false;
    m_after = next->m_after;
    m_nameAfter = next->m_nameAfter;
    setObsolete(SamePage(m_before, m_after) && m_nameBefore == m_nameAfter);
    return true;
}

void PageCommand::redo()
{
    m_document.setPage(m_nameAfter, m_after);
}

void PageCommand::undo()
{
    m_document.setPage(m_nameBefore, m_before);
}

} // namespace Designer
