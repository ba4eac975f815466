/*
 * Builds the user-manager dialog and binds its controls to a UserAdmin made from the application's
 * database and logged-in user. FormShow fills the table. Clicking a row copies it into m_selected
 * and the edit fields, and enables the buttons that suit that row. Each button sends the fields or
 * the selected id to UserAdmin and passes the outcome to Finish, which shows the message and, on
 * Done, reloads the table and resets the edit area. m_selected is the shared state: sgClick sets
 * all of it, CheckInput overwrites its name, power and status, and Edit, Delete and ClearPassword
 * act on its Id.
 */
#include "users/UserFrm.h"

#include "platform/widgets/PasswordField.h"

#include "platform/prompt/Prompter.h"
#include "storage/AppState.h"
#include "storage/Schema.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Each row that LoadData writes follows this column order. ColId holds the hidden database id that
// sgClick reads back, and ColumnCount sizes the grid and the fill loop.
enum Column { ColNumber = 0, ColId = 1, ColRealname = 2, ColPower = 3, ColStatus = 4, ColumnCount = 5 };

QLineEdit *PasswordField(QWidget *parent, const QString &name)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    MaskWithAsterisks(field);
    return field;
}

// With autoDefault off, a focused button does not become the dialog's default button. Each action
// therefore needs an explicit click.
QPushButton *Button(QWidget *parent, const QString &name, const QString &text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// buildUi must run first because InitGrid and ResetInput use the widgets it creates. The table
// stays empty until FormShow calls LoadData.
TfrmUser::TfrmUser(const AppContext &context, QWidget *owner)
    : TfrmBase(owner)
    , m_context(context)
    , m_admin(context.db, context.state.CurrentUser)
{
    setObjectName(QStringLiteral("frmUser"));
    setWindowTitle(QStringLiteral("用户管理"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    buildUi();
    setFixedSize(720, 560);
    InitGrid();
    ResetInput();
}

void TfrmUser::buildUi()
{
    lblRules = new QLabel(UserAdmin::RulesText(), this);
    lblRules->setObjectName(QStringLiteral("lblRules"));
    lblRules->setWordWrap(true);

    auto *grpEdit = new QGroupBox(QStringLiteral("编辑"), this);
    grpEdit->setObjectName(QStringLiteral("grpEdit"));
    edtRealname = new QLineEdit(grpEdit);
    edtRealname->setObjectName(QStringLiteral("edtRealname"));
    edtPassword = PasswordField(grpEdit, QStringLiteral("edtPassword"));
    edtConfPassword = PasswordField(grpEdit, QStringLiteral("edtConfPassword"));
    cbbPower = new QComboBox(grpEdit);
    cbbPower->setObjectName(QStringLiteral("cbbPower"));
    // The non-editable selectors hold exactly UserAdmin's lists, so currentText is always an entry
    // that KnownChoices accepts.
    cbbPower->addItems(UserAdmin::PowerEntries());
    cbbStatus = new QComboBox(grpEdit);
    cbbStatus->setObjectName(QStringLiteral("cbbStatus"));
    cbbStatus->addItems(UserAdmin::StatusEntries());
    lblMsg = new QLabel(QStringLiteral("提示"), grpEdit);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setStyleSheet(QStringLiteral("color: red;"));
    btnClearPassword = Button(grpEdit, QStringLiteral("btnClearPassword"), QStringLiteral("清空密码"));
    btnCancel = Button(grpEdit, QStringLiteral("btnCancel"), QStringLiteral("取消"));
    btnDelete = Button(grpEdit, QStringLiteral("btnDelete"), QStringLiteral("删除"));
    btnEdit = Button(grpEdit, QStringLiteral("btnEdit"), QStringLiteral("修改"));
    btnAdd = Button(grpEdit, QStringLiteral("btnAdd"), QStringLiteral("增加"));

    auto *fields = new QGridLayout;
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);
    fields->setHorizontalSpacing(12);
    fields->addWidget(new QLabel(QStringLiteral("用户名"), grpEdit), 0, 0);
    fields->addWidget(edtRealname, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("新密码"), grpEdit), 1, 0);
    fields->addWidget(edtPassword, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("确认密码"), grpEdit), 2, 0);
    fields->addWidget(edtConfPassword, 2, 1);
    fields->addWidget(new QLabel(QStringLiteral("权限"), grpEdit), 0, 2);
    fields->addWidget(cbbPower, 0, 3);
    fields->addWidget(new QLabel(QStringLiteral("状态"), grpEdit), 1, 2);
    fields->addWidget(cbbStatus, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *button : {btnClearPassword, btnCancel, btnDelete, btnEdit, btnAdd})
        buttons->addWidget(button);
    auto *editLayout = new QVBoxLayout(grpEdit);
    editLayout->addLayout(fields);
    editLayout->addWidget(lblMsg);
    editLayout->addLayout(buttons);

    // The title holds the user count; each LoadData rewrites it.
    grpList = new QGroupBox(QStringLiteral("用户: 0"), this);
    grpList->setObjectName(QStringLiteral("grpList"));
    sg = new QTableWidget(grpList);
    sg->setObjectName(QStringLiteral("sg"));
    auto *listLayout = new QVBoxLayout(grpList);
    listLayout->addWidget(sg);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblRules);
    layout->addWidget(grpEdit);
    layout->addWidget(grpList, 1);

    connect(btnAdd, &QPushButton::clicked, this, &TfrmUser::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmUser::btnEditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmUser::btnDeleteClick);
    connect(btnClearPassword, &QPushButton::clicked, this, &TfrmUser::btnClearPasswordClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmUser::btnCancelClick);
    connect(sg, &QTableWidget::cellClicked, this, [this](int row, int) { sgClick(row); });
    // Only a choice the user makes, not the selector being set from a clicked row.
    connect(cbbPower, &QComboBox::activated, this, &TfrmUser::cbbPowerChange);
}

// ColId is hidden but still holds its item, so sgClick can read the id. Cells are not editable,
// and one whole row is selected at a time.
void TfrmUser::InitGrid()
{
    sg->setColumnCount(ColumnCount);
    sg->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("ID"), QStringLiteral("用户名"),
                                   QStringLiteral("权限"), QStringLiteral("状态")});
    sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setSelectionMode(QAbstractItemView::SingleSelection);
    sg->verticalHeader()->hide();
    sg->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    sg->verticalHeader()->setDefaultSectionSize(30);
    sg->setColumnWidth(ColNumber, 60);
    sg->setColumnWidth(ColRealname, 200);
    sg->setColumnWidth(ColPower, 200);
    sg->setColumnWidth(ColStatus, 200);
    sg->setColumnHidden(ColId, true);
}

void TfrmUser::FormShow()
{
    LoadData();
}

// clearContents drops the old items before setRowCount sizes the table for the new list. A user
// without the right gets an empty list, which empties the table and sets the title to 用户: 0.
void TfrmUser::LoadData()
{
    const QList<TUser> users = m_admin.LoadData();
    grpList->setTitle(QStringLiteral("用户: ") + QString::number(users.size()));
    sg->clearContents();
    sg->setRowCount(static_cast<int>(users.size()));
    for (int row = 0; row < users.size(); ++row) {
        const TUser &user = users.at(row);
        const QStringList cells = {QString::number(row + 1), user.Id, user.Realname, user.Power, user.Status};
        for (int column = 0; column < ColumnCount; ++column)
            sg->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
}

// Returns the edit area to adding a new user. The fields are emptied, both selectors go back to
// their first entry and are enabled, and only Add stays active. m_selected is not cleared.
void TfrmUser::ResetInput()
{
    edtRealname->clear();
    edtPassword->clear();
    edtConfPassword->clear();
    cbbPower->setCurrentIndex(0);
    cbbStatus->setCurrentIndex(0);
    cbbPower->setEnabled(true);
    cbbStatus->setEnabled(true);
    btnAdd->setEnabled(true);
    btnEdit->setEnabled(false);
    btnDelete->setEnabled(false);
    btnClearPassword->setEnabled(false);
}

// findText gives -1 for a missing text, and max turns that into 0. An empty or unknown text
// therefore selects the first entry.
void TfrmUser::SelectEntry(QComboBox *box, const QString &text)
{
    box->setCurrentIndex(std::max(0, box->findText(text)));
}

// The raw texts go to UserAdmin, which trims them. The trimmed name, power and status are also
// kept in m_selected, while its Id stays the one from the last row click.
UserAdmin::UserInput TfrmUser::CheckInput()
{
    const UserAdmin::UserInput input{edtRealname->text(), edtPassword->text(), edtConfPassword->text(),
                                     cbbPower->currentText(), cbbStatus->currentText()};
    m_selected.Realname = input.Realname.trimmed();
    m_selected.Power = input.Power;
    m_selected.Status = input.Status;
    return input;
}

// A missing item reads as an empty string. For the super row, Edit and Clear password stay enabled
// because its name and password may change, but its power, status and Delete are disabled to match
// what UserAdmin refuses.
void TfrmUser::sgClick(int row)
{
    auto cell = [this, row](int column) {
        const QTableWidgetItem *item = sg->item(row, column);
        return item != nullptr ? item->text() : QString();
    };
    m_selected.Id = cell(ColId);
    m_selected.Realname = cell(ColRealname);
    m_selected.Power = cell(ColPower);
    m_selected.Status = cell(ColStatus);

    edtRealname->setText(m_selected.Realname);
    SelectEntry(cbbPower, m_selected.Power);
    SelectEntry(cbbStatus, m_selected.Status);
    const bool super = m_selected.Power == StoredText::PowerSuper;
    cbbPower->setEnabled(!super);
    cbbStatus->setEnabled(!super);
    btnAdd->setEnabled(false);
    btnEdit->setEnabled(true);
    btnDelete->setEnabled(!super);
    btnClearPassword->setEnabled(true);
}

// Runs only when the user picks an entry. Picking the super power shows the tip and restores the
// power held in m_selected. If that power is itself super, the plain-user entry is chosen; if it
// is empty, SelectEntry falls back to the first entry.
void TfrmUser::cbbPowerChange()
{
    if (cbbPower->currentText() != StoredText::PowerSuper)
        return;
    m_context.prompter.ShowTips(UserAdmin::OnlyOneSuperText());
    SelectEntry(cbbPower, m_selected.Power);
    if (cbbPower->currentText() == StoredText::PowerSuper)
        SelectEntry(cbbPower, StoredText::PowerUser);
}

// The message takes the trimmed name field, which the NameExists text uses. Any outcome other than
// Done leaves the typed fields in place for correction.
void TfrmUser::Finish(UserAdmin::Action action, UserAdmin::Outcome outcome)
{
    lblMsg->setText(UserAdmin::MessageText(action, outcome, edtRealname->text().trimmed()));
    if (outcome != UserAdmin::Outcome::Done)
        return;
    LoadData();
    ResetInput();
}

void TfrmUser::btnAddClick()
{
    Finish(UserAdmin::Action::Add, m_admin.Add(CheckInput()));
}

void TfrmUser::btnEditClick()
{
    Finish(UserAdmin::Action::Edit, m_admin.Edit(m_selected.Id, CheckInput()));
}

void TfrmUser::btnDeleteClick()
{
    // The question names the user as stored, looked up by id, not the possibly edited name field.
    // Answering no changes nothing, not even the message label.
    if (!m_context.prompter.AskDestructive(UserAdmin::ConfirmDeleteText(m_admin.NameOf(m_selected.Id))))
        return;
    Finish(UserAdmin::Action::Delete, m_admin.Delete(m_selected.Id));
}

void TfrmUser::btnClearPasswordClick()
{
    if (!m_context.prompter.AskDestructive(UserAdmin::ConfirmClearPasswordText(m_admin.NameOf(m_selected.Id))))
        return;
    Finish(UserAdmin::Action::ClearPassword, m_admin.ClearPassword(m_selected.Id));
}
