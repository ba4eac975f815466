#pragma once

#include "platform/widgets/BaseFrm.h"
#include "storage/AppContext.h"

class QGroupBox;
class QLabel;
class QLayout;
class QPushButton;
class QTableWidget;

// What the name-list, route and guest windows share: an edit group "编辑" (the window's own fields,
// the red tip label and the buttons 全部删除, 删除, 清空, 修改, 增加 in one centred row) above a list
// group that fills the rest. Adding, editing, deleting and deleting everything run the same steps in
// every window; a window supplies its fields, its statements and its texts.
//
// 修改 and 删除 start disabled, a row click enables them, a successful edit or delete disables them
// again; a successful add leaves them as they were. Outcomes go into the tip label.
class TfrmMaintenance : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmMaintenance(const AppContext &context, QWidget *owner = nullptr);

    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnDeleteAllClick();
    void btnCleanClick() { ClearInput(); }

protected:
    // Builds the frame around the window's fields and list; called once by the derived constructor.
    void buildFrame(QLayout *fields, QWidget *list, const QString &listCaption);
    void setListCaption(const QString &caption);
    void setRowActionsEnabled(bool enabled);
    // "提示: " + outcome in the tip label.
    void ShowTip(const QString &outcome);
    // The empty-field refusal shared by all windows: the tip names the field, the focus goes there.
    bool RefuseEmpty(QWidget *field, const QString &outcome);

    void showEvent(QShowEvent *event) override;

    // Called on every showing, after 修改 and 删除 are disabled.
    virtual void FormShow() = 0;
    virtual void LoadData() = 0;
    // Copies the fields into the working record; false (tip written, focus set) when a required one is empty.
    virtual bool CheckInput() = 0;
    virtual void ClearInput() = 0;
    // The duplicate text for the tip, or empty when the new record is not a duplicate.
    virtual QString DuplicateText() = 0;
    virtual bool InsertRecord() = 0;
    virtual bool UpdateRecord() = 0;
    virtual bool DeleteRecord() = 0;
    virtual bool DeleteAllRecords() = 0;
    // What else must follow a successful change (pick lists, the editor's routes).
    virtual void AfterChange() {}
    virtual QString ConfirmDeleteText() const;
    virtual QString ConfirmDeleteAllText() const;

    AppContext m_context;
    QGroupBox *grpEdit = nullptr;
    QGroupBox *dxLayoutGroupList = nullptr;
    QLabel *lblMsg = nullptr;
    QPushButton *btnDeleteAll = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnClean = nullptr;
    QPushButton *btnEdit = nullptr;
    QPushButton *btnAdd = nullptr;
    QWidget *m_buttonRow = nullptr; // windows may put further buttons at its left end

private:
    void afterDeletion(bool done, const QString &success, const QString &failure);
};

// The simple lists of the maintenance windows: read-only, whole rows, a header row, rows 30 pixels
// high, column 0 the row number ("序号", centred), column 1 the hidden row key.
QTableWidget *MakeStringGrid(QWidget *parent, const QStringList &headers, const QList<int> &widths);
// Fills the grid with numbered rows (`cells` starting at column 1). Keeps the window painted on a
// long list; user input waits until the list is complete, so no click lands in a half-filled list.
void FillStringGrid(QTableWidget *grid, const QList<QStringList> &cells);

// Tab moves through `fields` in this order.
void SetTabChain(const QList<QWidget *> &fields);
