#pragma once

#include "engine/AllpassLine.h"
#include "engine/DelayBuffer.h"
#include "engine/EarlyDiffuser.h"
#include "engine/TptFilter.h"

#include <array>

// Delay of each late line in milliseconds before scaling; entry k belongs to line lineOrder[k].
inline constexpr std::array<float, 10> lineMs { 37.206055f, 99.55492f, 47.12482f, 29.92951f, 36.662224f,
                                                86.29361f,  52.22928f, 42.125343f, 31.930193f, 166.69135f };

// The line each entry of lineMs sets: the two modulated lines 0 and 5 take the first two.
inline constexpr std::array<int, 10> lineOrder { 0, 5, 1, 2, 3, 4, 6, 7, 8, 9 };

// Delay of each line's first allpass in milliseconds before scaling.
inline constexpr std::array<float, 10> allpassAMs { 20.798279f, 46.70788f, 31.977379f, 33.346848f, 19.311337f,
                                                    71.45382f,  16.599924f, 21.3321f,  31.78176f,  15.093197f };

// Delay of each line's second allpass in milliseconds before scaling.
inline constexpr std::array<float, 10> allpassBMs { 11.744622f, 7.875598f, 26.195496f, 14.690815f, 18.488249f,
                                                    7.319806f,  39.93852f, 12.569792f, 8.563391f,  8.066002f };

// Orthogonal feedback matrix of the late network: row k feeds line k, column j is input v_j.
inline constexpr std::array<std::array<float, 10>, 10> feedbackMatrix { {
    { -0.3481331f, 0.10257196f, -0.19050686f, 0.14260991f, 0.003139747f,
      0.5347352f, -0.05490947f, -0.3286559f, 0.43126848f, 0.47820294f },
    { 0.38572773f, 0.24139315f, -0.50148463f, -0.106313f, -0.18207037f,
      -0.110773556f, -0.462886f, -0.13876519f, 0.39028135f, -0.3144758f },
    { 0.0056937425f, -0.39203498f, 0.13743392f, 0.5394324f, -0.28067052f,
      0.3750282f, -0.45749474f, 0.10964312f, -0.1738421f, -0.25580183f },
    { -0.41688868f, 0.4354378f, 0.33089873f, -0.43580535f, -0.037533563f,
      0.12732518f, -0.5122096f, 0.06553627f, -0.20321156f, -0.10774243f },
    { -0.12970208f, -0.1487812f, -0.4349359f, -0.024152907f, 0.4376707f,
      0.023319045f, -0.12768148f, -0.49431917f, -0.55290365f, -0.11328293f },
    { -0.10748579f, 0.25763384f, -0.09700536f, 0.3313684f, -0.50195193f,
      -0.48470923f, -0.110030666f, -0.17032817f, -0.30912352f, 0.42341703f },
    { -0.3191147f, -0.4303781f, -0.48562196f, -0.3154683f, -0.13357098f,
      -0.090879805f, -0.13848047f, 0.53138036f, -0.01192869f, 0.2231747f },
    { -0.5313044f, -0.27290225f, 0.07727972f, -0.06120722f, -0.2929169f,
      -0.2759448f, 0.19168134f, -0.37663993f, 0.2833977f, -0.46115294f },
    { 0.085718386f, 0.20113236f, -0.25025034f, -0.21213812f, -0.52523756f,
      0.47272563f, 0.44703537f, 0.000043053904f, -0.32705015f, -0.19602014f },
    { 0.3692517f, -0.44636828f, 0.28431123f, -0.47831875f, -0.25224668f,
      0.039606277f, -0.16399057f, -0.39853114f, -0.038649507f, 0.31996256f },
} };

/** The engine's reverb: the early diffuser feeding a feedback delay network of ten lines.
    Every sample the network mixes the diffuser's twenty outputs and its own previous outputs
    through an orthogonal matrix whose rows carry each line's decay, reads the lines (0 and 5
    with a slow LFO moving the read point), damps each line with a high shelf and two lossy
    allpasses, and keeps the results as the next sample's feedback. Even lines make the left
    signal, odd ones the right; the early and late sums are delayed, scaled, crossed through a
    fixed width matrix and added to the dry input under an equal-power mix law.

    All settings are fixed and computed in prepare; only the levels and the mix reach the tank
    at run time. The members are public so that tests can inspect the settings and the state.
*/
class ReverbTank
{
public:
    static constexpr int numLines = 10;
    static constexpr int matrixLanes = EarlyDiffuser::matrixLanes;

    ReverbTank() = default;

    /** Sizes every buffer (one second and 32 samples each), computes every setting for the rate
        and leaves the tank silent. Allocates unless the buffers are already large enough. */
    void prepare (float newSampleRate, bool earlyModulation, bool lateModulation);

    /** One stereo sample: out[0] and out[1] get the left and right result, the dry input at
        cos (mix pi / 2) plus the reverb at sin (mix pi / 2). Before prepare the input passes. */
    void processSample (float (&out)[2], float left, float right, float earlyLevel, float lateLevel, float mix);

    /** Silences both halves and restarts the LFOs; keeps every setting. */
    void clear();

    EarlyDiffuser early;
    float sampleRate = 48000.0f;
    bool modulationOn = true; // lines 0 and 5 are read with LFO modulation
    std::array<DelayBuffer, numLines> lateLines;
    std::array<TptFilter, numLines> dampers; // high shelves: gain 1 below about 4.5 kHz
    std::array<AllpassLine, numLines> allpassA;
    std::array<AllpassLine, numLines> allpassB;
    std::array<float, numLines> lineDelay {}; // a multiple of 8 plus 0.01 samples
    std::array<float, numLines> feedback {};  // each line's output at the previous sample

    /** feedbackMatrix with row k scaled by line k's decay gain, stored by columns: matrix[j][k]
        is the weight of input j in line k, so that one column feeds an input to all lines at once. */
    alignas (16) MatrixColumns matrix {};

    std::array<float, 2> lfoCos {};
    std::array<float, 2> lfoSin {};  // lfoSin[0] moves line 0, lfoSin[1] line 5
    std::array<float, 2> lfoStep {}; // 2 sin (pi f / fs)
    std::array<DelayBuffer, 2> earlyOut; // delays of the early sums, left then right
    std::array<DelayBuffer, 2> lateOut;  // delays of the late sums, left then right
    float earlyGain = 0.0f;
    float lateGain = 0.0f;
    float widthSin = 0.0f;
    float widthCos = 0.0f;
    int earlyOffset = 0; // samples
    int lateOffset = 0;  // samples

private:
    void restartLfos();

    // The wet and dry shares of the last mix: the mix rarely changes, so its sine and cosine
    // are computed only when it does.
    float lastMix = -1.0f;
    float mixSin = 0.0f;
    float mixCos = 1.0f;

    // The dampers' fixed step factors, kept from prepare.
    std::array<TptFilter::Step, numLines> damperSteps {};
};
