#include "ToolAudioFiles.h"
#include "ToolProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

// nevrin-render's output: where it writes, what an interruption leaves, what it prints where.

namespace
{
namespace fs = std::filesystem;

/** What a folder holds, link targets and file contents included, to tell what a run changed. */
struct Entry
{
    fs::file_type type = fs::file_type::none;
    fs::perms permissions = fs::perms::none;
    std::string linkTarget;
    std::string content;

    bool operator== (const Entry& other) const
    {
        return type == other.type && permissions == other.permissions && linkTarget == other.linkTarget
               && content == other.content;
    }
};

std::map<std::string, Entry> snapshot (const juce::File& folder)
{
    std::map<std::string, Entry> entries;
    const fs::path root (folder.getFullPathName().toStdString());

    for (const auto& item : fs::recursive_directory_iterator (root))
    {
        const auto status = item.symlink_status();
        auto& entry = entries[item.path().lexically_relative (root).string()];
        entry.type = status.type();
        entry.permissions = status.permissions();

        if (entry.type == fs::file_type::symlink)
            entry.linkTarget = fs::read_symlink (item.path()).string();
        else if (entry.type == fs::file_type::regular)
        {
            std::ifstream stream (item.path(), std::ios::binary);
            entry.content.assign (std::istreambuf_iterator<char> (stream), {});
        }
    }

    return entries;
}

void link (const ScratchFolder& files, const char* name, const char* target)
{
    fs::create_symlink (target, files (name).getFullPathName().toStdString());
}

void makeFifo (const juce::File& file)
{
    ASSERT_EQ (mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0);
}

void makeFileWithMode (const juce::File& file, mode_t mode)
{
    file.replaceWithText ("an earlier render");
    ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), mode), 0);
}

/** The writing end of a FIFO the tool reads its input from; the input ends when it closes. */
class FifoWriter
{
public:
    explicit FifoWriter (const juce::File& fifo)
    {
        // A tool that dies early must fail the test, not end it with SIGPIPE.
        std::signal (SIGPIPE, SIG_IGN);
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        // Without O_NONBLOCK the open would wait forever for a tool that never opens the FIFO.
        while (descriptor < 0 && juce::Time::getMillisecondCounter() < deadline)
            if ((descriptor = open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK)) < 0)
                juce::Thread::sleep (10);

        if (descriptor >= 0)
            fcntl (descriptor, F_SETFL, 0);
    }

    ~FifoWriter() { close(); }

    bool write (const juce::MemoryBlock& bytes, size_t start, size_t end)
    {
        return descriptor >= 0
               && ::write (descriptor, static_cast<const char*> (bytes.getData()) + start, end - start)
                      == static_cast<ssize_t> (end - start);
    }

    void close()
    {
        if (descriptor >= 0)
            ::close (descriptor);

        descriptor = -1;
    }

private:
    int descriptor = -1;
};

constexpr int fifoRate = 8000;
constexpr int fifoAnnounced = 16000; // two seconds
constexpr size_t wavHeaderBytes = 44;

/** A mono WAV that announces two seconds at 8000 Hz and holds the first half second. */
juce::MemoryBlock makeShortFifoInput()
{
    return makeWav (makeTone16 (1, 4000, fifoRate), fifoRate, fifoAnnounced * 2);
}

bool waitForTemporaryFile (const ScratchFolder& files)
{
    for (int i = 0; i < 1000; ++i, juce::Thread::sleep (10))
        if (files.list().joinIntoString (" ").contains (".part"))
            return true;

    return false;
}
} // namespace

TEST (RenderToolOutput, FollowsLinksAndRefusesWhatIsNotARegularFileItMayWrite)
{
    const struct
    {
        const char* what;
        void (*prepare) (const ScratchFolder&);
        const char* output;
        const char* message; // in the one error line; nullptr for a render
        const char* written; // where the render lands
    } cases[] = {
        { "a link to a file",
          [] (const ScratchFolder& files)
          {
              makeFileWithMode (files ("target.wav"), 0644);
              link (files, "link.wav", "target.wav");
          },
          "link.wav", nullptr, "target.wav" },
        { "links to links to a new file in another folder",
          [] (const ScratchFolder& files)
          {
              files ("sub").createDirectory();
              link (files, "second.wav", "sub/new.wav");
              link (files, "first.wav", "second.wav");
          },
          "first.wav", nullptr, "sub/new.wav" },
        { "a file whose owner may read and write it, and its group read it",
          [] (const ScratchFolder& files) { makeFileWithMode (files ("kept.wav"), 0640); }, "kept.wav", nullptr,
          "kept.wav" },
        { "a FIFO", [] (const ScratchFolder& files) { makeFifo (files ("out.fifo")); }, "out.fifo",
          "is not a regular file", nullptr },
        { "a link to a FIFO",
          [] (const ScratchFolder& files)
          {
              makeFifo (files ("out.fifo"));
              link (files, "link.wav", "out.fifo");
          },
          "link.wav", "(a link to \"", nullptr },
        // As the superuser too: no write permission for anyone.
        { "a read-only file", [] (const ScratchFolder& files) { makeFileWithMode (files ("locked.wav"), 0444); },
          "locked.wav", "is write-protected", nullptr },
        { "links in a loop",
          [] (const ScratchFolder& files)
          {
              link (files, "one.wav", "two.wav");
              link (files, "two.wav", "one.wav");
          },
          "one.wav", "links", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchFolder files;
        writeAudio (files ("in.wav"), Format::wav, makeTone16 (2, 1000, 48000.0), 48000.0, 16);
        c.prepare (files);
        auto expected = snapshot (files.folder);

        const auto run =
            runTool ({ files ("in.wav").getFullPathName(), files (c.output).getFullPathName(), "--tail", "0" });

        if (c.message == nullptr)
        {
            ASSERT_EQ (run.exitCode, 0) << run.output;
            EXPECT_EQ (run.output, "");
            EXPECT_EQ (readAudio (files (c.written)).samples.getNumSamples(), 1000);

            // The render replaced the target's content and nothing else; a replaced file keeps its mode.
            auto& target = expected[c.written];
            const auto after = snapshot (files.folder);
            ASSERT_EQ (after.count (c.written), 1u);
            target.content = after.at (c.written).content;
            target.type = fs::file_type::regular;

            if (target.permissions == fs::perms::none)
                target.permissions = after.at (c.written).permissions;
        }
        else
        {
            EXPECT_EQ (run.exitCode, 1);
            EXPECT_TRUE (run.output.startsWith ("nevrin-render: the output \"" + files (c.output).getFullPathName())
                         || run.output.startsWith ("nevrin-render: cannot write the output"))
                << run.output;
            EXPECT_TRUE (run.output.contains (c.message)) << run.output;
            EXPECT_EQ (run.output.indexOfChar ('\n'), run.output.length() - 1) << run.output;
        }

        // Links, FIFOs and refused files as they were; no temporary file left.
        EXPECT_TRUE (snapshot (files.folder) == expected);
    }
}

TEST (RenderToolOutput, AnInterruptedRenderLeavesNothingAndExitsWith128AndTheSignal)
{
    const auto input = makeShortFifoInput();

    for (const auto signalNumber : { SIGTERM, SIGINT, SIGHUP })
    {
        SCOPED_TRACE (signalNumber);
        ScratchFolder files;
        makeFifo (files ("in.fifo"));
        ToolProcess tool ({ files ("in.fifo").getFullPathName(), files ("out.wav").getFullPathName() });
        ASSERT_TRUE (tool.isRunning());

        // Part of the input, then the tool waits for more while its output is half written.
        FifoWriter feed (files ("in.fifo"));
        ASSERT_TRUE (feed.write (input, 0, wavHeaderBytes + 2000 * 2));
        ASSERT_TRUE (waitForTemporaryFile (files));

        tool.sendSignal (signalNumber);
        const auto run = tool.finish();
        EXPECT_EQ (run.exitCode, 128 + signalNumber);
        EXPECT_EQ (run.output, "");
        EXPECT_EQ (files.list(), juce::StringArray ("in.fifo"));
    }
}

TEST (RenderToolOutput, ShowsProgressOnlyOnATerminalAndEveryMessageOnALineOfItsOwn)
{
    const auto input = makeShortFifoInput();

    for (const auto output : { ToolProcess::Output::pipe, ToolProcess::Output::terminal })
    {
        SCOPED_TRACE (output == ToolProcess::Output::pipe ? "a pipe" : "a terminal");
        ScratchFolder files;
        makeFifo (files ("in.fifo"));
        ToolProcess tool ({ files ("in.fifo").getFullPathName(), files ("out.wav").getFullPathName(), "--tail", "0.5" },
                          output);
        ASSERT_TRUE (tool.isRunning());

        // The input arrives over more than the second after which progress shows, then ends short.
        FifoWriter feed (files ("in.fifo"));
        ASSERT_TRUE (feed.write (input, 0, wavHeaderBytes + 2000 * 2));
        juce::Thread::sleep (1500);
        ASSERT_TRUE (feed.write (input, wavHeaderBytes + 2000 * 2, input.getSize()));
        feed.close();

        const auto run = tool.finish();
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (readAudio (files ("out.wav")).samples.getNumSamples(), 4000 + 4000);

        const auto warning = "nevrin-render: warning: the input \"" + files ("in.fifo").getFullPathName()
                             + "\" ends after 4000 of the 16000 frames its header announces";

        if (output == ToolProcess::Output::pipe)
        {
            EXPECT_EQ (run.output, warning + "\n");
            continue;
        }

        // Percentages updated in place, the warning on a line of its own, a line end at the end.
        EXPECT_TRUE (run.output.endsWith ("100%\n")) << run.output;
        auto lines = juce::StringArray::fromTokens (run.output.upToLastOccurrenceOf ("\n", false, false), "\n", "");
        const auto warningLine = lines.indexOf (warning);
        ASSERT_GE (warningLine, 0) << run.output;
        lines.remove (warningLine);
        EXPECT_FALSE (lines.isEmpty());

        for (const auto& line : lines)
        {
            EXPECT_TRUE (line.startsWith ("\rnevrin-render: ")) << line;
            EXPECT_TRUE (line.removeCharacters ("\rnevrin-render: %").containsOnly ("0123456789")) << line;
        }
    }
}

TEST (RenderToolOutput, TakesEveryPathAsTheSystemResolvesIt)
{
    // What every case must write: the input rendered once, in a folder of its own.
    ScratchFolder reference;
    writeAudio (reference ("in.wav"), Format::wav, makeTone16 (2, 1000, 48000.0), 48000.0, 16);
    writeAudio (reference ("other.wav"), Format::wav, makeTone16 (1, 500, 48000.0), 48000.0, 16);
    ASSERT_EQ (
        runTool ({ reference ("in.wav").getFullPathName(), reference ("out.wav").getFullPathName(), "--tail", "0" })
            .exitCode,
        0);
    const auto rendered = snapshot (reference.folder).at ("out.wav").content;

    const auto longName = std::string (251, 'n') + ".wav"; // 255 bytes, the most a name may have
    // Names with an overlong encoding of '/', which a lenient UTF-8 decoder reads as "a/../in.wav".
    const std::string overlongSlash = "\xc0\xaf";
    const auto notUtf8Input = "a" + overlongSlash + ".." + overlongSlash + "in.wav";
    const auto notUtf8Output = "a" + overlongSlash + ".." + overlongSlash + "out.wav";

    const struct
    {
        const char* what;
        std::string input, output; // in the scratch folder
        std::string written;       // where the render must land
    } cases[] = {
        { "'..' after a link to a folder, in the output", "elsewhere/in.wav", "work/lnk/../keep.wav",
          "elsewhere/keep.wav" },
        { "'..' after a link to a folder, in the input", "work/lnk/../in.wav", "out.wav", "out.wav" },
        { "an output name of 255 bytes", "elsewhere/in.wav", longName, longName },
        { "names that are not UTF-8", notUtf8Input, notUtf8Output, notUtf8Output },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchFolder files;
        const auto root = files.folder.getFullPathName().toStdString() + "/";

        // work/lnk leads to elsewhere/sub, so that the system reads work/lnk/.. as elsewhere.
        for (const auto* folder : { "work", "elsewhere/sub" })
            fs::create_directories (root + folder);

        fs::create_symlink ("../elsewhere/sub", root + "work/lnk");

        // The input where the system finds it; another file where the spelling or a UTF-8
        // reading of the path would lead.
        for (const auto& name : { std::string ("elsewhere/in.wav"), notUtf8Input })
            fs::copy_file (reference ("in.wav").getFullPathName().toStdString(), root + name);

        for (const auto* name : { "work/in.wav", "in.wav" })
            fs::copy_file (reference ("other.wav").getFullPathName().toStdString(), root + name);

        auto expected = snapshot (files.folder);
        const auto run = runToolWithBytes ({ root + c.input, root + c.output, "--tail", "0" });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        EXPECT_EQ (run.output, "");

        // The render where the system puts it, and nothing else changed.
        const auto after = snapshot (files.folder);
        ASSERT_EQ (after.count (c.written), 1u);
        EXPECT_TRUE (after.at (c.written).content == rendered);
        expected[c.written] = after.at (c.written);
        EXPECT_TRUE (after == expected);
    }
}

TEST (RenderToolOutput, ARunEndedByASignalOrAFailedWriteKeepsTheEarlierOutputAndLeavesNoTemporaryFile)
{
    const auto input = makeShortFifoInput();
    constexpr auto noLimit = RLIM_INFINITY;
    constexpr auto pipe = ToolProcess::Output::pipe;

    const struct
    {
        const char* what;
        ToolProcess::Output output;
        rlim_t fileSizeLimit;
        int signalNumber; // sent while the tool waits for the rest of its input; 0: the input is completed
        int exitCode;
        const char* message; // what the output ends with
    } cases[] = {
        // The input ends short, and the warning goes to a pipe nobody reads.
        { "stderr a closed pipe", ToolProcess::Output::closedPipe, noLimit, 0, 1, "" },
        // Twice what the first part of the input renders to, and far less than the whole render.
        { "a file size limit", pipe, 16384, 0, 1, ": File too large\n" },
        { "SIGQUIT", pipe, noLimit, SIGQUIT, 128 + SIGQUIT, "" },
        { "SIGUSR1", pipe, noLimit, SIGUSR1, 128 + SIGUSR1, "" },
        { "SIGUSR2", pipe, noLimit, SIGUSR2, 128 + SIGUSR2, "" },
        { "SIGALRM", pipe, noLimit, SIGALRM, 128 + SIGALRM, "" },
        { "SIGVTALRM", pipe, noLimit, SIGVTALRM, 128 + SIGVTALRM, "" },
        { "SIGPROF", pipe, noLimit, SIGPROF, 128 + SIGPROF, "" },
        { "SIGIO", pipe, noLimit, SIGIO, 128 + SIGIO, "" },
        { "SIGXCPU", pipe, noLimit, SIGXCPU, 128 + SIGXCPU, "" },
        { "SIGSYS", pipe, noLimit, SIGSYS, 128 + SIGSYS, "" },
        { "SIGRTMIN", pipe, noLimit, SIGRTMIN, 128 + SIGRTMIN, "" },
        { "SIGRTMAX", pipe, noLimit, SIGRTMAX, 128 + SIGRTMAX, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchFolder files;
        makeFifo (files ("in.fifo"));
        makeFileWithMode (files ("out.wav"), 0644);
        ToolProcess tool ({ files ("in.fifo").getFullPathName(), files ("out.wav").getFullPathName() }, c.output);
        ASSERT_TRUE (tool.isRunning());

        // Set while the tool waits for its input, before it has written anything.
        if (c.fileSizeLimit != noLimit)
        {
            ASSERT_TRUE (tool.limitFileSize (c.fileSizeLimit));
        }

        FifoWriter feed (files ("in.fifo"));
        ASSERT_TRUE (feed.write (input, 0, wavHeaderBytes + 2000 * 2));
        ASSERT_TRUE (waitForTemporaryFile (files));

        if (c.signalNumber != 0)
        {
            tool.sendSignal (c.signalNumber);
        }
        else
        {
            ASSERT_TRUE (feed.write (input, wavHeaderBytes + 2000 * 2, input.getSize()));
        }

        feed.close();
        const auto run = tool.finish();
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.endsWith (c.message)) << run.output;
        EXPECT_EQ (files.list(), juce::StringArray ("in.fifo", "out.wav"));
        EXPECT_EQ (files ("out.wav").loadFileAsString(), "an earlier render");
    }
}
