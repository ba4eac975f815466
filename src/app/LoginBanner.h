#pragma once

#include <QImage>

// The picture at the top of the login window. Decoding it (and, the first time any picture is read,
// loading the image format plugins) takes a few milliseconds, so the program starts it on a worker
// thread as soon as it runs and the login window takes the result when it builds itself.
namespace LoginBanner {

// Starts decoding on a worker thread; a second call does nothing.
void StartLoading();

// The decoded picture: waits for the worker when one was started, decodes here otherwise.
QImage Take();

} // namespace LoginBanner
