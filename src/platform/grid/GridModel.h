#pragma once

#include "platform/grid/GridColumn.h"
#include "storage/QueryResult.h"

#include <QAbstractItemModel>
#include <QVector>

#include <functional>
#include <optional>
#include <span>
#include <vector>

class FindMatcher;

// The rows of one query shown as a tree: optional group rows (several levels), data rows, and
// under each data row its detail rows when a detail query is linked. Sorting, grouping and the
// find filter are done here on row indexes, so 100,000 rows cost no widget per cell and a sort
// moves integers, not rows.
class GridModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role {
        DataRowRole = Qt::UserRole + 1, // the source row of a data row, -1 for other rows
        NodeKindRole,
    };
    enum class NodeKind { Group, Data, DetailHeader, Detail };
    using ColorProvider = std::function<QColor(int dataRow, int column)>;

    explicit GridModel(QObject *parent = nullptr);

    void setColumns(QList<GridColumn> columns);
    // Changes one column's footer summary; sorting, grouping and rows stay as they are.
    void setSummary(int column, GridColumn::Summary summary);
    const QList<GridColumn> &columns() const { return m_columns; }
    // Renames a column's header (the interface texts); rows, sorting and grouping stay.
    void setColumnCaption(int column, const QString &caption);
    int columnOfField(const QString &field) const;

    // Takes the query's rows (the query is left closed).
    void setRows(QueryResult &&rows);
    void clearRows();

    // A query read a part at a time: startLoading takes the first part, which shows at once in the
    // query's order; later parts are appended to rowsBeingLoaded() and announced by rowsAppended();
    // finishLoading() then sorts, groups, filters and sums as setRows does. While loading, the
    // footer is empty and a change of sort, grouping or find takes effect when loading ends.
    void startLoading(QueryResult &&firstRows);
    QueryResult &rowsBeingLoaded() { return m_rows; }
    void rowsAppended();
    void finishLoading();
    bool isLoading() const { return m_loading; }
    // Detail rows shown under each data row whose `masterField` equals their `detailField`.
    void setDetail(QueryResult &&detail, const QString &masterField, const QString &detailField,
                   QList<GridColumn> detailColumns);
    const QList<GridColumn> &detailColumns() const { return m_detailColumns; }

    int sourceRowCount() const { return static_cast<int>(m_rows.recordCount()); }
    QVariant sourceValue(int dataRow, const QString &field) const;
    QVariant sourceValue(int dataRow, int column) const;
    QString sourceText(int dataRow, int column) const;
    // The detail rows of a data row, each as the detail columns' values.
    QList<QVector<QVariant>> detailValues(int dataRow) const;

    // The check column, in memory only: "1" or "0".
    QString selectedValue(int dataRow) const;
    void setSelectedValue(int dataRow, const QString &value);
    void setAllSelected(const QString &value);

    // View state.
    void sortBy(int column, Qt::SortOrder order); // column -1 clears the sort
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    void setGroupColumns(const QList<int> &columns);
    const QList<int> &groupColumns() const { return m_groupColumns; }
    void setFindText(const QString &text);
    const QString &findText() const { return m_findText; }
    void setColorProvider(ColorProvider provider) { m_colors = std::move(provider); }

    // Data rows passing the find filter, in the order shown.
    const QVector<int> &visibleDataRows() const { return m_visibleRows; }
    // The footer summary of a column over the visible data rows, formatted for display.
    QString summaryText(int column) const;
    QVariant summaryValue(int column) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order) override { sortBy(column, order); }

    QModelIndex indexOfDataRow(int dataRow) const;

Q_SIGNALS:
    void summariesChanged();

private:
    struct Node
    {
        NodeKind kind = NodeKind::Data;
        int parent = -1; // node index, -1 for the top level
        int rowInParent = 0;
        int dataRow = -1;    // Data: source row; Detail: detail source row
        int level = 0;       // Group: grouping level
        QVariant groupValue; // Group
        int count = 0;       // Group: data rows inside
        QVector<int> children;
    };

    // Without grouping or detail rows every row is a top-level data row: such a row is its place in
    // m_visibleRows and has no Node, so showing 100,000 rows costs no object per row. Its index
    // carries kFlatRow instead of a node.
    static constexpr quintptr kFlatRow = ~quintptr(0);
    // Detail rows under a flat data row have no Node either: their index carries this tag and the
    // parent's flat row, and what they show is looked up when asked. So 100,000 receipts with 300,000
    // guests cost no object per row until a receipt is expanded.
    static constexpr quintptr kDetailTag = quintptr(1) << (sizeof(quintptr) * 8 - 2);
    static bool isDetailId(quintptr id) { return id != kFlatRow && (id & kDetailTag) != 0; }
    // The detail rows of a master data row (empty when it has none).
    std::span<const int> detailRowsOf(int dataRow) const;

    void replaceRows(QueryResult &&rows, bool loading);
    void rebuild();
    int flatRowOf(int dataRow) const;
    bool matchesFind(const FindMatcher &matcher, int dataRow) const;
    QVariant computeSummary(int column, GridColumn::Summary summary) const;
    // Sorted by a column of values (not the check column).
    bool isSorted() const;
    int addNode(Node node);
    void addDataNode(int parentNode, int dataRow);
    const QVector<int> &childrenOf(int node) const;

    QList<GridColumn> m_columns;
    QVector<int> m_sourceColumnOf; // configured column -> query column (-1: none / check column)
    QueryResult m_rows;
    QVector<char> m_selected;

    QueryResult m_detail;
    QList<GridColumn> m_detailColumns;
    QVector<int> m_detailSourceColumnOf;
    // Detail rows grouped by their master: the rows of group g are m_detailRows[m_detailStart[g]]
    // up to m_detailStart[g + 1]; m_detailGroupOf gives each master data row its group, or -1.
    QVector<int> m_detailRows;
    QVector<int> m_detailStart;
    QVector<int> m_detailGroupOf;
    int m_masterKeyColumn = -1;

    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QList<int> m_groupColumns;
    QString m_findText;
    // Footer summaries as computed for the rows shown, until they change (a footer repaints often,
    // and a sum over a million rows is not to be made at each).
    mutable std::vector<std::optional<QVariant>> m_summaries;
    ColorProvider m_colors;

    bool m_loading = false;
    bool m_flat = true;
    QVector<Node> m_nodes; // empty when flat
    QVector<int> m_topLevel;
    QVector<int> m_visibleRows;
    QVector<int> m_nodeOfDataRow;
    mutable QVector<int> m_flatRowOfDataRow; // when flat and in another order; made on first use
};
