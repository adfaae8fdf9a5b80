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

char pendingPath[InterruptHandler::maxPathLength + 1];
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

void handle (int signalNumber)
{
    struct sigaction previous {};

    // Ignored when the process started (nohup): it stays ignored.
    if (sigaction (signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
        return;

    struct sigaction action {};
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESTART;
    sigfillset (&action.sa_mask);
    sigaction (signalNumber, &action, nullptr);
}
} // namespace

void InterruptHandler::install()
{
    // A write to a closed pipe or past the file size limit then fails with an error (EPIPE,
    // EFBIG) that the job reports, after which it removes its temporary file itself.
    for (const auto signalNumber : { SIGPIPE, SIGXFSZ })
        std::signal (signalNumber, SIG_IGN);

    // Every other signal that ends the process by default and can be caught, the real-time
    // ones included, but for the faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP):
    // after one of those the process's own memory, the stored path included, cannot be
    // trusted, and the core dump or the sanitizers' report is what helps.
    for (const auto signalNumber : { SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                                     SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU, SIGSYS })
        handle (signalNumber);

    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        handle (signalNumber);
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
