/*
 * Pins down what lfoValue returns for a shape, phase and seed, how long getLfoRateBeats makes a
 * cycle, and that the LFO target table agrees with the parameter specs. A phase counts cycles: its
 * fraction is the place within the cycle, and its whole part picks the draw for the two random
 * shapes. The tests share no state beyond the shape numbers below, which must match the numbering
 * lfoValue takes.
 */
#include "Lfo.h"
#include "Parameters.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zelvo::mordavel;

namespace
{
    constexpr int kSine = 0, kTriangle = 1, kSquare = 2, kSaw = 3, kRamp = 4, kRandom = 5, kDrift = 6;
}

TEST (LfoValue, ShapesAtKnownPhases)
{
    // Whole cycles drop out, so 2.25 reads as 0.25, and negative phases wrap upward: -0.25 is 0.75
    // of a cycle, where the triangle is at -1. The saw falls from 1 while the ramp rises from -1,
    // hence 0.5 and -0.5 a quarter of the way in.
    const struct { int shape; double phase; float expected; } cases[] = {
        { kTriangle, 2.25, 1.0f },  { kSquare, 2.25, 1.0f },  { kSaw, 2.25, 0.5f },
        { kRamp, 2.25, -0.5f },     { kSine, 2.25, 1.0f },    { kSine, 0.0, 0.0f },
        { kSquare, 0.5, -1.0f },    { kTriangle, 0.75, -1.0f }, { kTriangle, 0.0, 0.0f },
        { kTriangle, 0.5, 0.0f },   { kSaw, 0.0, 1.0f },      { kRamp, 0.0, -1.0f },
        { kSine, 0.75, -1.0f },     { kTriangle, -0.25, -1.0f },
    };

    // The seed must make no difference to these periodic shapes.
    for (const auto& c : cases)
        for (int seed : { 0, 7919, -5 })
            EXPECT_NEAR (lfoValue (c.shape, c.phase, seed), c.expected, 1e-6f)
                << "shape " << c.shape << " phase " << c.phase;
}

TEST (LfoValue, ShapeIsClamped)
{
    for (double phase : { 0.1, 0.37, 1.9, -2.3 })
    {
        EXPECT_EQ (lfoValue (-3, phase, 1), lfoValue (kSine, phase, 1));
        EXPECT_EQ (lfoValue (9, phase, 1), lfoValue (kDrift, phase, 1));
    }
}

TEST (LfoValue, RandomHashValues)
{
    // A draw d becomes d / 2^24 * 2 - 1: 10344478 gives 0.61658, then 0.23316. Drift at phase 0.5
    // lies midway between the draws of cycles 0 and 1: (0.2331579 + 0.7501050) / 2 = 0.4916314.
    EXPECT_NEAR (lfoValue (kRandom, 0.0, 7919), 0.2331579f, 1e-7f);
    EXPECT_NEAR (lfoValue (kRandom, 1.0, 7919), 0.7501050f, 1e-7f);
    EXPECT_NEAR (lfoValue (kRandom, -1.0, 7919), 0.1818378f, 1e-7f);
    EXPECT_NEAR (lfoValue (kDrift, 0.5, 7919), 0.4916314f, 1e-6f);

    // The exact 24-bit draws behind those values.
    EXPECT_EQ (lfoValue (kRandom, 0.0, 7919), (10344478.0f * 5.9604645e-8f) * 2.0f - 1.0f);
    EXPECT_EQ (lfoValue (kRandom, 1.0, 7919), (14680945.0f * 5.9604645e-8f) * 2.0f - 1.0f);
    EXPECT_EQ (lfoValue (kRandom, -1.0, 7919), (9913974.0f * 5.9604645e-8f) * 2.0f - 1.0f);
}

TEST (LfoValue, RandomHoldsForTheWholeCycleAndRepeats)
{
    const float held = lfoValue (kRandom, 3.0, 7919);
    for (double phase : { 3.0, 3.2, 3.5, 3.999 })
        EXPECT_EQ (lfoValue (kRandom, phase, 7919), held);

    // Phase -0.25 is cycle -1: the same value as any other point of that cycle.
    EXPECT_EQ (lfoValue (kRandom, -0.25, 7919), lfoValue (kRandom, -1.0, 7919));

    int differ = 0;
    // Two seeds may agree by chance in one of the 16 cycles, but not in more.
    for (int cell = 0; cell < 16; ++cell)
        differ += lfoValue (kRandom, cell, 7919) != lfoValue (kRandom, cell, 15838) ? 1 : 0;
    EXPECT_GE (differ, 15);
}

TEST (LfoValue, DriftJoinsTheRandomHeights)
{
    for (int cell : { -3, 0, 5, 100 })
    {
        EXPECT_EQ (lfoValue (kDrift, cell, 23757), lfoValue (kRandom, cell, 23757));
        // Just before the cycle ends, drift must have all but reached the next cycle's draw, so
        // there is no jump at the boundary.
        EXPECT_NEAR (lfoValue (kDrift, cell + 0.999999, 23757), lfoValue (kRandom, cell + 1, 23757), 1e-4f);
    }
}

TEST (LfoValue, StaysInRangeAndSurvivesNonFinitePhases)
{
    for (int shape = 0; shape <= 6; ++shape)
    {
        for (double phase = -10.0; phase < 10.0; phase += 0.0137)
        {
            const float v = lfoValue (shape, phase, 15838);
            ASSERT_GE (v, -1.0f);
            ASSERT_LE (v, 1.0f);
        }

        EXPECT_EQ (lfoValue (shape, std::numeric_limits<double>::quiet_NaN(), 7919), 0.0f);
        EXPECT_EQ (lfoValue (shape, std::numeric_limits<double>::infinity(), 7919), 0.0f);
        EXPECT_EQ (lfoValue (shape, -std::numeric_limits<double>::infinity(), 7919), 0.0f);

        // A double this large has no fraction and its cycle number fits no 64-bit integer, so only
        // a finite result is asked for.
        const float huge = lfoValue (shape, 1.0e300, 7919);
        EXPECT_TRUE (std::isfinite (huge));
    }
}

TEST (LfoRates, BeatsPerCycle)
{
    // From rate 7 up the length is counted in bars: 7 is one bar and 11 is sixteen, so 11 with
    // three beats gives 48. Rates 12 and -1 clamp to 11 and 0.
    const struct { int rate, beatsPerBar; double beats; } cases[] = {
        { 0, 4, 0.125 }, { 1, 4, 0.25 }, { 2, 4, 1.0 / 3.0 }, { 3, 4, 0.5 }, { 4, 4, 2.0 / 3.0 },
        { 5, 4, 1.0 },   { 6, 4, 2.0 },  { 7, 3, 3.0 },       { 7, 4, 4.0 }, { 8, 4, 8.0 },
        { 9, 4, 16.0 },  { 10, 4, 32.0 }, { 11, 4, 64.0 },    { 11, 3, 48.0 },
        { 12, 4, 64.0 }, { -1, 4, 0.125 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (getLfoRateBeats (c.rate, c.beatsPerBar), c.beats) << c.rate << "/" << c.beatsPerBar;
}

TEST (LfoTargets, ThreeListsAgree)
{
    const auto names = getLfoTargetNames();
    // Stops the test on a size mismatch, before the loop indexes both lists.
    ASSERT_EQ (names.size(), kNumLfoTargets);

    for (int k = 0; k < kNumLfoTargets; ++k)
    {
        EXPECT_EQ (names[k], juce::String (kLfoTargets[(size_t) k].name)) << k;
        for (int lfo = 0; lfo < kNumLfos; ++lfo)
            EXPECT_EQ (getParamSpec (param::lfoBase (lfo) + 3).choices[k], names[k]);
    }

    EXPECT_EQ (kLfoTargets[19].index, 301);
    EXPECT_STREQ (kLfoTargets[19].name, "KEEP");
}

TEST (LfoTargets, PointAtTheNamedParameters)
{
    for (const auto& t : kLfoTargets)
    {
        const auto& info = getParamSpec (t.index);
        const juce::String name (t.name);

        // These two targets are matched by parameter id, the others by displayed name.
        if (name == "FOLLOW")
            EXPECT_EQ (info.id, "followAmount");
        else if (name == "SPARKS")
            EXPECT_EQ (info.id, "sparks");
        else
            EXPECT_EQ (info.name, name);

        EXPECT_EQ (info.kind, name == "SHIFT" ? ParamKind::integer : ParamKind::real) << t.name;
    }
}
