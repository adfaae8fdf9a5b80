#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

/** Renders the faceplate off screen for each knob position: the faceplate image drawn through
    the artwork's fragment shader with the position as its `amount`, read back into a 1280 x 1536
    image. The four positions used most recently are kept.

    All platform state (display, surfaces, OpenGL context and objects, the cache) lives in the
    private Impl; nothing of it shows here. Every OpenGL call runs with the renderer's own context
    made current for the call and the calling thread's previous context handed back afterwards.

    Failures are never raised: initialise returns false and renderFrame a null image, and the text
    of the last failure is kept for getLastError.
*/
class PlateRenderer
{
public:
    /** Makes the private state; no platform work. */
    PlateRenderer();

    /** Deletes the OpenGL objects in the renderer's own context, then the context, the surface
        and the display: exactly what initialise made. */
    ~PlateRenderer();

    /** Loads the faceplate image and the shader body, creates the context and everything that
        rendering needs. Returns true when the renderer is ready. Call it once, right after
        construction. */
    bool initialise (const juce::File& faceplateFile, const juce::File& shaderFile);

    /** True once initialise has succeeded. */
    bool isReady() const;

    /** The faceplate rendered for a knob position (clamped to 0..127), 1280 x 1536 ARGB, or a null
        image when the renderer is not ready or the render fails. The image shares its pixels with
        the cache entry: draw it, do not write into it. */
    juce::Image renderFrame (int position);

    /** The text of the last failure; empty while none has happened. */
    juce::String getLastError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (PlateRenderer)
};
