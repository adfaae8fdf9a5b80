#include "SoundFileInput.h"

#include "UnsizedWavData.h"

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

/** Bytes per sample of the codings the tool reads (integer PCM, float, A-law and mu-law), where a
    chunk's size gives a frame count; 0 for any other coding. */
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

juce::Result cannotRead (const juce::String& name)
{
    return juce::Result::fail ("cannot read " + name + ": " + juce::String (std::strerror (errno)));
}

juce::Result notAcceptedType (const juce::String& name)
{
    return juce::Result::fail (name + " is not a WAV, AIFF or FLAC file");
}

juce::Result damaged (const juce::String& name)
{
    return juce::Result::fail (name + " is damaged (libsndfile: " + juce::String (sf_strerror (nullptr)) + ")");
}

/** Whether the file's first bytes name a WAV, AIFF or FLAC file, damaged or not, or begin an
    ID3 tag, which libsndfile skips before a FLAC stream. */
bool startsAsAcceptedType (int descriptor)
{
    char first[containerHeaderBytes] {};

    if (::pread (descriptor, first, sizeof (first), 0) < 4)
        return false;

    const juce::String id (first, 4), form (first + 8, 4);
    return id == "fLaC" || id.startsWith ("ID3")
           || (isContainer (id) && (form == "WAVE" || form == "AIFF" || form == "AIFC"));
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
        return cannotRead (name);

    struct stat status {};
    fstat (descriptor, &status);
    const auto isRegularFile = S_ISREG (status.st_mode);

    // Files of other kinds never reach libsndfile's parsers for them (which find a cut Ogg file
    // damaged rather than unknown). A pipe's first bytes cannot be read twice: libsndfile judges.
    if (isRegularFile && ! startsAsAcceptedType (descriptor))
        return notAcceptedType (name);

    // libsndfile closes a descriptor it fails to open, whatever it is told: it gets one of its own.
    const auto forLibrary = ::fcntl (descriptor, F_DUPFD_CLOEXEC, 0);

    if (forLibrary < 0)
        return cannotRead (name);

    file = sf_open_fd (forLibrary, SFM_READ, &info, SF_TRUE);

    if (file == nullptr)
        return sf_error (nullptr) == SF_ERR_UNRECOGNISED_FORMAT ? notAcceptedType (name) : damaged (name);

    if (! isAcceptedType (info.format))
        return notAcceptedType (name);

    if (bytesPerSample (info.format) == 0)
        return juce::Result::fail (name + " is not integer PCM, float, A-law or mu-law audio");

    // SF_COUNT_MAX is libsndfile's count where the header leaves the length unknown.
    if (info.frames != SF_COUNT_MAX)
        announcedLength = expectedLength = info.frames;

    // A pipe has no length to hold the chunks against.
    if (! isRegularFile)
        return juce::Result::ok();

    // libsndfile takes an unsized data chunk as empty, and its audio as chunks after it.
    if (const auto type = info.format & SF_FORMAT_TYPEMASK;
        (type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX) && info.frames == 0)
        if (const auto data = findUnsizedWavData (descriptor, status.st_size))
            return openUnsizedAudio (name, data->offset, data->numBytes);

    return checkChunks (name, status.st_size);
}

juce::Result SoundFileInput::openUnsizedAudio (const juce::String& name, juce::int64 offset, juce::int64 numBytes)
{
    sf_close (file);

    // Whole frames, in the coding, channels and rate libsndfile found in the format chunk.
    const auto frameBytes = static_cast<juce::int64> (bytesPerSample (info.format)) * info.channels;
    SF_INFO raw {};
    raw.format = SF_FORMAT_RAW | (info.format & SF_FORMAT_SUBMASK) | SF_ENDIAN_LITTLE;
    raw.channels = info.channels;
    raw.samplerate = info.samplerate;
    file = region.open (descriptor, offset, numBytes / frameBytes * frameBytes, raw);

    if (file == nullptr)
        return damaged (name);

    announcedLength.reset();
    expectedLength = raw.frames;
    return juce::Result::ok();
}

juce::Result SoundFileInput::checkChunks (const juce::String& name, juce::int64 fileLength)
{
    // The chunks libsndfile met: their sizes as declared. Every chunk but the audio must fit in
    // the file with the others (pad bytes left out, so that a writer that omits them passes).
    const auto type = info.format & SF_FORMAT_TYPEMASK;
    const juce::String audioId = type == SF_FORMAT_AIFF ? "SSND" : "data";
    juce::int64 neededBytes = containerHeaderBytes, audioBytes = -1, aiffFrames = -1;

    for (auto* chunk = sf_get_chunk_iterator (file, nullptr); chunk != nullptr; chunk = sf_next_chunk_iterator (chunk))
    {
        SF_CHUNK_INFO size {};
        sf_get_chunk_size (chunk, &size);

        // Only the data call names the chunk; a few bytes of its data are enough to learn it, and
        // the frame count in an AIFF's 'COMM' chunk (after the channel count).
        unsigned char firstBytes[6] {};
        SF_CHUNK_INFO identity {};
        identity.data = firstBytes;
        identity.datalen = sizeof (firstBytes);
        sf_get_chunk_data (chunk, &identity);
        const auto id = juce::String (identity.id, std::min<size_t> (identity.id_size, sizeof (identity.id)));

        if (isContainer (id))
            continue;

        if (type == SF_FORMAT_AIFF && id == "COMM" && size.datalen >= sizeof (firstBytes))
            aiffFrames = juce::ByteOrder::bigEndianInt (firstBytes + 2);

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

    // An AIFF sound chunk left unsized, which libsndfile reads to the end of the file: the
    // header gives no length unless the 'COMM' chunk has one.
    if (type == SF_FORMAT_AIFF && audioBytes == 0 && info.frames > 0)
    {
        announcedLength = aiffFrames > 0 ? std::optional<juce::int64> (aiffFrames) : std::nullopt;
        return juce::Result::ok();
    }

    // RF64 keeps its real data size elsewhere and leaves 0xFFFFFFFF in the chunk.
    const auto frameBytes = static_cast<juce::int64> (bytesPerSample (info.format)) * info.channels;

    if (audioBytes > 0 && frameBytes > 0 && type != SF_FORMAT_RF64)
    {
        const auto dataBytes = audioBytes - (type == SF_FORMAT_AIFF ? aiffSoundPreambleBytes : 0);
        announcedLength = std::max (announcedLength.value_or (0), dataBytes / frameBytes);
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
