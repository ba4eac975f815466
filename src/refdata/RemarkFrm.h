#pragma once

#include "refdata/BaseDataFrm.h"

// "备注": the receipt remarks the editor, its guest rows and the route window offer.
class TfrmRemark : public TfrmBaseData
{
    Q_OBJECT
public:
    TfrmRemark(const AppContext &context, const WindowRegistry &windows, QWidget *owner = nullptr);
};
