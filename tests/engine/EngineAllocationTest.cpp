// Engine::process must never reach the heap. This binary replaces the global
// allocation functions (operator new and delete, malloc and its family) with
// counting ones and runs the whole chain through many settings.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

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
    std::atomic<bool> counting { false };
    std::atomic<long> allocations { 0 };

    void note() noexcept
    {
        if (counting.load (std::memory_order_relaxed))
            allocations.fetch_add (1, std::memory_order_relaxed);
    }

    void* alignedBlock (size_t alignment, size_t size) noexcept
    {
        note();
        return __libc_memalign (alignment, size);
    }
} // namespace

extern "C"
{
    void* malloc (size_t size)
    {
        note();
        return __libc_malloc (size);
    }

    void* calloc (size_t count, size_t size)
    {
        note();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, size_t size)
    {
        note();
        return __libc_realloc (p, size);
    }

    void* memalign (size_t alignment, size_t size)
    {
        return alignedBlock (alignment, size);
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        return alignedBlock (alignment, size);
    }

    int posix_memalign (void** out, size_t alignment, size_t size)
    {
        *out = alignedBlock (alignment, size);
        return *out != nullptr ? 0 : ENOMEM;
    }

    void free (void* p)
    {
        __libc_free (p);
    }
}

void* operator new (size_t size)
{
    if (void* p = malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size)
{
    return operator new (size);
}

void* operator new (size_t size, const std::nothrow_t&) noexcept
{
    return malloc (size == 0 ? 1 : size);
}

void* operator new[] (size_t size, const std::nothrow_t&) noexcept
{
    return malloc (size == 0 ? 1 : size);
}

void* operator new (size_t size, std::align_val_t a)
{
    if (void* p = alignedBlock (static_cast<size_t> (a), size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t size, std::align_val_t a)
{
    return operator new (size, a);
}

void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, size_t) noexcept { free (p); }
void operator delete[] (void* p, size_t) noexcept { free (p); }
void operator delete (void* p, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { free (p); }

using namespace zelvo::mordavel;
using namespace zelvo::mordavel::test;

namespace
{
    struct Counting
    {
        Counting()
        {
            allocations = 0;
            counting = true;
        }
        ~Counting() { counting = false; }
        long count() const { return allocations.load(); }
    };
} // namespace

TEST (EngineAllocation, TheCounterSeesAllocations)
{
    long seen = 0;
    {
        Counting c;
        auto* volatile p = new int (3);
        delete p;
        void* volatile q = std::malloc (16);
        std::free (q);
        seen = c.count();
    }
    EXPECT_EQ (seen, 2);
}

TEST (EngineAllocation, ProcessNeverAllocates)
{
    // Everything the run needs is made before counting starts.
    std::vector<ValueArray> settings;
    settings.push_back (defaults());
    {
        auto v = defaults();
        set (v, param::engine, 1.0f);
        set (v, param::stone, 2.0f);
        set (v, param::fineOn, 1.0f);
        set (v, param::fineMode, 1.0f);
        for (int index : { param::followOn, param::sparksOn, param::strikeOn, param::pedalOn, param::voiceOn })
            set (v, index, 1.0f);
        set (v, param::crush, 0.6f);
        set (v, param::press, 1.0f);
        set (v, param::output, 12.0f);
        set (v, param::glide, 1.0f);
        set (v, param::direction, 3.0f);
        set (v, param::restart, 1.0f);
        set (v, param::chance, 0.5f);
        set (v, param::jitter, 0.5f);
        for (int s = 0; s < kLaneSteps; ++s)
        {
            set (v, laneStep (Lane::shape, s), static_cast<float> (s % 10));
            set (v, laneStep (Lane::strikes, s), static_cast<float> (1 + s % 4));
        }
        settings.push_back (v);
        for (float mode : { 0.0f, 2.0f })
        {
            auto w = v;
            set (w, param::fineMode, mode);
            set (w, param::engine, 0.0f);
            settings.push_back (w);
        }
    }
    {
        auto v = defaults();
        set (v, param::mix, std::numeric_limits<float>::quiet_NaN());
        settings.push_back (v);
    }

    Engine a;
    a.reset (kRate);
    juce::AudioBuffer<float> stereo (2, 64), mono (1, 64), wide (4, 37);
    juce::Random random (5);
    auto noise = [&random] (int, int) { return random.nextFloat() * 2.0f - 1.0f; };

    long seen = 0;
    {
        Counting c;
        double ppq = 0.0;
        for (size_t k = 0; k < settings.size(); ++k)
        {
            for (int block = 0; block < 400; ++block)
            {
                fill (stereo, noise);
                a.process (settings[k], stereo, hostAt (ppq, 128.0));
                fill (mono, noise);
                a.process (settings[k], mono, ownClock (97.0));
                fill (wide, noise);
                a.process (settings[k], wide, hostAt (ppq, 0.0, 3));
                ppq += 0.05;
            }
            stereo.setSample (0, 3, std::numeric_limits<float>::infinity());
            a.process (settings[k], stereo, hostAt (ppq));
        }
        Engine b = a;
        fill (stereo, noise);
        b.process (settings[1], stereo, hostAt (ppq));
        const EngineView copy = a.copyView();
        (void) copy;
        seen = c.count();
    }
    EXPECT_EQ (seen, 0);
}
