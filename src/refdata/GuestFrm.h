#pragma once

#include "refdata/MaintenanceFrm.h"
#include "storage/Records.h"

class DataGridView;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class WindowRegistry;

// "游客信息": the agency's known guests. A click on a guest puts it into the fields for editing; a
// double-click hands its name, phone and ID card number to the receipt editor's lead guest and
// brings the editor's tab to the front. "导入" adds guests from a spreadsheet.
class TfrmGuest : public TfrmMaintenance
{
    Q_OBJECT
public:
    TfrmGuest(const AppContext &context, const WindowRegistry &windows, QWidget *owner = nullptr);

    DataGridView *grid() const { return tvGuest; }
    // The columns of `tvGuest`: the hidden key, then age group, name, phone, ID card and remark.
    static QList<struct GridColumn> GuestColumns();

    void tvGuestCellClick(int dataRow);
    void tvGuestCellDblClick(int dataRow);
    void btnImportClick();

protected:
    void FormShow() override;
    void LoadData() override;
    bool CheckInput() override;
    void ClearInput() override;
    QString DuplicateText() override;
    bool InsertRecord() override;
    bool UpdateRecord() override;
    bool DeleteRecord() override;
    bool DeleteAllRecords() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildGrid();
    void buildPopupMenu();

    const WindowRegistry &m_windows;
    TGuest m_guest;

    QLabel *ItemName = nullptr;
    QLineEdit *edtName = nullptr;
    QLineEdit *edtPhone = nullptr;
    QLineEdit *edtIDCard = nullptr;
    QComboBox *cbbYears = nullptr;
    QLineEdit *edtRemark = nullptr;
    QPushButton *btnImport = nullptr;
    DataGridView *tvGuest = nullptr;
    QMenu *pmGuest = nullptr;
};
