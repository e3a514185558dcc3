// Engine::process must never reach the heap: the whole chain, through many
// settings, with the global allocation functions counting.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zelvo::mordavel;
using namespace zelvo::mordavel::test;

// A count of zero below means something only if the counter does count. One new and one malloc
// must give exactly 2, so the delete and the free add nothing.
TEST (EngineAllocation, TheCounterSeesAllocations)
{
    long seen = 0;
    {
        ScopedAllocationCount c;
        // A compiler may drop an allocation that is released unused; storing the pointers as
        // volatile keeps both pairs in an optimised build.
        auto* volatile p = new int (3);
        delete p;
        void* volatile q = std::malloc (16);
        std::free (q);
        // Read inside the scope and checked outside it, so that whatever the test macros allocate
        // stays out of the count.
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
        // The lanes run through shapes 0 to 9 and 1 to 4 strikes: step 11 gets shape 1 and 4
        // strikes.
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
    // The buffers take heap memory themselves, so they stand outside the counted scope. Two, one
    // and four channels and the odd length 37 take turns on one engine.
    juce::AudioBuffer<float> stereo (2, 64), mono (1, 64), wide (4, 37);
    juce::Random random (5);
    auto noise = [&random] (int, int) { return random.nextFloat() * 2.0f - 1.0f; };

    long seen = 0;
    {
        ScopedAllocationCount c;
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
            // After its 400 rounds each setting ends on an infinite sample, so the next one starts
            // from the state that sample left behind.
            stereo.setSample (0, 3, std::numeric_limits<float>::infinity());
            a.process (settings[k], stereo, hostAt (ppq));
        }
        // The copy lies inside the counted scope: an Engine member that allocated when copied
        // would fail here.
        Engine b = a;
        fill (stereo, noise);
        b.process (settings[1], stereo, hostAt (ppq));
        const EngineView copy = a.copyView();
        (void) copy;
        seen = c.count();
    }
    EXPECT_EQ (seen, 0);
}

// Resting (silent input onto filters that have died away), both compiled
// forms, while the music stops, the tail dies, knobs move and sound comes back.
TEST (EngineAllocation, RestingNeverAllocates)
{
    auto values = defaults();
    set (values, param::strikeOn, 1.0f);
    set (values, param::fineOn, 1.0f);
    Engine a;
    a.reset (kRate);
    juce::AudioBuffer<float> stereo (2, 64);
    juce::Random random (7);

    long seen = 0;
    bool rested = false;
    {
        ScopedAllocationCount c;
        double ppq = 0.0;
        for (int block = 0; block < 3000; ++block)
        {
            // Blocks 200 to 2899 are silent, 2700 * 64 samples, alternating a cleared buffer with
            // one filled with zeros.
            const bool sound = block < 200 || block >= 2900;
            if (sound)
                fill (stereo, [&random] (int, int) { return random.nextFloat() * 2.0f - 1.0f; });
            else if (block % 2 == 0)
                stereo.clear();
            else
                fill (stereo, [] (int, int) { return 0.0f; });
            set (values, param::mix, block > 2000 ? 0.5f : 1.0f);
            // Every third block takes the generic path, so both paths carry on from the same
            // engine state.
            a.process (values, stereo, hostAt (ppq, 128.0), block % 3 == 0 ? Engine::Path::generic : Engine::Path::automatic);
            // Without one resting block the zero count would say nothing about resting.
            rested = rested || a.isResting();
            ppq += 0.05;
        }
        seen = c.count();
    }
    EXPECT_TRUE (rested);
    EXPECT_EQ (seen, 0);
}
