#pragma once

#include "platform/widgets/BaseFrm.h"
#include "storage/AppContext.h"
#include "users/PasswordChange.h"

class QLabel;
class QLineEdit;
class QPushButton;

// "修改密码": the logged-in user changes his or her own password. The entries stay when the window
// is closed and shown again.
class TfrmEditPassword : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmEditPassword(const AppContext &context, QWidget *owner = nullptr);

private:
    void buildUi();
    void btnEditClick();
    void btnCloseClick() { close(); }

    AppContext m_context;
    PasswordChange m_change;

    QLineEdit *edtOldPassword = nullptr;
    QLineEdit *edtNewPassword = nullptr;
    QLineEdit *edtConfPassword = nullptr;
    QLabel *lblMsg = nullptr;
    QPushButton *btnEdit = nullptr;
    QPushButton *btnClose = nullptr;
};
