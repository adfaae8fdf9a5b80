#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>
#include <vector>

/** Stands in for the plug-in wrapper of the absent AAX host interface: it drives one
    juce::AudioProcessor in the order that wrapper does.

    - The processor is made through a factory (the plug-in's createPluginFilter by default).
    - initialise sets the main buses to the host's formats, refusing what the processor refuses,
      and prepares with the host's rate and the largest block size so far (1024 at first).
    - render prepares again, inside the call, before a block longer than any so far; then, under
      the processor's callback lock, copies the input into the outputs and processes a buffer over
      the output channels, bypassed while the host's bypass parameter is on; while the processor
      is suspended it clears the outputs and calls neither.
    - The host is the processor's play head: tempo when the host gives one, the playing flag, and
      the recording flag from the last transport notification.
    - The host publishes every parameter and its own bypass parameter, keeps a host-side value
      for each, and keeps two chunks: "juce" (the processor's state) and one of all parameter
      values. After loading "juce" it takes every parameter's value back to the host side.
    - uninitialise releases the processor's resources; the host never calls reset.
    - describe tells the host what the library holds, as the wrapper does when the host scans
      it: the build settings, and the answers of a temporary processor.

    Calls come from one thread at a time. */
class EffectHost final : private juce::AudioPlayHead, private juce::AudioProcessorListener
{
public:
    using Factory = juce::AudioProcessor* (*) ();

    /** A parameter as the host shows it. */
    struct Parameter
    {
        juce::String id;
        juce::String name;         // at most 31 characters
        juce::String shortName;    // at most 4 characters
        double defaultValue = 0.0; // normalised
        int numSteps = 0;          // at most 2048
        bool automatable = false;
        bool discrete = false;
    };

    /** The transport as the host reports it. */
    struct Transport
    {
        juce::Optional<double> bpm; // empty when the host gives no tempo
        bool playing = false;
        bool recording = false; // from the last transport-state notification
    };

    /** One entry of a configuration's property map: the host interface's number for the
        property, and its value. */
    struct Property
    {
        int32_t id = 0;
        int32_t value = 0;

        bool operator== (const Property& other) const { return id == other.id && value == other.value; }
        bool operator!= (const Property& other) const { return ! operator== (other); }
    };

    /** The host interface's numbers of the properties a configuration carries. */
    enum PropertyId : int32_t
    {
        manufacturerIdProperty = 11,
        productIdProperty = 12,
        nativePluginIdProperty = 13,
        audioSuitePluginIdProperty = 14,
        inputStemFormatProperty = 51,
        outputStemFormatProperty = 52,
        canBypassProperty = 60,
        usesGenericGuiProperty = 151,
        multiMonoSupportProperty = 304,
        observesTransportStateProperty = 309
    };

    /** One way the effect can be inserted: a main input and output layout the processor accepts. */
    struct Configuration
    {
        juce::AudioChannelSet input, output;
        int32_t inputStemFormat = 0, outputStemFormat = 0;
        int32_t nativePluginId = 0, audioSuitePluginId = 0;
        bool midiInput = false, midiOutput = false; // the configuration's MIDI nodes
        std::vector<Property> properties;           // in the order the host receives them
    };

    /** What the host learns when it scans the library. All four-character codes are packed
        into 32 bits with the first character in the highest byte. */
    struct Description
    {
        juce::String effectId;
        juce::String manufacturerName;
        juce::StringArray packageNames; // the description first, then the plug-in name
        juce::StringArray names;        // the effect's names, the plug-in name first
        int32_t versionCode = 0;        // major * 65536 + minor * 256 + patch
        int32_t category = 0;
        int32_t manufacturerCode = 0;
        int32_t productCode = 0;
        std::vector<Configuration> configurations;

        // What every instance publishes.
        std::vector<Parameter> parameters;
        juce::StringArray chunkIds;
        int latencySamples = 0;
    };

    /** The host's codes for the two stem formats this product uses. Wider layouts, which a
        processor of another kind may accept, carry unknownStemFormat: this stand-in does not
        know the host's codes for them. */
    static constexpr int32_t monoStemFormat = 1;
    static constexpr int32_t stereoStemFormat = 0x10002;
    static constexpr int32_t unknownStemFormat = 0;

    static constexpr int describeSucceeded = 0;
    static constexpr int noDescriptorError = -20004;

    static constexpr const char* bypassParameterId = "MasterBypassID";
    static constexpr const char* bypassParameterName = "Master Bypass";
    static constexpr const char* stateChunkId = "juce";
    static constexpr const char* parameterChunkId = "elck";
    static constexpr int initialBlockSize = 1024;
    static constexpr int maxParameterSteps = 2048;

    explicit EffectHost (Factory createProcessor = createPluginFilter);
    ~EffectHost() override;

    /** Describes the effect into descriptor, as the wrapper does when the host scans the library:
        it makes a temporary processor, asks its names, MIDI answers and editor flag, asks every
        pair of the host's stem layouts whether it is supported, publishes one configuration per
        accepted pair, and deletes the processor again. Returns describeSucceeded, or
        noDescriptorError, without making a processor, when the host gives no descriptor. */
    static int describe (Description* descriptor, Factory createProcessor = createPluginFilter);

    //==============================================================================
    /** Sets the main buses and prepares the processor; false, with the processor released,
        when it refuses the layout. Prepares again when the layout or the rate changes. */
    bool initialise (const juce::AudioChannelSet& input, const juce::AudioChannelSet& output, double sampleRate);

    /** Releases the processor's resources, if it was prepared. */
    void uninitialise();

    bool isInitialised() const { return prepared; }

    /** Processes one block: inputs holds the input bus's channels, outputs the output bus's;
        an input may be the same array as its output. Outputs are cleared while the processor
        is not initialised or is suspended. */
    void render (const float* const* inputs, float* const* outputs, int numSamples);

    /** The latest transport state; the play head reports it from the next block on. */
    void setTransport (const Transport& newTransport) { transport = newTransport; }

    //==============================================================================
    /** The processor's parameters in order, then the host's bypass parameter. */
    const std::vector<Parameter>& getParameters() const { return published; }

    /** The host-side normalised value, 0 for an unknown id. */
    double getParameterValue (const juce::String& id) const;

    /** Sets a parameter from the host side (automation, a control surface); false for an unknown id. */
    bool setParameterValue (const juce::String& id, double normalisedValue);

    /** Sets a parameter from text typed at the host, converted by the parameter itself. */
    bool setParameterFromText (const juce::String& id, const juce::String& text);

    /** The parameter's own text for a normalised value; empty for an unknown id. */
    juce::String getParameterText (const juce::String& id, double normalisedValue, int maximumLength = 31) const;

    //==============================================================================
    juce::StringArray getChunkIds() const { return { parameterChunkId, stateChunkId }; }

    /** The chunk's bytes; empty for an unknown id. */
    juce::MemoryBlock getChunk (const juce::String& chunkId);

    /** Loads a chunk; false for an unknown id or a damaged parameter chunk. */
    bool setChunk (const juce::String& chunkId, const juce::MemoryBlock& data);

    //==============================================================================
    juce::AudioProcessor& getProcessor() { return *processor; }
    bool isBypassOn() const;

private:
    juce::Optional<PositionInfo> getPosition() const override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void publishParameters();
    void prepare (double rate, int blockSize);
    juce::AudioProcessorParameter* findParameter (const juce::String& id) const;
    int findIndex (const juce::String& id) const;

    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<juce::AudioParameterBool> ownedBypass;
    juce::AudioProcessorParameter* bypassParameter = nullptr; // the host's or the processor's own

    std::vector<Parameter> published;
    std::vector<juce::AudioProcessorParameter*> parameters; // in the order of published
    std::vector<float> hostValues;                          // likewise; the host keeps floats

    std::vector<float*> channels; // the output channels, one per output of the bus layout
    juce::MidiBuffer midi;
    Transport transport;

    double sampleRate = 0.0;
    int lastBlockSize = initialBlockSize;
    int maxBlockSize = initialBlockSize;
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE (EffectHost)
};
