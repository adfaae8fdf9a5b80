// Draws the editor's complete artwork folder:
//
//     nevrin_artwork_generator <output folder> <shader body>
//
// writes dark_matter_fine.nframes (the knob's 128 frames), faceplate.png,
// signature_overlay.png, number_atlas.png, and copies the shader body to liquid_light.glsl.

#include "FrameStackWriter.h"
#include "KnobPainter.h"
#include "PlatePainter.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <iostream>
#include <thread>

namespace
{
// The old file is deleted first because a FileOutputStream on an existing file starts at its end
// and would append the new image. The stream is buffered, so the flush must come before the status
// is read, or a failed last write would go unnoticed.
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out) && (out.flush(), out.getStatus().wasOk());
}

// Paints and encodes the knob's frames on a few threads; each frame is independent.
std::vector<juce::MemoryBlock> encodeKnobFrames()
{
    // Sized up front: each thread assigns only to the elements whose index it claimed, so the
    // vector needs no lock.
    std::vector<juce::MemoryBlock> frames ((size_t) KnobPainter::frameCount);
    std::atomic<int> next { 0 };

    auto work = [&]
    {
        // The atomic increment hands out every index once. A thread that draws frameCount or more
        // stops, so quick threads simply take more frames.
        for (int index = next++; index < KnobPainter::frameCount; index = next++)
            frames[(size_t) index] = FrameStackWriter::encodeFrame (KnobPainter::paintFrame (index));
    };

    // hardware_concurrency() may return 0 when unknown, which becomes 1: no extra thread, and the
    // caller paints everything. With 8 cores the result is 6, five new threads plus the caller.
    const auto threadCount = juce::jlimit (1u, 6u, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < threadCount; ++i)
        threads.emplace_back (work);

    work();

    // The threads hold references to frames and next, so they must end before this function
    // returns.
    for (auto& thread : threads)
        thread.join();

    return frames;
}

// Always returns false, so that generate() can report and leave in one statement.
bool fail (const juce::String& message)
{
    std::cerr << "nevrin_artwork_generator: " << message << std::endl;
    return false;
}

bool generate (const juce::File& folder, const juce::File& shader)
{
    if (! folder.createDirectory())
        return fail ("cannot create " + folder.getFullPathName());

    // getSize() is 0 for a missing file as well as an empty one. Checked before the slow painting
    // starts.
    if (shader.getSize() == 0)
        return fail ("the shader body " + shader.getFullPathName() + " is missing or empty");

    const auto frames = encodeKnobFrames();
    // An empty block is how encodeFrame reports failure.
    for (const auto& frame : frames)
        if (frame.isEmpty())
            return fail ("a knob frame could not be encoded");

    if (! FrameStackWriter::write (folder.getChildFile ("dark_matter_fine.nframes"), frames, KnobPainter::frameSize))
        return fail ("cannot write the frame stack");

    const struct
    {
        const char* name;
        juce::Image (*paint)();
    } images[] = { { "faceplate.png", PlatePainter::paintFaceplate },
                   { "signature_overlay.png", PlatePainter::paintSignatureOverlay },
                   { "number_atlas.png", PlatePainter::paintNumberAtlas } };

    // Stops at the first failure; files written until then stay in the folder.
    for (const auto& image : images)
        if (! writePng (image.paint(), folder.getChildFile (image.name)))
            return fail (juce::String ("cannot write ") + image.name);

    // Copied byte for byte: the renderer appends it to its own prefix.
    if (! shader.copyFileTo (folder.getChildFile ("liquid_light.glsl")))
        return fail ("cannot write the shader");

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: nevrin_artwork_generator <output folder> <shader body>" << std::endl;
        return 2;
    }

    // Fonts and image codecs need the framework running.
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    // getChildFile() returns an absolute path unchanged, so both arguments may be relative or
    // absolute.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File shader (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    if (! generate (folder, shader))
        return 1;

    std::cout << "Artwork drawn into " << folder.getFullPathName() << " in "
              << juce::String ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0, 1) << " s" << std::endl;
    return 0;
}
