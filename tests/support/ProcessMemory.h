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
#else
#include <fstream>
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
