#pragma once

#include "storage/QueryResult.h"

#include <QString>

class ADOHelper;

// Reading a saved receipt back, as the editor does to modify it.
namespace StoredReceipt {

// The header of receipt `number` (every column) and its guest rows (Years, Name, Phone, IDCard,
// Remark) in the order they were entered. False when the receipt is not stored or cannot be read
// (a failure is reported by the database access); `guests` is empty when only they cannot be read.
bool Load(ADOHelper &db, const QString &number, QueryResult &header, QueryResult &guests);

} // namespace StoredReceipt
