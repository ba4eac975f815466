#pragma once

#include "platform/prompt/Prompter.h"

#include <cstdio>
#include <cstdlib>

// Benchmarks answer no question and stop at the first error: a failure would make every number
// after it meaningless.
class FailingPrompter : public Prompter
{
public:
    void ShowDone(const QString &) override {}
    void ShowTips(const QString &) override {}
    bool AskConfirm(const QString &) override { return false; }
    QString GetSaveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString GetOpenFileName(const QString &) override { return {}; }
    void ShowError(const QString &text) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::abort();
    }
};
