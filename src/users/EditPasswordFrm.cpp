/*
 * Builds the password-change window and hands its three entries to a PasswordChange bound to the
 * database and the current user at construction. The constructor sets the dialog flags and builds
 * the widgets before fixing the size, so the layout exists first. Clicking the edit button passes
 * the entries as typed and shows the outcome's text in the red label. The close button only closes
 * the window and clears nothing.
 */
#include "users/EditPasswordFrm.h"

#include "platform/widgets/PasswordField.h"

#include "storage/AppState.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmEditPassword::TfrmEditPassword(const AppContext &context, QWidget *owner)
    : TfrmBase(owner)
    , m_context(context)
    , m_change(context.db, context.state.CurrentUser)
{
    setObjectName(QStringLiteral("frmEditPassword"));
    setWindowTitle(QStringLiteral("修改密码"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    buildUi();
    setFixedSize(340, 220);
}

void TfrmEditPassword::buildUi()
{
    // Each of the three entry fields is made the same way: owned by the window, named for lookup
    // by object name, and passed through MaskWithAsterisks.
    auto field = [this](const QString &name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        MaskWithAsterisks(edit);
        return edit;
    };
    edtOldPassword = field(QStringLiteral("edtOldPassword"));
    edtNewPassword = field(QStringLiteral("edtNewPassword"));
    edtConfPassword = field(QStringLiteral("edtConfPassword"));
    lblMsg = new QLabel(QStringLiteral("提示"), this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setStyleSheet(QStringLiteral("color: red;"));
    btnEdit = new QPushButton(QStringLiteral("修改"), this);
    btnEdit->setObjectName(QStringLiteral("btnEdit"));
    // The edit button is the default one. Turning autoDefault off on the close button keeps it
    // from taking that role when it has focus.
    btnEdit->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("旧密码"), edtOldPassword);
    form->addRow(QStringLiteral("新密码"), edtNewPassword);
    form->addRow(QStringLiteral("确认密码"), edtConfPassword);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnEdit);
    buttons->addWidget(btnClose);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblMsg);
    layout->addLayout(buttons);

    connect(btnEdit, &QPushButton::clicked, this, &TfrmEditPassword::btnEditClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmEditPassword::btnCloseClick);
}

void TfrmEditPassword::btnEditClick()
{
    // The entries go over untrimmed, because PasswordChange trims them itself.
    const TModify entries{edtOldPassword->text(), edtNewPassword->text(), edtConfPassword->text()};
    lblMsg->setText(PasswordChange::MessageText(m_change.Change(entries)));
}
