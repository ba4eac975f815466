#pragma once

#include <QString>

// Whether the PostgreSQL client library (opened on first use) can be loaded; `why` gets the
// loader's reason when not. Every libpq call stops the program when the library is missing, so
// the network version asks this before its first call.
bool LibpqAvailable(QString *why = nullptr);
