#pragma once

#include "refdata/MaintenanceFrm.h"
#include "refdata/TourList.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTimeEdit;
class WindowRegistry;
struct TTours;

// "旅游路线": the agency's tour routes, listed by destination. After every change the receipt
// editor's route list is filled again at once and its first route applied.
class TfrmTours : public TfrmMaintenance
{
    Q_OBJECT
public:
    TfrmTours(const AppContext &context, const WindowRegistry &windows, QWidget *owner = nullptr);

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
    void AfterChange() override;
    QString ConfirmDeleteText() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sgClick(int row);

    const WindowRegistry &m_windows;
    TourList m_tours;
    TTours &CurrentTour; // the program-wide route record; only this window uses its id

    QString m_selectedDestination; // as listed, for the delete question
    QLabel *ItemDestination = nullptr;
    QLabel *ItemAdultPrice = nullptr;
    QLabel *ItemChildPrice = nullptr;
    QLineEdit *edtDestination = nullptr;
    QLineEdit *edtBus = nullptr;
    QDateEdit *dtpStartDate_Date = nullptr;
    QTimeEdit *dtpStartDate_Time = nullptr;
    QLineEdit *edtAdultPrice = nullptr;
    QLineEdit *edtChildPrice = nullptr;
    QComboBox *cbbRemark = nullptr;
    QTableWidget *sg = nullptr;
};
