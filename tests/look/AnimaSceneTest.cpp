// The scene's helpers and its per-tick update.

#include "AllocationCounter.h"
#include "AnimaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

using namespace zelvo;
using namespace zelvo::anima;
using namespace zelvo::anima::test;

namespace
{
    // The size of the cut scene in the plugin's pane, in units.
    constexpr float kW = 576.0f, kH = 147.0f;

    // Exact equality, for telling held geometry from rebuilt geometry. The sizes are compared
    // first, because std::equal with three iterators would read past the end of a shorter second
    // list.
    bool samePoints (const std::vector<juce::Point<float>>& a, const std::vector<juce::Point<float>>& b)
    {
        return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin());
    }

    // One number for whether the step levels moved. It says nothing about which of them did.
    float sumOfLevels (const Scene& scene)
    {
        return std::accumulate (scene.stepLevels.begin(), scene.stepLevels.end(), 0.0f);
    }
} // namespace

//==============================================================================
TEST (SceneNoise, HashAtFixedPoints)
{
    // Fixed results pin the hash down: the noise, and with it the whole picture, follows from it,
    // so a change in one bit would alter each frame. Negative and very large inputs are among them
    // because they reach the wrap-around.
    struct Case
    {
        int a, b, c;
        float expected;
    };
    // Worked out by hand from the hash's definition, in 32-bit wrap-around.
    const Case cases[] {
        { 0, 0, 0, 0.0f },
        { 1, 2, 3, 0.21683305501937866f },
        { -1, 0, 7, 0.9246709942817688f },
        { 15, 63, 41, 0.7576668858528137f },
        { 123456, -7, 2, 0.7658092379570007f },
        { 2147483647, 1, 9, 0.5157229900360107f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (hash3 (c.a, c.b, c.c), c.expected) << c.a << ", " << c.b << ", " << c.c;

    // As a 32-bit pattern -1 is 0xffffffff, so both calls must mix the same bits.
    EXPECT_EQ (hash3 (-1, 0, 7), hash3 (0xffffffffu, 0u, 7u)) << "ints wrap as the unsigned hash does";
}

// At whole coordinates the weights of the neighbouring lattice points are zero, so the noise must
// equal the hash of that one point.
TEST (SceneNoise, NoiseMeetsTheHashOnTheLatticeAndStaysInRange)
{
    for (int a = -3; a <= 3; ++a)
        for (int b = -2; b <= 2; ++b)
            EXPECT_FLOAT_EQ (noise3 (static_cast<float> (a), static_cast<float> (b), 5.0f), hash3 (a, b, 5));

    // A fixed seed, so a failure comes back with the same numbers at the next run.
    juce::Random random (3);
    for (int i = 0; i < 2000; ++i)
    {
        const float a = 200.0f * random.nextFloat() - 100.0f, b = 50.0f * random.nextFloat(), c = 9.0f * random.nextFloat();
        // The last argument goes through 1, 2, 3 and 4 octaves in turn. The sum must stay below 1
        // for each count, so it cannot simply add the octaves up.
        const float n = noise3 (a, b, c), f = fbm (a, b, c, 1 + i % 4);
        ASSERT_GE (n, 0.0f);
        ASSERT_LT (n, 1.0f);
        ASSERT_GE (f, 0.0f);
        ASSERT_LT (f, 1.0f);
    }

    // Far or broken coordinates give a value, not undefined behaviour.
    EXPECT_TRUE (std::isfinite (noise3 (1.0e20f, -1.0e20f, 0.5f)));
    // Converting a float that is out of range or not a number to an integer is undefined in C++,
    // so the noise has to deal with such input before it looks for a lattice point.
    EXPECT_TRUE (std::isfinite (noise3 (std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f)));
    EXPECT_FLOAT_EQ (fbm (1.3f, 2.7f, 0.4f, 1), noise3 (1.3f, 2.7f, 0.4f)) << "one octave is the noise itself";
}

// Three routes to one value: fbm, one point of a plane, and four points at once. They must agree
// in every bit, so that it makes no difference to the picture which of them computed a point.
TEST (SceneNoise, APlaneOfNoiseIsFbmToTheBitOnePointOrFourAtOnce)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Quad
    {
        const char* name;
        std::array<float, 4> a, b;
    };
    // Chosen for the places where a four-lane version easily parts from the plain one: rounding
    // down below zero, values a hair from the lattice, and single lanes out of range or not a
    // number beside ordinary ones.
    std::vector<Quad> quads {
        { "whole numbers, negative too", { -3.0f, -1.0f, 0.0f, 2.0f }, { -2.0f, 5.0f, -1.0f, 0.0f } },
        { "just under and over the lattice", { -1.0e-7f, -0.9999999f, 0.9999999f, -0.0f }, { -2.0000002f, 1.0e-9f, -0.0f, 3.9999998f } },
        { "far but inside", { 9.9e5f, -9.9e5f, 123456.7f, -654321.2f }, { 5.0e5f, -3.0e5f, 0.5f, -0.5f } },
        { "one lane too far", { 1.0f, 2.5f, 3.0e9f, -4.0f }, { 0.25f, 1.0f, 1.0f, -7.5f } },
        { "broken lanes", { nan, 1.0f, inf, -inf }, { 0.5f, nan, 2.0f, 1.0e30f } },
    };
    juce::Random random (17);
    for (int i = 0; i < 50; ++i)
    {
        Quad q { "random", {}, {} };
        for (size_t k = 0; k < 4; ++k)
        {
            q.a[k] = 60.0f * random.nextFloat() - 30.0f;
            q.b[k] = 60.0f * random.nextFloat() - 30.0f;
        }
        quads.push_back (q);
    }
    // Compares the bits, since == will not do: it takes -0 and 0 for equal and finds a value that
    // is not a number different from itself.
    const auto bits = [] (float v) {
        std::uint32_t u;
        std::memcpy (&u, &v, sizeof u);
        return u;
    };

    for (const float c : { 0.37f, -2.5f, 7.0f, 1.0e20f, nan })
        for (int octaves = 1; octaves <= 4; ++octaves)
        {
            // The plane fixes the third coordinate and the octaves when it is made, and the points
            // then give the other two. So it is built once per pair and used for all 55 quads.
            const PlaneNoise plane (c, octaves);
            for (const auto& q : quads)
            {
                std::array<float, 4> four {};
                plane.four (q.a.data(), q.b.data(), four.data());
                for (size_t k = 0; k < 4; ++k)
                {
                    const float expected = fbm (q.a[k], q.b[k], c, octaves);
                    ASSERT_EQ (bits (plane (q.a[k], q.b[k])), bits (expected)) << q.name << ", lane " << k << ", c " << c;
                    ASSERT_EQ (bits (four[k]), bits (expected)) << q.name << ", lane " << k << ", c " << c << ", " << octaves << " octaves";
                }
            }
        }
}

// The table holds sixteen puffs, 0 to 15. An index beyond either end gives the nearest entry, as
// 99 gives the last and -1 the first, so no call reads outside it.
TEST (SceneNoise, PuffTable)
{
    const auto first = Scene::puff (0), last = Scene::puff (15);
    EXPECT_FLOAT_EQ (first.x, -0.78f);
    EXPECT_FLOAT_EQ (first.y, 0.25f);
    EXPECT_FLOAT_EQ (first.r, 0.55f);
    EXPECT_FLOAT_EQ (last.x, 0.7f);
    EXPECT_FLOAT_EQ (last.y, 0.42f);
    EXPECT_FLOAT_EQ (last.r, 0.4f);
    EXPECT_FLOAT_EQ (Scene::puff (4).r, 0.95f);
    EXPECT_FLOAT_EQ (Scene::puff (99).x, last.x) << "limited to the table";
    EXPECT_FLOAT_EQ (Scene::puff (-1).x, first.x);
}

// The KNIFE ink takes its colours from the palette as they are; the GLASS ink darkens the ground.
// Both skins have dark grounds, so neither ink counts as bright.
TEST (SceneInk, FromEachPalette)
{
    for (auto skin : { mordavel::Skin::zelvo, mordavel::Skin::space })
    {
        const auto& p = mordavel::getPalette (skin);
        const auto knife = inkFor (p, false), glass = inkFor (p, true);
        EXPECT_EQ (knife.back, p.well);
        EXPECT_EQ (knife.text, p.text);
        EXPECT_EQ (knife.gold, p.gold);
        EXPECT_EQ (knife.accent, p.accent);
        EXPECT_LT (glass.back.getPerceivedBrightness(), knife.back.getPerceivedBrightness()) << "GLASS sits deeper";
        // The ground is what the rest is drawn over, so a see-through one would let the old
        // picture shine in.
        EXPECT_TRUE (glass.back.isOpaque());
        EXPECT_FALSE (knife.bright);
        EXPECT_FALSE (glass.bright);
    }

    const auto& p = mordavel::getPalette (mordavel::Skin::zelvo);
    // The same palette with ground and text exchanged gives a light ground. The ink judges the
    // ground it is given and not the skin, and turns the split colours darker there so that they
    // still stand out.
    const auto dark = inkOn (p.well, p.text, p.gold, p.accent), light = inkOn (p.text, p.well, p.gold, p.accent);
    EXPECT_TRUE (light.bright);
    EXPECT_NE (light.red, dark.red) << "the split colours suit the ground";
    EXPECT_NE (light.cyan, dark.cyan);
    EXPECT_LT (light.red.getPerceivedBrightness(), dark.red.getPerceivedBrightness());
}

// The offset belongs to a band of rows and to a frame: within a band it is constant, so the
// picture tears in strips and does not smear.
TEST (SceneJitter, BandsAndBounds)
{
    Scene scene;
    scene.area = { 0.0f, 0.0f, 240.0f, 120.0f };

    for (float glitch : { 0.0f, 0.7f, 3.0f })
    {
        scene.glitch = glitch;
        scene.fragility = 0.5f;
        // The strength that bounds the offset. Without any glitch 0.04 is left, a bound of 8
        // units; a glitch of 3 is cut to 1.5, a bound of 81.
        const float c = std::min (glitch + 0.04f, 1.5f);
        int torn = 0;
        for (std::uint32_t frame = 0; frame < 200; ++frame)
        {
            scene.frame = frame;
            // Starting at 1.5, both this row and the one 2 units further down lie in the same band
            // of 5, for each of the 24 bands.
            for (float y = 1.5f; y < 120.0f; y += 5.0f) // bands are 5 units high here
            {
                const float o = scene.jitter (y);
                ASSERT_LE (std::abs (o), 6.0f + 50.0f * c) << glitch;
                torn += o != 0.0f ? 1 : 0;
                ASSERT_EQ (o, scene.jitter (y + 2.0f)) << "one offset per band";
            }
        }
        if (glitch > 1.0f)
        {
            // 1600 of 4800 samples. The limit is a third where about a half is expected, which
            // leaves room for chance.
            EXPECT_GT (torn, 200 * 24 / 3) << "a strong glitch tears about half the bands";
        }
    }

    // Beyond the scene the outermost bands hold; a broken row is band 0.
    EXPECT_EQ (scene.jitter (-50.0f), scene.jitter (0.0f));
    // 119 lies in the last of the 24 bands, where rows far below the scene must end up as well.
    EXPECT_EQ (scene.jitter (1.0e9f), scene.jitter (119.0f));
    EXPECT_EQ (scene.jitter (std::numeric_limits<float>::quiet_NaN()), scene.jitter (0.0f));
}

//==============================================================================
TEST (SceneUpdate, AllStepsAtZeroWithTheEngineStopped)
{
    // The algorithm's numbers: a resting level of 0.04 gives n = 1, m = 0,
    // so seven strands of 17 points per cloud (not six, as a rest might suggest).
    Scene scene;
    // Stands in for the scene's random source. At 1 no burst starts, so the geometry is rebuilt at
    // each tick and the counts below are exact.
    scene.chance = [] { return 1.0f; }; // no stutter
    auto drive = Drive::flat (0.0f, false);
    // Long enough for the levels to settle, as they approach their goal over several ticks.
    drive.run (scene, 100);

    for (float l : scene.stepLevels)
        EXPECT_NEAR (l, 0.04f, 1e-5f);
    // 34 x 0.04 = 1.36 gives n = 1 and so n + 6 = 7 strands. 14 x 0.04 = 0.56 gives m = 0 and so
    // 17 points each.
    ASSERT_EQ (scene.strands.size(), 16u * 7u);
    EXPECT_EQ (scene.points.size(), 16u * 7u * 17u);
    for (size_t k = 0; k < scene.strands.size(); ++k)
    {
        const auto& strand = scene.strands[k];
        // The place of the strand within its cloud. The first is the bright core, 0.322 at rest;
        // the others get 0.092.
        const size_t j = k % 7;
        // The strands share one list of points and lie in it one after another, so each begins
        // where the last one ended.
        EXPECT_EQ (strand.first, static_cast<int> (17 * k));
        EXPECT_EQ (strand.count, 17);
        EXPECT_NEAR (strand.intensity, j == 0 ? 0.55f * 0.04f + 0.3f : 0.3f * 0.04f + 0.08f, 1e-5f) << k;
    }

    ASSERT_EQ (scene.ridges.size(), 24u);
    for (const auto& ridge : scene.ridges)
        EXPECT_EQ (ridge.size(), 64u);
}

// Rebuilds the expected layout from the levels at every tick, so the counts are checked on the way
// up as well as at rest. At a level of 0.34 a cloud has n = 11 and m = 4: 17 strands of 21 points.
TEST (SceneUpdate, StrandCountsFollowEachCloudsLevel)
{
    Scene scene;
    scene.chance = [] { return 1.0f; };
    auto drive = Drive::flat (1.0f, true);
    drive.advance = false; // step 0 sounds throughout
    for (int tick = 0; tick < 40; ++tick)
    {
        drive.step (scene);
        size_t k = 0, points = 0;
        for (size_t i = 0; i < 16; ++i)
        {
            const float l = scene.stepLevels[i];
            const int n = static_cast<int> (34.0f * l), m = static_cast<int> (14.0f * l);
            for (int j = 0; j <= n + 5; ++j, ++k)
            {
                // Guards the index below: with too few strands the test stops here instead of
                // reading past the end.
                ASSERT_LT (k, scene.strands.size());
                ASSERT_EQ (scene.strands[k].count, m + 17) << tick << " cloud " << i;
                ASSERT_EQ (scene.strands[k].first, static_cast<int> (points));
                points += static_cast<size_t> (m + 17);
            }
        }
        // Nothing may be left over either. Strands from a fuller tick before would still be
        // painted.
        ASSERT_EQ (k, scene.strands.size()) << tick;
        ASSERT_EQ (points, scene.points.size()) << tick;
    }
    // Steps at 1: 0.34, and the sounding step brighter still.
    const int sounding = drive.view.steps[0] % 16;
    for (int i = 0; i < 16; ++i)
        if (i != sounding)
        {
            EXPECT_NEAR (scene.stepLevels[static_cast<size_t> (i)], 0.34f, 0.01f) << i;
        }
    EXPECT_GT (scene.stepLevels[static_cast<size_t> (sounding)], 0.4f);
}

// The horizon is 0.72 of the height, rounded to a whole unit (105.84 becomes 106, 43.2 becomes
// 43), while the sun hangs 3 units above the unrounded line. Across, it stands at log10 (cut-off /
// 20) / 3 of the width, held to 0.05 .. 0.95: 632.46 Hz is 1.5 decades above 20 Hz and lands in
// the middle.
TEST (SceneUpdate, HorizonAndSun)
{
    struct Case
    {
        float h, cutoff, horizonY, sunT;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] {
        { 147.0f, 1000.0f, 106.0f, std::log10 (50.0f) / 3.0f },
        { 100.0f, 632.455532f, 72.0f, 0.5f },
        { 125.0f, 10.0f, 90.0f, 0.05f },        // below 20 Hz
        { 125.0f, 20.0f, 90.0f, 0.05f },
        { 60.0f, 20000.0f, 43.0f, 0.95f },      // 43.2
        { 60.0f, 1.0e9f, 43.0f, 0.95f },
        { 80.0f, nan, 58.0f, 0.05f },           // 57.6
    };
    for (const auto& c : cases)
    {
        // A new scene per row shows that one tick is enough to reach the final values; nothing
        // glides there from the defaults.
        Scene scene;
        EXPECT_FLOAT_EQ (scene.horizonFrac, 0.58f);
        EXPECT_FLOAT_EQ (scene.sunFrac, 0.24f);
        auto drive = Drive::sequence();
        drive.view.coarse.cutoffHz = c.cutoff;
        drive.step (scene, 400.0f, c.h);
        EXPECT_FLOAT_EQ (scene.horizonFrac, 0.72f);
        EXPECT_FLOAT_EQ (scene.sunFrac, 0.17f);
        EXPECT_FLOAT_EQ (scene.horizonY, c.horizonY) << c.h;
        EXPECT_NEAR (scene.sunCentre.x, 400.0f * c.sunT, 1e-3f) << c.cutoff;
        EXPECT_FLOAT_EQ (scene.sunCentre.y, 0.72f * c.h - 3.0f);
        EXPECT_EQ (scene.area, (juce::Rectangle<float> (0.0f, 0.0f, 400.0f, c.h)));
    }
}

TEST (SceneUpdate, FrenoHoldsTheGeometryAndTheClock)
{
    Scene scene;
    scene.chance = [] { return 1.0f; };
    auto drive = Drive::sequence();
    drive.run (scene, 30);

    drive.view.freeze = 0.9f;
    // The first held tick comes before the copies are taken, so they show the state that the hold
    // must keep.
    drive.step (scene);
    const auto points = scene.points;
    const auto ridges = scene.ridges;
    const double clock = scene.clock;
    const float levels = sumOfLevels (scene);
    // Decays by 2.5 / 30 per tick and so reaches zero after six, well within the twenty ticks that
    // follow.
    scene.glitch = 0.5f;

    drive.run (scene, 20);
    EXPECT_TRUE (samePoints (scene.points, points));
    EXPECT_EQ (scene.ridges, ridges);
    EXPECT_EQ (scene.clock, clock);
    EXPECT_NE (sumOfLevels (scene), levels) << "the step levels keep following";
    EXPECT_EQ (scene.glitch, 0.0f) << "glitches keep decaying";

    drive.view.freeze = 0.0f;
    drive.step (scene);
    EXPECT_FALSE (samePoints (scene.points, points));
    // One tick further and not twenty-one: the held time is not made up for at the release.
    EXPECT_NEAR (scene.clock, clock + static_cast<double> (kTick), 1e-9);
}

// A burst freezes the geometry for a few ticks, which looks like a stutter. The scene draws chance
// at a rebuild; here 0 starts a burst and 1 prevents one.
TEST (SceneUpdate, ABurstHoldsTheGeometryForItsTicks)
{
    Scene scene;
    // Captured by reference, so the test can change the outcome between two ticks.
    float chance = 1.0f;
    scene.chance = [&chance] { return chance; };
    auto drive = Drive::sequence();
    drive.run (scene, 10);

    chance = 0.0f; // the next rebuild starts a burst
    drive.step (scene);
    // The length is the scene's own choice, from 2 to 6 ticks, so the test reads it and counts
    // along.
    const int held = scene.burst;
    ASSERT_GE (held, 2);
    ASSERT_LE (held, 6);
    // The tick that starts the burst still builds its geometry; this is the shape held from then
    // on.
    const auto points = scene.points;

    chance = 1.0f;
    for (int k = 1; k <= held; ++k)
    {
        drive.step (scene);
        EXPECT_TRUE (samePoints (scene.points, points)) << k;
        EXPECT_EQ (scene.burst, held - k);
    }
    drive.step (scene);
    EXPECT_FALSE (samePoints (scene.points, points)) << "rebuilt once the burst is spent";
}

TEST (SceneUpdate, ATransientTearsAndMayInvert)
{
    struct Case
    {
        const char* name;
        float morph;
        int stone;
        float chance;
        float glitch; // after the loud tick
        bool flash;
    };
    // What one tick takes off the glitch. It is already taken in the tick of the transient, so
    // GLASS with the third STONE shows 0.96 - 0.083 = 0.877.
    const float decay = 2.5f / 30.0f;
    const Case cases[] {
        { "GLASS, third STONE", 1.0f, 2, 0.0f, 0.96f - decay, true },
        { "GLASS, third STONE, lucky", 1.0f, 2, 0.99f, 0.96f - decay, false },
        { "GLASS, first STONE", 1.0f, 0, 0.0f, 0.4f - decay, true },
        { "KNIFE", 0.0f, 2, 0.0f, 0.24f - decay, true },
    };
    for (const auto& c : cases)
    {
        Scene scene;
        const float chance = c.chance;
        scene.chance = [chance] { return chance; };
        // A quiet run first, 0.1 on the meter, so that the jump afterwards stands out and the
        // scene is past its first ticks, in which transients do not count.
        auto drive = Drive::sequence();
        drive.view.morph = c.morph;
        drive.view.stone = c.stone;
        drive.view.bite = 1.0f;
        drive.view.wetMeter = 0.1f;
        drive.run (scene, 20);
        ASSERT_EQ (scene.glitch, 0.0f);

        drive.view.wetMeter = 0.9f; // 1.26, limited to 1
        drive.step (scene);
        EXPECT_NEAR (scene.glitch, c.glitch, 1e-5f) << c.name;
        EXPECT_LE (scene.glitch, 1.0f);
        EXPECT_EQ (scene.flash > 0.5f, c.flash) << c.name << ": drawn inverted on this tick";

        // Quiet again, so no second transient follows and the tick shows the decay alone.
        drive.view.wetMeter = 0.1f;
        drive.step (scene);
        EXPECT_LT (scene.flash, 0.5f) << c.name << ": the inversion is over within two ticks";
        EXPECT_NEAR (scene.glitch, std::max (c.glitch - decay, 0.0f), 1e-5f) << c.name;
    }
}

// A loud meter in the first two ticks is the scene catching up with a sound already running, not a
// hit. Under FRENO nothing tears either. The meter itself still follows in both runs.
TEST (SceneUpdate, NoTransientInTheFirstTicksOrUnderFreno)
{
    for (bool frozen : { false, true })
    {
        Scene scene;
        // The outcome that would let the flash through, so its absence is not a matter of luck.
        scene.chance = [] { return 0.0f; };
        auto drive = Drive::sequence();
        drive.view.morph = 1.0f;
        drive.view.wetMeter = 0.9f;
        drive.view.freeze = frozen ? 1.0f : 0.0f;
        drive.run (scene, frozen ? 10 : 2);
        EXPECT_EQ (scene.glitch, 0.0f) << frozen;
        EXPECT_EQ (scene.flash, 0.0f) << frozen;
        EXPECT_NEAR (scene.meter, 1.0f, 1e-3f) << frozen;
    }
}

// Clouds stand for the sixteen steps of the page shown. Those past the end of the lane fade
// towards zero, below the 0.04 of a resting step, so an absent step looks different from a silent
// one.
TEST (SceneUpdate, ALaneShorterThanThePageFadesItsClouds)
{
    Scene scene;
    scene.chance = [] { return 1.0f; };
    auto drive = Drive::flat (1.0f, true);
    drive.run (scene, 30);
    for (float l : scene.stepLevels)
        ASSERT_GT (l, 0.3f);

    drive.view.lengths[0] = 5;
    drive.view.steps[0] = 0;
    // The fade is gradual, so the run is long enough to take 0.34 below 0.005.
    drive.run (scene, 80);
    for (size_t i = 0; i < 16; ++i)
    {
        if (i < 5)
        {
            EXPECT_GT (scene.stepLevels[i], 0.3f) << i;
        }
        else
        {
            EXPECT_LT (scene.stepLevels[i], 0.005f) << i;
        }
    }
    // A faded cloud is down to six strands of 17 points.
    EXPECT_EQ (scene.strands.back().count, 17);

    // Later pages of a longer lane: step 37 lights cloud 5 of the third page.
    drive.view.lengths[0] = 40;
    // 37 / 16 = 2 picks the page of steps 32 to 47, and 37 - 32 = 5 is the cloud. A lane of 40
    // ends after step 39, so clouds 0 to 7 are lit and 8 to 15 stay dark.
    drive.view.steps[0] = 37;
    drive.advance = false;
    drive.run (scene, 60);
    for (size_t i = 0; i < 16; ++i)
    {
        if (i < 8)
        {
            EXPECT_GT (scene.stepLevels[i], 0.3f) << i;
        }
        else
        {
            EXPECT_LT (scene.stepLevels[i], 0.005f) << i;
        }
    }
}

// Below four units in either direction the scene keeps the last geometry it built, or none if it
// never had any, while the area still takes the new size. A pane squeezed to nothing for a moment
// thus gets its picture back unharmed.
TEST (SceneUpdate, ASceneUnderFourUnitsKeepsItsGeometry)
{
    Scene fresh;
    auto drive = Drive::sequence();
    drive.step (fresh, 3.0f, 100.0f);
    EXPECT_TRUE (fresh.points.empty()) << "nothing to build on";
    EXPECT_TRUE (fresh.ridges.empty());

    Scene scene;
    scene.chance = [] { return 1.0f; };
    drive.run (scene, 10);
    const auto points = scene.points;
    const auto ridges = scene.ridges;
    for (auto size : { juce::Point<float> (3.9f, 147.0f), juce::Point<float> (576.0f, 3.0f), juce::Point<float> (0.0f, 0.0f) })
    {
        drive.step (scene, size.x, size.y);
        EXPECT_TRUE (samePoints (scene.points, points)) << size.x << " x " << size.y;
        EXPECT_EQ (scene.ridges, ridges);
        EXPECT_EQ (scene.area.getWidth(), size.x) << "the area follows all the same";
    }
    drive.step (scene, 4.0f, 4.0f);
    EXPECT_FALSE (samePoints (scene.points, points)) << "four units are enough";
}

TEST (SceneUpdate, LongRunsKeepMoving)
{
    Scene scene;
    scene.chance = [] { return 1.0f; };
    auto drive = Drive::sequence();

    // Two weeks in: a float clock would no longer move by a tick.
    scene.clock = 1.2e6;
    // 1.2 million seconds are just under fourteen days. Floats of that size lie 0.125 apart, so
    // the clock has to be a double to take in a single tick.
    drive.step (scene);
    EXPECT_NEAR (scene.clock, 1.2e6 + static_cast<double> (kTick), 1e-6);
    const auto points = scene.points;
    drive.step (scene);
    EXPECT_FALSE (samePoints (scene.points, points));

    // The tick counter wraps without harm.
    scene.frame = std::numeric_limits<std::uint32_t>::max() - 1;
    drive.run (scene, 4);
    // From one below the highest value four ticks count to the highest, 0, 1 and 2.
    EXPECT_EQ (scene.frame, 2u);
    for (const auto& p : scene.points)
        ASSERT_TRUE (std::isfinite (p.x) && std::isfinite (p.y));
}

// With no time passed the clock and the levels stand still, but the glitch decays by a fixed
// amount, so a tear also heals while the clock is stopped.
TEST (SceneUpdate, ATickWithoutTimeMovesNothingButDecays)
{
    Scene scene;
    scene.chance = [] { return 1.0f; };
    auto drive = Drive::sequence();
    drive.run (scene, 10);
    const double clock = scene.clock;
    const float levels = sumOfLevels (scene);
    scene.glitch = 1.0f;
    drive.step (scene, kW, kH, 0.0f);
    EXPECT_EQ (scene.clock, clock);
    EXPECT_EQ (sumOfLevels (scene), levels);
    EXPECT_NEAR (scene.glitch, 1.0f - 2.5f / 30.0f, 1e-6f) << "decays count a thirtieth of a second";
}

// Once the lists have grown to their largest size, a tick must reuse them: it runs many times a
// second and should not go to the heap.
TEST (SceneUpdate, NoAllocationOnceWarmedUp)
{
    Scene scene;
    // Steps at 1 with the engine running give the highest levels and with them the most strands
    // and points, so later ticks fit into what is already there.
    auto drive = Drive::flat (1.0f, true);
    drive.view.morph = 1.0f;
    drive.view.stone = 2;
    drive.view.bite = 1.0f;
    drive.run (scene, 30); // the geometry at its largest, ridges made

    long allocations = 0;
    {
        ScopedAllocationCount count;
        for (int tick = 0; tick < 120; ++tick)
        {
            drive.view.wetMeter = tick % 20 == 0 ? 0.9f : 0.1f; // transients, flashes, bursts
            drive.view.freeze = tick >= 100 && tick < 110 ? 1.0f : 0.0f;
            // Sets the steps to 0, 0.5 and 1 in turn, so the lists shrink and grow within the
            // warmed-up size.
            drive.steps[static_cast<size_t> (tick % 16)] = (tick % 3) * 0.5f;
            drive.step (scene);
        }
        // Read while the counter is still in scope. The check comes after it, so that its own work
        // is not counted.
        allocations = count.count();
    }
    EXPECT_EQ (allocations, 0);
}

TEST (SceneUpdate, GeometryBuiltOnlyForPaintedFramesIsTheSame)
{
    // One scene builds at every tick, the other only when a frame is painted
    // (irregularly, as 15 FPS and STILL do): at each painted frame both hold
    // the same strands and ridgelines and paint the same picture, through
    // transients, tears, bursts and a hold.
    Scene every, painted;
    // Both scenes keep their own random source, so the comparison also rests on the two drawing
    // alike, tick for tick.
    auto drive = Drive::sequence();
    drive.view.morph = 1.0f;
    drive.view.stone = 2;
    const auto ink = inkOn (juce::Colour (0xff07090c), juce::Colour (0xffdfe4e8), juce::Colour (0xffdcc58e),
                            juce::Colour (0xffff5a4e));

    int frames = 0;
    bool tore = false, burst = false;
    for (int tick = 0; tick < 150; ++tick)
    {
        drive.view.wetMeter = tick % 13 == 0 ? 0.95f : 0.1f;
        drive.view.freeze = tick >= 90 && tick < 100 ? 1.0f : 0.0f;
        // Moves the sequence on once for both scenes; drive.step() would move it once per scene
        // and pull them apart.
        drive.next();
        // update() builds the geometry in the tick, step() just notes that it is due.
        every.update (drive.view, drive.steps, drive.pulse, kTick, kW, kH);
        painted.step (drive.view, drive.steps, drive.pulse, kTick, kW, kH);
        tore = tore || every.glitch > 0.3f;
        burst = burst || every.burst > 0;
        // Leaves ticks 1, 4, 5, 7, 10, 12 and so on as painted frames: one to three ticks apart
        // and 64 in all. What the skipped ticks would have built must not be missed later.
        if (tick % 3 != 1 && tick % 7 != 5)
            continue;

        ++frames;
        painted.settleGeometry();
        ASSERT_EQ (painted.strands.size(), every.strands.size()) << tick;
        for (size_t k = 0; k < every.strands.size(); ++k)
        {
            ASSERT_EQ (painted.strands[k].first, every.strands[k].first) << tick;
            ASSERT_EQ (painted.strands[k].intensity, every.strands[k].intensity) << tick;
            ASSERT_EQ (painted.strands[k].spread, every.strands[k].spread) << tick;
        }
        ASSERT_TRUE (samePoints (painted.points, every.points)) << tick;
        ASSERT_EQ (painted.ridges, every.ridges) << tick;

        // Ticks 1, 31, 61, 91 and 121 are compared as pictures too, the fourth of them within the
        // hold.
        if (tick % 30 == 1)
        {
            const auto a = render (every, ink, kW, kH, 1.0f), b = render (painted, ink, kW, kH, 1.0f);
            const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < a.getHeight(); ++y)
                ASSERT_EQ (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)), 0)
                    << "tick " << tick << ", row " << y;
        }
    }
    // Without a tear and a burst on the way, the equality above would have covered quiet frames
    // alone.
    EXPECT_TRUE (tore && burst) << "the run went through tears and bursts";
    EXPECT_GT (frames, 50);
}

// step() moves the scene's time and levels but leaves the shape pending, and the next paint
// settles it. A tick that is not painted therefore saves the cost of building.
TEST (SceneUpdate, AStepLeavesTheGeometryToThePaint)
{
    Scene scene;
    scene.chance = [] { return 1.0f; };
    auto drive = Drive::sequence();
    drive.run (scene, 10);
    const auto points = scene.points;

    drive.next();
    scene.step (drive.view, drive.steps, drive.pulse, kTick, kW, kH);
    EXPECT_TRUE (scene.shapePending);
    EXPECT_TRUE (samePoints (scene.points, points)) << "nothing built yet";

    const auto ink = inkOn (juce::Colour (0xff07090c), juce::Colour (0xffdfe4e8), juce::Colour (0xffdcc58e),
                            juce::Colour (0xffff5a4e));
    render (scene, ink, kW, kH, 1.0f);
    EXPECT_FALSE (scene.shapePending);
    EXPECT_FALSE (samePoints (scene.points, points)) << "the paint built the tick's geometry";
}

TEST (SceneUpdate, KeptTerrainIsTheTerrainBuiltAfresh)
{
    // The ridges' noise is kept while the terrain's rows stay in place: the
    // ridgelines built from it are those of a scene that keeps nothing,
    // before and after the rows move on (every 1 2/3 seconds).
    Scene scene;
    auto drive = Drive::sequence();
    // The different places the terrain's rows have had, noted when they change.
    std::vector<std::int64_t> bases;
    for (int tick = 0; tick < 150; ++tick)
    {
        drive.step (scene);
        if (bases.empty() || bases.back() != scene.terrainBase)
            bases.push_back (scene.terrainBase);

        // A copy, so that dropping the kept noise leaves the running scene as it is. The pending
        // flag must be set as well, or settleGeometry() would have nothing to do and the copied
        // ridges would be compared with themselves.
        Scene fresh = scene;
        fresh.terrain.clear();
        fresh.shapePending = true;
        fresh.settleGeometry();
        ASSERT_EQ (fresh.ridges, scene.ridges) << tick;
    }
    // 150 ticks of a thirtieth of a second are 5 s, time for several moves. With a single base the
    // test would not have shown that kept noise is renewed.
    EXPECT_GE (bases.size(), 3u) << "the rows moved on while the scene ran";
}
