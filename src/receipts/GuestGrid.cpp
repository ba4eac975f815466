/*
 * Implements the guest grid as a table widget with a read-only numbered first column and a
 * delegate that gives the age group and remark cells combo-box editors. The public methods use
 * 1-based grid rows, and `cell`/`setCell` turn them into 0-based table rows. While a cell editor
 * is open, the delegate's event filter handles Tab and Enter. When no editor is open, the grid's
 * `keyPressEvent` and `focusNextPrevChild` handle them. Every exit from the grid goes through
 * `leaveGrid`, which checks the row just left. The grid reports to its owner through
 * `guestsEdited` and `ageGroupMissing`.
 */
#include "receipts/GuestGrid.h"

#include "storage/Schema.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

// Column 0 holds the row number. Columns 1 to 5 hold the GuestRow fields in the order Years, Name,
// Phone, IDCard, Remark.
constexpr int kColumns = 6;
constexpr int kRowHeight = 30;
constexpr int kAgeColumn = 1;
constexpr int kNameColumn = 2;
constexpr int kRemarkColumn = 5;

// The cell editors: a fixed choice of age group (preselecting "成人") and an editable list of
// standard remarks; plain text elsewhere. Every cell is centred.
class GuestCellDelegate : public QStyledItemDelegate
{
public:
    GuestCellDelegate(GuestGrid::RemarkSource remarks, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_remarks(std::move(remarks))
    {}

    // The age combo is not editable, so only the two stored texts can be chosen. The remark combo
    // is editable with NoInsert, so typed text is kept in the cell but never added to the list.
    // The remark list is fetched on every open, and it is empty when no source function was given.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.column() == kAgeColumn) {
            auto *box = new QComboBox(parent);
            box->setObjectName(QStringLiteral("cbbYears"));
            box->addItems({StoredText::Adult, StoredText::Child});
            return box;
        }
        if (index.column() == kRemarkColumn) {
            auto *box = new QComboBox(parent);
            box->setObjectName(QStringLiteral("cbbGuestRemark"));
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            box->addItems(m_remarks ? m_remarks() : QStringList());
            return box;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            const QString text = index.data().toString();
            // Any text other than the child text, including an empty cell, preselects index 0. So
            // opening and then committing an empty age cell stores the adult text.
            if (index.column() == kAgeColumn)
                box->setCurrentIndex(text == StoredText::Child ? 1 : 0);
            else
                box->setEditText(text);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *box = qobject_cast<QComboBox *>(editor)) {
            // On the editable remark combo, currentText is whatever was typed, so free-text
            // remarks reach the model.
            model->setData(index, box->currentText());
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

protected:
    // Runs on key presses before the open editor sees them. The data is committed before the
    // editor closes, or the typed text would be lost. NoHint stops the view from moving to another
    // cell by itself, so `leaveGrid` or `moveAfterEnter` alone decides where the focus goes.
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QWidget *>(object);
        if (editor != nullptr && event->type() == QEvent::KeyPress) {
            const auto *press = static_cast<QKeyEvent *>(event);
            const int key = press->key();
            // The constructor passes the grid as this delegate's parent. If the cast fails, Tab
            // falls through to the default handling and Enter only closes the editor.
            auto *grid = qobject_cast<GuestGrid *>(parent());
            const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
            // Key_Backtab always counts as backward, and Tab with Shift also counts as backward.
            const bool forward = key == Qt::Key_Tab && !(press->modifiers() & Qt::ShiftModifier);
            if (tab && grid != nullptr &&
                ((press->modifiers() & Qt::ControlModifier) || grid->tabLeavesGrid(forward))) {
                Q_EMIT commitData(editor);
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                grid->leaveGrid(forward);
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Q_EMIT commitData(editor);
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                if (grid != nullptr)
                    grid->moveAfterEnter();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

    // Centres every cell's text when it is drawn, whatever alignment its item carries.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
    }

private:
    GuestGrid::RemarkSource m_remarks;
};

} // namespace

GuestGrid::GuestGrid(RemarkSource remarks, QWidget *parent)
    : QTableWidget(kGuestRows, kColumns, parent)
    , pmAdd(new QMenu(this))
{
    setObjectName(QStringLiteral("sgAdd"));
    setItemDelegate(new GuestCellDelegate(std::move(remarks), this));
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(true);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setFixedHeight(kRowHeight);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, QColor(254, 220, 117));
    colours.setColor(QPalette::HighlightedText, Qt::black);
    setPalette(colours);

    pmAdd->setObjectName(QStringLiteral("pmAdd"));
    QAction *cleanRow = pmAdd->addAction(QStringLiteral("清空选中行"));
    cleanRow->setObjectName(QStringLiteral("mnCleanSGInput"));
    QAction *cleanAll = pmAdd->addAction(QStringLiteral("清空全部行"));
    cleanAll->setObjectName(QStringLiteral("mnCleanSGAllInput"));
    // `clearRow` takes a 1-based row, so the 0-based current row gets 1 added. `max` turns "no
    // current cell" (-1) into row 1.
    connect(cleanRow, &QAction::triggered, this, [this] {
        clearRow(std::max(currentRow(), 0) + 1);
        Q_EMIT guestsEdited();
    });
    connect(cleanAll, &QAction::triggered, this, [this] {
        clearAll();
        Q_EMIT guestsEdited();
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { pmAdd->popup(viewport()->mapToGlobal(at)); });

    InitGuestGrid();
    // Said once the row is left and its cell kept (the commit follows the change of cell).
    connect(this, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
        // previousRow is negative on the first selection. Moves within the same row are never
        // checked.
        if (previousRow < 0 || previousRow == row)
            return;
        QTimer::singleShot(0, this, [this, left = previousRow + 1] {
            if (rowLacksAgeGroup(left))
                Q_EMIT ageGroupMissing(left);
        });
    });
}

void GuestGrid::InitGuestGrid()
{
    setHorizontalHeaderLabels(Headers);
    // These are starting widths only: the last column also stretches, and the user can resize
    // every column.
    const int widths[kColumns] = {50, 100, 200, 200, 200, 300};
    for (int column = 0; column < kColumns; ++column)
        setColumnWidth(column, widths[column]);
    for (int r = 0; r < kGuestRows; ++r) {
        auto *number = new QTableWidgetItem(QString::number(r + 1));
        // With only ItemIsEnabled set, the row numbers can be neither edited nor selected.
        number->setFlags(Qt::ItemIsEnabled);
        number->setTextAlignment(Qt::AlignCenter);
        number->setBackground(palette().button());
        setItem(r, 0, number);
        for (int column = 1; column < kColumns; ++column) {
            auto *item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            setItem(r, column, item);
        }
    }
    setCurrentCell(0, kAgeColumn); // the first guest's age group, where the keyboard starts
}

// `item` gives null outside the table, so a row outside 1..row count reads as empty and `setCell`
// does nothing there.
QString GuestGrid::cell(int gridRow, int column) const
{
    const QTableWidgetItem *it = item(gridRow - 1, column);
    return it != nullptr ? it->text() : QString();
}

void GuestGrid::setCell(int gridRow, int column, const QString &text)
{
    if (QTableWidgetItem *it = item(gridRow - 1, column))
        it->setText(text);
}

GuestRow GuestGrid::row(int gridRow) const
{
    return {cell(gridRow, 1), cell(gridRow, 2), cell(gridRow, 3), cell(gridRow, 4), cell(gridRow, 5)};
}

void GuestGrid::setRow(int gridRow, const GuestRow &guest)
{
    setCell(gridRow, 1, guest.Years);
    setCell(gridRow, 2, guest.Name);
    setCell(gridRow, 3, guest.Phone);
    setCell(gridRow, 4, guest.IDCard);
    setCell(gridRow, 5, guest.Remark);
}

void GuestGrid::clearRow(int gridRow)
{
    setRow(gridRow, GuestRow{});
}

void GuestGrid::clearAll()
{
    for (int r = 1; r <= kGuestRows; ++r)
        clearRow(r);
    setCurrentCell(0, 1);
}

// A cell counts only on an exact match after trimming. For example, the cells "成人", " 儿童 " and ""
// give 1 adult and 1 child.
void GuestGrid::countAgeGroups(int *adults, int *children) const
{
    *adults = 0;
    *children = 0;
    for (int r = 1; r <= kGuestRows; ++r) {
        const QString years = cell(r, kAgeColumn).trimmed();
        if (years == StoredText::Adult)
            ++*adults;
        else if (years == StoredText::Child)
            ++*children;
    }
}

void GuestGrid::moveAfterEnter()
{
    const int r = currentRow();
    const int column = currentColumn();
    // In the remark column of row r, Enter moves to the age column of row r+1. In the last cell of
    // the last row, the current cell stays where it is.
    if (column + 1 < kColumns)
        setCurrentCell(r, column + 1);
    else if (r + 1 < rowCount())
        setCurrentCell(r + 1, kAgeColumn);
}

bool GuestGrid::tabLeavesGrid(bool forward) const
{
    // Forward leaves only from the bottom-right cell. Backward leaves from row 0 in either the age
    // column or the number column.
    if (forward)
        return currentRow() >= rowCount() - 1 && currentColumn() >= columnCount() - 1;
    return currentRow() <= 0 && currentColumn() <= kAgeColumn;
}

void GuestGrid::leaveGrid(bool forward)
{
    // The row is read before the focus moves. The QWidget base is called directly so that the
    // grid's own override, which would walk cells or call back here, is skipped.
    const int left = currentRow() + 1;
    QWidget::focusNextPrevChild(forward);
    if (rowLacksAgeGroup(left))
        Q_EMIT ageGroupMissing(left);
}

bool GuestGrid::focusNextPrevChild(bool next)
{
    // Handles only the case with no editor open. While editing, the delegate's filter deals with
    // Tab first.
    if (hasFocus() && state() != EditingState && tabLeavesGrid(next)) {
        leaveGrid(next);
        return true;
    }
    return QTableWidget::focusNextPrevChild(next);
}

bool GuestGrid::rowLacksAgeGroup(int gridRow) const
{
    // Rows outside 1..8 are never reported.
    if (gridRow < 1 || gridRow > kGuestRows)
        return false;
    const QString years = cell(gridRow, kAgeColumn).trimmed();
    if (years == StoredText::Adult || years == StoredText::Child)
        return false;
    // A row holds a guest when any of columns 2 to 5 is non-blank after trimming. A row with
    // unreadable age text and nothing else is not flagged.
    for (int column = kNameColumn; column < kColumns; ++column) {
        if (!cell(gridRow, column).trimmed().isEmpty())
            return true;
    }
    return false;
}

int GuestGrid::firstRowWithoutAgeGroup() const
{
    for (int r = 1; r <= kGuestRows; ++r) {
        if (rowLacksAgeGroup(r))
            return r;
    }
    return 0;
}

QString GuestGrid::MissingAgeGroupText(int gridRow)
{
    return QStringLiteral("第 %1 行游客没有选择年龄段（成人或儿童），不计入人数和金额，请选择").arg(gridRow);
}

void GuestGrid::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+Tab or Ctrl+Shift+Tab pressed while the grid itself has focus (no editor open) leaves
    // the grid at once.
    const bool ctrlTab =
        (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) && (event->modifiers() & Qt::ControlModifier);
    if (ctrlTab) {
        leaveGrid(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter without modifiers opens the editor on any cell except the row-number column, in place
    // of the view's default Enter handling.
    if (enter && event->modifiers() == Qt::NoModifier && state() != EditingState && currentIndex().isValid() &&
        currentColumn() > 0) {
        edit(currentIndex());
        return;
    }
    QTableWidget::keyPressEvent(event);
}

// The base stores the value first, so listeners that recount guests see the new text. The current
// column decides whether the age or name columns emit the signal.
void GuestGrid::commitData(QWidget *editor)
{
    QTableWidget::commitData(editor);
    const int column = currentColumn();
    if (column == kAgeColumn || column == kNameColumn)
        Q_EMIT guestsEdited();
}
