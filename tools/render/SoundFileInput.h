#pragma once

#include "FileRegion.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <sndfile.h>

#include <optional>
#include <string>
#include <vector>

/** An audio file read through libsndfile: WAV, AIFF or FLAC holding integer PCM, float, A-law
    or mu-law samples. A file whose first bytes name another kind is refused before libsndfile
    parses it. libsndfile checks the chunk sizes before the audio against the file (a chunk
    that runs past its end makes the file damaged, and its declared size is never allocated)
    and cuts a data length that runs past the end to what is there; this class adds the same
    check for chunks after the audio and keeps the frame count the header announces, so that a
    short file can be told apart.

    A header may give no length: a FLAC stream's total sample count left at 0 by an encoder
    writing to a pipe, or the audio chunk's size left at 0 by a recorder that stopped before
    patching it. The audio of such a WAV file is read from its data chunk to the end of the
    file, as headerless audio in the coding its format chunk names.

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
        audio chunk's declared size would hold; nothing where the header gives no length. */
    std::optional<juce::int64> getAnnouncedLength() const noexcept { return announcedLength; }

    /** The frames the reads will give as far as known on opening: libsndfile's count, which it
        cuts to the file where the format lets it, or the frames in the audio bytes of a WAV
        file that gives no length; nothing where the length is not known (a FLAC stream's). */
    std::optional<juce::int64> getExpectedLength() const noexcept { return expectedLength; }

    /** Reads up to numFrames frames into the start of the block's channels; returns how many
        were read, fewer only where the file ends (or breaks off), and none after that. */
    int read (juce::AudioBuffer<float>& block, int numFrames);

private:
    juce::Result checkChunks (const juce::String& name, juce::int64 fileLength);
    juce::Result openUnsizedAudio (const juce::String& name, juce::int64 offset, juce::int64 numBytes);

    int descriptor = -1;
    FileRegion region; // where the file reads the audio of a WAV file that gives no length
    SNDFILE* file = nullptr;
    SF_INFO info {};
    std::optional<juce::int64> announcedLength, expectedLength;
    bool ended = false;
    std::vector<float> interleaved;
};
