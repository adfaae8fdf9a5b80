/*
 * Fixes what the processor's single parameter promises: its identity and range, its text in both
 * directions, and its handling of input that is infinite or not a number. Three scales meet here:
 * the raw amount from 0 to 127, the framework's normalised 0 to 1, and the shown text from 0 to
 * 100, so raw 63.5 is 0.5 normalised and "50" as text. Some tests call the text functions
 * directly, the others go through the parameter in a processor's tree. Every processor is local to
 * its test, so the tests can run in any order.
 */
#include "processor/VellParameter.h"
#include "processor/VellProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{
// The pointer from the tree is dereferenced unchecked, so the id must be registered there. The
// reference is good only as long as the processor lives.
juce::RangedAudioParameter& vellOf (VellProcessor& processor)
{
    return *processor.apvts.getParameter (VellParameter::id);
}
} // namespace

TEST (VellParameter, IsTheContinuousLinearAmountFrom0To127)
{
    VellProcessor processor;
    // A cast of the pointer gives null for another parameter type instead of throwing, and the
    // assertion after it ends the test before the pointer is used.
    auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (&vellOf (processor));
    ASSERT_NE (parameter, nullptr);
    ASSERT_EQ (processor.getParameters().size(), 1);

    EXPECT_EQ (parameter->paramID, "vell");
    EXPECT_EQ (parameter->getVersionHint(), 1);
    EXPECT_EQ (parameter->getName (100), "Vell");
    EXPECT_EQ (parameter->getLabel(), "");
    EXPECT_EQ (parameter->range.start, 0.0f);
    EXPECT_EQ (parameter->range.end, 127.0f);
    // An interval of 0 means no steps, and a skew of 1 means no curve.
    EXPECT_EQ (parameter->range.interval, 0.0f);
    EXPECT_EQ (parameter->range.skew, 1.0f);
    EXPECT_FALSE (parameter->range.symmetricSkew);
    EXPECT_EQ (parameter->get(), 0.0f);
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (parameter)->getDefaultValue(), 0.0f);
    EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
    EXPECT_TRUE (parameter->isAutomatable());
    EXPECT_FALSE (parameter->isMetaParameter());
    EXPECT_FALSE (parameter->isOrientationInverted());
    EXPECT_EQ (processor.apvts.state.getType().toString(), "VellState");
}

TEST (VellParameter, TextShowsTheRawValueOn0To100)
{
    const struct
    {
        float raw;
        const char* text;
    } cases[] = {
        { 0.0f, "0" },        { 0.0001f, "7.87402e-05" },
        { 0.5f, "0.393701" }, { 1.0f, "0.787402" },
        { 1.27f, "1" },       { 12.7f, "10" },
        { 50.0f, "39.3701" }, { 63.5f, "50" },
        { 64.0f, "50.3937" }, { 126.0f, "99.2126" },
        { 127.0f, "100" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (amountToText (c.raw, 1024), c.text) << "raw " << c.raw;
}

TEST (VellParameter, HostAndEditorTextsGoThroughTheParameter)
{
    VellProcessor processor;
    auto& parameter = vellOf (processor);

    EXPECT_EQ (parameter.getText (0.0f, 31), "0");
    EXPECT_EQ (parameter.getText (0.5f, 31), "50");
    EXPECT_EQ (parameter.getText (1.0f, 2), "100"); // the length limit is ignored
    EXPECT_EQ (parameter.getCurrentValueAsText(), "0");

    // Typed text is converted, then normalised and limited by the framework.
    EXPECT_EQ (parameter.getValueForText ("50"), 0.5f);
    EXPECT_EQ (parameter.getValueForText ("150"), 1.0f);
    EXPECT_EQ (parameter.getValueForText ("-5"), 0.0f);
}

// The number is limited to 0 to 100 and multiplied by 1.27: "150" counts as 100 and gives 127.
// Characters after the number are ignored, as in " 42 %", and text without a number counts as 0.
// The shown text of raw 64, "50.3937", leads back to exactly 64.
TEST (VellParameter, TypedTextIsClampedTo0To100AndScaled)
{
    const struct
    {
        const char* text;
        float raw;
    } cases[] = {
        { "50", 63.5f },     { "100", 127.0f },    { "150", 127.0f }, { "-5", 0.0f },
        { "10", 12.7f },     { "50.3937", 64.0f }, { "0", 0.0f },     { "abc", 0.0f },
        { " 42 %", 53.34f }, { "1e2", 127.0f },    { "inf", 127.0f }, { "-inf", 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (textToAmount (c.text), c.raw) << "text \"" << c.text << "\"";
}

TEST (VellParameter, TypedNanGivesNotANumber)
{
    // The processor reads a not-a-number amount as 0.
    EXPECT_TRUE (std::isnan (textToAmount ("nan")));
}

TEST (VellParameter, ValuesThatAreNotANumberLeaveItWhereItWas)
{
    VellProcessor processor;
    auto& parameter = vellOf (processor);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (25.0f));
    const auto before = parameter.getValue();
    const auto textBefore = parameter.getCurrentValueAsText();
    const float notANumber = std::numeric_limits<float>::quiet_NaN();

    const struct
    {
        const char* what;
        std::function<void()> send;
    } roads[] = {
        { "the typed text nan", [&] { parameter.setValueNotifyingHost (parameter.getValueForText ("nan")); } },
        { "the host's not-a-number value", [&] { parameter.setValueNotifyingHost (notANumber); } },
        { "the host's not-a-number value, unnotified", [&] { parameter.setValue (notANumber); } },
        { "a raw value that is not a number",
          [&] { parameter.setValueNotifyingHost (parameter.convertTo0to1 (notANumber)); } },
    };

    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.what);
        road.send();
        // A stored not-a-number would fail here too, since it compares unequal to everything,
        // itself included.
        EXPECT_EQ (parameter.getValue(), before);
        EXPECT_EQ (processor.apvts.getRawParameterValue (VellParameter::id)->load(), 25.0f);
        EXPECT_EQ (parameter.getCurrentValueAsText(), textBefore);
    }
}

TEST (VellParameter, InfiniteValuesTakeTheNearestEnd)
{
    const float infinity = std::numeric_limits<float>::infinity();

    const struct
    {
        const char* what;
        float raw;
        float expected;
    } cases[] = {
        { "plus infinity", infinity, 127.0f },
        { "minus infinity", -infinity, 0.0f },
        { "the largest float", std::numeric_limits<float>::max(), 127.0f },
        { "the most negative float", -std::numeric_limits<float>::max(), 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VellProcessor processor;
        auto& parameter = vellOf (processor);
        // Starting from 25 makes reaching either end a visible move.
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (25.0f));

        EXPECT_EQ (parameter.getNormalisableRange().snapToLegalValue (c.raw), c.expected);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (c.raw));
        EXPECT_EQ (processor.apvts.getRawParameterValue (VellParameter::id)->load(), c.expected);
    }
}

TEST (VellParameter, MapsFiniteValuesWithTheFrameworksLinearArithmetic)
{
    VellProcessor processor;
    const auto& range = vellOf (processor).getNormalisableRange();
    const juce::NormalisableRange<float> linear (0.0f, 127.0f, 0.0f, 1.0f, false);

    // Runs from -0.1 to 1.1 of the range, raw -12.7 to 139.7, so the two conversions that take a
    // raw value also get input beyond both ends. The comparison is exact: a difference in the last
    // bit fails it.
    for (int i = -100; i <= 1100; ++i)
    {
        const auto proportion = static_cast<float> (i) / 1000.0f;
        const auto raw = proportion * 127.0f;
        EXPECT_EQ (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, proportion)),
                   linear.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, proportion)));
        EXPECT_EQ (range.convertTo0to1 (raw), linear.convertTo0to1 (raw));
        EXPECT_EQ (range.snapToLegalValue (raw), linear.snapToLegalValue (raw));
    }
}
