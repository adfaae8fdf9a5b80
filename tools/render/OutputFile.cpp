#include "OutputFile.h"

#include "InterruptHandler.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int maxLinks = 40; // as the kernel allows when it follows a path
constexpr int maxNameAttempts = 16;
constexpr const char* temporaryPrefix = ".nevrin-";
constexpr const char* temporarySuffix = ".part";

/** Whether the user may write the file, as its permissions tell a user. The superuser may
    write any file, but one without any write permission has been protected by its owner. */
bool userMayWrite (const std::string& path, const struct stat& status)
{
    if (geteuid() != 0)
        return faccessat (AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;

    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

std::string join (const std::string& folder, const std::string& name)
{
    return folder == "/" ? folder + name : folder + "/" + name;
}

juce::String forMessage (const std::string& path)
{
    return juce::String::fromUTF8 (path.c_str());
}
} // namespace

OutputFile::OutputFile (const std::string& requestedPath)
    : requested (requestedPath)
    , target (requestedPath)
{
}

OutputFile::~OutputFile()
{
    if (descriptor >= 0)
        ::close (descriptor);

    // After a commit nothing is left to remove, and signals stay ignored until the exit.
    if (! temporary.empty())
    {
        ::unlink (temporary.c_str());
        InterruptHandler::removeOnInterrupt (nullptr);
    }
}

juce::String OutputFile::describe() const
{
    return "the output \"" + forMessage (requested) + "\""
           + (throughLinks ? " (a link to \"" + forMessage (target) + "\")" : "");
}

juce::Result OutputFile::check()
{
    for (int links = 0;; ++links)
    {
        if (auto result = resolveFolder(); result.failed())
            return result;

        struct stat status {};

        if (::lstat (target.c_str(), &status) != 0 || ! S_ISLNK (status.st_mode))
            return checkTarget();

        if (links == maxLinks)
            return juce::Result::fail (describe() + " leads through more than " + juce::String (maxLinks) + " links");

        std::error_code error;
        const auto next = std::filesystem::read_symlink (target, error);

        if (error)
            return juce::Result::fail ("cannot follow the link \"" + forMessage (target)
                                       + "\": " + juce::String (error.message()));

        // A relative link is read from the folder that holds it.
        target = next.is_absolute() ? next.string() : join (folder, next.string());
        throughLinks = true;
    }
}

juce::Result OutputFile::resolveFolder()
{
    const std::filesystem::path path (target);
    const auto fileName = path.filename().string();

    // A path that ends in a slash, "." or ".." can only name a folder.
    if (fileName.empty() || fileName == "." || fileName == "..")
    {
        struct stat status {};

        if (::stat (target.c_str(), &status) != 0)
            return failWithSystemError ("cannot write");

        return juce::Result::fail (describe() + " is a folder");
    }

    // The system's reading of the folder, links and ".." in their order, never the spelling's.
    const auto parent = path.parent_path().string();
    auto* const resolved = ::realpath (parent.empty() ? "." : parent.c_str(), nullptr);

    if (resolved == nullptr)
    {
        if (errno == ENOENT)
            return juce::Result::fail ("cannot write " + describe() + ": its folder does not exist");

        return failWithSystemError ("cannot write");
    }

    folder = resolved;
    std::free (resolved);
    target = join (folder, fileName);
    return juce::Result::ok();
}

juce::Result OutputFile::checkTarget() const
{
    struct stat status {};

    if (::lstat (target.c_str(), &status) != 0)
    {
        if (errno != ENOENT)
            return failWithSystemError ("cannot write");

        struct stat folderStatus {};

        if (::stat (folder.c_str(), &folderStatus) != 0 || ! S_ISDIR (folderStatus.st_mode))
            return juce::Result::fail ("cannot write " + describe() + ": its folder does not exist");

        return juce::Result::ok();
    }

    if (S_ISDIR (status.st_mode))
        return juce::Result::fail (describe() + " is a folder");

    if (! S_ISREG (status.st_mode))
        return juce::Result::fail (describe() + " is not a regular file");

    if (! userMayWrite (target, status))
        return juce::Result::fail (describe() + " is write-protected");

    return juce::Result::ok();
}

juce::Result OutputFile::create()
{
    for (int attempt = 0; attempt < maxNameAttempts; ++attempt)
    {
        // Short whatever the target's name, so that a name as long as the folder takes still fits.
        const auto random = juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', 8);
        temporary = join (folder, temporaryPrefix + random.toStdString() + temporarySuffix);

        if (temporary.size() > static_cast<size_t> (InterruptHandler::maxPathLength))
            break;

        descriptor = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        // Stored only once the file is this run's own: a name that was taken belongs to another
        // file, which a signal in between must not remove.
        if (descriptor >= 0)
        {
            InterruptHandler::removeOnInterrupt (temporary.c_str());
            return juce::Result::ok();
        }

        temporary.clear();

        if (errno != EEXIST)
            return failWithSystemError ("cannot write");
    }

    temporary.clear();
    return juce::Result::fail ("cannot write " + describe() + ": no name for a temporary file beside it");
}

juce::Result OutputFile::commit()
{
    if (auto result = checkTarget(); result.failed())
        return result;

    InterruptHandler::letFinish();

    if (auto result = keepModeOfReplacedFile(); result.failed())
        return result;

    const auto closed = ::close (descriptor);
    descriptor = -1;

    if (closed != 0 || ::rename (temporary.c_str(), target.c_str()) != 0)
        return failWithSystemError ("cannot write");

    temporary.clear();
    return juce::Result::ok();
}

juce::Result OutputFile::keepModeOfReplacedFile() const
{
    struct stat replaced {};

    if (::lstat (target.c_str(), &replaced) != 0)
        return juce::Result::ok(); // a new file: the mode the umask gives

    // The owner first: changing it clears the set-user-ID and set-group-ID bits. Only the
    // superuser may hand a file to another user, so elsewhere the new file stays the user's.
    if (::fchown (descriptor, replaced.st_uid, replaced.st_gid) != 0)
        errno = 0;

    if (::fchmod (descriptor, replaced.st_mode & 07777) != 0)
        return failWithSystemError ("cannot keep the mode of");

    return juce::Result::ok();
}

juce::Result OutputFile::failWithSystemError (const juce::String& action) const
{
    return juce::Result::fail (action + " " + describe() + ": " + juce::String (std::strerror (errno)));
}
