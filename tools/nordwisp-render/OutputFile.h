#pragma once

#include <juce_core/juce_core.h>

#include <string>

//==============================================================================
/** One file the renderer writes, replaced whole or not at all.

    The bytes go to a hidden temporary file beside the target, which is renamed over the target
    once complete. An existing target must be a regular file; a symbolic link is followed, so
    the file it points to is replaced and the link stays. Until the rename, an interrupting
    signal removes the temporary file (see installInterruptHandlers).
*/
class OutputFile
{
public:
    /** Checks that the target may be written, without touching it: a folder, a device, a pipe, a
        socket or a dangling symbolic link is refused, and so is a missing folder. "what" names it
        in messages ("output file").
    */
    juce::Result check (const juce::File& target, const juce::String& what);

    /** True if the target (checked) is the same file as the other path, by any name: by device
        and inode where both exist, else by the path with links resolved.
    */
    bool isSameFileAs (const juce::File& other) const;
    bool isSameFileAs (const OutputFile& other) const;

    /** Creates the temporary file. */
    juce::Result begin();

    /** Writes the whole of the bytes to the temporary file, flushed to disk. */
    juce::Result write (const void* data, size_t size);

    /** Renames the temporary file over the target. */
    juce::Result commit();

    /** Removes the temporary file, if there is one. Also done on destruction. */
    void abandon();

    ~OutputFile();

    const juce::String& getPathName() const { return displayPath; }

private:
    juce::String what, displayPath;
    std::string finalPath, tempPath;
    bool exists = false;
    unsigned long long device = 0, inode = 0;
    unsigned int mode = 0;
    int fd = -1;
    int slot = -1;
};

/** Writes the whole of the bytes to standard output. */
juce::Result writeToStandardOutput (const void* data, size_t size);

/** SIGINT, SIGTERM and SIGHUP remove every temporary file that an OutputFile holds and then end
    the process by the same signal, so the shell sees the conventional status (128 + signal).
    SIGPIPE is ignored, so that a closed standard output fails a write instead.
*/
void installInterruptHandlers();
