#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

/** What a host sees of one parameter while it listens: gestures beginning ("touch") and ending
    ("release"), and each new value, in the parameter's own range. */
class HostParameterLog final : private juce::AudioProcessorParameter::Listener
{
public:
    explicit HostParameterLog (juce::RangedAudioParameter& observed)
        : parameter (observed)
    {
        parameter.addListener (this);
    }

    ~HostParameterLog() override { parameter.removeListener (this); }

    /** The events so far as words: "touch", "value" and "release", separated by spaces. */
    juce::String sequence() const
    {
        juce::StringArray words;

        for (const auto& event : events)
            words.add (event.kind == Kind::value ? "value" : (event.kind == Kind::touch ? "touch" : "release"));

        return words.joinIntoString (" ");
    }

    /** The value of the last value event; -1 when there was none. */
    float lastValue() const
    {
        for (auto event = events.rbegin(); event != events.rend(); ++event)
            if (event->kind == Kind::value)
                return event->value;

        return -1.0f;
    }

    void clear() { events.clear(); }

private:
    enum class Kind
    {
        touch,
        value,
        release
    };

    struct Event
    {
        Kind kind;
        float value;
    };

    void parameterValueChanged (int, float newValue) override
    {
        events.push_back ({ Kind::value, parameter.convertFrom0to1 (newValue) });
    }

    void parameterGestureChanged (int, bool gestureIsStarting) override
    {
        events.push_back ({ gestureIsStarting ? Kind::touch : Kind::release, 0.0f });
    }

    juce::RangedAudioParameter& parameter;
    std::vector<Event> events;

    JUCE_DECLARE_NON_COPYABLE (HostParameterLog)
};
