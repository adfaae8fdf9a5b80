#pragma once

#include "engine/DelayBuffer.h"
#include "engine/TptFilter.h"

#include <array>
#include <cstddef>

#include <emmintrin.h>

// Shared by the early diffuser and the late network of the reverb tank that owns it.

/** e^y through the polynomial power of two of the lookup tables; the reverb builds its decays
    from it. */
float expApprox (float y);

/** A delay in samples moved onto the grid of multiples of 8 (down when it is less than 0.9
    above one, else up), plus 0.01, so that the whole part that reads use is the multiple. */
float snapToDelayGrid (float samples);

/** The storage of every reverb delay line: one second and 32 samples, whatever its delay. */
int reverbBufferLength (float sampleRate);

/** Ten columns of twelve lanes: a 10 x 10 matrix stored by columns, each column padded to three
    SSE vectors (the padding lanes stay 0). Aligned so that a column loads as whole vectors. */
using MatrixColumns = std::array<std::array<float, 12>, 10>;

/** sums[k] = the sum over j of columns[j][k] * x[j]. Each sum runs in index order from its first
    term; one column multiplies its input into all lanes at once, four lanes per instruction. */
inline void multiplyColumns (const MatrixColumns& columns, const std::array<float, 10>& x, std::array<float, 12>& sums)
{
    const auto lanes = [&] (std::size_t j, std::size_t v) { return _mm_load_ps (columns[j].data() + 4 * v); };

    __m128 xj = _mm_set1_ps (x[0]);
    __m128 s0 = _mm_mul_ps (lanes (0, 0), xj);
    __m128 s1 = _mm_mul_ps (lanes (0, 1), xj);
    __m128 s2 = _mm_mul_ps (lanes (0, 2), xj);

    for (std::size_t j = 1; j < x.size(); ++j)
    {
        xj = _mm_set1_ps (x[j]);
        s0 = _mm_add_ps (s0, _mm_mul_ps (lanes (j, 0), xj));
        s1 = _mm_add_ps (s1, _mm_mul_ps (lanes (j, 1), xj));
        s2 = _mm_add_ps (s2, _mm_mul_ps (lanes (j, 2), xj));
    }

    _mm_storeu_ps (sums.data(), s0);
    _mm_storeu_ps (sums.data() + 4, s1);
    _mm_storeu_ps (sums.data() + 8, s2);
}

/** A fixed setting of the reverb, as a position on a logarithmic range. */
struct ReverbSetting
{
    float position, low, high;

    /** low (high / low)^position, through mapLogRange. */
    float value() const;
};

constexpr ReverbSetting reverbSize { 0.45238096f, 0.222f, 500.0f };      // about 7.2948
constexpr ReverbSetting reverbDecayMs { 0.46031752f, 200.0f, 60000.0f }; // about 2762.45 ms

constexpr float reverbDelayExponent = 0.33333334f; // delays scale with the cube root of the size
constexpr float reverbDecayStretch = 1.15f;        // decays run over 1.15 decay times
constexpr float ln19 = 2.944439f;

// Tap times relative to the span of the taps; the smallest (tap 3) sits at the predelay.
inline constexpr std::array<float, 10> earlyTapTimes { 0.8481f, 1.0f, 0.6955f, 0.4179f, 0.7152f,
                                                       0.7754f, 0.5373f, 0.923f, 0.6052f, 0.495f };

// Diffusion line lengths relative to the room's line scale.
inline constexpr std::array<float, 10> earlyLineLengths { 0.901f, 0.6599f, 0.8422f, 0.463f, 0.3772f,
                                                          0.1116f, 0.2712f, 0.7042f, 0.6755f, 0.5851f };

// Polarity of each tap.
inline constexpr std::array<float, 10> earlyTapSigns { 1.0f, 1.0f, -1.0f, 1.0f, 1.0f,
                                                       -1.0f, 1.0f, 1.0f, -1.0f, 1.0f };

// Rate of each tap's oscillator relative to the common oscillator rate.
inline constexpr std::array<float, 10> earlyLfoRates { 1.015f, 0.9917f, 1.023f, 0.9897f, 1.0071f,
                                                       1.03f, 0.9981f, 1.015f, 0.9825f, 1.043f };

// Orthogonal mix of the taps into the lines: row k feeds line k, column j is tap j.
inline constexpr std::array<std::array<float, 10>, 10> earlyMixMatrix { {
    { 0.19647f, 0.218268f, 0.216943f, 0.221966f, -0.378203f,
      0.0006f, -0.164756f, 0.418873f, 0.456678f, -0.513063f },
    { 0.225145f, -0.019889f, -0.332264f, 0.262995f, 0.266832f,
      0.23673f, 0.565747f, 0.477858f, -0.257237f, -0.165887f },
    { -0.48371f, -0.181926f, 0.279395f, -0.022888f, -0.097752f,
      -0.582509f, 0.506973f, 0.085358f, -0.027898f, -0.200957f },
    { 0.338511f, -0.401198f, 0.074299f, -0.352607f, 0.446263f,
      -0.336102f, -0.174723f, 0.392556f, 0.281773f, 0.135865f },
    { 0.285867f, -0.175048f, -0.398742f, 0.014549f, -0.088438f,
      -0.418235f, -0.252833f, -0.255696f, -0.375728f, -0.524607f },
    { 0.163736f, 0.299213f, 0.474547f, -0.483987f, -0.06093f,
      0.084697f, -0.045673f, 0.222736f, -0.59224f, -0.104366f },
    { -0.14869f, -0.491412f, 0.452224f, 0.487626f, 0.232986f,
      0.236974f, -0.305781f, 0.018368f, -0.258319f, -0.152027f },
    { 0.101549f, -0.584529f, -0.001394f, -0.40831f, -0.391015f,
      0.437882f, 0.254922f, -0.145162f, 0.126674f, -0.185895f },
    { -0.593091f, 0.099417f, -0.279774f, -0.341755f, 0.343463f,
      0.239649f, -0.23853f, 0.150009f, 0.089964f, -0.424733f },
    { 0.263508f, 0.211406f, 0.303286f, -0.030997f, 0.490286f,
      0.065221f, 0.289552f, -0.525269f, 0.249623f, -0.355293f },
} };

/** The early half of the reverb tank. It band-limits the sum of the two inputs into an input
    line, reads ten taps at slowly wandering positions with signed, decaying gains, and feeds an
    orthogonal mix of the taps into ten delay lines that are low-passed where they are read.
    It has no feedback of its own, and all its settings are fixed by configure.
*/
struct EarlyDiffuser
{
    static constexpr int numTaps = 10;
    static constexpr int numLines = 10;

    /** Lines per matrix column: the ten lines padded to a whole number of SIMD vectors. */
    static constexpr int matrixLanes = 12;

    /** Second-order low-pass at the output of a line, transposed direct form II (a0 = 1). */
    struct LineFilter
    {
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;

        float processSample (float v)
        {
            const float y = b0 * v + z1;
            z1 = b1 * v + z2 - a1 * y;
            z2 = b2 * v - a2 * y;
            return y;
        }
    };

    /** The twenty signals one sample gives the late network. */
    struct Output
    {
        std::array<float, numTaps> taps;
        std::array<float, numLines> lines;
    };

    /** Sizes the eleven lines (one second and 32 samples each), computes every setting for the
        rate and leaves the diffuser silent with its oscillators at their start. Allocates. */
    void configure (float newSampleRate, bool newModulationOn);

    Output processSample (float left, float right);

    /** Silences the diffuser and restarts its oscillators; keeps every setting. */
    void clear();

    float sampleRate = 48000.0f;
    bool modulationOn = true; // the taps' positions follow their oscillators
    TptFilter inputLowPass;
    TptFilter inputHighPass;
    DelayBuffer inputLine; // the band-limited mono input
    std::array<DelayBuffer, numLines> lines;
    std::array<LineFilter, numLines> lineFilters;
    std::array<float, numTaps> lfoCos {};
    std::array<float, numTaps> lfoSin {};
    std::array<float, numTaps> lfoStep {};     // 2 sin (pi f / (fs / 8)): the oscillators step every eighth sample
    std::array<float, numTaps> tapDelay {};    // unmodulated delay of each tap, whole samples
    std::array<float, numTaps> tapGain {};     // signed gain of each tap
    std::array<float, numTaps> tapFraction {}; // fractional part of each tap's current read position
    std::array<float, numLines> lineLength {}; // a multiple of 8 plus 0.01 samples
    std::array<float, numLines> lineDecay {};
    std::array<int, numTaps> tapOffset {}; // whole part of each tap's current read offset

    /** earlyMixMatrix with row k scaled by line k's decay, stored by columns: mixMatrix[j][k] is
        the weight of tap j in line k, so that one column multiplies a tap into all lines at once. */
    alignas (16) MatrixColumns mixMatrix {};

    float modDepth = 0.0f; // relative depth of the tap modulation
    int refreshCounter = 7; // samples since the last oscillator step

private:
    // The input filters' fixed step factors, kept from configure.
    TptFilter::Step lowPassStep {};
    TptFilter::Step highPassStep {};

    void restartOscillators();
    void stepOscillators();
};
