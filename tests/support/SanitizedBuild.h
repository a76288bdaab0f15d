#pragma once

// Whether this binary is built with a sanitizer that takes over the heap (AddressSanitizer keeps
// freed memory in quarantine, ThreadSanitizer shadows it) and adds symbols of its own to the
// module. Checks of resident memory or of the exported symbols only hold for a plain build.

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define NORDWISP_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NORDWISP_SANITIZED_BUILD 1
#endif

#ifdef NORDWISP_SANITIZED_BUILD
constexpr bool sanitizedBuild = true;
#else
constexpr bool sanitizedBuild = false;
#endif
