/*
 * Decodes the banner resource off the main thread: StartLoading launches one async task under the
 * mutex, and Take moves the future out and waits on it, or decodes here when none is pending.
 */
#include "app/LoginBanner.h"

#include <QString>

#include <future>
#include <mutex>

namespace {

QImage Decode()
{
    return QImage(QStringLiteral(":/banner.png"));
}

std::mutex g_mutex;
std::future<QImage> g_pending;

} // namespace

namespace LoginBanner {

void StartLoading()
{
    const std::lock_guard lock(g_mutex);
    if (!g_pending.valid())
        g_pending = std::async(std::launch::async, Decode);
}

QImage Take()
{
    std::future<QImage> pending;
    {
        const std::lock_guard lock(g_mutex);
        pending = std::move(g_pending);
    }
    return pending.valid() ? pending.get() : Decode();
}

} // namespace LoginBanner
