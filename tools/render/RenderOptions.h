#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** What one run of nevrin-render is asked to do. The paths are the bytes given on the command
    line, for the system to resolve: a juce::File would remove ".." by its spelling (not after
    following a linked folder, as the system does) and read the bytes as UTF-8. */
struct RenderOptions
{
    std::string input;         // empty: the built-in demo signal
    std::string output;        // a WAV file
    juce::String vell = "0";   // the display value 0..100, as the parameter's text
    double tempo = 0.0;        // beats per minute; 0: the host gives no tempo
    int blockSize = 512;       // samples per render call
    double tailSeconds = -1.0; // negative: the processor's own tail length
    int bitsPerSample = 32;    // 32 is float; 16 and 24 are integer PCM
    bool showHelp = false;
};

/** Reads the command line; on failure returns false and sets the one-line error. */
bool parseRenderOptions (const std::vector<std::string>& arguments, RenderOptions& options, juce::String& error);

/** The usage text for --help. */
juce::String getRenderUsage();
