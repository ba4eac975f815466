#pragma once

#include "receipts/ReceiptRecord.h"

#include <QTableWidget>

#include <functional>

class QMenu;

// The editor's guest grid `sgAdd`: a header row, the row numbers 1 to 8 in the first column and
// eight rows of age group, name, phone, ID card number and remark. The age group is chosen from
// "成人"/"儿童"; the remark offers the standard remarks, read afresh each time its editor opens.
// Keyboard: Enter starts editing a cell, and Enter in a cell keeps it and moves on along the row.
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

    static inline const QStringList Headers = {QStringLiteral("序号"),     QStringLiteral("年龄段"),
                                               QStringLiteral("游客姓名"), QStringLiteral("联系电话"),
                                               QStringLiteral("身份证号"), QStringLiteral("游客备注")};

Q_SIGNALS:
    // The clerk finished editing an age group or a name, or used the popup menu.
    void guestsEdited();

protected:
    void keyPressEvent(QKeyEvent *event) override;

protected Q_SLOTS:
    void commitData(QWidget *editor) override;

private:
    void InitGuestGrid();
    QString cell(int gridRow, int column) const;
    void setCell(int gridRow, int column, const QString &text);

    QMenu *pmAdd;
};
