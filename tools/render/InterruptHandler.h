#pragma once

/** Ends the process on a signal that would end it (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1
    and the others that can be caught, the real-time signals included, but not the faults:
    SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP) with the exit status 128 + the signal's
    number, as a shell reports a command stopped by a signal, after removing the temporary
    output being written and ending an open progress line. SIGPIPE and SIGXFSZ are ignored, so
    that the write they would stop fails with an error the job reports. A signal handler may
    only make async-signal-safe calls, so the file's path is stored as soon as the file is made
    and the handler does no more than unlink, write and _exit. A signal that was ignored when the
    process started (nohup) stays ignored. */
class InterruptHandler
{
public:
    static void install();

    /** The longest path that can be stored for removal. */
    static constexpr int maxPathLength = 4096;

    /** The file to remove when interrupted, or nullptr for none; false when the path is too
        long to be stored. */
    static bool removeOnInterrupt (const char* path);

    /** From here on the finished output is being put in place: signals no longer stop it. */
    static void letFinish();

    static void setProgressLineOpen (bool isOpen);
};
