/*
 * Maintains the guest list: fields for name, phone, ID card, age group and remark sit above a grid
 * bound to GuestList::SelectAllSql, and the TfrmMaintenance hooks call the guest storage
 * functions. A click copies a grid row into the fields and into m_guest.id. A double click also
 * hands the name, phone and ID card to the open receipt editor and closes this window. ID card
 * numbers that IDCard::Check faults are painted red, and the cell tooltip explains why; the window
 * draws these tooltips itself by filtering the grid viewport's events. Import reads a file into a
 * preview window, and that window's imported signal reloads the grid.
 */
#include "refdata/GuestFrm.h"

#include "history/GridHelpers.h"
#include "platform/grid/DataGridView.h"
#include "platform/prompt/Prompter.h"
#include "platform/widgets/NamedWidgets.h"
#include "platform/widgets/SelectionLists.h"
#include "platform/widgets/WindowRegistry.h"
#include "refdata/GuestImport.h"
#include "refdata/GuestImportFrm.h"
#include "refdata/GuestList.h"
#include "refdata/IDCardCheck.h"
#include "refdata/IDCardHint.h"
#include "refdata/RefDataTexts.h"
#include "storage/AppPaths.h"
#include "storage/Schema.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolTip>
#include <QTreeView>

// FieldText and the colour and tooltip code look these field names up; ID comes first so that
// buildGrid can hide column 0.
QList<GridColumn> TfrmGuest::GuestColumns()
{
    using K = GridColumn::Kind;
    return MakeGridColumns({
        {"", "ID", 100, K::Text},
        {"年龄段", "Years", 120, K::Text},
        {"游客姓名", "Name", 120, K::Text},
        {"联系电话", "Phone", 150, K::Text},
        {"身份证号", "IDCard", 200, K::Text},
        {"游客备注", "Remark", 200, K::Text},
    });
}

namespace {

// Brings the tab page holding `widget` to the front (the editor's page of the main window). A tab
// page's parent is the tab widget's page stack.
void ShowTabOf(QWidget *widget)
{
    // Walks up from the widget until it finds an ancestor whose parent's parent is a tab widget
    // listing that ancestor as a page, then brings that page to the front; with no such ancestor,
    // nothing changes.
    for (QWidget *page = widget; page != nullptr; page = page->parentWidget()) {
        QWidget *stack = page->parentWidget();
        auto *tabs = stack != nullptr ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
        if (tabs != nullptr && tabs->indexOf(page) >= 0) {
            tabs->setCurrentWidget(page);
            return;
        }
    }
}

QString FieldText(const DataGridView *grid, int dataRow, const char *field)
{
    return QueryResult::toText(grid->value(dataRow, QString::fromLatin1(field)));
}

} // namespace

TfrmGuest::TfrmGuest(const AppContext &context, const WindowRegistry &windows, QWidget *owner)
    : TfrmMaintenance(context, owner)
    , m_windows(windows)
{
    setObjectName(QStringLiteral("frmGuest"));
    setWindowTitle(QStringLiteral("游客信息"));

    auto line = [this](const char *name) { return MakeNamed<QLineEdit>(name, this); };
    auto label = [this](const char *name, const QString &caption) { return MakeNamed<QLabel>(name, caption, this); };
    edtName = line("edtName");
    edtPhone = line("edtPhone");
    edtIDCard = line("edtIDCard");
    edtRemark = line("edtRemark");
    IDCardHint::Attach(edtIDCard);
    cbbYears = new QComboBox(this);
    cbbYears->setObjectName(QStringLiteral("cbbYears"));
    // Only these two stored texts can be chosen; a click selects the row's value among them
    // through SetComboBox.
    cbbYears->addItems({StoredText::Adult, StoredText::Child});
    ItemName = label("ItemName", QStringLiteral("游客姓名"));

    auto *fields = new QGridLayout;
    fields->addWidget(ItemName, 0, 0);
    fields->addWidget(edtName, 0, 1);
    fields->addWidget(label("ItemPhone", QStringLiteral("联系电话")), 1, 0);
    fields->addWidget(edtPhone, 1, 1);
    fields->addWidget(label("ItemIDCard", QStringLiteral("身份证号")), 2, 0);
    fields->addWidget(edtIDCard, 2, 1);
    fields->addWidget(label("ItemYears", QStringLiteral("年龄段")), 0, 2);
    fields->addWidget(cbbYears, 0, 3);
    fields->addWidget(label("ItemRemark", QStringLiteral("游客备注")), 1, 2);
    fields->addWidget(edtRemark, 1, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    buildGrid();
    buildFrame(fields, tvGuest,
               QStringLiteral("温馨提示：【单击】修改信息，【双击】快速填写〖新增单据〗界面的〖游客信息〗"));
    // Made after buildFrame, because m_buttonRow exists only from then on; inserted at index 0 so
    // that Import sits leftmost.
    btnImport = new QPushButton(QStringLiteral("导入"), m_buttonRow);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnImport->setToolTip(QStringLiteral("从 Excel（.xls）或 CSV 文件导入游客"));
    btnImport->setAutoDefault(false);
    btnImport->setMinimumSize(90, 32);
    static_cast<QHBoxLayout *>(m_buttonRow->layout())->insertWidget(0, btnImport);
    connect(btnImport, &QPushButton::clicked, this, &TfrmGuest::btnImportClick);
    buildPopupMenu();
    SetTabChain({edtName, edtPhone, edtIDCard, cbbYears, edtRemark});
    // The layout the clerk saved last, as the history list does.
    LoadcxGridStyle(m_context.paths, {tvGuest});
    resize(1000, 680);
}

void TfrmGuest::buildGrid()
{
    tvGuest = new DataGridView(this);
    tvGuest->setViewName(QStringLiteral("tvGuest"));
    tvGuest->setColumns(GuestColumns());
    tvGuest->setKeyField(QStringLiteral("Id"));
    tvGuest->setColumnHidden(0, true);
    tvGuest->setRowHeight(35);
    tvGuest->setFindPanelPosition(DataGridView::FindPanelPosition::Bottom);
    // Looked up once; the colour provider then only compares column numbers on each paint.
    const int idCardColumn = tvGuest->model()->columnOfField(QStringLiteral("IDCard"));
    // Captures the grid, not the window: the grid may still paint while the window is torn down.
    tvGuest->model()->setColorProvider([grid = tvGuest, idCardColumn](int dataRow, int column) {
        // An invalid QColor leaves every other column in its default colour.
        if (column != idCardColumn)
            return QColor();
        const IDCard::Verdict verdict = IDCard::Check(FieldText(grid, dataRow, "IDCard"));
        // Red exactly when the verdict carries a warning text, so the grid colour and the tooltip
        // flag the same numbers.
        return IDCard::WarningText(verdict).isEmpty() ? QColor() : QColor(Qt::red);
    });
    // Lets eventFilter answer tooltip requests on the grid's cells.
    tvGuest->installViewportEventFilter(this);
    connect(tvGuest, &DataGridView::cellClicked, this, [this](int dataRow, int) { tvGuestCellClick(dataRow); });
    connect(tvGuest, &DataGridView::cellDoubleClicked, this, [this](int dataRow, int) {
        // The click handler runs first, so the fields hold the row before they are handed to the
        // editor.
        tvGuestCellClick(dataRow);
        tvGuestCellDblClick(dataRow);
    });
}

void TfrmGuest::buildPopupMenu()
{
    pmGuest = new QMenu(this);
    pmGuest->setObjectName(QStringLiteral("pmGuest"));
    auto add = [this](const char *name, const QString &caption, auto handler) {
        AddNamedAction(pmGuest, name, caption, this, std::move(handler));
    };
    add("miSaveStyle", QStringLiteral("保存显示格式"), [this] { SavecxGridStyle(m_context.paths, {tvGuest}); });
    add("miLoadStyle", QStringLiteral("恢复显示格式"), [this] { LoadcxGridStyle(m_context.paths, {tvGuest}); });
    add("miDeleteStyles", QStringLiteral("删除全部格式"),
        [this] { DeleteAllcxGridStyle(m_context.paths, m_context.db); });
    // One menu serves every row; it only saves, restores or deletes grid layouts and does not act
    // on the row clicked.
    connect(tvGuest, &DataGridView::rowMenuRequested, this, [this](const QPoint &at) { pmGuest->popup(at); });
}

void TfrmGuest::FormShow()
{
    LoadData();
}

void TfrmGuest::LoadData()
{
    // Rebinding rereads every guest, so both edits and imports appear without reopening the
    // window.
    BindcxGrid(m_context.db, tvGuest, GuestList::SelectAllSql);
}

bool TfrmGuest::CheckInput()
{
    m_guest.Years = cbbYears->currentText().trimmed();
    m_guest.Name = edtName->text().trimmed();
    m_guest.Phone = edtPhone->text().trimmed();
    m_guest.IDCard = edtIDCard->text().trimmed();
    m_guest.Remark = edtRemark->text().trimmed();
    // Only the name is required; phone, ID card and remark may be empty.
    if (m_guest.Name.isEmpty())
        return RefuseEmpty(edtName, RefDataText::PleaseFill + ItemName->text());
    return true;
}

void TfrmGuest::ClearInput()
{
    edtName->clear();
    edtPhone->clear();
    edtIDCard->clear();
    edtRemark->clear();
}

QString TfrmGuest::DuplicateText()
{
    // Asks GuestExists with both the name and the ID card number, while the message names only the
    // guest.
    return GuestExists(m_context.db, m_guest.Name, m_guest.IDCard) ? QStringLiteral("已存在 ") + m_guest.Name
                                                                   : QString();
}

bool TfrmGuest::InsertRecord()
{
    return InsertGuest(m_context.db, m_guest);
}

bool TfrmGuest::UpdateRecord()
{
    return UpdateGuest(m_context.db, m_guest);
}

bool TfrmGuest::DeleteRecord()
{
    // m_guest.id is set only by tvGuestCellClick, so a deletion removes the row last clicked,
    // whatever has been typed since.
    return DeleteGuest(m_context.db, m_guest.id);
}

bool TfrmGuest::DeleteAllRecords()
{
    return DeleteAllGuests(m_context.db);
}

void TfrmGuest::tvGuestCellClick(int dataRow)
{
    if (dataRow < 0)
        return;
    // CheckInput never touches the ID, so an update or delete still targets the clicked row after
    // the fields are edited.
    m_guest.id = FieldText(tvGuest, dataRow, "ID");
    SetComboBox(cbbYears, FieldText(tvGuest, dataRow, "Years"));
    edtName->setText(FieldText(tvGuest, dataRow, "Name"));
    edtPhone->setText(FieldText(tvGuest, dataRow, "Phone"));
    edtIDCard->setText(FieldText(tvGuest, dataRow, "IDCard"));
    edtRemark->setText(FieldText(tvGuest, dataRow, "Remark"));
    setRowActionsEnabled(true);
}

void TfrmGuest::tvGuestCellDblClick(int dataRow)
{
    if (dataRow < 0)
        return;
    // With no editor open, a double click only loads the row, as a single click does.
    QWidget *editor = m_windows.Existing(WindowRegistry::EditorWindow);
    if (editor == nullptr)
        return;
    // The editor's fields are found by object name, and one it lacks is skipped; the age group and
    // remark are not handed over.
    const QList<std::pair<const char *, QLineEdit *>> handOver = {
        {"edtMainName", edtName}, {"edtMainPhone", edtPhone}, {"edtMainIDCard", edtIDCard}};
    for (const auto &[target, source] : handOver) {
        if (auto *field = editor->findChild<QLineEdit *>(QString::fromLatin1(target)))
            field->setText(source->text());
    }
    // Brings the editor's tab to the front before this window closes, so the clerk lands on the
    // filled form.
    ShowTabOf(editor);
    close();
}

void TfrmGuest::btnImportClick()
{
    // An empty path means the file choice was cancelled.
    const QString path = m_context.prompter.GetOpenFileName(GuestImport::OpenFilter());
    if (path.isEmpty())
        return;
    GuestImport::Sheet sheet;
    QString error;
    if (!GuestImport::Read(path, &sheet, &error)) {
        m_context.prompter.ShowError(error);
        return;
    }
    // The sheet is moved into the preview window; being parented to this window and deleted on
    // close, the preview lives no longer than this window or its own showing.
    auto *preview = new TfrmGuestImport(m_context, std::move(sheet), this);
    connect(preview, &TfrmGuestImport::imported, this, [this] { LoadData(); });
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->open();
}

bool TfrmGuest::eventFilter(QObject *watched, QEvent *event)
{
    // Cell hints: the full text of a cell, and what is wrong with an ID card number.
    if (watched == tvGuest->view()->viewport() && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = tvGuest->view()->indexAt(help->pos());
        // An index outside the data rows, or an empty spot, hides any tip on show; returning true
        // keeps the default tooltip from appearing there.
        const int dataRow = index.data(GridModel::DataRowRole).toInt();
        if (!index.isValid() || dataRow < 0) {
            QToolTip::hideText();
            return true;
        }
        // Every cell's tip is its whole shown text, so cut-off values can be read; an ID card cell
        // also gets the check's warning on a second line.
        QString hint = index.data(Qt::DisplayRole).toString();
        if (tvGuest->model()->columns().value(index.column()).field == QLatin1String("IDCard")) {
            const QString warning = IDCard::WarningText(IDCard::Check(hint));
            if (!warning.isEmpty())
                hint += QLatin1Char('\n') + warning;
        }
        QToolTip::showText(help->globalPos(), hint, tvGuest->view()->viewport());
        return true;
    }
    // Everything other than tooltips on the grid viewport goes on to the base window's filter.
    return TfrmMaintenance::eventFilter(watched, event);
}
