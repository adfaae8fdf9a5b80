#pragma once

#include <juce_core/juce_core.h>

/** What one run of nevrin-render is asked to do. */
struct RenderOptions
{
    juce::File input;          // none: the built-in demo signal
    juce::File output;         // a WAV file
    juce::String vell = "0";   // the display value 0..100, as the parameter's text
    double tempo = 0.0;        // beats per minute; 0: the host gives no tempo
    int blockSize = 512;       // samples per render call
    double tailSeconds = -1.0; // negative: the processor's own tail length
    int bitsPerSample = 32;    // 32 is float; 16 and 24 are integer PCM
    bool showHelp = false;
};

/** Reads the command line; on failure returns false and sets the one-line error. Relative
    paths are taken from the working folder. */
bool parseRenderOptions (const juce::StringArray& arguments, RenderOptions& options, juce::String& error);

/** The usage text for --help. */
juce::String getRenderUsage();
