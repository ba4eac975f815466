/*
 * Reads a stored receipt back by number: first its header row, then its guest rows in the order
 * they were entered.
 */
#include "receipts/StoredReceipt.h"

#include "storage/ADOHelper.h"

namespace StoredReceipt {

bool Load(ADOHelper &db, const QString &number, QueryResult &header, QueryResult &guests)
{
    // Closed before any check, so every path out of Load, including each false return, starts from
    // a closed guest result.
    guests.close();
    if (number.isEmpty() ||
        !db.GetQuery(header, QStringLiteral("select *\nfrom tb_ReceiptMain\nwhere ReceiptNO = ?"), {{number}, {}}) ||
        header.isEmpty())
        return false;
    // The result is ignored: once the header is found the receipt counts as loaded, even when its
    // guest rows cannot be read.
    db.GetQuery(guests,
                QStringLiteral("select Years, Name, Phone, IDCard, Remark\nfrom tb_ReceiptDetail\n"
                               "where ReceiptNO = ?\norder by ID"),
                {{number}, {}});
    return true;
}

} // namespace StoredReceipt
