// The artwork set that the build draws and places in the bundles (build/Artwork-v2): every
// file loads the way the editor loads it, and the shader meets the renderer's interface.

#include "editor/artwork/FrameStack.h"

#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <cstring>
#include <EGL/eglext.h>
#include <juce_opengl/juce_opengl.h>

namespace
{
const juce::File artworkFolder (NEVRIN_ARTWORK_DIR);

juce::Image loadImage (const char* name)
{
    return juce::ImageFileFormat::loadFrom (artworkFolder.getChildFile (name));
}

// Mean of red, green and blue over the image, 0..255.
double meanLevel (const juce::Image& image)
{
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readOnly);
    double sum = 0.0;

    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x)
        {
            const auto colour = bitmap.getPixelColour (x, y);
            sum += colour.getRed() + colour.getGreen() + colour.getBlue();
        }

    return sum / (3.0 * bitmap.width * bitmap.height);
}
} // namespace

TEST (GeneratedArtwork, EveryFileLoads)
{
    FrameStack frames;
    ASSERT_TRUE (frames.load (artworkFolder.getChildFile ("dark_matter_fine.nframes")));

    const auto first = frames.getFrame (0);
    const auto last = frames.getFrame (127);
    ASSERT_TRUE (last.isValid());
    EXPECT_EQ (last.getWidth(), 1024);
    EXPECT_EQ (last.getHeight(), 1024);
    EXPECT_GT (meanLevel (last), meanLevel (first)) << "the knob lights up as it turns";
    EXPECT_EQ (juce::Colour (first.getPixelAt (0, 0)).getAlpha(), 0) << "transparent around the knob";
    EXPECT_EQ (juce::Colour (first.getPixelAt (512, 512)).getAlpha(), 255) << "an opaque knob";

    const struct
    {
        const char* name;
        int width, height;
    } images[] = { { "faceplate.png", 1280, 1536 },
                   { "signature_overlay.png", 1280, 1536 },
                   { "number_atlas.png", 2420, 1120 } };

    for (const auto& expected : images)
    {
        SCOPED_TRACE (expected.name);
        const auto image = loadImage (expected.name);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), expected.width);
        EXPECT_EQ (image.getHeight(), expected.height);
    }

    const auto shader = artworkFolder.getChildFile ("liquid_light.glsl").loadFileAsString();
    EXPECT_TRUE (shader.isNotEmpty());
    EXPECT_FALSE (shader.trimStart().startsWith ("#")) << "its first line continues the renderer's prefix";
}

TEST (GeneratedArtwork, AtlasCellsHoldTheirNumbers)
{
    const auto atlas = loadImage ("number_atlas.png");
    ASSERT_TRUE (atlas.isValid());

    // Cells 0 to 100 are drawn, the nine cells after 100 stay empty.
    for (int n = 0; n < 110; ++n)
    {
        const auto cell = atlas.getClippedImage ({ (n % 11) * 220, (n / 11) * 112, 220, 112 });
        EXPECT_EQ (meanLevel (cell) > 0.0, n <= 100) << "cell " << n;
    }
}

namespace
{
using namespace juce::gl;

// An OpenGL 3.2 core context without any window, through Mesa's surfaceless EGL platform.
struct HeadlessContext
{
    HeadlessContext()
    {
        const auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC> (eglGetProcAddress ("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr)
            return;

        display = getPlatformDisplay (EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || eglInitialize (display, nullptr, nullptr) == EGL_FALSE)
            return;

        eglBindAPI (EGL_OPENGL_API);
        const EGLint configAttributes[] = { EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                            EGL_NONE };
        EGLConfig config = nullptr;
        EGLint configCount = 0;
        if (eglChooseConfig (display, configAttributes, &config, 1, &configCount) == EGL_FALSE || configCount == 0)
            return;

        const EGLint contextAttributes[] = { EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2,
                                             EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                             EGL_NONE };
        context = eglCreateContext (display, config, EGL_NO_CONTEXT, contextAttributes);
        if (context == EGL_NO_CONTEXT || eglMakeCurrent (display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_FALSE)
            return;

        juce::gl::loadFunctions();
        ready = glCreateShader != nullptr;
    }

    ~HeadlessContext()
    {
        if (display == EGL_NO_DISPLAY)
            return;

        eglMakeCurrent (display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT)
            eglDestroyContext (display, context);
        // The display stays initialised: terminating it unloads Mesa's driver, which leaves a
        // few of its allocations behind (the sanitizer build would report them as leaks).
        eglReleaseThread();
    }

    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    bool ready = false;
};

GLuint compile (GLenum type, const juce::String& source)
{
    const auto shader = glCreateShader (type);
    const auto* text = source.toRawUTF8();
    glShaderSource (shader, 1, &text, nullptr);
    glCompileShader (shader);

    GLint status = 0;
    glGetShaderiv (shader, GL_COMPILE_STATUS, &status);
    if (status != 0)
        return shader;

    GLchar log[2048] = {};
    glGetShaderInfoLog (shader, sizeof (log), nullptr, log);
    ADD_FAILURE() << "shader does not compile: " << log;
    glDeleteShader (shader);
    return 0;
}

// Draws the plate through the shader the way the faceplate renderer does: the same vertex
// stage and fragment prefix, the same uniforms, the read-back flipped so its top row comes first.
struct PlateShader
{
    static constexpr int width = 1280;
    static constexpr int height = 1536;

    bool build (const juce::Image& plate, const juce::String& body)
    {
        const auto vertex = compile (GL_VERTEX_SHADER, "#version 150\nin vec2 point;out vec2 uv;"
                                                       "void main(){uv=point*.5+.5;gl_Position=vec4(point,0,1);}");
        const auto fragment = compile (GL_FRAGMENT_SHADER, "#version 150\nin vec2 uv;out vec4 color;" + body);
        if (vertex == 0 || fragment == 0)
            return false;

        program = glCreateProgram();
        glAttachShader (program, vertex);
        glAttachShader (program, fragment);
        glBindAttribLocation (program, 0, "point");
        glLinkProgram (program);
        glDeleteShader (vertex);
        glDeleteShader (fragment);

        GLint linked = 0;
        glGetProgramiv (program, GL_LINK_STATUS, &linked);
        if (linked == 0)
            return false;

        glUseProgram (program);

        const GLfloat quad[] = { -1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1 };
        glGenVertexArrays (1, &vertexArray);
        glBindVertexArray (vertexArray);
        glGenBuffers (1, &vertexBuffer);
        glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
        glBufferData (GL_ARRAY_BUFFER, sizeof (quad), quad, GL_STATIC_DRAW);
        glEnableVertexAttribArray (0);
        glVertexAttribPointer (0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);

        // The plate's top row first, straight RGBA.
        std::vector<uint8_t> texels ((size_t) (plate.getWidth() * plate.getHeight() * 4));
        const juce::Image::BitmapData bitmap (plate, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < plate.getHeight(); ++y)
            for (int x = 0; x < plate.getWidth(); ++x)
            {
                const auto colour = bitmap.getPixelColour (x, y);
                auto* texel = &texels[(size_t) ((y * plate.getWidth() + x) * 4)];
                texel[0] = colour.getRed();
                texel[1] = colour.getGreen();
                texel[2] = colour.getBlue();
                texel[3] = colour.getAlpha();
            }

        glGenTextures (1, &sourceTexture);
        glBindTexture (GL_TEXTURE_2D, sourceTexture);
        glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, plate.getWidth(), plate.getHeight(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      texels.data());
        glGenerateMipmap (GL_TEXTURE_2D);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

        glGenTextures (1, &targetTexture);
        glBindTexture (GL_TEXTURE_2D, targetTexture);
        glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers (1, &framebuffer);
        glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targetTexture, 0);
        if (glCheckFramebufferStatus (GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return false;

        glBindTexture (GL_TEXTURE_2D, sourceTexture);

        const GLfloat layers[] = { 1.0f, 1.0f, 0.1f, 0.0f, 0.0f, 0.8f };
        const GLfloat effects[] = { 0.6f, 1.0f, 0.0f, 0.2f };
        glUniform1i (glGetUniformLocation (program, "source"), 0);
        glUniform1f (glGetUniformLocation (program, "time"), 0.0f);
        glUniform1f (glGetUniformLocation (program, "effectTime"), 0.0f);
        glUniform1f (glGetUniformLocation (program, "strength"), 1.0f);
        glUniform1f (glGetUniformLocation (program, "effectStrength"), 0.7f);
        glUniform1fv (glGetUniformLocation (program, "layers"), 6, layers);
        glUniform4fv (glGetUniformLocation (program, "effects"), 1, effects);
        amountLocation = glGetUniformLocation (program, "amount");

        glViewport (0, 0, width, height);
        glDisable (GL_DITHER);
        glDisable (GL_BLEND);
        glPixelStorei (GL_PACK_ALIGNMENT, 4);

        // A uniform declared with another type than the renderer sets raises an error here.
        return glGetError() == GL_NO_ERROR;
    }

    juce::Image render (int position)
    {
        glUniform1f (amountLocation, static_cast<float> (position) / 127.0f);
        glDrawArrays (GL_TRIANGLES, 0, 6);

        std::vector<uint8_t> pixels ((size_t) (width * height * 4));
        glReadPixels (0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());

        juce::Image image (juce::Image::ARGB, width, height, false);
        const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
        for (int r = 0; r < height; ++r)
        {
            const auto* readBackRow = &pixels[(size_t) ((height - 1 - r) * width * 4)];
            std::memcpy (bitmap.getLinePointer (r), readBackRow, (size_t) width * 4);
        }

        return image;
    }

    ~PlateShader()
    {
        glDeleteFramebuffers (1, &framebuffer);
        glDeleteTextures (1, &targetTexture);
        glDeleteTextures (1, &sourceTexture);
        glDeleteBuffers (1, &vertexBuffer);
        glDeleteVertexArrays (1, &vertexArray);
        glDeleteProgram (program);
    }

    GLuint program = 0, vertexArray = 0, vertexBuffer = 0, sourceTexture = 0, targetTexture = 0, framebuffer = 0;
    GLint amountLocation = -1;
};

// Mean difference of red, green and blue between two images of one size, 0..255, with the
// second one read upside down when asked.
double meanDifference (const juce::Image& a, const juce::Image& b, bool flipB)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    double sum = 0.0;

    for (int y = 0; y < da.height; y += 2)
        for (int x = 0; x < da.width; x += 2)
        {
            const auto ca = da.getPixelColour (x, y);
            const auto cb = db.getPixelColour (x, flipB ? db.height - 1 - y : y);
            sum += std::abs (ca.getRed() - cb.getRed()) + std::abs (ca.getGreen() - cb.getGreen())
                 + std::abs (ca.getBlue() - cb.getBlue());
        }

    return sum / (3.0 * (da.width / 2) * (da.height / 2));
}
} // namespace

TEST (GeneratedArtwork, ShaderLightsTheUprightPlateAsTheAmountRises)
{
    HeadlessContext context;
    if (! context.ready)
        GTEST_SKIP() << "no OpenGL 3.2 core context through EGL on this machine";

    const auto plate = loadImage ("faceplate.png");
    const auto body = artworkFolder.getChildFile ("liquid_light.glsl").loadFileAsString();
    ASSERT_TRUE (plate.isValid());

    PlateShader shader;
    ASSERT_TRUE (shader.build (plate, body));
    EXPECT_NE (shader.amountLocation, -1) << "the shader uses amount";

    const auto dark = shader.render (0);
    const auto middle = shader.render (64);
    const auto bright = shader.render (127);
    ASSERT_EQ (glGetError(), (GLenum) GL_NO_ERROR);

    EXPECT_LT (meanLevel (dark), meanLevel (middle));
    EXPECT_LT (meanLevel (middle), meanLevel (bright));
    EXPECT_LT (meanDifference (dark, plate, false) * 2.0, meanDifference (dark, plate, true)) << "the plate upright";

    // Opaque output, so the returned image is valid premultiplied ARGB.
    EXPECT_EQ (juce::Colour (bright.getPixelAt (640, 100)).getAlpha(), 255);
}
