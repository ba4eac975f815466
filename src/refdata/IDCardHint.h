#pragma once

#include <QObject>

class QLineEdit;
class QTableWidget;

// The quiet warning beside an identity card number: red text and a tooltip saying what is wrong,
// while the clerk types. It never blocks anything and never touches the text.
namespace IDCardHint {

// Watches the field from now on; the field owns the watcher.
void Attach(QLineEdit *field);
// Watches one column of a grid of line cells (the editor's guest rows).
void AttachColumn(QTableWidget *grid, int column);

} // namespace IDCardHint
