#pragma once

// The memory that this process holds, for tests that look for leaks across many rounds.

#include <juce_core/juce_core.h>

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// K32GetProcessMemoryInfo, from kernel32 itself: no psapi import library needed.
#ifndef PSAPI_VERSION
#define PSAPI_VERSION 2
#endif
#include <windows.h>
#include <psapi.h>
#include <vector>
#else
#include <fstream>
#include <malloc.h>
#include <unistd.h>
#endif

/** Resident memory of this process (the working set on Windows), in kB; 0 if unknown. */
inline long processResidentKilobytes()
{
#if JUCE_WINDOWS
    PROCESS_MEMORY_COUNTERS counters {};

    if (! GetProcessMemoryInfo (GetCurrentProcess(), &counters, sizeof (counters)))
        return 0;

    return (long) (counters.WorkingSetSize / 1024);
#else
    std::ifstream statm ("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf (_SC_PAGESIZE) / 1024);
#endif
}

/** Memory this process has allocated and not freed yet, in kB: the blocks in use on its heaps.

    What a leak keeps, unlike the resident size, which also counts pages of code and data first
    touched late and freed memory that the allocator keeps for reuse: on a busy machine those
    depend on how the threads happened to run.
*/
inline long processHeapInUseKilobytes()
{
#if JUCE_WINDOWS
    // Every heap of the process: a module's C runtime allocates on a heap of its own.
    std::vector<HANDLE> heaps (GetProcessHeaps (0, nullptr) + 16);
    heaps.resize (GetProcessHeaps ((DWORD) heaps.size(), heaps.data()));

    SIZE_T inUse = 0;

    for (auto heap : heaps)
    {
        if (! HeapLock (heap))
            continue;

        PROCESS_HEAP_ENTRY entry {};

        while (HeapWalk (heap, &entry))
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0)
                inUse += entry.cbData;

        HeapUnlock (heap);
    }

    return (long) (inUse / 1024);
#else
    // Every arena's chunks in use, and the blocks too large for an arena, mapped one by one.
    const auto info = mallinfo2();
    return (long) ((info.uordblks + info.hblkhd) / 1024);
#endif
}
