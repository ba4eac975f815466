/*
 * Reads the receipt check-code key from tb_Secret by name; empty when the query fails, no row
 * exists, or its length differs from Schema::kReceiptCheckSecretBytes.
 */
#include "storage/DatabaseSecret.h"

#include "storage/ADOHelper.h"
#include "storage/Schema.h"

QByteArray ReceiptCheckSecret(ADOHelper &db)
{
    QueryResult result;
    if (!db.GetQuery(result, QStringLiteral("select Value from tb_Secret where Name = ?"),
                     {{Schema::ReceiptCheckSecretName}, {}}) ||
        result.recordCount() == 0)
        return {};
    const QByteArray secret = result.value(0, 0).toByteArray();
    return secret.size() == Schema::kReceiptCheckSecretBytes ? secret : QByteArray();
}
