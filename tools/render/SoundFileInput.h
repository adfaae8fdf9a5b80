#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <sndfile.h>

#include <string>
#include <vector>

/** An audio file read through libsndfile: WAV, AIFF or FLAC. libsndfile checks the chunk sizes
    before the audio against the file (a chunk that runs past its end makes the file damaged,
    and its declared size is never allocated) and cuts a data length that runs past the end
    to what is there; this class adds the same check for chunks after the audio and keeps the
    frame count the header announces, so that a short file can be told apart.

    Frames are read block by block into a buffer of one block, whatever a header says, until
    the first short read: the file's real end. */
class SoundFileInput
{
public:
    SoundFileInput() = default;
    ~SoundFileInput();

    SoundFileInput (const SoundFileInput&) = delete;
    SoundFileInput& operator= (const SoundFileInput&) = delete;

    /** Opens the file at the path as given; a failure carries a one-line reason that names it. */
    juce::Result open (const std::string& path);

    int getNumChannels() const noexcept { return info.channels; }
    double getSampleRate() const noexcept { return info.samplerate; }

    /** The frames the header announces: libsndfile's count or, where longer, the frames the
        audio chunk's declared size would hold. */
    juce::int64 getAnnouncedLength() const noexcept { return announcedLength; }

    /** Reads up to numFrames frames into the start of the block's channels; returns how many
        were read, fewer only where the file ends (or breaks off), and none after that. */
    int read (juce::AudioBuffer<float>& block, int numFrames);

private:
    juce::Result checkChunks (const juce::String& name, juce::int64 fileLength);

    int descriptor = -1;
    SNDFILE* file = nullptr;
    SF_INFO info {};
    juce::int64 announcedLength = 0;
    bool ended = false;
    std::vector<float> interleaved;
};
