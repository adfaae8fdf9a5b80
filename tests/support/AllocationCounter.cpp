#include "AllocationCounter.h"
#include "tests/support/SanitizerBuild.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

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
// The sanitizer runtime owns malloc: count at operator new and forward to it.
namespace
{
void* allocate (std::size_t size)
{
    noteAllocation();

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    noteAllocation();
    void* p = nullptr;
    const auto align = std::max (static_cast<std::size_t> (alignment), sizeof (void*));

    if (posix_memalign (&p, align, size == 0 ? 1 : size) == 0)
        return p;

    throw std::bad_alloc();
}
} // namespace

// clang-format off
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
// clang-format on

void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    noteAllocation();
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}

void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    noteAllocation();
    void* p = nullptr;
    const auto align = std::max (static_cast<std::size_t> (alignment), sizeof (void*));
    return posix_memalign (&p, align, size == 0 ? 1 : size) == 0 ? p : nullptr;
}

void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    return operator new (size, alignment, tag);
}

// clang-format off
#if defined(__clang__)
    // Without -fsized-deallocation clang declares no sized forms; these replace them all the same.
    #pragma clang diagnostic ignored "-Wmissing-prototypes"
#endif
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
// clang-format on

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
