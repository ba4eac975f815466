/*
 * Builds the recycle-bin window: a checkable grid of deleted receipts, read with RecycleBin's list
 * statement, above a button bar and a box for the deletion code. Restore and purge pass the ids of
 * the checked, visible rows to the m_bin member, which acts as the user current when the window
 * was built. Each outcome is reported through the prompter, and the grid is re-read when the bin
 * may have changed. Every re-read, check change and row click also updates the shared current
 * receipt and announces it, so other windows follow the bin's selection.
 */
#include "history/DeletedFrm.h"

#include "custom/TranslateFrm.h"
#include "history/GridHelpers.h"
#include "history/ListFrm.h"
#include "platform/grid/DataGridView.h"
#include "platform/prompt/Prompter.h"
#include "platform/widgets/NamedWidgets.h"
#include "storage/AppState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

QList<GridColumn> TfrmDeleted::DeletedColumns()
{
    using K = GridColumn::Kind;
    return MakeGridColumns(
        {
            {"选择", "Selected", 100, K::Check},
            {"删除时间", "DeleteTime", 180, K::Text},
            {"删除人", "Deleter", 150, K::Text},
            {"序号", "Id", 0, K::Number},
            {"单据状态", "Status", 100, K::Text},
            {"单据编号", "ReceiptNO", 120, K::Text},
            {"制单日期", "ReceiptDate", 200, K::Text},
            {"合计金额", "Total", 120, K::Money},
            {"收款方式", "Paytype", 120, K::Text},
            {"制单", "Creator", 120, K::Text},
            {"收据备注", "Remark", 120, K::Text},
            {"打印次数", "PrintTimes", 150, K::Number},
            {"最后打印人", "LastPrint", 150, K::Text},
            {"最后修改单据人", "LastEditor", 150, K::Text},
            {"最后修改单据时间", "LastEditTime", 180, K::Text},
        },
        QStringLiteral("Total"));
}

TfrmDeleted::TfrmDeleted(const AppContext &context, QWidget *owner, MaintenanceCode code)
    : TfrmBase(owner)
    , m_context(context)
    , m_bin(context.db, std::move(code))
{
    setObjectName(QStringLiteral("frmDeleted"));
    setWindowTitle(QStringLiteral("单据回收站"));
    // Set before any button can be pressed, so every restore and purge this window runs is made as
    // this user.
    m_bin.ActAs(context.state.CurrentUser);
    resize(1150, 620);
    buildUi();
    buildPopupMenu();
}

void TfrmDeleted::buildUi()
{
    // Every button in the bar has autoDefault off, so none of them becomes the default button that
    // Enter presses.
    auto button = [this](const char *name, const QString &caption) {
        auto *b = MakeNamed<QPushButton>(name, caption, this);
        b->setAutoDefault(false);
        return b;
    };
    btnRefresh = button("btnRefresh", QStringLiteral("刷新"));
    btnSelectAll = button("btnSelectAll", QStringLiteral("全选"));
    btnInvert = button("btnInvert", QStringLiteral("反选"));
    btnSelectNone = button("btnSelectNone", QStringLiteral("全不选"));
    btnRestore = button("btnRestore", QStringLiteral("恢复数据"));
    btnDelete = button("btnDelete", QStringLiteral("彻底删除"));
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    edtPassword->setFixedWidth(160);
    auto *passwordLabel = new QLabel(QStringLiteral("删除密码"), this);
    passwordLabel->setObjectName(QStringLiteral("lblPassword"));
    passwordLabel->setBuddy(edtPassword);

    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {btnRefresh, btnSelectAll, btnInvert, btnSelectNone})
        bar->addWidget(b);
    bar->addSpacing(40);
    bar->addWidget(btnRestore);
    bar->addWidget(passwordLabel);
    bar->addWidget(edtPassword);
    bar->addWidget(btnDelete);
    bar->addStretch();

    tvDeleted = new DataGridView(this);
    tvDeleted->setViewName(QStringLiteral("tvDeleted"));
    tvDeleted->setColumns(DeletedColumns());
    tvDeleted->setKeyField(QStringLiteral("ReceiptNo"));
    tvDeleted->setRowHeight(35);
    tvDeleted->setFindPanelPosition(DataGridView::FindPanelPosition::Top);
    // Id stays in the model, with width 0 and hidden here, because CheckedIds reads it as each
    // row's key for Restore and Purge.
    tvDeleted->setColumnHidden(tvDeleted->model()->columnOfField(QStringLiteral("Id")), true);
    // Captures the grid, not the window: the grid may still paint while the window is torn down.
    tvDeleted->model()->setColorProvider([grid = tvDeleted](int dataRow, int) { return VoidRowColor(grid, dataRow); });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(tvDeleted, 1);

    connect(btnRefresh, &QPushButton::clicked, this, &TfrmDeleted::BindDeleted);
    connect(btnSelectAll, &QPushButton::clicked, this, [this] { setAllSelected(1); });
    connect(btnInvert, &QPushButton::clicked, this, [this] { setAllSelected(-1); });
    connect(btnSelectNone, &QPushButton::clicked, this, [this] { setAllSelected(0); });
    connect(btnRestore, &QPushButton::clicked, this, &TfrmDeleted::btnRestoreClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmDeleted::btnDeleteClick);
    // The clicked row and column go, together with the shared current receipt, to SelectcxGridRow,
    // and the result is then announced.
    connect(tvDeleted, &DataGridView::cellClicked, this, [this](int dataRow, int column) {
        SelectcxGridRow(tvDeleted, m_context.state.CurrentReceipt, dataRow, column);
        m_context.state.AnnounceCurrentReceipt(); // a receipt in the bin: the history list shows none
    });
    connect(tvDeleted, &DataGridView::rowMenuRequested, this, [this](const QPoint &at) { pmDeleted->popup(at); });
}

void TfrmDeleted::buildPopupMenu()
{
    pmDeleted = new QMenu(this);
    pmDeleted->setObjectName(QStringLiteral("pmDeleted"));
    // Each action is connected with the window as context, so its handler is never called after
    // the window is gone.
    auto add = [this](const char *name, const QString &caption, auto handler) {
        QAction *action = pmDeleted->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
    };
    add("miSaveStyle", QStringLiteral("保存显示格式"), [this] { SavecxGridStyle(m_context.paths, {tvDeleted}); });
    add("miLoadStyle", QStringLiteral("恢复显示格式"), [this] { LoadcxGridStyle(m_context.paths, {tvDeleted}); });
    add("miDeleteStyles", QStringLiteral("删除全部格式"),
        [this] { DeleteAllcxGridStyle(m_context.paths, m_context.db); });
}

void TfrmDeleted::FormShow()
{
    // Every showing re-reads the bin before translating, so receipts deleted since the last
    // showing appear.
    BindDeleted();
    TranslateForm(m_context.db, this, {tvDeleted});
}

void TfrmDeleted::BindDeleted()
{
    // A re-read clears every check mark, so the checked list can only name receipts in the bin now.
    BindcxGrid(m_context.db, tvDeleted, RecycleBin::ListStatement());
    // Both the single number and the checked list are emptied and announced, so no window keeps
    // pointing at a row the re-read may have dropped.
    m_context.state.CurrentReceipt.ReceiptNO.clear();
    m_context.state.CurrentReceipt.ReceiptNos.clear();
    m_context.state.AnnounceCurrentReceipt();
}

void TfrmDeleted::setAllSelected(int mode)
{
    GridModel *model = tvDeleted->model();
    for (int row = 0; row < model->sourceRowCount(); ++row) {
        const bool checked = model->selectedValue(row) == QStringLiteral("1");
        // With mode -1 each row flips: "1" becomes "0", and anything else becomes "1". With 1 or 0
        // every row is set to "1" or "0". All source rows are touched, including those the find
        // panel hides.
        const bool wanted = mode < 0 ? !checked : mode == 1;
        model->setSelectedValue(row, wanted ? QStringLiteral("1") : QStringLiteral("0"));
    }
    SelectcxGridRow(tvDeleted, m_context.state.CurrentReceipt);
    m_context.state.AnnounceCurrentReceipt();
}

QStringList TfrmDeleted::CheckedIds() const
{
    // The same rows as the checked list (ReceiptNos): checked and shown.
    const GridModel *model = tvDeleted->model();
    QStringList ids;
    // Only visible rows count. A row checked and then filtered out by the find panel is neither
    // restored nor purged.
    for (int row : model->visibleDataRows()) {
        if (model->selectedValue(row) == QStringLiteral("1"))
            ids.append(QueryResult::toText(model->sourceValue(row, QStringLiteral("Id"))));
    }
    return ids;
}

void TfrmDeleted::RefreshHistoryList()
{
    // Searches the owner's descendants for a history list. If there is no owner, or no list is
    // found, nothing is refreshed.
    if (QWidget *owner = parentWidget()) {
        if (auto *list = owner->findChild<TfrmList *>())
            list->BindReceiptMain();
    }
}

void TfrmDeleted::btnRestoreClick()
{
    int restored = 0;
    // Restore reports through restored how many receipts came back. That count is shown only on
    // Done.
    switch (m_bin.Restore(CheckedIds(), &restored)) {
    case RecycleBin::Outcome::NothingChecked:
        m_context.prompter.ShowTips(RecycleBin::NothingCheckedText());
        return;
    case RecycleBin::Outcome::Done:
        BindDeleted();
        RefreshHistoryList();
        m_context.prompter.ShowDone(RecycleBin::RestoredText(restored));
        return;
    // Any other outcome re-reads the bin without a message, so the grid shows what the database
    // now holds.
    default:
        BindDeleted();
        return;
    }
}

void TfrmDeleted::btnDeleteClick()
{
    // The bin calls this with the number of receipts about to go and receives the user's answer to
    // the destructive question.
    const RecycleBin::Confirm confirm = [this](int count) {
        return m_context.prompter.AskDestructive(RecycleBin::ConfirmPurgeText(count));
    };
    int purged = 0;
    const RecycleBin::Outcome outcome = m_bin.Purge(CheckedIds(), edtPassword->text(), confirm, &purged);
    switch (outcome) {
    case RecycleBin::Outcome::NothingChecked:
        m_context.prompter.ShowTips(RecycleBin::NothingCheckedText());
        return;
    // Both outcomes clear the typed code and return focus to the box. LockedOut takes its text
    // from this bin instance, WrongCode from a fixed text.
    case RecycleBin::Outcome::WrongCode:
    case RecycleBin::Outcome::LockedOut:
        m_context.prompter.ShowError(outcome == RecycleBin::Outcome::LockedOut ? m_bin.LockedOutText()
                                                                               : RecycleBin::WrongCodeText());
        edtPassword->clear();
        edtPassword->setFocus();
        return;
    case RecycleBin::Outcome::Cancelled:
        return; // nothing changed; the code stays typed for another go
    case RecycleBin::Outcome::Done:
        edtPassword->clear();
        BindDeleted();
        m_context.prompter.ShowDone(RecycleBin::PurgedText(purged));
        return;
    // Unchanged clears the code and re-reads the bin just as Done does, but shows no message.
    case RecycleBin::Outcome::Unchanged:
        edtPassword->clear();
        BindDeleted();
        return;
    }
}
