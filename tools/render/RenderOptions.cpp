/*
 * Turns the command line into RenderOptions and holds the usage text. parseRenderOptions sorts the
 * arguments into paths and options and passes each option with its value to parseOption, which
 * checks and stores it. The first bad argument stops the parse, with earlier options already
 * stored. Options may stand before, between or after the paths, and one given twice keeps its last
 * value.
 */
#include "RenderOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr int maxBlockSize = 65536;
constexpr double maxTailSeconds = 3600.0;

bool fail (juce::String& error, const juce::String& message)
{
    error = message;
    return false;
}

/** The whole text as a finite number, or false. */
bool parseNumber (const juce::String& text, double& result)
{
    // Plain decimal notation only, so that the parameter's own reading of the text agrees.
    const auto utf8 = text.trim().toStdString();

    // strtod alone would also take hexadecimal, "inf" and "nan"; the character set keeps those
    // out.
    if (utf8.empty() || ! text.trim().containsOnly ("0123456789.+-eE"))
        return false;

    char* end = nullptr;
    errno = 0;
    result = std::strtod (utf8.c_str(), &end);
    // Text such as "5e" or "1-2" passes the character set, but strtod stops early in it, so end
    // falls short and the text is refused. errno catches a number too large for a double.
    return errno == 0 && end == utf8.c_str() + utf8.size() && std::isfinite (result);
}

bool parseOption (const juce::String& name, const juce::String& value, RenderOptions& options, juce::String& error)
{
    double number = 0.0;
    // Refused text may still leave a partial value in number, so each numeric option tests
    // isNumber first.
    const bool isNumber = parseNumber (value, number);

    if (name == "--vell")
    {
        if (! isNumber || number < 0.0 || number > 100.0)
            return fail (error, "--vell takes a number from 0 to 100, not \"" + value + "\"");

        // Kept as text for the parameter's own conversion; the number serves only for the range
        // check.
        options.vell = value.trim();
        return true;
    }

    if (name == "--tempo")
    {
        if (! isNumber || number <= 0.0)
            return fail (error, "--tempo takes a positive number of beats per minute, not \"" + value + "\"");

        options.tempo = number;
        return true;
    }

    if (name == "--block")
    {
        // "5.12e2" passes as 512, while 512.5 is refused. The range is checked before the cast to
        // int.
        if (! isNumber || number < 1.0 || number > maxBlockSize || number != std::floor (number))
            return fail (error, "--block takes a whole number of samples from 1 to " + juce::String (maxBlockSize)
                                    + ", not \"" + value + "\"");

        options.blockSize = static_cast<int> (number);
        return true;
    }

    if (name == "--tail")
    {
        if (! isNumber || number < 0.0 || number > maxTailSeconds)
            return fail (error, "--tail takes a number of seconds from 0 to " + juce::String (maxTailSeconds)
                                    + ", not \"" + value + "\"");

        options.tailSeconds = number;
        return true;
    }

    if (name == "--bits")
    {
        // Compared as text, so "24.0" is refused although it equals 24.
        if (value != "16" && value != "24" && value != "32")
            return fail (error, "--bits takes 16, 24 or 32, not \"" + value + "\"");

        options.bitsPerSample = value.getIntValue();
        return true;
    }

    return fail (error, "unknown option " + name);
}
} // namespace

bool parseRenderOptions (const std::vector<std::string>& arguments, RenderOptions& options, juce::String& error)
{
    std::vector<std::string> paths;

    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const auto argument = juce::String::fromUTF8 (arguments[i].c_str());

        if (argument == "--help" || argument == "-h")
        {
            // Ends the parse at once, with the paths not stored, so the caller must test showHelp
            // before using them.
            options.showHelp = true;
            return true;
        }

        if (! argument.startsWith ("--"))
        {
            // An empty path names no file, and must not stand for the demo.
            if (arguments[i].empty())
                return fail (error, "an empty path names no file");

            paths.push_back (arguments[i]);
            continue;
        }

        // --name value, or --name=value
        auto name = argument.upToFirstOccurrenceOf ("=", false, false);
        juce::String value;

        // The next argument is taken as the value whatever it looks like: "--vell -5" reaches the
        // range check as "-5", and "--vell --help" is refused as a value instead of showing the
        // help.
        if (argument.containsChar ('='))
            value = argument.fromFirstOccurrenceOf ("=", false, false);
        else if (i + 1 < arguments.size())
            value = juce::String::fromUTF8 (arguments[++i].c_str());
        else
            return fail (error, name + " needs a value");

        if (! parseOption (name, value, options, error))
            return false;
    }

    if (paths.empty() || paths.size() > 2)
        return fail (error, "give an output file, or an input and an output file (see --help)");

    // A lone path is the output, and input is left as it was; of two, the first is the input.
    options.output = paths.back();

    if (paths.size() == 2)
        options.input = paths.front();

    return true;
}

juce::String getRenderUsage()
{
    // The figures are plain text that repeats RenderJob's rate limits and the defaults in
    // RenderOptions, so a change to either needs one here too.
    return "usage: nevrin-render [IN] OUT [--vell 0..100] [--tempo BPM] [--block N] [--tail SECONDS] [--bits "
           "16|24|32]\n"
           "\n"
           "Runs IN (WAV, AIFF or FLAC, mono or stereo, 8000 to 384000 Hz) through Veltrane Nevrin\n"
           "as an insert at the file's rate, adds the effect's tail, and writes OUT as a WAV file of\n"
           "the same rate and channel count. Without IN it renders a built-in demo signal.\n"
           "\n"
           "  --vell 0..100    the amount as the plug-in shows it (default 0, the plug-in's default)\n"
           "  --tempo BPM      the host tempo (default: none, which the effect takes as 120)\n"
           "  --block N        samples per processing block (default 512)\n"
           "  --tail SECONDS   silence rendered after the input (default: the effect's tail, 20 s)\n"
           "  --bits 16|24|32  integer 16 or 24 bits, or 32-bit float (default 32)\n";
}
