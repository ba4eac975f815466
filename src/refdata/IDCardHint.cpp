/*
 * Marks identity card numbers that IDCard::Check finds fault with, in a line field or in one
 * column of a table, with red text and a tooltip holding IDCard::WarningText. An empty warning
 * restores the plain look, and the text itself is only read.
 */
#include "refdata/IDCardHint.h"

#include "refdata/IDCardCheck.h"

#include <QBrush>
#include <QLineEdit>
#include <QPalette>
#include <QTableWidget>

namespace IDCardHint {

void Attach(QLineEdit *field)
{
    if (field == nullptr)
        return;
    // Taken once, so each update starts from the field's own colours and a cleared warning drops
    // the red again.
    const QPalette normal = field->palette();
    auto update = [field, normal](const QString &text) {
        const QString warning = IDCard::WarningText(IDCard::Check(text));
        QPalette colours = normal;
        if (!warning.isEmpty())
            colours.setColor(QPalette::Text, Qt::red);
        field->setPalette(colours);
        field->setToolTip(warning);
    };
    QObject::connect(field, &QLineEdit::textChanged, field, update);
    update(field->text());
}

void AttachColumn(QTableWidget *grid, int column)
{
    if (grid == nullptr)
        return;
    QObject::connect(grid, &QTableWidget::itemChanged, grid, [column](QTableWidgetItem *item) {
        if (item == nullptr || item->column() != column)
            return;
        const QString warning = IDCard::WarningText(IDCard::Check(item->text()));
        if (item->toolTip() == warning)
            return; // changing the look emits itemChanged again
        // The tooltip is set first, so the itemChanged raised by either setter re-enters this
        // lambda, finds the tooltip already equal and stops.
        item->setToolTip(warning);
        item->setForeground(warning.isEmpty() ? QBrush() : QBrush(Qt::red));
    });
}

} // namespace IDCardHint
