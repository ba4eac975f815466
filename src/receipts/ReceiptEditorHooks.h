#pragma once

// What the receipt editor asks of the windows around it after a save: the history list is rebuilt
// and the saved receipt previewed or printed. The main window connects the real ones.
class ReceiptEditorHooks
{
public:
    virtual ~ReceiptEditorHooks() = default;
    virtual void BindReceiptMain() {}
    virtual void PrintReport(bool preview) { (void)preview; }
    virtual void OpenGuestWindow() {}
    virtual void OpenNumberingDialog() {}
};
