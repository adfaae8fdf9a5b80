#include "InterruptHandler.h"
#include "RenderJob.h"
#include "RenderOptions.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <string>
#include <vector>

// nevrin-render: runs an audio file, or a built-in demo, through Veltrane Nevrin offline.

namespace
{
constexpr int usageError = 2;
constexpr int renderError = 1;

int failWith (const juce::String& message, int code)
{
    std::fprintf (stderr, "nevrin-render: %s\n", message.toRawUTF8());
    return code;
}
} // namespace

int main (int argc, char* argv[])
{
    // The processor's parameter tree runs a timer, which wants the message machinery.
    const juce::ScopedJuceInitialiser_GUI juce;

    // The bytes as given: paths are passed to the system as they stand.
    const std::vector<std::string> arguments (argv + 1, argv + argc);

    RenderOptions options;
    juce::String error;

    if (! parseRenderOptions (arguments, options, error))
        return failWith (error, usageError);

    if (options.showHelp)
    {
        std::fputs (getRenderUsage().toRawUTF8(), stdout);
        return 0;
    }

    InterruptHandler::install();
    RenderJob job (options);

    if (const auto result = job.run(); result.failed())
        return failWith (result.getErrorMessage(), renderError);

    return 0;
}
