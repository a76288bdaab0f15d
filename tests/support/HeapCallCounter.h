#pragma once

// Counts the heap calls that one thread makes between two points. Every heap call of the test
// binary goes through the replacements below: operator new and delete reach the heap through
// malloc and free, and juce::HeapBlock calls malloc, calloc, realloc and free itself, and on Linux
// a loaded module's calls resolve to the executable's too. Counting is off unless the calling
// thread switched it on, so other threads (the module's message and timer threads) stay out.
//
// The replacements are definitions: include this header in one source file of a binary only.
// Under a sanitizer, which replaces the allocator itself, nothing is replaced and
// heapCallCountingAvailable is false.

#include "SanitizedBuild.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

#if defined(__linux__) && ! defined(NORDWISP_SANITIZED_BUILD)
constexpr bool heapCallCountingAvailable = true;

extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace heapcounter
{
inline thread_local bool countingOnThisThread = false;
inline std::atomic<long> calls { 0 };

inline void note()
{
    if (countingOnThisThread)
        calls.fetch_add (1, std::memory_order_relaxed);
}
} // namespace heapcounter

extern "C"
{
    void* malloc (size_t size) noexcept
    {
        heapcounter::note();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size) noexcept
    {
        heapcounter::note();
        return __libc_calloc (count, size);
    }

    void* realloc (void* block, size_t size) noexcept
    {
        heapcounter::note();
        return __libc_realloc (block, size);
    }

    void* aligned_alloc (size_t alignment, size_t size) noexcept
    {
        heapcounter::note();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size) noexcept
    {
        heapcounter::note();

        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        auto* block = __libc_memalign (alignment, size);

        if (block == nullptr)
            return ENOMEM;

        *result = block;
        return 0;
    }

    void free (void* block) noexcept
    {
        if (block != nullptr)
            heapcounter::note();

        __libc_free (block);
    }
}
#else
constexpr bool heapCallCountingAvailable = false;

namespace heapcounter
{
inline thread_local bool countingOnThisThread = false;
inline std::atomic<long> calls { 0 };
} // namespace heapcounter
#endif

/** Counts the heap calls (allocations and frees) of the current thread while it lives. */
struct ScopedHeapCallCount
{
    ScopedHeapCallCount()
    {
        heapcounter::calls = 0;
        heapcounter::countingOnThisThread = true;
    }

    ~ScopedHeapCallCount() { heapcounter::countingOnThisThread = false; }

    long calls() const { return heapcounter::calls.load(); }
};
