#pragma once

#include <QString>

// The one place where values are written into SQL text. Prefer bound parameters; these exist for
// statements whose text must be shown or stored (the developer console, logs of what ran).

// A text value as an SQL string literal: enclosed in apostrophes, inner apostrophes doubled.
QString QuotedStr(const QString &value);

// A table or column name in brackets. Names come from the program's own constants; anything that
// is not a plain identifier is refused (returns an empty string) so it can never change a statement.
QString QuotedIdentifier(const QString &name);
bool IsPlainIdentifier(const QString &name);
