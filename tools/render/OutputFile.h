#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Where a render is written. The path means what the system makes of it: its folder is
    resolved by the system (so ".." after a linked folder leads where the link leads), and the
    path is followed through symbolic links to the file they name, which must be a regular file
    the user may write, or a new file in an existing folder. The render goes to a hidden
    temporary file beside that target, with a short name of its own (".nevrin-" and eight hex
    digits, ".part") so that any name the folder takes can be written, and is renamed over the
    target once complete, keeping the mode (and, where allowed, the owner) of a file it
    replaces. The temporary file is removed when the job fails, and by InterruptHandler when a
    signal ends the process. */
class OutputFile
{
public:
    /** The path as given, relative to the working folder or absolute. */
    explicit OutputFile (const std::string& requestedPath);
    ~OutputFile();

    OutputFile (const OutputFile&) = delete;
    OutputFile& operator= (const OutputFile&) = delete;

    /** Resolves the path and checks its target; a failure carries a one-line message. */
    juce::Result check();

    /** Makes the temporary file, to be written through getDescriptor. */
    juce::Result create();

    int getDescriptor() const noexcept { return descriptor; }

    /** Checks the target again and puts the finished temporary file in its place. */
    juce::Result commit();

    /** How messages name the output: the path given, and the file a link leads to. */
    juce::String describe() const;

private:
    juce::Result resolveFolder();
    juce::Result checkTarget() const;
    juce::Result keepModeOfReplacedFile() const;
    juce::Result failWithSystemError (const juce::String& action) const;

    std::string requested;
    std::string target; // the file written: once checked, its folder and its name
    std::string folder; // the target's folder as the system resolves it
    std::string temporary;
    bool throughLinks = false;
    int descriptor = -1;
};
