#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

/** More memory than any run on the test's files needs, sanitizers included, and far less than
    the gigabytes their damaged headers declare. */
constexpr long toolMemoryBoundKb = 256 * 1024;

/** What a finished run of the render tool left. */
struct ToolRun
{
    int exitCode = -1;       // -1 when it did not exit normally
    juce::String output;     // stdout and stderr together, as written
    long maxResidentKb = -1; // the most memory it held
};

/** The render tool (NEVRIN_RENDER_TOOL) started as a child process with every signal at its
    default, its stdout and stderr together on a pipe, on a pseudo-terminal (raw, so that the
    bytes arrive as written) or on a pipe whose reading end is closed. A run still going after a
    minute is killed. */
class ToolProcess
{
public:
    enum class Output
    {
        pipe,
        terminal,
        closedPipe, // nothing is read: writes fail as on `2>&1 | true`
    };

    explicit ToolProcess (const juce::StringArray& arguments, Output output = Output::pipe);

    /** The arguments as bytes, for paths that are not UTF-8. */
    explicit ToolProcess (const std::vector<std::string>& arguments, Output output = Output::pipe);
    ~ToolProcess();

    ToolProcess (const ToolProcess&) = delete;
    ToolProcess& operator= (const ToolProcess&) = delete;

    bool isRunning() const noexcept { return pid > 0; }
    void sendSignal (int signalNumber);

    /** Sets the largest file the tool may write, as `ulimit -f` does. */
    bool limitFileSize (rlim_t bytes);

    /** Reads the output to its end and waits for the process. */
    ToolRun finish();

private:
    pid_t pid = -1;
    int reader = -1;
};

/** Runs the tool to its end. */
ToolRun runTool (const juce::StringArray& arguments);

/** Runs the tool to its end with arguments as bytes, for paths that are not UTF-8. */
ToolRun runToolWithBytes (const std::vector<std::string>& arguments);
