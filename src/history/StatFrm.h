#pragma once

#include "history/DayCloseOutput.h"
#include "history/ReceiptStatistics.h"
#include "history/ReceiptSummary.h"
#include "platform/grid/GridColumn.h"
#include "platform/report/PrintService.h"
#include "platform/report/ReportOutput.h"
#include "platform/widgets/BaseFrm.h"
#include "storage/AppContext.h"

#include <array>

class CheckComboBox;
class DataGridView;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class StatSummaryPanel;

// "单据统计": the receipts matching any combination of nine filters, each with its guests beneath it,
// a footer total, a summary per day, route, payment method and clerk, the export, and the day close.
class TfrmStat : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmStat(const AppContext &context, QWidget *owner = nullptr);

    // Where day-close previews and prints go (the preview window and the print dialog unless replaced).
    void setReportOutput(Report::ReportOutput *output) { m_output = output; }

    void btnStatClick();
    void btnExportClick();
    // The day close of the day in the picker next to "日结": the preview window, or the print dialog.
    void PrintDayClose(bool isPreview);

    DataGridView *grid() const { return tvStat_ReceiptMain; }
    StatSummaryPanel *summaryPanel() const { return m_summaryPanel; }
    QCheckBox *filterCheck(int filter) const { return m_checks.at(static_cast<size_t>(filter)); }
    const ReceiptSummary::Result &summary() const { return m_summary; }
    static QList<GridColumn> DetailColumns();
    // The guest level's columns as shown (captions after the interface texts).
    const QList<GridColumn> &detailColumns() const { return m_detailColumns; }
    // Says why a run found nothing (which filters are on); empty after a run that found receipts.
    QLabel *message() const { return lblMsg; }

protected:
    void FormShow() override;

private:
    void buildUi();
    void buildPopupMenu();
    void FormCreate();
    void FilterCheckClick(int filter);
    void GroupTypeClick(QCheckBox *clicked);
    ReceiptStatistics::Inputs ReadInputs() const;

    AppContext m_context;
    Report::DialogPrintService m_printService;
    DayCloseOutput m_screenOutput;
    Report::ReportOutput *m_output;
    QList<GridColumn> m_detailColumns;
    ReceiptSummary::Result m_summary;

    std::array<QCheckBox *, ReceiptStatistics::FilterCount> m_checks{};
    std::array<QList<QWidget *>, ReceiptStatistics::FilterCount> m_inputs;
    QDateEdit *dtpBegin = nullptr;
    QDateEdit *dtpEnd = nullptr;
    QLineEdit *edtReceiptNO = nullptr;
    QComboBox *cbbDestination = nullptr;
    QDateEdit *dtpStartDate = nullptr;
    QCheckBox *chkJoinGroup = nullptr; // "散客随团"
    QCheckBox *chkOwnGroup = nullptr;  // "独立成团"
    CheckComboBox *cbbPaytype = nullptr;
    QComboBox *cbbCreator = nullptr;
    QComboBox *cbbRemark = nullptr;
    QComboBox *cbbStatus = nullptr;
    QPushButton *btnStat = nullptr;
    QPushButton *btnExport = nullptr;
    QDateEdit *dtpCloseDay = nullptr;
    QToolButton *btnDayClose = nullptr;
    DataGridView *tvStat_ReceiptMain = nullptr;
    StatSummaryPanel *m_summaryPanel = nullptr;
    QMenu *pmStat = nullptr;
    QLabel *lblMsg = nullptr;
};
