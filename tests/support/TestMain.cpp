#include "tests/support/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <dlfcn.h>

#if NEVRIN_ADDRESS_SANITIZER
// LeakSanitizer looks for leaks at exit and follows pointers only through libraries still mapped
// then. Mesa unloads its driver whenever an EGL display is terminated, which would turn the memory
// that the driver's globals still hold into nameless false leaks. Sanitizer builds of the tests
// therefore keep every library mapped until the process ends.
extern "C" int dlclose (void*) noexcept
{
    return 0;
}
#endif

namespace
{
// JUCE's message manager, fonts and images need the framework initialised once per process.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { initialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
