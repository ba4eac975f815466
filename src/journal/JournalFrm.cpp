/*
 * Shows the journal to administrators as a filtered grid and checks its hash chain on demand. The
 * filter controls are read into a JournalQuery::Filter, which ListStatement turns into a bound
 * statement for the GridLoader that fills tvJournal. Verifying runs JournalVerifier on its own
 * named connection plus the spare one and keeps the result. It also shares the first bad row
 * number with the grid's color provider through m_badSeq, so that row is drawn red and focused on
 * later queries. Each action checks the administrator right again first.
 */
#include "journal/JournalFrm.h"

#include "custom/TranslateFrm.h"
#include "history/GridHelpers.h"
#include "history/GridLoader.h"
#include "journal/JournalEvent.h"
#include "platform/grid/DataGridView.h"
#include "platform/prompt/Prompter.h"
#include "platform/widgets/NamedWidgets.h"
#include "platform/widgets/WindowRegistry.h"
#include "storage/ADOHelper.h"
#include "storage/AppState.h"
#include "storage/RegionalFormats.h"
#include "users/Permissions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

// The field names match the columns ListStatement selects. Seq is also the grid's key field, which
// focusKey and the red highlight use to find rows.
QList<GridColumn> TfrmJournal::Columns()
{
    using K = GridColumn::Kind;
    return MakeGridColumns({
        {"序号", "Seq", 70, K::Number},
        {"时间", "EventTime", 160, K::Text},
        {"用户", "UserName", 100, K::Text},
        {"电脑", "Desk", 120, K::Text},
        {"事件", "Event", 110, K::Text},
        {"单据编号", "ReceiptNO", 130, K::Text},
        {"详细内容", "Details", 420, K::Text},
    });
}

TfrmJournal::TfrmJournal(const AppContext &context, QWidget *owner)
    : TfrmBase(owner)
    , m_context(context)
{
    setObjectName(QStringLiteral("frmJournal"));
    setWindowTitle(QStringLiteral("操作日志"));
    // The user box is left empty here; FormShow fills it each time the window is shown.
    buildUi();
    resize(1180, 660);
}

// The rights check comes before registration, so a refused user never creates the window. The
// factory captures this call's context by value and is registered only once, so later calls reuse
// the first context. qobject_cast yields null if the registry shows anything else under this name.
TfrmJournal *TfrmJournal::Open(WindowRegistry &windows, const AppContext &context)
{
    if (!Permissions::IsAdministrator(context.state.CurrentUser)) {
        context.prompter.ShowTips(JournalQuery::RefusedText());
        return nullptr;
    }
    if (!windows.IsRegistered(WindowName))
        windows.Register(WindowName, [context](QWidget *owner) { return new TfrmJournal(context, owner); });
    return qobject_cast<TfrmJournal *>(windows.Show(WindowName));
}

TfrmJournal *TfrmJournal::OpenForReceipt(WindowRegistry &windows, const AppContext &context, const QString &receiptNo)
{
    // Open has already told a refused user why, so a null window is passed on without showing the
    // receipt.
    TfrmJournal *window = Open(windows, context);
    if (window != nullptr)
        window->ShowReceipt(receiptNo);
    return window;
}

void TfrmJournal::buildUi()
{
    chkDate = MakeNamed<QCheckBox>("chkDate", QStringLiteral("日期"), this);
    dtpBegin = MakeNamed<QDateEdit>("dtpBegin", QDate::currentDate(), this);
    dtpEnd = MakeNamed<QDateEdit>("dtpEnd", QDate::currentDate(), this);
    for (QDateEdit *edit : {dtpBegin, dtpEnd}) {
        edit->setDisplayFormat(RegionalFormats::Date);
        edit->setCalendarPopup(true);
        // Disabled to match the unchecked date box; the toggled handler below enables both edits
        // together.
        edit->setEnabled(false);
    }
    auto *lblTo = MakeNamed<QLabel>("lblTo", QStringLiteral("至"), this);
    auto *lblUser = MakeNamed<QLabel>("lblUser", QStringLiteral("用户"), this);
    cbbUser = MakeNamed<QComboBox>("cbbUser", this);
    cbbUser->setMinimumWidth(110);
    lblUser->setBuddy(cbbUser);
    auto *lblEvent = MakeNamed<QLabel>("lblEvent", QStringLiteral("事件"), this);
    cbbEvent = MakeNamed<QComboBox>("cbbEvent", this);
    // The all-events entry must stay at index 0. CurrentFilter treats index 0 as no event filter,
    // and ShowReceipt selects it to clear the filter.
    cbbEvent->addItem(JournalQuery::AllEventsText());
    cbbEvent->addItems(JournalEvent::All());
    lblEvent->setBuddy(cbbEvent);
    auto *lblReceiptNo = MakeNamed<QLabel>("lblReceiptNo", QStringLiteral("单据编号"), this);
    edtReceiptNo = MakeNamed<QLineEdit>("edtReceiptNo", this);
    edtReceiptNo->setClearButtonEnabled(true);
    lblReceiptNo->setBuddy(edtReceiptNo);

    const auto button = [this](const char *name, const QString &caption) {
        auto *b = MakeNamed<QPushButton>(name, caption, this);
        // No button becomes default when it takes focus, so Enter stays with btnQuery.
        b->setAutoDefault(false);
        return b;
    };
    btnQuery = button("btnQuery", QStringLiteral("查询"));
    btnQuery->setDefault(true); // Enter in the receipt number lists
    btnExport = button("btnExport", QStringLiteral("导出"));
    btnVerify = button("btnVerify", QStringLiteral("核验"));

    auto *top = new QHBoxLayout;
    top->addWidget(chkDate);
    top->addWidget(dtpBegin);
    top->addWidget(lblTo);
    top->addWidget(dtpEnd);
    top->addSpacing(12);
    top->addWidget(lblUser);
    top->addWidget(cbbUser);
    top->addSpacing(12);
    top->addWidget(lblEvent);
    top->addWidget(cbbEvent);
    top->addSpacing(12);
    top->addWidget(lblReceiptNo);
    top->addWidget(edtReceiptNo);
    top->addSpacing(12);
    top->addWidget(btnQuery);
    top->addStretch();
    top->addWidget(btnExport);
    top->addWidget(btnVerify);

    lblVerify = MakeNamed<QLabel>("lblVerify", this);
    lblVerify->setWordWrap(true);
    KeepDesignedText(lblVerify); // the verifier's own words

    tvJournal = new DataGridView(this);
    tvJournal->setViewName(QStringLiteral("tvJournal"));
    tvJournal->setColumns(Columns());
    tvJournal->setKeyField(QStringLiteral("Seq"));
    tvJournal->setFindPanelPosition(DataGridView::FindPanelPosition::Bottom);
    // The grid may draw while the window is being destroyed: the provider holds what it reads.
    tvJournal->model()->setColorProvider([grid = tvJournal, badSeq = m_badSeq](int dataRow, int) {
        // A row is red only while *badSeq is positive and equals its Seq. btnVerifyClick sets it
        // to 0 after a check that passes, which clears the colour.
        if (*badSeq > 0 && grid->value(dataRow, QStringLiteral("Seq")).toLongLong() == *badSeq)
            return QColor(Qt::red);
        return QColor();
    });
    m_loader = new GridLoader(m_context.db, tvJournal, this);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lblVerify);
    layout->addWidget(tvJournal, 1);

    connect(chkDate, &QCheckBox::toggled, this, [this](bool dated) {
        dtpBegin->setEnabled(dated);
        dtpEnd->setEnabled(dated);
    });
    connect(btnQuery, &QPushButton::clicked, this, &TfrmJournal::btnQueryClick);
    connect(btnExport, &QPushButton::clicked, this, &TfrmJournal::btnExportClick);
    connect(btnVerify, &QPushButton::clicked, this, &TfrmJournal::btnVerifyClick);
}

bool TfrmJournal::Permitted() const
{
    // Checked again by every action: the window may outlive the login that opened it.
    if (Permissions::IsAdministrator(m_context.state.CurrentUser))
        return true;
    // Callers just return when this gives false, because the reason has already been shown.
    m_context.prompter.ShowTips(JournalQuery::RefusedText());
    return false;
}

void TfrmJournal::FormShow()
{
    // The current text is remembered before the list is rebuilt, so a user picked earlier stays
    // picked.
    const QString user = cbbUser->currentText();
    {
        const QSignalBlocker quiet(cbbUser);
        cbbUser->clear();
        cbbUser->addItem(JournalQuery::AllUsersText());
        cbbUser->addItems(JournalQuery::Users(m_context.db));
        const int index = cbbUser->findText(user);
        // findText gives -1 for a user no longer in the journal and 0 for the all-users text. Both
        // cases fall back to the all-users entry.
        cbbUser->setCurrentIndex(index > 0 ? index : 0);
    }
    LoadcxGridStyle(m_context.paths, {tvJournal});
    TranslateForm(m_context.db, this, {tvJournal});
    btnQueryClick();
    edtReceiptNo->setFocus();
}

JournalQuery::Filter TfrmJournal::CurrentFilter() const
{
    JournalQuery::Filter filter;
    filter.dated = chkDate->isChecked();
    // The dates are copied even when the box is unchecked; ListStatement uses them only when dated
    // is true.
    filter.begin = dtpBegin->date();
    filter.end = dtpEnd->date();
    if (cbbUser->currentIndex() > 0)
        filter.user = cbbUser->currentText();
    if (cbbEvent->currentIndex() > 0)
        filter.event = cbbEvent->currentText();
    // Trimmed, so a number typed with spaces still matches; a blank box means no receipt filter.
    filter.receiptNo = edtReceiptNo->text().trimmed();
    return filter;
}

void TfrmJournal::btnQueryClick()
{
    if (!Permitted())
        return;
    SqlArgs args;
    const QString sql = JournalQuery::ListStatement(CurrentFilter(), &args);
    // After a failed check, each load focuses the bad row again; for example, badSeq 57 gives the
    // key "57". Before any check, or after one that passes, the focus is empty.
    const QString focus = m_verified && !m_verification.intact() ? QString::number(m_verification.badSeq) : QString();
    m_loader->start(sql, args, focus, [] {});
}

void TfrmJournal::ShowReceipt(const QString &receiptNo)
{
    // Unchecking the date box also disables the date edits through the toggled handler.
    chkDate->setChecked(false);
    cbbUser->setCurrentIndex(0);
    cbbEvent->setCurrentIndex(0);
    edtReceiptNo->setText(receiptNo);
    btnQueryClick();
}

void TfrmJournal::btnExportClick()
{
    if (!Permitted())
        return;
    m_loader->finish();
    ExportcxGrid(QStringLiteral("操作日志"), tvJournal, true, m_context.prompter, m_context.desktop, this);
}

void TfrmJournal::btnVerifyClick()
{
    if (!Permitted())
        return;
    m_loader->finish(); // the verifier reads the journal on the same connection
    DbConnection *connection = m_context.db.Connection(QStringLiteral("JournalVerify"));
    if (connection == nullptr)
        return; // reported by the database access
    JournalVerifier::ReadingPlan plan;
    // The spare connection lets the verifier read middle stripes on a second thread. It is passed
    // by address, so a connection the verifier reopens is kept for the next check.
    plan.secondConnection = &m_context.db.SpareConnection();
    m_verification = JournalVerifier::Verify(*connection, plan);
    m_verified = true;
    *m_badSeq = m_verification.intact() ? 0 : m_verification.badSeq;
    lblVerify->setText(m_verification.message);
    lblVerify->setStyleSheet(m_verification.intact() ? QString() : QStringLiteral("color: red"));
    FocusBadRow();
    // Repaints the visible rows so the highlight appears or clears without a reload.
    tvJournal->view()->viewport()->update();
    if (m_verification.intact())
        m_context.prompter.ShowDone(m_verification.message);
    else
        m_context.prompter.ShowError(m_verification.message);
}

void TfrmJournal::FocusBadRow()
{
    // There is nothing to focus when the journal is intact or no row is named, as when the head
    // matches no row and badSeq is 0.
    if (m_verification.intact() || m_verification.badSeq <= 0)
        return;
    tvJournal->focusKey(QString::number(m_verification.badSeq));
}
