#pragma once

class QComboBox;
class QTableWidget;

// No data may widen a window: a long route, remark or payment method is cut with "…" where it is
// shown and shown whole in a tooltip. Windows keep the widths they were designed with.

// The box is as wide as `shownCharacters` characters (plus its arrow) whatever its entries; its open
// list is at most twice the box's width, entries cut with "…". Each entry's tooltip (filled by the
// functions of SelectionLists) and the box's own tooltip show the whole text.
void KeepWidthWhateverEntries(QComboBox *box, int shownCharacters);

// Every cell of `grid` shows its whole text as its tooltip (the cell itself cuts it with "…").
void ShowWholeTextInToolTips(QTableWidget *grid);
