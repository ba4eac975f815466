/*
 * The route maintenance window. Its constructor builds the route fields and an eight-column list
 * inside the shared maintenance frame, and the frame's hooks map onto TourList. A row click copies
 * the row into the fields and its key into CurrentTour.id, which updating, deleting and the name
 * checks then use. CheckInput copies the fields back into CurrentTour before any statement runs.
 * After a successful change the receipt editor, when one is open, reloads its routes.
 */
#include "refdata/ToursFrm.h"

#include "platform/prompt/Prompter.h"
#include "platform/widgets/LongEntries.h"
#include "platform/widgets/NamedWidgets.h"
#include "platform/widgets/OneTabStop.h"
#include "platform/widgets/SelectionLists.h"
#include "platform/widgets/WholeNumberField.h"
#include "platform/widgets/WindowRegistry.h"
#include "receipts/EditFrm.h"
#include "refdata/RefDataTexts.h"
#include "storage/AppState.h"
#include "storage/RegionalFormats.h"
#include "storage/Schema.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <utility>

namespace {

// Price fields start at "0", right-aligned, on the application palette's tooltip background, so
// they stand apart from the other fields.
QLineEdit *MakePrice(QWidget *parent, const QString &name)
{
    auto *edit = new QLineEdit(QStringLiteral("0"), parent);
    edit->setObjectName(name);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette colours = edit->palette();
    colours.setColor(QPalette::Base, QApplication::palette().color(QPalette::ToolTipBase));
    edit->setPalette(colours);
    return edit;
}

} // namespace

TfrmTours::TfrmTours(const AppContext &context, const WindowRegistry &windows, QWidget *owner)
    : TfrmMaintenance(context, owner)
    , m_windows(windows)
    , m_tours(context.db)
    , CurrentTour(context.state.CurrentTour)
{
    setObjectName(QStringLiteral("frmTours"));
    setWindowTitle(QStringLiteral("旅游路线"));

    edtDestination = new QLineEdit(this);
    edtDestination->setObjectName(QStringLiteral("edtDestination"));
    edtBus = new QLineEdit(this);
    edtBus->setObjectName(QStringLiteral("edtBus"));
    dtpStartDate_Date = new QDateEdit(this);
    dtpStartDate_Date->setObjectName(QStringLiteral("dtpStartDate_Date"));
    dtpStartDate_Date->setDisplayFormat(RegionalFormats::Date);
    dtpStartDate_Date->setCalendarPopup(true);
    dtpStartDate_Time = new QTimeEdit(this);
    dtpStartDate_Time->setObjectName(QStringLiteral("dtpStartDate_Time"));
    dtpStartDate_Time->setDisplayFormat(RegionalFormats::Time);
    KeepOneTabStop(dtpStartDate_Date);
    KeepOneTabStop(dtpStartDate_Time);
    edtAdultPrice = MakePrice(this, QStringLiteral("edtAdultPrice"));
    edtChildPrice = MakePrice(this, QStringLiteral("edtChildPrice"));
    cbbRemark = new QComboBox(this);
    cbbRemark->setObjectName(QStringLiteral("cbbRemark"));
    cbbRemark->setEditable(true);
    cbbRemark->setInsertPolicy(QComboBox::NoInsert);
    KeepWidthWhateverEntries(cbbRemark, 12);

    auto label = [this](const char *name, const QString &caption) { return MakeNamed<QLabel>(name, caption, this); };
    ItemDestination = label("ItemDestination", QStringLiteral("旅游路线"));
    ItemAdultPrice = label("ItemAdultPrice", QStringLiteral("成人单价"));
    ItemChildPrice = label("ItemChildPrice", QStringLiteral("儿童单价"));
    // Prices are whole numbers: anything else is refused in a box that names the field (a box, so
    // that the typing stops there rather than running on into "125").
    for (auto [price, caption] : {std::pair{edtAdultPrice, ItemAdultPrice}, std::pair{edtChildPrice, ItemChildPrice}})
        WholeNumberField::Install(price, caption->text(),
                                  [this](const QString &message) { m_context.prompter.ShowTips(message); });
    auto *start = new QHBoxLayout;
    start->addWidget(dtpStartDate_Date, 1);
    start->addWidget(dtpStartDate_Time, 1);
    auto *fields = new QGridLayout;
    fields->addWidget(ItemDestination, 0, 0);
    fields->addWidget(edtDestination, 0, 1);
    fields->addWidget(label("ItemStartDate", QStringLiteral("出发时间")), 1, 0);
    fields->addLayout(start, 1, 1);
    fields->addWidget(label("ItemBus", QStringLiteral("乘车地点")), 2, 0);
    fields->addWidget(edtBus, 2, 1);
    fields->addWidget(ItemAdultPrice, 0, 2);
    fields->addWidget(edtAdultPrice, 0, 3);
    fields->addWidget(ItemChildPrice, 1, 2);
    fields->addWidget(edtChildPrice, 1, 3);
    fields->addWidget(label("ItemRemark", QStringLiteral("路线备注")), 2, 2);
    fields->addWidget(cbbRemark, 2, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    // The widths follow the headers one to one; MakeStringGrid hides the key column whatever its
    // width.
    sg = MakeStringGrid(this,
                        {QStringLiteral("序号"), QStringLiteral("ID"), QStringLiteral("旅游路线"),
                         QStringLiteral("出发时间"), QStringLiteral("乘车地点"), QStringLiteral("成人单价"),
                         QStringLiteral("儿童单价"), QStringLiteral("路线备注")},
                        {50, 0, 250, 250, 150, 100, 100, 150});
    buildFrame(fields, sg, QStringLiteral("记录: 0"));
    // Only mouse clicks select a row, since cellClicked is not emitted when moving through the
    // list by keyboard.
    connect(sg, &QTableWidget::cellClicked, this, [this](int row, int) { sgClick(row); });
    // The window filters the price fields and the remark box's line edit itself; see eventFilter.
    for (QLineEdit *price : {edtAdultPrice, edtChildPrice})
        price->installEventFilter(this);
    cbbRemark->lineEdit()->installEventFilter(this);

    // Left column top to bottom, then the right one.
    SetTabChain(
        {edtDestination, dtpStartDate_Date, dtpStartDate_Time, edtBus, edtAdultPrice, edtChildPrice, cbbRemark});

    // FormCreate: the start pickers show the current moment.
    const QDateTime now = QDateTime::currentDateTime();
    dtpStartDate_Date->setDate(now.date());
    dtpStartDate_Time->setTime(now.time());
    resize(1100, 640);
}

void TfrmTours::FormShow()
{
    // The remark choices are refilled before the list on every non-spontaneous showing, so remarks
    // added elsewhere since then appear.
    FillComboBox(m_context.db, Table::Remark, cbbRemark);
    LoadData();
}

void TfrmTours::LoadData()
{
    QueryResult rows;
    QList<QStringList> cells;
    // A failed load leaves cells empty, so the grid is emptied and the caption reads "记录: 0"
    // instead of the list keeping stale rows.
    if (m_tours.Load(rows)) {
        cells.reserve(rows.recordCount());
        for (int r = 0; r < rows.recordCount(); ++r) {
            // The query's columns, ID through Remark, land in grid columns 1 to 7, because
            // FillStringGrid shifts them one place past the row number.
            QStringList row;
            for (int c = 0; c < rows.fieldCount(); ++c)
                row.append(rows.text(r, c));
            cells.append(row);
        }
    }
    FillStringGrid(sg, cells);
    ShowWholeTextInToolTips(sg);
    setListCaption(QStringLiteral("记录: ") + QString::number(cells.size()));
}

bool TfrmTours::CheckInput()
{
    // All fields are copied before any check, so the record holds the latest input even when a
    // check below refuses it.
    CurrentTour.Destination = edtDestination->text().trimmed();
    CurrentTour.StartDate = TourList::StartDateText(dtpStartDate_Date->date(), dtpStartDate_Time->time());
    CurrentTour.Bus = edtBus->text(); // the pick-up place exactly as typed
    CurrentTour.AdultPrice = edtAdultPrice->text().trimmed();
    CurrentTour.ChildPrice = edtChildPrice->text().trimmed();
    CurrentTour.Remark = cbbRemark->currentText().trimmed();
    if (CurrentTour.Destination.isEmpty())
        return RefuseEmpty(edtDestination, RefDataText::PleaseFill + ItemDestination->text());
    // A price the program showed (an older route's "12.5") is read as carefully as a typed one.
    for (auto [price, caption] : {std::pair{edtAdultPrice, ItemAdultPrice}, std::pair{edtChildPrice, ItemChildPrice}}) {
        // An empty price passes and is stored empty; only non-empty text that is not a whole
        // number stops the save.
        const QString text = price->text().trimmed();
        if (!text.isEmpty() && !WholeNumberField::IsWholeNumber(text))
            return RefuseEmpty(price, WholeNumberField::RefusedText(caption->text(), text));
    }
    // Renaming into another route's name is refused as adding it is: the editor finds routes by name.
    if (m_tours.TakenByAnother(CurrentTour.Destination, CurrentTour.id))
        return RefuseEmpty(edtDestination, TourList::ExistsText(CurrentTour.Destination));
    return true;
}

// Only the text fields are cleared; the start pickers, the remark and CurrentTour.id keep their
// values.
void TfrmTours::ClearInput()
{
    edtDestination->clear();
    edtBus->clear();
    edtAdultPrice->clear();
    edtChildPrice->clear();
}

QString TfrmTours::DuplicateText()
{
    // When adding after a row click, CurrentTour.id still holds that row's key, so TakenByAnother
    // skipped that row. This check also catches a new destination equal to the selected row's own.
    return m_tours.TourExists(CurrentTour.Destination) ? TourList::ExistsText(CurrentTour.Destination) : QString();
}

bool TfrmTours::InsertRecord()
{
    return m_tours.Insert(CurrentTour);
}

bool TfrmTours::UpdateRecord()
{
    return m_tours.Update(CurrentTour);
}

bool TfrmTours::DeleteRecord()
{
    return m_tours.Delete(CurrentTour.id);
}

bool TfrmTours::DeleteAllRecords()
{
    return m_tours.DeleteAll();
}

// Names the destination as it was when the row was clicked, not the text now in the field.
QString TfrmTours::ConfirmDeleteText() const
{
    return TourList::ConfirmDeleteText(m_selectedDestination);
}

void TfrmTours::AfterChange()
{
    // The refresh runs only when the registry yields a window that casts to TfrmEdit; otherwise
    // nothing happens.
    if (auto *editor = qobject_cast<TfrmEdit *>(m_windows.Existing(WindowRegistry::EditorWindow)))
        editor->RefreshTours();
}

void TfrmTours::sgClick(int row)
{
    // A negative row, or one with no key cell, is ignored, so the selection and the buttons stay
    // as they were.
    if (row < 0 || sg->item(row, 1) == nullptr)
        return;
    setRowActionsEnabled(true);
    auto cell = [this, row](int column) { return sg->item(row, column)->text(); };
    CurrentTour.id = cell(1);
    m_selectedDestination = cell(2);
    edtDestination->setText(cell(2));
    const QDateTime start = RegionalFormats::ParseDateTime(cell(3));
    // A start text that does not parse leaves both pickers at their previous values.
    if (start.isValid()) {
        dtpStartDate_Date->setDate(start.date());
        dtpStartDate_Time->setTime(start.time());
    }
    edtBus->setText(cell(4));
    edtAdultPrice->setText(cell(5));
    edtChildPrice->setText(cell(6));
    // setEditText puts the remark in even when it is not one of the box's entries.
    cbbRemark->setEditText(cell(7));
}

bool TfrmTours::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in 路线备注 adds at once, a completed remark included: the box's completion would otherwise
    // take the first Enter for itself.
    if (watched == cbbRemark->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            cbbRemark->lineEdit()->deselect(); // the completed text stays
            btnAdd->click();
            // Returning true keeps this Enter from the line edit and its completion.
            return true;
        }
    }
    // edtAdultPriceClick: a click in either price field selects its whole text.
    if (event->type() == QEvent::MouseButtonRelease) {
        // The zero-delay timer makes selectAll run after the field has finished with the click,
        // which would otherwise leave only the cursor where the click landed.
        if (auto *price = qobject_cast<QLineEdit *>(watched); price == edtAdultPrice || price == edtChildPrice)
            QTimer::singleShot(0, price, &QLineEdit::selectAll);
    }
    // Clicks still pass on after the selection is queued, so the field handles them as usual.
    return TfrmMaintenance::eventFilter(watched, event);
}
