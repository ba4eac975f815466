#pragma once

#include "platform/report/DesignerDocument.h"

#include <QDialog>
#include <QTimer>
#include <QUndoStack>

class Prompter;
class QAction;
class QComboBox;
class QPlainTextEdit;
class QTabWidget;
class QTreeWidgetItem;
class ReportData;

namespace Report {
class PrintService;
}

namespace Designer {
class BandPanel;
class Canvas;
class FieldTree;
class ItemPanel;
class PagePanel;
} // namespace Designer

// The visual designer of one receipt template file. Modal.
//
// The template (Designer::Document) is the only copy of the model: the canvas and the panels draw and
// edit it through undo commands. Saving writes the file atomically and keeps the previous one as .bak.
// A template written by a newer version of the program opens read-only (it can still be previewed),
// and so does a file that cannot be read, so that nothing the program does not understand is lost.
class TfrmDesigner : public QDialog
{
    Q_OBJECT
public:
    // `data` gives the field tree (its data sets' columns) and the preview's rows (there may be none).
    TfrmDesigner(const QString &templatePath, const ReportData &data, Report::PrintService &printer, Prompter &prompter,
                 QWidget *parent = nullptr);
    ~TfrmDesigner() override;

    const Report::Template &currentTemplate() const { return m_document.report(); }
    bool isModified() const { return !m_undo.isClean(); }
    bool isReadOnly() const { return m_readOnly; }
    // False, with the reason shown, when the file could not be written or may not be.
    bool save();

    Designer::Document &document() { return m_document; }
    QUndoStack &undoStack() { return m_undo; }
    Designer::Canvas *canvas() const { return m_canvas; }
    // Syntax errors, unknown fields and fonts, and what the engine reported laying out the template.
    QStringList diagnostics() const { return m_diagnosticList; }

    // What the toolbar and keys do.
    void insertItem(Report::ItemKind kind);
    // Into the selected text object at its cursor, or as a new text object in the selected band.
    void insertField(const QString &dataSet, const QString &field);
    void deleteSelection();
    void copySelection();
    void cutSelection();
    void paste();
    void showPreview();

public Q_SLOTS:
    // Closing: asks to save unsaved changes; "No" throws them away.
    void reject() override;

Q_SIGNALS:
    // Pages printed from the preview.
    void pagesPrinted(int count);

private:
    void loadTemplate();
    void buildUi();
    void updateTitle();
    void updateActions();
    void applyZoom();
    void refreshDiagnostics();
    void commitPendingEdit();
    int targetBand() const; // index: the selected band, else the master data band, else the first
    // A spot in `band` not already taken by another object's top left corner.
    QPointF freeSpot(int band, QPointF wanted) const;
    void addItems(int band, QList<Report::Item> items, const QString &text);
    void fieldDropped(const QString &reference, const QPointF &scenePos);

    QString m_path;
    const ReportData &m_data;
    Report::PrintService &m_printer;
    Prompter &m_prompter;
    Designer::Document m_document;
    QUndoStack m_undo;
    bool m_readOnly = false;
    QString m_readOnlyNote;   // in the title bar
    QString m_readOnlyReason; // when saving is refused
    bool m_saved = false;
    int m_pasteCount = 0;

    Designer::Canvas *m_canvas = nullptr;
    Designer::ItemPanel *m_itemPanel = nullptr;
    Designer::BandPanel *m_bandPanel = nullptr;
    Designer::PagePanel *m_pagePanel = nullptr;
    Designer::FieldTree *m_fields = nullptr;
    QPlainTextEdit *m_diagnostics = nullptr;
    QStringList m_diagnosticList;
    QTabWidget *m_tabs = nullptr;
    QComboBox *m_zoom = nullptr;
    QAction *m_save = nullptr;
    QList<QAction *> m_editActions; // off in read-only mode
    QAction *m_delete = nullptr;
    QAction *m_copy = nullptr;
    QAction *m_cut = nullptr;
    QTimer m_diagnosticsTimer;
};
