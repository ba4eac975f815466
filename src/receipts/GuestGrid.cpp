#include "receipts/GuestGrid.h"

#include "storage/Schema.h"

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QStyledItemDelegate>

namespace {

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
            model->setData(index, box->currentText());
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QWidget *>(object);
        if (editor != nullptr && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Q_EMIT commitData(editor);
                Q_EMIT closeEditor(editor, QAbstractItemDelegate::NoHint);
                if (auto *grid = qobject_cast<GuestGrid *>(parent()))
                    grid->moveAfterEnter();
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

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
}

void GuestGrid::InitGuestGrid()
{
    setHorizontalHeaderLabels(Headers);
    const int widths[kColumns] = {50, 100, 200, 200, 200, 300};
    for (int column = 0; column < kColumns; ++column)
        setColumnWidth(column, widths[column]);
    for (int r = 0; r < kGuestRows; ++r) {
        auto *number = new QTableWidgetItem(QString::number(r + 1));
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
}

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
    if (column + 1 < kColumns)
        setCurrentCell(r, column + 1);
    else if (r + 1 < rowCount())
        setCurrentCell(r + 1, kAgeColumn);
}

void GuestGrid::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier && state() != EditingState && currentIndex().isValid() &&
        currentColumn() > 0) {
        edit(currentIndex());
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void GuestGrid::commitData(QWidget *editor)
{
    QTableWidget::commitData(editor);
    const int column = currentColumn();
    if (column == kAgeColumn || column == kNameColumn)
        Q_EMIT guestsEdited();
}
