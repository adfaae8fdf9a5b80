#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A host's plug-in window: a top-level window on the desktop with an instance's editor as its
    content, sized to the editor and following it when the editor resizes. It does not own the
    editor: the test deletes the editor while the window still stands, as a host closes a
    plug-in window, and the window after it. */
class HostWindow final : public juce::Component
{
public:
    explicit HostWindow (juce::AudioProcessorEditor& editorToShow);
    ~HostWindow() override;

    void paint (juce::Graphics& g) override;
    void childBoundsChanged (juce::Component* child) override;

private:
    JUCE_DECLARE_NON_COPYABLE (HostWindow)
};

/** Runs the message loop, as a host's event loop runs while its window is open. */
void runMessageLoop (int milliseconds);
