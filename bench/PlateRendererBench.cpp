#include "editor/renderer/PlateRenderer.h"

#include <benchmark/benchmark.h>

namespace
{
// A full-size faceplate (a gradient with a darker frame) and a shader that samples it upright with
// an amount-driven ripple, written once into a temporary folder and deleted at exit.
class BenchArtwork
{
public:
    BenchArtwork()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("PlateRendererBench-" + juce::Uuid().toDashedString()))
    {
        folder.createDirectory();

        juce::Image image (juce::Image::ARGB, 1280, 1536, true);
        {
            juce::Graphics g (image);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff303a40), 0.0f, 0.0f, juce::Colour (0xff101418),
                                                     1280.0f, 1536.0f, false));
            g.fillAll();
            g.setColour (juce::Colour (0x80000000));
            g.drawRect (0, 0, 1280, 1536, 40);
        }

        juce::FileOutputStream stream (faceplate());
        juce::PNGImageFormat().writeImageToStream (image, stream);

        shader().replaceWithText ("uniform sampler2D source;uniform float amount;uniform float strength;"
                                  "void main(){"
                                  "vec2 p=vec2(uv.x,1.0-uv.y);"
                                  "vec2 ripple=vec2(sin(p.y*40.0),cos(p.x*40.0))*0.01*amount;"
                                  "vec4 c=texture(source,p+ripple);"
                                  "color=vec4(c.rgb*c.a*strength,c.a);"
                                  "}");
    }

    ~BenchArtwork() { folder.deleteRecursively(); }

    juce::File faceplate() const { return folder.getChildFile ("faceplate.png"); }
    juce::File shader() const { return folder.getChildFile ("liquid_light.glsl"); }

private:
    juce::File folder;
};

const BenchArtwork& getArtwork()
{
    static const BenchArtwork artwork;
    return artwork;
}

bool initialise (benchmark::State& state, PlateRenderer& renderer)
{
    const auto& artwork = getArtwork();

    if (renderer.initialise (artwork.faceplate(), artwork.shader()))
        return true;

    state.SkipWithError (renderer.getLastError().toRawUTF8());
    return false;
}

// Every request a position the cache of four does not hold: one draw and one read-back of
// 1280 x 1536 pixels, and the copy into a new image.
void BM_PlateRenderMiss (benchmark::State& state)
{
    PlateRenderer renderer;

    if (! initialise (state, renderer))
        return;

    int position = 0;

    for (auto _ : state)
    {
        auto image = renderer.renderFrame (position);
        benchmark::DoNotOptimize (image);
        position = (position + 1) % 128;
    }
}

// The same position again: a scan of the cache and an image reference.
void BM_PlateRenderHit (benchmark::State& state)
{
    PlateRenderer renderer;

    if (! initialise (state, renderer))
        return;

    renderer.renderFrame (64);

    for (auto _ : state)
    {
        auto image = renderer.renderFrame (64);
        benchmark::DoNotOptimize (image);
    }
}
} // namespace

BENCHMARK (BM_PlateRenderMiss)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PlateRenderHit);
