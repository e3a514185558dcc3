// The display block the engine publishes, the blade response the editor
// draws from it, and the copy of an engine.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <complex>
#include <limits>
#include <thread>

using namespace zelvo::mordavel;
using namespace zelvo::mordavel::test;

namespace
{
    // Sets only the fields given here; the rest, such as keepHz, glass and the formants, keep
    // BladeView's defaults, so a test that depends on one of those sets it itself.
    BladeView knifeBlade (float cutoff, float k, float low, float band, float high, int stages = 1)
    {
        BladeView b;
        b.cutoffHz = cutoff;
        b.k = k;
        b.lowMix = low;
        b.bandMix = band;
        b.highMix = high;
        b.stages = stages;
        return b;
    }

    // ppq is taken by reference and runs on across calls, so successive calls are one unbroken
    // host playback. The sine's offset counts from the start of each call, so its phase starts
    // again every time.
    void runChunks (Engine& e, const ValueArray& v, int chunks, double& ppq, float amplitude = 0.3f)
    {
        juce::AudioBuffer<float> b (2, 64);
        for (int i = 0; i < chunks; ++i)
        {
            fill (b, sine (700.0, amplitude, i * 64L));
            e.process (v, b, hostAt (ppq));
            // A chunk lasts 64 / 48000 s and hostAt's default 120 bpm is 2 quarters a second, so
            // each chunk advances ppq by about 0.00267.
            ppq += 64.0 * 2.0 / kRate;
        }
    }
} // namespace

// With low, band and high all at 1 the filter's outputs add up to its input again, so neither k,
// the stage count nor the KEEP split may show in the magnitude.
TEST (BladeResponse, FlatBladeIsOneEverywhereWhateverKeep)
{
    for (float keep : { 20.0f, 120.0f, 500.0f })
        for (float k : { 0.2469f, 1.0f, 2.222f })
            for (int stages : { 1, 2 })
            {
                auto b = knifeBlade (1000.0f, k, 1.0f, 1.0f, 1.0f, stages);
                b.keepHz = keep;
                for (float hz = 20.0f; hz <= 20000.0f; hz *= 1.25f)
                    ASSERT_NEAR (b.magnitudeAt (hz), 1.0f, 1e-5f) << keep << " " << k << " " << hz;
            }

    const BladeView standing;
    EXPECT_NEAR (standing.magnitudeAt (440.0f), 1.0f, 1e-6f) << "a default block draws a flat line";
}

TEST (BladeResponse, PeaksAndKeep)
{
    // At the cutoff the low and high parts cancel and the band weight alone is left, whatever k
    // is: 10^(18/20) = 7.943.
    const float peak = std::pow (10.0f, 18.0f / 20.0f);
    auto soft = knifeBlade (1000.0f, 1.0f / 1.5f, 1.0f, peak, 1.0f);
    soft.keepHz = 20.0f;
    EXPECT_NEAR (soft.magnitudeAt (1000.0f), 7.943f, 0.01f);

    // Two stages multiply, so each carries half the decibels: 10^(9/20) = 2.818, and 2.818 squared
    // is again 7.943.
    const float half = std::pow (10.0f, 9.0f / 20.0f);
    auto hard = knifeBlade (1000.0f, 0.7f / 1.5f, 1.0f, half, 1.0f, 2);
    hard.keepHz = 20.0f;
    EXPECT_NEAR (hard.magnitudeAt (1000.0f), 7.943f, 0.01f);

    // Far below KEEP the blade does not act.
    soft.keepHz = 500.0f;
    soft.cutoffHz = 100.0f;
    EXPECT_NEAR (soft.magnitudeAt (20.0f), 1.0f, 0.01f);

    // A band-pass blade that cuts everything but its edge leaves the band below KEEP.
    auto blade = knifeBlade (5000.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    blade.keepHz = 120.0f;
    EXPECT_NEAR (blade.magnitudeAt (20.0f), 1.0f, 0.01f);
    EXPECT_LT (blade.magnitudeAt (400.0f), 0.2f);
}

TEST (BladeResponse, FormantsOnlyWithAVowel)
{
    auto b = knifeBlade (1000.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    b.formantHz = { 700.0f, 1200.0f, 2500.0f };
    b.formantK = { 0.2f, 0.1f, 0.1f };
    b.formantGain = { 1.0f, 0.5f, 0.25f };
    b.formantMakeup = 0.6f;
    // This sits right on the threshold, where the bank must still count as off. A bank mixed in at
    // this weight would add about 0.001 * 0.6 = 0.0006, which the tolerance of 1e-4 would catch.
    b.vowel = 0.001f;
    EXPECT_NEAR (b.magnitudeAt (700.0f), 1.0f, 1e-4f) << "the bank is off";

    b.vowel = 1.0f;
    // 700 Hz is the first formant's centre, where it gives its full gain of 1. Scaled by the
    // makeup and added to the flat blade that makes 1.6; the tolerance takes in the skirts of the
    // other two.
    EXPECT_NEAR (b.magnitudeAt (700.0f), std::abs (std::complex<float> (1.0f) + 0.6f * 1.0f), 0.05f);

    // GLASS with its vowel weight at 1: the formant sum alone, doubled.
    BladeView g = b;
    g.glass = true;
    // The low-pass weight is set to 1 so that it would show if it leaked through. At 300 Hz the
    // doubled formant sum is only about 0.24, far less than a low-pass term there would add.
    g.glassLow = 1.0f;
    g.keepHz = 20.0f;
    auto formant = [&] (float hz, size_t i) {
        // s is the frequency relative to the centre. At the centre s * s is -1, the fraction
        // becomes 1 and the result is formantGain itself.
        const std::complex<float> s (0.0f, hz / g.formantHz[i]);
        return g.formantGain[i] * g.formantK[i] * s / (s * s + g.formantK[i] * s + 1.0f);
    };
    for (float hz : { 300.0f, 700.0f, 1200.0f, 4000.0f })
    {
        const auto sum = formant (hz, 0) + formant (hz, 1) + formant (hz, 2);
        EXPECT_NEAR (g.magnitudeAt (hz), std::abs (2.0f * sum), 0.01f) << hz;
    }
}

//==============================================================================
TEST (EnginePublish, FineBladeMirrorsTheCoarseWhileOff)
{
    auto v = defaults();
    Engine e;
    e.reset (kRate);
    double ppq = 0.0;
    runChunks (e, v, 4, ppq);
    EXPECT_TRUE (e.view.coarse.active);
    EXPECT_FALSE (e.view.fine.active);
    EXPECT_EQ (e.view.fine.cutoffHz, e.view.coarse.cutoffHz);
    EXPECT_EQ (e.view.fine.bandMix, e.view.coarse.bandMix);
    EXPECT_FLOAT_EQ (e.view.coarse.keepHz, 120.0f);

    set (v, param::fineOn, 1.0f);
    set (v, param::fineOffset, 1.0f);
    // Without glide the fine blade gets to its new cutoff within the 40 chunks, about 53 ms. An
    // offset of 1 is an octave, hence the ratio of 2 below.
    set (v, param::glide, 0.0f);
    runChunks (e, v, 40, ppq);
    EXPECT_TRUE (e.view.fine.active);
    EXPECT_NEAR (e.view.fine.cutoffHz / e.view.coarse.cutoffHz, 2.0f, 0.3f);
}

// A chunk whose vowel bank was never on shows no formants, however many
// chunks before it did.
TEST (EnginePublish, FormantsLeaveTheDisplayWithTheVowel)
{
    auto v = defaults();
    set (v, param::glide, 0.0f);
    auto shapes = [&v] (float shape) {
        for (int s = 0; s < kLaneSteps; ++s)
            set (v, laneStep (Lane::shape, s), shape);
    };
    for (int engine : { 0, 1 })
    {
        set (v, param::engine, static_cast<float> (engine));
        Engine e;
        e.reset (kRate);
        double ppq = 0.0;
        shapes (6.0f); // E
        runChunks (e, v, 100, ppq);
        // A reference into the live display block, so the checks after the next runChunks read the
        // newly published values through the same name.
        const auto& shown = e.view.coarse;
        EXPECT_EQ (shown.glass, engine == 1);
        EXPECT_GT (shown.vowel, 0.5f) << engine;
        // Shows that formants really were published; without this the zero checks further down
        // could pass on a display that never had any.
        EXPECT_NE (shown.formantGain, (std::array<float, 3> {})) << engine;

        shapes (0.0f); // LP
        runChunks (e, v, 400, ppq);
        EXPECT_LT (shown.vowel, 0.001f) << engine; // the bank is off
        EXPECT_EQ (shown.formantGain, (std::array<float, 3> {})) << engine;
        EXPECT_EQ (shown.formantK, (std::array<float, 3> {})) << engine;
    }
}

TEST (EnginePublish, TheDisplayedEngineFollowsTheCrossfadeAtOneHalf)
{
    auto v = defaults();
    Engine e;
    e.reset (kRate);
    double ppq = 0.0;
    runChunks (e, v, 4, ppq);
    set (v, param::engine, 1.0f);
    // These two make sure the loop really sees chunks on both sides of one half; a morph that
    // jumped straight to 1 would pass the checks inside the loop too.
    bool sawKnifeMidway = false, sawGlassMidway = false;
    for (int i = 0; i < 60; ++i)
    {
        runChunks (e, v, 1, ppq);
        EXPECT_EQ (e.view.morph, e.engineMorph);
        EXPECT_EQ (e.view.coarse.glass, e.engineMorph >= 0.5f);
        sawKnifeMidway = sawKnifeMidway || (e.view.morph > 0.3f && e.view.morph < 0.5f && ! e.view.coarse.glass);
        sawGlassMidway = sawGlassMidway || (e.view.morph >= 0.5f && e.view.morph < 0.7f && e.view.coarse.glass);
        EXPECT_FLOAT_EQ (e.view.bite, e.view.coarse.glass ? e.glassNow[0].bite : e.knifeNow[0].bite);
    }
    EXPECT_TRUE (sawKnifeMidway);
    EXPECT_TRUE (sawGlassMidway);
    EXPECT_EQ (e.view.morph, 1.0f);
    EXPECT_FLOAT_EQ (e.view.coarse.biteGain, 1.0f + e.glassNow[0].bite);
}

TEST (EnginePublish, ClockFieldsAndLengths)
{
    auto v = defaults();
    set (v, param::edgeLength, 5.0f);
    // A length that is not a number must come out as 1, the last entry of the lengths expected
    // below.
    set (v, param::strikesLength, std::numeric_limits<float>::quiet_NaN());
    set (v, param::stone, 2.0f);
    set (v, param::fineMode, 1.0f);

    // Standing: the own clock with silent input.
    Engine e;
    e.reset (kRate);
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    Transport t = ownClock (0.0);
    e.process (v, b, t);
    EXPECT_FALSE (e.view.running);
    EXPECT_EQ (e.view.stepPhase, 0.0f);
    EXPECT_EQ (e.view.bpm, 120.0);
    EXPECT_EQ (e.view.lengths, (std::array<int, 4> { 5, 16, 16, 1 }));
    EXPECT_EQ (e.view.stone, 2);
    EXPECT_EQ (e.view.fineMode, 1);
    EXPECT_EQ (e.view.stepCounter, 0);

    // A host at 90 bpm: the phase of the sample after the chunk.
    b.clear();
    e.process (v, b, hostAt (1.1, 90.0));
    // 64 samples at 90 bpm are 0.002 quarters, so the chunk ends at 1.102. Steps are 0.25 long:
    // step 4 starts at 1.0, and the phase is 0.102 / 0.25 = 0.408.
    const double end = 1.1 + 64.0 * 90.0 / 60.0 / kRate;
    EXPECT_TRUE (e.view.running);
    EXPECT_EQ (e.view.bpm, 90.0);
    EXPECT_NEAR (e.view.stepPhase, static_cast<float> ((end - 1.0) / 0.25), 1e-6f);
    EXPECT_EQ (e.view.steps, e.steps);
    EXPECT_EQ (e.view.stepCounter, 4);
    EXPECT_FLOAT_EQ (e.view.kick, e.strikeFlash);
}

TEST (EnginePublish, MetersDecayPerChunk)
{
    Engine e;
    e.reset (kRate);
    double ppq = 0.0;
    runChunks (e, defaults(), 1, ppq, 0.8f);
    // Copied by value, because the silent chunks that follow overwrite the meter. Each of the
    // three scales it by 0.85, leaving about 0.614 of this.
    const float first = e.view.inputMeter;
    EXPECT_NEAR (first, 0.8f, 0.02f);
    runChunks (e, defaults(), 3, ppq, 0.0f);
    EXPECT_FLOAT_EQ (e.view.inputMeter, first * 0.85f * 0.85f * 0.85f);
}

TEST (EnginePublish, FormantCentresInHertz)
{
    auto v = defaults();
    fillLane (v, Lane::shape, 5.0f); // A
    set (v, param::voiceOn, 1.0f);
    set (v, param::range, 0.0f);
    set (v, param::glide, 0.0f);
    Engine e;
    e.reset (kRate);
    double ppq = 0.0;
    runChunks (e, v, 60, ppq);
    EXPECT_GT (e.view.coarse.vowel, 0.999f);
    EXPECT_NEAR (e.view.coarse.formantHz[0], 730.0f, 1.0f);
    EXPECT_NEAR (e.view.coarse.formantHz[1], 1090.0f, 1.5f);
    EXPECT_NEAR (e.view.coarse.formantHz[2], 2440.0f, 3.0f);

    // The lane still asks for shape 5; turning the voice off is what must bring all three centres
    // back to exactly 1000 Hz.
    set (v, param::voiceOn, 0.0f);
    runChunks (e, v, 60, ppq);
    EXPECT_EQ (e.view.coarse.formantHz, (std::array<float, 3> { 1000.0f, 1000.0f, 1000.0f }));
}

TEST (EngineView, InitialValues)
{
    const EngineView view;
    EXPECT_EQ (view.freeze, 0.0f);
    EXPECT_EQ (view.lengths, (std::array<int, 4> { 16, 16, 16, 16 }));
    EXPECT_EQ (view.steps, (std::array<int, 4> {}));
    EXPECT_EQ (view.fineSteps, (std::array<int, 4> {}));
    EXPECT_FALSE (view.running);
    EXPECT_EQ (view.morph, 0.0f);
    EXPECT_EQ (view.coarse.cutoffHz, 1000.0f);
    EXPECT_TRUE (view.coarse.active);
    EXPECT_FALSE (view.fine.active);
    // Step 0 is a real step, so a block that has not been published yet needs a value of its own.
    EXPECT_EQ (view.stepCounter, kNoStep);
}

//==============================================================================
TEST (EngineCopy, CarriesEverythingButTheLock)
{
    auto v = defaults();
    set (v, param::direction, 4.0f);
    Engine a;
    a.reset (44100.0);
    double ppq = 0.0;
    runChunks (a, v, 50, ppq);

    // Held until the test ends. A copy that carried the lock's state would arrive locked, and one
    // that tried to take this lock would wait forever, as it cannot be entered twice. It is also
    // why only b and c process from here on.
    const Engine::DisplayLock::ScopedLockType held (a.lock);
    Engine b = a;
    EXPECT_TRUE (b.lock.tryEnter()) << "the copy's lock is its own and free";
    b.lock.exit();

    Engine c;
    c = a;
    EXPECT_TRUE (c.lock.tryEnter());
    c.lock.exit();

    EXPECT_EQ (b.sampleRate, 44100.0);
    EXPECT_EQ (b.steps, a.steps);
    EXPECT_EQ (b.drunkWalk, a.drunkWalk);
    EXPECT_EQ (b.beatPosition, a.beatPosition);
    EXPECT_EQ (b.knifeBlades[1].stage1, a.knifeBlades[1].stage1);

    // Both go on alike from the same state.
    juce::AudioBuffer<float> x (2, 64), y (2, 64);
    for (int i = 0; i < 20; ++i)
    {
        fill (x, sine (300.0, 0.4f, i * 64L));
        // process writes its output over its input, so each engine needs its own buffer, filled
        // afresh with the same sine for every chunk.
        fill (y, sine (300.0, 0.4f, i * 64L));
        b.process (v, x, hostAt (ppq));
        c.process (v, y, hostAt (ppq));
        ppq += 64.0 * 2.0 / 44100.0;
        for (int s = 0; s < 64; ++s)
            ASSERT_EQ (x.getSample (0, s), y.getSample (0, s));
    }
}

TEST (EngineCopy, CopyViewTakesTheLock)
{
    Engine e;
    double ppq = 0.0;
    runChunks (e, defaults(), 2, ppq);
    const auto copy = e.copyView();
    EXPECT_EQ (copy.steps, e.view.steps);
    EXPECT_EQ (copy.coarse.cutoffHz, e.view.coarse.cutoffHz);
    EXPECT_TRUE (e.lock.tryEnter()) << "released after the copy";
    e.lock.exit();
}

// The audio thread publishes under the display lock while the editor copies
// under it: the two must never be inside at once.
TEST (DisplayLock, KeepsTwoThreadsApart)
{
    Engine::DisplayLock lock;
    ASSERT_TRUE (lock.tryEnter());
    // The lock is not re-entrant: even the thread that holds it is refused.
    EXPECT_FALSE (lock.tryEnter()) << "held";
    lock.exit();

    long count = 0; // guarded by the lock alone
    bool overlapped = false;
    // Relaxed operations order nothing between the threads, so this counter only detects an
    // overlap and lends the lock no help in guarding count and overlapped.
    std::atomic<int> inside { 0 };
    auto work = [&] {
        for (int i = 0; i < 200000; ++i)
        {
            const Engine::DisplayLock::ScopedLockType held (lock);
            // fetch_add returns the value from before, so anything but 0 means the other thread
            // was inside at that moment.
            overlapped = overlapped || inside.fetch_add (1, std::memory_order_relaxed) != 0;
            ++count;
            inside.fetch_sub (1, std::memory_order_relaxed);
        }
    };
    std::thread other (work);
    work();
    // Must come before the checks, which read overlapped and count without the lock. A lost
    // increment would leave count short of 2 * 200000.
    other.join();
    EXPECT_FALSE (overlapped);
    EXPECT_EQ (count, 400000);
}
