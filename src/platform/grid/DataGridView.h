#pragma once

#include "platform/grid/GridModel.h"

#include <QWidget>

class QAbstractItemView;
class QHeaderView;
class QLabel;
class QLineEdit;
class QTableView;
class QTreeView;
class QHBoxLayout;
class GridFooter;

// A read-only data grid over a query result, as a clerk's list should behave: whole-row
// selection; a group-by panel (drag a column header onto it, several levels); a find panel that
// filters on any column; a footer with summaries; header, footer and group-panel menus (sort,
// group, hide, column chooser, summary); an in-memory check column; master rows that expand to
// their detail rows; and a layout that is stored in and restored from a file.
class DataGridView : public QWidget
{
    Q_OBJECT
public:
    enum class FindPanelPosition { Top, Bottom };

    explicit DataGridView(QWidget *parent = nullptr);

    // The view's name: the base name of its layout file.
    void setViewName(const QString &name);
    QString viewName() const { return objectName(); }

    void setColumns(const QList<GridColumn> &columns);
    void setKeyField(const QString &field) { m_keyField = field; }
    const QString &keyField() const { return m_keyField; }
    void setRows(QueryResult &&rows);
    void setDetail(QueryResult &&detail, const QString &masterField, const QString &detailField,
                   QList<GridColumn> detailColumns);
    void clearRows();
    // Loading a part at a time (see GridModel::startLoading).
    void startLoading(QueryResult &&firstRows);
    void finishLoading() { m_model->finishLoading(); }
    bool isLoading() const { return m_model->isLoading(); }
    void setFindPanelPosition(FindPanelPosition position);
    void setRowHeight(int pixels);

    GridModel *model() const { return m_model; }
    // The view showing the rows: a table while they are flat (it lays out only the rows it shows,
    // so a list of a million rows loads without holding up the desk), a tree while they are
    // grouped or have detail rows. The columns' order, widths, visibility and sort, the focused row
    // and disabled updates carry over when one replaces the other.
    QAbstractItemView *view() const { return m_view; }
    bool showsTree() const;
    QHeaderView *header() const;
    bool isColumnHidden(int column) const;
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    bool isExpanded(const QModelIndex &index) const;
    void expandAll();
    void collapseAll();
    // Watches the events of the rows' area of both views.
    void installViewportEventFilter(QObject *filter);

    // The data row of the focused row; -1 when the focus is on no data row.
    int focusedDataRow() const;
    void focusDataRow(int dataRow);
    // The key field's text of the focused row; empty when no data row is focused.
    QString focusedKey() const;
    // Focuses the row whose key field reads `key`; when there is none, no row stays focused or
    // highlighted. True when the row was found.
    bool focusKey(const QString &key);
    QVariant value(int dataRow, const QString &field) const { return m_model->sourceValue(dataRow, field); }

    void setFindText(const QString &text);
    QString footerText(int column) const { return m_model->summaryText(column); }
    void setSummary(int column, GridColumn::Summary summary);

    // Columns as the clerk arranged them: visible ones in screen order.
    QList<int> visibleColumnsInOrder() const;
    void setColumnHidden(int column, bool hidden);
    void moveColumn(int column, int toVisualIndex);
    void groupByColumn(int column);
    void ungroupColumn(int column);

    // The layout: column order, widths, visibility, sort, grouping, find text and summaries.
    bool saveLayout(const QString &file) const;
    bool loadLayout(const QString &file); // a missing file changes nothing

Q_SIGNALS:
    void cellClicked(int dataRow, int column);
    void cellDoubleClicked(int dataRow, int column);
    // The row under the pointer has already become the focused row.
    void rowMenuRequested(const QPoint &globalPos);
    // The focused data row changed: by a click, the keyboard, a right-click or focusDataRow.
    void focusedRowChanged(int dataRow);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void showHeaderMenu(const QPoint &pos);
    void showFooterMenu(int column, const QPoint &globalPos);
    void showGroupPanelMenu(const QPoint &globalPos);
    void refreshGroupPanel();
    void afterModelChange();
    void headerSectionClicked(int column);
    void setUpView(QAbstractItemView *view, QHeaderView *header);
    void useView(bool tree);
    void followSelection();

    GridModel *m_model;
    QTreeView *m_tree = nullptr;
    QTableView *m_table = nullptr;
    QAbstractItemView *m_view = nullptr; // the one shown: m_tree or m_table
    QMetaObject::Connection m_currentChanged;
    QWidget *m_groupPanel = nullptr;
    QHBoxLayout *m_groupChips = nullptr;
    QLabel *m_groupHint = nullptr;
    QWidget *m_findPanel = nullptr;
    QLineEdit *m_findEdit = nullptr;
    GridFooter *m_footer = nullptr;
    QString m_keyField;
    int m_pressedSection = -1;
    int m_rowBeforeReset = -1; // kept across a re-sort, regrouping or find (the rows stay the same)
    bool m_replacingRows = false;
    QPoint m_pressPos;
};
