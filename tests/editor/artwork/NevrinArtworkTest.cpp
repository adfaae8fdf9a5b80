/*
 * Checks how NevrinArtwork loads a folder of artwork and how the shared slot hands one instance to
 * several holders. The fixture copies the generated set to a temporary folder and points an
 * environment variable at it, and the tests then remove, damage or empty files there. That
 * variable has to be set before an artwork is constructed or requested. Some tests construct the
 * artwork directly and read its flags and images, while others go through the slot, which builds a
 * new one only after all holders have released the last.
 */
#include "editor/artwork/NevrinArtwork.h"

#include "tests/support/DamagedPng.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace
{
// A private copy of the generated artwork set, named by VELTRANE_NEVRIN_UI_ASSETS for the
// duration of a test.
class ArtworkFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        // If the copy fails, the test body is skipped, but TearDown still runs.
        ASSERT_TRUE (juce::File (NEVRIN_ARTWORK_DIR).copyDirectoryTo (folder));
        useFolder (folder.getFullPathName());
    }

    void TearDown() override
    {
        // The variable belongs to the whole process, so it is cleared before a later test could
        // find it naming a deleted folder.
        unsetenv ("VELTRANE_NEVRIN_UI_ASSETS");
        folder.deleteRecursively();
    }

    // The final 1 replaces a value that is already set, which lets a test redirect the folder
    // after SetUp. setenv copies the text, so the path string need not outlive the call.
    static void useFolder (const juce::String& path) { setenv ("VELTRANE_NEVRIN_UI_ASSETS", path.toRawUTF8(), 1); }

    juce::File file (const char* name) const { return folder.getChildFile (name); }

    // Only an unused name at this point; the copy in SetUp creates the folder.
    juce::File folder = juce::File::createTempFile ("artwork");
};
} // namespace

TEST_F (ArtworkFolder, GeneratedSetIsCompleteWithTheRendererRunning)
{
    NevrinArtwork artwork;

    EXPECT_EQ (artwork.folder, folder);
    EXPECT_TRUE (artwork.rendererReady) << artwork.renderer.getLastError();
    EXPECT_TRUE (artwork.complete);
    EXPECT_TRUE (artwork.faceplate.isNull()) << "the plain faceplate is read only without the renderer";
    EXPECT_TRUE (artwork.frames.getFrame (0).isValid());
    EXPECT_TRUE (artwork.signatureOverlay.isValid());
    EXPECT_TRUE (artwork.numberAtlas.isValid());
}

TEST_F (ArtworkFolder, FailedRendererFallsBackToThePlainFaceplate)
{
    // Emptying the shader stops the renderer but leaves faceplate.png intact, so the fallback has
    // an image to read and the set still counts as complete.
    ASSERT_TRUE (file ("liquid_light.glsl").replaceWithText (""));
    NevrinArtwork artwork;

    EXPECT_FALSE (artwork.rendererReady);
    EXPECT_TRUE (artwork.faceplate.isValid());
    EXPECT_TRUE (artwork.complete);
}

TEST_F (ArtworkFolder, MissingPiecesMakeItIncomplete)
{
    struct Case
    {
        const char* missing;
        bool rendererReady;
    };

    const Case cases[] = {
        { "signature_overlay.png", true },
        { "number_atlas.png", true },
        { "dark_matter_fine.nframes", true },
        { "faceplate.png", false }, // neither the renderer nor the plain faceplate
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.missing);
        // The folder is rebuilt for each case, so exactly one file is missing at a time.
        folder.deleteRecursively();
        ASSERT_TRUE (juce::File (NEVRIN_ARTWORK_DIR).copyDirectoryTo (folder));
        ASSERT_TRUE (file (c.missing).deleteFile());

        NevrinArtwork artwork;
        // Three of the cases have a running renderer and are still incomplete, so completeness
        // cannot be derived from the renderer alone.
        EXPECT_FALSE (artwork.complete);
        EXPECT_EQ (artwork.rendererReady, c.rendererReady);
    }
}

// Each damaged image is refused on its own and leaves the artwork incomplete; the rest loads. A
// damaged faceplate stops the renderer, and its plain image is refused as well.
TEST_F (ArtworkFolder, DamagedImagesMakeItIncomplete)
{
    struct Case
    {
        const char* damaged;
        bool rendererReady, overlayLoads, atlasLoads;
    };

    const Case cases[] = {
        { "number_atlas.png", true, true, false },
        { "signature_overlay.png", true, false, true },
        { "faceplate.png", false, true, true },
    };

    auto& slot = getSharedArtworkSlot();

    for (const auto& c : cases)
    {
        for (const auto& damage : allPngDamages())
        {
            SCOPED_TRACE (juce::String (c.damaged) + ", " + damage.what);
            ASSERT_TRUE (damagePngFile (file (c.damaged), damage.damage));

            // This pointer is the sole holder and ends with the loop body, so the next round
            // builds a new artwork. Kept any longer, it would be returned again and the next
            // damage would go unread.
            const auto artwork = slot.getSharedArtwork();
            EXPECT_FALSE (artwork->complete);
            EXPECT_TRUE (artwork->frames.getFrame (0).isValid());
            EXPECT_EQ (artwork->rendererReady, c.rendererReady);
            // Null in every case, for two reasons: with the renderer running the plain image is
            // not read, and without it the image is the damaged file.
            EXPECT_TRUE (artwork->faceplate.isNull());
            EXPECT_EQ (artwork->signatureOverlay.isValid(), c.overlayLoads);
            EXPECT_EQ (artwork->numberAtlas.isValid(), c.atlasLoads);

            // Puts the intact file back, so the next damage starts from a good image and the other
            // cases see only their own.
            ASSERT_TRUE (juce::File (NEVRIN_ARTWORK_DIR).getChildFile (c.damaged).copyFileTo (file (c.damaged)));
        }
    }
}

TEST_F (ArtworkFolder, MissingNamedFolderIsUsedAndNothingLoads)
{
    // Never created, so the test shows that a folder named by the variable is kept even when it
    // does not exist, with no other folder used in its place.
    const auto missing = folder.getSiblingFile ("no-such-artwork-folder");
    useFolder (missing.getFullPathName());
    NevrinArtwork artwork;

    EXPECT_EQ (artwork.folder, missing);
    EXPECT_FALSE (artwork.folder.isDirectory());
    EXPECT_FALSE (artwork.complete);
    EXPECT_FALSE (artwork.rendererReady);
}

TEST_F (ArtworkFolder, EditorsOpenAtOnceShareOneArtwork)
{
    auto& slot = getSharedArtworkSlot();
    auto first = slot.getSharedArtwork();
    ASSERT_TRUE (first->complete);

    // Files removed while an artwork is held are not read again.
    ASSERT_TRUE (file ("signature_overlay.png").deleteFile());
    auto second = slot.getSharedArtwork();
    // Comparing addresses proves that it is the same object; an equal copy would not pass.
    EXPECT_EQ (second.get(), first.get());
    EXPECT_TRUE (second->complete);

    // Once every holder has let go, the next one builds anew from the files.
    first.reset();
    second.reset();
    // The slot itself does not keep the artwork alive. The overlay is still gone, so the
    // incomplete third artwork proves that the files were read again.
    EXPECT_TRUE (slot.artwork.expired());
    auto third = slot.getSharedArtwork();
    EXPECT_FALSE (third->complete);
}

TEST_F (ArtworkFolder, IncompleteArtworkIsSharedLikeAComplete)
{
    const auto overlay = file ("signature_overlay.png");
    // Kept beside the folder, not in it, so the artwork folder truly lacks the overlay. The move
    // back also leaves nothing behind after TearDown.
    const auto kept = folder.getSiblingFile ("kept-overlay.png");
    ASSERT_TRUE (overlay.moveFileTo (kept));

    auto& slot = getSharedArtworkSlot();
    auto first = slot.getSharedArtwork();
    ASSERT_FALSE (first->complete);

    ASSERT_TRUE (kept.moveFileTo (overlay)); // installed while an editor is open
    // While the first holder remains, the slot does not look at the files again, so the restored
    // overlay has no effect yet.
    auto second = slot.getSharedArtwork();
    EXPECT_EQ (second.get(), first.get());
    EXPECT_FALSE (second->complete);
}

TEST_F (ArtworkFolder, TwoThreadsAtOnceGetOneArtwork)
{
    auto& slot = getSharedArtworkSlot();
    // Both pointers outlive the calls, so whichever thread comes second finds the artwork still
    // held, and a second build could only come from a race. The other thread writes a, so it is
    // read only after the join.
    std::shared_ptr<NevrinArtwork> a, b;

    std::thread other ([&] { a = slot.getSharedArtwork(); });
    b = slot.getSharedArtwork();
    other.join();

    EXPECT_EQ (a.get(), b.get());
}
