#pragma once

// Which sanitizer runtime the tests run under. GCC says so in macros of its own; clang answers
// through __has_feature.

#if defined(__has_feature)
    #define NEVRIN_HAS_FEATURE(x) __has_feature (x)
#else
    #define NEVRIN_HAS_FEATURE(x) 0
#endif

#if defined(__SANITIZE_ADDRESS__) || NEVRIN_HAS_FEATURE(address_sanitizer)
    #define NEVRIN_ADDRESS_SANITIZER 1
#else
    #define NEVRIN_ADDRESS_SANITIZER 0
#endif

// A runtime that owns malloc.
#if NEVRIN_ADDRESS_SANITIZER || defined(__SANITIZE_THREAD__) || NEVRIN_HAS_FEATURE(thread_sanitizer) \
    || NEVRIN_HAS_FEATURE(memory_sanitizer)
    #define NEVRIN_SANITIZER_OWNS_MALLOC 1
#else
    #define NEVRIN_SANITIZER_OWNS_MALLOC 0
#endif
