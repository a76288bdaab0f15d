/*
 * Replaces a target file by filling a hidden sibling and renaming it over the target, so the
 * target holds either its old bytes or the new ones. The calls go check, begin, write, commit: the
 * first settles the final path and records the existing file's identity and permissions, and the
 * later ones rely on both. Cleanup meets in abandon, which also runs at the start of begin, after
 * a failed commit and on destruction. A process-wide table of temporary paths is shared with the
 * signal handler, so that an interrupted process can unlink them.
 */
#include "OutputFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
//==============================================================================
// The temporary files that exist now, for the signal handler. Paths are written before a slot
// is marked in use and the mark is cleared before a path is reused, so the handler only ever
// sees whole paths; it calls nothing but unlink, signal and raise.
constexpr int numSlots = 4;
// Fixed arrays, since a signal handler must not allocate or lock.
char tempPaths[numSlots][PATH_MAX];
volatile std::sig_atomic_t slotInUse[numSlots] = {};

// Declared before it is defined, as clang's warnings want of a function with C linkage.
extern "C" void removeTemporaryFilesAndDie (int signalNumber);

// The three handled signals are masked while this runs, so another of them cannot cut the
// unlinking short, and the raised one stays pending until the return.
extern "C" void removeTemporaryFilesAndDie (int signalNumber)
{
    for (int i = 0; i < numSlots; ++i)
        if (slotInUse[i] != 0)
            ::unlink (tempPaths[i]);

    // The handler was installed with SA_RESETHAND: the signal's default action ends the process
    // once this handler returns.
    std::raise (signalNumber);
}

// Returns the slot's index, or -1 with nothing recorded when the path does not fit or all slots
// are taken.
int takeSlot (const std::string& path)
{
    // PATH_MAX counts the terminating zero, so the longest path that fits has PATH_MAX - 1 bytes.
    if (path.size() >= PATH_MAX)
        return -1;

    for (int i = 0; i < numSlots; ++i)
    {
        if (slotInUse[i] == 0)
        {
            std::memcpy (tempPaths[i], path.c_str(), path.size() + 1);
            // Keeps the compiler from moving the mark ahead of the copy, which would show the
            // handler a half-written path.
            std::atomic_signal_fence (std::memory_order_seq_cst);
            slotInUse[i] = 1;
            return i;
        }
    }

    return -1;
}

// Resets the caller's index too, so a second release cannot free a slot that another file has
// taken since.
void releaseSlot (int& slot)
{
    if (slot >= 0)
        slotInUse[slot] = 0;

    slot = -1;
}

juce::String describeKind (mode_t mode)
{
    if (S_ISDIR (mode))
        return "it is a folder";

    if (S_ISCHR (mode))
        return "it is a character device, not a regular file";

    if (S_ISBLK (mode))
        return "it is a block device, not a regular file";

    if (S_ISFIFO (mode))
        return "it is a named pipe, not a regular file";

    if (S_ISSOCK (mode))
        return "it is a socket, not a regular file";

    return "it is not a regular file";
}

juce::String describeError (int error)
{
    return juce::String::fromUTF8 (std::strerror (error)).toLowerCase();
}

// Gives the absolute path without symbolic links, or an empty string on failure. The path must
// exist, which is why check resolves only the parent folder of a new file.
std::string resolvedPath (const std::string& path)
{
    char resolved[PATH_MAX];

    if (::realpath (path.c_str(), resolved) == nullptr)
        return {};

    return resolved;
}

// Loops because write may accept fewer bytes than asked: if 4096 of 10000 go out, the next round
// starts 4096 bytes on with 5904 left.
juce::Result writeAll (int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto written = ::write (fd, bytes, size);

        if (written < 0 && errno == EINTR)
            continue;

        // A return of zero sets no errno, so it is reported as EIO; treating it as progress could
        // loop forever.
        if (written <= 0)
            return juce::Result::fail (describeError (written < 0 ? errno : EIO));

        bytes += written;
        size -= (size_t) written;
    }

    return juce::Result::ok();
}
} // namespace

//==============================================================================
juce::Result OutputFile::check (const juce::File& target, const juce::String& whatToCall)
{
    what = whatToCall;
    displayPath = target.getFullPathName();
    const auto path = std::string (displayPath.toRawUTF8());
    auto cannot = [this] (const juce::String& why)
    { return juce::Result::fail ("cannot write " + what + " (" + why + "): " + displayPath); };

    struct stat linkInfo = {}, info = {};

    // lstat looks at the link itself, so a dangling link is not mistaken for a free name: it
    // passes here and fails at the stat below.
    if (::lstat (path.c_str(), &linkInfo) != 0)
    {
        if (errno != ENOENT)
            return cannot (describeError (errno));

        const auto parent = std::string (target.getParentDirectory().getFullPathName().toRawUTF8());
        struct stat parentInfo = {};

        if (::stat (parent.c_str(), &parentInfo) != 0 || ! S_ISDIR (parentInfo.st_mode))
            return cannot ("no such folder");

        // With the parent resolved, two spellings of one new file give equal paths, which
        // isSameFileAs compares.
        finalPath = resolvedPath (parent);

        if (finalPath.empty())
            return cannot ("no such folder");

        finalPath += "/" + std::string (target.getFileName().toRawUTF8());
        exists = false;
        return juce::Result::ok();
    }

    // A symbolic link is followed: the file it points to is the one to replace.
    if (::stat (path.c_str(), &info) != 0)
        return cannot (S_ISLNK (linkInfo.st_mode) ? juce::String ("it is a symbolic link to nothing") : describeError (errno));

    if (! S_ISREG (info.st_mode))
        return cannot (describeKind (info.st_mode));

    // Renaming over the link's own path would replace the link, hence the resolved one.
    finalPath = resolvedPath (path);

    if (finalPath.empty())
        return cannot (describeError (errno));

    exists = true;
    device = (unsigned long long) info.st_dev;
    inode = (unsigned long long) info.st_ino;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type.
    mode = (unsigned int) (info.st_mode & 07777);
    return juce::Result::ok();
}

bool OutputFile::isSameFileAs (const juce::File& other) const
{
    struct stat info = {};

    if (! exists || ::stat (other.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    return (unsigned long long) info.st_dev == device && (unsigned long long) info.st_ino == inode;
}

bool OutputFile::isSameFileAs (const OutputFile& other) const
{
    // Needs check to have succeeded on both objects, as two unset paths would compare equal.
    if (exists && other.exists)
        return device == other.device && inode == other.inode;

    return finalPath == other.finalPath;
}

juce::Result OutputFile::begin()
{
    // Drops the temporary file of an earlier begin, whose descriptor and slot would otherwise be
    // lost.
    abandon();

    const auto slash = finalPath.rfind ('/');
    const auto folder = finalPath.substr (0, slash + 1);
    const auto name = juce::File (juce::String::fromUTF8 (finalPath.c_str()));
    auto& random = juce::Random::getSystemRandom();

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto hex = juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8);
        // For "/a/out.mid" this gives a name such as "/a/.out_temp0012ab34.mid". It stays in the
        // target's folder because rename works only within one file system.
        const auto tempName = "." + name.getFileNameWithoutExtension() + "_temp" + hex + name.getFileExtension();
        const auto candidate = folder + tempName.toRawUTF8();

        // Marked for the signal handler before it exists, so that no moment leaves it behind.
        slot = takeSlot (candidate);

        if (slot < 0)
            return juce::Result::fail ("cannot write " + what + " (path too long): " + displayPath);

        tempPath = candidate;
        // O_EXCL makes the open fail if the name exists, even as a symbolic link, so no other file
        // is overwritten.
        fd = ::open (tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (fd >= 0)
            break;

        // Saved first, since the cleanup may change errno. Only a name already taken is worth
        // another try.
        const auto error = errno;
        releaseSlot (slot);
        tempPath.clear();

        if (error != EEXIST)
            return juce::Result::fail ("cannot write " + what + " (" + describeError (error) + "): " + displayPath);
    }

    if (fd < 0)
        return juce::Result::fail ("cannot write " + what + " (no free temporary name): " + displayPath);

    // A replaced file keeps its permissions.
    if (exists)
        ::fchmod (fd, (mode_t) mode);

    return juce::Result::ok();
}

juce::Result OutputFile::write (const void* data, size_t size)
{
    auto result = fd >= 0 ? writeAll (fd, data, size) : juce::Result::fail ("not open");

    // Flushed before commit can rename, so the new name does not reach the disk ahead of its data.
    // EINVAL means the descriptor does not support syncing and is accepted.
    if (result.wasOk() && ::fsync (fd) != 0 && errno != EINVAL)
        result = juce::Result::fail (describeError (errno));

    if (result.failed())
        return juce::Result::fail ("cannot write " + what + " (" + result.getErrorMessage() + "): " + displayPath);

    return result;
}

juce::Result OutputFile::commit()
{
    if (fd < 0)
        return juce::Result::fail ("cannot write " + what + ": " + displayPath);

    const auto closed = ::close (fd);
    // Cleared even if the close failed, so abandon cannot close the same number again.
    fd = -1;

    // A failed close skips the rename and leaves the target untouched.
    if (closed != 0 || ::rename (tempPath.c_str(), finalPath.c_str()) != 0)
    {
        const auto error = errno;
        abandon();
        return juce::Result::fail ("cannot write " + what + " (" + describeError (error) + "): " + displayPath);
    }

    // The temporary name no longer exists; forgetting it keeps the destructor from unlinking that
    // path.
    tempPath.clear();
    releaseSlot (slot);
    return juce::Result::ok();
}

// May be called at any time and repeatedly, since each step resets what it has released.
void OutputFile::abandon()
{
    if (fd >= 0)
        ::close (fd);

    fd = -1;

    if (! tempPath.empty())
        ::unlink (tempPath.c_str());

    tempPath.clear();
    releaseSlot (slot);
}

OutputFile::~OutputFile()
{
    abandon();
}

//==============================================================================
juce::Result writeToStandardOutput (const void* data, size_t size)
{
    // No fsync here, as standard output may be a pipe or a terminal.
    if (const auto written = writeAll (STDOUT_FILENO, data, size); written.failed())
        return juce::Result::fail ("cannot write to standard output (" + written.getErrorMessage() + ")");

    return juce::Result::ok();
}

void installInterruptHandlers()
{
    struct sigaction action = {};
    action.sa_handler = removeTemporaryFilesAndDie;
    action.sa_flags = (int) SA_RESETHAND; // glibc spells it as an unsigned constant
    sigemptyset (&action.sa_mask);

    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
        sigaddset (&action.sa_mask, signalNumber);

    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
        ::sigaction (signalNumber, &action, nullptr);

    std::signal (SIGPIPE, SIG_IGN);
}
