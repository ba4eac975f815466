#pragma once

#include "platform/widgets/BaseFrm.h"
#include "storage/AppContext.h"
#include "users/EmptyPasswordCheck.h"
#include "users/LoginService.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

// The first window of every run. Accepted (the modal result "OK") exactly after a successful
// login; Esc, the close box and "关闭" end the program.
class TfrmLogin : public TfrmBase
{
    Q_OBJECT
public:
    enum class FileOpening {
        Now,          // the user list is read while the window is created
        InBackground, // the file is opened beside the window's creation; the list fills when it is open
    };

    explicit TfrmLogin(const AppContext &context, FileOpening opening = FileOpening::Now, QWidget *parent = nullptr);

    static bool IsDeveloperMode(const QString &developerValue);

    // Refills the user list and puts the remembered name into the user box; a name the user has
    // typed meanwhile stays.
    void InitUser();

    bool developerMode() const { return m_developerMode; }

private:
    void buildUi();
    void ActionLoginExecute();
    void miEncryptSQLiteClick();
    void miDecryptSQLiteClick();
    void updateEncryptionMenu();
    // The hint that no password is needed shows only while the chosen user has none.
    void updatePasswordHint();

    AppContext m_context;
    LoginService m_service;
    EmptyPasswordCheck m_emptyPassword;
    bool m_developerMode = false;

    QLabel *Image1 = nullptr;
    QComboBox *cbbRealname = nullptr;
    QLineEdit *edtPassword = nullptr;
    QLabel *lblTips = nullptr;
    QPushButton *btnLogin = nullptr;
    QPushButton *btnClose = nullptr;
    QAction *ActionLogin = nullptr;
    QMenu *pmDeveloper = nullptr;
    QAction *miEncryptSQLite = nullptr;
    QAction *miDecryptSQLite = nullptr;
};
