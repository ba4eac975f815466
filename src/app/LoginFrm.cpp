#include "app/LoginFrm.h"

#include "app/EncryptionSwitch.h"
#include "app/LoginBanner.h"
#include "platform/prompt/DesktopServices.h"
#include "platform/prompt/Prompter.h"
#include "platform/widgets/FirstPaint.h"
#include "platform/widgets/PasswordField.h"
#include "storage/ADOHelper.h"
#include "storage/AppState.h"
#include "storage/ConfigKeys.h"
#include "storage/IniHelper.h"
#include "storage/ProductInfo.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

TfrmLogin::TfrmLogin(const AppContext &context, FileOpening opening, QWidget *parent)
    : TfrmBase(parent)
    , m_context(context)
    , m_service(context.db, context.ini)
    , m_emptyPassword(context.db)
{
    setObjectName(QStringLiteral("frmLogin"));

    // 2 first: whether the file is encrypted decides how it is opened. In the background case the
    // opening (the key derivation takes a processor for about 130 ms) starts once the window has
    // painted, so that it does not compete with building and showing it.
    m_context.db.SetDBPwdEmpty(
        m_context.ini.ReadIniBool(ConfigKey::Section, ConfigKey::DBPwdEmpty, false, kConfigFileName));
    if (opening == FileOpening::InBackground)
        new FirstPaintWatcher(this, [this] {
            m_context.db.OpenInBackground(this, [this] { InitUser(); });
            if (!m_context.db.OpeningInBackground()) // already open
                InitUser();
        });

    buildUi();

    // 1. Developer mode: the encryption menu instead of the banner.
    const QString developer =
        m_context.ini.ReadIniString(ConfigKey::Section, ConfigKey::Developer, QString(), kConfigFileName);
    m_developerMode = IsDeveloperMode(developer);
    if (m_developerMode) {
        Image1->hide();
        setContextMenuPolicy(Qt::CustomContextMenu);
        connect(this, &QWidget::customContextMenuRequested, this,
                [this](const QPoint &at) { pmDeveloper->popup(mapToGlobal(at)); });
    }
    updateEncryptionMenu();

    // 3. Caption, always in front.
    setWindowTitle(ProductInfo::NameAndVersion());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);

    // 4. The action takes the button's caption, so the button keeps its own.
    ActionLogin->setText(btnLogin->text());
    connect(btnLogin, &QPushButton::clicked, ActionLogin, &QAction::trigger);
    connect(ActionLogin, &QAction::triggered, this, &TfrmLogin::ActionLoginExecute);

    // 5, 6. In the background case the list is filled once the file is open (or the open has
    // failed, which the list's query then reports); the remembered name shows meanwhile.
    if (opening == FileOpening::InBackground)
        cbbRealname->setEditText(m_service.RememberedName());
    else
        InitUser();
    // Refreshing the desktop and menu entries writes files: after the window shows.
    new FirstPaintWatcher(this, [this] { m_context.desktop.CreateDesktopShortcut(); });
}

bool TfrmLogin::IsDeveloperMode(const QString &developerValue)
{
    return developerValue.toUpper() == QStringLiteral("QIRX");
}

void TfrmLogin::buildUi()
{
    setFixedSize(400, 347);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap::fromImage(LoginBanner::Take()));
    Image1->setScaledContents(true);
    Image1->setFixedHeight(115);

    cbbRealname = new QComboBox(this);
    cbbRealname->setObjectName(QStringLiteral("cbbRealname"));
    cbbRealname->setEditable(true);
    cbbRealname->setInsertPolicy(QComboBox::NoInsert);

    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    MaskWithAsterisks(edtPassword);

    lblTips = new QLabel(QStringLiteral("默认无需密码，直接点击登录按钮"), this);
    lblTips->setObjectName(QStringLiteral("lblTips"));
    lblTips->setStyleSheet(QStringLiteral("color: red;"));
    // Keeps its room while hidden, so the window does not jump as users are chosen.
    QSizePolicy keepRoom = lblTips->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    lblTips->setSizePolicy(keepRoom);
    lblTips->hide();
    connect(cbbRealname, &QComboBox::currentTextChanged, this, &TfrmLogin::updatePasswordHint);

    btnLogin = new QPushButton(QStringLiteral("登录"), this);
    btnLogin->setObjectName(QStringLiteral("btnLogin"));
    btnLogin->setDefault(true);
    btnLogin->setAutoDefault(true);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    ActionLogin = new QAction(this);
    ActionLogin->setObjectName(QStringLiteral("ActionLogin"));

    pmDeveloper = new QMenu(this);
    pmDeveloper->setObjectName(QStringLiteral("pmDeveloper"));
    miEncryptSQLite = pmDeveloper->addAction(QStringLiteral("加密数据库"));
    miEncryptSQLite->setObjectName(QStringLiteral("miEncryptSQLite"));
    miDecryptSQLite = pmDeveloper->addAction(QStringLiteral("解密数据库"));
    miDecryptSQLite->setObjectName(QStringLiteral("miDecryptSQLite"));
    connect(miEncryptSQLite, &QAction::triggered, this, &TfrmLogin::miEncryptSQLiteClick);
    connect(miDecryptSQLite, &QAction::triggered, this, &TfrmLogin::miDecryptSQLiteClick);

    auto *form = new QFormLayout;
    form->setContentsMargins(40, 16, 40, 0);
    form->setVerticalSpacing(14);
    form->addRow(QStringLiteral("用户名:"), cbbRealname);
    form->addRow(QStringLiteral("密码:"), edtPassword);
    form->addRow(QString(), lblTips);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(40, 0, 40, 20);
    buttons->addStretch();
    buttons->addWidget(btnLogin);
    buttons->addSpacing(24);
    buttons->addWidget(btnClose);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Image1);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);

    setTabOrder(cbbRealname, edtPassword);
    setTabOrder(edtPassword, btnLogin);
    setTabOrder(btnLogin, btnClose);
    edtPassword->setFocus();
}

void TfrmLogin::InitUser()
{
    const bool typed = cbbRealname->lineEdit()->isModified();
    const QString typedName = cbbRealname->currentText();
    const bool inUserBox = cbbRealname->hasFocus();
    cbbRealname->clear();
    cbbRealname->addItems(m_service.ActiveUserNames());
    cbbRealname->setEditText(typed ? typedName : m_service.RememberedName());
    cbbRealname->lineEdit()->setModified(typed);
    updatePasswordHint();
    if (!inUserBox)
        edtPassword->setFocus();
}

void TfrmLogin::ActionLoginExecute()
{
    TUser user;
    switch (m_service.Login(cbbRealname->currentText(), edtPassword->text(), user)) {
    case LoginService::Outcome::LoggedIn:
        m_context.state.CurrentUser = user;
        accept();
        return;
    case LoginService::Outcome::NoConnection:
        m_context.prompter.ShowError(LoginService::NoConnectionText(m_context.db.LastFileProblem()));
        return;
    case LoginService::Outcome::DataFileProblem:
        return; // the error box already said what is wrong with the file
    case LoginService::Outcome::Busy:
        // Name and password stay as typed: "登录" again is all it takes.
        m_context.prompter.ShowTips(LoginService::BusyText());
        edtPassword->setFocus();
        return;
    case LoginService::Outcome::Rejected:
        m_context.prompter.ShowTips(LoginService::RejectedText());
        edtPassword->clear();
        edtPassword->setFocus();
        return;
    }
}

void TfrmLogin::updatePasswordHint()
{
    // Only users of the list are looked up: not before the file is open (the list fills, and this
    // runs again, once it is), and never for a name being typed that is no user.
    const QString name = cbbRealname->currentText();
    const bool listed = cbbRealname->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
    const bool noPassword = listed && !m_context.db.OpeningInBackground() && m_emptyPassword.HasEmptyPassword(name);
    lblTips->setVisible(noPassword);
}

void TfrmLogin::updateEncryptionMenu()
{
    const bool plain = m_context.db.DBPwdEmpty();
    miEncryptSQLite->setEnabled(plain);
    miDecryptSQLite->setEnabled(!plain);
}

void TfrmLogin::miEncryptSQLiteClick()
{
    EncryptionSwitch(m_context.db, m_context.ini).Encrypt();
    updateEncryptionMenu();
}

void TfrmLogin::miDecryptSQLiteClick()
{
    EncryptionSwitch(m_context.db, m_context.ini).Decrypt();
    updateEncryptionMenu();
}
