#pragma once

#include <juce_core/juce_core.h>

/** The render's progress on stderr, shown only when stderr is a terminal: one line, after the
    first second, updated in place and ended when the render is done. Messages go through
    printMessage, which ends an open progress line first, so that each starts a line. A write
    to stderr that fails (a closed pipe) is kept, for the job to fail on. */
class ProgressLine
{
public:
    ProgressLine();
    ~ProgressLine();

    ProgressLine (const ProgressLine&) = delete;
    ProgressLine& operator= (const ProgressLine&) = delete;

    /** The part done of a known total, as a percentage. */
    void show (juce::int64 done, juce::int64 total);

    /** The seconds of audio done, where the total is not known. */
    void showSeconds (double seconds);

    void printMessage (const juce::String& message);
    void end();

    /** Fails, naming the system's reason, when a write to stderr has failed. */
    juce::Result checkWritten() const;

private:
    bool isDue (bool finished);
    void print (const char* text);
    void noteWritten (bool succeeded);

    const bool toTerminal;
    const double startMs;
    double lastShownMs = 0.0;
    bool open = false;
    int writeError = 0; // errno of the first failed write, or 0
};
