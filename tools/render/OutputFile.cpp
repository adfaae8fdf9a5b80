#include "OutputFile.h"

#include "InterruptHandler.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int maxLinks = 40; // as the kernel allows when it follows a path
constexpr int maxNameAttempts = 16;

/** Whether the user may write the file, as its permissions tell a user. The superuser may
    write any file, but one without any write permission has been protected by its owner. */
bool userMayWrite (const std::string& path, const struct stat& status)
{
    if (geteuid() != 0)
        return faccessat (AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;

    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

std::string parentOf (const std::string& path)
{
    return std::filesystem::path (path).parent_path().string();
}
} // namespace

OutputFile::OutputFile (const juce::File& requestedPath)
    : requested (requestedPath)
    , target (requestedPath.getFullPathName().toStdString())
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
    const auto given = requested.getFullPathName();
    const auto resolved = juce::String (target);
    return "the output \"" + given + "\"" + (resolved == given ? "" : " (a link to \"" + resolved + "\")");
}

juce::Result OutputFile::check()
{
    namespace fs = std::filesystem;
    fs::path path (target);
    std::error_code error;

    for (int links = 0; fs::is_symlink (fs::symlink_status (path, error)); ++links)
    {
        if (links == maxLinks)
            return juce::Result::fail (describe() + " leads through more than " + juce::String (maxLinks) + " links");

        const auto next = fs::read_symlink (path, error);

        if (error)
            return juce::Result::fail ("cannot follow the link " + juce::String (path.string()) + ": "
                                       + juce::String (error.message()));

        path = next.is_absolute() ? next : path.parent_path() / next;
    }

    target = path.string();
    return checkTarget();
}

juce::Result OutputFile::checkTarget() const
{
    struct stat status {};

    if (::lstat (target.c_str(), &status) != 0)
    {
        if (errno != ENOENT)
            return failWithSystemError ("cannot write");

        if (! juce::File (parentOf (target)).isDirectory())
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
    const auto folder = std::filesystem::path (parentOf (target));
    const auto name = std::filesystem::path (target).filename().string();

    for (int attempt = 0; attempt < maxNameAttempts; ++attempt)
    {
        const auto suffix = juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        temporary = (folder / ("." + name + "." + suffix.toStdString() + ".part")).string();

        // Stored before the file exists, so that no moment is left in which it could stay behind.
        if (! InterruptHandler::removeOnInterrupt (temporary.c_str()))
            break;

        descriptor = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (descriptor >= 0)
            return juce::Result::ok();

        const auto reason = errno;
        InterruptHandler::removeOnInterrupt (nullptr);
        temporary.clear();

        if (reason != EEXIST)
        {
            errno = reason;
            return failWithSystemError ("cannot write");
        }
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
