#pragma once

#include "platform/report/DesignerDocument.h"

#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QUndoStack;
class ReportData;

// The designer's side panels. They read the document, follow its signals and push undo commands for
// what the user changes; none of them keeps a copy of the model beyond the values on screen.
namespace Designer {

// The properties of the one selected object. The editors come from a table of properties (which
// object kinds have it, how to read and write it), so every kind shows exactly its own rows.
// Editors are named "prop" + the property, e.g. propX, propText, with propTextError under expressions.
class ItemPanel : public QWidget
{
    Q_OBJECT
public:
    ItemPanel(Document &document, QUndoStack &undo, QWidget *parent = nullptr);
    ~ItemPanel() override;

    // The id of the object shown, or -1.
    int itemId() const { return m_itemId; }
    // Puts `text` at the cursor of the text editor (at the end unless the user placed the cursor).
    void insertIntoText(const QString &text);
    void focusText();

    struct Property;
    struct Row;

private:
    void load();
    void commit(const Property &property, const QVariant &value);
    void showErrors(const Row &row, const QString &value);
    QWidget *buildEditor(Row &row);

    Document &m_document;
    QUndoStack &m_undo;
    QFormLayout *m_form;
    QLabel *m_info;
    std::vector<std::unique_ptr<Row>> m_rows;
    int m_itemId = -1;
};

// The bands: which kinds the template has (add and remove), and the selected band's height, data set
// and extra rows.
class BandPanel : public QWidget
{
    Q_OBJECT
public:
    BandPanel(Document &document, QUndoStack &undo, const QStringList &dataSets, QWidget *parent = nullptr);

private:
    void load();
    void addBand();
    void removeBand();
    void commit(const std::function<void(Report::Band &)> &change, const QString &key);

    Document &m_document;
    QUndoStack &m_undo;
    QListWidget *m_list;
    QComboBox *m_newKind;
    QPushButton *m_add;
    QPushButton *m_remove;
    QFormLayout *m_form;
    QDoubleSpinBox *m_height;
    QComboBox *m_dataSet;
    QLineEdit *m_extraRows;
    QLabel *m_extraRowsError;
};

// Paper size (with presets), roll paper and the printer calibration offsets.
class PagePanel : public QWidget
{
    Q_OBJECT
public:
    PagePanel(Document &document, QUndoStack &undo, QWidget *parent = nullptr);

private:
    void load();
    void commit(const std::function<void(QString &, Report::PageSetup &)> &change, const QString &key);

    Document &m_document;
    QUndoStack &m_undo;
    QLineEdit *m_name;
    QComboBox *m_preset;
    QDoubleSpinBox *m_width;
    QDoubleSpinBox *m_height;
    QCheckBox *m_continuous;
    QLineEdit *m_offsetX;
    QLineEdit *m_offsetY;
    QLabel *m_offsetError;
};

// The data sets and their columns. Fields can be dragged onto the canvas as [NAME."FIELD"].
class FieldTree : public QTreeWidget
{
    Q_OBJECT
public:
    explicit FieldTree(const ReportData &data, QWidget *parent = nullptr);
    // The reference a field item stands for; empty for a data set's own item.
    static QString Reference(const QTreeWidgetItem *item);

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
};

// The syntax errors of an expression slot: text with [ ... ] parts, or an attribute ("=expr" or plain).
QStringList TextErrors(const QString &text);
QStringList AttributeErrors(const QString &value);
// printWhen is an expression with or without the leading "=".
QStringList ConditionErrors(const QString &value);

} // namespace Designer
