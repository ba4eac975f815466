/*
 * A sortable, groupable, searchable grid widget over a GridModel. Flat rows are shown in a table
 * view, and grouped or master-detail rows in a tree view; the widget switches between the two
 * after every model reset. Header clicks, menus and drags onto the group panel become model calls
 * (sortBy, setGroupColumns, setSummary, setFindText). The reset that follows drives
 * afterModelChange, which picks the view, expands the groups and redraws the group chips and the
 * footer. The focused record is kept across resets, except while rows are being replaced. Signals
 * report data-row numbers rather than view rows. Column layout, sort, grouping and find text
 * round-trip through an INI file.
 */
#include "platform/grid/DataGridView.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Carries a dragged column's logical index, as decimal text, from the header's event filter to the
// group panel. The panel accepts only drags that carry this format.
const QString kColumnMime = QStringLiteral("application/x-qelvaro-grid-column");

// Forces one height on every row of both views, whatever the style would compute. setRowHeight
// changes the height on both delegates at once.
class RowHeightDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The default of 35 matches the table's vertical-header section size set in buildUi.
    int height = 35;
    bool cellFocusFrame = true; // off: the highlighted row alone shows the focus, as in the tree
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(height);
        return size;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Clearing State_HasFocus before painting removes the per-cell focus rectangle.
        if (!cellFocusFrame)
            option->state &= ~QStyle::State_HasFocus;
    }
};

// The flat rows' view. Keys move as in the tree: Home and End go to the first and last row, left
// and right scroll instead of moving between cells, Tab leaves the list.
class FlatTableView : public QTableView
{
public:
    explicit FlatTableView(QWidget *parent)
        : QTableView(parent)
    {
        setTabKeyNavigation(false);
    }

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override
    {
        switch (cursorAction) {
        case MoveHome:
        case MoveEnd:
            // With Control added, QTableView goes to the first or last row instead of the first or
            // last cell of the current row.
            return QTableView::moveCursor(cursorAction, modifiers | Qt::ControlModifier);
        case MoveLeft:
        case MoveRight:
            // Scrolls one step and returns the unchanged current index, so the cursor stays on its
            // row.
            horizontalScrollBar()->triggerAction(cursorAction == MoveLeft ? QAbstractSlider::SliderSingleStepSub
                                                                          : QAbstractSlider::SliderSingleStepAdd);
            return currentIndex();
        default:
            return QTableView::moveCursor(cursorAction, modifiers);
        }
    }
};

// The group-by panel: accepts column headers dropped onto it.
class GroupPanel : public QFrame
{
public:
    // The callback receives the dropped column; DataGridView passes groupByColumn.
    explicit GroupPanel(std::function<void(int)> dropped, QWidget *parent)
        : QFrame(parent)
        , m_dropped(std::move(dropped))
    {
        setAcceptDrops(true);
        setFrameShape(QFrame::StyledPanel);
        setObjectName(QStringLiteral("GroupPanel"));
    }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->mimeData()->hasFormat(kColumnMime))
            event->acceptProposedAction();
    }
    void dropEvent(QDropEvent *event) override
    {
        // The payload is the logical column written by eventFilter's drag.
        m_dropped(event->mimeData()->data(kColumnMime).toInt());
        event->acceptProposedAction();
    }

private:
    std::function<void(int)> m_dropped;
};

// These names are what saveLayout writes and loadLayout reads back. None falls through to "None".
QString SummaryName(GridColumn::Summary summary)
{
    switch (summary) {
    case GridColumn::Summary::Sum:
        return QStringLiteral("Sum");
    case GridColumn::Summary::Count:
        return QStringLiteral("Count");
    case GridColumn::Summary::Min:
        return QStringLiteral("Min");
    case GridColumn::Summary::Max:
        return QStringLiteral("Max");
    case GridColumn::Summary::Average:
        return QStringLiteral("Average");
    case GridColumn::Summary::None:
        break;
    }
    return QStringLiteral("None");
}

// The inverse of SummaryName, found by trying each summary except None. "None", an empty string or
// any unknown name gives None; for example, "Max" gives Max.
GridColumn::Summary SummaryFromName(const QString &name)
{
    for (GridColumn::Summary s : {GridColumn::Summary::Sum, GridColumn::Summary::Count, GridColumn::Summary::Min,
                                  GridColumn::Summary::Max, GridColumn::Summary::Average}) {
        if (SummaryName(s) == name)
            return s;
    }
    return GridColumn::Summary::None;
}

} // namespace

// The footer row: each column's summary under that column, following scrolling and resizing.
class GridFooter : public QWidget
{
public:
    GridFooter(GridModel *model, const DataGridView *grid, QWidget *parent)
        : QWidget(parent)
        , m_model(model)
        , m_grid(grid)
    {
        setObjectName(QStringLiteral("GridFooter"));
        // The footer has a fixed height of 30 px, independent of setRowHeight.
        setFixedHeight(30);
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Button);
    }

    // Header positions are counted from the view's viewport, so the viewport's x inside the view
    // is subtracted. For example, with the viewport at x 2, a click at 102 asks the header about
    // position 100.
    int columnAt(int x) const { return m_grid->header()->logicalIndexAt(x - m_grid->view()->viewport()->x()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QHeaderView *header = m_grid->header();
        const int offset = m_grid->view()->viewport()->x();
        for (int c = 0; c < m_model->columnCount(); ++c) {
            if (header->isSectionHidden(c))
                continue;
            const QString text = m_model->summaryText(c);
            if (text.isEmpty())
                continue;
            // sectionViewportPosition already reflects horizontal scrolling and moved sections, so
            // each summary sits under its header section. The offset lines the footer up with the
            // viewport's left edge.
            const QRect cell(offset + header->sectionViewportPosition(c), 0, header->sectionSize(c), height());
            // Each summary is right-aligned, with a 4 px inset on both sides of the cell.
            painter.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, text);
        }
    }

private:
    GridModel *m_model;
    const DataGridView *m_grid;
};

DataGridView::DataGridView(QWidget *parent)
    : QWidget(parent)
    , m_model(new GridModel(this))
{
    // The model is parented to the widget, so it lives exactly as long as the widget.
    buildUi();
}

void DataGridView::buildUi()
{
    // A column dropped on the panel is added as a grouping level.
    m_groupPanel = new GroupPanel([this](int column) { groupByColumn(column); }, this);
    m_groupPanel->setMinimumHeight(32);
    m_groupPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_groupPanel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { showGroupPanelMenu(m_groupPanel->mapToGlobal(at)); });
    m_groupChips = new QHBoxLayout(m_groupPanel);
    m_groupChips->setContentsMargins(6, 2, 6, 2);
    // The chips layout holds the hint at index 0 and a stretch at the end. refreshGroupPanel
    // inserts chips between them and depends on that arrangement.
    m_groupHint = new QLabel(QStringLiteral("拖动列标题到此处，按该列分组"), m_groupPanel);
    m_groupHint->setEnabled(false);
    m_groupChips->addWidget(m_groupHint);
    m_groupChips->addStretch();

    // The tree starts hidden; the table shows flat rows until grouping or detail rows appear.
    m_tree = new QTreeView(this);
    m_tree->setUniformRowHeights(true);
    m_tree->setRootIsDecorated(true);
    m_tree->setAllColumnsShowFocus(true);
    m_tree->hide();
    setUpView(m_tree, m_tree->header());
    m_table = new FlatTableView(this);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setCornerButtonEnabled(false);
    m_table->verticalHeader()->hide();
    // The fixed 35 px sections match the delegate height. A minimum of 1 lets setRowHeight go
    // below the style's default minimum.
    m_table->verticalHeader()->setMinimumSectionSize(1);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(35);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The first column stays in place in the table.
    m_table->horizontalHeader()->setFirstSectionMovable(false);
    setUpView(m_table, m_table->horizontalHeader());
    // This cast holds only because setUpView has just installed a RowHeightDelegate on the table.
    static_cast<RowHeightDelegate *>(m_table->itemDelegate())->cellFocusFrame = false;
    m_view = m_table;
    m_table->setObjectName(QStringLiteral("GridView"));
    m_table->setModel(m_model);
    // Must follow setModel, because setModel creates the selection model that followSelection
    // connects to.
    followSelection();

    // A re-sort, regrouping or find rebuilds the rows on screen: the same receipt stays focused.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_rowBeforeReset = m_replacingRows ? -1 : focusedDataRow(); });
    // This lambda is connected before afterModelChange, so Qt runs it first. The row is refocused
    // in the old view, and useView then carries the focus over to the new view. While rows are
    // being replaced, the stored row is -1, because an old data-row number would point at a
    // different record.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_rowBeforeReset >= 0)
            focusDataRow(m_rowBeforeReset);
        m_rowBeforeReset = -1;
    });

    // The footer reads both the summaries and the header geometry.
    m_footer = new GridFooter(m_model, this, this);
    m_footer->setContextMenuPolicy(Qt::CustomContextMenu);
    // Opens the summary menu for the column under the pointer; the menu does nothing past the last
    // section.
    connect(m_footer, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { showFooterMenu(m_footer->columnAt(at.x()), m_footer->mapToGlobal(at)); });
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGridView::afterModelChange);
    // Summaries change without a model reset, so only the footer needs repainting.
    connect(m_model, &GridModel::summariesChanged, this, [this] { m_footer->update(); });

    m_findPanel = new QWidget(this);
    m_findPanel->setObjectName(QStringLiteral("FindPanel"));
    auto *findLayout = new QHBoxLayout(m_findPanel);
    findLayout->setContentsMargins(4, 2, 4, 2);
    m_findEdit = new QLineEdit(m_findPanel);
    m_findEdit->setObjectName(QStringLiteral("edtFind"));
    m_findEdit->setPlaceholderText(QStringLiteral("从上面显示的数据中查找..."));
    m_findEdit->setClearButtonEnabled(true);
    auto *findButton = new QPushButton(QStringLiteral("查找"), m_findPanel);
    auto *clearButton = new QPushButton(QStringLiteral("清除"), m_findPanel);
    findLayout->addWidget(m_findEdit, 1);
    findLayout->addWidget(findButton);
    findLayout->addWidget(clearButton);
    // Typing filters after a short pause, so a long list is not filtered on every key.
    auto *findDelay = new QTimer(this);
    findDelay->setSingleShot(true);
    // Each textChanged restarts the single-shot timer. The filter therefore runs 300 ms after the
    // last keystroke.
    findDelay->setInterval(300);
    connect(m_findEdit, &QLineEdit::textChanged, findDelay, qOverload<>(&QTimer::start));
    connect(findDelay, &QTimer::timeout, this, [this] { m_model->setFindText(m_findEdit->text()); });
    connect(m_findEdit, &QLineEdit::returnPressed, this, [this] { m_model->setFindText(m_findEdit->text()); });
    connect(findButton, &QPushButton::clicked, this, [this] { m_model->setFindText(m_findEdit->text()); });
    // Clearing goes through setFindText, which blocks the edit's signals so the emptied text does
    // not restart the timer.
    connect(clearButton, &QPushButton::clicked, this, [this] { setFindText(QString()); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // From top to bottom: the group panel, then the tree and the table (only one of them visible,
    // both stretching), the footer, and the find panel. setFindPanelPosition can move the find
    // panel to the top.
    layout->addWidget(m_groupPanel);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_footer);
    layout->addWidget(m_findPanel);
}

// What both views share: whole-row single selection, no editing, alternating rows, the row
// height, menus and clicks, and a header that sorts, moves and drags columns to the group panel.
void DataGridView::setUpView(QAbstractItemView *view, QHeaderView *header)
{
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    // The delegate is owned by the view. buildUi and setRowHeight cast itemDelegate to
    // RowHeightDelegate, so it must stay the view's delegate.
    view->setItemDelegate(new RowHeightDelegate(view));
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    header->setSectionsMovable(true);
    header->setStretchLastSection(false);
    header->setFixedHeight(35);
    header->setSortIndicatorShown(true);
    // Column -1 shows no sort arrow until a sort is set.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSectionsClickable(true);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // Feeds the drag-to-group logic in eventFilter. Both headers are filtered, but eventFilter
    // only acts on the header of the view being shown.
    header->viewport()->installEventFilter(this);

    connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &at) {
        // What the menu acts on is the row it was opened on, not the row clicked before.
        const QModelIndex under = view->indexAt(at);
        // Only rows with a non-negative DataRowRole become current. The menu signal is emitted
        // either way.
        if (under.isValid() && under.data(GridModel::DataRowRole).toInt() >= 0)
            view->setCurrentIndex(under);
        Q_EMIT rowMenuRequested(view->viewport()->mapToGlobal(at));
    });
    connect(header, &QWidget::customContextMenuRequested, this, &DataGridView::showHeaderMenu);
    connect(header, &QHeaderView::sectionClicked, this, &DataGridView::headerSectionClicked);
    // Clicks are reported as data-row numbers, so listeners reach the same record whatever the
    // sort or grouping. Rows with a negative DataRowRole report nothing.
    connect(view, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        const int dataRow = index.data(GridModel::DataRowRole).toInt();
        if (dataRow >= 0)
            Q_EMIT cellClicked(dataRow, index.column());
    });
    connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        const int dataRow = index.data(GridModel::DataRowRole).toInt();
        if (dataRow >= 0)
            Q_EMIT cellDoubleClicked(dataRow, index.column());
    });
    // setUpView runs in buildUi before the footer is created, so the footer may still be null
    // here.
    auto repaintFooter = [this] {
        if (m_footer != nullptr)
            m_footer->update();
    };
    // The footer redraws whenever sections are resized or moved or the view scrolls sideways, so
    // it keeps following the header.
    connect(header, &QHeaderView::sectionResized, this, repaintFooter);
    connect(header, &QHeaderView::sectionMoved, this, repaintFooter);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaintFooter);
}

void DataGridView::followSelection()
{
    // Dropping the previous connection keeps exactly one connection, always to the selection model
    // of the view being shown. It must be redone after every setModel.
    QObject::disconnect(m_currentChanged);
    m_currentChanged = connect(
        m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
            // An invalid current index, or a row that is not a data row, emits nothing.
            const int dataRow = current.isValid() ? current.data(GridModel::DataRowRole).toInt() : -1;
            if (dataRow >= 0)
                Q_EMIT focusedRowChanged(dataRow);
        });
}

// Replaces the shown view by the other one when the rows changed shape. The view left behind
// keeps no model, so it does no work for rows it does not show.
void DataGridView::useView(bool tree)
{
    // The cast gives the conditional operator a common type.
    QAbstractItemView *next = tree ? static_cast<QAbstractItemView *>(m_tree) : m_table;
    if (next == m_view)
        return;
    QAbstractItemView *previous = m_view;
    // The two headers are separate objects. Order, widths and hidden columns are copied from the
    // old header to the new one so the switch keeps the layout.
    const QByteArray columns = header()->saveState();
    const int focused = focusedDataRow();
    const bool hadFocus = previous->hasFocus();
    // The new view inherits the old view's updates-enabled state, so a caller that froze
    // repainting stays frozen across the switch.
    const bool updates = previous->updatesEnabled();

    QItemSelectionModel *oldSelection = previous->selectionModel();
    QObject::disconnect(m_currentChanged);
    // Detaching the old view means it no longer tracks the model. Qt's setModel does not delete
    // the old selection model, so it is released here.
    previous->setModel(nullptr);
    oldSelection->deleteLater();
    previous->hide();
    // The name "GridView" moves to whichever view is shown.
    previous->setObjectName(QString());
    // The hidden view is re-enabled so it is not left frozen for the next switch.
    previous->setUpdatesEnabled(true);

    m_view = next;
    next->setObjectName(QStringLiteral("GridView"));
    next->setUpdatesEnabled(updates);
    next->setModel(m_model);
    // Restored after setModel, so the new header already has its sections.
    header()->restoreState(columns);
    followSelection();
    next->show();
    // The same record stays focused in the new view.
    if (focused >= 0)
        focusDataRow(focused);
    if (hadFocus)
        next->setFocus();
    m_footer->update();
}

bool DataGridView::showsTree() const
{
    return m_view == m_tree;
}

QHeaderView *DataGridView::header() const
{
    // Every column method below acts on the header being shown. The other view gets those settings
    // only through useView's saved state.
    return showsTree() ? m_tree->header() : m_table->horizontalHeader();
}

bool DataGridView::isColumnHidden(int column) const
{
    return header()->isSectionHidden(column);
}

int DataGridView::columnWidth(int column) const
{
    return header()->sectionSize(column);
}

void DataGridView::setColumnWidth(int column, int width)
{
    header()->resizeSection(column, width);
}

bool DataGridView::isExpanded(const QModelIndex &index) const
{
    // The table has no expansion, so the answer is false while the table is shown.
    return showsTree() && m_tree->isExpanded(index);
}

void DataGridView::expandAll()
{
    if (showsTree())
        m_tree->expandAll();
}

void DataGridView::collapseAll()
{
    if (showsTree())
        m_tree->collapseAll();
}

void DataGridView::installViewportEventFilter(QObject *filter)
{
    // Installed on both viewports so the filter keeps working whichever view is shown.
    m_tree->viewport()->installEventFilter(filter);
    m_table->viewport()->installEventFilter(filter);
}

void DataGridView::setViewName(const QString &name)
{
    setObjectName(name);
}

void DataGridView::setColumns(const QList<GridColumn> &columns)
{
    m_model->setColumns(columns);
    // Widths are applied after setColumns, once the header has a section for each column.
    for (int c = 0; c < columns.size(); ++c)
        setColumnWidth(c, columns.at(c).width);
}

void DataGridView::setRows(QueryResult &&rows)
{
    // The flag brackets the model call so the reset handler does not carry the old focused row
    // number over to new data. startLoading and clearRows do the same.
    m_replacingRows = true;
    m_model->setRows(std::move(rows));
    m_replacingRows = false;
}

void DataGridView::setDetail(QueryResult &&detail, const QString &masterField, const QString &detailField,
                             QList<GridColumn> detailColumns)
{
    m_model->setDetail(std::move(detail), masterField, detailField, std::move(detailColumns));
}

void DataGridView::startLoading(QueryResult &&firstRows)
{
    m_replacingRows = true;
    m_model->startLoading(std::move(firstRows));
    m_replacingRows = false;
}

void DataGridView::clearRows()
{
    m_replacingRows = true;
    m_model->clearRows();
    m_replacingRows = false;
}

void DataGridView::setFindPanelPosition(FindPanelPosition position)
{
    // This cast relies on the QVBoxLayout created in buildUi.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->removeWidget(m_findPanel);
    if (position == FindPanelPosition::Top)
        layout->insertWidget(0, m_findPanel);
    else
        layout->addWidget(m_findPanel);
}

void DataGridView::setRowHeight(int pixels)
{
    // Updates both views, so the height survives a switch between them.
    static_cast<RowHeightDelegate *>(m_tree->itemDelegate())->height = pixels;
    static_cast<RowHeightDelegate *>(m_table->itemDelegate())->height = pixels;
    m_tree->header()->setFixedHeight(pixels);
    m_table->horizontalHeader()->setFixedHeight(pixels);
    m_table->verticalHeader()->setDefaultSectionSize(pixels);
    // Relays out the shown view so the delegate's sizeHint is asked again.
    m_view->doItemsLayout();
}

void DataGridView::afterModelChange()
{
    // The tree is used whenever there are grouping columns or detail columns; otherwise the table
    // is used.
    useView(!m_model->groupColumns().isEmpty() || !m_model->detailColumns().isEmpty());
    if (showsTree() && !m_model->groupColumns().isEmpty()) {
        // The tree expands down to the deepest group level, so data rows are visible. For example,
        // with two grouping columns it expands to depth 1, opening both group levels.
        m_tree->expandToDepth(m_model->groupColumns().size() - 1);
        // Group rows show their caption across the whole row.
        for (int r = 0; r < m_model->rowCount(); ++r) {
            // Only top-level rows are checked here; their parent is the root.
            const QModelIndex index = m_model->index(r, 0);
            if (static_cast<GridModel::NodeKind>(index.data(GridModel::NodeKindRole).toInt()) ==
                GridModel::NodeKind::Group)
                m_tree->setFirstColumnSpanned(r, {}, true);
        }
    }
    // The arrow follows the model's sort whether that sort came from a click, the menu or
    // loadLayout.
    header()->setSortIndicator(m_model->sortColumn(), m_model->sortOrder());
    refreshGroupPanel();
    m_footer->update();
}

int DataGridView::focusedDataRow() const
{
    // An invalid index gives an empty variant, whose toInt is 0. That is why validity is also
    // checked; without the check, "no row" would read as data row 0.
    return m_view->currentIndex().data(GridModel::DataRowRole).toInt() >= 0 && m_view->currentIndex().isValid()
               ? m_view->currentIndex().data(GridModel::DataRowRole).toInt()
               : -1;
}

void DataGridView::focusDataRow(int dataRow)
{
    // An invalid index means the record is not on screen, for example because the find text
    // filtered it out. Nothing changes in that case.
    const QModelIndex index = m_model->indexOfDataRow(dataRow);
    if (index.isValid())
        m_view->setCurrentIndex(index);
}

QString DataGridView::focusedKey() const
{
    const int dataRow = focusedDataRow();
    return dataRow < 0 ? QString() : QueryResult::toText(value(dataRow, m_keyField));
}

bool DataGridView::focusKey(const QString &key)
{
    // When the key field is not a grid column, its value is read from the source rows by field
    // name.
    const int column = m_model->columnOfField(m_keyField);
    if (!key.isEmpty() && !m_keyField.isEmpty()) {
        for (int dataRow = 0; dataRow < m_model->sourceRowCount(); ++dataRow) {
            // A linear scan of the source rows; the first row whose key matches wins.
            const QString rowKey = column >= 0 ? m_model->sourceText(dataRow, column)
                                               : QueryResult::toText(m_model->sourceValue(dataRow, m_keyField));
            if (rowKey != key)
                continue;
            const QModelIndex index = m_model->indexOfDataRow(dataRow);
            if (!index.isValid())
                break; // filtered out by the find panel
            m_view->setCurrentIndex(index);
            m_view->scrollTo(index);
            return true;
        }
    }
    // No key, no key field, no match or a filtered-out match all clear the selection and return
    // false.
    m_view->selectionModel()->clear();
    return false;
}

void DataGridView::setFindText(const QString &text)
{
    // Blocking the edit's signals keeps textChanged from starting the find delay; the model gets
    // the text directly.
    const QSignalBlocker quiet(m_findEdit);
    m_findEdit->setText(text);
    m_model->setFindText(text);
}

void DataGridView::setSummary(int column, GridColumn::Summary summary)
{
    m_model->setSummary(column, summary);
}

QList<int> DataGridView::visibleColumnsInOrder() const
{
    QList<int> columns;
    const QHeaderView *header = this->header();
    // Walks the header's visual order and maps each position back to its logical column, skipping
    // hidden ones.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

void DataGridView::setColumnHidden(int column, bool hidden)
{
    header()->setSectionHidden(column, hidden);
    m_footer->update();
}

void DataGridView::moveColumn(int column, int toVisualIndex)
{
    QHeaderView *header = this->header();
    // moveSection takes visual indices, so the column's current visual position is looked up
    // first.
    header->moveSection(header->visualIndex(column), toVisualIndex);
}

void DataGridView::groupByColumn(int column)
{
    QList<int> groups = m_model->groupColumns();
    // A negative or already grouped column is ignored. A new column becomes the innermost grouping
    // level.
    if (column < 0 || groups.contains(column))
        return;
    groups.append(column);
    m_model->setGroupColumns(groups);
}

void DataGridView::ungroupColumn(int column)
{
    QList<int> groups = m_model->groupColumns();
    groups.removeAll(column);
    m_model->setGroupColumns(groups);
}

void DataGridView::headerSectionClicked(int column)
{
    // A click sorts ascending, a second click descending.
    const bool again = m_model->sortColumn() == column && m_model->sortOrder() == Qt::AscendingOrder;
    // For example, clicking the ascending sort column gives descending. Clicking it again while
    // descending, or clicking any other column, gives ascending.
    m_model->sortBy(column, again ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void DataGridView::refreshGroupPanel()
{
    // Removes everything between the hint at index 0 and the trailing stretch, leaving exactly
    // those two items.
    while (m_groupChips->count() > 2) {
        QLayoutItem *item = m_groupChips->takeAt(1);
        // takeAt does not delete the widget, so the chip is deleted here along with its layout
        // item.
        delete item->widget();
        delete item;
    }
    const QList<int> groups = m_model->groupColumns();
    m_groupHint->setVisible(groups.isEmpty());
    // Chips are inserted after the hint in grouping order, outermost group first.
    for (int i = 0; i < groups.size(); ++i) {
        auto *chip = new QToolButton(m_groupPanel);
        const int column = groups.at(i);
        chip->setText(m_model->columns().at(column).caption + QStringLiteral("  ✕"));
        chip->setToolTip(QStringLiteral("取消按此列分组"));
        connect(chip, &QToolButton::clicked, this, [this, column] { ungroupColumn(column); });
        m_groupChips->insertWidget(1 + i, chip);
    }
}

void DataGridView::showHeaderMenu(const QPoint &pos)
{
    // The column is -1 past the last section. In that case only clearing the sort and the column
    // chooser are offered.
    const int column = header()->logicalIndexAt(pos);
    QMenu menu(this);
    if (column >= 0) {
        menu.addAction(QStringLiteral("升序排序"), this,
                       [this, column] { m_model->sortBy(column, Qt::AscendingOrder); });
        menu.addAction(QStringLiteral("降序排序"), this,
                       [this, column] { m_model->sortBy(column, Qt::DescendingOrder); });
    }
    // Column -1 removes the sort.
    menu.addAction(QStringLiteral("清除排序"), this, [this] { m_model->sortBy(-1, Qt::AscendingOrder); });
    menu.addSeparator();
    if (column >= 0) {
        if (m_model->groupColumns().contains(column))
            menu.addAction(QStringLiteral("取消按此列分组"), this, [this, column] { ungroupColumn(column); });
        else
            menu.addAction(QStringLiteral("按此列分组"), this, [this, column] { groupByColumn(column); });
        menu.addAction(QStringLiteral("隐藏此列"), this, [this, column] { setColumnHidden(column, true); });
    }
    QMenu *chooser = menu.addMenu(QStringLiteral("列选择器"));
    for (int c = 0; c < m_model->columnCount(); ++c) {
        QAction *toggle = chooser->addAction(m_model->columns().at(c).caption);
        toggle->setCheckable(true);
        toggle->setChecked(!header()->isSectionHidden(c));
        // Connected after setChecked, so setting the initial state does not hide or show anything.
        connect(toggle, &QAction::toggled, this, [this, c](bool shown) { setColumnHidden(c, !shown); });
    }
    if (column >= 0)
        menu.addAction(QStringLiteral("最佳列宽"), this, [this, column] {
            if (showsTree())
                m_tree->resizeColumnToContents(column);
            else
                m_table->resizeColumnToContents(column);
        });
    menu.exec(header()->mapToGlobal(pos));
}

void DataGridView::showFooterMenu(int column, const QPoint &globalPos)
{
    // A click past the last section opens no menu.
    if (column < 0)
        return;
    QMenu menu(this);
    const QList<QPair<QString, GridColumn::Summary>> choices = {
        {QStringLiteral("求和"), GridColumn::Summary::Sum},       {QStringLiteral("最小值"), GridColumn::Summary::Min},
        {QStringLiteral("最大值"), GridColumn::Summary::Max},     {QStringLiteral("计数"), GridColumn::Summary::Count},
        {QStringLiteral("平均值"), GridColumn::Summary::Average}, {QStringLiteral("无"), GridColumn::Summary::None},
    };
    for (const auto &[caption, summary] : choices) {
        QAction *choice =
            menu.addAction(caption, this, [this, column, summary = summary] { setSummary(column, summary); });
        choice->setCheckable(true);
        // The summary the column currently uses is shown checked.
        choice->setChecked(m_model->columns().at(column).summary == summary);
    }
    menu.exec(globalPos);
}

void DataGridView::showGroupPanelMenu(const QPoint &globalPos)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("全部展开"), this, &DataGridView::expandAll);
    menu.addAction(QStringLiteral("全部折叠"), this, &DataGridView::collapseAll);
    // Clearing all groups switches the grid back to the table once the model resets.
    menu.addAction(QStringLiteral("清除分组"), this, [this] { m_model->setGroupColumns({}); });
    menu.exec(globalPos);
}

bool DataGridView::eventFilter(QObject *watched, QEvent *event)
{
    // Dragging a header upwards onto the group panel groups by that column.
    if (watched == header()->viewport()) {
        // Remembers which section was pressed and where, for the drag check below.
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            m_pressedSection = header()->logicalIndexAt(mouse->position().toPoint());
            m_pressPos = mouse->position().toPoint();
        } else if (event->type() == QEvent::MouseMove && m_pressedSection >= 0) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // A drag starts only while the left button is held and the pointer has moved more than
            // 4 px above the header's top edge.
            if ((mouse->buttons() & Qt::LeftButton) && mouse->position().y() < -4) {
                const int column = m_pressedSection;
                // Reset so that one press starts at most one drag.
                m_pressedSection = -1;
                // End the header's own section move before the drag takes over.
                QMouseEvent release(QEvent::MouseButtonRelease, m_pressPos, mouse->globalPosition(), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                // The synthetic release at the press position ends the header's own move first, so
                // the section does not stay mid-move while the drag runs.
                QApplication::sendEvent(header()->viewport(), &release);
                auto *drag = new QDrag(this);
                auto *mime = new QMimeData;
                mime->setData(kColumnMime, QByteArray::number(column));
                drag->setMimeData(mime);
                // exec blocks until the drop or cancel. Returning true keeps this move event away
                // from the header.
                drag->exec(Qt::MoveAction);
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_pressedSection = -1;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool DataGridView::saveLayout(const QString &file) const
{
    QSettings settings(file, QSettings::IniFormat);
    // Clearing first removes groups for columns that no longer exist.
    settings.clear();
    const QHeaderView *header = this->header();
    settings.beginGroup(QStringLiteral("Columns"));
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const GridColumn &column = m_model->columns().at(c);
        // Columns are keyed by field name rather than index, so the file still matches if columns
        // are added or reordered.
        settings.beginGroup(column.field);
        settings.setValue(QStringLiteral("Position"), header->visualIndex(c));
        // A hidden section reports size 0, so the column's declared width is stored instead.
        settings.setValue(QStringLiteral("Width"), header->sectionSize(c) > 0 ? header->sectionSize(c) : column.width);
        settings.setValue(QStringLiteral("Visible"), !header->isSectionHidden(c));
        settings.setValue(QStringLiteral("Summary"), SummaryName(column.summary));
        settings.endGroup();
    }
    settings.endGroup();
    settings.beginGroup(QStringLiteral("View"));
    settings.setValue(QStringLiteral("SortField"),
                      m_model->sortColumn() >= 0 ? m_model->columns().at(m_model->sortColumn()).field : QString());
    settings.setValue(QStringLiteral("SortDescending"), m_model->sortOrder() == Qt::DescendingOrder);
    QStringList groups;
    // Groups are saved as field names, outermost first.
    for (int c : m_model->groupColumns())
        groups.append(m_model->columns().at(c).field);
    settings.setValue(QStringLiteral("GroupFields"), groups.join(QLatin1Char(',')));
    settings.setValue(QStringLiteral("FindText"), m_model->findText());
    settings.endGroup();
    settings.sync();
    // The status is read after sync, so a failed write shows up as false.
    return settings.status() == QSettings::NoError;
}

bool DataGridView::loadLayout(const QString &file)
{
    // A missing file changes nothing and returns false.
    if (!QFile::exists(file))
        return false;
    QSettings settings(file, QSettings::IniFormat);
    const QList<GridColumn> &columns = m_model->columns();
    QVector<QPair<int, int>> positions; // (position, column)
    settings.beginGroup(QStringLiteral("Columns"));
    const QStringList stored = settings.childGroups();
    for (int c = 0; c < columns.size(); ++c) {
        // Only fields the file stores are touched.
        if (!stored.contains(columns.at(c).field))
            continue; // a column the file does not know keeps its settings
        settings.beginGroup(columns.at(c).field);
        setColumnWidth(c, settings.value(QStringLiteral("Width"), columnWidth(c)).toInt());
        m_model->setSummary(c, SummaryFromName(settings.value(QStringLiteral("Summary")).toString()));
        // Positions are collected here and applied once every column has been read.
        positions.append({settings.value(QStringLiteral("Position"), c).toInt(), c});
        setColumnHidden(c, !settings.value(QStringLiteral("Visible"), true).toBool());
        settings.endGroup();
    }
    settings.endGroup();

    // Moving in ascending stored position means each column lands where it was saved. For example,
    // stored positions {0: B, 2: A} move B to 0 first, then A to 2. Positions are clamped to the
    // last index when the file knew more columns than the grid has now.
    std::sort(positions.begin(), positions.end());
    for (const auto &[position, column] : positions)
        moveColumn(column, std::min(position, m_model->columnCount() - 1));

    settings.beginGroup(QStringLiteral("View"));
    QList<int> groups;
    // Fields are mapped back to the current column indices by name.
    for (const QString &field :
         settings.value(QStringLiteral("GroupFields")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
        groups.append(m_model->columnOfField(field));
    // setGroupColumns, sortBy and setFindText each go to the model. Any model reset they cause
    // runs afterModelChange again.
    m_model->setGroupColumns(groups);
    const int sortColumn = m_model->columnOfField(settings.value(QStringLiteral("SortField")).toString());
    m_model->sortBy(sortColumn, settings.value(QStringLiteral("SortDescending")).toBool() ? Qt::DescendingOrder
                                                                                          : Qt::AscendingOrder);
    // The edit's signals are blocked, so loading the text does not start the find delay.
    setFindText(settings.value(QStringLiteral("FindText")).toString());
    settings.endGroup();
    return true;
}
