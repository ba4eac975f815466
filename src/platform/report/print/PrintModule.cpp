// The printing module: the only code linked with Qt's printing library, loaded at the first print.

#include "platform/report/print/PrinterPages.h"

extern "C" Q_DECL_EXPORT Report::PrintOutcome QelvaroPrintJob_1(const Report::PrinterJob &job, QWidget *parent)
{
    return Report::RunPrintJob(job, parent);
}
