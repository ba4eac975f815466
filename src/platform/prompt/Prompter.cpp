/*
 * Fallbacks for prompters without their own boxes: both questions become AskConfirm, so Cancel is
 * never returned.
 */
#include "platform/prompt/Prompter.h"

Prompter::~Prompter() = default;

Prompter::Choice Prompter::AskYesNoCancel(const QString &text)
{
    return AskConfirm(text) ? Choice::Yes : Choice::No;
}

bool Prompter::AskDestructive(const QString &text)
{
    return AskConfirm(text);
}
