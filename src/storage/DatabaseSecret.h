#pragma once

#include <QByteArray>

class ADOHelper;

// The key of the check codes printed on receipts: 32 random bytes made with the database and never
// shown. Empty when it cannot be read (the failure is reported through the helper).
QByteArray ReceiptCheckSecret(ADOHelper &db);
