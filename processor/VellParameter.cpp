#include "processor/VellParameter.h"

#include <cmath>

namespace
{
constexpr float minimumAmount = 0.0f;
constexpr float maximumAmount = 127.0f;
constexpr float defaultAmount = 0.0f;
constexpr float displayScale = 100.0f;
constexpr int parameterVersion = 1;

/** The linear range, mapped by the framework's own arithmetic, except for one thing: every raw
    value the parameter takes passes through the range's limit, whether it comes from a loaded
    state, a typed text or the host, and one that is not a number leaves the parameter at its
    current value instead of becoming its value. An infinite value lies beyond the range and
    takes its nearest end. */
juce::NormalisableRange<float> keepingFiniteValues (const juce::NormalisableRange<float>& linear,
                                                    const juce::AudioParameterFloat& parameter)
{
    return { linear.start, linear.end,
             [linear] (float, float, float proportion) { return linear.convertFrom0to1 (proportion); },
             [linear] (float, float, float value) { return linear.convertTo0to1 (value); },
             [linear, &parameter] (float, float, float value)
             { return std::isnan (value) ? parameter.get() : linear.snapToLegalValue (value); } };
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout VellParameter::createLayout()
{
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction (amountToText)
                                .withValueFromStringFunction (textToAmount);

    // Continuous and linear: interval 0, skew 1, no symmetric skew.
    const juce::NormalisableRange<float> range (minimumAmount, maximumAmount, 0.0f, 1.0f, false);

    auto parameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, parameterVersion }, "Vell",
                                                                  range, defaultAmount, attributes);
    parameter->range = keepingFiniteValues (range, *parameter);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::move (parameter));
    return layout;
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
