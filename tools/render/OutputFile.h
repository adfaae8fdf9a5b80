#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Where a render is written. The path is followed through symbolic links to the file they
    name, which must be a regular file the user may write, or a new file in an existing folder.
    The render goes to a hidden temporary file beside that target and is renamed over it once
    complete, keeping the mode (and, where allowed, the owner) of a file it replaces. The
    temporary file is removed when the job fails, and by InterruptHandler when it is
    interrupted. */
class OutputFile
{
public:
    explicit OutputFile (const juce::File& requestedPath);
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
    juce::Result checkTarget() const;
    juce::Result keepModeOfReplacedFile() const;
    juce::Result failWithSystemError (const juce::String& action) const;

    juce::File requested;
    std::string target, temporary;
    int descriptor = -1;
};
