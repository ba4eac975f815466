#pragma once

#include "storage/Records.h"

// The records the windows share for one run of the program. Created once at start-up and handed to
// each window by reference; nothing else holds process-wide state. The `DBPwdEmpty flag` lives
// with the database access (ADOHelper), which is the one place that acts on it.
struct AppState
{
    TUser CurrentUser; // written only by a successful login
    TReceiptMain CurrentReceipt;
    TTours CurrentTour;
    TSetting CurrentSetting;
    TReceiptNo ReceiptNo;  // the numbering scheme in memory
    TBaseData BaseData;    // the entry being edited in a name-list window
    int TemplateIndex = 0; // the template marked in the template menu
};
