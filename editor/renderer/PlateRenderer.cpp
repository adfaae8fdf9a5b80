#include "editor/renderer/PlateRenderer.h"

#include "editor/artwork/CachedFrame.h"
#include "editor/artwork/PngDecoder.h"

#include <juce_opengl/juce_opengl.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <array>
#include <cstring>
#include <vector>

using namespace juce::gl;

namespace
{
constexpr int targetWidth = 1280; // the faceplate's 5:6 aspect
constexpr int targetHeight = 1536;
constexpr int maxPosition = 127; // knob positions 0 to 127
constexpr size_t rowBytes = static_cast<size_t> (targetWidth) * 4;
constexpr size_t cacheSize = 4;

const char* const vertexText =
    "#version 150\nin vec2 point;out vec2 uv;void main(){uv=point*.5+.5;gl_Position=vec4(point,0,1);}";

// The artwork's shader body follows this directly, so its first line continues the last one here.
const char* const fragmentPrefix = "#version 150\nin vec2 uv;out vec4 color;";

// Two triangles covering the whole clip space.
constexpr std::array<GLfloat, 12> quadVertices { -1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f,
                                                 -1.0f, 1.0f,  1.0f, -1.0f, 1.0f,  1.0f };
static_assert (sizeof (quadVertices) == 48, "six vertices of two floats");

//==============================================================================
// The platform layer on EGL. Rendering goes to a framebuffer object, so the context needs a
// display and a config but no visible surface: a 1 x 1 pbuffer stands in where the display cannot
// make a context current without any surface.

bool hasExtension (const char* extensions, const char* name)
{
    return extensions != nullptr && juce::StringArray::fromTokens (extensions, " ", "").contains (name);
}

// Mesa's surfaceless platform needs neither an X server nor a GPU; elsewhere the default display.
EGLDisplay getPlatformDisplay()
{
    const auto* clientExtensions = eglQueryString (EGL_NO_DISPLAY, EGL_EXTENSIONS);

    if (hasExtension (clientExtensions, "EGL_EXT_platform_base")
        && hasExtension (clientExtensions, "EGL_MESA_platform_surfaceless"))
    {
        const auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC> (eglGetProcAddress ("eglGetPlatformDisplayEXT"));

        if (getDisplay != nullptr)
        {
            const auto display = getDisplay (EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);

            if (display != EGL_NO_DISPLAY)
                return display;
        }
    }

    return eglGetDisplay (EGL_DEFAULT_DISPLAY);
}

// EGL hands every caller the same display, and eglTerminate ends it for all of them at once. The
// renderers therefore count their uses of it: the first one initialises the display, and the last
// one terminates it again, but only if the renderers were the ones that initialised it (an EGL user
// outside the renderer keeps a display it had already initialised).
struct DisplayUses
{
    juce::CriticalSection lock;
    int count = 0;
    bool initialisedHere = false;
};

DisplayUses& getDisplayUses()
{
    static DisplayUses uses;
    return uses;
}

bool isInitialised (EGLDisplay display)
{
    return eglQueryString (display, EGL_VERSION) != nullptr;
}

EGLDisplay openDisplay()
{
    auto& uses = getDisplayUses();
    const juce::ScopedLock sl (uses.lock);

    const auto display = getPlatformDisplay();

    if (display == EGL_NO_DISPLAY)
        return EGL_NO_DISPLAY;

    const bool wasInitialised = isInitialised (display);

    if (eglInitialize (display, nullptr, nullptr) != EGL_TRUE)
        return EGL_NO_DISPLAY;

    if (uses.count++ == 0)
        uses.initialisedHere = ! wasInitialised;

    return display;
}

void closeDisplay (EGLDisplay display)
{
    auto& uses = getDisplayUses();
    const juce::ScopedLock sl (uses.lock);

    if (--uses.count == 0 && uses.initialisedHere)
        eglTerminate (display);
}

// 8-bit RGB with desktop OpenGL; no alpha, depth or stencil, which only the framebuffer object needs.
EGLConfig chooseConfig (EGLDisplay display, bool needsPbuffer)
{
    const EGLint attributes[] = {
        EGL_SURFACE_TYPE,      needsPbuffer ? EGL_PBUFFER_BIT : 0,
        EGL_RENDERABLE_TYPE,   EGL_OPENGL_BIT,
        EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER,
        EGL_RED_SIZE,          8,
        EGL_GREEN_SIZE,        8,
        EGL_BLUE_SIZE,         8,
        EGL_NONE,
    };

    EGLConfig config = nullptr;
    EGLint count = 0;

    if (eglChooseConfig (display, attributes, &config, 1, &count) != EGL_TRUE || count < 1)
        return nullptr;

    return config;
}

EGLSurface createPbuffer (EGLDisplay display, EGLConfig config)
{
    const EGLint attributes[] = { EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE };
    return eglCreatePbufferSurface (display, config, attributes);
}

/** Makes desktop OpenGL the calling thread's EGL client API for its lifetime, then gives back the
    API the thread had (OpenGL ES unless somebody chose otherwise). */
class ScopedOpenGLApi
{
public:
    ScopedOpenGLApi()
        : previousApi (eglQueryAPI())
        , bound (eglBindAPI (EGL_OPENGL_API) == EGL_TRUE)
    {
    }

    ~ScopedOpenGLApi()
    {
        if (previousApi != EGL_NONE)
            eglBindAPI (previousApi);
    }

    bool isBound() const { return bound; }

private:
    EGLenum previousApi;
    bool bound;

    JUCE_DECLARE_NON_COPYABLE (ScopedOpenGLApi)
};

// OpenGL 3.2 core profile, not forward-compatible, no debug context, sharing nothing.
EGLContext createCoreContext (EGLDisplay display, EGLConfig config)
{
    const ScopedOpenGLApi api;

    if (! api.isBound())
        return EGL_NO_CONTEXT;

    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,       3,
        EGL_CONTEXT_MINOR_VERSION,       2,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_NONE,
    };

    return eglCreateContext (display, config, EGL_NO_CONTEXT, attributes);
}

/** Makes the renderer's context current on the calling thread for its lifetime, then hands back
    the display, surfaces and context that were current before (or releases the renderer's
    context when none was). Nothing of the renderer is ever left current on the caller's thread.

    If the context cannot be made current the caller's own context stays current, so the renderer
    must not issue any OpenGL call: isCurrent tells. */
class ScopedGLContext
{
public:
    ScopedGLContext (EGLDisplay displayToUse, EGLSurface surface, EGLContext context)
        : previousDisplay (eglGetCurrentDisplay())
        , previousDraw (eglGetCurrentSurface (EGL_DRAW))
        , previousRead (eglGetCurrentSurface (EGL_READ))
        , previousContext (eglGetCurrentContext())
        , display (displayToUse)
        , current (eglMakeCurrent (display, surface, surface, context) == EGL_TRUE)
    {
    }

    ~ScopedGLContext()
    {
        if (previousContext != EGL_NO_CONTEXT)
            eglMakeCurrent (previousDisplay, previousDraw, previousRead, previousContext);
        else
            eglMakeCurrent (display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }

    bool isCurrent() const { return current; }

private:
    // Bound first and given back last: the current context that a thread's EGL state reports,
    // and the one a release lets go, is that of the bound API.
    ScopedOpenGLApi api;
    EGLDisplay previousDisplay;
    EGLSurface previousDraw;
    EGLSurface previousRead;
    EGLContext previousContext;
    EGLDisplay display;
    bool current;

    JUCE_DECLARE_NON_COPYABLE (ScopedGLContext)
};
} // namespace

//==============================================================================
struct PlateRenderer::Impl
{
    ~Impl();

    bool initialise (const juce::File& faceplateFile, const juce::File& shaderFile);
    juce::Image renderFrame (int position);

    EGLDisplay display = EGL_NO_DISPLAY; // one use of the process's display, counted by openDisplay
    EGLSurface surface = EGL_NO_SURFACE; // the 1 x 1 pbuffer; none where the display is surfaceless
    EGLContext glContext = EGL_NO_CONTEXT;
    GLuint program = 0;
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
    GLuint sourceTexture = 0;
    GLuint targetTexture = 0;
    GLuint framebuffer = 0;
    GLint amountLocation = -1;
    bool ready = false;
    juce::String lastError;
    juce::CriticalSection lock;
    std::vector<juce::uint8> pixels;
    std::array<CachedFrame, cacheSize> cache;
    juce::uint64 useCounter = 0;

private:
    bool fail (const char* message);
    bool createContext();
    static GLuint compileShader (GLenum type, const juce::String& source);
    bool buildProgram (const juce::String& shaderText);
    void createQuad();
    void createSourceTexture (const juce::Image& faceplate);
    bool createRenderTarget();
    void setUniforms();
    juce::Image copyReadBack() const;
    void fillCache (int position, const juce::Image& image);
};

bool PlateRenderer::Impl::fail (const char* message)
{
    lastError = message;
    return false;
}

// The display, a config, a pbuffer where the display needs one, and the OpenGL 3.2 core context
// with the framework's OpenGL entry points loaded through it.
bool PlateRenderer::Impl::createContext()
{
    const auto* needsOpenGL32 =
        "The faceplate renderer needs OpenGL 3.2, which this PC's graphics driver does not provide.";

    display = openDisplay();

    if (display == EGL_NO_DISPLAY)
        return fail ("The faceplate renderer could not start on this PC.");

    const bool surfaceless = hasExtension (eglQueryString (display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
    const auto config = chooseConfig (display, ! surfaceless);

    if (config == nullptr)
        return fail ("The faceplate renderer is unavailable on this PC.");

    if (! surfaceless)
    {
        surface = createPbuffer (display, config);

        if (surface == EGL_NO_SURFACE)
            return fail ("The faceplate renderer could not start on this PC.");
    }

    glContext = createCoreContext (display, config);

    if (glContext == EGL_NO_CONTEXT)
        return fail (needsOpenGL32);

    const ScopedGLContext current (display, surface, glContext);

    if (! current.isCurrent())
        return fail (needsOpenGL32);

    juce::gl::loadFunctions();

    if (glCreateShader == nullptr || glGenVertexArrays == nullptr || glGenFramebuffers == nullptr
        || glGenerateMipmap == nullptr)
        return fail (needsOpenGL32);

    return true;
}

GLuint PlateRenderer::Impl::compileShader (GLenum type, const juce::String& source)
{
    const auto shader = glCreateShader (type);
    const char* text = source.toRawUTF8();
    glShaderSource (shader, 1, &text, nullptr);
    glCompileShader (shader);

    GLint compiled = 0;
    glGetShaderiv (shader, GL_COMPILE_STATUS, &compiled);

    if (compiled == 0)
    {
        glDeleteShader (shader);
        return 0;
    }

    return shader;
}

bool PlateRenderer::Impl::buildProgram (const juce::String& shaderText)
{
    const auto vertexShader = compileShader (GL_VERTEX_SHADER, vertexText);
    const auto fragmentShader = compileShader (GL_FRAGMENT_SHADER, fragmentPrefix + shaderText);

    if (vertexShader == 0 || fragmentShader == 0)
    {
        glDeleteShader (vertexShader);
        glDeleteShader (fragmentShader);
        return fail ("The faceplate shader could not be compiled on this PC.");
    }

    program = glCreateProgram();
    glAttachShader (program, vertexShader);
    glAttachShader (program, fragmentShader);
    glBindAttribLocation (program, 0, "point");
    glLinkProgram (program);

    // They live on inside the program.
    glDeleteShader (vertexShader);
    glDeleteShader (fragmentShader);

    GLint linked = 0;
    glGetProgramiv (program, GL_LINK_STATUS, &linked);

    if (linked == 0)
        return fail ("The faceplate shader could not be linked on this PC.");

    glUseProgram (program);
    return true;
}

void PlateRenderer::Impl::createQuad()
{
    glGenVertexArrays (1, &vertexArray);
    glBindVertexArray (vertexArray);
    glGenBuffers (1, &vertexBuffer);
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData (GL_ARRAY_BUFFER, sizeof (quadVertices), quadVertices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray (0);
    glVertexAttribPointer (0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
}

// Uploaded as straight (not premultiplied) RGBA, the image's top row as texel row 0.
void PlateRenderer::Impl::createSourceTexture (const juce::Image& faceplate)
{
    const auto width = faceplate.getWidth();
    const auto height = faceplate.getHeight();
    std::vector<juce::uint8> rgba (static_cast<size_t> (width) * static_cast<size_t> (height) * 4, 0);

    {
        const juce::Image::BitmapData source (faceplate, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const auto colour = source.getPixelColour (x, y);
                const auto index = static_cast<size_t> (y) * static_cast<size_t> (width) + static_cast<size_t> (x);
                auto* texel = rgba.data() + index * 4;
                texel[0] = colour.getRed();
                texel[1] = colour.getGreen();
                texel[2] = colour.getBlue();
                texel[3] = colour.getAlpha();
            }
        }
    }

    glGenTextures (1, &sourceTexture);
    glBindTexture (GL_TEXTURE_2D, sourceTexture);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glGenerateMipmap (GL_TEXTURE_2D);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// The framebuffer stays bound for every draw and read-back.
bool PlateRenderer::Impl::createRenderTarget()
{
    glGenTextures (1, &targetTexture);
    glBindTexture (GL_TEXTURE_2D, targetTexture);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, targetWidth, targetHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

    glGenFramebuffers (1, &framebuffer);
    glBindFramebuffer (GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targetTexture, 0);

    if (glCheckFramebufferStatus (GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return fail ("The faceplate render target is unavailable.");

    return true;
}

// Set once: nothing but amount changes between renders, so a position always renders alike.
// A uniform the shader does not use has location -1, which the calls ignore; one declared with
// another type raises an OpenGL error, which fails initialisation.
void PlateRenderer::Impl::setUniforms()
{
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
}

bool PlateRenderer::Impl::initialise (const juce::File& faceplateFile, const juce::File& shaderFile)
{
    jassert (display == EGL_NO_DISPLAY); // once only, right after construction

    const auto faceplate = decodePngFile (faceplateFile);
    const auto shaderText = shaderFile.loadFileAsString();

    if (! faceplate.isValid() || shaderText.isEmpty())
        return fail ("The faceplate assets are missing.");

    if (! createContext())
        return false;

    const ScopedGLContext current (display, surface, glContext);

    if (! current.isCurrent())
        return fail ("The graphics renderer could not be initialized.");

    if (! buildProgram (shaderText))
        return false;

    createQuad();
    createSourceTexture (faceplate);

    if (! createRenderTarget())
        return false;

    glBindTexture (GL_TEXTURE_2D, sourceTexture); // on unit 0, which stays active
    setUniforms();

    glViewport (0, 0, targetWidth, targetHeight);
    glDisable (GL_DITHER);
    glDisable (GL_BLEND);
    glPixelStorei (GL_PACK_ALIGNMENT, 4);

    pixels.assign (rowBytes * static_cast<size_t> (targetHeight), 0);

    // Any error raised by the calls above and still pending fails initialisation here.
    ready = glGetError() == GL_NO_ERROR;

    if (! ready)
        return fail ("The graphics renderer could not be initialized.");

    return true;
}

// The read-back holds the framebuffer's bottom row first; the image wants its top row first.
// The bytes (blue, green, red, alpha) are already in the order of the image's pixels.
juce::Image PlateRenderer::Impl::copyReadBack() const
{
    juce::Image image (juce::Image::ARGB, targetWidth, targetHeight, false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

    for (int row = 0; row < targetHeight; ++row)
        std::memcpy (bitmap.getLinePointer (row),
                     pixels.data() + static_cast<size_t> (targetHeight - 1 - row) * rowBytes,
                     rowBytes);

    return image;
}

// Replaces the least recently used entry; among equals the first, so a fresh cache fills in order.
void PlateRenderer::Impl::fillCache (int position, const juce::Image& image)
{
    auto* victim = &cache.front();

    for (auto& entry : cache)
        if (entry.lastUse < victim->lastUse)
            victim = &entry;

    victim->frameIndex = position;
    victim->image = image;
    victim->lastUse = ++useCounter;
}

juce::Image PlateRenderer::Impl::renderFrame (int position)
{
    const juce::ScopedLock sl (lock);

    if (! ready)
        return {};

    position = juce::jlimit (0, maxPosition, position);

    for (auto& entry : cache)
    {
        if (entry.frameIndex == position)
        {
            entry.lastUse = ++useCounter;
            return entry.image;
        }
    }

    const ScopedGLContext current (display, surface, glContext);

    if (! current.isCurrent())
    {
        fail ("The faceplate could not be rendered.");
        return {};
    }

    glUniform1f (amountLocation, static_cast<float> (position) / static_cast<float> (maxPosition));
    glDrawArrays (GL_TRIANGLES, 0, 6);
    glReadPixels (0, 0, targetWidth, targetHeight, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());

    if (glGetError() != GL_NO_ERROR)
    {
        fail ("The faceplate could not be rendered.");
        return {};
    }

    const auto image = copyReadBack();
    fillCache (position, image);
    return image;
}

// Releases exactly what initialise made, the OpenGL objects in the renderer's own context.
// Objects never made are 0, which the delete calls ignore.
PlateRenderer::Impl::~Impl()
{
    if (glContext != EGL_NO_CONTEXT)
    {
        {
            const ScopedGLContext current (display, surface, glContext);

            if (current.isCurrent() && glDeleteFramebuffers != nullptr)
            {
                glDeleteFramebuffers (1, &framebuffer);
                glDeleteTextures (1, &targetTexture);
                glDeleteTextures (1, &sourceTexture);
                glDeleteBuffers (1, &vertexBuffer);
                glDeleteVertexArrays (1, &vertexArray);
                glDeleteProgram (program);
            }
        }

        eglDestroyContext (display, glContext);
    }

    if (surface != EGL_NO_SURFACE)
        eglDestroySurface (display, surface);

    if (display != EGL_NO_DISPLAY)
        closeDisplay (display);
}

//==============================================================================
PlateRenderer::PlateRenderer()
    : impl (std::make_unique<Impl>())
{
}

PlateRenderer::~PlateRenderer() = default;

bool PlateRenderer::initialise (const juce::File& faceplateFile, const juce::File& shaderFile)
{
    return impl->initialise (faceplateFile, shaderFile);
}

bool PlateRenderer::isReady() const
{
    return impl->ready;
}

juce::Image PlateRenderer::renderFrame (int position)
{
    return impl->renderFrame (position);
}

juce::String PlateRenderer::getLastError() const
{
    return impl->lastError;
}
