#pragma once

#include "history/DepartureList.h"
#include "platform/report/PrintService.h"
#include "platform/report/ReportOutput.h"
#include "platform/widgets/BaseFrm.h"
#include "storage/AppContext.h"

class DataGridView;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class WindowRegistry;

// "出团名单": pick a route and a departure day, press "查询": every guest travelling, the lead guest
// of each receipt marked, and the adults and children against the receipts' counts (red when they
// differ). "预览"/"打印" print it through Data/Template/出团名单/出团名单.fr3; "导出" writes it to a
// spreadsheet.
class TfrmDepartureList : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmDepartureList(const AppContext &context, QWidget *owner = nullptr);

    // The name the window is registered under, and the way the main menu opens it: created on first
    // use with the registry's owner, then shown again as it was.
    static inline const QString WindowName = QStringLiteral("DepartureList");
    static TfrmDepartureList *Open(WindowRegistry &windows, const AppContext &context);

    // Where previews and prints go (the preview window and the print dialog unless replaced).
    void setReportOutput(Report::ReportOutput *output) { m_output = output; }

    void btnQueryClick();
    void btnExportClick();
    void PrintList(bool isPreview);

    const DepartureList::Result &result() const { return m_result; }
    DataGridView *grid() const { return tvDeparture; }
    static QList<struct GridColumn> Columns();

protected:
    void FormShow() override;

private:
    void buildUi();

    AppContext m_context;
    Report::DialogPrintService m_printService;
    Report::ScreenReportOutput m_screenOutput;
    Report::ReportOutput *m_output;
    DepartureList::Result m_result;
    bool m_loaded = false;

    QComboBox *cbbDestination = nullptr;
    QDateEdit *dtpStartDate = nullptr;
    QPushButton *btnQuery = nullptr;
    QPushButton *btnPreview = nullptr;
    QPushButton *btnPrint = nullptr;
    QPushButton *btnExport = nullptr;
    QLabel *lblTotals = nullptr;
    DataGridView *tvDeparture = nullptr;
};
