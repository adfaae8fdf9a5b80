#include "AllocationCounter.h"
#include "tests/support/SanitizerBuild.h"

#include <cerrno>
#include <cstddef>

namespace
{
// Plain thread-locals in the static TLS block: reading them never allocates.
__attribute__ ((tls_model ("initial-exec"))) thread_local int activeCounters = 0;
__attribute__ ((tls_model ("initial-exec"))) thread_local int64_t allocationCount = 0;

inline void noteAllocation() noexcept
{
    if (activeCounters > 0)
        ++allocationCount;
}
} // namespace

AllocationCounter::AllocationCounter()
    : startCount (allocationCount)
{
    ++activeCounters;
}

AllocationCounter::~AllocationCounter()
{
    --activeCounters;
}

int64_t AllocationCounter::getCount() const
{
    return allocationCount - startCount;
}

#if NEVRIN_SANITIZER_OWNS_MALLOC

//==============================================================================
// The sanitizer runtime owns malloc and, in clang's statically linked runtimes, operator new as
// well, so neither can be replaced. Every sanitizer runtime calls an allocation hook for each
// allocation it serves instead, operator new's included.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onAllocation) (const volatile void*, std::size_t),
                                                          void (*onRelease) (const volatile void*));

namespace
{
void countAllocation (const volatile void*, std::size_t) noexcept
{
    noteAllocation();
}

void ignoreRelease (const volatile void*) noexcept {}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (countAllocation, ignoreRelease);
} // namespace

#else

//==============================================================================
// The GNU C library lets a program replace malloc and its family; these count and forward to
// the library's own allocator. operator new and juce::HeapBlock both end here.
extern "C"
{
    void* __libc_malloc (std::size_t) noexcept;
    void* __libc_calloc (std::size_t, std::size_t) noexcept;
    void* __libc_realloc (void*, std::size_t) noexcept;
    void* __libc_memalign (std::size_t, std::size_t) noexcept;
    void __libc_free (void*) noexcept;

    void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    void free (void* p) noexcept
    {
        __libc_free (p);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        noteAllocation();
        void* p = __libc_memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }
}

#endif
