// Golden digests of the whole chain. Any change to any stage's arithmetic changes a digest.
// To regenerate after an intended change, run this test with NEVRIN_REGENERATE_GOLDEN=1 and
// say in the commit why the sound changed.

#include "engine/VellEngine.h"

#include "tests/support/SignalGenerators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int numSamples = 96000; // 2 s
constexpr int blockSize = 512;

// Impulses, a tone burst and noise, different on the two sides.
std::pair<std::vector<float>, std::vector<float>> makeTestSignal()
{
    // Fixed seeds keep the signal the same from run to run, which the stored digests depend on.
    auto left = testsignals::noise (numSamples, 1234u);
    auto right = testsignals::noise (numSamples, 5678u);

    for (int i = 0; i < numSamples; ++i)
    {
        const float noiseLevel = i < 48000 ? 0.05f : 0.3f;
        left[(size_t) i] *= noiseLevel;
        right[(size_t) i] *= noiseLevel;

        if (i >= 14400 && i < 28800)
        {
            const auto burst = static_cast<float> (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / sampleRate));
            left[(size_t) i] += burst;
            right[(size_t) i] += 0.5f * burst;
        }
    }

    // One impulse on the left alone at 0.1 s, one on the right alone at 0.5 s inside the tone
    // burst, and one on both sides at 1.2 s over the louder noise. They are added after the
    // scaling, so the noise level does not shrink them.
    left[4800] += 1.0f;
    right[24000] -= 0.8f;
    left[57600] += 0.9f;
    right[57600] += 0.9f;
    return { std::move (left), std::move (right) };
}

// The sums and peaks give a reader an idea of how the output moved; the hash catches a change in a
// single bit, which nine digits can hide.
std::string digest (const std::vector<float>& left, const std::vector<float>& right)
{
    double sumL = 0.0, sumR = 0.0, peakL = 0.0, peakR = 0.0;
    uint64_t hash = 1469598103934665603ull; // FNV-1a over the sample bits, left then right per sample

    const auto mix = [&hash] (float x)
    {
        uint32_t bits;
        // Hashing bits instead of values tells 0.0 from -0.0. The shifts below take the lowest
        // byte first whatever the machine's byte order.
        std::memcpy (&bits, &x, sizeof (bits));
        for (int b = 0; b < 4; ++b)
        {
            hash ^= (bits >> (8 * b)) & 0xffu;
            hash *= 1099511628211ull;
        }
    };

    for (size_t i = 0; i < left.size(); ++i)
    {
        sumL += left[i];
        sumR += right[i];
        peakL = std::max (peakL, (double) std::abs (left[i]));
        peakR = std::max (peakR, (double) std::abs (right[i]));
        mix (left[i]);
        mix (right[i]);
    }

    std::ostringstream out;
    out.precision (9);
    out << sumL << ' ' << sumR << ' ' << peakL << ' ' << peakR << ' ' << std::hex << hash;
    return out.str();
}

// Each call makes a new signal and a new engine, so no state passes from one case to the next and
// their order does not matter.
std::string render (double amount, double bpm)
{
    auto [left, right] = makeTestSignal();
    VellEngine engine;
    engine.prepare (sampleRate, blockSize, 2367234919ull);

    // 96000 samples are 187 blocks of 512 and a last one of 256, which std::min cuts to length so
    // that the buffers are not overrun.
    for (int start = 0; start < numSamples; start += blockSize)
        engine.process (left.data() + start, right.data() + start, std::min (blockSize, numSamples - start), amount,
                        bpm, false);

    return digest (left, right);
}

const char* const fixturePath = NEVRIN_SOURCE_DIR "/tests/engine/fixtures/VellEngineGolden.txt";

// A file that cannot be opened gives an empty map, which the size check in the test then reports.
std::map<std::string, std::string> readFixture()
{
    std::map<std::string, std::string> digests;
    std::ifstream in (fixturePath);
    std::string line;

    while (std::getline (in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;

        // The key ends at the first colon, and the value starts after the colon and its space:
        // "amount 0.5 bpm 120: ..." has the key "amount 0.5 bpm 120".
        const auto split = line.find (':');
        digests[line.substr (0, split)] = line.substr (split + 2);
    }

    return digests;
}
} // namespace

TEST (VellEngineGolden, OutputsMatchTheStoredDigests)
{
    const std::pair<double, double> cases[] = {
        { 0.5, 120.0 }, { 40.0, 120.0 }, { 100.0, 120.0 }, { 127.0, 120.0 },
        { 0.5, 87.0 },  { 40.0, 87.0 },  { 100.0, 87.0 },  { 127.0, 87.0 },
    };

    std::map<std::string, std::string> actual;
    for (const auto& [amount, bpm] : cases)
    {
        std::ostringstream key;
        // The key is also the text stored in the fixture, so 120.0 must go on printing as "120";
        // another number format would leave the stored entries unmatched.
        key << "amount " << amount << " bpm " << bpm;
        actual[key.str()] = render (amount, bpm);
    }

    // The variable counts as set whatever its value, even 0. The run then ends as skipped, not
    // passed, since nothing was compared.
    if (std::getenv ("NEVRIN_REGENERATE_GOLDEN") != nullptr)
    {
        std::ofstream out (fixturePath);
        out << "# sum left, sum right, peak left, peak right, FNV-1a of the float bits\n";
        for (const auto& [key, value] : actual)
            out << key << ": " << value << '\n';
        GTEST_SKIP() << "regenerated " << fixturePath;
    }

    const auto stored = readFixture();
    // Equal sizes here, and at() below throwing on a key that is not stored, together make sure
    // that both sets hold the same cases.
    ASSERT_EQ (stored.size(), actual.size()) << "missing fixture " << fixturePath;

    for (const auto& [key, value] : actual)
        EXPECT_EQ (value, stored.at (key)) << key;
}
