#pragma once

#include <QString>

class ADOHelper;

// The journal's head as printed on paper (the day close, a backup's info file): the first 16 hex
// digits of the newest row's hash. Empty when the journal has no row yet or cannot be read.
QString JournalHead(ADOHelper &db);
