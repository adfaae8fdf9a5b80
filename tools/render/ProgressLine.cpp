/*
 * Limits how often progress text reaches the terminal, and remembers the first write error. show
 * and showSeconds ask isDue first and hand their text to print, which leaves the line open. end
 * closes it with a newline and does nothing when no line is open, so the destructor, printMessage
 * and the job can each call it.
 */
#include "ProgressLine.h"

#include "InterruptHandler.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace
{
constexpr double delayMs = 1000.0; // renders shorter than this show no progress
constexpr double intervalMs = 250.0;
} // namespace

ProgressLine::ProgressLine()
    : toTerminal (isatty (STDERR_FILENO) == 1)
    , startMs (juce::Time::getMillisecondCounterHiRes())
{
}

ProgressLine::~ProgressLine()
{
    end();
}

void ProgressLine::show (juce::int64 done, juce::int64 total)
{
    if (! isDue (done >= total))
        return;

    char text[16];
    // Held within range at both ends: a done beyond the total gives 100, and a total of 0 is
    // divided by 1 and gives 0.
    const auto percent = static_cast<int> (100 * std::min (done, total) / std::max<juce::int64> (1, total));
    std::snprintf (text, sizeof (text), "%3d%%", percent);
    print (text);
}

void ProgressLine::showSeconds (double seconds)
{
    if (! isDue (false))
        return;

    char text[32];
    std::snprintf (text, sizeof (text), "%.0f s", seconds);
    print (text);
}

bool ProgressLine::isDue (bool finished)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    // A finished render skips the interval, so that its last value is not dropped, but not the
    // initial delay.
    if (! toTerminal || now - startMs < delayMs || (now - lastShownMs < intervalMs && ! finished))
        return false;

    lastShownMs = now;
    return true;
}

void ProgressLine::print (const char* text)
{
    noteWritten (std::fprintf (stderr, "\rnevrin-render: %s", text) >= 0 && std::fflush (stderr) == 0);
    open = true;
    InterruptHandler::setProgressLineOpen (true);
}

void ProgressLine::printMessage (const juce::String& message)
{
    end();
    noteWritten (std::fprintf (stderr, "nevrin-render: %s\n", message.toRawUTF8()) >= 0);
}

void ProgressLine::end()
{
    if (! open)
        return;

    noteWritten (std::fputs ("\n", stderr) >= 0);
    open = false;
    InterruptHandler::setProgressLineOpen (false);
}

juce::Result ProgressLine::checkWritten() const
{
    if (writeError == 0)
        return juce::Result::ok();

    return juce::Result::fail ("cannot write to stderr: " + juce::String (std::strerror (writeError)));
}

void ProgressLine::noteWritten (bool succeeded)
{
    // Later failures leave the first reason in place. EIO stands in where errno is 0, since 0 here
    // means no failure.
    if (! succeeded && writeError == 0)
        writeError = errno != 0 ? errno : EIO;
}
