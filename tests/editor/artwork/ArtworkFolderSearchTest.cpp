/*
 * Checks which folder chooseArtworkFolder picks, using empty files in a scratch tree that is
 * created before each test and deleted after it. A folder named by the environment is taken
 * unconditionally; otherwise the candidates are the bundle's resources, the plug-in's own folder,
 * a user folder and a machine-wide one. The first that holds the frame file is chosen, and if none
 * does, the first candidate is returned.
 */
#include "editor/artwork/NevrinArtwork.h"

#include <gtest/gtest.h>

namespace
{
// A scratch tree: paths are given relative to its root.
class FolderSearch : public testing::Test
{
protected:
    juce::File path (const juce::String& relative) const { return root.getChildFile (relative); }

    void makeFrameFile (const juce::String& folder) const
    {
        // create also makes the parent folders. The file stays empty, as the search depends on its
        // presence and not on its content.
        ASSERT_TRUE (path (folder).getChildFile ("dark_matter_fine.nframes").create());
    }

    juce::File choose (const juce::String& pluginFile, const juce::String& environment = {}) const
    {
        return chooseArtworkFolder (environment, path (pluginFile), path ("user"), path ("common"));
    }

    juce::TemporaryFile scratch;
    // Initialised from scratch, so it must be declared after it. The temporary file only supplies
    // an unused name, which SetUp turns into a folder.
    juce::File root = scratch.getFile();

    void SetUp() override { ASSERT_TRUE (root.createDirectory()); }
    void TearDown() override { root.deleteRecursively(); }
};
} // namespace

TEST_F (FolderSearch, EnvironmentVariableWinsAsItStands)
{
    makeFrameFile ("b.vst3/Contents/Resources/Artwork-v2");
    const auto missing = path ("nowhere/Artwork");

    EXPECT_EQ (choose ("b.vst3/Contents/x86_64-linux/p.so", missing.getFullPathName()), missing);
    EXPECT_FALSE (missing.isDirectory());
}

TEST_F (FolderSearch, EmptyEnvironmentVariableIsIgnored)
{
    makeFrameFile ("b.vst3/Contents/Resources/Artwork-v2");
    EXPECT_EQ (choose ("b.vst3/Contents/x86_64-linux/p.so", ""), path ("b.vst3/Contents/Resources/Artwork-v2"));
}

TEST_F (FolderSearch, BundleFolderUpToThreeLevels)
{
    struct Case
    {
        const char* pluginFile;
        const char* expected; // the first candidate, with no frame file anywhere
    };

    // The plug-in files are never created; the search works on their paths alone. "Contents"
    // matches in any of these spellings, and the result keeps the one in the path. From
    // a/contents/x/y/p.so it is the third folder up, the furthest that counts.
    const Case cases[] = {
        { "a/Contents/p.so", "a/Contents/Resources/Artwork-v2" },
        { "a/Contents/x/p.so", "a/Contents/Resources/Artwork-v2" },
        { "a/CONTENTS/x/p.so", "a/CONTENTS/Resources/Artwork-v2" },
        { "a/contents/x/y/p.so", "a/contents/Resources/Artwork-v2" },
        { "a/Contents/x/y/z/p.so", "a/Contents/x/y/z/Artwork-v2" }, // four up: not looked at
        { "a/b/p.so", "a/b/Artwork-v2" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (choose (c.pluginFile), path (c.expected)) << c.pluginFile;
}

TEST_F (FolderSearch, FirstCandidateHoldingTheFrameFile)
{
    struct Case
    {
        const char* what;
        const char* frameFolder;
        const char* expected;
    };

    const Case cases[] = {
        { "beside the plug-in", "b.vst3/Contents/x/Artwork-v2", "b.vst3/Contents/x/Artwork-v2" },
        { "user folder", "user/Veltrane/Nevrin/Artwork-v2", "user/Veltrane/Nevrin/Artwork-v2" },
        { "machine-wide only", "common/Veltrane/Nevrin/Artwork-v2", "common/Veltrane/Nevrin/Artwork-v2" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Empties the tree, since a frame file left by the case before would still be a candidate.
        root.deleteRecursively();
        root.createDirectory();

        // The bundle folder holds every other file, but not the frame file.
        const auto bundle = path ("b.vst3/Contents/Resources/Artwork-v2");
        for (auto* name : { "faceplate.png", "signature_overlay.png", "number_atlas.png", "liquid_light.glsl" })
            ASSERT_TRUE (bundle.getChildFile (name).create());

        makeFrameFile (c.frameFolder);
        EXPECT_EQ (choose ("b.vst3/Contents/x/p.so"), path (c.expected));
    }
}

TEST_F (FolderSearch, FolderNamedLikeTheFrameFileIsPassedOver)
{
    ASSERT_TRUE (path ("b.vst3/Contents/Resources/Artwork-v2/dark_matter_fine.nframes").createDirectory());
    makeFrameFile ("common/Veltrane/Nevrin/Artwork-v2");
    EXPECT_EQ (choose ("b.vst3/Contents/x/p.so"), path ("common/Veltrane/Nevrin/Artwork-v2"));
}
