#include "processor/VellParameter.h"

namespace
{
constexpr float minimumAmount = 0.0f;
constexpr float maximumAmount = 127.0f;
constexpr float defaultAmount = 0.0f;
constexpr float displayScale = 100.0f;
constexpr int parameterVersion = 1;
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout VellParameter::createLayout()
{
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction (amountToText)
                                .withValueFromStringFunction (textToAmount);

    // Continuous and linear: interval 0, skew 1, no symmetric skew.
    const juce::NormalisableRange<float> range (minimumAmount, maximumAmount, 0.0f, 1.0f, false);

    return { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, parameterVersion }, "Vell", range,
                                                          defaultAmount, attributes) };
}

juce::String amountToText (float value, int /*maximumLength*/)
{
    // Both steps rounded to float, the product first.
    const float scaled = value * displayScale;
    const float shown = scaled / maximumAmount;

    // With no decimal places given, the framework writes the standard stream's default format.
    return juce::String (shown, 0, false);
}

float textToAmount (const juce::String& text)
{
    auto shown = text.getFloatValue();

    // Written so that a not-a-number value passes both comparisons and stays as it is.
    if (shown < 0.0f)
        shown = 0.0f;
    else if (shown > displayScale)
        shown = displayScale;

    const float scaled = shown * maximumAmount;
    return scaled / displayScale;
}
