#pragma once

#include "storage/Records.h"

#include <functional>

// The records the windows share for one run of the program. Created once at start-up and handed to
// each window by reference; nothing else holds process-wide state. The `DBPwdEmpty flag` lives
// with the database access (ADOHelper), which is the one place that acts on it.
struct AppState
{
    TUser CurrentUser; // written only by a successful login
    TReceiptMain CurrentReceipt;
    // The history list highlights the current receipt. Whoever else makes another receipt current
    // (statistics, the recycle bin) announces it, so the highlight never shows a receipt other than
    // the one the next action acts on. Set by the history list while it exists.
    std::function<void()> CurrentReceiptChanged;
    TTours CurrentTour;
    TSetting CurrentSetting;
    TReceiptNo ReceiptNo;  // the numbering scheme in memory
    TBaseData BaseData;    // the entry being edited in a name-list window
    int TemplateIndex = 0; // the template marked in the template menu

    void AnnounceCurrentReceipt() const
    {
        if (CurrentReceiptChanged)
            CurrentReceiptChanged();
    }
};
