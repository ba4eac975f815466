#pragma once

#include "platform/widgets/BaseFrm.h"
#include "storage/AppContext.h"
#include "storage/Records.h"
#include "users/UserAdmin.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// "用户管理": the list of users with add, change, delete and clearing a password. The rules are
// kept by UserAdmin; this window only binds its controls to it and asks before deleting a user or
// clearing a password. It works on its own selected-user record and never on the logged-in user's.
class TfrmUser : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmUser(const AppContext &context, QWidget *owner = nullptr);

    void LoadData();
    void ResetInput();

protected:
    void FormShow() override;

private:
    void buildUi();
    void InitGrid();
    UserAdmin::UserInput CheckInput();
    // The entry of `box` equal to `text`, or the first entry when none is.
    static void SelectEntry(QComboBox *box, const QString &text);

    void btnAddClick();
    void btnEditClick();
    void btnDeleteClick();
    void btnClearPasswordClick();
    void btnCancelClick() { ResetInput(); }
    void sgClick(int row);
    void cbbPowerChange();
    // Shows the outcome; a successful change reloads the list and clears the edit area.
    void Finish(UserAdmin::Action action, UserAdmin::Outcome outcome);

    AppContext m_context;
    UserAdmin m_admin;
    TUser m_selected; // the clicked row; the password is never kept here

    QLabel *lblRules = nullptr;
    QLineEdit *edtRealname = nullptr;
    QLineEdit *edtPassword = nullptr;
    QLineEdit *edtConfPassword = nullptr;
    QComboBox *cbbPower = nullptr;
    QComboBox *cbbStatus = nullptr;
    QLabel *lblMsg = nullptr;
    QPushButton *btnClearPassword = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnEdit = nullptr;
    QPushButton *btnAdd = nullptr;
    QGroupBox *grpList = nullptr;
    QTableWidget *sg = nullptr;
};
