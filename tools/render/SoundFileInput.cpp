#include "SoundFileInput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr juce::int64 containerHeaderBytes = 12; // "RIFF" or "FORM", its size, "WAVE" or "AIFF"
constexpr juce::int64 chunkHeaderBytes = 8;      // an identifier and a size
constexpr juce::int64 aiffSoundPreambleBytes = 8; // the 'SSND' chunk's offset and block size

bool isAcceptedType (int format)
{
    switch (format & SF_FORMAT_TYPEMASK)
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64:
        case SF_FORMAT_AIFF:
        case SF_FORMAT_FLAC:
            return true;
        default:
            return false;
    }
}

/** Bytes per sample of the uncompressed encodings, where a chunk's size gives a frame count. */
int bytesPerSample (int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return 1;
        case SF_FORMAT_PCM_16:
            return 2;
        case SF_FORMAT_PCM_24:
            return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4;
        case SF_FORMAT_DOUBLE:
            return 8;
        default:
            return 0;
    }
}

bool isContainer (const juce::String& id)
{
    return id == "RIFF" || id == "RIFX" || id == "RF64" || id == "FORM";
}
} // namespace

SoundFileInput::~SoundFileInput()
{
    if (file != nullptr)
        sf_close (file);

    if (descriptor >= 0)
        ::close (descriptor);
}

juce::Result SoundFileInput::open (const std::string& path)
{
    const auto name = "the input \"" + juce::String::fromUTF8 (path.c_str()) + "\"";
    descriptor = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);

    if (descriptor < 0)
        return juce::Result::fail ("cannot read " + name + ": " + juce::String (std::strerror (errno)));

    struct stat status {};
    fstat (descriptor, &status);

    file = sf_open_fd (descriptor, SFM_READ, &info, SF_FALSE);

    if (file == nullptr)
    {
        if (sf_error (nullptr) == SF_ERR_UNRECOGNISED_FORMAT)
            return juce::Result::fail (name + " is not a WAV, AIFF or FLAC file");

        return juce::Result::fail (name + " is damaged (libsndfile: " + juce::String (sf_strerror (nullptr)) + ")");
    }

    if (! isAcceptedType (info.format))
        return juce::Result::fail (name + " is not a WAV, AIFF or FLAC file");

    announcedLength = info.frames;

    // A pipe has no length to hold the chunks against.
    return S_ISREG (status.st_mode) ? checkChunks (name, status.st_size) : juce::Result::ok();
}

juce::Result SoundFileInput::checkChunks (const juce::String& name, juce::int64 fileLength)
{
    // The chunks libsndfile met: their sizes as declared. Every chunk but the audio must fit in
    // the file with the others (pad bytes left out, so that a writer that omits them passes).
    const auto type = info.format & SF_FORMAT_TYPEMASK;
    const juce::String audioId = type == SF_FORMAT_AIFF ? "SSND" : "data";
    juce::int64 neededBytes = containerHeaderBytes, audioBytes = -1;

    for (auto* chunk = sf_get_chunk_iterator (file, nullptr); chunk != nullptr; chunk = sf_next_chunk_iterator (chunk))
    {
        SF_CHUNK_INFO size {};
        sf_get_chunk_size (chunk, &size);

        // Only the data call names the chunk; four bytes of its data are enough to learn it.
        char firstBytes[4] {};
        SF_CHUNK_INFO identity {};
        identity.data = firstBytes;
        identity.datalen = sizeof (firstBytes);
        sf_get_chunk_data (chunk, &identity);
        const auto id = juce::String (identity.id, std::min<size_t> (identity.id_size, sizeof (identity.id)));

        if (isContainer (id))
            continue;

        if (id == audioId && audioBytes < 0)
        {
            audioBytes = size.datalen;
            neededBytes += chunkHeaderBytes;
            continue;
        }

        neededBytes += chunkHeaderBytes + size.datalen;
    }

    if (neededBytes > fileLength)
        return juce::Result::fail (name + " is damaged: a chunk runs past the end of the file");

    // RF64 keeps its real data size elsewhere and leaves 0xFFFFFFFF in the chunk.
    const auto frameBytes = static_cast<juce::int64> (bytesPerSample (info.format)) * info.channels;

    if (audioBytes > 0 && frameBytes > 0 && type != SF_FORMAT_RF64)
    {
        const auto dataBytes = audioBytes - (type == SF_FORMAT_AIFF ? aiffSoundPreambleBytes : 0);
        announcedLength = std::max (announcedLength, dataBytes / frameBytes);
    }

    return juce::Result::ok();
}

int SoundFileInput::read (juce::AudioBuffer<float>& block, int numFrames)
{
    if (ended || numFrames <= 0)
        return 0;

    const auto numChannels = static_cast<size_t> (info.channels);
    interleaved.resize (static_cast<size_t> (numFrames) * numChannels);
    const auto numRead =
        static_cast<int> (std::max<sf_count_t> (0, sf_readf_float (file, interleaved.data(), numFrames)));
    ended = numRead < numFrames;

    for (size_t channel = 0; channel < numChannels; ++channel)
    {
        auto* destination = block.getWritePointer (static_cast<int> (channel));

        for (int i = 0; i < numRead; ++i)
            destination[i] = interleaved[static_cast<size_t> (i) * numChannels + channel];
    }

    return numRead;
}
