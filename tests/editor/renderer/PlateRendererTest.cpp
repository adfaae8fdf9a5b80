#include "editor/renderer/PlateRenderer.h"

#include "tests/support/DamagedPng.h"

#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <map>
#include <vector>

namespace
{
constexpr int plateWidth = 1280;
constexpr int plateHeight = 1536;

// Bytes of one pixel of a returned image, in memory order.
struct Bytes
{
    int blue, green, red, alpha;
};

// All -1 for a null image, so that a failed render fails the comparison instead of the test run.
Bytes bytesAt (const juce::Image& image, int x, int y)
{
    if (! image.isValid())
        return { -1, -1, -1, -1 };

    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readOnly);
    const auto* p = bitmap.getPixelPointer (x, y);
    return { p[0], p[1], p[2], p[3] };
}

/** A temporary artwork folder holding a faceplate image and a shader body, made for one test. */
class ArtworkFolder
{
public:
    ArtworkFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("PlateRendererTest-" + juce::Uuid().toDashedString()))
    {
        folder.createDirectory();
    }

    ~ArtworkFolder() { folder.deleteRecursively(); }

    juce::File faceplate() const { return folder.getChildFile ("faceplate.png"); }
    juce::File shader() const { return folder.getChildFile ("liquid_light.glsl"); }

    void writeFaceplate (const juce::Image& image) const
    {
        juce::FileOutputStream stream (faceplate());
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }

    void writeShader (const juce::String& text) const { ASSERT_TRUE (shader().replaceWithText (text)); }

private:
    juce::File folder;
};

// A 20 x 24 faceplate in four opaque quadrants: red top left, green top right, blue bottom left,
// white bottom right. Magnified to the target, the middle of each quadrant keeps its exact colour.
juce::Image makeQuadrantFaceplate()
{
    juce::Image image (juce::Image::ARGB, 20, 24, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (0xffff0000));
    g.fillRect (0, 0, 10, 12);
    g.setColour (juce::Colour (0xff00ff00));
    g.fillRect (10, 0, 10, 12);
    g.setColour (juce::Colour (0xff0000ff));
    g.fillRect (0, 12, 10, 12);
    g.setColour (juce::Colour (0xffffffff));
    g.fillRect (10, 12, 10, 12);
    return image;
}

// The renderer over a quadrant faceplate and the given shader body, initialised.
struct ReadyRenderer
{
    explicit ReadyRenderer (const juce::String& shaderText)
    {
        artwork.writeFaceplate (makeQuadrantFaceplate());
        artwork.writeShader (shaderText);
        initialised = renderer.initialise (artwork.faceplate(), artwork.shader());
    }

    ArtworkFolder artwork;
    PlateRenderer renderer;
    bool initialised = false;
};

// Writes amount back as the position in the alpha byte (position / 127 * 127 / 255 is the byte
// value position, which the conversion to 8 bits rounds to exactly that).
const char* const amountShader = "uniform float amount;void main(){color=vec4(0.0,0.0,0.0,amount*127.0/255.0);}";

const char* const constantShader = "void main(){color=vec4(1.0);}";
} // namespace

// Each pixel's uv, as whole pixels, is written into its bytes: red and green the low eight bits of
// the column and of the row counted from the bottom, blue their high bits. The image must hold
// framebuffer row 0 (uv.y near 0) at its bottom and uv.x 0 at its left, every row and column.
TEST (PlateRenderer, UvStartsAtTheLowerLeftOfTheImage)
{
    ReadyRenderer r ("uniform float amount;"
                     "void main(){"
                     "vec2 p=floor(uv*vec2(1280.0,1536.0));"
                     "float high=floor(p.x/256.0)+8.0*floor(p.y/256.0);"
                     "color=vec4(mod(p.x,256.0),mod(p.y,256.0),high,amount*127.0)/255.0;"
                     "}");
    ASSERT_TRUE (r.initialised);
    EXPECT_TRUE (r.renderer.isReady());
    EXPECT_TRUE (r.renderer.getLastError().isEmpty());

    const auto image = r.renderer.renderFrame (64);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (image.getWidth(), plateWidth);
    EXPECT_EQ (image.getHeight(), plateHeight);

    const auto lowerLeft = bytesAt (image, 0, plateHeight - 1);
    EXPECT_EQ (lowerLeft.red, 0);
    EXPECT_EQ (lowerLeft.green, 0);
    EXPECT_EQ (lowerLeft.blue, 0);
    EXPECT_EQ (lowerLeft.alpha, 64);

    const auto upperRight = bytesAt (image, plateWidth - 1, 0); // column 1279, row 1535 from the bottom
    EXPECT_EQ (upperRight.red, 1279 % 256);
    EXPECT_EQ (upperRight.green, 1535 % 256);
    EXPECT_EQ (upperRight.blue, 1279 / 256 + 8 * (1535 / 256));

    int wrongPixels = 0;
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < plateHeight; ++y)
    {
        const auto rowFromBottom = plateHeight - 1 - y;

        for (int x = 0; x < plateWidth; ++x)
        {
            const auto* p = bitmap.getPixelPointer (x, y); // blue, green, red, alpha

            if (p[2] != x % 256 || p[1] != rowFromBottom % 256 || p[0] != x / 256 + 8 * (rowFromBottom / 256)
                || p[3] != 64)
                ++wrongPixels;
        }
    }

    EXPECT_EQ (wrongPixels, 0);
}

TEST (PlateRenderer, SourceSampledAtFlippedYIsTheFaceplateUpright)
{
    ReadyRenderer r ("uniform sampler2D source;void main(){color=texture(source,vec2(uv.x,1.0-uv.y));}");
    ASSERT_TRUE (r.initialised);

    const auto image = r.renderer.renderFrame (0);
    ASSERT_TRUE (image.isValid());

    struct Case
    {
        const char* what;
        int x, y;
        juce::uint32 argb;
    };

    const Case cases[] = {
        { "top left corner", 0, 0, 0xffff0000 },
        { "top left quadrant", 320, 384, 0xffff0000 },
        { "top right quadrant", 960, 384, 0xff00ff00 },
        { "bottom left quadrant", 320, 1152, 0xff0000ff },
        { "bottom right quadrant", 960, 1152, 0xffffffff },
        { "bottom right corner", plateWidth - 1, plateHeight - 1, 0xffffffff },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (image.getPixelAt (c.x, c.y).getARGB(), c.argb);
    }
}

// The fixed uniform values reach the shader; it writes green only if every one compares equal.
TEST (PlateRenderer, UniformsCarryTheirFixedValues)
{
    ReadyRenderer r ("uniform float time;uniform float effectTime;uniform float strength;"
                     "uniform float effectStrength;uniform float layers[6];uniform vec4 effects;"
                     "void main(){"
                     "bool ok=time==0.0&&effectTime==0.0&&strength==1.0&&effectStrength==0.7"
                     "&&layers[0]==1.0&&layers[1]==1.0&&layers[2]==0.1&&layers[3]==0.0&&layers[4]==0.0"
                     "&&layers[5]==0.8&&effects==vec4(0.6,1.0,0.0,0.2);"
                     "color=ok?vec4(0.0,1.0,0.0,1.0):vec4(1.0,0.0,0.0,1.0);"
                     "}");
    ASSERT_TRUE (r.initialised);

    const auto image = r.renderer.renderFrame (10);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getPixelAt (640, 768).getARGB(), 0xff00ff00u);
}

TEST (PlateRenderer, PositionsAreClampedAndSetAmount)
{
    ReadyRenderer r (amountShader);
    ASSERT_TRUE (r.initialised);

    struct Case
    {
        int position;
        int renderedAs;
    };

    const Case cases[] = { { -5, 0 }, { 0, 0 }, { 64, 64 }, { 127, 127 }, { 300, 127 } };
    std::map<int, juce::Image> byRenderedPosition;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        const auto image = r.renderer.renderFrame (c.position);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (bytesAt (image, 100, 100).alpha, c.renderedAs);

        // A clamped position is the same cache entry as the position it is clamped to.
        const auto seen = byRenderedPosition.find (c.renderedAs);

        if (seen != byRenderedPosition.end())
            EXPECT_EQ (image.getPixelData(), seen->second.getPixelData());
        else
            byRenderedPosition[c.renderedAs] = image;
    }
}

// The shader ignores amount, so every position renders alike; each is still cached on its own.
// A hit hands out the cached image itself; a miss renders a new one.
TEST (PlateRenderer, CacheKeepsTheFourMostRecentlyUsedPositions)
{
    struct Case
    {
        const char* what;
        std::vector<int> requests;
        std::vector<int> kept;
        int replaced;
    };

    const Case cases[] = {
        { "the fifth new position replaces the first", { 0, 1, 2, 3, 4 }, { 1, 2, 3, 4 }, 0 },
        { "a hit on the first makes the second go", { 0, 1, 2, 3, 0, 4 }, { 0, 2, 3, 4 }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ReadyRenderer r (constantShader);
        ASSERT_TRUE (r.initialised);

        std::map<int, juce::Image> firstImages;

        for (auto position : c.requests)
        {
            const auto image = r.renderer.renderFrame (position);
            ASSERT_TRUE (image.isValid());
            firstImages.emplace (position, image);
        }

        for (auto position : c.kept)
            EXPECT_EQ (r.renderer.renderFrame (position).getPixelData(), firstImages[position].getPixelData())
                << "position " << position;

        const auto again = r.renderer.renderFrame (c.replaced);
        ASSERT_TRUE (again.isValid());
        EXPECT_NE (again.getPixelData(), firstImages[c.replaced].getPixelData());
        EXPECT_EQ (bytesAt (again, 0, 0).red, 255);
    }
}

TEST (PlateRenderer, RendersNothingBeforeInitialising)
{
    PlateRenderer renderer;
    EXPECT_FALSE (renderer.isReady());
    EXPECT_FALSE (renderer.renderFrame (0).isValid());
    EXPECT_TRUE (renderer.getLastError().isEmpty());
}

// Each failure keeps its text, leaves the renderer not ready and renders nothing. Destroying the
// renderer afterwards releases what was made (the sanitizer build checks that nothing leaks).
TEST (PlateRenderer, FailuresKeepTheirText)
{
    enum class Faceplate
    {
        valid,
        missing,
        notAnImage
    };

    struct Case
    {
        const char* what;
        Faceplate faceplate;
        const char* shader; // nullptr: no shader file
        const char* error;
    };

    const char* const assetsMissing = "The faceplate assets are missing.";
    const char* const notCompiled = "The faceplate shader could not be compiled on this PC.";
    const char* const notLinked = "The faceplate shader could not be linked on this PC.";
    const char* const notInitialised = "The graphics renderer could not be initialized.";

    const Case cases[] = {
        { "missing faceplate", Faceplate::missing, constantShader, assetsMissing },
        { "faceplate that is no image", Faceplate::notAnImage, constantShader, assetsMissing },
        { "missing shader file", Faceplate::valid, nullptr, assetsMissing },
        { "empty shader text", Faceplate::valid, "", assetsMissing },
        // The prefix's last line continues into the file's first, so a directive there is no directive.
        { "shader with its own version line", Faceplate::valid, "#version 150\nvoid main(){color=vec4(1.0);}",
          notCompiled },
        { "shader that does not compile", Faceplate::valid, "void main(){color=vec4(1.0)}", notCompiled },
        { "shader that does not link", Faceplate::valid, "float shade();void main(){color=vec4(shade());}",
          notLinked },
        { "layers declared as one float", Faceplate::valid, "uniform float layers;void main(){color=vec4(layers);}",
          notInitialised },
        { "effects declared as a vec3", Faceplate::valid,
          "uniform vec3 effects;void main(){color=vec4(effects,1.0);}", notInitialised },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ArtworkFolder artwork;

        if (c.faceplate == Faceplate::valid)
        {
            artwork.writeFaceplate (makeQuadrantFaceplate());
        }
        else if (c.faceplate == Faceplate::notAnImage)
        {
            ASSERT_TRUE (artwork.faceplate().replaceWithText ("not a picture"));
        }

        if (c.shader != nullptr)
            artwork.writeShader (c.shader);

        PlateRenderer renderer;
        EXPECT_FALSE (renderer.initialise (artwork.faceplate(), artwork.shader()));
        EXPECT_FALSE (renderer.isReady());
        EXPECT_EQ (renderer.getLastError(), juce::String (c.error));
        EXPECT_FALSE (renderer.renderFrame (0).isValid());
        EXPECT_EQ (eglGetCurrentContext(), EGL_NO_CONTEXT);
    }
}

// A damaged copy of the generated faceplate is refused as a missing one is.
TEST (PlateRenderer, DamagedFaceplateCountsAsMissing)
{
    for (const auto& damage : allPngDamages())
    {
        SCOPED_TRACE (damage.what);
        ArtworkFolder artwork;
        ASSERT_TRUE (juce::File (NEVRIN_ARTWORK_DIR).getChildFile ("faceplate.png").copyFileTo (artwork.faceplate()));
        ASSERT_TRUE (damagePngFile (artwork.faceplate(), damage.damage));
        artwork.writeShader (constantShader);

        PlateRenderer renderer;
        EXPECT_FALSE (renderer.initialise (artwork.faceplate(), artwork.shader()));
        EXPECT_EQ (renderer.getLastError(), juce::String ("The faceplate assets are missing."));
        EXPECT_FALSE (renderer.renderFrame (0).isValid());
    }
}

// Renderers share one EGL display: two at once work side by side, one outliving the other keeps
// working, and a renderer made after all have gone starts afresh.
TEST (PlateRenderer, SeveralRenderersInOneProcess)
{
    auto first = std::make_unique<ReadyRenderer> (amountShader);
    auto second = std::make_unique<ReadyRenderer> (amountShader);
    ASSERT_TRUE (first->initialised);
    ASSERT_TRUE (second->initialised);

    EXPECT_EQ (bytesAt (first->renderer.renderFrame (10), 0, 0).alpha, 10);
    EXPECT_EQ (bytesAt (second->renderer.renderFrame (20), 0, 0).alpha, 20);

    first.reset();
    EXPECT_EQ (bytesAt (second->renderer.renderFrame (30), 0, 0).alpha, 30);

    second.reset();
    ReadyRenderer third (amountShader);
    ASSERT_TRUE (third.initialised);
    EXPECT_EQ (bytesAt (third.renderer.renderFrame (40), 0, 0).alpha, 40);
}

// The renderer makes its own context current only for its own calls and hands the thread's
// context, surfaces and client API back unchanged; the caller's display stays initialised.
TEST (PlateRenderer, HandsBackTheCallersContext)
{
    const auto getDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC> (eglGetProcAddress ("eglGetPlatformDisplayEXT"));
    ASSERT_NE (getDisplay, nullptr);
    const auto display = getDisplay (EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    ASSERT_TRUE (eglInitialize (display, nullptr, nullptr));

    const EGLint configAttributes[] = { EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                        EGL_NONE };
    EGLConfig config = nullptr;
    EGLint count = 0;
    ASSERT_TRUE (eglChooseConfig (display, configAttributes, &config, 1, &count));
    ASSERT_EQ (count, 1);

    const EGLint surfaceAttributes[] = { EGL_WIDTH, 4, EGL_HEIGHT, 4, EGL_NONE };
    const auto surface = eglCreatePbufferSurface (display, config, surfaceAttributes);
    ASSERT_NE (surface, EGL_NO_SURFACE);

    ASSERT_TRUE (eglBindAPI (EGL_OPENGL_ES_API));
    const EGLint contextAttributes[] = { EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE };
    const auto context = eglCreateContext (display, config, EGL_NO_CONTEXT, contextAttributes);
    ASSERT_NE (context, EGL_NO_CONTEXT);
    ASSERT_TRUE (eglMakeCurrent (display, surface, surface, context));

    const auto expectCallersStateKept = [&] {
        EXPECT_EQ (eglQueryAPI(), static_cast<EGLenum> (EGL_OPENGL_ES_API));
        EXPECT_EQ (eglGetCurrentContext(), context);
        EXPECT_EQ (eglGetCurrentDisplay(), display);
        EXPECT_EQ (eglGetCurrentSurface (EGL_DRAW), surface);
        EXPECT_EQ (eglGetCurrentSurface (EGL_READ), surface);
    };

    {
        ReadyRenderer r (amountShader);
        ASSERT_TRUE (r.initialised);
        expectCallersStateKept();

        EXPECT_EQ (bytesAt (r.renderer.renderFrame (50), 0, 0).alpha, 50);
        expectCallersStateKept();
    }

    expectCallersStateKept();
    EXPECT_NE (eglQueryString (display, EGL_VERSION), nullptr);

    EXPECT_TRUE (eglMakeCurrent (display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    EXPECT_TRUE (eglDestroyContext (display, context));
    EXPECT_TRUE (eglDestroySurface (display, surface));
    EXPECT_TRUE (eglTerminate (display));
}
