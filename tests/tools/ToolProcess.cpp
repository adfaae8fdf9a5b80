/*
 * Starts the render tool as a child process, collects what it prints and reports how it ended. The
 * constructor opens a pipe or pseudo-terminal, spawns the tool on its writing end and keeps only
 * the reading end and the process id. While that id is positive, signals and limits can be sent to
 * the child; finish() then drains the output, reaps the child and sets the id to -1, so a second
 * call returns an empty run. The destructor kills and reaps a child that was never finished.
 */
#include "ToolProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr int runLimitMs = 60000;

/** Both ends of a pipe or of a raw pseudo-terminal: the parent reads the first, the child
    writes the second. */
bool openOutput (ToolProcess::Output output, int& readEnd, int& writeEnd)
{
    if (output != ToolProcess::Output::terminal)
    {
        int ends[2];

        // Close-on-exec keeps both ends out of spawned programs; a stray copy of the writing end
        // would hold back the end of file that readToEnd waits for.
        if (pipe2 (ends, O_CLOEXEC) != 0)
            return false;

        readEnd = ends[0];
        writeEnd = ends[1];

        if (output == ToolProcess::Output::closedPipe)
        {
            // Closed before the tool starts, so that its very first write already finds no reader.
            // The -1 later sends finish() to waitForEnd.
            close (readEnd);
            readEnd = -1;
        }

        return true;
    }

    readEnd = posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);

    if (readEnd < 0 || grantpt (readEnd) != 0 || unlockpt (readEnd) != 0)
        return false;

    writeEnd = open (ptsname (readEnd), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode {};

    if (writeEnd < 0 || tcgetattr (writeEnd, &mode) != 0)
        return false;

    // Without raw mode the terminal would turn "a\n" into "a\r\n" on its way to the reader.
    cfmakeraw (&mode);
    return tcsetattr (writeEnd, TCSANOW, &mode) == 0;
}

std::vector<std::string> toBytes (const juce::StringArray& arguments)
{
    std::vector<std::string> bytes;

    for (const auto& argument : arguments)
        bytes.push_back (argument.toStdString());

    return bytes;
}

/** Reads the output until the last writer closes it (end of file on a pipe, EIO on a
    pseudo-terminal), or kills the process at the deadline. */
void readToEnd (int reader, pid_t pid, juce::uint32 deadline, juce::MemoryOutputStream& output)
{
    for (;;)
    {
        pollfd ready { reader, POLLIN, 0 };
        // Unsigned subtraction read as signed: 5 ms past the deadline gives -5, not a huge wait.
        const auto waitMs = static_cast<int> (deadline - juce::Time::getMillisecondCounter());

        if (waitMs <= 0 || poll (&ready, 1, waitMs) <= 0)
        {
            kill (pid, SIGKILL);
            return;
        }

        char bytes[4096];
        const auto numRead = read (reader, bytes, sizeof (bytes));

        if (numRead < 0 && errno == EINTR)
            continue;

        if (numRead <= 0)
            return;

        output.write (bytes, static_cast<size_t> (numRead));
    }
}

/** Waits until the process has ended, leaving it to be reaped, or kills it at the deadline. */
void waitForEnd (pid_t pid, juce::uint32 deadline)
{
    siginfo_t info {};

    // With WNOHANG, waitid also returns 0 while the child still runs, and only si_pid staying 0
    // tells the two apart. WNOWAIT keeps the ended child for wait4 in finish(), which needs its
    // status and memory use.
    while (waitid (P_PID, static_cast<id_t> (pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0)
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
        {
            kill (pid, SIGKILL);
            return;
        }

        juce::Thread::sleep (10);
    }
}
} // namespace

ToolProcess::ToolProcess (const juce::StringArray& arguments, Output output)
    : ToolProcess (toBytes (arguments), output)
{
}

ToolProcess::ToolProcess (const std::vector<std::string>& arguments, Output output)
{
    int writer = -1;

    if (! openOutput (output, reader, writer))
        return;

    std::vector<std::string> words { NEVRIN_RENDER_TOOL };
    words.insert (words.end(), arguments.begin(), arguments.end());

    // The pointers lead into the strings of words, which must not change or go away before
    // posix_spawn has returned. The list ends with a null pointer, as exec requires.
    std::vector<char*> argv;

    for (auto& word : words)
        argv.push_back (word.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    // The duplicates on 1 and 2 lose the close-on-exec flag, so they alone survive into the tool.
    posix_spawn_file_actions_adddup2 (&actions, writer, 1);
    posix_spawn_file_actions_adddup2 (&actions, writer, 2);

    // The test process may have some signals ignored; the tool must start with all at default.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t defaults, none;
    sigfillset (&defaults);
    sigemptyset (&none);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    if (posix_spawn (&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        pid = -1;

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    // The parent's own copy must go, or the pipe would never reach its end of file.
    close (writer);
}

ToolProcess::~ToolProcess()
{
    if (pid > 0)
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }

    if (reader >= 0)
        close (reader);
}

void ToolProcess::sendSignal (int signalNumber)
{
    if (pid > 0)
        kill (pid, signalNumber);
}

bool ToolProcess::limitFileSize (rlim_t bytes)
{
    // Soft and hard limit alike, applied to the child while it already runs; what it wrote earlier
    // is unaffected.
    const rlimit limit { bytes, bytes };
    return pid > 0 && prlimit (pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
}

ToolRun ToolProcess::finish()
{
    ToolRun run;

    if (pid <= 0)
        return run;

    juce::MemoryOutputStream output;
    const auto deadline = juce::Time::getMillisecondCounter() + runLimitMs;

    if (reader >= 0)
        readToEnd (reader, pid, deadline, output);
    else
        waitForEnd (pid, deadline);

    int status = 0;
    rusage usage {};

    if (wait4 (pid, &status, 0, &usage) == pid)
    {
        // A tool that exits with 2 gives 2; one ended by a signal, the deadline's SIGKILL
        // included, gives -1.
        run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        run.maxResidentKb = usage.ru_maxrss;
    }

    // Once reaped, the number may belong to another process, so nothing may signal it again.
    pid = -1;
    run.output = output.toUTF8();
    return run;
}

ToolRun runTool (const juce::StringArray& arguments)
{
    return ToolProcess (arguments).finish();
}

ToolRun runToolWithBytes (const std::vector<std::string>& arguments)
{
    return ToolProcess (arguments).finish();
}
