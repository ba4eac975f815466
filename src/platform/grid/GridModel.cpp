/*
 * Presents a query result to Qt views as a read-only item model, in one of two shapes. Without
 * grouping it is flat: m_visibleRows lists data rows in display order, and a row with detail rows
 * gets them as children through tagged internal ids. With grouping it is a tree of Node records,
 * where each index's internal id is a node id. Every change to columns, rows, detail, sort,
 * grouping or find text resets the model around rebuild(), which filters, stable-sorts and builds
 * the nodes again. While loading, rows stay in query order and rowsAppended announces the new
 * ones. Check marks live in m_selected, one byte per data row, and footer summaries are computed
 * lazily and cached until the next rebuild.
 */
#include "platform/grid/GridModel.h"

#include "platform/grid/FindMatcher.h"

#include <QCollator>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <deque>
#include <numeric>
#include <vector>

namespace {

// Values of one column prepared for fast comparison: numbers as numbers, text as collation keys
// (so Chinese sorts the way a reader expects, not by code point). Empty cells sort first.
class SortKeys
{
public:
    // Builds every comparison key up front so the sort comparator only reads arrays. Each row gets
    // a kind: 0 for empty, 1 for a number (kept as a double) or 2 for text (kept as a collation
    // key). A column of -1 makes every row empty, so every compare returns 0.
    SortKeys(const QueryResult &rows, int column)
    {
        const int n = rows.recordCount();
        m_numbers.resize(n);
        m_kinds.resize(n);
        // Numeric mode makes digit runs compare by value, so "item2" sorts before "item10".
        QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
        collator.setNumericMode(true);
        for (int r = 0; r < n; ++r) {
            const QVariant v = column >= 0 ? rows.value(r, column) : QVariant();
            if (v.isNull()) {
                m_kinds[r] = 0;
            } else if (QueryResult::isNumber(v)) {
                m_kinds[r] = 1;
                m_numbers[r] = v.toDouble();
            } else {
                m_kinds[r] = 2;
                // The row-to-key index is allocated only when the first text cell turns up, so an
                // all-number column never pays for it. Text keys are stored densely in m_texts.
                if (m_keyOf.isEmpty())
                    m_keyOf.resize(n);
                m_keyOf[r] = static_cast<int>(m_texts.size());
                m_texts.push_back(collator.sortKey(QueryResult::toText(v)));
            }
        }
    }

    // <0, 0, >0 like strcmp.
    int compare(int a, int b) const
    {
        // Rows of different kinds compare by kind alone. For example, empty (0) against text (2)
        // gives -2, so ascending order puts empty cells first, then numbers, then text.
        if (m_kinds[a] != m_kinds[b])
            return m_kinds[a] - m_kinds[b];
        if (m_kinds[a] == 1)
            return m_numbers[a] < m_numbers[b] ? -1 : (m_numbers[a] > m_numbers[b] ? 1 : 0);
        if (m_kinds[a] == 2)
            return m_texts[m_keyOf[a]].compare(m_texts[m_keyOf[b]]);
        return 0;
    }

private:
    QVector<char> m_kinds;
    QVector<double> m_numbers;
    QVector<int> m_keyOf; // row -> index into m_texts
    std::vector<QCollatorSortKey> m_texts;
};

// Uses the English locale's group separator and a fixed number of decimals; 1234567.5 with 2
// decimals gives "1,234,567.50".
QString FormatThousands(double value, int decimals)
{
    return QLocale(QLocale::English).toString(value, 'f', decimals);
}

} // namespace

GridModel::GridModel(QObject *parent)
    : QAbstractItemModel(parent)
{}

// Grouping and sort are cleared because their indexes point into the old column list. Each column
// is mapped to its field's position in the current result; the check column maps to -1 because it
// has no source field.
void GridModel::setColumns(QList<GridColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    m_groupColumns.clear();
    m_sortColumn = -1;
    m_sourceColumnOf.clear();
    for (const GridColumn &column : m_columns)
        m_sourceColumnOf.append(column.kind == GridColumn::Kind::Check ? -1 : m_rows.fieldIndex(column.field));
    rebuild();
    endResetModel();
}

void GridModel::setSummary(int column, GridColumn::Summary summary)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].summary = summary;
    m_summaries.clear();
    Q_EMIT summariesChanged();
}

void GridModel::setColumnCaption(int column, const QString &caption)
{
    if (column < 0 || column >= m_columns.size())
        return;
    m_columns[column].caption = caption;
    Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
}

int GridModel::columnOfField(const QString &field) const
{
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns.at(c).field.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

void GridModel::setRows(QueryResult &&rows)
{
    replaceRows(std::move(rows), false);
}

// Shared by setRows and startLoading. The moved-from argument is closed, and all check marks reset
// to unchecked. Source indexes are remapped because the new result may order its fields
// differently. Any detail data is dropped, so setDetail must come after the rows it belongs to.
void GridModel::replaceRows(QueryResult &&rows, bool loading)
{
    beginResetModel();
    m_loading = loading;
    m_rows = std::move(rows);
    rows.close();
    m_selected.fill('0', m_rows.recordCount());
    for (int c = 0; c < m_columns.size(); ++c)
        m_sourceColumnOf[c] =
            m_columns.at(c).kind == GridColumn::Kind::Check ? -1 : m_rows.fieldIndex(m_columns.at(c).field);
    m_detailRows.clear();
    m_detailStart.clear();
    m_detailGroupOf.clear();
    m_detail.close();
    rebuild();
    endResetModel();
}

void GridModel::clearRows()
{
    setRows(QueryResult());
}

void GridModel::startLoading(QueryResult &&firstRows)
{
    replaceRows(std::move(firstRows), true);
}

// Only meaningful while loading, when rows are flat and in query order. For example, with 500 rows
// announced and 800 records, rows 500 to 799 are inserted showing data rows 500 to 799. The
// flat-row cache is dropped because its size follows the record count.
void GridModel::rowsAppended()
{
    const int before = static_cast<int>(m_visibleRows.size());
    const int records = m_rows.recordCount();
    if (!m_loading || records <= before)
        return;
    // Flat and in the query's order while loading: the new rows go below the others.
    beginInsertRows({}, before, records - 1);
    m_selected.resize(records, '0');
    m_visibleRows.resize(records);
    std::iota(m_visibleRows.begin() + before, m_visibleRows.end(), before);
    m_flatRowOfDataRow.clear();
    endInsertRows();
}

// Sort, grouping and find text set during loading were ignored by rebuild, so they take effect
// here. That needs a full reset unless the view already holds exactly the rows it will keep.
void GridModel::finishLoading()
{
    if (!m_loading)
        return;
    // Rows shown as read, every one announced: the view already has them in that order, so it is
    // not made to lay out a long list once more.
    const bool asAnnounced = !isSorted() && m_groupColumns.isEmpty() && m_findText.trimmed().isEmpty() &&
                             m_visibleRows.size() == m_rows.recordCount();
    if (!asAnnounced)
        beginResetModel();
    m_loading = false;
    m_selected.resize(m_rows.recordCount(), '0');
    rebuild();
    if (!asAnnounced)
        endResetModel();
    // Summaries read as empty while loading, so the footer is told to ask again.
    Q_EMIT summariesChanged();
}

// Groups detail rows by key text with a counting sort. For example, detail keys A, A, B, A give
// groups A=0 and B=1 with counts [3,1]. m_detailStart becomes [0,3,4] and m_detailRows becomes
// [0,1,3,2]. Each master row then finds its group by its own key text, or -1 when no detail row
// shares it.
void GridModel::setDetail(QueryResult &&detail, const QString &masterField, const QString &detailField,
                          QList<GridColumn> detailColumns)
{
    beginResetModel();
    m_detail = std::move(detail);
    detail.close();
    m_detailColumns = std::move(detailColumns);
    m_detailSourceColumnOf.clear();
    for (const GridColumn &column : m_detailColumns)
        m_detailSourceColumnOf.append(m_detail.fieldIndex(column.field));
    m_masterKeyColumn = m_rows.fieldIndex(masterField);
    m_detailRows.clear();
    m_detailStart.clear();
    m_detailGroupOf.clear();
    const int key = m_detail.fieldIndex(detailField);
    if (key >= 0 && m_masterKeyColumn >= 0) {
        // Keys compared as the stored text where it is short text (no string is made per row),
        // as text otherwise; the longer ones are kept here while the groups are made.
        std::deque<QByteArray> madeKeys;
        // A stored-text view points into the result itself. Converted text is parked in a
        // std::deque because pushing onto a deque keeps earlier elements in place, so the views
        // kept in groupOfKey stay valid.
        const auto keyOf = [&madeKeys](const QueryResult &rows, int row, int column) {
            QByteArrayView bytes;
            if (rows.storedText(row, column, &bytes))
                return bytes;
            madeKeys.push_back(rows.text(row, column).toUtf8());
            return QByteArrayView(madeKeys.back());
        };
        // Each detail row's group; rows usually come sorted by their key, so a row with its
        // predecessor's key joins its group without a look-up.
        QHash<QByteArrayView, int> groupOfKey;
        QVector<int> groupOfDetail(m_detail.recordCount());
        QVector<int> counts;
        for (int r = 0; r < m_detail.recordCount(); ++r) {
            // A row whose key text equals the previous row's key joins that row's group directly,
            // so sorted input needs one hash look-up per run of rows rather than one per row.
            int group = r > 0 ? groupOfDetail.at(r - 1) : -1;
            if (group < 0 || !m_detail.sameText(r - 1, r, key)) {
                const auto found = groupOfKey.constFind(keyOf(m_detail, r, key));
                if (found != groupOfKey.constEnd()) {
                    group = *found;
                } else {
                    group = static_cast<int>(counts.size());
                    groupOfKey.insert(keyOf(m_detail, r, key), group);
                    counts.append(0);
                }
            }
            groupOfDetail[r] = group;
            ++counts[group];
        }
        m_detailStart.resize(counts.size() + 1);
        m_detailStart[0] = 0;
        for (qsizetype g = 0; g < counts.size(); ++g)
            m_detailStart[g + 1] = m_detailStart.at(g) + counts.at(g);
        m_detailRows.resize(m_detail.recordCount());
        // Holds one write cursor per group, starting at that group's first slot. Filling the slots
        // in row order keeps each group's rows in their query order.
        QVector<int> next(m_detailStart.begin(), m_detailStart.end() - 1);
        for (int r = 0; r < m_detail.recordCount(); ++r)
            m_detailRows[next[groupOfDetail.at(r)]++] = r;
        m_detailGroupOf.fill(-1, m_rows.recordCount());
        // When no detail row had a usable key, every master row keeps -1.
        for (int r = 0; !groupOfKey.isEmpty() && r < m_rows.recordCount(); ++r)
            m_detailGroupOf[r] = groupOfKey.value(keyOf(m_rows, r, m_masterKeyColumn), -1);
    }
    rebuild();
    endResetModel();
}

// Reads through the column list: the check column reads the in-memory marks, and any other column
// reads its mapped source field.
QVariant GridModel::sourceValue(int dataRow, int column) const
{
    if (column < 0 || column >= m_columns.size())
        return {};
    if (m_columns.at(column).kind == GridColumn::Kind::Check)
        return selectedValue(dataRow);
    return m_rows.value(dataRow, m_sourceColumnOf.at(column));
}

// A field that is not one of the grid's columns is looked up in the query result by name.
QVariant GridModel::sourceValue(int dataRow, const QString &field) const
{
    const int column = columnOfField(field);
    if (column >= 0)
        return sourceValue(dataRow, column);
    return m_rows.value(dataRow, field);
}

QString GridModel::sourceText(int dataRow, int column) const
{
    return QueryResult::toText(sourceValue(dataRow, column));
}

// Returns one list of values per detail row of the master row, in detail-column order and in the
// detail rows' query order. It is empty when no master key field was found.
QList<QVector<QVariant>> GridModel::detailValues(int dataRow) const
{
    QList<QVector<QVariant>> rows;
    if (m_masterKeyColumn < 0)
        return rows;
    for (int r : detailRowsOf(dataRow)) {
        QVector<QVariant> values;
        for (int c : m_detailSourceColumnOf)
            values.append(m_detail.value(r, c));
        rows.append(values);
    }
    return rows;
}

QString GridModel::selectedValue(int dataRow) const
{
    if (dataRow < 0 || dataRow >= m_selected.size())
        return {};
    return m_selected.at(dataRow) == '1' ? QStringLiteral("1") : QStringLiteral("0");
}

// Any value other than "1" stores unchecked. Only a row currently on screen emits dataChanged,
// covering its whole width; a row hidden by find changes silently.
void GridModel::setSelectedValue(int dataRow, const QString &value)
{
    if (dataRow < 0 || dataRow >= m_selected.size())
        return;
    m_selected[dataRow] = value == QStringLiteral("1") ? '1' : '0';
    const QModelIndex at = indexOfDataRow(dataRow);
    if (at.isValid())
        Q_EMIT dataChanged(at.siblingAtColumn(0), at.siblingAtColumn(columnCount() - 1));
}

// Marks every data row, including rows hidden by find, but signals only the top-level rows shown.
void GridModel::setAllSelected(const QString &value)
{
    m_selected.fill(value == QStringLiteral("1") ? '1' : '0');
    if (rowCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// An out-of-range column turns sorting off. Sorting by the check column is stored but treated as
// unsorted (see isSorted).
void GridModel::sortBy(int column, Qt::SortOrder order)
{
    beginResetModel();
    m_sortColumn = column >= 0 && column < m_columns.size() ? column : -1;
    m_sortOrder = order;
    rebuild();
    endResetModel();
}

// The list order becomes the grouping levels. Out-of-range and repeated columns are dropped, so
// [2, 2, 5] groups by 2 and then 5.
void GridModel::setGroupColumns(const QList<int> &columns)
{
    beginResetModel();
    m_groupColumns.clear();
    for (int c : columns) {
        if (c >= 0 && c < m_columns.size() && !m_groupColumns.contains(c))
            m_groupColumns.append(c);
    }
    rebuild();
    endResetModel();
}

// Returns early on identical text, so repeated calls from the find box cost no reset.
void GridModel::setFindText(const QString &text)
{
    if (text == m_findText)
        return;
    beginResetModel();
    m_findText = text;
    rebuild();
    endResetModel();
}

// A row matches when any non-check column holds the text. Columns whose field is missing are
// passed as -1, which the matcher rejects.
bool GridModel::matchesFind(const FindMatcher &matcher, int dataRow) const
{
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns.at(c).kind != GridColumn::Kind::Check && matcher.matches(m_rows, dataRow, m_sourceColumnOf.at(c)))
            return true;
    }
    return false;
}

// Appends the node and records its position among its siblings, which index() and parent() use as
// its row number. The reference is taken after the append because appending can move the vector's
// storage.
int GridModel::addNode(Node node)
{
    m_nodes.append(std::move(node));
    const int id = static_cast<int>(m_nodes.size()) - 1;
    Node &added = m_nodes[id];
    QVector<int> &siblings = added.parent < 0 ? m_topLevel : m_nodes[added.parent].children;
    added.rowInParent = static_cast<int>(siblings.size());
    siblings.append(id);
    return id;
}

// In tree mode a master row's detail appears as its children: one caption node, then one node per
// detail row. rebuild sizes m_nodeOfDataRow before this is called.
void GridModel::addDataNode(int parentNode, int dataRow)
{
    Node node;
    node.kind = NodeKind::Data;
    node.parent = parentNode;
    node.dataRow = dataRow;
    const int id = addNode(node);
    m_nodeOfDataRow[dataRow] = id;
    if (m_masterKeyColumn < 0)
        return;
    const std::span<const int> details = detailRowsOf(dataRow);
    if (details.empty())
        return;
    Node header;
    header.kind = NodeKind::DetailHeader;
    header.parent = id;
    addNode(header);
    for (int detailRow : details) {
        Node detail;
        detail.kind = NodeKind::Detail;
        detail.parent = id;
        detail.dataRow = detailRow;
        addNode(detail);
    }
}

// A sort on the check column counts as no sort, because marks are not part of the sort keys.
bool GridModel::isSorted() const
{
    return m_sortColumn >= 0 && m_columns.at(m_sortColumn).kind != GridColumn::Kind::Check;
}

// Every path clears the derived state first, including cached summaries and the flat-row map.
// While loading, rows are shown flat in query order, ignoring find, sort and grouping until
// finishLoading.
void GridModel::rebuild()
{
    m_summaries.clear();
    m_nodes.clear();
    m_topLevel.clear();
    m_visibleRows.clear();
    m_nodeOfDataRow.clear();
    m_flatRowOfDataRow.clear();

    const int records = m_rows.recordCount();
    if (m_loading) {
        m_visibleRows.resize(records);
        std::iota(m_visibleRows.begin(), m_visibleRows.end(), 0);
        m_flat = true;
        return;
    }
    QVector<int> order;
    // Surrounding spaces alone do not filter, matching FindMatcher's trimming.
    if (m_findText.trimmed().isEmpty()) {
        order.resize(records);
        std::iota(order.begin(), order.end(), 0);
    } else {
        const FindMatcher matcher(m_findText);
        for (int r = 0; r < records; ++r) {
            if (matchesFind(matcher, r))
                order.append(r);
        }
    }

    // Sort by the grouping columns first (ascending), then by the sort column.
    QList<SortKeys> groupKeys;
    for (int c : m_groupColumns)
        groupKeys.append(SortKeys(m_rows, m_sourceColumnOf.value(c, -1)));
    const bool sorted = isSorted();
    if (!groupKeys.isEmpty() || sorted) {
        const SortKeys sortKeys(m_rows, sorted ? m_sourceColumnOf.value(m_sortColumn, -1) : -1);
        // Grouping levels always sort ascending and take priority; the sort order applies only to
        // the sort column. The sort is stable, so rows tied on every key keep their query order.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            for (const SortKeys &keys : groupKeys) {
                if (const int c = keys.compare(a, b))
                    return c < 0;
            }
            if (!sorted)
                return false;
            const int c = sortKeys.compare(a, b);
            return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
        });
    }
    m_visibleRows = order;

    // Without grouping no nodes are built; detail rows in flat mode are served through tagged ids
    // in index().
    m_flat = m_groupColumns.isEmpty();
    if (m_flat)
        return;
    m_nodeOfDataRow.fill(-1, records);
    QVector<int> openGroups(m_groupColumns.size(), -1);
    int previous = -1;
    for (int r : order) {
        int parentNode = -1;
        bool changed = false;
        for (int level = 0; level < m_groupColumns.size(); ++level) {
            const QVariant value = sourceValue(r, m_groupColumns.at(level));
            // Boundaries follow the order the rows were sorted in, so values the sort takes as equal
            // ("1" and "01") share one group.
            if (changed || openGroups[level] < 0 || groupKeys.at(level).compare(previous, r) != 0) {
                changed = true;
                Node group;
                group.kind = NodeKind::Group;
                group.parent = parentNode;
                group.level = level;
                group.groupValue = value;
                openGroups[level] = addNode(group);
            }
            parentNode = openGroups[level];
            // A group's count is the number of data rows beneath it at any depth.
            ++m_nodes[parentNode].count;
        }
        addDataNode(parentNode, r);
        previous = r;
    }
}

// Maps a data row to its row in the flat view, or -1 when find hides it. When all rows are shown
// and no sort column is set, the data row is its own flat row. Otherwise an inverse of
// m_visibleRows is built once, on first use, and kept until the next rebuild or append.
int GridModel::flatRowOf(int dataRow) const
{
    if (dataRow < 0 || dataRow >= m_rows.recordCount())
        return -1;
    if (m_loading) // in the query's order, as far as announced
        return dataRow < m_visibleRows.size() ? dataRow : -1;
    if (m_visibleRows.size() == m_rows.recordCount() && m_sortColumn < 0)
        return dataRow; // all rows in the query's order
    if (m_flatRowOfDataRow.isEmpty()) {
        m_flatRowOfDataRow.fill(-1, m_rows.recordCount());
        for (int i = 0; i < m_visibleRows.size(); ++i)
            m_flatRowOfDataRow[m_visibleRows.at(i)] = i;
    }
    return m_flatRowOfDataRow.at(dataRow);
}

// Returns the group's slice of m_detailRows, bounded by consecutive entries of m_detailStart. It
// is empty for a row with no group or a row past the master table.
std::span<const int> GridModel::detailRowsOf(int dataRow) const
{
    if (dataRow < 0 || dataRow >= m_detailGroupOf.size() || m_detailGroupOf.at(dataRow) < 0)
        return {};
    const int group = m_detailGroupOf.at(dataRow);
    return std::span<const int>(m_detailRows.constData() + m_detailStart.at(group),
                                static_cast<std::size_t>(m_detailStart.at(group + 1) - m_detailStart.at(group)));
}

const QVector<int> &GridModel::childrenOf(int node) const
{
    return node < 0 ? m_topLevel : m_nodes.at(node).children;
}

// In flat mode, top-level rows carry kFlatRow. A detail child carries kDetailTag combined with its
// parent's flat row, so parent() can recover that row. Row 0 under a master row is the caption
// row, and rows 1 to n are its detail rows. In tree mode the internal id is the node id.
QModelIndex GridModel::index(int row, int column, const QModelIndex &parent) const
{
    if (m_flat) {
        if (column < 0 || column >= columnCount() || row < 0)
            return {};
        if (!parent.isValid())
            return row < m_visibleRows.size() ? createIndex(row, column, kFlatRow) : QModelIndex();
        if (parent.internalId() != kFlatRow || parent.column() != 0)
            return {};
        const std::span<const int> details = detailRowsOf(m_visibleRows.value(parent.row(), -1));
        if (details.empty() || row > static_cast<int>(details.size())) // row 0 is the caption row
            return {};
        return createIndex(row, column, kDetailTag | static_cast<quintptr>(parent.row()));
    }
    const QVector<int> &children = childrenOf(parent.isValid() ? static_cast<int>(parent.internalId()) : -1);
    if (row < 0 || row >= children.size() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column, static_cast<quintptr>(children.at(row)));
}

// Detail children decode their parent's flat row from the id's low bits. Tree nodes use the parent
// node's stored position.
QModelIndex GridModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == kFlatRow)
        return {};
    if (isDetailId(child.internalId()))
        return createIndex(static_cast<int>(child.internalId() & ~kDetailTag), 0, kFlatRow);
    const int parentNode = m_nodes.at(static_cast<int>(child.internalId())).parent;
    if (parentNode < 0)
        return {};
    return createIndex(m_nodes.at(parentNode).rowInParent, 0, static_cast<quintptr>(parentNode));
}

// Only column 0 has children. A flat master row with n detail rows reports n+1 children because of
// the caption row.
int GridModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    if (m_flat) {
        if (!parent.isValid())
            return static_cast<int>(m_visibleRows.size());
        if (parent.internalId() != kFlatRow)
            return 0;
        const std::span<const int> details = detailRowsOf(m_visibleRows.value(parent.row(), -1));
        return details.empty() ? 0 : static_cast<int>(details.size()) + 1;
    }
    return static_cast<int>(childrenOf(parent.isValid() ? static_cast<int>(parent.internalId()) : -1).size());
}

int GridModel::columnCount(const QModelIndex &) const
{
    return static_cast<int>(m_columns.size());
}

// Points at column 0 of the data row's line. It is invalid when find hides the row or, while
// loading, when the row has not been announced.
QModelIndex GridModel::indexOfDataRow(int dataRow) const
{
    if (m_flat) {
        const int row = flatRowOf(dataRow);
        return row < 0 ? QModelIndex() : createIndex(row, 0, kFlatRow);
    }
    if (dataRow < 0 || dataRow >= m_nodeOfDataRow.size() || m_nodeOfDataRow.at(dataRow) < 0)
        return {};
    const int node = m_nodeOfDataRow.at(dataRow);
    return createIndex(m_nodes.at(node).rowInParent, 0, static_cast<quintptr>(node));
}

// Resolves what the index shows before answering any role. A flat row is a data row; a flat detail
// child is the caption row at row 0 and a detail row after that; in tree mode the node's own kind
// applies.
QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const bool flat = index.internalId() == kFlatRow;
    const bool flatDetail = isDetailId(index.internalId());
    const Node *node = flat || flatDetail ? nullptr : &m_nodes.at(static_cast<int>(index.internalId()));
    NodeKind kind = flat ? NodeKind::Data : flatDetail ? NodeKind::DetailHeader : node->kind;
    int dataRow = flat ? m_visibleRows.at(index.row()) : flatDetail ? -1 : node->dataRow;
    if (flatDetail && index.row() > 0) {
        const std::span<const int> details =
            detailRowsOf(m_visibleRows.value(static_cast<int>(index.internalId() & ~kDetailTag), -1));
        if (details.empty() || index.row() > static_cast<int>(details.size()))
            return {};
        kind = NodeKind::Detail;
        dataRow = details[static_cast<std::size_t>(index.row() - 1)];
    }
    const int column = index.column();
    if (role == NodeKindRole)
        return static_cast<int>(kind);
    // Callers such as the view read the source row through this role; it is -1 on group, caption
    // and detail lines.
    if (role == DataRowRole)
        return kind == NodeKind::Data ? dataRow : -1;

    switch (kind) {
    case NodeKind::Group:
        if (role == Qt::DisplayRole && column == 0) {
            // Shows the grouped column's caption, the shared value and the row count, for example
            // "Region: North (12)".
            const GridColumn &grouped = m_columns.at(m_groupColumns.at(node->level));
            return grouped.caption + QStringLiteral(": ") + QueryResult::toText(node->groupValue) +
                   QStringLiteral(" (") + QString::number(node->count) + QLatin1Char(')');
        }
        if (role == Qt::FontRole) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    case NodeKind::DetailHeader:
        if (role == Qt::DisplayRole && column < m_detailColumns.size())
            return m_detailColumns.at(column).caption;
        if (role == Qt::FontRole) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        if (role == Qt::BackgroundRole)
            return QColor(235, 235, 235);
        return {};
    case NodeKind::Detail:
        if (role == Qt::DisplayRole && column < m_detailColumns.size())
            return QueryResult::toText(m_detail.value(dataRow, m_detailSourceColumnOf.at(column)));
        return {};
    case NodeKind::Data:
        break;
    }

    const GridColumn &config = m_columns.at(column);
    switch (role) {
    case Qt::DisplayRole:
        // The check column shows no text, only its check state.
        return config.kind == GridColumn::Kind::Check ? QVariant() : QVariant(sourceText(dataRow, column));
    case Qt::CheckStateRole:
        if (config.kind == GridColumn::Kind::Check)
            return selectedValue(dataRow) == QStringLiteral("1") ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::TextAlignmentRole:
        if (config.kind == GridColumn::Kind::Number || config.kind == GridColumn::Kind::Money)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (config.kind == GridColumn::Kind::Check)
            return QVariant(Qt::AlignCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // The colour callback is optional. An invalid colour leaves the view's default.
        if (m_colors) {
            const QColor colour = m_colors(dataRow, column);
            if (colour.isValid())
                return colour;
        }
        return {};
    default:
        return {};
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns.at(section).caption;
    if (role == Qt::TextAlignmentRole && m_columns.at(section).kind == GridColumn::Kind::Check)
        return QVariant(Qt::AlignCenter);
    return {};
}

// Every item is read-only. Leaves are flagged so the view need not ask each row for children: flat
// detail lines, flat rows without detail, and tree nodes without children other than groups.
Qt::ItemFlags GridModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable; // read-only
    // Rows without details say so, so the view lays out a long list without asking each row.
    const quintptr id = index.internalId();
    bool leaf = isDetailId(id);
    if (id == kFlatRow)
        leaf = detailRowsOf(m_visibleRows.value(index.row(), -1)).empty();
    else if (!leaf)
        leaf = m_nodes.at(static_cast<int>(id)).kind != NodeKind::Group &&
               m_nodes.at(static_cast<int>(id)).children.isEmpty();
    return leaf ? flags | Qt::ItemNeverHasChildren : flags;
}

// Empty while loading. Count is the number of rows shown, whatever their values. Other summaries
// are cached per column and cleared by rebuild and setSummary.
QVariant GridModel::summaryValue(int column) const
{
    if (column < 0 || column >= m_columns.size())
        return {};
    const GridColumn::Summary summary = m_columns.at(column).summary;
    if (summary == GridColumn::Summary::None || m_loading)
        return {};
    if (summary == GridColumn::Summary::Count)
        return static_cast<qlonglong>(m_visibleRows.size());
    if (m_summaries.size() != static_cast<std::size_t>(m_columns.size()))
        m_summaries.assign(static_cast<std::size_t>(m_columns.size()), std::nullopt);
    std::optional<QVariant> &cached = m_summaries[static_cast<std::size_t>(column)];
    if (!cached)
        cached = computeSummary(column, summary);
    return *cached;
}

// A stored number is read directly; otherwise the value is used if it is a number, or its text is
// parsed. Cells that do not parse are skipped. For example, 5, "7" and "x" give Sum 12, Min 5, Max
// 7 and Average 6. With no numbers at all, Sum is 0 while Min, Max and Average are empty.
QVariant GridModel::computeSummary(int column, GridColumn::Summary summary) const
{
    double total = 0;
    double low = 0;
    double high = 0;
    int n = 0;
    const int source = m_columns.at(column).kind != GridColumn::Kind::Check ? m_sourceColumnOf.at(column) : -1;
    const bool stored = source >= 0;
    for (int r : m_visibleRows) {
        double d = 0;
        // Numbers are read as stored; text that reads as a number counts too.
        if (!stored || !m_rows.number(r, source, &d)) {
            const QVariant v = sourceValue(r, column);
            bool ok = false;
            d = QueryResult::isNumber(v) ? v.toDouble() : QueryResult::toText(v).toDouble(&ok);
            if (!QueryResult::isNumber(v) && !ok)
                continue;
        }
        total += d;
        low = n == 0 ? d : std::min(low, d);
        high = n == 0 ? d : std::max(high, d);
        ++n;
    }
    switch (summary) {
    case GridColumn::Summary::Sum:
        return total;
    case GridColumn::Summary::Min:
        return n > 0 ? QVariant(low) : QVariant();
    case GridColumn::Summary::Max:
        return n > 0 ? QVariant(high) : QVariant();
    case GridColumn::Summary::Average:
        return n > 0 ? QVariant(total / n) : QVariant();
    default:
        return {};
    }
}

// An empty summary gives empty text. Count prints as a whole number. The other summaries print
// with two decimals and group separators, with Min, Max and Average behind a label prefix.
QString GridModel::summaryText(int column) const
{
    const QVariant value = summaryValue(column);
    if (value.isNull())
        return {};
    switch (m_columns.at(column).summary) {
    case GridColumn::Summary::Count:
        return QStringLiteral("计数=") + QString::number(value.toLongLong());
    case GridColumn::Summary::Sum:
        return FormatThousands(value.toDouble(), 2);
    case GridColumn::Summary::Min:
        return QStringLiteral("最小=") + FormatThousands(value.toDouble(), 2);
    case GridColumn::Summary::Max:
        return QStringLiteral("最大=") + FormatThousands(value.toDouble(), 2);
    case GridColumn::Summary::Average:
        return QStringLiteral("平均=") + FormatThousands(value.toDouble(), 2);
    default:
        return {};
    }
}
