/*
 * Opens real editors on real processors, without a window, and checks their layout, their painting
 * and the width they keep in the processor's state. The artwork folder comes from an environment
 * variable, so it has to be set before an editor is constructed. Painted results are compared with
 * images drawn here by the same steps. Two tests run a second thread that saves or loads states
 * while editors resize or open. In each test the processor is declared before its editor and so
 * outlives it.
 */
#include "editor/VellEditor.h"

#include "processor/VellParameter.h"
#include "tests/support/DamagedPng.h"
#include "tests/support/HostParameterLog.h"
#include "tests/support/ImageComparison.h"
#include "processor/VellProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

namespace
{
const juce::Colour backgroundColour (0xFF141610);

// Shown when the artwork folder does not exist. The other message is for a folder that exists but
// lacks an image or has a damaged one.
const char* const missingMessage =
    "Veltrane Nevrin artwork is missing.\nPlease run the Veltrane Nevrin installer again.";
const char* const incompleteMessage =
    "Veltrane Nevrin artwork is incomplete.\nPlease run the Veltrane Nevrin installer again.";

// Every test names its artwork folder through the environment: the generated set by default.
class EditorTest : public testing::Test
{
protected:
    void SetUp() override { useArtwork (NEVRIN_ARTWORK_DIR); }
    // Runs after a failed ASSERT as well, so the folder of one test does not carry over into the
    // next.
    void TearDown() override { unsetenv ("VELTRANE_NEVRIN_UI_ASSETS"); }

    static void useArtwork (const juce::String& folder)
    {
        setenv ("VELTRANE_NEVRIN_UI_ASSETS", folder.toRawUTF8(), 1);
    }

    static juce::var storedWidth (VellProcessor& p) { return p.apvts.state.getProperty ("editorWidth"); }

    // The editor's own layer, without its children (the knob and the corner resizer).
    static juce::Image paintEditor (VellEditor& editor)
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paint (g);
        return image;
    }

    // Exactly the background and the centred message, as the editor paints it without artwork.
    static juce::Image messageImage (const VellEditor& editor, const char* message)
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (backgroundColour);
        g.setColour (juce::Colours::white);
        g.setFont (18.0f);
        g.drawFittedText (message, editor.getLocalBounds().reduced (30), juce::Justification::centred, 4, 0.0f);
        return image;
    }
};
} // namespace

TEST_F (EditorTest, OpensAtTheStoredWidth)
{
    struct Case
    {
        const char* what;
        juce::var stored; // void: no property
        juce::Rectangle<int> editor, plate, knob;
    };

    // The stored width is held within 400 to 620, and the height is 1.2 times the width: 900
    // becomes 620 x 744. Text that is no number converts to 0 and so ends at 400; without the
    // property the width is 520. The knob scales with the plate, about 17 % in from the left, 24 %
    // down and 66 % wide: for 520 that is 88, 150 and 343.
    const Case cases[] = {
        { "none stored", {}, { 0, 0, 520, 624 }, { 0, 0, 520, 624 }, { 88, 150, 343, 408 } },
        { "300", 300, { 0, 0, 400, 480 }, { 0, 0, 400, 480 }, { 68, 115, 264, 314 } },
        { "900", 900, { 0, 0, 620, 744 }, { 0, 0, 620, 744 }, { 105, 179, 409, 486 } },
        { "no number", "wide", { 0, 0, 400, 480 }, { 0, 0, 400, 480 }, { 68, 115, 264, 314 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VellProcessor processor;
        // A void case leaves the property out altogether, rather than storing an empty value under
        // its name.
        if (! c.stored.isVoid())
            processor.apvts.state.setProperty ("editorWidth", c.stored, nullptr);

        VellEditor editor (processor);
        EXPECT_EQ (editor.getLocalBounds(), c.editor);
        EXPECT_EQ (editor.plateBounds, c.plate);
        EXPECT_EQ (editor.knob.getBounds(), c.knob);
        EXPECT_EQ (storedWidth (processor), c.stored) << "the constructor stores nothing";
    }
}

TEST_F (EditorTest, ResizeCentresTheLargestPlateAndStoresItsWidth)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> plate, knob;
    };

    // The plate keeps its 5 to 6 shape. In 700 x 600 the height limits it to 500 x 600, with (700
    // - 500) / 2 = 100 px on either side; in 500 x 800 the width limits it, with 100 px above and
    // below. The knob moves with the plate: 100 + 85 = 185 from the left in the first case.
    const Case cases[] = {
        { 700, 600, { 100, 0, 500, 600 }, { 185, 144, 330, 392 } },
        { 500, 800, { 0, 100, 500, 600 }, { 85, 244, 330, 392 } },
        { 600, 720, { 0, 0, 600, 720 }, { 102, 173, 396, 471 } },
    };

    for (const auto& c : cases)
    {
        VellProcessor processor;
        VellEditor editor (processor);
        editor.setSize (c.width, c.height);

        EXPECT_EQ (editor.plateBounds, c.plate) << c.width << " x " << c.height;
        EXPECT_EQ (editor.knob.getBounds(), c.knob) << c.width << " x " << c.height;
        // The plate's width is stored, not the window's: 500 for the window of 700 x 600.
        EXPECT_EQ (storedWidth (processor), juce::var (c.plate.getWidth()));
    }
}

TEST_F (EditorTest, ArtworkMessagesHideTheKnob)
{
    // createTempFile only picks an unused name; the copy below creates the folder.
    const auto incompleteFolder = juce::File::createTempFile ("artwork");
    ASSERT_TRUE (juce::File (NEVRIN_ARTWORK_DIR).copyDirectoryTo (incompleteFolder));
    ASSERT_TRUE (incompleteFolder.getChildFile ("number_atlas.png").deleteFile());

    struct Case
    {
        juce::File folder;
        const char* message;
    };

    const Case cases[] = {
        { incompleteFolder.getSiblingFile ("no-such-artwork"), missingMessage },
        { incompleteFolder, incompleteMessage },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        useArtwork (c.folder.getFullPathName());
        VellProcessor processor;
        VellEditor editor (processor);
        EXPECT_FALSE (editor.knob.isVisible());

        // Nothing but the message is drawn.
        const auto painted = paintEditor (editor);
        EXPECT_EQ (painted.getPixelAt (0, 0), backgroundColour);
        EXPECT_EQ (painted.getPixelAt (editor.getWidth() - 1, editor.getHeight() - 1), backgroundColour);
        EXPECT_TRUE (sameImages (painted, messageImage (editor, c.message)));
    }

    incompleteFolder.deleteRecursively();
}

// Whichever image is damaged, and however, the editor opens with the message for incomplete
// artwork and without its knob.
TEST_F (EditorTest, DamagedImagesShowTheIncompleteMessage)
{
    const juce::File generated (NEVRIN_ARTWORK_DIR);
    const auto folder = juce::File::createTempFile ("artwork");
    ASSERT_TRUE (generated.copyDirectoryTo (folder));
    useArtwork (folder.getFullPathName());

    for (const auto* name : { "number_atlas.png", "signature_overlay.png", "faceplate.png" })
    {
        for (const auto& damage : allPngDamages())
        {
            SCOPED_TRACE (juce::String (name) + ", " + damage.what);
            const auto file = folder.getChildFile (name);
            ASSERT_TRUE (damagePngFile (file, damage.damage));

            {
                // The inner block closes the editor before the good image is copied back, so no
                // editor of this test still holds the artwork when the next damaged file is to be
                // loaded.
                VellProcessor processor;
                VellEditor editor (processor);
                EXPECT_FALSE (editor.knob.isVisible());
                EXPECT_TRUE (sameImages (paintEditor (editor), messageImage (editor, incompleteMessage)));
            }

            ASSERT_TRUE (generated.getChildFile (name).copyFileTo (file));
        }
    }

    folder.deleteRecursively();
}

TEST_F (EditorTest, FaceplateFollowsTheKnob)
{
    VellProcessor processor;
    VellEditor editor (processor);
    // The expected pictures are made with this artwork's own renderer and overlay, so the test
    // stops here if either is not ready.
    ASSERT_TRUE (editor.artwork->complete);
    ASSERT_TRUE (editor.artwork->rendererReady);
    EXPECT_TRUE (editor.knob.isVisible());

    // The editor's own layer: the rendered faceplate for the knob's frame, then the overlay.
    const auto ownLayer = [&editor] { return paintEditor (editor); };

    const auto expectedLayer = [&editor] (int frame)
    {
        juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (backgroundColour);
        // The comparison is pixel by pixel, so the resampling quality, the target rectangle and
        // the order, overlay over faceplate, have to match what the editor does when it paints.
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        const auto target = editor.plateBounds.toFloat();
        g.drawImage (editor.artwork->renderer.renderFrame (frame), target, juce::RectanglePlacement::stretchToFit);
        g.drawImage (editor.artwork->signatureOverlay, target, juce::RectanglePlacement::stretchToFit);
        return image;
    };

    // No message loop runs between setting the value and painting, so the new frame must not
    // depend on a queued callback.
    editor.knob.setValue (0.0);
    const auto atZero = ownLayer();
    EXPECT_TRUE (sameImages (atZero, expectedLayer (0)));

    editor.knob.setValue (127.0);
    const auto atFull = ownLayer();
    EXPECT_TRUE (sameImages (atFull, expectedLayer (127)));
    EXPECT_FALSE (sameImages (atZero, atFull));

    // A host change of the parameter moves the knob, and with it the faceplate.
    processor.apvts.getParameter ("vell")->setValueNotifyingHost (0.5f);
    // 0.5 x 127 is exactly 63.5, between two frames. The expected frame therefore comes from
    // frameIndexForProportion instead of a rounding rule repeated here.
    EXPECT_EQ (editor.knob.getValue(), 63.5);
    EXPECT_TRUE (sameImages (ownLayer(), expectedLayer (frameIndexForProportion (0.5f))));
}

TEST_F (EditorTest, TwoEditorsShareOneArtworkWithTheirOwnSizes)
{
    VellProcessor first, second;
    second.apvts.state.setProperty ("editorWidth", 600, nullptr);

    VellEditor a (first);
    VellEditor b (second);

    // Same object, not just equal content; the widths still come from each editor's own processor.
    EXPECT_EQ (a.artwork.get(), b.artwork.get());
    EXPECT_EQ (a.getWidth(), 520);
    EXPECT_EQ (b.getWidth(), 600);
}

TEST_F (EditorTest, SavedStatesNeverHoldAHalfWrittenWidth)
{
    VellProcessor processor;
    VellEditor editor (processor);
    // The default width of 520 is left out on purpose of the check: opening the editor stores
    // nothing, so a saved 520 would be an error. The set is sorted, so the index i % 4 runs
    // through 400, 450, 500 and 620.
    const std::set<int> widths { 400, 450, 500, 620 };

    std::atomic<bool> done { false };
    std::atomic<int> checked { 0 };
    std::atomic<bool> allGood { true };

    std::thread saver ([&]
    {
        while (! done)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
            // A state saved before the first resize has no width yet, which is fine. Unreadable
            // data, another tag or a width that was not set below is not.
            const bool good = xml != nullptr && xml->hasTagName ("VellState")
                              && (! xml->hasAttribute ("editorWidth")
                                  || widths.count (xml->getIntAttribute ("editorWidth")) == 1);
            if (! good)
                allGood = false;
            ++checked;
        }
    });

    for (int i = 0; i < 400; ++i)
    {
        const int w = *std::next (widths.begin(), i % 4);
        // With the height at 1.2 times the width the plate fills the editor, so the stored width
        // is exactly w: 450 x 540 stores 450.
        editor.setSize (w, juce::roundToInt ((float) w * 1.2f));
    }

    // The resizing may be over before the other thread has saved much, so at least 50 saves are
    // awaited. Bad saves are counted too, so a failure cannot make this wait endless.
    while (checked < 50)
        std::this_thread::yield();

    // Has to come before join, which would otherwise wait for a loop that does not end.
    done = true;
    saver.join();
    EXPECT_TRUE (allGood);
    // The last pass has i = 399, and 399 % 4 = 3 picks 620.
    EXPECT_EQ (storedWidth (processor), juce::var (620));
}

TEST_F (EditorTest, EditorsOpenWhileAHostLoadsStates)
{
    // These lie within the editor's limits of 400 to 620, so an editor opens at exactly the width
    // it reads.
    const int widths[] = { 400, 450, 500, 620 };
    VellProcessor source;
    std::vector<juce::MemoryBlock> states;

    for (const int w : widths)
    {
        source.storeEditorWidth (w);
        states.emplace_back();
        source.getStateInformation (states.back());
    }

    VellProcessor processor;
    // Loaded before any editor opens, so the default of 520 cannot turn up among the widths.
    processor.setStateInformation (states[0].getData(), (int) states[0].getSize());
    // Stays open to the end, so the artwork that editors share remains in use while the 200
    // short-lived ones come and go.
    const VellEditor holdingTheArtwork (processor);

    std::atomic<bool> done { false };
    std::thread loader ([&]
    {
        for (size_t i = 0; ! done; ++i)
            processor.setStateInformation (states[i % 4].getData(), (int) states[i % 4].getSize());
    });

    std::set<int> opened;

    for (int i = 0; i < 200; ++i)
        opened.insert (VellEditor (processor).getWidth());

    done = true;
    loader.join();

    // Which of the four widths turn up depends on timing, so the test asks only that no other one
    // does.
    for (const int w : opened)
        EXPECT_NE (std::find (std::begin (widths), std::end (widths), w), std::end (widths)) << w;
}

TEST_F (EditorTest, ClosingMidDragReleasesTheParameter)
{
    VellProcessor processor;
    auto& vell = *processor.apvts.getParameter ("vell");
    HostParameterLog log (vell);

    {
        VellEditor editor (processor);
        const auto now = juce::Time::getCurrentTime();
        // The dial is the square at the top of the knob, as wide as the knob. With 343 x 408 its
        // centre is (171.5, 171.5), whereas the centre of the whole knob would be lower.
        const auto centre = editor.knob.getLocalBounds().toFloat().withHeight ((float) editor.knob.getWidth()).getCentre();
        const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), centre,
                                      juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                      juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                      juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                      &editor.knob, &editor.knob, now, centre, now, 1, false);
        editor.knob.mouseDown (press);
        ASSERT_EQ (log.sequence(), "touch");
    }

    // The end of the gesture reaches the host only while the knob is still bound to the parameter,
    // so the editor's order of destruction matters here.
    EXPECT_EQ (log.sequence(), "touch release") << "the host is not left with an open gesture";
}
