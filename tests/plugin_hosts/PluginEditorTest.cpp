#include "HostWindow.h"
#include "HostedBundle.h"
#include "ScreenReader.h"

#include "tests/support/DamagedPng.h"
#include "tests/support/ImageComparison.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

// The plug-in's editor in the framework's own VST3 and LV2 hosts, in a real window on an X
// server (ctest runs these under Xvfb): it opens at its size with the artwork of its own bundle,
// and closes cleanly. The editor lives in the plug-in's copy of the framework, in a window of its
// own embedded in the host's, so the tests look at it from the outside: at the pixels the X
// server shows.

namespace
{
class XlibEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { prepareXlibForHosting(); }
};

// Registered before main runs, so it is set up before the framework's initialiser.
auto* const xlibEnvironment = ::testing::AddGlobalTestEnvironment (new XlibEnvironment());

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The editor with a fresh state, and the knob with its readout within it.
constexpr int freshWidth = 520;
constexpr int freshHeight = 624;
const juce::Rectangle<int> knobArea { 88, 150, 343, 408 };

const juce::Colour backgroundColour (0xFF141610);

const char* const missingMessage =
    "Veltrane Nevrin artwork is missing.\nPlease run the Veltrane Nevrin installer again.";
const char* const incompleteMessage =
    "Veltrane Nevrin artwork is incomplete.\nPlease run the Veltrane Nevrin installer again.";

// The framework's corner resizer, in the editor's lower right corner.
const juce::Rectangle<int> resizerCorner { freshWidth - 18, freshHeight - 18, 18, 18 };

// The editor normally shows within a tenth of a second of opening; a slow machine gets longer.
constexpr int paintTimeoutMs = 30000;
constexpr int loopStepMs = 20;

// Long enough for the callbacks that closing leaves queued to run.
constexpr int closingMs = 200;

juce::File artworkFolderIn (BundleFormat format, const juce::File& location)
{
    if (format == BundleFormat::vst3)
        return location.getChildFile ("Contents/Resources/Artwork-v2");

    const auto bundles = location.findChildFiles (juce::File::findDirectories, false, "*.lv2");
    return bundles.isEmpty() ? juce::File() : bundles.getFirst().getChildFile ("Artwork-v2");
}

/** The faceplate image in the artwork of the built bundle of that format. */
juce::Image builtFaceplate (BundleFormat format)
{
    const auto folder = artworkFolderIn (format, HostedBundle::builtLocation (format));
    return juce::ImageFileFormat::loadFrom (folder.getChildFile ("faceplate.png"));
}

bool hasSize (const juce::Image& image, int width, int height)
{
    return image.getWidth() == width && image.getHeight() == height;
}

/** The share of the faceplate's bright marks outside the knob (its title, scale ticks and screws)
    that the capture shows bright in their places; 0 when the capture is not of the fresh size.
    The editor renders the faceplate anew, lit by the knob, with the signature over it, so only
    what stands out of the dark plate is compared. */
float shareOfPlateMarksShown (const juce::Image& capture, const juce::Image& faceplate)
{
    if (! hasSize (capture, freshWidth, freshHeight) || ! faceplate.isValid())
        return 0.0f;

    const auto plate = faceplate.rescaled (freshWidth, freshHeight, juce::Graphics::highResamplingQuality);
    int marks = 0;
    int shown = 0;

    for (int y = 0; y < freshHeight; ++y)
    {
        for (int x = 0; x < freshWidth; ++x)
        {
            if (knobArea.contains (x, y) || plate.getPixelAt (x, y).getBrightness() < 0.5f)
                continue;

            ++marks;
            shown += capture.getPixelAt (x, y).getBrightness() >= 0.3f ? 1 : 0;
        }
    }

    return marks > 0 ? static_cast<float> (shown) / static_cast<float> (marks) : 0.0f;
}

/** True when the capture is the editor's message for missing artwork: the background colour all
    over but for white text in a band across the middle (and the corner resizer's ink lines in the
    framework's 18 x 18 corner). */
bool showsOnlyAMessage (const juce::Image& capture)
{
    if (! hasSize (capture, freshWidth, freshHeight))
        return false;

    const auto messageBand = juce::Rectangle<int> (0, freshHeight / 2 - 60, freshWidth, 120);
    int white = 0;

    for (int y = 0; y < freshHeight; ++y)
    {
        for (int x = 0; x < freshWidth; ++x)
        {
            const auto pixel = capture.getPixelAt (x, y);

            if (! messageBand.contains (x, y) && ! resizerCorner.contains (x, y) && pixel != backgroundColour)
                return false;

            white += pixel == juce::Colours::white ? 1 : 0;
        }
    }

    return white > 0;
}

/** True when the capture shows that message as the editor paints it without its artwork (text
    drawn by the test's own copy of the framework, as the plug-in's copy draws it), every pixel
    alike but for the corner resizer's. */
bool showsTheMessage (const juce::Image& capture, const char* message)
{
    if (! hasSize (capture, freshWidth, freshHeight))
        return false;

    juce::Image expected (juce::Image::RGB, freshWidth, freshHeight, false);
    {
        juce::Graphics g (expected);
        g.fillAll (backgroundColour);
        g.setColour (juce::Colours::white);
        g.setFont (18.0f);
        g.drawFittedText (message, expected.getBounds().reduced (30), juce::Justification::centred, 4, 0.0f);
    }

    for (int y = 0; y < freshHeight; ++y)
        for (int x = 0; x < freshWidth; ++x)
            if (! resizerCorner.contains (x, y) && capture.getPixelAt (x, y) != expected.getPixelAt (x, y))
                return false;

    return true;
}

/** A new folder in the temporary folder, deleted with all it holds. */
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    const juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getNonexistentChildFile ("nevrin-editor", {}, false);
};

/** One plug-in window, as a host opens it: an instance of a bundle's plug-in, its editor and the
    window that shows it. */
class HostedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (screen.isConnected()) << "these tests need an X server: ctest runs them under xvfb-run";

        // The plug-in's editor finds its artwork inside its bundle, unless this names a folder.
        unsetenv ("VELTRANE_NEVRIN_UI_ASSETS");
        takeUnexpectedXErrors();
    }

    void open (HostedBundle& bundle)
    {
        juce::String error;
        instance = bundle.createInstance (sampleRate, blockSize, error);
        ASSERT_NE (instance, nullptr) << error;
        ASSERT_TRUE (instance->hasEditor());

        editor.reset (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        window = std::make_unique<HostWindow> (*editor);
    }

    /** Runs the message loop until a capture of the window passes the test, or until the timeout;
        returns the last capture. */
    juce::Image waitForPicture (const std::function<bool (const juce::Image&)>& isComplete)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (paintTimeoutMs);
        juce::Image capture;

        while (juce::Time::getMillisecondCounter() < deadline)
        {
            runMessageLoop (loopStepMs);
            capture = screen.capture (*window);

            if (isComplete (capture))
                break;
        }

        return capture;
    }

    /** Closes the window as a host does, the editor first, then releases the instance, with the
        message loop running in between: nothing may crash, the plug-in's window must go with the
        editor, and no X request may have failed on the way. */
    void closeAndRelease()
    {
        editor.reset();
        runMessageLoop (closingMs);
        EXPECT_TRUE (screen.embeddedWindows (*window).isEmpty()) << "the plug-in's window outlives its editor";
        EXPECT_EQ (instance->getActiveEditor(), nullptr);

        window.reset();
        instance.reset();
        runMessageLoop (closingMs);
        EXPECT_EQ (takeUnexpectedXErrors().joinIntoString ("\n"), "");
    }

    /** Runs the message loop until the window shows the same picture three times in a row. */
    juce::Image waitForStillPicture (juce::Image capture)
    {
        int unchanged = 0;

        waitForPicture ([&] (const auto& image)
        {
            unchanged = sameImages (image, capture) ? unchanged + 1 : 0;
            capture = image;
            return unchanged >= 3;
        });

        return capture;
    }

    /** A copy of the built bundle in the scratch folder, in the form HostedBundle takes. */
    static juce::File copyBuiltBundle (BundleFormat format, const ScratchFolder& scratch)
    {
        const auto built = HostedBundle::builtLocation (format);
        const auto copy = scratch.folder.getChildFile (built.getFileName());
        EXPECT_TRUE (built.copyDirectoryTo (copy));
        return copy;
    }

    ScreenReader screen;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
};

class PluginEditorInHost : public HostedEditor,
                           public ::testing::WithParamInterface<BundleFormat>
{
};

class EditorPicture : public HostedEditor
{
};
} // namespace

TEST_P (PluginEditorInHost, OpensWithTheArtworkOfItsBundleAndClosesCleanly)
{
    HostedBundle bundle (GetParam());
    const auto faceplate = builtFaceplate (GetParam());
    ASSERT_TRUE (faceplate.isValid());

    open (bundle);
    ASSERT_NE (window, nullptr);

    const auto capture = waitForPicture ([&] (const auto& image) { return shareOfPlateMarksShown (image, faceplate) > 0.95f; });

    // The host's editor takes the size of the plug-in's, the window that of the host's editor.
    EXPECT_EQ (editor->getWidth(), freshWidth);
    EXPECT_EQ (editor->getHeight(), freshHeight);
    EXPECT_TRUE (hasSize (capture, freshWidth, freshHeight));

    // The host embeds a window of the plug-in's own, at the editor's size (beside the framework's
    // 1 x 1 helper windows).
    const auto embedded = screen.embeddedWindows (*window);
    EXPECT_TRUE (embedded.contains ({ 0, 0, freshWidth, freshHeight }));

    for (const auto& bounds : embedded)
    {
        if (bounds.getWidth() <= 1 && bounds.getHeight() <= 1)
            continue;

        EXPECT_EQ (bounds, juce::Rectangle<int> (0, 0, freshWidth, freshHeight));
    }

    // The faceplate from the bundle's artwork, not the background with a message.
    EXPECT_GT (shareOfPlateMarksShown (capture, faceplate), 0.95f);
    EXPECT_FALSE (showsOnlyAMessage (capture));

    closeAndRelease();
}

// A copy of the bundle without its artwork folder, elsewhere: the editor finds no artwork, so the
// faceplate of the test above came from the bundle and from no other place the editor looks.
TEST_P (PluginEditorInHost, ShowsTheMissingArtworkMessageFromABundleWithoutIt)
{
    const ScratchFolder scratch;
    const auto copy = copyBuiltBundle (GetParam(), scratch);
    ASSERT_TRUE (artworkFolderIn (GetParam(), copy).deleteRecursively());
    ASSERT_FALSE (artworkFolderIn (GetParam(), copy).exists());

    HostedBundle bundle (GetParam(), copy);
    open (bundle);
    ASSERT_NE (window, nullptr);

    const auto capture = waitForPicture (showsOnlyAMessage);
    EXPECT_TRUE (showsOnlyAMessage (capture));
    EXPECT_TRUE (showsTheMessage (capture, missingMessage));

    closeAndRelease();
}

// A copy of the bundle whose number atlas is cut to half its size: the editor opens with the
// message for incomplete artwork, and the host lives on.
TEST_P (PluginEditorInHost, ShowsTheIncompleteArtworkMessageFromABundleWithADamagedAtlas)
{
    const ScratchFolder scratch;
    const auto copy = copyBuiltBundle (GetParam(), scratch);
    const auto atlas = artworkFolderIn (GetParam(), copy).getChildFile ("number_atlas.png");
    ASSERT_TRUE (damagePngFile (atlas, PngDamage::cutToHalf));

    HostedBundle bundle (GetParam(), copy);
    open (bundle);
    ASSERT_NE (window, nullptr);

    const auto capture = waitForPicture ([] (const auto& image) { return showsTheMessage (image, incompleteMessage); });
    EXPECT_TRUE (showsTheMessage (capture, incompleteMessage));

    closeAndRelease();
}

INSTANTIATE_TEST_SUITE_P (Bundles, PluginEditorInHost, ::testing::Values (BundleFormat::vst3, BundleFormat::lv2),
                          [] (const auto& test) { return nameOf (test.param).toStdString(); });

// Not one of the tests: scripts/editor_picture.sh runs it to draw the README's picture of the
// plug-in window, docs/editor.png. The VST3 editor, opened as above with vell at 60 % and resized
// by the host to NEVRIN_EDITOR_PICTURE_WIDTH (400 to 620, default 520; the height follows at
// 5:6), is saved as the PNG file NEVRIN_EDITOR_PICTURE names.
TEST_F (EditorPicture, DISABLED_OfTheVst3EditorAtSixtyPercent)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("NEVRIN_EDITOR_PICTURE", {});
    ASSERT_TRUE (path.isNotEmpty()) << "NEVRIN_EDITOR_PICTURE names the PNG file to write";
    const auto width = juce::SystemStats::getEnvironmentVariable ("NEVRIN_EDITOR_PICTURE_WIDTH", "520").getIntValue();
    const auto height = juce::roundToInt (static_cast<float> (width) * 1.2f);

    HostedBundle bundle (BundleFormat::vst3);
    const auto faceplate = builtFaceplate (BundleFormat::vst3);
    open (bundle);
    ASSERT_NE (window, nullptr);

    auto capture = waitForPicture ([&] (const auto& image) { return shareOfPlateMarksShown (image, faceplate) > 0.95f; });
    const auto atZero = waitForStillPicture (capture);

    auto* vell = findParameter (*instance, "Vell");
    ASSERT_NE (vell, nullptr);
    vell->setValue (0.6f);
    editor->setSize (width, height);

    // The knob turns and the faceplate follows, and the window takes its new size.
    capture = waitForPicture ([&] (const auto& image) { return hasSize (image, width, height) && ! sameImages (image, atZero); });
    capture = waitForStillPicture (capture);
    ASSERT_TRUE (hasSize (capture, width, height));

    const juce::File file (path);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk()) << path;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (capture, stream));

    closeAndRelease();
}
