#pragma once

/** Counts heap allocations (operator new and the malloc family) made by the
    calling thread while a ScopedAllocationCount is alive. Link
    AllocationCounter.cpp into the test binary that uses it: it replaces the
    allocation functions, or under a sanitizer listens to its allocator. */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    long count() const noexcept;

    ScopedAllocationCount (const ScopedAllocationCount&) = delete;
    ScopedAllocationCount& operator= (const ScopedAllocationCount&) = delete;
};

/** Bytes the process holds on the heap now, every thread's: the sanitizer's
    own count under one, otherwise the usable size of every block handed out
    and not yet freed, counted by the replaced allocation functions. */
long liveHeapBytes() noexcept;
