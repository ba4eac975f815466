#pragma once

#include "refdata/BaseDataFrm.h"

// "收款方式": the payment methods the editor offers.
class TfrmPaytype : public TfrmBaseData
{
    Q_OBJECT
public:
    TfrmPaytype(const AppContext &context, const WindowRegistry &windows, QWidget *owner = nullptr);
};
