/*
 * Gives the maintenance windows one frame and one sequence for adding, editing and deleting, and
 * leaves the window-specific steps to pure virtual hooks. buildFrame is called once from the
 * derived constructor; it lays out the edit group above the list group and wires the five buttons
 * to the click handlers. Each handler runs its checks or question first, then the window's
 * statement, then reports through the tip label; on success it reloads the list, clears the input
 * and calls AfterChange. The free helpers build and fill the plain string grids those windows list
 * their rows in.
 */
#include "refdata/MaintenanceFrm.h"

#include "custom/TranslateFrm.h"
#include "platform/grid/DataGridView.h"

#include "platform/prompt/Prompter.h"
#include "refdata/RefDataTexts.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmMaintenance::TfrmMaintenance(const AppContext &context, QWidget *owner)
    : TfrmBase(owner)
    , m_context(context)
{}

void TfrmMaintenance::buildFrame(QLayout *fields, QWidget *list, const QString &listCaption)
{
    grpEdit = new QGroupBox(QStringLiteral("编辑"), this);
    grpEdit->setObjectName(QStringLiteral("grpEdit"));
    lblMsg = new QLabel(RefDataText::TipInitial, grpEdit);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    QPalette red = lblMsg->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblMsg->setPalette(red);

    m_buttonRow = new QWidget(grpEdit);
    auto *buttons = new QHBoxLayout(m_buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    auto makeButton = [this, buttons](const char *name, const QString &caption) {
        auto *button = new QPushButton(caption, m_buttonRow);
        button->setObjectName(QString::fromLatin1(name));
        button->setMinimumSize(90, 32);
        button->setAutoDefault(false);
        buttons->addWidget(button);
        return button;
    };
    btnDeleteAll = makeButton("btnDeleteAll", QStringLiteral("全部删除"));
    btnDelete = makeButton("btnDelete", QStringLiteral("删除"));
    btnClean = makeButton("btnClean", QStringLiteral("清空"));
    btnEdit = makeButton("btnEdit", QStringLiteral("修改"));
    btnAdd = makeButton("btnAdd", QStringLiteral("增加"));
    // Every button has autoDefault off and only 增加 is the default, so Enter goes to 增加 whichever
    // button last had the focus.
    btnAdd->setDefault(true); // Enter adds
    buttons->addStretch();

    auto *editLayout = new QVBoxLayout(grpEdit);
    editLayout->addLayout(fields);
    editLayout->addWidget(lblMsg);
    editLayout->addWidget(m_buttonRow);

    dxLayoutGroupList = new QGroupBox(listCaption, this);
    dxLayoutGroupList->setObjectName(QStringLiteral("dxLayoutGroupList"));
    auto *listLayout = new QVBoxLayout(dxLayoutGroupList);
    listLayout->addWidget(list);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grpEdit);
    layout->addWidget(dxLayoutGroupList, 1);

    connect(btnAdd, &QPushButton::clicked, this, &TfrmMaintenance::btnAddClick);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmMaintenance::btnEditClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmMaintenance::btnDeleteClick);
    connect(btnDeleteAll, &QPushButton::clicked, this, &TfrmMaintenance::btnDeleteAllClick);
    connect(btnClean, &QPushButton::clicked, this, &TfrmMaintenance::btnCleanClick);
    setRowActionsEnabled(false);
}

void TfrmMaintenance::setListCaption(const QString &caption)
{
    dxLayoutGroupList->setTitle(caption);
}

void TfrmMaintenance::setRowActionsEnabled(bool enabled)
{
    btnEdit->setEnabled(enabled);
    btnDelete->setEnabled(enabled);
}

void TfrmMaintenance::ShowTip(const QString &outcome)
{
    lblMsg->setText(RefDataText::Tip(outcome));
}

// Always false, so a CheckInput can end with "return RefuseEmpty(field, text);".
bool TfrmMaintenance::RefuseEmpty(QWidget *field, const QString &outcome)
{
    ShowTip(outcome);
    field->setFocus();
    return false;
}

void TfrmMaintenance::showEvent(QShowEvent *event)
{
    // A show the program asked for starts with no row action. A spontaneous one, raised by the
    // window system, keeps the current selection's buttons.
    if (!event->spontaneous())
        setRowActionsEnabled(false);
    TfrmBase::showEvent(event); // reads the list afresh (FormShow) unless the window system shows it again
    // Runs after the base step, so the translation covers the list just read and every
    // DataGridView in the window.
    if (!event->spontaneous())
        TranslateForm(m_context.db, this, findChildren<DataGridView *>());
}

QString TfrmMaintenance::ConfirmDeleteText() const
{
    return RefDataText::ConfirmDelete;
}

QString TfrmMaintenance::ConfirmDeleteAllText() const
{
    return RefDataText::ConfirmDeleteAll;
}

// Order matters: CheckInput copies the fields into the working record that DuplicateText and
// InsertRecord then read. A refusal or a duplicate stops before any statement runs and leaves the
// fields for correction.
void TfrmMaintenance::btnAddClick()
{
    if (!CheckInput())
        return;
    const QString duplicate = DuplicateText();
    if (!duplicate.isEmpty()) {
        ShowTip(duplicate);
        return;
    }
    if (!InsertRecord()) {
        ShowTip(RefDataText::AddFailed);
        return;
    }
    ShowTip(RefDataText::Added);
    LoadData();
    ClearInput();
    AfterChange();
}

// Unlike adding, there is no DuplicateText step here, so a name clash on edit is caught only
// inside CheckInput.
void TfrmMaintenance::btnEditClick()
{
    if (!CheckInput())
        return;
    if (!UpdateRecord()) {
        ShowTip(RefDataText::EditFailed);
        return;
    }
    ShowTip(RefDataText::Edited);
    LoadData();
    setRowActionsEnabled(false);
    ClearInput();
    AfterChange();
}

void TfrmMaintenance::btnDeleteClick()
{
    // Nothing runs unless the destructive question is answered yes; the text comes from a virtual
    // so that a window can name the record.
    if (!m_context.prompter.AskDestructive(ConfirmDeleteText()))
        return;
    afterDeletion(DeleteRecord(), RefDataText::Deleted, RefDataText::DeleteFailed);
}

void TfrmMaintenance::btnDeleteAllClick()
{
    if (!m_context.prompter.AskDestructive(ConfirmDeleteAllText()))
        return;
    afterDeletion(DeleteAllRecords(), RefDataText::AllDeleted, RefDataText::DeleteAllFailed);
}

// The shared tail of both deletions. A failure only writes the tip and keeps the selection and
// fields; a success ends the same way an edit does.
void TfrmMaintenance::afterDeletion(bool done, const QString &success, const QString &failure)
{
    if (!done) {
        ShowTip(failure);
        return;
    }
    ShowTip(success);
    LoadData();
    setRowActionsEnabled(false);
    ClearInput();
    AfterChange();
}

// The grid starts with no rows and one column per header. Widths are applied in order to as many
// columns as are given, and column 1 is hidden whatever width it got.
QTableWidget *MakeStringGrid(QWidget *parent, const QStringList &headers, const QList<int> &widths)
{
    auto *grid = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    grid->setObjectName(QStringLiteral("sg"));
    grid->setHorizontalHeaderLabels(headers);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(30);
    grid->horizontalHeader()->setFixedHeight(30);
    for (int c = 0; c < widths.size(); ++c)
        grid->setColumnWidth(c, widths.at(c));
    grid->setColumnHidden(1, true);
    return grid;
}

void FillStringGrid(QTableWidget *grid, const QList<QStringList> &cells)
{
    // Going through zero discards every old item, so a row with fewer cells than the one it
    // replaces shows no stale text.
    grid->setRowCount(0);
    grid->setRowCount(static_cast<int>(cells.size()));
    for (int r = 0; r < cells.size(); ++r) {
        // Every 500th row lets painting and timers through while input waits; for 1200 rows that
        // happens at rows 500 and 1000.
        if (r > 0 && r % 500 == 0)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        auto *number = new QTableWidgetItem(QString::number(r + 1));
        number->setTextAlignment(Qt::AlignCenter);
        grid->setItem(r, 0, number);
        const QStringList &row = cells.at(r);
        for (int c = 0; c < row.size(); ++c) {
            auto *item = new QTableWidgetItem(row.at(c));
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            grid->setItem(r, c + 1, item);
        }
    }
}

void SetTabChain(const QList<QWidget *> &fields)
{
    // Links each field to the next one; a list of fewer than two fields sets nothing.
    for (qsizetype i = 1; i < fields.size(); ++i)
        QWidget::setTabOrder(fields.at(i - 1), fields.at(i));
}
