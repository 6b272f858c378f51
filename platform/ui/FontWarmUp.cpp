#include "platform/ui/FontWarmUp.h"

#include <QCoreApplication>

#include <fontconfig/fontconfig.h>

#include <future>

namespace {
std::future<void> &reading()
{
    // A future of std::async waits for its thread when destroyed: none is left running at exit.
    static std::future<void> future;
    return future;
}

void waitForReading()
{
    if (reading().valid())
        reading().wait();
}
} // namespace

void FontWarmUp::start()
{
    if (reading().valid())
        return;
    // fontconfig loads its configuration once, safely from any thread; Qt's later call returns
    // at once with it.
    reading() = std::async(std::launch::async, [] { FcInit(); });
    qAddPostRoutine(waitForReading);
}
