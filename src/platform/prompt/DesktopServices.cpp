/*
 * Default OpenFile: hands the path to OpenInShell and always reports true.
 */
#include "platform/prompt/DesktopServices.h"

DesktopServices::~DesktopServices() = default;

bool DesktopServices::OpenFile(const QString &path)
{
    OpenInShell(path);
    return true;
}
