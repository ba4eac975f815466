#include "platform/prompt/DesktopServices.h"

DesktopServices::~DesktopServices() = default;
