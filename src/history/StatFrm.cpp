/*
 * Receipt statistics window: a panel of filters, each a check box that enables its inputs, a
 * receipt grid with guest rows as detail, a summary panel beside it, export, and the day close
 * report. m_checks and m_inputs are both indexed by the ReceiptStatistics filter number, which
 * FilterCheckClick, FormCreate and btnStatClick rely on; each check box's state is kept in the ini
 * file. A statistics run reads the inputs and builds one statement with its bound values. It binds
 * the grid to that statement and hands the same statement and values to ReceiptSummary::Compute,
 * so grid and panel describe the same receipts.
 */
#include "history/StatFrm.h"

#include "custom/TranslateFrm.h"

#include "history/DayClose.h"
#include "history/GridHelpers.h"
#include "history/ListFrm.h"
#include "history/StatSummaryPanel.h"
#include "platform/grid/DataGridView.h"
#include "platform/prompt/Prompter.h"
#include "platform/widgets/CheckComboBox.h"
#include "platform/widgets/NamedWidgets.h"
#include "platform/widgets/OneTabStop.h"
#include "platform/widgets/SelectionLists.h"
#include "storage/ADOHelper.h"
#include "storage/AppState.h"
#include "storage/ConfigKeys.h"
#include "storage/IniHelper.h"
#include "storage/RegionalFormats.h"
#include "storage/Schema.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// The view name under which the guest columns' layout is saved and loaded, by the popup menu and
// by FormShow alike.
const QString kDetailViewName = QStringLiteral("tvStat_ReceiptDetail");
}

using Stat = ReceiptStatistics;

// The designed guest columns; FormShow translates captions from these each time, never from
// already translated ones.
QList<GridColumn> TfrmStat::DetailColumns()
{
    using K = GridColumn::Kind;
    return MakeGridColumns({
        {"序号", "Index", 64, K::Number},
        {"年龄段", "Years", 120, K::Text},
        {"游客姓名", "Name", 120, K::Text},
        {"联系电话", "Phone", 120, K::Text},
        {"身份证号", "IDCard", 120, K::Text},
        {"备注", "Remark", 200, K::Text},
    });
}

// m_screenOutput receives m_printService, so that member must be declared before it to be built
// first. m_output points at m_screenOutput. FormCreate runs last because it needs the widgets
// buildUi made.
TfrmStat::TfrmStat(const AppContext &context, QWidget *owner)
    : TfrmBase(owner)
    , m_context(context)
    , m_screenOutput(m_printService, context.prompter)
    , m_output(&m_screenOutput)
    , m_detailColumns(DetailColumns())
{
    setObjectName(QStringLiteral("frmStat"));
    setWindowTitle(QStringLiteral("单据统计"));
    buildUi();
    buildPopupMenu();
    resize(1280, 720);
    FormCreate();
}

void TfrmStat::buildUi()
{
    // Stores each check box at its filter number; at() throws for a number outside m_checks.
    const auto check = [this](int filter, const char *name, const QString &caption) {
        auto *box = new QCheckBox(caption, this);
        box->setObjectName(QString::fromLatin1(name));
        m_checks.at(static_cast<size_t>(filter)) = box;
        return box;
    };
    const auto datePicker = [this](const char *name) {
        auto *picker = new QDateEdit(QDate::currentDate(), this);
        picker->setObjectName(QString::fromLatin1(name));
        picker->setDisplayFormat(RegionalFormats::Date);
        picker->setCalendarPopup(true);
        KeepOneTabStop(picker);
        return picker;
    };
    const auto editableList = [this](const char *name) {
        auto *box = new QComboBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setEditable(true);
        // Typed text stays out of the list and is read through currentText as the filter value.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumWidth(160);
        return box;
    };

    check(Stat::ReceiptDate, "chkReceiptDate", QStringLiteral("开单日期"));
    dtpBegin = datePicker("dtpBegin");
    dtpEnd = datePicker("dtpEnd");
    check(Stat::Destination, "chkDestination", QStringLiteral("旅游线路"));
    cbbDestination = editableList("cbbDestination");
    check(Stat::StartDate, "chkStartDate", QStringLiteral("出发日期"));
    dtpStartDate = datePicker("dtpStartDate");

    check(Stat::ReceiptNO, "chkReceiptNO", QStringLiteral("单据编号"));
    edtReceiptNO = new QLineEdit(this);
    edtReceiptNO->setObjectName(QStringLiteral("edtReceiptNO"));
    check(Stat::Grouptype, "chkGrouptype", QStringLiteral("组团方式"));
    chkJoinGroup = new QCheckBox(StoredText::GroupTypeJoin, this);
    chkJoinGroup->setObjectName(QStringLiteral("chkJoinGroup"));
    // Join starts checked and Own not; GroupTypeClick then keeps each one opposite the other.
    chkJoinGroup->setChecked(true);
    chkOwnGroup = new QCheckBox(StoredText::GroupTypeOwn, this);
    chkOwnGroup->setObjectName(QStringLiteral("chkOwnGroup"));
    check(Stat::Paytype, "chkPaytype", QStringLiteral("收款方式"));
    cbbPaytype = new CheckComboBox(this);
    cbbPaytype->setObjectName(QStringLiteral("cbbPaytype"));
    cbbPaytype->setMinimumWidth(160);

    check(Stat::Creator, "chkCreator", QStringLiteral("开单人"));
    cbbCreator = editableList("cbbCreator");
    check(Stat::Remark, "chkRemark", QStringLiteral("收据备注"));
    cbbRemark = editableList("cbbRemark");
    check(Stat::Status, "chkStatus", QStringLiteral("状态"));
    cbbStatus = new QComboBox(this);
    cbbStatus->setObjectName(QStringLiteral("cbbStatus"));
    cbbStatus->addItems(Stat::StatusEntries());

    // The inputs each check box enables or disables; the date filter governs both pickers of the
    // range.
    m_inputs[Stat::ReceiptDate] = {dtpBegin, dtpEnd};
    m_inputs[Stat::ReceiptNO] = {edtReceiptNO};
    m_inputs[Stat::Destination] = {cbbDestination};
    m_inputs[Stat::StartDate] = {dtpStartDate};
    m_inputs[Stat::Grouptype] = {chkJoinGroup, chkOwnGroup};
    m_inputs[Stat::Paytype] = {cbbPaytype};
    m_inputs[Stat::Creator] = {cbbCreator};
    m_inputs[Stat::Remark] = {cbbRemark};
    m_inputs[Stat::Status] = {cbbStatus};

    btnStat = new QPushButton(QStringLiteral("统计"), this);
    btnStat->setObjectName(QStringLiteral("btnStat"));
    btnExport = new QPushButton(QStringLiteral("导出"), this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    dtpCloseDay = datePicker("dtpCloseDay");
    btnDayClose = new QToolButton(this);
    btnDayClose->setObjectName(QStringLiteral("btnDayClose"));
    btnDayClose->setText(QStringLiteral("日结"));
    // A click on the button itself previews (see its clicked connection); the arrow opens the menu
    // with preview and print.
    btnDayClose->setPopupMode(QToolButton::MenuButtonPopup);
    auto *dayCloseMenu = new QMenu(btnDayClose);
    QAction *preview = dayCloseMenu->addAction(QStringLiteral("预览"));
    preview->setObjectName(QStringLiteral("miDayClosePreview"));
    QAction *print = dayCloseMenu->addAction(QStringLiteral("打印"));
    print->setObjectName(QStringLiteral("miDayClosePrint"));
    btnDayClose->setMenu(dayCloseMenu);

    // Three columns of filters: each row is a check box and its input.
    auto *filters = new QGridLayout;
    filters->setHorizontalSpacing(8);
    const auto pair = [](QWidget *first, QWidget *second) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(first);
        row->addWidget(second);
        return row;
    };
    filters->addWidget(m_checks[Stat::ReceiptDate], 0, 0);
    filters->addLayout(pair(dtpBegin, dtpEnd), 0, 1);
    filters->addWidget(m_checks[Stat::Destination], 1, 0);
    filters->addWidget(cbbDestination, 1, 1);
    filters->addWidget(m_checks[Stat::StartDate], 2, 0);
    filters->addWidget(dtpStartDate, 2, 1);
    filters->addWidget(m_checks[Stat::ReceiptNO], 0, 2);
    filters->addWidget(edtReceiptNO, 0, 3);
    filters->addWidget(m_checks[Stat::Grouptype], 1, 2);
    filters->addLayout(pair(chkJoinGroup, chkOwnGroup), 1, 3);
    filters->addWidget(m_checks[Stat::Paytype], 2, 2);
    filters->addWidget(cbbPaytype, 2, 3);
    filters->addWidget(m_checks[Stat::Creator], 0, 4);
    filters->addWidget(cbbCreator, 0, 5);
    filters->addWidget(m_checks[Stat::Remark], 1, 4);
    filters->addWidget(cbbRemark, 1, 5);
    filters->addWidget(m_checks[Stat::Status], 2, 4);
    filters->addWidget(cbbStatus, 2, 5);

    auto *buttons = new QGridLayout;
    buttons->addWidget(btnStat, 0, 0);
    buttons->addWidget(btnExport, 1, 0);
    buttons->addWidget(dtpCloseDay, 2, 0);
    buttons->addWidget(btnDayClose, 2, 1);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setWordWrap(true);
    lblMsg->setStyleSheet(QStringLiteral("color: red"));
    // Its text is the program's own message, never an interface text.
    KeepDesignedText(lblMsg);

    auto *panel = new QHBoxLayout;
    panel->addLayout(filters);
    panel->addStretch();
    panel->addLayout(buttons);

    tvStat_ReceiptMain = new DataGridView(this);
    tvStat_ReceiptMain->setViewName(QStringLiteral("tvStat_ReceiptMain"));
    tvStat_ReceiptMain->setColumns(TfrmList::ListColumns());
    tvStat_ReceiptMain->setKeyField(QStringLiteral("ReceiptNO"));
    tvStat_ReceiptMain->setRowHeight(35);
    tvStat_ReceiptMain->setFindPanelPosition(DataGridView::FindPanelPosition::Bottom);
    // Looked up once after the columns are set; the provider colours only the status cell, and an
    // invalid QColor leaves other cells their default colour.
    const int statusColumn = tvStat_ReceiptMain->model()->columnOfField(QStringLiteral("Status"));
    tvStat_ReceiptMain->model()->setColorProvider([grid = tvStat_ReceiptMain, statusColumn](int dataRow, int column) {
        return column == statusColumn ? VoidRowColor(grid, dataRow) : QColor();
    });

    m_summaryPanel = new StatSummaryPanel(this);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("splStat"));
    split->addWidget(tvStat_ReceiptMain);
    split->addWidget(m_summaryPanel);
    // The grid takes three parts of extra width and the summary one, starting at 900 and 360
    // pixels.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setSizes({900, 360});

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(panel);
    layout->addWidget(lblMsg);
    layout->addWidget(split, 1);

    // Each lambda captures its own filter number by value.
    for (int filter = 0; filter < Stat::FilterCount; ++filter)
        connect(m_checks.at(static_cast<size_t>(filter)), &QCheckBox::clicked, this,
                [this, filter] { FilterCheckClick(filter); });
    connect(chkJoinGroup, &QCheckBox::clicked, this, [this] { GroupTypeClick(chkJoinGroup); });
    connect(chkOwnGroup, &QCheckBox::clicked, this, [this] { GroupTypeClick(chkOwnGroup); });
    connect(btnStat, &QPushButton::clicked, this, &TfrmStat::btnStatClick);
    connect(btnExport, &QPushButton::clicked, this, &TfrmStat::btnExportClick);
    connect(btnDayClose, &QToolButton::clicked, this, [this] { PrintDayClose(true); });
    connect(preview, &QAction::triggered, this, [this] { PrintDayClose(true); });
    connect(print, &QAction::triggered, this, [this] { PrintDayClose(false); });
    // The row menu pops up at the point the grid hands over.
    connect(tvStat_ReceiptMain, &DataGridView::rowMenuRequested, this, [this](const QPoint &at) { pmStat->popup(at); });
}

void TfrmStat::buildPopupMenu()
{
    pmStat = new QMenu(this);
    pmStat->setObjectName(QStringLiteral("pmStat"));
    auto add = [this](const char *name, const QString &caption, auto handler) {
        AddNamedAction(pmStat, name, caption, this, std::move(handler));
    };
    add("miExpand", QStringLiteral("展开节点"), [this] { tvStat_ReceiptMain->expandAll(); });
    add("miCollapse", QStringLiteral("收拢节点"), [this] { tvStat_ReceiptMain->collapseAll(); });
    pmStat->addSeparator();
    // Saves both the receipt grid's layout and the guest columns under kDetailViewName.
    add("miSaveStyle", QStringLiteral("保存显示格式"), [this] {
        SavecxGridStyle(m_context.paths, {tvStat_ReceiptMain});
        SaveDetailStyle(m_context.paths, kDetailViewName, m_detailColumns);
    });
    add("miLoadStyle", QStringLiteral("恢复显示格式"), [this] {
        LoadcxGridStyle(m_context.paths, {tvStat_ReceiptMain});
        // Loads into m_detailColumns, which btnStatClick passes to the grid through setDetail.
        LoadDetailStyle(m_context.paths, kDetailViewName, &m_detailColumns);
    });
    add("miDeleteStyles", QStringLiteral("删除全部格式"),
        [this] { DeleteAllcxGridStyle(m_context.paths, m_context.db); });
}

void TfrmStat::FormCreate()
{
    const QDate today = QDate::currentDate();
    // The receipt date range starts on the first of the current month and ends today.
    dtpBegin->setDate(QDate(today.year(), today.month(), 1));
    dtpEnd->setDate(today);
    for (int filter = 0; filter < Stat::FilterCount; ++filter) {
        QCheckBox *box = m_checks.at(static_cast<size_t>(filter));
        // Each filter's stored state, on when never stored.
        const bool on = m_context.ini.ReadIniBool(ConfigKey::Section, Stat::FilterKey(filter), true, kConfigFileName);
        // Boxes start unchecked, so a stored on state is a change: FilterCheckClick then enables
        // the inputs and writes the state back. An unchanged box only has its inputs set to match.
        const bool changed = box->isChecked() != on;
        box->setChecked(on);
        if (changed)
            FilterCheckClick(filter);
        else
            for (QWidget *input : m_inputs.at(static_cast<size_t>(filter)))
                input->setEnabled(on);
        // The route list is filled once here, unlike the lists FormShow refills each time.
        if (filter == Stat::Destination)
            FillComboBox(m_context.db, Table::Tours, cbbDestination, QStringLiteral("Destination"));
        if (filter == Stat::StartDate)
            dtpStartDate->setDate(today);
    }
    dtpCloseDay->setDate(today);
}

void TfrmStat::FormShow()
{
    // Clerks, payment methods and remarks are read again at each showing, so entries added
    // elsewhere appear.
    FillComboBox(m_context.db, Table::User, cbbCreator, QStringLiteral("RealName"));
    FillCheckComboBox(m_context.db, Table::Paytype, cbbPaytype);
    FillComboBox(m_context.db, Table::Remark, cbbRemark);
    LoadcxGridStyle(m_context.paths, {tvStat_ReceiptMain});
    LoadDetailStyle(m_context.paths, kDetailViewName, &m_detailColumns);
    // The guest rows' captions follow the interface texts too, from their designed wording each time.
    const QList<InterfaceTexts::Pair> pairs = InterfaceTexts(m_context.db).Pairs();
    ApplyInterfaceTexts(pairs, this, {tvStat_ReceiptMain});
    const QList<GridColumn> designed = DetailColumns();
    // Matched by field, so a saved layout with another column order still gets each translated
    // caption; a field absent from the design keeps its caption.
    for (GridColumn &column : m_detailColumns) {
        for (const GridColumn &original : designed) {
            if (original.field == column.field)
                column.caption = InterfaceTexts::Translate(pairs, original.caption);
        }
    }
}

void TfrmStat::FilterCheckClick(int filter)
{
    // Enables the inputs to match and stores the state at once, so the window reopens with the
    // same filters.
    const bool on = m_checks.at(static_cast<size_t>(filter))->isChecked();
    for (QWidget *input : m_inputs.at(static_cast<size_t>(filter)))
        input->setEnabled(on);
    m_context.ini.WriteIniBool(ConfigKey::Section, Stat::FilterKey(filter), on, kConfigFileName);
}

void TfrmStat::GroupTypeClick(QCheckBox *clicked)
{
    // Sets the other box to the opposite of the clicked one: unchecking Join checks Own, checking
    // Join unchecks Own.
    QCheckBox *other = clicked == chkJoinGroup ? chkOwnGroup : chkJoinGroup;
    other->setChecked(!clicked->isChecked());
}

Stat::Inputs TfrmStat::ReadInputs() const
{
    // Every input is read whatever its check box says; the switches built in btnStatClick decide
    // which values the statement uses.
    Stat::Inputs inputs;
    inputs.begin = dtpBegin->date();
    inputs.end = dtpEnd->date();
    inputs.receiptNo = edtReceiptNO->text();
    inputs.destination = cbbDestination->currentText();
    inputs.startDate = dtpStartDate->date();
    inputs.joinGroup = chkJoinGroup->isChecked();
    // The captions as the boxes show them now, interface texts applied.
    inputs.joinGroupCaption = chkJoinGroup->text();
    inputs.ownGroupCaption = chkOwnGroup->text();
    // The text the box shows: "请选择" when nothing is ticked, as receipts saved without a method hold.
    inputs.paytype = cbbPaytype->checkedText().isEmpty() ? CheckComboBox::placeholderText() : cbbPaytype->checkedText();
    inputs.creator = cbbCreator->currentText();
    inputs.remark = cbbRemark->currentText();
    inputs.status = cbbStatus->currentText();
    return inputs;
}

void TfrmStat::btnStatClick()
{
    const Stat::Values values = Stat::Collect(ReadInputs());
    // Remember stores the collected values in the application state before the statement is built.
    Stat::Remember(values, m_context.state);
    Stat::Switches on{};
    for (int filter = 0; filter < Stat::FilterCount; ++filter)
        on.at(static_cast<size_t>(filter)) = m_checks.at(static_cast<size_t>(filter))->isChecked();
    SqlArgs args;
    // Statement fills args with the values its placeholders bind, in order.
    const QString sql = Stat::Statement(on, values, &args);

    // The grid is bound to the same statement and values the summary uses below.
    BindcxGrid(m_context.db, tvStat_ReceiptMain, sql, args);
    QueryResult guests;
    m_context.db.GetQuery(guests, Stat::DetailStatement());
    // The guest rows are attached to grid rows by equal ReceiptNO, with the current
    // m_detailColumns.
    tvStat_ReceiptMain->setDetail(std::move(guests), QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptNO"),
                                  m_detailColumns);

    // A failed summary shows empty figures rather than the previous run's or a partly filled
    // result.
    if (!ReceiptSummary::Compute(m_context.db, sql, args, &m_summary))
        m_summary = ReceiptSummary::Result();
    m_summaryPanel->setSummary(m_summary);

    // Captions in filter order, for the message naming what found nothing; a run with rows clears
    // the message.
    QStringList captions;
    for (QCheckBox *box : m_checks)
        captions.append(box->text());
    lblMsg->setText(tvStat_ReceiptMain->model()->sourceRowCount() == 0 ? Stat::NothingFoundText(on, values, captions)
                                                                       : QString());
}

void TfrmStat::btnExportClick()
{
    ExportcxGrid(btnExport->text(), tvStat_ReceiptMain, true, m_context.prompter, m_context.desktop, this);
}

void TfrmStat::PrintDayClose(bool isPreview)
{
    Report::PreparedReport prepared;
    QString error;
    // The PDF name follows the chosen day and is set before preparing, so this report's output
    // uses it.
    m_screenOutput.setPdfFileName(DayClose::PdfFileName(dtpCloseDay->date()));
    switch (DayClose::Prepare(m_context.db, m_context.paths, dtpCloseDay->date(), QDateTime::currentDateTime(),
                              &prepared, &error)) {
    case DayClose::Outcome::NoTemplate:
        m_context.prompter.ShowTips(DayClose::NoTemplateText());
        return;
    case DayClose::Outcome::BadTemplate:
        m_context.prompter.ShowError(error);
        return;
    case DayClose::Outcome::QueryFailed:
        return; // already reported by the database access
    case DayClose::Outcome::Prepared:
        break;
    }
    // Only a prepared report reaches the output; isPreview chooses between preview and print.
    m_output->PreviewOrPrint(prepared, isPreview, m_context.prompter, this);
}
