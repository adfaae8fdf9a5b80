/*
 * Checks FrameStack against .nframes files that are built in memory, damaged in chosen ways,
 * written to a temporary file and loaded from there. The good frames are solid images whose colour
 * encodes their number, so two corner pixels are enough to tell which frame came back. They are
 * encoded once and shared by the tests through a const reference, so a test that alters frames
 * works on its own copy. Each test loads a stack before it asks for frames, and the later tests
 * cover index clamping, the eviction order of the cache, premultiplied pixels and calls from two
 * threads.
 */
#include "editor/artwork/FrameStack.h"

#include "tests/support/FrameStackFile.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <thread>

namespace
{
constexpr int size = 1024;
constexpr int count = 128;

struct Bgra
{
    uint8_t b, g, r, a;
};

// A pixel's four bytes in memory order, as numbers that a failed expectation prints readably.
using PixelBytes = std::array<int, 4>;

PixelBytes bytesOf (Bgra p)
{
    return { p.b, p.g, p.r, p.a };
}

// A distinct opaque colour for every frame, so a returned image tells which frame it is.
Bgra frameColour (int frame)
{
    // Blue alone separates the frames, since the numbers 0 to 127 fit a byte. Red wraps: frame 93
    // gives 93 * 37 = 3441, stored as 113, so its bytes are 93, 162, 113, 255. Alpha is 255 so
    // that premultiplying leaves the colours as written here.
    return { static_cast<uint8_t> (frame), static_cast<uint8_t> (255 - frame), static_cast<uint8_t> (frame * 37), 255 };
}

juce::MemoryBlock encode (const std::vector<Bgra>& pixels, int width, int height)
{
    // The cast relies on Bgra being four single bytes without padding, which makes a row exactly
    // width * 4 bytes long.
    return encodeLosslessBgra (reinterpret_cast<const uint8_t*> (pixels.data()), width, height, width * 4);
}

juce::MemoryBlock solidFrame (Bgra colour, int width = size, int height = size)
{
    return encode (std::vector<Bgra> ((size_t) (width * height), colour), width, height);
}

// The 128 frames of a good stack, encoded once for all tests.
const std::vector<juce::MemoryBlock>& goodFrames()
{
    // The static local runs its initialiser once, at the first call, even when threads race to it.
    static const auto frames = []
    {
        std::vector<juce::MemoryBlock> result;

        for (int i = 0; i < count; ++i)
            result.push_back (solidFrame (frameColour (i)));

        return result;
    }();

    return frames;
}

void putUint32 (juce::MemoryBlock& bytes, size_t at, uint32_t value)
{
    putLittleEndian (bytes, at, value, 4);
}

// Entries are 8 bytes each and start at byte 24, so entry 4 is read from byte 56.
uint64_t offsetEntry (const juce::MemoryBlock& bytes, int entry)
{
    return juce::ByteOrder::littleEndianInt64 (static_cast<const char*> (bytes.getData()) + 24 + 8 * entry);
}

void putOffsetEntry (juce::MemoryBlock& bytes, int entry, uint64_t value)
{
    putLittleEndian (bytes, 24 + 8 * (size_t) entry, value, 8);
}

// The 8-byte entries from byte 24 put entry 127 at byte 1040, and 1056 leaves room for one entry
// more before the first frame. A larger first offset leaves a gap.
juce::MemoryBlock stackFile (const std::vector<juce::MemoryBlock>& frames = goodFrames(), uint64_t firstOffset = 1056)
{
    return makeFrameStackFile (frames, firstOffset);
}

// A stack file on disk, removed again when the test ends.
struct StackOnDisk
{
    explicit StackOnDisk (const juce::MemoryBlock& bytes)
    {
        // An empty block needs its own branch: replaceWithData deletes the file when given no
        // bytes, and the case would then test a missing file instead of an empty one.
        if (bytes.isEmpty())
            file.getFile().create();
        else
            file.getFile().replaceWithData (bytes.getData(), bytes.getSize());
    }

    // Tests declare the StackOnDisk before the FrameStack, so the stack is destroyed first and no
    // longer uses the file when it is deleted.
    juce::TemporaryFile file { ".nframes" };
};

PixelBytes pixelAt (const juce::Image& image, int x, int y)
{
    // The image must have four bytes per pixel. In an ARGB image on a little-endian machine they
    // lie in the order blue, green, red, alpha, which matches bytesOf.
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::readOnly);
    const auto* p = bitmap.getPixelPointer (x, y);
    return { p[0], p[1], p[2], p[3] };
}

// The image is frame `frame` of the good stack: full size, its colour in two corners.
void expectFrame (const juce::Image& image, int frame)
{
    // A failed assertion leaves only this helper, not the calling test; it keeps the pixel reads
    // below from touching a null image.
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (image.getWidth(), size);
    EXPECT_EQ (image.getHeight(), size);

    EXPECT_EQ (pixelAt (image, 0, 0), bytesOf (frameColour (frame))) << "frame " << frame;
    EXPECT_EQ (pixelAt (image, size - 1, size - 1), bytesOf (frameColour (frame))) << "frame " << frame;
}

struct LoadCase
{
    const char* name;
    // A function, so that each large file is built only when its case runs and is freed before the
    // next one.
    std::function<juce::MemoryBlock()> bytes;
    bool loads;
};

juce::MemoryBlock damaged (std::function<void (juce::MemoryBlock&)> damage)
{
    // Every case starts from a fresh good file, so damage never carries over from one case to
    // another.
    auto bytes = stackFile();
    damage (bytes);
    return bytes;
}
} // namespace

TEST (FrameStack, LoadChecksTheWholeFile)
{
    // Most cases change one thing in a good file, so the check for that thing has to catch it.
    // Byte 7 belongs to the magic, and the 32-bit fields at 12, 16 and 20 are the height, the
    // frame count and the version. First offset 1055 is one byte too low, inside the table, yet
    // still in ascending order.
    const std::vector<LoadCase> cases {
        { "good file", [] { return stackFile(); }, true },
        { "empty", [] { return juce::MemoryBlock(); }, false },
        { "under 32 bytes", [] { return damaged ([] (auto& b) { b.setSize (31); }); }, false },
        { "header only, 1055 bytes", [] { return damaged ([] (auto& b) { b.setSize (1055); }); }, false },
        { "wrong magic", [] { return damaged ([] (auto& b) { b[7] = '2'; }); }, false },
        { "1024 x 512", [] { return damaged ([] (auto& b) { putUint32 (b, 12, 512); }); }, false },
        { "127 frames", [] { return damaged ([] (auto& b) { putUint32 (b, 16, 127); }); }, false },
        { "version 2", [] { return damaged ([] (auto& b) { putUint32 (b, 20, 2); }); }, false },
        { "first offset 1055", [] { return damaged ([] (auto& b) { putOffsetEntry (b, 0, 1055); }); }, false },
        { "first offset 1100, gap never read", [] { return stackFile (goodFrames(), 1100); }, true },
        { "two equal offsets", [] { return damaged ([] (auto& b) { putOffsetEntry (b, 5, offsetEntry (b, 4)); }); },
          false },
        { "offset beyond the file",
          [] { return damaged ([] (auto& b) { putOffsetEntry (b, 127, (uint64_t) b.getSize() + 1); }); }, false },
        { "one byte after the last frame", [] { return damaged ([] (auto& b) { b.append ("x", 1); }); }, false },
        { "a frame of 1024 x 1023",
          []
          {
              // The stack is built around the short frame, so its offsets fit and the frame itself
              // is intact. Only a look at that frame's own height can refuse the file.
              auto frames = goodFrames();
              frames[77] = solidFrame (frameColour (77), size, size - 1);
              return stackFile (frames);
          },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const StackOnDisk disk (c.bytes());
        FrameStack stack;

        EXPECT_EQ (stack.load (disk.file.getFile()), c.loads);

        if (c.loads)
        {
            expectFrame (stack.getFrame (0), 0);
            expectFrame (stack.getFrame (93), 93);
        }
        else
        {
            // A refused file must leave nothing to serve, neither the first frame nor one further
            // in.
            EXPECT_FALSE (stack.getFrame (0).isValid());
            EXPECT_FALSE (stack.getFrame (64).isValid());
        }
    }
}

TEST (FrameStack, MissingOrUnmappableFileLoadsNothing)
{
    // createTempFile only picks an unused name, so the folder has to be made. It then serves as a
    // path that exists but cannot be mapped as a file.
    const auto folder = juce::File::createTempFile ("folder");
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& file : { folder.getChildFile ("missing.nframes"), folder })
    {
        SCOPED_TRACE (file.getFullPathName());
        FrameStack stack;
        EXPECT_FALSE (stack.load (file));
        EXPECT_FALSE (stack.getFrame (0).isValid());
    }

    folder.deleteRecursively();
}

TEST (FrameStack, DamagedFirstFrameFailsLoadButOthersAreServed)
{
    // Keep frame 0's headers (so the load-time check passes) but cut the bitstream short.
    auto frames = goodFrames();
    auto& first = frames[0];
    constexpr size_t headersOnly = 26; // RIFF (12), chunk header (8), lossless header (5), one more byte
    first.setSize (headersOnly);
    // Both RIFF sizes are set to match the cut: 26 - 8 = 18 for the file and 26 - 20 = 6 for the
    // chunk. Sizes left at their old values would point past the end of the frame. Six is even, so
    // the chunk needs no padding byte.
    putUint32 (first, 4, (uint32_t) headersOnly - 8);
    putUint32 (first, 16, (uint32_t) headersOnly - 20);

    const StackOnDisk disk (stackFile (frames));
    FrameStack stack;

    // The false result reports frame 0 only; the file stays open, as frame 5 shows.
    EXPECT_FALSE (stack.load (disk.file.getFile()));
    EXPECT_FALSE (stack.getFrame (0).isValid());
    expectFrame (stack.getFrame (5), 5);
}

TEST (FrameStack, IndexIsClamped)
{
    const StackOnDisk disk (stackFile());
    FrameStack stack;
    ASSERT_TRUE (stack.load (disk.file.getFile()));

    expectFrame (stack.getFrame (-3), 0);
    expectFrame (stack.getFrame (500), 127);
    // Images compare equal only when they share the same pixel data, so this tells one cache entry
    // from two decodes of the same frame.
    EXPECT_EQ (stack.getFrame (127), stack.getFrame (500)) << "both from one cache entry";
}

// A returned image shares its pixels with its cache entry, so an equal image is a hit and a
// different one a fresh decode.
TEST (FrameStack, CacheDropsTheLeastRecentlyUsedFrame)
{
    const StackOnDisk disk (stackFile());

    // The two runs differ by a single hit. Without it frame 0 is the oldest and gives way to frame
    // 8; with it frame 0 becomes recent and frame 1 gives way. A cache that dropped entries in
    // order of arrival would fail the second run.
    for (const bool touchFrameZero : { false, true })
    {
        SCOPED_TRACE (touchFrameZero ? "frame 0 hit before frame 8" : "no hit");
        FrameStack stack;
        ASSERT_TRUE (stack.load (disk.file.getFile()));

        // Holding these images keeps their pixel data alive, so a later decode cannot land at the
        // same address and pass for a hit.
        std::vector<juce::Image> first;
        for (int i = 0; i < 8; ++i)
            first.push_back (stack.getFrame (i)); // frame 0 from the load, then 1..7 fill the cache

        if (touchFrameZero)
        {
            EXPECT_EQ (stack.getFrame (0), first[0]);
        }

        expectFrame (stack.getFrame (8), 8);

        const int evicted = touchFrameZero ? 1 : 0;

        // The evicted frame is skipped here and requested last, because decoding it again would
        // push out another frame that is still to be checked.
        for (int i = 0; i < 8; ++i)
        {
            if (i != evicted)
            {
                EXPECT_EQ (stack.getFrame (i), first[(size_t) i]) << "frame " << i << " still cached";
            }
        }

        const auto again = stack.getFrame (evicted);
        EXPECT_NE (again, first[(size_t) evicted]) << "frame " << evicted << " decoded again";
        expectFrame (again, evicted);
    }
}

TEST (FrameStack, DecodedPixelsArePremultiplied)
{
    auto pixels = std::vector<Bgra> ((size_t) (size * size), Bgra { 10, 20, 30, 255 });
    // With alpha 128, blue stays 255 * 128 / 255 = 128 and green becomes 128 * 128 / 255 = 64.25,
    // stored as 64. The opaque pixel keeps its values, and the one with alpha 0 loses its colour
    // entirely.
    pixels[0] = { 255, 128, 0, 128 };
    pixels[1] = { 200, 200, 200, 255 };
    pixels[2] = { 90, 160, 220, 0 };

    auto frames = goodFrames();
    frames[0] = encode (pixels, size, size);
    const StackOnDisk disk (stackFile (frames));
    FrameStack stack;
    ASSERT_TRUE (stack.load (disk.file.getFile()));

    const auto image = stack.getFrame (0);
    EXPECT_EQ (pixelAt (image, 0, 0), (PixelBytes { 128, 64, 0, 128 }));
    EXPECT_EQ (pixelAt (image, 1, 0), (PixelBytes { 200, 200, 200, 255 }));
    EXPECT_EQ (pixelAt (image, 2, 0), (PixelBytes { 0, 0, 0, 0 }));
}

TEST (FrameStack, ConcurrentCallersGetTheirFrames)
{
    const StackOnDisk disk (stackFile());
    FrameStack stack;
    ASSERT_TRUE (stack.load (disk.file.getFile()));

    // Nine frames through eight entries: one caller keeps refilling entries while the other
    // mostly hits, so a hit that raced a fill would hand out the entry's previous frame.
    constexpr int frames = 9;
    std::atomic<bool> filling { true };
    std::atomic<int> wrongFrames { 0 };

    // Both threads run this check. Failures go into an atomic counter, which is compared once
    // after the join.
    auto check = [&] (int frame)
    {
        const auto image = stack.getFrame (frame);

        if (! image.isValid() || pixelAt (image, size / 2, size / 2) != bytesOf (frameColour (frame)))
            ++wrongFrames;
    };

    std::thread filler (
        [&]
        {
            // Cycling through nine frames with room for eight asks, when no other caller
            // interferes, for the very frame that was dropped last, so each call decodes.
            for (int k = 0; k < 60; ++k)
                check (k % frames);

            filling = false;
        });

    // Each frame is requested sixteen times in a row: k from 0 to 15 asks for frame 0, 16 to 31
    // for frame 1. The loop lasts as long as the filler does, so the calls overlap.
    for (int k = 0; filling; ++k)
        check ((k / 16) % frames);

    // The join comes before the count is read, so the filler's last failures are included.
    filler.join();

    EXPECT_EQ (wrongFrames.load(), 0);
}
