#pragma once

#include "storage/SqliteConnection.h"

#include <QString>

class ADOHelper;
class CheckComboBox;
class QComboBox;

// Fill selection lists from the database and select entries in them. Failures are reported by
// the database access (under "GetQuery") or here (under "BindComboBox"); the box is left as far as
// it was filled.

// Fills `box` with `column` of every row; selects the first entry. Returns the number of rows.
int BindComboBox(ADOHelper &db, QComboBox *box, const QString &sql, const QString &column, const SqlArgs &args = {});
// Check form: one unticked entry per row, the text being description and short description.
int BindComboBox(ADOHelper &db, CheckComboBox *box, const QString &sql, const QString &column,
                 const SqlArgs &args = {});

void FillComboBox(ADOHelper &db, const QString &table, QComboBox *box, const QString &column = QStringLiteral("Name"));
void FillCheckComboBox(ADOHelper &db, const QString &table, CheckComboBox *box,
                       const QString &column = QStringLiteral("Name"));

// Fill again after the table changed, keeping what the user had chosen: the same entry (by text,
// or the typed text of an editable box), the same ticks (by description). A chosen entry that is
// gone leaves an editable box's text as typed, a plain box with no entry chosen, and a tick nowhere.
void RefillComboBox(ADOHelper &db, const QString &table, QComboBox *box,
                    const QString &column = QStringLiteral("Name"));
void RefillCheckComboBox(ADOHelper &db, const QString &table, CheckComboBox *box,
                         const QString &column = QStringLiteral("Name"));

// Selects the first entry equal to `text` (letter case counts); the first entry when none is.
void SetComboBox(QComboBox *box, const QString &text);
// Ticks every entry whose description occurs anywhere in `text` and unticks the others.
void SetCheckComboBox(CheckComboBox *box, const QString &text);
