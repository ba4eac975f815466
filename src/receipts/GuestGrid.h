#pragma once

#include "receipts/ReceiptRecord.h"

#include <QTableWidget>

#include <functional>

class QMenu;

// The editor's guest grid `sgAdd`: a header row, the row numbers 1 to 8 in the first column and
// eight rows of age group, name, phone, ID card number and remark. The age group is chosen from
// "成人"/"儿童"; the remark offers the standard remarks, read afresh each time its editor opens.
// Keyboard: Enter starts editing a cell, and Enter in a cell keeps it and moves on along the row.
// Tab walks the cells; Tab in the last cell, Shift+Tab in the first and Ctrl+Tab (Ctrl+Shift+Tab)
// anywhere keep the cell being edited and leave the grid for the next (previous) control.
class GuestGrid : public QTableWidget
{
    Q_OBJECT
public:
    using RemarkSource = std::function<QStringList()>;

    explicit GuestGrid(RemarkSource remarks, QWidget *parent = nullptr);

    GuestRow row(int gridRow) const; // gridRow 1..8
    void setRow(int gridRow, const GuestRow &guest);
    void clearRow(int gridRow);
    void clearAll(); // also makes row 1, column 1 the current cell
    // Rows whose age group, trimmed, is "成人" and "儿童".
    void countAgeGroups(int *adults, int *children) const;
    // After Enter has kept a cell: the next box of the row, or the next row's age group at its end.
    void moveAfterEnter();
    // Whether Tab (forward) or Shift+Tab leaves the grid from the current cell.
    bool tabLeavesGrid(bool forward) const;
    // Moves the focus to the control after (before) the grid; a cell being edited is kept first by
    // its editor.
    void leaveGrid(bool forward);
    // A row holds a guest when any of its boxes other than the age group is filled. The first row
    // (1..8) that holds a guest but no age group of "成人"/"儿童"; 0 when every guest has one.
    int firstRowWithoutAgeGroup() const;
    bool rowLacksAgeGroup(int gridRow) const;
    // "第 N 行游客没有选择年龄段…": such a guest is counted neither as adult nor as child.
    static QString MissingAgeGroupText(int gridRow);

    static inline const QStringList Headers = {QStringLiteral("序号"),     QStringLiteral("年龄段"),
                                               QStringLiteral("游客姓名"), QStringLiteral("联系电话"),
                                               QStringLiteral("身份证号"), QStringLiteral("游客备注")};

Q_SIGNALS:
    // The clerk finished editing an age group or a name, or used the popup menu.
    void guestsEdited();
    // The clerk left row `gridRow` (1..8), which holds a guest without an age group.
    void ageGroupMissing(int gridRow);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

protected Q_SLOTS:
    void commitData(QWidget *editor) override;

private:
    void InitGuestGrid();
    QString cell(int gridRow, int column) const;
    void setCell(int gridRow, int column, const QString &text);

    QMenu *pmAdd;
};
