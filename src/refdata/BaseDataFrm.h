#pragma once

#include "refdata/MaintenanceFrm.h"
#include "refdata/NameList.h"

class QLineEdit;
class WindowRegistry;

// "基础数据模板": edits one plain list of names. A derived window names the table and the header of
// the name column before the window is first shown; everything else is the same for every list.
// After each change the pick lists offering this list elsewhere are refilled at once.
class TfrmBaseData : public TfrmMaintenance
{
    Q_OBJECT
public:
    TfrmBaseData(const AppContext &context, const WindowRegistry &windows, QWidget *owner = nullptr);

    QString TableName;
    QString FieldCaption;

    // Refills the editor's and the history list's control named "cbb" + the table without "tb_":
    // a check drop-down with nothing ticked, a plain drop-down with its first entry selected.
    void RefreshPickLists();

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
    void AfterChange() override { RefreshPickLists(); }
    QString ConfirmDeleteText() const override { return NameList::ConfirmDeleteText(FieldCaption, m_selectedName); }
    QString ConfirmDeleteAllText() const override { return NameList::ConfirmDeleteAllText(); }
    void resizeEvent(QResizeEvent *event) override;

private:
    void InitGrid();
    void FormResize();
    void sgClick(int row);
    NameList List() { return NameList(m_context.db, TableName); }

    const WindowRegistry &m_windows;
    // Each window keeps its own: a row clicked in one list must never be what another list deletes.
    TBaseData m_record;
    QString m_selectedName; // as listed, for the delete question
    QLineEdit *edtName = nullptr;
    QTableWidget *sg = nullptr;
};
