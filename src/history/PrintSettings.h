#pragma once

#include "storage/Records.h"

#include <QString>

#include <optional>

class ADOHelper;

// The settings row every printed receipt shares (tb_Setting, id 1), without the window.
namespace PrintSettings {

// Reads row 1 into `setting`; false (and `setting` untouched) when there is no such row.
bool Load(ADOHelper &db, TSetting &setting);

// A margin as typed: a whole number of millimetres ("-3" gives -3, an empty box 0); nothing for a
// text that is not one ("1.5", "-"), which must not be saved as some other value.
std::optional<qint32> MarginFromText(const QString &text);
// "<field>必须填写整数毫米，“<text>”不是整数", naming the box by its caption (without the colon).
QString MarginNotWholeText(const QString &caption, const QString &text);

// Writes the settings columns of row 1 (the pictures are left alone). True when the row changed.
bool Save(ADOHelper &db, const TSetting &setting);

} // namespace PrintSettings
