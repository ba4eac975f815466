/*
 * The history list window. Its date pickers and its quick-date and status combos feed bindList,
 * which has ReceiptHistory build the statement and GridLoader fill tvList a part at a time. The
 * shared AppState's CurrentReceipt is kept in step with the highlighted row both ways: clicks and
 * focus changes write it, and CurrentReceiptChanged from other windows moves the highlight.
 * Buttons and menu actions first take the highlighted receipt, then act through ReceiptHistory or
 * ReceiptPrinting and rebuild the list. StartUp has to run after construction to restore the saved
 * filter and start the first load.
 */
#include "history/ListFrm.h"

#include "custom/TranslateFrm.h"
#include "history/GridHelpers.h"
#include "history/GridLoader.h"
#include "platform/grid/DataGridView.h"
#include "platform/prompt/Prompter.h"
#include "platform/widgets/NamedWidgets.h"
#include "platform/widgets/StatusMessage.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/AppState.h"
#include "storage/ConfigKeys.h"
#include "storage/IniHelper.h"
#include "storage/RegionalFormats.h"
#include "storage/Schema.h"
#include "users/Permissions.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

QList<GridColumn> TfrmList::ListColumns()
{
    using K = GridColumn::Kind;
    // The field names are the statement's column names. ReceiptNO is also the grid's key, used for
    // focus and for checked lists.
    return MakeGridColumns(
        {
            {"状态", "Status", 80, K::Text},
            {"单据编号", "ReceiptNO", 120, K::Text},
            {"开单日期", "ReceiptDate", 200, K::Text},
            {"应收金额", "Total", 150, K::Money},
            {"实收金额", "RealTotal", 120, K::Money},
            {"旅游路线", "Destination", 180, K::Text},
            {"出发时间", "StartDate", 180, K::Text},
            {"乘车地点", "Bus", 120, K::Text},
            {"组团方式", "Grouptype", 120, K::Text},
            {"游客姓名", "MainName", 120, K::Text},
            {"联系电话", "MainPhone", 120, K::Text},
            {"身份证号", "MainIDCard", 120, K::Text},
            {"总人数", "HeadCount", 120, K::Number},
            {"成人人数", "AdultCount", 120, K::Number},
            {"儿童人数", "ChildCount", 120, K::Number},
            {"成人单价", "AdultPrice", 120, K::Money},
            {"儿童单价", "ChildPrice", 120, K::Money},
            {"收款方式", "Paytype", 120, K::Text},
            {"开单人", "Creator", 120, K::Text},
            {"打印次数", "PrintTimes", 120, K::Number},
            {"最后打印", "LastPrint", 120, K::Text},
            {"收据备注", "Remark", 120, K::Text},
            {"最后修改人", "LastEditor", 120, K::Text},
            {"最后修改时间", "LastEditTime", 120, K::Text},
            {"作废时间", "VoidDate", 120, K::Text},
        },
        QStringLiteral("Total"));
}

TfrmList::TfrmList(const AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_history(context.db, context.state)
    , m_printing(context.db, context.state, context.ini, context.paths)
    , m_screenOutput(m_printService, context.prompter)
    , m_output(&m_screenOutput)
{
    setObjectName(QStringLiteral("frmList"));
    setWindowTitle(QStringLiteral("历史记录"));
    buildUi();
    buildPopupMenu();
    // The shared state calls back into this window whenever another window changes the current
    // receipt. The destructor unsets the callback again.
    m_context.state.CurrentReceiptChanged = [this] { ShowCurrentReceipt(); };
}

TfrmList::~TfrmList()
{
    // The callback is cleared so that the shared state never calls into a destroyed window.
    m_context.state.CurrentReceiptChanged = nullptr;
}

void TfrmList::buildUi()
{
    dtpBegin = new QDateEdit(QDate::currentDate(), this);
    dtpBegin->setObjectName(QStringLiteral("dtpBegin"));
    dtpEnd = new QDateEdit(QDate::currentDate(), this);
    dtpEnd->setObjectName(QStringLiteral("dtpEnd"));
    for (QDateEdit *picker : {dtpBegin, dtpEnd}) {
        picker->setDisplayFormat(RegionalFormats::Date);
        picker->setCalendarPopup(true);
        // Each date change reloads the list at once. QuickSelectChange blocks these signals while
        // it sets both dates, so that one choice starts one load.
        connect(picker, &QDateEdit::dateChanged, this, &TfrmList::ApplyFilter);
    }
    cbbQuickSelect = new QComboBox(this);
    cbbQuickSelect->setObjectName(QStringLiteral("cbbQuickSelect"));
    cbbQuickSelect->addItems(ReceiptHistory::QuickSelectEntries());
    cbbStatus = new QComboBox(this);
    cbbStatus->setObjectName(QStringLiteral("cbbStatus"));
    cbbStatus->addItems(ReceiptHistory::StatusEntries());
    btnPreview = new QPushButton(QStringLiteral("预览"), this);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    btnPrint = new QPushButton(QStringLiteral("打印"), this);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnExport = new QPushButton(QStringLiteral("导出"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("开单日期"), this));
    bar->addWidget(dtpBegin);
    bar->addWidget(new QLabel(QStringLiteral("至"), this));
    bar->addWidget(dtpEnd);
    bar->addWidget(cbbQuickSelect);
    bar->addWidget(cbbStatus);
    bar->addWidget(btnPreview);
    bar->addWidget(btnPrint);
    bar->addWidget(btnExport);
    bar->addStretch();

    tvList = new DataGridView(this);
    tvList->setViewName(QStringLiteral("tvList"));
    tvList->setColumns(ListColumns());
    tvList->setKeyField(QStringLiteral("ReceiptNO"));
    tvList->setRowHeight(35);
    tvList->setFindPanelPosition(DataGridView::FindPanelPosition::Bottom);
    // The index is looked up once here, so the colour provider compares a column index rather than
    // a field name on every paint.
    const int statusColumn = tvList->model()->columnOfField(QStringLiteral("Status"));
    // Captures the grid, not the window: the grid may still paint while the window is torn down.
    tvList->model()->setColorProvider([grid = tvList, statusColumn](int dataRow, int column) {
        // Only the Status cell of a void receipt turns red; every other cell keeps the default
        // colour.
        return column == statusColumn ? VoidRowColor(grid, dataRow) : QColor();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(tvList, 1);

    m_loader = new GridLoader(m_context.db, tvList, this);
    connect(m_loader, &GridLoader::loadFinished, this, &TfrmList::loadFinished);

    connect(cbbQuickSelect, &QComboBox::currentIndexChanged, this, &TfrmList::QuickSelectChange);
    connect(cbbStatus, &QComboBox::currentIndexChanged, this, &TfrmList::StatusChange);
    // A click makes the clicked row's receipt current.
    connect(tvList, &DataGridView::cellClicked, this, [this](int dataRow, int) { GridCellClick(dataRow); });
    // The highlighted row is the current receipt, however it was reached (keys, right-click).
    connect(tvList, &DataGridView::focusedRowChanged, this, &TfrmList::GridCellClick);
    // The clicked row is made current first, so the editor opens the receipt that was
    // double-clicked.
    connect(tvList, &DataGridView::cellDoubleClicked, this, [this](int dataRow, int) {
        GridCellClick(dataRow);
        GridCellDblClick();
    });
    // The current receipt is taken from the highlight before the menu opens, so the menu actions
    // work on the highlighted row.
    connect(tvList, &DataGridView::rowMenuRequested, this, [this](const QPoint &at) {
        TakeHighlightedReceipt();
        pmList->popup(at);
    });
    // Preview and print likewise take the highlighted receipt first, and act on nothing when no
    // row is highlighted.
    connect(btnPreview, &QPushButton::clicked, this, [this] {
        TakeHighlightedReceipt();
        PrintReport(true);
    });
    connect(btnPrint, &QPushButton::clicked, this, [this] {
        TakeHighlightedReceipt();
        PrintReport(false);
    });
    connect(btnExport, &QPushButton::clicked, this, &TfrmList::btnExportClick);
}

void TfrmList::buildPopupMenu()
{
    pmList = new QMenu(this);
    pmList->setObjectName(QStringLiteral("pmList"));
    auto add = [this](const char *name, const QString &caption, auto handler) {
        AddNamedAction(pmList, name, caption, this, std::move(handler));
    };
    // No TakeHighlightedReceipt here: the menu request has already taken it.
    add("miSetVoid", QStringLiteral("设为作废"), [this] { SetStatus(false); });
    add("miSetValid", QStringLiteral("设为有效"), [this] { SetStatus(true); });
    // This takes the highlight again. With no receipt a tip is shown; when openReceiptJournal is
    // unset, nothing happens.
    add("miReceiptJournal", QStringLiteral("单据历史"), [this] {
        TakeHighlightedReceipt();
        const QString receiptNo = m_context.state.CurrentReceipt.ReceiptNO;
        if (receiptNo.isEmpty())
            m_context.prompter.ShowTips(ReceiptHistory::NoReceiptText());
        else if (openReceiptJournal)
            openReceiptJournal(receiptNo);
    });
    pmList->addSeparator();
    // The layout actions pass only tvList, but 删除全部格式 removes the whole grid folder, so every
    // view's layout file goes.
    add("miSaveStyle", QStringLiteral("保存显示格式"), [this] { SavecxGridStyle(m_context.paths, {tvList}); });
    add("miLoadStyle", QStringLiteral("恢复显示格式"), [this] { LoadcxGridStyle(m_context.paths, {tvList}); });
    add("miDeleteStyles", QStringLiteral("删除全部格式"),
        [this] { DeleteAllcxGridStyle(m_context.paths, m_context.db); });
    pmList->addSeparator();
    // Deleting the selected receipts is followed by a rebuild so they leave the list. 删除全部单据
    // empties the grid inside DeleteAllReceipt instead.
    add("miDeleteSelected", QStringLiteral("删除选中单据"), [this] {
        if (ConfirmDeletion(ReceiptHistory::ConfirmDeleteSelectedText())) {
            DeleteReceiptBySelect();
            BindReceiptMain();
        }
    });
    add("miDeleteAll", QStringLiteral("删除全部单据"), [this] {
        if (ConfirmDeletion(ReceiptHistory::ConfirmDeleteAllText()))
            DeleteAllReceipt();
    });
}

bool TfrmList::ConfirmDeletion(const QString &question)
{
    // Checked before asking, so an ordinary user is not asked a question that leads nowhere; the
    // deletions check again themselves.
    if (!Permissions::CanModifyReceipts(m_context.state.CurrentUser)) {
        m_context.prompter.ShowTips(ReceiptHistory::DeleteNotPermittedText());
        return false;
    }
    // The result of AskDestructive decides; false means the clerk declined.
    return m_context.prompter.AskDestructive(question);
}

void TfrmList::StartUp()
{
    const IniHelper &ini = m_context.ini;
    // The stored indexes are passed through ValidIndex with each combo's item count before they
    // are applied.
    const int status = ReceiptHistory::ValidIndex(
        ini.ReadIniInteger(ConfigKey::Section, ConfigKey::ListStatus, 0, kConfigFileName), cbbStatus->count());
    const int quick = ReceiptHistory::ValidIndex(
        ini.ReadIniInteger(ConfigKey::Section, ConfigKey::QuickSelect, 0, kConfigFileName), cbbQuickSelect->count());
    {
        // Signals are blocked while the indexes are restored, so neither change handler writes the
        // INI or starts a load. QuickSelectChange below then starts exactly one load.
        const QSignalBlocker quietStatus(cbbStatus);
        const QSignalBlocker quietQuick(cbbQuickSelect);
        cbbStatus->setCurrentIndex(status);
        cbbQuickSelect->setCurrentIndex(quick);
    }
    // This sets the dates for the restored quick choice, writes it back and loads the list.
    QuickSelectChange();
    LoadcxGridStyle(m_context.paths, {tvList});
    TranslateForm(m_context.db, this, {tvList});
}

QString TfrmList::BindReceiptMain()
{
    // With filterChanged false, a current receipt missing from the rebuilt list stays current as
    // long as it is still outside the recycle bin. The statement is returned to the caller.
    return bindList(false);
}

bool TfrmList::isLoading() const
{
    return m_loader->isLoading();
}

QString TfrmList::bindList(bool filterChanged)
{
    ReceiptHistory::Filter filter;
    filter.quickSelect = cbbQuickSelect->currentIndex();
    filter.begin = dtpBegin->date();
    filter.end = dtpEnd->date();
    filter.status = cbbStatus->currentIndex();
    filter.statusText = cbbStatus->currentText();
    SqlArgs args;
    // ListStatement also receives the current receipt and fills args with the values the statement
    // binds.
    const QString sql = ReceiptHistory::ListStatement(filter, m_context.state.CurrentReceipt, &args);
    // The rebuilt list highlights the current receipt (the one just saved, say), not the row that
    // happened to be highlighted before.
    m_loader->start(sql, args, m_context.state.CurrentReceipt.ReceiptNO,
                    [this, filterChanged] { FocusCurrentReceipt(filterChanged); });
    return sql;
}

void TfrmList::FocusCurrentReceipt(bool filterChanged)
{
    // The highlight follows the current receipt (a row of its own, not a position). A receipt that
    // is gone (moved to the recycle bin, purged) is no longer current, so nothing acts on it; one
    // that a refresh after saving does not show (saved with another date) stays current, so that
    // "保存并打印" prints it.
    TReceiptMain &current = m_context.state.CurrentReceipt;
    // When the key is among the loaded rows, the highlight moves there and nothing else changes.
    if (tvList->focusKey(current.ReceiptNO))
        return;
    // Example: a receipt saved with a date outside the range, on a plain rebuild, is still outside
    // the recycle bin and stays current. After a filter change, or once it is in the recycle bin
    // or purged, ReceiptNO is cleared.
    if (filterChanged || !m_history.IsOutsideRecycleBin(current.ReceiptNO))
        current.ReceiptNO.clear();
}

void TfrmList::ApplyFilter()
{
    // The clerk narrowed the list: a receipt no longer shown is no longer current either.
    bindList(true);
}

void TfrmList::QuickSelectChange()
{
    const int index = cbbQuickSelect->currentIndex();
    // AllDates leaves the pickers' dates as they were and only disables them.
    const bool dated = index != ReceiptHistory::AllDates;
    if (dated) {
        const ReceiptHistory::DateRange range = ReceiptHistory::QuickDateRange(index, QDate::currentDate());
        // The signals are blocked so that setting begin and end does not start two loads before
        // ApplyFilter starts one.
        const QSignalBlocker quietBegin(dtpBegin);
        const QSignalBlocker quietEnd(dtpEnd);
        dtpBegin->setDate(range.begin);
        dtpEnd->setDate(range.end);
    }
    dtpBegin->setEnabled(dated);
    dtpEnd->setEnabled(dated);
    // The choice is written on every change, so the next StartUp restores it.
    m_context.ini.WriteIniInteger(ConfigKey::Section, ConfigKey::QuickSelect, index, kConfigFileName);
    ApplyFilter();
}

void TfrmList::StatusChange()
{
    m_context.ini.WriteIniInteger(ConfigKey::Section, ConfigKey::ListStatus, cbbStatus->currentIndex(),
                                  kConfigFileName);
    ApplyFilter();
}

void TfrmList::GridCellClick(int dataRow)
{
    // Only ReceiptNO changes. This is also connected to focusedRowChanged, so keyboard moves
    // update the shared current receipt as well.
    m_context.state.CurrentReceipt.ReceiptNO = QueryResult::toText(tvList->value(dataRow, QStringLiteral("ReceiptNO")));
}

void TfrmList::ShowCurrentReceipt()
{
    // Another window made another receipt current: the highlight moves to it, or goes when the
    // list does not show it.
    m_loader->setFocusKey(m_context.state.CurrentReceipt.ReceiptNO);
}

void TfrmList::TakeHighlightedReceipt()
{
    // The list's own buttons and menu act on the row they show highlighted, and on nothing when no
    // row is (the receipt another window made current may not be in this list at all).
    const int dataRow = tvList->focusedDataRow();
    if (dataRow >= 0)
        GridCellClick(dataRow);
    else
        m_context.state.CurrentReceipt.ReceiptNO.clear();
}

void TfrmList::GridCellDblClick()
{
    // Editing needs the same permission as deleting. Without it an ordinary user gets a tip, and
    // with openInEditor unset nothing opens.
    if (!Permissions::CanModifyReceipts(m_context.state.CurrentUser)) {
        m_context.prompter.ShowTips(ReceiptHistory::EditNotPermittedText());
        return;
    }
    if (openInEditor)
        openInEditor();
}

void TfrmList::SetStatus(bool isEffective)
{
    // ReceiptHistory acts on the shared current receipt, which the menu request has just set from
    // the highlight.
    switch (m_history.SetStatus(isEffective)) {
    case ReceiptHistory::Outcome::NoReceipt:
        m_context.prompter.ShowTips(ReceiptHistory::NoReceiptText());
        return;
    case ReceiptHistory::Outcome::Done:
        // The list is rebuilt before the message, so the new status and its colour already show
        // behind it.
        BindReceiptMain();
        m_context.prompter.ShowDone(isEffective ? QStringLiteral("设置成功")
                                                : QStringLiteral("设置成功，作废单据不允许打印"));
        return;
    // The remaining outcomes show nothing here.
    default:
        return;
    }
}

void TfrmList::DeleteReceiptBySelect()
{
    // Only NotPermitted is reported here; the menu action rebuilds the list afterwards.
    if (m_history.DeleteReceiptBySelect() == ReceiptHistory::Outcome::NotPermitted)
        m_context.prompter.ShowTips(ReceiptHistory::DeleteNotPermittedText());
}

void TfrmList::DeleteAllReceipt()
{
    if (m_history.DeleteAllReceipt() == ReceiptHistory::Outcome::NotPermitted) {
        m_context.prompter.ShowTips(ReceiptHistory::DeleteNotPermittedText());
        return;
    }
    // The load is cancelled before the grid is cleared, so no later part refills the grid with
    // deleted rows.
    m_loader->cancel();
    tvList->clearRows(); // not listed again until the next rebuild
    // The receipt no longer exists, so it stops being current.
    m_context.state.CurrentReceipt.ReceiptNO.clear();
}

void TfrmList::PrintReport(bool isPreview)
{
    Report::PreparedReport prepared;
    QString error;
    // Prepare checks the current receipt and its template. Each refusal gets its own prompt, and
    // nothing reaches the output.
    switch (m_printing.Prepare(&prepared, &error)) {
    case ReceiptPrinting::Outcome::NoReceipt:
        m_context.prompter.ShowTips(ReceiptPrinting::NoReceiptText());
        return;
    case ReceiptPrinting::Outcome::VoidReceipt:
        m_context.prompter.ShowError(ReceiptPrinting::VoidReceiptText());
        return;
    case ReceiptPrinting::Outcome::NoTemplate:
        m_context.prompter.ShowTips(ReceiptPrinting::NoTemplateText());
        return;
    case ReceiptPrinting::Outcome::BadTemplate:
        m_context.prompter.ShowError(error);
        return;
    case ReceiptPrinting::Outcome::Prepared:
        break;
    }
    // Counted only when pages really went to a printer, and shown in the list at once.
    const auto counted = [this] {
        // The list is rebuilt only when CountPrint reports success, so the new print count shows
        // at once.
        if (m_printing.CountPrint())
            BindReceiptMain();
    };
    if (isPreview) {
        // The preview receives the counter and calls it itself; this call reports nothing back.
        m_output->Preview(prepared, counted, window());
        return;
    }
    // Printed counts the print and shows the page count, and Failed shows the error. Any other
    // outcome says nothing.
    const Report::PrintOutcome outcome = m_output->Print(prepared, window());
    if (outcome.kind == Report::PrintOutcome::Kind::Printed) {
        counted();
        ShowStatusMessage(this, QStringLiteral("已打印 %1 页").arg(outcome.pages));
    } else if (outcome.kind == Report::PrintOutcome::Kind::Failed)
        m_context.prompter.ShowError(outcome.error);
}

void TfrmList::btnExportClick()
{
    m_loader->finish(); // every row, as the list shows them once loaded
    // The window title serves as the export's base name, and the written file is opened
    // afterwards.
    ExportcxGrid(windowTitle(), tvList, true, m_context.prompter, m_context.desktop, this);
}
