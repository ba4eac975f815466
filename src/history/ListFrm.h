#pragma once

#include "history/ReceiptHistory.h"
#include "history/ReceiptPrinting.h"
#include "platform/report/ReportOutput.h"
#include "storage/AppContext.h"

#include <QWidget>

#include <functional>
#include <memory>

class DataGridView;
class GridLoader;
class QComboBox;
class QDateEdit;
class QMenu;
class QPushButton;

// "历史记录": the receipts outside the recycle bin, newest first, narrowed by date and status.
// Embedded in the main window's first tab.
class TfrmList : public QWidget
{
    Q_OBJECT
public:
    TfrmList(const AppContext &context, QWidget *parent = nullptr);
    ~TfrmList() override;

    // What the list asks of the windows around it.
    std::function<void()> openInEditor; // after a permitted double-click
    // "单据历史" from the menu: the journal's rows of the highlighted receipt.
    std::function<void(const QString &receiptNo)> openReceiptJournal;

    ReceiptPrinting &printing() { return m_printing; }
    // Where previews and prints go (the preview window and the print dialog unless replaced).
    void setReportOutput(Report::ReportOutput *output) { m_output = output; }

    // Restores the filters and the layout and lists the receipts; the main window calls it once.
    void StartUp();

    QString BindReceiptMain();
    void SetStatus(bool isEffective);
    void DeleteReceiptBySelect();
    void DeleteAllReceipt();
    void DeleteReceiptDetailForEdit() { m_history.DeleteReceiptDetailForEdit(); }
    void PrintReport(bool isPreview);

    DataGridView *grid() const { return tvList; }
    static QList<struct GridColumn> ListColumns();

    // The list is read a part at a time: the first screen at once, the rest between events. The
    // highlighted row is the current receipt once loading has finished.
    bool isLoading() const;
    GridLoader *loader() const { return m_loader; }

Q_SIGNALS:
    void loadFinished();

private:
    void buildUi();
    void buildPopupMenu();
    // The permission hint, or the confirmation question; true to go on.
    bool ConfirmDeletion(const QString &question);
    void QuickSelectChange();
    void StatusChange();
    void GridCellClick(int dataRow);
    // Rebuilds the list; `filterChanged` when the clerk narrowed it.
    QString bindList(bool filterChanged);
    void FocusCurrentReceipt(bool filterChanged);
    // Moves the highlight to the current receipt after another window changed it.
    void ShowCurrentReceipt();
    // Makes the highlighted row the current receipt (none when no row is highlighted).
    void TakeHighlightedReceipt();
    void ApplyFilter();
    void GridCellDblClick();
    void btnExportClick();

    AppContext m_context;
    ReceiptHistory m_history;
    ReceiptPrinting m_printing;
    Report::DialogPrintService m_printService;
    Report::ScreenReportOutput m_screenOutput;
    Report::ReportOutput *m_output;

    QDateEdit *dtpBegin = nullptr;
    QDateEdit *dtpEnd = nullptr;
    QComboBox *cbbQuickSelect = nullptr;
    QComboBox *cbbStatus = nullptr;
    QPushButton *btnPreview = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnExport = nullptr;
    DataGridView *tvList = nullptr;
    QMenu *pmList = nullptr;
    GridLoader *m_loader = nullptr;
};
