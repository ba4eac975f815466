/*
 * Maintains one list of names, stored in the table given by TableName: the grid shows each row's
 * ID and name, and a click loads that row into the name field. Each overridden hook builds a
 * NameList from the database and TableName and passes the work to it. After a change, the
 * drop-downs offering this list in the editor and history windows are refilled. TableName and
 * FieldCaption must be set before FormShow, which writes the caption into the header and loads the
 * rows.
 */
#include "refdata/BaseDataFrm.h"

#include "platform/widgets/CheckComboBox.h"
#include "platform/widgets/LongEntries.h"
#include "platform/widgets/SelectionLists.h"
#include "platform/widgets/WindowRegistry.h"

#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

TfrmBaseData::TfrmBaseData(const AppContext &context, const WindowRegistry &windows, QWidget *owner)
    : TfrmMaintenance(context, owner)
    , m_windows(windows)
{
    setObjectName(QStringLiteral("frmBaseData"));
    setWindowTitle(QStringLiteral("基础数据模板"));
    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    auto *ItemName = new QLabel(QStringLiteral("名称"), this);
    ItemName->setObjectName(QStringLiteral("ItemName"));
    auto *fields = new QFormLayout;
    fields->addRow(ItemName, edtName);
    // The ID column has width 0, so it is out of sight but sgClick can still read it; the name
    // column's header is left empty until InitGrid has FieldCaption.
    sg = MakeStringGrid(this, {QStringLiteral("序号"), QStringLiteral("ID"), QString()}, {50, 0, 200});
    buildFrame(fields, sg, QStringLiteral("记录: 0"));
    connect(sg, &QTableWidget::cellClicked, this, [this](int row, int) { sgClick(row); });
    resize(520, 560);
}

void TfrmBaseData::FormShow()
{
    InitGrid();
    LoadData();
}

void TfrmBaseData::InitGrid()
{
    // Set here and not in the constructor, because FieldCaption is only assigned after
    // construction.
    sg->setHorizontalHeaderItem(2, new QTableWidgetItem(FieldCaption));
    FormResize();
}

void TfrmBaseData::FormResize()
{
    // The name column gets what the viewport leaves after two 50-pixel allowances, and never less
    // than 50: a 400-pixel viewport gives 300, a 120-pixel one gives 50.
    sg->setColumnWidth(2, std::max(50, sg->viewport()->width() - 50 - 50));
}

void TfrmBaseData::resizeEvent(QResizeEvent *event)
{
    TfrmMaintenance::resizeEvent(event);
    FormResize();
}

void TfrmBaseData::LoadData()
{
    QList<QStringList> cells;
    for (const TBaseData &row : List().Load())
        cells.append({row.Id, row.Name});
    FillStringGrid(sg, cells);
    ShowWholeTextInToolTips(sg);
    setListCaption(QStringLiteral("记录: ") + QString::number(cells.size()));
}

bool TfrmBaseData::CheckInput()
{
    // Trimmed before both checks, so "  团队 " is checked and stored as "团队".
    m_record.Name = edtName->text().trimmed();
    if (m_record.Name.isEmpty())
        return RefuseEmpty(edtName, NameList::EmptyNameText());
    // Renaming into another row's name is refused as adding it is: lists find entries by name.
    if (List().NameTakenByAnother(m_record.Name, m_record.Id))
        return RefuseEmpty(edtName, NameList::NameExistsText(m_record.Name));
    return true;
}

void TfrmBaseData::ClearInput()
{
    edtName->clear();
}

QString TfrmBaseData::DuplicateText()
{
    // Unlike CheckInput, this asks whether any row has the name, without leaving out the selected
    // row's Id.
    return List().NameExists(m_record.Name) ? NameList::NameExistsText(m_record.Name) : QString();
}

bool TfrmBaseData::InsertRecord()
{
    return List().Insert(m_record.Name);
}

bool TfrmBaseData::UpdateRecord()
{
    return List().Update(m_record.Id, m_record.Name);
}

bool TfrmBaseData::DeleteRecord()
{
    return List().Delete(m_record.Id);
}

bool TfrmBaseData::DeleteAllRecords()
{
    return List().DeleteAll();
}

void TfrmBaseData::sgClick(int row)
{
    // A click below the rows, or on a row with no ID cell, leaves the current selection and fields
    // as they are.
    if (row < 0 || sg->item(row, 1) == nullptr)
        return;
    m_record.Id = sg->item(row, 1)->text();
    m_record.Name = sg->item(row, 2)->text();
    // Kept apart from m_record.Name, which CheckInput overwrites with the typed text, so the
    // delete question names the row as it is listed.
    m_selectedName = m_record.Name;
    edtName->setText(m_record.Name);
    setRowActionsEnabled(true);
}

void TfrmBaseData::RefreshPickLists()
{
    const QString control = NameList::PickListName(TableName);
    // Windows that are not open are skipped, as are open windows that have no drop-down of that
    // name.
    for (const QString &window : {WindowRegistry::EditorWindow, WindowRegistry::ListWindow}) {
        QWidget *owner = m_windows.Existing(window);
        auto *box = owner != nullptr ? owner->findChild<QComboBox *>(control) : nullptr;
        if (box == nullptr)
            continue;
        // A receipt being typed keeps its ticks and its remark.
        if (auto *checks = qobject_cast<CheckComboBox *>(box))
            RefillCheckComboBox(m_context.db, TableName, checks);
        else
            RefillComboBox(m_context.db, TableName, box);
    }
}
