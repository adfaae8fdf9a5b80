#include "InterruptHandler.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <initializer_list>

#include <unistd.h>

namespace
{
enum State
{
    nothingPending,
    filePending,
    finishing,
};

char pendingPath[4097];
std::atomic<int> state { nothingPending };
std::atomic<bool> progressLineOpen { false };

void onInterrupt (int signalNumber)
{
    const auto now = state.load();

    if (now == finishing)
        return;

    if (now == filePending)
        unlink (pendingPath);

    if (progressLineOpen.load())
    {
        const auto written = write (STDERR_FILENO, "\n", 1);
        static_cast<void> (written);
    }

    _exit (128 + signalNumber);
}
} // namespace

void InterruptHandler::install()
{
    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        struct sigaction previous {};

        if (sigaction (signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;

        struct sigaction action {};
        action.sa_handler = onInterrupt;
        action.sa_flags = SA_RESTART;
        sigfillset (&action.sa_mask);
        sigaction (signalNumber, &action, nullptr);
    }
}

bool InterruptHandler::removeOnInterrupt (const char* path)
{
    state = nothingPending;

    if (path == nullptr)
        return true;

    if (std::strlen (path) >= sizeof (pendingPath))
        return false;

    std::strcpy (pendingPath, path);
    state = filePending;
    return true;
}

void InterruptHandler::letFinish()
{
    state = finishing;
}

void InterruptHandler::setProgressLineOpen (bool isOpen)
{
    progressLineOpen = isOpen;
}
