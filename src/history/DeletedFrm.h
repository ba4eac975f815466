#pragma once

#include "history/RecycleBin.h"
#include "platform/widgets/BaseFrm.h"
#include "storage/AppContext.h"

class DataGridView;
class QLineEdit;
class QMenu;
class QPushButton;
struct GridColumn;

// "单据回收站": the receipts deleted in the history list. Checked receipts are restored (the history
// list of the owner window shows them at once), or removed for good with the daily maintenance code
// typed in "删除密码", after a question naming how many go.
class TfrmDeleted : public TfrmBase
{
    Q_OBJECT
public:
    TfrmDeleted(const AppContext &context, QWidget *owner = nullptr, MaintenanceCode code = MaintenanceCode());

    void BindDeleted();
    DataGridView *grid() const { return tvDeleted; }
    static QList<GridColumn> DeletedColumns();

protected:
    void FormShow() override;

private:
    void buildUi();
    void buildPopupMenu();
    void setAllSelected(int mode); // 1: all, 0: none, -1: invert
    // The row keys of the checked rows among those shown.
    QStringList CheckedIds() const;
    void btnRestoreClick();
    void btnDeleteClick();
    // Rebuilds the history list embedded in the owner window (the main window), if there is one.
    void RefreshHistoryList();

    AppContext m_context;
    RecycleBin m_bin;

    QPushButton *btnRefresh = nullptr;
    QPushButton *btnSelectAll = nullptr;
    QPushButton *btnInvert = nullptr;
    QPushButton *btnSelectNone = nullptr;
    QPushButton *btnRestore = nullptr;
    QLineEdit *edtPassword = nullptr;
    QPushButton *btnDelete = nullptr;
    DataGridView *tvDeleted = nullptr;
    QMenu *pmDeleted = nullptr;
};
