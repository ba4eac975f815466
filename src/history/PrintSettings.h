#pragma once

#include "storage/Records.h"

#include <QString>

class ADOHelper;

// The settings row every printed receipt shares (tb_Setting, id 1), without the window.
namespace PrintSettings {

// Reads row 1 into `setting`; false (and `setting` untouched) when there is no such row.
bool Load(ADOHelper &db, TSetting &setting);

// A margin as typed: a whole decimal number, else 0 (so "1.5" and "" give 0, "-3" gives -3).
qint32 MarginFromText(const QString &text);

// Writes the settings columns of row 1 (the pictures are left alone). True when the row changed.
bool Save(ADOHelper &db, const TSetting &setting);

} // namespace PrintSettings
