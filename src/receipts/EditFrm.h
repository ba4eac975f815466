#pragma once

#include "receipts/ReceiptRecord.h"
#include "receipts/ReceiptSaver.h"
#include "storage/AppContext.h"

#include <QWidget>

class CheckComboBox;
class GuestGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QTimer;
class ReceiptEditorHooks;
class ReceiptNumbering;

// The receipt editor, embedded in the main window's second tab. New-receipt mode fills and saves
// a fresh receipt; edit mode (entered from the history list) rewrites a stored one.
class TfrmEdit : public QWidget
{
    Q_OBJECT
public:
    TfrmEdit(const AppContext &context, ReceiptNumbering &numbering, ReceiptEditorHooks &hooks,
             QWidget *parent = nullptr);
    ~TfrmEdit() override;

    // Fills the form for the first receipt: date, number, lists, the date box, the routes. The main
    // window calls it once, right after embedding the editor.
    void StartUp();

    // Operations other windows use.
    void InitTours();
    void ShowTours();
    // The routes changed: the list is read again, and a receipt being typed keeps its route (by
    // name), prices and date; only a form without a route yet takes the first one.
    void RefreshTours();
    void CleanContent();
    void BeginEdit();
    void EndEdit();
    // Loads the current receipt into the form; false (form left as it was) when it cannot be read.
    bool ShowReceipt();
    // Enters edit mode with the current receipt. When the receipt cannot be loaded (it was deleted
    // meanwhile), the editor stays in (or returns to) new-receipt mode and says why.
    bool OpenReceiptForEdit();
    static QString PaytypeMissingText()
    {
        return QStringLiteral("没有勾选收款方式，收据上将打印“请选择”。是否继续保存？");
    }
    static QString ReceiptGoneText() { return QStringLiteral("该单据已不存在（可能已被删除），无法修改"); }
    void SetReceiptNumber(const QString &number);
    void FillPaytypes();
    void FillRemarks();

    bool isEditing() const { return m_editing; }
    const QString &numberUnderEdit() const { return m_numberUnderEdit; }

    // The form as it stands, for the savers.
    ReceiptForm CollectForm() const;

Q_SIGNALS:
    // Edit mode began (true) or ended (false): the main window switches tabs and captions.
    void editModeChanged(bool editing);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class SaveKind { SaveOnly, SavePreview, SavePrint };

    void buildUi();
    QWidget *buildTourGroup();
    QWidget *buildGuestGroup();
    QWidget *buildReceiptGroup();
    void connectSignals();
    void CalcTotal();
    void CountGuests();
    void SaveNewReceipt(SaveKind kind);
    void btnEditClick();
    void SetReceiptMoment(const QDateTime &moment);
    void ReceiptMomentEdited();
    void chkCanEditDateClick();
    void tmrTimeTimer();
    void setDateTime(QDateEdit *date, QTimeEdit *time, const QString &text);
    void setTabOrderAndShortcuts();
    void clickByKey(QPushButton *button);
    // A price or count left empty or unreadable: said once the clerk leaves the box, not while typing.
    void AmountFieldLeft(QLineEdit *field);
    QWidget *fieldOf(const QString &formMember) const;
    // The caption of a price or count box, as messages name it.
    QString labelOf(const QLineEdit *field) const;
    // A guest row without its age group is named and the save refused (it would count as nobody).
    bool everyGuestHasAnAgeGroup();
    bool confirmPaytype();

    AppContext m_context;
    ReceiptNumbering &m_numbering;
    ReceiptEditorHooks &m_hooks;
    ReceiptSaver m_saver;
    bool m_editing = false;
    QString m_numberUnderEdit;
    bool m_receiptMomentByHand = false; // the clerk changed the receipt date or time
    bool m_realTotalByHand = false;     // the clerk typed the amount received (a discount, say)
    bool m_checkingAmountField = false;

    QPushButton *btnClean = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnEdit = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnSave_Preview = nullptr;
    QPushButton *btnSave_Print = nullptr;

    QComboBox *cbbDestination = nullptr;
    QDateEdit *dtpStartDate_Date = nullptr;
    QTimeEdit *dtpStartDate_Time = nullptr;
    QLineEdit *edtBus = nullptr;
    QLineEdit *edtAdultPrice = nullptr;
    QLineEdit *edtChildPrice = nullptr;

    QLineEdit *edtMainName = nullptr;
    QLineEdit *edtMainPhone = nullptr;
    QLineEdit *edtMainIDCard = nullptr;
    QLineEdit *edtAdultCount = nullptr;
    QLineEdit *edtChildCount = nullptr;
    QCheckBox *chkGrouptype1 = nullptr;
    QCheckBox *chkGrouptype2 = nullptr;

    QLineEdit *edtReceiptNo = nullptr;
    QDateEdit *dtpReceiptDate_Date = nullptr;
    QTimeEdit *dtpReceiptDate_Time = nullptr;
    QCheckBox *chkCanEditDate = nullptr;
    CheckComboBox *cbbPaytype = nullptr;
    QComboBox *cbbRemark = nullptr;
    QLineEdit *edtTotal = nullptr;
    QLineEdit *edtRealTotal = nullptr;

    GuestGrid *sgAdd = nullptr;
    QTimer *tmrTime = nullptr;
};
