/*
 * Sets up the shared name-list window for the remark table, with its object name, title and field
 * caption.
 */
#include "refdata/RemarkFrm.h"

#include "storage/Schema.h"

TfrmRemark::TfrmRemark(const AppContext &context, const WindowRegistry &windows, QWidget *owner)
    : TfrmBaseData(context, windows, owner)
{
    setObjectName(QStringLiteral("frmRemark"));
    setWindowTitle(QStringLiteral("备注"));
    TableName = Table::Remark;
    FieldCaption = QStringLiteral("备注");
}
