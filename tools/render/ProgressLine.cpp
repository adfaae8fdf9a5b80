#include "ProgressLine.h"

#include "InterruptHandler.h"

#include <cstdio>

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
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (! toTerminal || now - startMs < delayMs || (now - lastShownMs < intervalMs && done < total))
        return;

    lastShownMs = now;
    const auto percent = static_cast<int> (100 * done / std::max<juce::int64> (1, total));
    std::fprintf (stderr, "\rnevrin-render: %3d%%", percent);
    std::fflush (stderr);
    open = true;
    InterruptHandler::setProgressLineOpen (true);
}

void ProgressLine::printMessage (const juce::String& message)
{
    end();
    std::fprintf (stderr, "nevrin-render: %s\n", message.toRawUTF8());
}

void ProgressLine::end()
{
    if (! open)
        return;

    std::fputs ("\n", stderr);
    open = false;
    InterruptHandler::setProgressLineOpen (false);
}
