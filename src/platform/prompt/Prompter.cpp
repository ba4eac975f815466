#include "platform/prompt/Prompter.h"

Prompter::~Prompter() = default;
