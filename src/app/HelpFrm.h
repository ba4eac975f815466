#pragma once

#include "platform/widgets/BaseFrm.h"

class QTextBrowser;

// The short user guide shipped inside the program (no network needed).
class TfrmHelp : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmHelp(QWidget *owner = nullptr);

private:
    QTextBrowser *m_browser;
};
