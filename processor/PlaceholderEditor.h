#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// TEMPORARY: the processor's editor until the real editor exists; remove this pair of files
// when VellProcessor::createEditor returns the real one. It shows the product's name on the
// faceplate's proportions (5:6) and nothing else.
class PlaceholderEditor final : public juce::AudioProcessorEditor
{
public:
    explicit PlaceholderEditor (juce::AudioProcessor& owner);

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlaceholderEditor)
};
