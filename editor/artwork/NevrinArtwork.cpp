/*
 * Finds the folder that holds the installed artwork, loads every image and the faceplate renderer
 * from it, and shares the result between editors. The folder is settled first, because each load
 * takes its path from it. A load that fails does not stop the ones after it; the outcomes are
 * combined at the end into one flag. The shared slot keeps only a weak pointer, so the callers'
 * shared pointers alone decide how long the artwork lives.
 */
#include "editor/artwork/NevrinArtwork.h"

#include "editor/artwork/PngDecoder.h"

namespace
{
const char* const artworkEnvironmentVariable = "VELTRANE_NEVRIN_UI_ASSETS";
const char* const bundleFolderName = "Contents";
const char* const bundleArtworkPath = "Resources/Artwork-v2";
const char* const artworkFolderName = "Artwork-v2";
const char* const applicationDataArtworkPath = "Veltrane/Nevrin/Artwork-v2";
const char* const frameFileName = "dark_matter_fine.nframes";
const char* const faceplateFileName = "faceplate.png";
const char* const shaderFileName = "liquid_light.glsl";
const char* const overlayFileName = "signature_overlay.png";
const char* const atlasFileName = "number_atlas.png";

// For X/Contents/arch/plugin.so the search tests "arch", then "Contents", and gives
// X/Contents/Resources/Artwork-v2.
constexpr int bundleSearchDepth = 3;

// "Resources/Artwork-v2" inside the first of the plug-in's folder, its parent and its
// grandparent that is named "Contents"; the empty file when none is.
juce::File findBundleArtwork (const juce::File& pluginFile)
{
    auto folder = pluginFile.getParentDirectory();

    for (int depth = 0; depth < bundleSearchDepth && folder.getFullPathName().isNotEmpty(); ++depth)
    {
        if (folder.getFileName().equalsIgnoreCase (bundleFolderName))
            return folder.getChildFile (bundleArtworkPath);

        const auto parent = folder.getParentDirectory();
        // A root directory is its own parent, so a short path ends here.
        if (parent == folder)
            break;

        folder = parent;
    }

    return {};
}
} // namespace

juce::File chooseArtworkFolder (const juce::String& environmentFolder, const juce::File& pluginFile,
                                const juce::File& userApplicationData, const juce::File& commonApplicationData)
{
    // Taken without looking for the frame file, so a wrong folder gives incomplete artwork, not a
    // fallback.
    if (environmentFolder.isNotEmpty())
        return juce::File (environmentFolder);

    juce::Array<juce::File> candidates;

    // An empty file here means no bundle; added to the list, it would become the fallback returned
    // below.
    if (const auto bundleArtwork = findBundleArtwork (pluginFile); bundleArtwork != juce::File())
        candidates.add (bundleArtwork);

    candidates.add (pluginFile.getSiblingFile (artworkFolderName));
    candidates.add (userApplicationData.getChildFile (applicationDataArtworkPath));
    candidates.add (commonApplicationData.getChildFile (applicationDataArtworkPath));

    // Only the frame file decides; a folder lacking another file is still chosen.
    for (const auto& candidate : candidates)
        if (candidate.getChildFile (frameFileName).existsAsFile())
            return candidate;

    return candidates.getFirst();
}

juce::File findArtworkFolder()
{
    return chooseArtworkFolder (juce::SystemStats::getEnvironmentVariable (artworkEnvironmentVariable, {}),
                                juce::File::getSpecialLocation (juce::File::currentApplicationFile),
                                juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory),
                                juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory));
}

NevrinArtwork::NevrinArtwork()
{
    folder = findArtworkFolder();

    const bool framesLoaded = frames.load (folder.getChildFile (frameFileName));
    rendererReady = renderer.initialise (folder.getChildFile (faceplateFileName), folder.getChildFile (shaderFileName));

    if (! rendererReady)
        faceplate = decodePngFile (folder.getChildFile (faceplateFileName));

    signatureOverlay = decodePngFile (folder.getChildFile (overlayFileName));
    numberAtlas = decodePngFile (folder.getChildFile (atlasFileName));

    // A renderer that did not start is no failure as long as the plain faceplate decoded.
    complete = framesLoaded && (rendererReady || faceplate.isValid()) && signatureOverlay.isValid()
               && numberAtlas.isValid();
}

std::shared_ptr<NevrinArtwork> SharedArtworkSlot::getSharedArtwork()
{
    // Held while the artwork is built, so two simultaneous callers cannot build it twice.
    const juce::SpinLock::ScopedLockType scopedLock (lock);

    if (auto existing = artwork.lock())
        return existing;

    std::shared_ptr<NevrinArtwork> built (new NevrinArtwork());
    // The slot does not own it; until the return, only the local pointer keeps it alive.
    artwork = built;
    return built;
}

SharedArtworkSlot& getSharedArtworkSlot()
{
    static SharedArtworkSlot slot;
    return slot;
}
