// The modules and the output stage around the blades: MIX and DRY, KEEP,
// FINE STONE routing, SPARKS and CRUSH, STRIKE, PRESS, MATCH, the output
// limits, the guard and the mono path.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

using namespace zelvo::mordavel;
using namespace zelvo::mordavel::test;

namespace
{
    /** Output of a run through one engine, chunk by chunk. */
    struct Output
    {
        // Both sides always have the same length; a mono run stores its one channel in both.
        std::vector<float> left, right;

        float peak (size_t from = 0) const
        {
            float p = 0.0f;
            for (size_t i = from; i < left.size(); ++i)
                p = std::max ({ p, std::abs (left[i]), std::abs (right[i]) });
            return p;
        }
    };

    using Signal = std::function<float (int channel, long sample)>;

    // Processes in place and copies each chunk out before the next overwrites it. Only whole
    // chunks are run, so a sample count that is not a multiple of the chunk size is rounded up.
    // The caller's engine keeps its state afterwards, which lets a test look into it.
    Output run (Engine& e, const ValueArray& v, const Signal& signal, long samples, int channels = 2, int chunk = 64)
    {
        Output out;
        juce::AudioBuffer<float> b (channels, chunk);
        const double beatsPerSample = 120.0 / 60.0 / kRate;
        for (long start = 0; start < samples; start += chunk)
        {
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < chunk; ++i)
                    b.setSample (ch, i, signal (ch, start + i));
            // The host position moves with the samples, at 120 bpm: two beats a second, so each
            // chunk starts on the beat where the last one ended.
            e.process (v, b, hostAt (start * beatsPerSample));
            for (int i = 0; i < chunk; ++i)
            {
                out.left.push_back (b.getSample (0, i));
                out.right.push_back (b.getSample (channels > 1 ? 1 : 0, i));
            }
        }
        return out;
    }

    // Starts from a newly reset engine, so two runs with the same values and signal can be
    // compared sample for sample.
    Output run (const ValueArray& v, const Signal& signal, long samples, int channels = 2)
    {
        Engine e;
        e.reset (kRate);
        return run (e, v, signal, samples, channels);
    }

    // The phase comes from the absolute sample number, so the sine runs on unbroken across chunks.
    // Both channels get the same signal.
    Signal sineAt (double hz, float amplitude = 0.5f)
    {
        return [=] (int, long i) {
            return amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * hz * static_cast<double> (i) / kRate));
        };
    }

    // Each sample seeds its own generator from the seed, channel and position, so the noise is a
    // pure function of the three. Runs with other chunk sizes, or with one channel silenced, still
    // hear identical samples, and a test can ask again for the input at a given index.
    Signal noise (int seed, float amplitude = 0.5f)
    {
        return [=] (int ch, long i) {
            juce::Random r (seed * 1000003 + ch * 7919 + i);
            return amplitude * (2.0f * r.nextFloat() - 1.0f);
        };
    }

    // The start index lets a test leave out the time in which filters and glides settle.
    float amplitudeOf (const std::vector<float>& x, size_t from)
    {
        float p = 0.0f;
        for (size_t i = from; i < x.size(); ++i)
            p = std::max (p, std::abs (x[i]));
        return p;
    }
} // namespace

TEST (EngineMix, MixAndDryTruthTable)
{
    const auto source = noise (1);
    auto processedOnly = defaults();
    set (processedOnly, param::dryOn, 0.0f);
    set (processedOnly, param::mix, 1.0f);
    // The reference for the processed cases: DRY off and MIX full, so no input is blended in.
    const auto wet = run (processedOnly, source, 2048);

    struct Case
    {
        float mix;
        float dry;
        enum { input, silence, processed } heard;
    };
    // DRY matters only once MIX is down: at MIX 1 both settings give the processed sound, while at
    // MIX 0 DRY decides between the input and silence.
    for (const auto& c : { Case { 1.0f, 1.0f, Case::processed }, Case { 0.0f, 1.0f, Case::input },
                           Case { 0.0f, 0.0f, Case::silence }, Case { 1.0f, 0.0f, Case::processed } })
    {
        auto v = defaults();
        set (v, param::mix, c.mix);
        set (v, param::dryOn, c.dry);
        const auto out = run (v, source, 2048);
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            const float expected = c.heard == Case::input ? source (0, static_cast<long> (i))
                                 : c.heard == Case::silence ? 0.0f
                                                            : wet.left[i];
            // Exact equality is meant: at MIX 0 with DRY on, the input has to come through bit for
            // bit, with no rounding from the wet path.
            ASSERT_EQ (out.left[i], expected) << c.mix << " " << c.dry << " at " << i;
        }
    }
}

TEST (EngineMix, KeepPassesTheLowBandPastABladeThatCutsEverything)
{
    auto v = defaults();
    set (v, param::coarse, 0.0f); // the blade adds nothing
    set (v, param::keep, 120.0f);
    // MATCH would lift the quiet wet path and so change the very levels measured here.
    set (v, param::match, 0.0f);
    const long n = 48000;
    const size_t settled = 24000;

    // 40 Hz lies well under the 120 Hz KEEP setting and must come out at its input amplitude of
    // 0.5, within a tenth. The 2000 Hz sine below lies far above it, and at most a hundredth of it
    // may leak through.
    const auto low = run (v, sineAt (40.0), n);
    EXPECT_NEAR (amplitudeOf (low.left, settled), 0.5f, 0.05f);
    EXPECT_NEAR (amplitudeOf (low.right, settled), 0.5f, 0.05f);

    const auto high = run (v, sineAt (2000.0), n);
    EXPECT_LT (amplitudeOf (high.left, settled), 0.005f);
}

TEST (EngineMix, CoarseAndFineLevelsAndRouting)
{
    const auto input = noise (2);
    auto base = defaults();
    // MATCH and PRESS set their gains from the signal level, so with either running the output
    // would no longer scale in proportion to COARSE or FINE.
    set (base, param::match, 0.0f);
    set (base, param::press, 0.0f);
    set (base, param::mix, 1.0f);

    // The band below KEEP passes beside the blades, so compare each run with
    // the same run at level 0. FINE off: the rest is linear in COARSE.
    auto withLevel = [&] (ValueArray v, int index, float level) {
        // The values arrive by copy, so the caller's set is left alone and each level starts from
        // the same base.
        set (v, index, level);
        return run (v, input, 4096);
    };
    // Subtracting the run at level 0 takes away the band that passes beside the blades, and what
    // is left must scale with the level. For levels 0.4 and 0.8 the ratio is 0.5: where the full
    // run differs by 0.2, the partial one must differ by 0.1, give or take 3e-5. The first 1000
    // samples are left out as the start of the run.
    auto expectScaled = [] (const Output& zero, const Output& full, const Output& part, float ratio) {
        for (size_t i = 1000; i < full.left.size(); i += 97)
        {
            const float whole = full.left[i] - zero.left[i];
            EXPECT_NEAR (part.left[i] - zero.left[i], ratio * whole, 1e-5f + 1e-4f * std::abs (whole)) << i;
        }
    };
    expectScaled (withLevel (base, param::coarse, 0.0f), withLevel (base, param::coarse, 0.8f),
                  withLevel (base, param::coarse, 0.4f), 0.5f);

    // SERIES: the fine level scales the coarse blade's output.
    auto series = base;
    set (series, param::fineOn, 1.0f);
    set (series, param::fineMode, 0.0f);
    expectScaled (withLevel (series, param::fine, 0.0f), withLevel (series, param::fine, 0.8f),
                  withLevel (series, param::fine, 0.2f), 0.25f);

    // STEREO with full SPREAD: each side hears only its own blade and input.
    auto stereo = base;
    set (stereo, param::fineOn, 1.0f);
    set (stereo, param::fineMode, 2.0f);
    set (stereo, param::fineSpread, 1.0f);
    const auto both = run (stereo, input, 4096);
    // Silencing the right input must leave the left output as it was and make the right output
    // exactly zero; a leak in either direction would show in one of the two checks.
    const auto leftOnly = run (stereo, [&] (int ch, long i) { return ch == 0 ? input (0, i) : 0.0f; }, 4096);
    for (size_t i = 0; i < both.left.size(); i += 31)
    {
        EXPECT_NEAR (leftOnly.left[i], both.left[i], 1e-6f);
        EXPECT_EQ (leftOnly.right[i], 0.0f);
    }
}

TEST (EngineMix, FineModeOutsideItsRangeRoutesAsTheNearest)
{
    auto v = defaults();
    set (v, param::fineOn, 1.0f);
    // Compares an out-of-range mode with its nearest valid one, 7 with 2 and -4 with 0. The first
    // run uses an engine held here because the view is read afterwards: it must show the raw mode,
    // although the routing uses the clamped one.
    auto expect = [&] (float mode, float nearest) {
        auto odd = v, near = v;
        set (odd, param::fineMode, mode);
        set (near, param::fineMode, nearest);
        Engine e;
        e.reset (kRate);
        const auto a = run (e, odd, noise (3), 1024);
        EXPECT_EQ (e.view.fineMode, static_cast<int> (mode)) << "published as set";
        const auto b = run (near, noise (3), 1024);
        EXPECT_EQ (a.left, b.left) << mode;
        EXPECT_EQ (a.right, b.right) << mode;
    };
    expect (7.0f, 2.0f);
    expect (-4.0f, 0.0f);
}

//==============================================================================
TEST (EngineSparks, SparksOffIgnoresSpinSparksAndCrush)
{
    auto a = defaults(), b = defaults();
    set (b, param::spin, 1.0f);
    set (b, param::sparks, 1.0f);
    set (b, param::crush, 1.0f);
    // Compared exactly, so the settings of a module that is off may not disturb even the last bit.
    EXPECT_EQ (run (a, noise (4), 2048).left, run (b, noise (4), 2048).left);
}

TEST (EngineSparks, CrushHoldsAndQuantises)
{
    struct Case
    {
        float crush;
        double hold;  // samples per held value, on average
        float levels; // quantiser steps per unit
    };
    // The expected numbers fit hold = 1 + 40 * crush^2 and levels = 2^(16 - 13 * crush). At 0.5
    // that is 1 + 10 = 11 samples and 2^9.5 steps; at 1 it is 41 samples and 2^3 = 8 steps.
    for (const auto& c : { Case { 1.0f, 41.0, 8.0f }, Case { 0.5f, 11.0, std::exp2 (9.5f) }, Case { 0.3f, 4.6, std::exp2 (12.1f) } })
    {
        auto v = defaults();
        set (v, param::sparksOn, 1.0f);
        set (v, param::sparks, 0.0f);
        set (v, param::crush, c.crush);
        Engine e;
        e.reset (kRate);
        // One sample per call, so that the hold counter and the held value can be read after every
        // sample.
        juce::AudioBuffer<float> b (2, 1);
        int changes = 0;
        int shortest = 1000, longest = 0, since = 0;
        float held = e.crushHeld[0];
        const int samples = 4100;
        for (int i = 0; i < samples; ++i)
        {
            b.setSample (0, 0, 0.8f * std::sin (0.013f * static_cast<float> (i)));
            b.setSample (1, 0, 0.3f);
            e.process (v, b, hostAt (i * 0.0001));
            ++since;
            if (e.crushCount < 1.0f && i > 0) // a value was taken this sample
            {
                // The stretch before the first value counted is not measured, since it need not be
                // a full hold.
                if (changes > 0)
                {
                    shortest = std::min (shortest, since);
                    longest = std::max (longest, since);
                }
                ++changes;
                since = 0;
                held = e.crushHeld[0];
                const float steps = held * c.levels;
                EXPECT_NEAR (steps, std::round (steps), 2e-3f * std::max (1.0f, std::abs (steps))) << c.crush;
            }
        }
        // A hold need not be a whole number of samples: an average of 4.6 has to come from gaps of
        // 4 and 5, which is why the shortest and longest gaps are bounded by its floor and
        // ceiling. At 41 both bounds meet and every gap must be the same.
        EXPECT_NEAR (static_cast<double> (samples) / changes, c.hold, 0.1 * c.hold) << c.crush;
        EXPECT_GE (shortest, static_cast<int> (std::floor (c.hold)));
        EXPECT_LE (longest, static_cast<int> (std::ceil (c.hold)));
    }
}

//==============================================================================
namespace
{
    /** The STRIKE chop gain, sample by sample, with a host from beat 0. */
    std::vector<float> chopTrace (const ValueArray& v, int samples, const std::function<void (ValueArray&, int)>& change = {})
    {
        // The engine and a private copy of the values live for the whole trace. The change
        // callback runs before each sample, and what it sets stays set for the samples after it.
        Engine e;
        e.reset (kRate);
        auto values = v;
        std::vector<float> trace;
        juce::AudioBuffer<float> b (2, 1);
        for (int i = 0; i < samples; ++i)
        {
            if (change)
                change (values, i);
            // The gain is read from the engine, not from the audio, so silence is enough as input.
            b.clear();
            e.process (values, b, hostAt (i * 120.0 / 60.0 / kRate));
            trace.push_back (e.chopGain);
        }
        return trace;
    }

    // Shape 0 is the square chop and 1 the ramp. Full depth lets the gain fall all the way to 0,
    // and a length of 0.5 holds the gate open for half of each strike.
    ValueArray strikeValues (float shape)
    {
        auto v = defaults();
        set (v, param::strikeOn, 1.0f);
        set (v, param::strikeShape, shape);
        set (v, param::pulseDepth, 1.0f);
        set (v, param::pulseLength, 0.5f);
        return v;
    }
} // namespace

TEST (EngineStrike, SquareChopOpensForTheFirstHalfOfEachStrike)
{
    // 1/16 at 120 bpm: a strike of 6000 samples, a gate of 3000, 2.5 ms edges.
    const auto chop = chopTrace (strikeValues (0.0f), 12000);
    // The indices leave the edges time to settle. Sample 3600 is 600 past the closing gate, five
    // time constants of 120, so e^-5 = 0.0067 remains. Sample 6700 is 700 past the second opening,
    // which leaves it 0.003 short of 1.
    EXPECT_GT (chop[2900], 0.99f);
    EXPECT_LT (chop[3600], 0.01f);
    EXPECT_LT (chop[5990], 0.001f);
    EXPECT_GT (chop[6700], 0.99f);
    EXPECT_LT (chop[9700], 0.01f);
    // The edge: one time constant (120 samples) after the gate closes.
    EXPECT_NEAR (chop[3120], std::exp (-1.0f), 0.02f);
}

TEST (EngineStrike, RampFallsOverTheGateAndASkippedStepStaysShut)
{
    const auto ramp = chopTrace (strikeValues (1.0f), 6000);
    // The ramp itself is at 0.5 after 1500 of its 3000 samples. Smoothing trails it by about 120
    // samples, and 120 / 3000 adds 0.04, hence 0.54.
    EXPECT_NEAR (ramp[1500], 0.54f, 0.03f) << "halfway down, a time constant behind";
    EXPECT_LT (ramp[3600], 0.01f);
    EXPECT_LT (ramp[5990], 0.001f);

    auto skipped = strikeValues (1.0f);
    set (skipped, param::pedalOn, 1.0f);
    // With the pedal on and a chance of 0 every step is skipped, so the gate has no cause to open
    // in either strike of the trace.
    set (skipped, param::chance, 0.0f);
    const auto shut = chopTrace (skipped, 12000);
    // Even a gain that began at 1 would be down to e^-12.5, about 4e-6, by sample 1500.
    for (size_t i = 1500; i < shut.size(); i += 100)
        EXPECT_LT (shut[i], 1e-4f) << i;
}

TEST (EngineStrike, FrenoOpensTheChop)
{
    // FRENO comes on at sample 4000, while the chop is shut between the gate's end at 3000 and the
    // next strike at 6000. The gain must open by itself within 4800 samples, a tenth of a second,
    // and then stay open through the later strikes, whose gates would otherwise close it from 9000
    // on.
    const auto chop = chopTrace (strikeValues (0.0f), 36000, [] (ValueArray& v, int i) {
        if (i == 4000)
            set (v, param::freno, 1.0f);
    });
    EXPECT_LT (chop[3990], 0.01f);
    for (size_t i = 4000 + 4800; i < chop.size(); i += 50)
        EXPECT_GT (chop[i], 0.99f) << i;
}

TEST (EngineStrike, KickMovesTheEdgeAndFallsBack)
{
    auto v = strikeValues (0.0f);
    set (v, param::kick, 1.0f);
    Engine e;
    e.reset (kRate);
    juce::AudioBuffer<float> b (2, 1);
    b.clear();
    // A single sample at beat 0 starts the strike, and the full kick must be there at once: three
    // octaves of edge and half of the bite range.
    e.process (v, b, hostAt (0.0));
    EXPECT_NEAR (e.kickOctaves, 3.0f, 0.01f);
    EXPECT_NEAR (e.kickBite, 0.5f, 0.01f);
    float last = e.kickOctaves;
    // Stops short of sample 6000, where the next strike would kick again and break the rule that
    // the value never rises.
    for (int i = 1; i < 5990; ++i)
    {
        b.clear();
        e.process (v, b, hostAt (i * 120.0 / 60.0 / kRate));
        ASSERT_LE (e.kickOctaves, last);
        last = e.kickOctaves;
    }
    // e^(-t / (0.4 gate)) over a whole strike of two gates.
    EXPECT_NEAR (e.kickOctaves, 3.0f * std::exp (-5990.0f / 1200.0f), 0.005f);
}

//==============================================================================
TEST (EnginePress, GainStaysWithinSixDecibelsAndFollowsTheHit)
{
    auto v = defaults();
    set (v, param::press, 1.0f);
    set (v, param::keep, 20.0f);
    set (v, param::bite, 0.0f); // the blade passes the hit as it is
    Engine e;
    e.reset (kRate);
    juce::AudioBuffer<float> b (2, 64);
    float lowest = 1.0f, highest = 1.0f;
    float atHit = 1.0f, inTail = 1.0f;
    for (int chunk = 0; chunk < 1500; ++chunk)
    {
        // A drum hit every 0.5 s: a 200 Hz thump decaying over 30 ms.
        for (int i = 0; i < 64; ++i)
        {
            // The position within the current hit. A hit spans 24000 samples, 375 chunks of 64,
            // and its level falls by a factor of e every 1440.
            const long t = (chunk * 64L + i) % 24000;
            const float x = 0.9f * std::exp (-static_cast<float> (t) / 1440.0f)
                          * std::sin (2.0f * juce::MathConstants<float>::pi * 200.0f * static_cast<float> (t) / 48000.0f);
            b.setSample (0, i, x);
            b.setSample (1, i, x);
        }
        e.process (v, b, hostAt (chunk * 0.01));
        // The bounds are followed from the very first chunk, so the range of 0.5 to 2 has to hold
        // while the detectors are still settling too.
        lowest = std::min (lowest, e.pressGain);
        highest = std::max (highest, e.pressGain);
        const long t = (chunk * 64L) % 24000;
        // Readings begin after chunk 400, once the first hit and the onset of the second have
        // passed. The first 640 samples of a hit count as its attack, where the gain must dip.
        // Past 2400 samples the thump has dropped to about a fifth, and there the gain must rise
        // above 1.
        if (chunk > 400 && t < 640)
            atHit = std::min (atHit, e.pressGain);
        if (chunk > 400 && t > 2400)
            inTail = std::max (inTail, e.pressGain);
        EXPECT_LE (e.view.press, 1.0f);
    }
    EXPECT_GE (lowest, 0.5f);
    EXPECT_LE (highest, 2.0f);
    EXPECT_LT (atHit, 0.8f);
    EXPECT_GT (inTail, 1.05f);

    // PRESS 0 glides back to 1.
    set (v, param::press, 0.0f);
    b.clear();
    for (int chunk = 0; chunk < 200; ++chunk)
        e.process (v, b, hostAt (0.0));
    EXPECT_NEAR (e.pressGain, 1.0f, 1e-4f);
}

TEST (EngineMatch, GainStaysWithinItsBoundsAndRestsOnSilence)
{
    struct Case
    {
        // The gain MATCH must settle on; a negative value means that no exact figure is known and
        // only a gain below 1 is required.
        float coarse;
        float bite;
        float expected;
    };
    // A blade that adds nothing leaves a quiet wet path: MATCH lifts it, at most 2.
    // A loud bite pushes it down, never below 0.1.
    const juce::ScopedNoDenormals noDenormals;
    for (const auto& c : { Case { 0.0f, 0.5f, 2.0f }, Case { 1.0f, 1.0f, -1.0f } })
    {
        auto v = defaults();
        set (v, param::coarse, c.coarse);
        set (v, param::bite, c.bite);
        fillLane (v, Lane::shape, 1.0f); // POINT: never below the input
        Engine e;
        e.reset (kRate);
        // Starting values outside the allowed range, so the first reading replaces both.
        float lowest = 10.0f, highest = 0.0f;
        juce::AudioBuffer<float> b (2, 64);
        for (int chunk = 0; chunk < 1500; ++chunk)
        {
            // Loud above KEEP, a little below it, which passes beside the blade.
            const auto high = sine (3000.0, 0.5f, chunk * 64L), low = sine (60.0, 0.01f, chunk * 64L);
            fill (b, [&] (int ch, int i) { return high (ch, i) + low (ch, i); });
            e.process (v, b, hostAt (chunk * 0.01));
            lowest = std::min (lowest, e.matchGain);
            highest = std::max (highest, e.matchGain);
        }
        EXPECT_GE (lowest, 0.1f);
        EXPECT_LE (highest, 2.0f);
        if (c.expected > 0.0f)
            EXPECT_NEAR (e.matchGain, c.expected, 0.01f);
        else
            EXPECT_LT (e.matchGain, 1.0f);

        // Silence: both powers fall below 1e-8 and the gain rests at 1.
        for (int chunk = 0; chunk < 30000; ++chunk)
        {
            b.clear();
            e.process (v, b, hostAt (0.0));
        }
        EXPECT_NEAR (e.matchGain, 1.0f, 1e-3f);
    }
}

//==============================================================================
TEST (EngineOutput, EverySampleStaysWithinTwo)
{
    auto loud = defaults();
    set (loud, param::output, 12.0f);
    // The wild set adds everything that can raise the level: the fine blade in PARALLEL, full
    // bite, sparks and spin, and double width. MATCH is off so that it cannot pull the result back
    // down.
    auto wild = loud;
    set (wild, param::engine, 1.0f);
    set (wild, param::stone, 2.0f);
    set (wild, param::bite, 1.0f);
    set (wild, param::sparksOn, 1.0f);
    set (wild, param::sparks, 1.0f);
    set (wild, param::spin, 1.0f);
    set (wild, param::fineOn, 1.0f);
    set (wild, param::fineMode, 1.0f);
    set (wild, param::coarse, 1.0f);
    set (wild, param::fine, 1.0f);
    set (wild, param::width, 2.0f);
    set (wild, param::match, 0.0f);

    const Signal square = [] (int, long i) { return (i / 40) % 2 == 0 ? 1.0f : -1.0f; };
    for (const auto* v : { &loud, &wild })
        for (const auto& s : { square, noise (5, 1.0f) })
        {
            const auto out = run (*v, s, 24000);
            // The lower limit keeps the test honest: an output that stays under 1 would meet the
            // bound of 2 without ever putting the limiter to work.
            EXPECT_LE (out.peak(), 2.0f);
            EXPECT_GT (out.peak(), 1.0f) << "the soft clip is reached";
        }
}

TEST (EngineOutput, NonFiniteLevelsNeverReachTheOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        int index;
        float value;
    };
    // Here the parameters are broken while the audio is sound. The list covers levels applied
    // after the blades, the blade's own settings, and one single step of a lane, which is a
    // separate value from the lane's global parameter.
    for (const auto& c : { Case { param::mix, nan }, Case { param::width, nan }, Case { param::width, inf },
                           Case { param::output, inf }, Case { param::output, nan }, Case { param::coarse, inf },
                           Case { param::edge, nan }, Case { laneStep (Lane::edge, 0), inf } })
    {
        auto v = defaults();
        set (v, c.index, c.value);
        const auto out = run (v, noise (6), 4096);
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << c.index << " at " << i;
            ASSERT_LE (std::abs (out.left[i]), 2.0f);
        }
    }
}

TEST (EngineGuard, RecoveryKeepsTheClock)
{
    auto v = defaults();
    Engine e;
    e.reset (kRate);
    juce::AudioBuffer<float> b (2, 64);
    double ppq = 0.0;
    // The position advances in the loop header, so after the loop it already stands at the start
    // of the next chunk, the one that will be spoiled.
    for (int chunk = 0; chunk < 200; ++chunk, ppq += 64.0 * 2.0 / kRate)
    {
        fill (b, sine (500.0, 0.5f, chunk * 64L));
        e.process (v, b, hostAt (ppq));
    }
    // Copied before the bad chunk, since recovery may reset the sound but must leave the pattern
    // and the clock as they were.
    const auto steps = e.steps;
    const double beat = e.beatPosition;
    ASSERT_TRUE (e.running);

    fill (b, sine (500.0, 0.5f));
    // One bad sample in one channel must silence the whole chunk on both sides.
    b.setSample (1, 10, std::numeric_limits<float>::quiet_NaN());
    e.process (v, b, hostAt (ppq));
    // This reads only the buffer's own flag, so the loop below checks the samples as well.
    EXPECT_TRUE (b.hasBeenCleared());
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (b.getSample (ch, i), 0.0f);
    EXPECT_TRUE (e.running);
    EXPECT_EQ (e.steps, steps);
    // The silenced chunk still takes its time: the beat moves on by 64 * 2 / 48000, about 0.00267.
    // The step counter, by contrast, goes back to its no-step mark and the blade's filters to
    // zero.
    EXPECT_DOUBLE_EQ (e.beatPosition, beat + 64.0 * 2.0 / kRate);
    EXPECT_TRUE (e.fresh);
    EXPECT_EQ (e.stepCounter, kNoStep);
    EXPECT_EQ (e.knifeBlades[0].stage1, (std::array<float, 2> {}));

    // The next chunk plays again from the same position.
    ppq += 64.0 * 2.0 / kRate;
    fill (b, sine (500.0, 0.5f, 201 * 64L));
    e.process (v, b, hostAt (ppq));
    EXPECT_GT (peakOf (b, 0), 0.0f);
    EXPECT_TRUE (std::isfinite (b.getSample (0, 63)));
    // The step is found again from the host position rather than counted from the restart: 201
    // chunks are 0.536 beats, and 0.536 / 0.25 gives step 2.
    EXPECT_EQ (e.stepCounter, static_cast<std::int64_t> (std::floor (ppq / 0.25)));
}

// The guard's quick look at its states' bits may only ever send it to the
// full sums, never decide otherwise than they would: states it does not sum
// (a mono engine's second channel) never start the engine over, however
// large or broken.
TEST (EngineGuard, OnlyTheStatesItSumsStartTheEngineOver)
{
    struct Case
    {
        const char* what;
        int channels;
        float dcOutRight;
        bool startsOver;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] {
        { "stereo, a sound right channel", 2, 0.5f, false },
        { "stereo, right channel not a number", 2, nan, true },
        { "stereo, right channel infinite", 2, std::numeric_limits<float>::infinity(), true },
        { "mono, second channel not a number", 1, nan, false },
        { "mono, second channel huge", 1, 1.0e30f, false },
    };
    for (const auto& c : cases)
    {
        Engine e;
        e.reset (kRate);
        const auto v = defaults();
        juce::AudioBuffer<float> b (c.channels, 64);
        double ppq = 0.0;
        for (int chunk = 0; chunk < 20; ++chunk, ppq += 64.0 * 2.0 / kRate)
        {
            fill (b, sine (500.0, 0.5f, chunk * 64L));
            e.process (v, b, hostAt (ppq));
        }
        // A restart is recognised by this flag, so it has to be down before the state is spoiled
        // or the check below would prove nothing.
        ASSERT_FALSE (e.fresh) << c.what;
        // Written between two calls with sound input, so a restart can only come from this state.
        // In mono the second slot must be ignored, whatever it holds.
        e.dcOut[1] = c.dcOutRight;
        fill (b, sine (500.0, 0.5f, 20 * 64L));
        e.process (v, b, hostAt (ppq));
        EXPECT_EQ (e.fresh, c.startsOver) << c.what;
        EXPECT_EQ (b.hasBeenCleared(), c.startsOver) << c.what;
    }
}

// A state the guard sums that is not finite starts the engine over in both
// forms of its quick look, in each lane of the words ORed together (the fine
// blade is not run while FINE STONE is off: the sound never shows it).
TEST (EngineGuard, EveryStateItSumsIsSeenInBothForms)
{
    struct Case
    {
        const char* what;
        std::function<void (Engine&, float)> spoil;
    };
    // Each entry spoils one number inside a fine blade. They differ in blade, stage and band or
    // low slot, so that between them they fall into different lanes of the combined words.
    const Case cases[] {
        { "fine KNIFE, stage 1 band", [] (Engine& e, float x) { e.knifeBlades[2].stage1[0] = x; } },
        { "fine KNIFE, stage 1 low", [] (Engine& e, float x) { e.knifeBlades[2].stage1[1] = x; } },
        { "fine KNIFE, stage 2 band", [] (Engine& e, float x) { e.knifeBlades[2].stage2[0] = x; } },
        { "fine KNIFE, stage 2 low", [] (Engine& e, float x) { e.knifeBlades[3].stage2[1] = x; } },
        { "fine KNIFE, F3 band", [] (Engine& e, float x) { e.knifeBlades[3].formantState[2][0] = x; } },
    };
    // Every combination gets its own engine, because a restart would wipe the state that the next
    // one relies on. Infinity is tried beside NaN since its bit pattern is different.
    for (const auto path : { Engine::Path::generic, Engine::Path::avx2 })
        for (const auto& c : cases)
            for (const float x : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
            {
                Engine e;
                e.reset (kRate);
                const auto v = defaults();
                juce::AudioBuffer<float> b (2, 64);
                double ppq = 0.0;
                for (int chunk = 0; chunk < 20; ++chunk, ppq += 64.0 * 2.0 / kRate)
                {
                    fill (b, sine (500.0, 0.5f, chunk * 64L));
                    e.process (v, b, hostAt (ppq), path);
                }
                ASSERT_FALSE (e.fresh) << c.what;
                c.spoil (e, x);
                fill (b, sine (500.0, 0.5f, 20 * 64L));
                e.process (v, b, hostAt (ppq), path);
                EXPECT_TRUE (e.fresh) << c.what << (path == Engine::Path::generic ? ", plain" : ", AVX2") << ", " << x;
            }
}

//==============================================================================
TEST (EngineMono, OnlyChannelZeroIsReadAndWritten)
{
    const auto input = noise (8);
    auto v = defaults();
    set (v, param::fineOn, 1.0f);

    // STEREO on one channel plays as PARALLEL.
    auto parallel = v, stereo = v;
    set (parallel, param::fineMode, 1.0f);
    set (stereo, param::fineMode, 2.0f);
    // Exact equality: both modes must take the same path on one channel, not merely sound alike.
    EXPECT_EQ (run (parallel, input, 4096, 1).left, run (stereo, input, 4096, 1).left);

    // WIDTH does nothing to one channel.
    auto narrow = v, wide = v;
    set (narrow, param::width, 0.0f);
    set (wide, param::width, 2.0f);
    EXPECT_EQ (run (narrow, input, 4096, 1).left, run (wide, input, 4096, 1).left);

    // A mono run matches the left of a stereo run fed the same on both sides
    // while FINE STONE is off.
    const Signal same = [&] (int, long i) { return input (0, i); };
    // Uses the plain defaults rather than v, because v has the fine blade switched on.
    const auto mono = run (defaults(), same, 4096, 1);
    const auto dual = run (defaults(), same, 4096, 2);
    for (size_t i = 0; i < mono.left.size(); ++i)
        ASSERT_NEAR (mono.left[i], dual.left[i], 1e-6f) << i;

    // Only the first channel of a wider buffer is touched beyond channel 1.
    Engine e;
    e.reset (kRate);
    juce::AudioBuffer<float> b (3, 64);
    // The third channel holds a value of its own, so a write to it would show; it must come back
    // exactly 0.25.
    fill (b, [] (int ch, int) { return ch == 2 ? 0.25f : 0.1f; });
    e.process (defaults(), b, hostAt (0.0));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ (b.getSample (2, i), 0.25f);
}

TEST (EngineFrame, LongBuffersMatchChunkedOnes)
{
    // Any length works; a call of 200 samples runs its sample loop in passes.
    auto v = defaults();
    set (v, param::fineOn, 1.0f);
    const auto input = noise (9);
    Engine whole, chunked;
    whole.reset (kRate);
    chunked.reset (kRate);
    const double beatsPerSample = 120.0 / 60.0 / kRate;
    for (int block = 0; block < 20; ++block)
    {
        juce::AudioBuffer<float> big (2, 200);
        fill (big, [&] (int ch, int i) { return input (ch, block * 200L + i); });
        // Taken before the whole buffer is processed, since that overwrites it in place.
        juce::AudioBuffer<float> copy (big);
        whole.process (v, big, hostAt (block * 200 * beatsPerSample));
        for (int offset = 0; offset < 200; offset += 64)
        {
            // Splits 200 samples into 64, 64, 64 and 8, so a short last chunk is covered too.
            const int n = std::min (64, 200 - offset);
            // This buffer only refers to the copy's memory, so each processed piece lands in the
            // copy, ready to be compared with the whole.
            juce::AudioBuffer<float> part (copy.getArrayOfWritePointers(), 2, offset, n);
            // Each piece is given the beat of its own first sample; with the block's beat instead,
            // the chunked engine would see the host jump back.
            chunked.process (v, part, hostAt ((block * 200 + offset) * beatsPerSample));
        }
        // A small tolerance is allowed here, while the steps taken must agree exactly at the end.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 200; ++i)
                ASSERT_NEAR (big.getSample (ch, i), copy.getSample (ch, i), 1e-5f) << block << " " << ch << " " << i;
    }
    EXPECT_EQ (whole.steps, chunked.steps);
}
