#pragma once

#include <QMap>
#include <QString>

class DbConnection;

// Moves a desk's data onto the network version's server: every table of the program (the journal
// and the database's secrets too), in one transaction on the server, then proves the copy (each
// table's row count and the sums of the amounts read back from the server equal the source's)
// before committing. The source is only read.
// The server database must not hold any table yet.
namespace ServerCopy {

struct Result
{
    bool ok = false;
    QString error;              // in Chinese, when not ok
    QMap<QString, qint64> rows; // rows copied per table
    qint64 amountCents = 0;     // the sum of every receipt's Total and RealTotal, in cents
};

// True when the server's schema holds no table; false with `error` when it cannot be asked.
bool ServerIsEmpty(DbConnection &server, bool *empty, QString *error);

Result Copy(DbConnection &source, DbConnection &server);

} // namespace ServerCopy
