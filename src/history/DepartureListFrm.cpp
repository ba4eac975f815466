/*
 * Builds the departure-list window: a route box filled from the tours table, a departure date, and
 * buttons to query, preview, print and export. A query loads a DepartureList::Result into m_result
 * and shows its rows and totals. Preview, print and export work from that stored result, and
 * refuse until a query has succeeded, so they output what the grid shows without reading the
 * database again. Open registers the window's factory once and lets the registry show it.
 */
#include "history/DepartureListFrm.h"

#include "custom/TranslateFrm.h"
#include "history/GridHelpers.h"
#include "platform/grid/DataGridView.h"
#include "platform/prompt/Prompter.h"
#include "platform/widgets/SelectionLists.h"
#include "platform/widgets/WindowRegistry.h"
#include "storage/RegionalFormats.h"
#include "storage/Schema.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QList<GridColumn> TfrmDepartureList::Columns()
{
    using K = GridColumn::Kind;
    QList<GridColumn> columns = MakeGridColumns(
        {
            {"序号", "Seq", 60, K::Number},
            {"游客姓名", "Name", 110, K::Text},
            {"年龄段", "Years", 80, K::Text},
            {"联系电话", "Phone", 120, K::Text},
            {"身份证号", "IDCard", 170, K::Text},
            {"乘车地点", "Bus", 140, K::Text},
            {"单据编号", "ReceiptNO", 140, K::Text},
            {"实收金额", "RealTotal", 110, K::Money},
            {"主游客", "Lead", 70, K::Text},
        },
        QStringLiteral("RealTotal"));
    return columns;
}

// PrintList goes through m_output, which starts out pointing at this window's own screen output.
TfrmDepartureList::TfrmDepartureList(const AppContext &context, QWidget *owner)
    : TfrmBase(owner)
    , m_context(context)
    , m_screenOutput(m_printService, context.prompter)
    , m_output(&m_screenOutput)
{
    setObjectName(QStringLiteral("frmDepartureList"));
    setWindowTitle(QStringLiteral("出团名单"));
    buildUi();
    resize(1100, 640);
}

TfrmDepartureList *TfrmDepartureList::Open(WindowRegistry &windows, const AppContext &context)
{
    // The factory is registered once and builds the window from its own copy of the context.
    // qobject_cast yields null if the registered window is of another class.
    if (!windows.IsRegistered(WindowName)) {
        windows.Register(WindowName, [context](QWidget *owner) { return new TfrmDepartureList(context, owner); });
    }
    return qobject_cast<TfrmDepartureList *>(windows.Show(WindowName));
}

void TfrmDepartureList::buildUi()
{
    auto *lblDestination = new QLabel(QStringLiteral("旅游线路"), this);
    lblDestination->setObjectName(QStringLiteral("lblDestination"));
    cbbDestination = new QComboBox(this);
    cbbDestination->setObjectName(QStringLiteral("cbbDestination"));
    // Editable with NoInsert: any route can be typed, but typing never adds it to the list.
    cbbDestination->setEditable(true);
    cbbDestination->setInsertPolicy(QComboBox::NoInsert);
    cbbDestination->setMinimumWidth(220);
    lblDestination->setBuddy(cbbDestination);
    auto *lblStartDate = new QLabel(QStringLiteral("出发日期"), this);
    lblStartDate->setObjectName(QStringLiteral("lblStartDate"));
    dtpStartDate = new QDateEdit(QDate::currentDate(), this);
    dtpStartDate->setObjectName(QStringLiteral("dtpStartDate"));
    dtpStartDate->setDisplayFormat(RegionalFormats::Date);
    dtpStartDate->setCalendarPopup(true);
    lblStartDate->setBuddy(dtpStartDate);

    const auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    btnQuery = button("btnQuery", QStringLiteral("查询"));
    btnQuery->setDefault(true); // Enter in the route box lists
    btnPreview = button("btnPreview", QStringLiteral("预览"));
    btnPrint = button("btnPrint", QStringLiteral("打印"));
    btnExport = button("btnExport", QStringLiteral("导出"));

    auto *top = new QHBoxLayout;
    top->addWidget(lblDestination);
    top->addWidget(cbbDestination);
    top->addSpacing(12);
    top->addWidget(lblStartDate);
    top->addWidget(dtpStartDate);
    top->addSpacing(12);
    top->addWidget(btnQuery);
    top->addStretch();
    top->addWidget(btnPreview);
    top->addWidget(btnPrint);
    top->addWidget(btnExport);

    lblTotals = new QLabel(this);
    lblTotals->setObjectName(QStringLiteral("lblTotals"));
    lblTotals->setWordWrap(true);
    KeepDesignedText(lblTotals); // the program's own figures

    tvDeparture = new DataGridView(this);
    tvDeparture->setViewName(QStringLiteral("tvDeparture"));
    tvDeparture->setColumns(Columns());
    // Seq is unique down the list, so it serves as the grid's row key.
    tvDeparture->setKeyField(QStringLiteral("Seq"));
    tvDeparture->setRowHeight(30);
    tvDeparture->setFindPanelPosition(DataGridView::FindPanelPosition::Bottom);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lblTotals);
    layout->addWidget(tvDeparture, 1);

    setTabOrder(cbbDestination, dtpStartDate);
    setTabOrder(dtpStartDate, btnQuery);

    connect(btnQuery, &QPushButton::clicked, this, &TfrmDepartureList::btnQueryClick);
    connect(btnPreview, &QPushButton::clicked, this, [this] { PrintList(true); });
    connect(btnPrint, &QPushButton::clicked, this, [this] { PrintList(false); });
    connect(btnExport, &QPushButton::clicked, this, &TfrmDepartureList::btnExportClick);
}

void TfrmDepartureList::FormShow()
{
    // The typed text is saved because FillComboBox refills the list on each showing; a route typed
    // before the window was hidden is put back.
    const QString typed = cbbDestination->currentText();
    FillComboBox(m_context.db, Table::Tours, cbbDestination, QStringLiteral("Destination"));
    if (!typed.isEmpty())
        cbbDestination->setCurrentText(typed);
    LoadcxGridStyle(m_context.paths, {tvDeparture});
    TranslateForm(m_context.db, this, {tvDeparture});
    cbbDestination->setFocus();
}

void TfrmDepartureList::btnQueryClick()
{
    // Load gets the untrimmed text and trims it itself, for the query and for m_result.route.
    if (!DepartureList::Load(m_context.db, cbbDestination->currentText(), dtpStartDate->date(), &m_result)) {
        // On failure the result, grid and totals are all cleared and m_loaded is reset, so
        // preview, print and export cannot use a previous route's list.
        m_result = DepartureList::Result();
        m_loaded = false;
        tvDeparture->clearRows();
        lblTotals->clear();
        return; // reported by the database access
    }
    m_loaded = true;
    tvDeparture->setRows(DepartureList::Rows(m_result));
    lblTotals->setText(DepartureList::TotalsText(m_result.totals));
    // Red when any count disagrees. The empty style sheet restores the default colour after a
    // later query that matches.
    lblTotals->setStyleSheet(m_result.totals.mismatch() ? QStringLiteral("color: red") : QString());
}

void TfrmDepartureList::btnExportClick()
{
    if (!m_loaded) {
        m_context.prompter.ShowTips(QStringLiteral("请先查询出团名单"));
        return;
    }
    // A route may hold characters no file name can.
    QString route = m_result.route;
    for (const QChar c : QStringLiteral("/\\:*?\"<>|"))
        route.replace(c, QLatin1Char('_'));
    ExportcxGrid(QStringLiteral("出团名单_%1_%2").arg(route, RegionalFormats::DateText(m_result.day)), tvDeparture,
                 true, m_context.prompter, m_context.desktop, this);
}

void TfrmDepartureList::PrintList(bool isPreview)
{
    if (!m_loaded) {
        m_context.prompter.ShowTips(QStringLiteral("请先查询出团名单"));
        return;
    }
    Report::PreparedReport prepared;
    QString error;
    // The print time is taken at the moment of printing and goes only into the header row.
    switch (DepartureList::Prepare(m_context.db, m_context.paths, m_result, QDateTime::currentDateTime(), &prepared,
                                   &error)) {
    // A missing template is a tip; a template that cannot be used shows the reader's error.
    case DepartureList::Outcome::NoTemplate:
        m_context.prompter.ShowTips(DepartureList::NoTemplateText());
        return;
    case DepartureList::Outcome::BadTemplate:
        m_context.prompter.ShowError(error);
        return;
    case DepartureList::Outcome::Prepared:
        break;
    }
    // isPreview chooses between opening the preview and printing directly.
    m_output->PreviewOrPrint(prepared, isPreview, m_context.prompter, this);
}
