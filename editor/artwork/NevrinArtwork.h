#pragma once

#include "editor/artwork/FrameStack.h"
#include "editor/renderer/PlateRenderer.h"

#include <juce_graphics/juce_graphics.h>

#include <memory>

/** The installed artwork that every open editor draws from: the knob's frames, the faceplate
    renderer (or the plain faceplate when it does not start), the signature overlay and the
    number atlas of the readout. The constructor finds the folder and loads everything; it
    never fails, it only leaves `complete` false. */
struct NevrinArtwork
{
    NevrinArtwork();

    PlateRenderer renderer;
    FrameStack frames;
    juce::Image signatureOverlay;
    juce::Image numberAtlas;
    juce::Image faceplate; // loaded only when the renderer did not start
    juce::File folder;
    bool complete = false;
    bool rendererReady = false;

    JUCE_DECLARE_NON_COPYABLE (NevrinArtwork)
};

/** The artwork folder: the one named by VELTRANE_NEVRIN_UI_ASSETS, else the first of the
    bundle's resources, the folder beside the plug-in file, the user's and the machine's
    application-data folders that holds the frame file, else the first of them. */
juce::File findArtworkFolder();

/** The choice findArtworkFolder makes, given the environment variable's text, the plug-in's
    library file and the two application-data folders. */
juce::File chooseArtworkFolder (const juce::String& environmentFolder, const juce::File& pluginFile,
                                const juce::File& userApplicationData, const juce::File& commonApplicationData);

/** The process-wide holder of the artwork in use: editors opened while another holds it share
    it; the last editor to let go destroys it, and the next one builds it anew. */
struct SharedArtworkSlot
{
    /** The artwork in use, built now if no editor holds one; never empty. */
    std::shared_ptr<NevrinArtwork> getSharedArtwork();

    juce::SpinLock lock;
    std::weak_ptr<NevrinArtwork> artwork;
};

/** The slot of this process, made on first use. */
SharedArtworkSlot& getSharedArtworkSlot();
