#pragma once

#include "platform/report/DesignerDocument.h"

#include <QUndoCommand>

// The designer's undo steps. Each one changes the document model and nothing else; the views follow
// the model's signals. Commands find their objects by designer id, never by pointer, so they stay
// valid whatever was undone or redone around them.
//
// Changes made in one gesture (a mouse drag, a held arrow key, typing in one property field) carry the
// same merge key and become a single undo step.
namespace Designer {

// An item and where it goes (or came from): band id and index within the band.
struct PlacedItem
{
    int bandId = -1;
    int index = 0;
    int id = -1;
    Report::Item item;
};

// Inserts or removes items.
class ItemsCommand : public QUndoCommand
{
public:
    enum class Action { Add, Remove };
    // For Remove, `items` are read from the document (their place and content at this moment).
    ItemsCommand(Document &document, Action action, QList<PlacedItem> items, const QString &text);
    static QList<PlacedItem> Collect(const Document &document, const QList<int> &itemIds);

    void redo() override;
    void undo() override;

private:
    void insert();
    void remove();

    Document &m_document;
    Action m_action;
    QList<PlacedItem> m_items; // ascending by band and index
};

// Property changes, moves and resizes of one or several items.
class ChangeItemsCommand : public QUndoCommand
{
public:
    struct Change
    {
        int id = -1;
        Report::Item before;
        Report::Item after;
    };
    ChangeItemsCommand(Document &document, QList<Change> changes, const QString &text, const QString &mergeKey);

    int id() const override { return 1; }
    bool mergeWith(const QUndoCommand *other) override;
    void redo() override;
    void undo() override;

private:
    Document &m_document;
    QList<Change> m_changes;
    QString m_mergeKey;
};

// Adds or removes a band with its items.
class BandCommand : public QUndoCommand
{
public:
    enum class Action { Add, Remove };
    // Add: `band` goes to `index` with new ids. Remove: the band at `index` as it is now.
    BandCommand(Document &document, Action action, int index, const Report::Band &band, const QString &text);

    void redo() override;
    void undo() override;

private:
    void insert();
    void remove();

    Document &m_document;
    Action m_action;
    int m_index;
    Report::Band m_band;
    int m_bandId;
    QList<int> m_itemIds;
};

// Height, data set and extra rows of a band.
class BandSettingsCommand : public QUndoCommand
{
public:
    BandSettingsCommand(Document &document, int bandId, const Report::Band &after, const QString &text,
                        const QString &mergeKey);

    int id() const override { return 2; }
    bool mergeWith(const QUndoCommand *other) override;
    void redo() override;
    void undo() override;

private:
    Document &m_document;
    int m_bandId;
    Report::Band m_before;
    Report::Band m_after;
    QString m_mergeKey;
};

// Page setup and the template's name.
class PageCommand : public QUndoCommand
{
public:
    PageCommand(Document &document, const QString &name, const Report::PageSetup &page, const QString &mergeKey);

    int id() const override { return 3; }
    bool mergeWith(const QUndoCommand *other) override;
    void redo() override;
    void undo() override;

private:
    Document &m_document;
    QString m_nameBefore;
    QString m_nameAfter;
    Report::PageSetup m_before;
    Report::PageSetup m_after;
    QString m_mergeKey;
};

} // namespace Designer
