/*
 * Fills plain and check drop-downs from query results and selects entries in them by text.
 * BindComboBox runs the query through ColumnOf and adds one entry per row. The Fill functions
 * select every row of a table, and the Refill functions wrap them to keep the user's choice. The
 * Set functions choose entries by text.
 */
#include "platform/widgets/SelectionLists.h"

#include "platform/widgets/CheckComboBox.h"
#include "storage/ADOHelper.h"
#include "storage/SqlText.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QSignalBlocker>

namespace {

// Long lists keep the window painted while they fill; user input waits until the list is complete,
// so a click can never run into a half-filled box.
constexpr int kRowsBetweenRepaints = 500;

void KeepWindowPainted(int row)
{
    // Rows 500, 1000, 1500 and so on let pending paint events run; row 0 never does.
    if (row > 0 && row % kRowsBetweenRepaints == 0)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Runs the query and finds the column; reports a missing column under "BindComboBox".
int ColumnOf(ADOHelper &db, QueryResult &query, const QString &sql, const QString &column, const SqlArgs &args)
{
    // A failed query returns -1 here without a second report.
    if (!db.GetQuery(query, sql, args))
        return -1;
    const int index = query.fieldIndex(column);
    if (index < 0)
        db.ReportError(QStringLiteral("BindComboBox"),
                       QStringLiteral("Field '") + column + QStringLiteral("' not found"));
    return index;
}

QString SelectAll(const QString &table)
{
    return QStringLiteral("select *\nfrom ") + QuotedIdentifier(table);
}

} // namespace

int BindComboBox(ADOHelper &db, QComboBox *box, const QString &sql, const QString &column, const SqlArgs &args)
{
    QueryResult query;
    const int index = ColumnOf(db, query, sql, column, args);
    // The box is emptied even when the query failed, so a failure leaves it empty and returns 0.
    box->clear();
    if (index < 0)
        return 0;
    for (int row = 0; row < query.recordCount(); ++row) {
        KeepWindowPainted(row);
        const QString text = query.text(row, index);
        box->addItem(text);
        box->setItemData(box->count() - 1, text, Qt::ToolTipRole); // whole, where the entry is cut
    }
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
    return query.recordCount();
}

int BindComboBox(ADOHelper &db, CheckComboBox *box, const QString &sql, const QString &column, const SqlArgs &args)
{
    QueryResult query;
    const int index = ColumnOf(db, query, sql, column, args);
    box->clearItems();
    if (index < 0)
        return 0;
    for (int row = 0; row < query.recordCount(); ++row) {
        KeepWindowPainted(row);
        const QString text = query.text(row, index);
        box->addCheckItem(text, text);
    }
    return query.recordCount();
}

void FillComboBox(ADOHelper &db, const QString &table, QComboBox *box, const QString &column)
{
    BindComboBox(db, box, SelectAll(table), column);
}

void FillCheckComboBox(ADOHelper &db, const QString &table, CheckComboBox *box, const QString &column)
{
    BindComboBox(db, box, SelectAll(table), column);
}

void RefillComboBox(ADOHelper &db, const QString &table, QComboBox *box, const QString &column)
{
    const QString chosen = box->currentText();
    // An editable box always counts as having a choice, since its typed text must survive the
    // refill.
    const bool hadChoice = box->isEditable() || box->currentIndex() >= 0;
    // Blocks the box's signals through the fill and reselection, so listeners see no change when
    // the same entry comes back.
    const QSignalBlocker quiet(box);
    FillComboBox(db, table, box, column);
    // A plain box that had nothing chosen keeps the first entry the fill selected.
    if (!hadChoice)
        return;
    const int match = box->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A vanished entry gives -1, leaving a plain box with no choice.
    box->setCurrentIndex(match);
    if (box->isEditable())
        box->setEditText(chosen);
}

void RefillCheckComboBox(ADOHelper &db, const QString &table, CheckComboBox *box, const QString &column)
{
    const QStringList ticked = box->checkedDescriptions();
    FillCheckComboBox(db, table, box, column);
    for (int i = 0; i < box->checkItemCount(); ++i)
        box->setChecked(i, ticked.contains(box->description(i)));
}

void SetComboBox(QComboBox *box, const QString &text)
{
    // Clearing first means an empty box ends with no entry chosen.
    box->setCurrentIndex(-1);
    const int match = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (match >= 0)
        box->setCurrentIndex(match);
    else if (box->count() > 0)
        box->setCurrentIndex(0);
}

void SetCheckComboBox(CheckComboBox *box, const QString &text)
{
    for (int i = 0; i < box->checkItemCount(); ++i) {
        const QString description = box->description(i);
        // This is a substring match: "现金,支票" ticks 现金 and 支票. An empty description, contained in
        // every text, is never ticked.
        box->setChecked(i, !description.isEmpty() && text.contains(description));
    }
}
