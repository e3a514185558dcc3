/*
 * Counts heap allocations made by the current thread while a ScopedAllocationCount lives, and
 * reports the live heap bytes of the whole process. In a plain build the C allocation functions
 * and the C++ new and delete operators are replaced here: each allocating call notes itself,
 * passes to glibc's allocator and adds the block's size to a shared total, and each release
 * subtracts it. In a sanitizer build both figures come from the sanitizer's interface instead. The
 * count is per thread and needs no lock, while the byte total is one atomic for all threads.
 */
#include "AllocationCounter.h"

// Under AddressSanitizer or ThreadSanitizer the allocator is the sanitizer's:
// replacing it would hide every allocation from it (and clash with its
// operator new), so the counter listens through its hooks instead.
#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define ZELVO_COUNT_THROUGH_HOOKS 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 // GCC defines these macros; a compiler that also passed the test above only repeats an identical
 // definition, which the preprocessor accepts.
 #define ZELVO_COUNT_THROUGH_HOOKS 1
#endif

#if defined(ZELVO_COUNT_THROUGH_HOOKS)
 #include <sanitizer/allocator_interface.h>

 #include <cstdlib>
#else
 #include <atomic>
 #include <cerrno>
 #include <cstdlib>
 #include <malloc.h>
 #include <new>
#endif

namespace
{
    // Constant initialisation matters: malloc itself reads these, so they must be usable without
    // running an initialiser first.
    thread_local bool armed = false;
    thread_local long allocations = 0;

    inline void note() noexcept
    {
        if (armed)
            ++allocations;
    }
} // namespace

ScopedAllocationCount::ScopedAllocationCount()
{
   #if defined(ZELVO_COUNT_THROUGH_HOOKS)
    // The static makes the installation happen once per process, however many scopes are opened,
    // and before arming, so its own work is not counted.
    static const bool installed = [] {
        // Every malloc, calloc, realloc, aligned form and operator new calls this.
        return __sanitizer_install_malloc_and_free_hooks ([] (const volatile void*, size_t) { note(); },
                                                          [] (const volatile void*) {}) != 0;
    }();
    if (! installed)
        std::abort();
   #endif
    // Scopes on one thread do not nest: an inner one zeroes the outer's count and disarms the
    // thread when it ends.
    allocations = 0;
    armed = true;
}

ScopedAllocationCount::~ScopedAllocationCount()
{
    armed = false;
}

long ScopedAllocationCount::count() const noexcept
{
    return allocations;
}

#if ! defined(ZELVO_COUNT_THROUGH_HOOKS)
namespace
{
    // Every thread's, counted here: glibc's own figures (mallinfo2) also
    // count the blocks its per-thread caches keep for reuse as in use.
    std::atomic<long> liveBytes { 0 };

    // Adds the usable size, which can exceed the request: 20 bytes asked for may count as 24, and
    // the same 24 come off on release. Null adds nothing, so failed calls pass straight through.
    inline void* held (void* p) noexcept
    {
        if (p != nullptr)
            liveBytes.fetch_add ((long) malloc_usable_size (p), std::memory_order_relaxed);
        return p;
    }

    // Must run before the block is freed, while its size can still be read.
    inline void released (void* p) noexcept
    {
        if (p != nullptr)
            liveBytes.fetch_sub ((long) malloc_usable_size (p), std::memory_order_relaxed);
    }
} // namespace
#endif

long liveHeapBytes() noexcept
{
   #if defined(ZELVO_COUNT_THROUGH_HOOKS)
    return (long) __sanitizer_get_current_allocated_bytes();
   #else
    return liveBytes.load (std::memory_order_relaxed);
   #endif
}

#if ! defined(ZELVO_COUNT_THROUGH_HOOKS)
// Glibc's own entry points: calling malloc from its replacement would recurse.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
    // Zero becomes one byte because operator new must not return null, and null here means out of
    // memory. Going past malloc keeps it to one note per allocation.
    void* allocateOrThrow (std::size_t size)
    {
        note();
        if (void* p = held (__libc_malloc (size == 0 ? 1 : size)))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t align)
    {
        note();
        if (void* p = held (__libc_memalign (static_cast<size_t> (align), size == 0 ? 1 : size)))
            return p;
        throw std::bad_alloc();
    }
} // namespace

extern "C"
{
    void* malloc (size_t size)
    {
        note();
        return held (__libc_malloc (size));
    }

    void* calloc (size_t n, size_t size)
    {
        note();
        return held (__libc_calloc (n, size));
    }

    void* realloc (void* p, size_t size)
    {
        note();
        // Subtracted first, since p may be gone afterwards. Growing a block from 24 to 40 usable
        // bytes gives -24 + 40, a net 16.
        released (p);
        void* q = __libc_realloc (p, size);
        held (q != nullptr || size == 0 ? q : p); // a failed realloc leaves p as it was
        return q;
    }

    void* memalign (size_t alignment, size_t size)
    {
        note();
        return held (__libc_memalign (alignment, size));
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        note();
        return held (__libc_memalign (alignment, size));
    }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        note();
        *out = held (__libc_memalign (alignment, size));
        // The error is the return value here, not a null pointer.
        return *out != nullptr ? 0 : ENOMEM;
    }

    void free (void* p)
    {
        released (p);
        __libc_free (p);
    }
}

void* operator new (std::size_t size) { return allocateOrThrow (size); }
void* operator new[] (std::size_t size) { return allocateOrThrow (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { note(); return held (__libc_malloc (size == 0 ? 1 : size)); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { note(); return held (__libc_malloc (size == 0 ? 1 : size)); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Sized and aligned forms can ignore their extra arguments: the allocator knows the block's size,
// and __libc_free also takes blocks from __libc_memalign.
void operator delete (void* p) noexcept { released (p); __libc_free (p); }
void operator delete[] (void* p) noexcept { released (p); __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { released (p); __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { released (p); __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { released (p); __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { released (p); __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { released (p); __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { released (p); __libc_free (p); }
#endif
