/*
 * Runs the developer window: the text field sits above a list of table names and a result grid.
 * LoadTables fills list and grid from DeveloperConsole::Tables, btnExcuteClick passes the field's
 * text to DeveloperConsole::Run and shows what came back, and m_showingTables says which of the
 * two the grid holds. List and grid clicks act only on the table list: an entry selects its grid
 * row, and a row copies its creation statement into the field.
 */
#include "app/DeveloperFrm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTime>
#include <QVBoxLayout>

// The time source stamps the finish time after each run; the header defaults it to
// QTime::currentTime.
TfrmDeveloper::TfrmDeveloper(const AppContext &context, QWidget *owner, TimeSource now)
    : TfrmBase(owner)
    , m_context(context)
    , m_console(context.db)
    , m_now(std::move(now))
{
    setObjectName(QStringLiteral("frmDeveloper"));
    setWindowTitle(QStringLiteral("开发者维护"));
    QFont designed = font();
    designed.setPixelSize(17);
    setFont(designed);
    resize(1003, 674);
    buildUi();
}

void TfrmDeveloper::buildUi()
{
    lblMsg = new QLabel(QStringLiteral("提示"), this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setStyleSheet(QStringLiteral("color: red"));
    btnRefresh = new QPushButton(QStringLiteral("刷新"), this);
    btnRefresh->setObjectName(QStringLiteral("btnRefresh"));
    btnClean = new QPushButton(QStringLiteral("清空"), this);
    btnClean->setObjectName(QStringLiteral("btnClean"));
    btnExcute = new QPushButton(QStringLiteral("执行"), this);
    btnExcute->setObjectName(QStringLiteral("btnExcute"));
    auto *bar = new QHBoxLayout;
    bar->addWidget(lblMsg, 1);
    bar->addWidget(btnRefresh);
    bar->addWidget(btnClean);
    bar->addWidget(btnExcute);

    splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("splitter"));
    mmSQL = new QPlainTextEdit(splitter);
    mmSQL->setObjectName(QStringLiteral("mmSQL"));
    mmSQL->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmSQL->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmSQL->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *lower = new QWidget(splitter);
    tv = new QListWidget(lower);
    tv->setObjectName(QStringLiteral("tv"));
    tv->setFixedWidth(150);
    sg = new QTableWidget(lower);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setSelectionBehavior(QAbstractItemView::SelectRows);
    sg->setSelectionMode(QAbstractItemView::SingleSelection);
    sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg->verticalHeader()->setDefaultSectionSize(30);
    sg->verticalHeader()->hide();
    auto *lowerLayout = new QHBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(tv);
    lowerLayout->addWidget(sg, 1);
    splitter->addWidget(mmSQL);
    splitter->addWidget(lower);
    // Starts with 150 pixels for the text and 480 for the lower part; the stretch factor gives any
    // later growth to the lower part.
    splitter->setSizes({150, 480});
    splitter->setStretchFactor(1, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(splitter, 1);

    connect(btnRefresh, &QPushButton::clicked, this, &TfrmDeveloper::LoadTables);
    connect(btnClean, &QPushButton::clicked, mmSQL, &QPlainTextEdit::clear);
    connect(btnExcute, &QPushButton::clicked, this, &TfrmDeveloper::btnExcuteClick);
    // Both signals lead to tvClick: itemClicked covers a click on the entry that is already
    // current, which changes no row, and currentRowChanged covers keyboard moves, with its row
    // argument dropped.
    connect(tv, &QListWidget::itemClicked, this, &TfrmDeveloper::tvClick);
    connect(tv, &QListWidget::currentRowChanged, this, &TfrmDeveloper::tvClick);
    connect(sg, &QTableWidget::cellClicked, this, [this](int row, int) { sgClickCell(row); });
}

void TfrmDeveloper::FormShow()
{
    LoadTables();
}

void TfrmDeveloper::showRows(const QueryResult &rows)
{
    // Every cell gets an item, which LoadTables relies on when it colours them.
    sg->clear();
    sg->setColumnCount(rows.fieldCount());
    sg->setRowCount(rows.recordCount());
    sg->setHorizontalHeaderLabels(rows.fieldNames());
    for (int c = 0; c < rows.fieldCount(); ++c)
        sg->setColumnWidth(c, c == 0 ? 200 : 150);
    for (int r = 0; r < rows.recordCount(); ++r) {
        for (int c = 0; c < rows.fieldCount(); ++c)
            sg->setItem(r, c, new QTableWidgetItem(rows.text(r, c)));
    }
}

void TfrmDeveloper::LoadTables()
{
    const QueryResult tables = m_console.Tables();
    tv->clear();
    showRows(tables);
    m_showingTables = true;
    // Rows whose name is not empty are tinted with the tool-tip colour; a row with an empty name
    // still gets an empty list entry but keeps its background.
    const QColor named = palette().color(QPalette::ToolTipBase);
    for (int r = 0; r < tables.recordCount(); ++r) {
        tv->addItem(tables.text(r, 0));
        if (tables.text(r, 0).isEmpty())
            continue;
        for (int c = 0; c < tables.fieldCount(); ++c)
            sg->item(r, c)->setBackground(named);
    }
}

void TfrmDeveloper::tvClick()
{
    // Selects the grid row whose first cell equals the chosen name; with several equal names the
    // last one stays selected, since selection is single.
    const QListWidgetItem *entry = tv->currentItem();
    if (entry == nullptr || !m_showingTables)
        return;
    for (int r = 0; r < sg->rowCount(); ++r) {
        if (sg->item(r, 0) != nullptr && sg->item(r, 0)->text() == entry->text())
            sg->selectRow(r);
    }
}

void TfrmDeveloper::sgClickCell(int row)
{
    // Column 1 is the "sql" column of Tables; its text replaces whatever is in the field.
    if (!m_showingTables || sg->columnCount() < 2 || sg->item(row, 1) == nullptr)
        return;
    mmSQL->setPlainText(sg->item(row, 1)->text());
}

void TfrmDeveloper::btnExcuteClick()
{
    DeveloperConsole::Outcome outcome = m_console.Run(mmSQL->toPlainText());
    // For example a run ending at 14:05:09 gives "执行结束 14:05:09"; an Executed outcome then adds
    // "，" and the ChangedText of its row count.
    const QString finished = QStringLiteral("执行结束 ") + m_now().toString(QStringLiteral("HH:mm:ss"));
    if (outcome.kind == DeveloperConsole::Outcome::Kind::Rows) {
        showRows(outcome.rows);
        // Cleared so that clicks on the query's rows no longer copy column 1 into the field.
        m_showingTables = false;
        lblMsg->setText(finished);
        return;
    }
    // The rows of an earlier SELECT (or the table list) no longer show what is in the database.
    showRows(QueryResult());
    m_showingTables = false;
    // Failed and RolledBack show only the finish time in the label.
    if (outcome.kind == DeveloperConsole::Outcome::Kind::Executed)
        lblMsg->setText(finished + QStringLiteral("，") + DeveloperConsole::ChangedText(outcome.changed));
    else
        lblMsg->setText(finished);
}
