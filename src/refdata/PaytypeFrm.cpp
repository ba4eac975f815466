/*
 * Sets up the shared name-list window for the payment-method table, with its object name, title
 * and field caption.
 */
#include "refdata/PaytypeFrm.h"

#include "storage/Schema.h"

TfrmPaytype::TfrmPaytype(const AppContext &context, const WindowRegistry &windows, QWidget *owner)
    : TfrmBaseData(context, windows, owner)
{
    setObjectName(QStringLiteral("frmPaytype"));
    setWindowTitle(QStringLiteral("收款方式"));
    TableName = Table::Paytype;
    FieldCaption = QStringLiteral("收款方式");
}
