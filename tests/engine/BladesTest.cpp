// The KNIFE and GLASS blades on their own: coefficient makers and ticks,
// the identities and gains they promise, their limits, and the crossfade.

#include "EngineTestSupport.h"
#include "FastMath.h"

#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <string>
#include <vector>

using namespace zelvo::mordavel;
using namespace zelvo::mordavel::test;

namespace
{
    /** One coarse blade of a fresh engine, standing still at its settings. */
    struct BladeRig
    {
        Engine engine;
        // Made once in the constructor from the rig's settings; a parameter changed later does not
        // reach these values unless they are made again.
        Engine::BladeConstants constants;
        // Both coefficient records stay unset by the rig until a sample runs, so tests that read
        // them push at least one sample first, or call the maker directly.
        Engine::Coef knife;
        Engine::GlassCoef glass;
        // One filter memory serves both ticks. A test that wants an untouched state builds a new
        // rig.
        Engine::Blade state;

        BladeRig (int stone, float sharp = 0.55f, double rate = kRate)
        {
            // The rate goes in before the constants are made, because they depend on it: the
            // cutoff ceiling and the glide coefficients all change with the rate.
            engine.reset (rate);
            auto v = defaults();
            set (v, param::stone, static_cast<float> (stone));
            set (v, param::sharp, sharp);
            // 0.125 is the step length in seconds, which is the time the longest glide takes. The
            // rig's glides stand still, so it has no bearing on the gains measured here.
            constants = engine.makeBladeConstants (v, 0.125);
        }

        // The shape is chosen by a pointer to the weight to raise, which lets one test body loop
        // over shapes. With nullptr the rig raises no weight, as the formant test needs.
        void knifeAt (float hz, float bite, float Engine::KnifeParams::*shape)
        {
            Engine::KnifeParams p;
            // Zeroed before the chosen weight is set. With kPoint the two lines write the same
            // field, so the reverse order would erase the choice.
            p.point = 0.0f;
            // The edge is kept in octaves, as log2 of the frequency: 1000 Hz is stored as about
            // 9.966, and adding 1 doubles the cutoff.
            p.edge = std::log2 (hz);
            p.bite = bite;
            if (shape != nullptr)
                p.*shape = 1.0f;
            // Present value and target are made equal, so there is no distance left to glide and
            // every sample sees the same settings.
            engine.knifeNow[0] = engine.knifeTarget[0] = p;
        }

        // Takes the low, band and high weights directly instead of a shape pointer, so a test can
        // mix them. As with knifeAt, the edge is stored in octaves and both ends of the glide are
        // set.
        void glassAt (float hz, float bite, float low, float band, float high, float vowel = 0.0f)
        {
            Engine::GlassParams p;
            p.edge = std::log2 (hz);
            p.bite = bite;
            p.low = low;
            p.band = band;
            p.high = high;
            p.vowel = vowel;
            engine.glassNow[0] = engine.glassTarget[0] = p;
        }

        // Makes the coefficients anew for every sample and then ticks, so an edit to the engine's
        // parameters counts from the next call. The record in knife is left behind for the test to
        // inspect.
        float knifeSample (float x, float octaves = 0.0f, float biteOffset = 0.0f)
        {
            engine.makeKnifeCoef (0, octaves, biteOffset, knife, constants);
            return Engine::tickKnife (state, knife, x);
        }

        float glassSample (float x)
        {
            engine.makeGlassCoef (0, 0.0f, glass, constants);
            return Engine::tickGlass (state, glass, x);
        }

        /** Steady gain for a small sine at hz. */
        template <typename Tick>
        float gainAt (double hz, Tick tick)
        {
            // Small enough that limiters and saturation stay out of the measurement, which makes
            // the quotient at the end a linear gain.
            const float a = 0.001f;
            float peak = 0.0f;
            // Half a second lets the filter settle before the peak is taken. The sine is built
            // from kRate, so the result is valid for a rig running at that rate.
            const int total = static_cast<int> (kRate / 2);
            for (int i = 0; i < total; ++i)
            {
                const float x = a * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / kRate));
                const float y = tick (x);
                // Listens to the last 20 ms, about 960 samples at 48 kHz or 20 cycles at 1 kHz.
                // With 48 samples a cycle the true crest lies at most half a sample away, which
                // costs about 0.2 percent, well inside the 1 percent the tests allow.
                if (i > total - static_cast<int> (kRate / 50))
                    peak = std::max (peak, std::abs (y));
            }
            return peak / a;
        }
    };

    // Short names for the shape weights, as pointers to members, so they can stand in lists and
    // tables.
    float Engine::KnifeParams::*const kHone = &Engine::KnifeParams::hone;
    float Engine::KnifeParams::*const kPoint = &Engine::KnifeParams::point;
    float Engine::KnifeParams::*const kBlade = &Engine::KnifeParams::blade;
    float Engine::KnifeParams::*const kStrop = &Engine::KnifeParams::strop;
    float Engine::KnifeParams::*const kNick = &Engine::KnifeParams::nick;
} // namespace

TEST (KnifeBlade, BiteZeroPassesTheInputForAnyStoneSharpnessAndCutoff)
{
    // A fixed seed makes a failure repeatable. The generator is shared by all combinations, so
    // each one gets its own stretch of noise.
    juce::Random random (7);
    for (int stone : { 0, 1, 2 })
        for (float sharp : { 0.0f, 0.55f, 1.0f })
            for (float hz : { 10.0f, 1000.0f, 30000.0f })
                for (auto shape : { kHone, kPoint, kNick })
                {
                    BladeRig rig (stone, sharp);
                    // 10 Hz and 30 kHz lie outside the range the cutoff is clamped to, so the
                    // identity is also checked with the edge resting on either limit.
                    rig.knifeAt (hz, 0.0f, shape);
                    float worst = 0.0f;
                    for (int i = 0; i < 4000; ++i)
                    {
                        const float x = random.nextFloat() * 2.0f - 1.0f;
                        // Compares sample by sample, not by level, so a delay or phase shift would
                        // fail as well. The bound leaves room for rounding on inputs within 1, and
                        // nothing more.
                        worst = std::max (worst, std::abs (rig.knifeSample (x) - x));
                    }
                    EXPECT_LT (worst, 2.0e-6f) << stone << " " << sharp << " " << hz;
                }
}

TEST (KnifeBlade, ShapeGainsAtTheEdge)
{
    // Analog gains at the cutoff (s = j) of one stage with damping k and peak K.
    const float peak = std::pow (10.0f, 18.0f / 20.0f);
    // 0.45 * 9^sharp is the Q and k its inverse. The default sharp of 0.55 gives a Q of about
    // 1.507 and k of about 0.664; the 0.55 here has to follow the rig's default.
    const float k = 1.0f / (0.45f * std::pow (9.0f, 0.55f));
    // The shelves pass the geometric middle of their two end gains at the edge. At s = j the
    // denominator s*s + k*s + 1 shrinks to j*k, which is why the difference of the end terms
    // appears divided by k. HONE then comes to |2.818 + 10.46j|, about 10.84, and STROP to about
    // 2.36.
    const float root = std::sqrt (peak);
    struct Case
    {
        const char* name;
        float Engine::KnifeParams::*shape;
        float expected;
    };
    const std::vector<Case> cases {
        { "POINT", kPoint, peak },
        { "BLADE", kBlade, peak },
        { "NICK", kNick, 1.0f / peak },
        { "HONE", kHone, std::abs (std::complex<float> (root, (peak - 1.0f) / k)) },
        { "STROP", kStrop, std::abs (std::complex<float> (root - 1.0f, -1.0f / k)) },
    };
    for (const auto& c : cases)
    {
        // Stone 0 runs a single stage, which is what the expected values are worked out for. Each
        // shape gets a new rig, so no ringing carries over from the one before.
        BladeRig rig (0);
        rig.knifeAt (1000.0f, 1.0f, c.shape);
        EXPECT_NEAR (rig.gainAt (1000.0, [&] (float x) { return rig.knifeSample (x); }), c.expected, 0.01f * c.expected) << c.name;
    }
}

TEST (KnifeBlade, SoftAndHardPeakAtEighteenDecibels)
{
    for (int stone : { 0, 1 })
    {
        BladeRig rig (stone);
        rig.knifeAt (1000.0f, 1.0f, kPoint);
        EXPECT_NEAR (rig.gainAt (1000.0, [&] (float x) { return rig.knifeSample (x); }), 7.943f, 0.08f) << stone;
        // Read after the gain, because the measurement is what fills the record. Two stages still
        // reach the same 18 dB in total, so each stage cannot be giving the full peak by itself.
        EXPECT_EQ (rig.knife.stages, stone == 1 ? 2 : 1);
    }

    // HARD is steeper: an octave away it keeps less of its peak than SOFT.
    BladeRig soft (0), hard (1);
    // Both rigs have the same peak, so comparing plain gains at 2 kHz is the same as comparing how
    // far each has fallen from it.
    soft.knifeAt (1000.0f, 1.0f, kPoint);
    hard.knifeAt (1000.0f, 1.0f, kPoint);
    EXPECT_LT (hard.gainAt (2000.0, [&] (float x) { return hard.knifeSample (x); }),
               soft.gainAt (2000.0, [&] (float x) { return soft.knifeSample (x); }));
}

TEST (KnifeBlade, WhistleRingsWithinItsLimiter)
{
    // Driven hard, the whistle's states stop at its limiter.
    BladeRig rig (2);
    // The drive of 10 below sits exactly on the edge, where the resonance takes up the most
    // energy, and lasts 100 ms or 100 cycles.
    rig.knifeAt (1000.0f, 1.0f, kPoint);
    float peakState = 0.0f;
    for (int i = 0; i < 4800; ++i)
    {
        rig.knifeSample (10.0f * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / kRate)));
        peakState = std::max ({ peakState, std::abs (rig.state.stage2[0]), std::abs (rig.state.stage2[1]) });
    }
    EXPECT_LE (peakState, 1.2f);
    // The lower bound shows that the drive did reach the limiter; without it a whistle that barely
    // sounded would pass the upper bound too.
    EXPECT_GT (peakState, 1.0f);
    EXPECT_FLOAT_EQ (rig.knife.whistleLevel, 1.0f);
    // A damping of 0.004 is a Q of 250. At 1 kHz that alone lets the ring fall by about 22 percent
    // in 20 ms: exp(-0.002 * 2 * pi * 1000 * 0.02) is 0.78.
    EXPECT_FLOAT_EQ (rig.knife.whistleK, 0.004f);

    // After the input stops the whistle rings on long after a HARD edge has died.
    auto tailAfter = [] (int stone) {
        BladeRig r (stone);
        r.knifeAt (1000.0f, 1.0f, kPoint);
        for (int i = 0; i < 4800; ++i)
            r.knifeSample (static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / kRate)));
        float tail = 0.0f;
        // Skips 960 samples, or 20 ms of silence, and then takes the peak over 96 more. Those are
        // two cycles at 1 kHz, so the maximum finds a crest wherever the phase happens to be.
        for (int i = 0; i < 960 + 96; ++i)
        {
            const float y = r.knifeSample (0.0f);
            if (i >= 960)
                tail = std::max (tail, std::abs (y));
        }
        return tail;
    };
    const float whistle = tailAfter (2);
    EXPECT_GT (whistle, 0.02f);
    // The ratio checks the difference between the stones, while the absolute bound before it makes
    // sure the whistle is loud enough for the ratio to mean something.
    EXPECT_GT (whistle, 100.0f * tailAfter (1));
}

TEST (KnifeBlade, SharpnessStoneAndBiteKick)
{
    struct Case
    {
        int stone;
        float sharp;
        float k;
    };
    // The dampings follow from the Q law: 1 / 0.45 is 2.2222 at sharp 0 and 1 / 4.05 is 0.24691 at
    // sharp 1. Stone 1 takes 0.7 of that, 1.5556, and stone 2 the same as stone 0.
    for (const auto& c : { Case { 0, 0.0f, 2.2222f }, Case { 0, 1.0f, 0.24691f }, Case { 1, 0.0f, 1.5556f },
                           Case { 2, 1.0f, 0.24691f } })
    {
        BladeRig rig (c.stone, c.sharp);
        rig.knifeAt (1000.0f, 0.5f, kPoint);
        // One silent sample is enough to have the coefficients made.
        rig.knifeSample (0.0f);
        EXPECT_NEAR (rig.knife.k, c.k, 1e-4f) << c.stone << " " << c.sharp;
    }

    // A kick past full bite stops at 1: POINT's band weight is the 18 dB peak.
    BladeRig rig (0);
    rig.knifeAt (1000.0f, 0.8f, kPoint);
    // The offset adds to the standing bite: 0.8 + 0.5 is 1.3, which is held at 1. The weight
    // expected next is 10^(18/20), or 7.9433.
    rig.knifeSample (0.0f, 0.0f, 0.5f);
    EXPECT_NEAR (rig.knife.bandMix, 7.9433f, 1e-3f);
}

TEST (BladeLimits, CutoffsAndFormantsAreClamped)
{
    struct Case
    {
        double rate;
        float asked;
        float knife;
        float glass;
    };
    // The ceiling is the lower of 20 kHz and 0.45 of the rate. At 44.1 kHz that is 19845 Hz; at 48
    // kHz 0.45 would allow 21600, so 20 kHz wins. The floors differ, 30 Hz for KNIFE and 16 Hz for
    // GLASS.
    for (const auto& c : { Case { 48000.0, 10.0f, 30.0f, 16.0f }, Case { 44100.0, 30000.0f, 19845.0f, 19845.0f },
                           Case { 48000.0, 30000.0f, 20000.0f, 20000.0f }, Case { 96000.0, 30000.0f, 20000.0f, 20000.0f } })
    {
        BladeRig rig (0, 0.55f, c.rate);
        rig.knifeAt (c.asked, 0.5f, kPoint);
        rig.glassAt (c.asked, 0.5f, 1.0f, 0.0f, 0.0f);
        // The makers return the cutoff in Hz after clamping, so the limits can be read without
        // running audio.
        EXPECT_NEAR (rig.engine.makeKnifeCoef (0, 0.0f, 0.0f, rig.knife, rig.constants), c.knife, c.knife * 1e-5f);
        EXPECT_NEAR (rig.engine.makeGlassCoef (0, 0.0f, rig.glass, rig.constants), c.glass, c.glass * 1e-5f);
        // The prewarped integrator gain of a trapezoidal filter, taken from the clamped cutoff and
        // not the one asked for. For 20 kHz at 48 kHz the angle is 75 degrees and g about 3.73.
        // Near half the rate the tangent runs to infinity, which is what the ceiling guards
        // against.
        const float expectedG = std::tan (juce::MathConstants<float>::pi * c.knife / static_cast<float> (c.rate));
        EXPECT_NEAR (rig.knife.g, expectedG, expectedG * 1e-6f);
    }

    // A formant asked at 25 Hz sits at 40 Hz; a Q of 0.4 gives damping 2.
    BladeRig rig (0);
    rig.knifeAt (1000.0f, 0.5f, nullptr);
    auto& p = rig.engine.knifeNow[0];
    p.vowel = 1.0f;
    // Formant frequencies are in octaves like the edge, while the Qs are plain numbers.
    p.formantFreq = { std::log2 (25.0f), std::log2 (1000.0f), std::log2 (2000.0f) };
    p.formantQ = { 0.4f, 10.0f, 0.6f };
    // The edits above went to the present values through a reference, so the target needs the same
    // copy to keep the glide standing.
    rig.engine.knifeTarget[0] = p;
    rig.knifeSample (0.0f);
    EXPECT_TRUE (rig.knife.formantsOn);
    EXPECT_NEAR (rig.knife.formantG[0], std::tan (juce::MathConstants<float>::pi * 40.0f / 48000.0f), 1e-7f);
    // 1 / 0.4 would be 2.5 and is held at 2. The other two Qs lie inside the range and come
    // through as plain inverses, 0.1 and about 1.667.
    EXPECT_EQ (rig.knife.formantK[0], 2.0f);
    EXPECT_FLOAT_EQ (rig.knife.formantK[1], 0.1f);
    EXPECT_FLOAT_EQ (rig.knife.formantK[2], 1.0f / 0.6f);
}

TEST (GlassBlade, TwelveAndTwentyFourDecibelsNeverRingOnTheirOwn)
{
    for (int stone : { 0, 1, 2 })
    {
        BladeRig rig (stone);
        rig.glassAt (1000.0f, 1.0f, 0.0f, 1.0f, 0.0f);
        // A single unit impulse starts the ring. Everything after it is silence, so what is heard
        // later comes from the filter's own memory.
        rig.glassSample (1.0f);
        float tail = 0.0f, peakState = 0.0f, peakOut = 0.0f;
        for (int i = 0; i < 48000; ++i)
        {
            const float y = rig.glassSample (0.0f);
            // Looks at the last 100 ms of one second. Even the lightest damping allowed here,
            // 0.04, has by then shrunk a 1 kHz ring by exp(-113), so a tail above the bound means
            // the loop feeds itself.
            if (i > 43200)
                tail = std::max (tail, std::abs (y));
            peakOut = std::max (peakOut, std::abs (y));
            // Both integrators of both stages are watched, since a limiter on one of them would
            // not by itself bound the others.
            for (float s : { rig.state.stage1[0], rig.state.stage1[1], rig.state.stage2[0], rig.state.stage2[1] })
                peakState = std::max (peakState, std::abs (s));
        }
        if (stone < 2)
        {
            EXPECT_LT (tail, 1.0e-6f) << stone;
            EXPECT_GE (rig.glass.k, 0.04f - 1e-6f);
        }
        else
        {
            // SCREAM at full bite: damping -0.08, a steady ring held by its limiter.
            EXPECT_NEAR (rig.glass.k, -0.08f, 1e-6f);
            // Negative damping makes the impulse grow, so there must still be sound here; silence
            // would mean the ring had not started.
            EXPECT_GT (tail, 0.01f);
            EXPECT_LE (peakState, 2.5f);
            // Bounds the output by the limit on the states times the gains after them, 3.0 in all.
            EXPECT_LE (peakOut, 0.6f * 2.5f * 2.0f);
            // Takes the next 100 ms for comparison with the window before it. Left unlimited, a
            // damping of -0.08 at 1 kHz would grow by exp(25) in that time, so a ratio within 10
            // percent shows the limiter holding the level.
            float later = 0.0f;
            for (int i = 0; i < 4800; ++i)
                later = std::max (later, std::abs (rig.glassSample (0.0f)));
            EXPECT_NEAR (later / tail, 1.0f, 0.1f) << "the ring neither grows nor dies";
        }
    }

    // Below its threshold SCREAM dies away too.
    BladeRig calm (2);
    // At a bite of 0.9 the damping is still positive, or the ring could not die. Full bite is what
    // takes it below zero.
    calm.glassAt (1000.0f, 0.9f, 0.0f, 1.0f, 0.0f);
    calm.glassSample (1.0f);
    float tail = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        const float y = calm.glassSample (0.0f);
        if (i > 43200)
            tail = std::max (tail, std::abs (y));
    }
    EXPECT_LT (tail, 1.0e-4f);
}

TEST (GlassBlade, VowelWeightChoosesFilterOrFormants)
{
    auto vowelRig = [] (float vowel) {
        auto rig = std::make_unique<BladeRig> (1);
        rig->glassAt (1000.0f, 0.5f, 0.0f, 1.0f, 0.0f, vowel);
        // Written through a reference and then copied to the target, so both ends of the glide
        // hold the same formants.
        auto& p = rig->engine.glassNow[0];
        p.formantFreq = { std::log2 (700.0f), std::log2 (1200.0f), std::log2 (2500.0f) };
        p.formantGain = { 1.0f, 0.5f, 0.25f };
        p.formantQ = { 6.0f, 9.0f, 12.0f };
        rig->engine.glassTarget[0] = p;
        return rig;
    };

    auto full = vowelRig (1.0f);
    auto none = vowelRig (0.0f);
    // Filter memory for the test's own formants. It starts at zero like a new engine's, and any
    // difference in starting state would show up as an error in the output.
    std::array<std::array<float, 2>, 3> reference {};
    juce::Random random (3);
    for (int i = 0; i < 2000; ++i)
    {
        const float x = random.nextFloat() - 0.5f;
        // Runs first in each round, because the reference below borrows the formant coefficients
        // this call has just made.
        const float y = full->glassSample (x);

        // The three formant band-passes on their own, summed and doubled.
        float sum = 0.0f;
        for (size_t f = 0; f < 3; ++f)
        {
            auto& r = reference[f];
            const float g = full->glass.formantG[f];
            // One step of a trapezoidal state-variable filter, solved for the band output without
            // a delay in the loop. r[0] is the band integrator's memory and r[1] the low one's.
            const float band = (r[0] + g * (x - r[1])) / (1.0f + g * (g + full->glass.formantK[f]));
            const float low = r[1] + g * band;
            // Trapezoidal update: the new memory is twice the output less the old memory. Both
            // outputs must be worked out from the old pair before it is overwritten.
            r = { 2.0f * band - r[0], 2.0f * low - r[1] };
            // A band-pass of this kind peaks at 1 / k, so multiplying by k brings the peak to 1
            // and leaves formantGain as the true level at the centre.
            sum += full->glass.formantK[f] * full->glass.formantGain[f] * band;
        }
        EXPECT_NEAR (y, 2.0f * sum, 1.0e-5f);
        // Exact zeros, not small numbers: at full vowel weight the main filter is skipped, not run
        // and then faded out. The check on the formant states below shows the same for weight 0.
        EXPECT_EQ (full->state.stage1, (std::array<float, 2> {}));
        EXPECT_EQ (full->state.stage2, (std::array<float, 2> {}));

        none->glassSample (x);
        for (const auto& f : none->state.formantState)
            EXPECT_EQ (f, (std::array<float, 2> {}));
    }
    EXPECT_FALSE (full->glass.filterOn);
    EXPECT_TRUE (full->glass.formantsOn);
    EXPECT_TRUE (none->glass.filterOn);
    EXPECT_FALSE (none->glass.formantsOn);
}

TEST (BladeConstants, GlideTimes)
{
    Engine e;
    e.reset (kRate);
    auto v = defaults();
    // The coefficient of a one-pole glide that covers 63 percent of the distance in the given
    // time. For 1.5 ms at 48 kHz that is 72 samples and 1 - exp(-1/72), about 0.0138.
    auto coef = [] (double seconds) { return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * kRate))); };

    set (v, param::glide, 0.0f);
    auto k = e.makeBladeConstants (v, 0.125);
    EXPECT_FLOAT_EQ (k.glideCoef, coef (0.0015));
    EXPECT_FLOAT_EQ (k.shapeCoef, coef (0.003));
    EXPECT_FLOAT_EQ (k.morphCoef, coef (0.006));

    set (v, param::glide, 1.0f);
    // At full glide both times equal the step length passed in. At zero they rest on separate
    // floors, 1.5 ms for the edge and 3 ms for the shape.
    k = e.makeBladeConstants (v, 0.125);
    EXPECT_FLOAT_EQ (k.glideCoef, coef (0.125));
    EXPECT_FLOAT_EQ (k.shapeCoef, coef (0.125));

    // A parameter that is not a number counts as glide 0, so a bad value cannot get into the
    // coefficient and from there into every later sample.
    set (v, param::glide, std::numeric_limits<float>::quiet_NaN());
    k = e.makeBladeConstants (v, 0.125);
    EXPECT_FLOAT_EQ (k.glideCoef, coef (0.0015));
}

//==============================================================================
TEST (EngineCrossfade, SwitchingEnginesRunsBothForAboutFiftyFiveMilliseconds)
{
    auto v = defaults();
    Engine e;
    e.reset (kRate);
    juce::AudioBuffer<float> b (2, 64);
    juce::Random random (11);
    auto noise = [&random] (int, int) { return random.nextFloat() - 0.5f; };
    // Twenty blocks of noise, about 27 ms, put signal into the KNIFE blades before the switch.
    for (int i = 0; i < 20; ++i)
    {
        fill (b, noise);
        e.process (v, b, hostAt (i * 0.01));
    }
    // The timing below counts from a pure KNIFE, so a fade already under way would spoil it.
    // Asserted, because going on would then measure nothing useful.
    ASSERT_EQ (e.engineMorph, 0.0f);

    set (v, param::engine, 1.0f);
    int samples = 0;
    bool bothRan = false;
    // The sample count is a way out: if the fade never arrived, the loop would end after one
    // second and the time check would fail instead of the test hanging.
    while (e.engineMorph < 1.0f && samples < 48000)
    {
        fill (b, noise);
        e.process (v, b, hostAt (1.0));
        samples += 64;
        bool knifeLive = false, glassLive = false;
        // A first integrator that is not zero means the blade has been run. Both engines must show
        // this after the same block, not merely one after the other.
        for (size_t i = 0; i < 4; ++i)
        {
            knifeLive = knifeLive || e.knifeBlades[i].stage1[0] != 0.0f;
            glassLive = glassLive || e.glassBlades[i].stage1[0] != 0.0f;
        }
        bothRan = bothRan || (knifeLive && glassLive);
    }
    EXPECT_TRUE (bothRan);
    // Counts whole blocks of 64 samples, so the time comes in steps of 1.33 ms. The window of 52
    // to 58 ms takes that in.
    const double ms = 1000.0 * samples / kRate;
    EXPECT_GT (ms, 52.0);
    EXPECT_LT (ms, 58.0);

    // Once the fade is over the silent engine's filters are emptied, so switching back later
    // cannot release an old ring.
    for (const auto& blade : e.knifeBlades)
    {
        EXPECT_EQ (blade.stage1, (std::array<float, 2> {}));
        EXPECT_EQ (blade.stage2, (std::array<float, 2> {}));
    }
    // Its glides have also jumped to their targets, so KNIFE will not slide in from where it was
    // left.
    EXPECT_EQ (e.knifeNow[0].edge, e.knifeTarget[0].edge);
    EXPECT_EQ (e.knifeNow[0].blade, e.knifeTarget[0].blade);
}

// The sample loop and the scalar maker take KNIFE's coefficients from the same
// formulas: with the glides standing at their targets, the display block the
// loop leaves (sounding, then resting) holds what makeKnifeCoef makes from
// those targets, bit for bit, in both forms of the loop, for every stone and
// every kind of shape.
TEST (KnifeBlade, TheSampleLoopAndTheScalarMakerShareTheirFormulas)
{
    for (int stone : { 0, 1, 2 })
        for (float shape : { 0.0f, 2.0f, 4.0f, 5.0f, 7.0f, 9.0f }) // shapes, then vowels
            for (auto path : { Engine::Path::generic, Engine::Path::avx2 })
            {
                auto v = defaults();
                set (v, param::stone, static_cast<float> (stone));
                set (v, param::voiceOn, 1.0f);
                fillLane (v, Lane::shape, shape);
                fillLane (v, Lane::bite, 0.7f);
                Engine e;
                e.reset (kRate);
                juce::AudioBuffer<float> b (2, 64);
                const auto standing = hostAt (0.0, 120.0, 4, false);
                auto compare = [&] (const char* when) {
                    // The scalar maker works on a copy, so e carries on undisturbed from the
                    // sounding comparison to the resting one.
                    Engine copy = e;
                    Engine::Coef c;
                    // The step length given here affects just the glide and shape coefficients,
                    // none of which are compared, so it need not match the host's tempo.
                    const float cut = copy.makeKnifeCoef (0, 0.0f, 0.0f, c, copy.makeBladeConstants (v, 0.125));
                    const auto view = e.copyView();
                    const auto what = std::string (when) + ", stone " + std::to_string (stone) + ", shape " + std::to_string (shape)
                                      + (path == Engine::Path::generic ? ", plain" : ", AVX2");
                    // Exact comparison is the point of the test. A formula that is equal on paper
                    // but rounds in another order would fail here.
                    EXPECT_EQ (view.coarse.cutoffHz, cut) << what;
                    EXPECT_EQ (view.coarse.k, c.k) << what;
                    EXPECT_EQ (view.coarse.lowMix, c.lowMix) << what;
                    EXPECT_EQ (view.coarse.bandMix, c.bandMix) << what;
                    EXPECT_EQ (view.coarse.highMix, c.highMix) << what;
                    EXPECT_EQ (view.coarse.vowel, c.vowel) << what;
                    EXPECT_EQ (view.coarse.formantMakeup, c.formantMakeup) << what;
                };
                // The first blocks let the engine read the lanes and work out its targets, which
                // the snap below then copies.
                for (int i = 0; i < 3; ++i)
                {
                    fill (b, sine (220.0, 0.3f, 64L * i));
                    e.process (v, b, standing, path);
                }
                e.knifeNow = e.knifeTarget; // the glides stand where they are going
                fill (b, sine (220.0, 0.3f));
                e.process (v, b, standing, path);
                compare ("sounding");
                // Up to 400 silent blocks, about half a second, for the ring to die down. The loop
                // leaves at the first resting block.
                for (int i = 0; i < 400 && ! e.isResting(); ++i)
                {
                    b.clear();
                    e.process (v, b, standing, path);
                }
                // Stops the test here if the engine is still sounding, since the second comparison
                // would then just repeat the first under the wrong label.
                ASSERT_TRUE (e.isResting());
                compare ("resting");
            }
}

// A held step whose blade fields stand plays one sample's coefficients for
// the whole pass, remembered between passes. Moving any blade constant there
// (each alone, as far as a knob moves it alone) must give the record the
// scalar maker makes from the new constants, sounding and resting, in both
// forms of the loop, for both engines, with and without the formant bank.
namespace
{
    // Everything the blade constants depend on, kept in one value so that a case can be copied and
    // then changed in one place.
    struct Setting
    {
        ValueArray v = defaults();
        double bpm = 120.0;
        double rate = kRate;

        // A rate of a quarter beat gives 0.125 s at 120 BPM and about 0.167 s at 90, which is how
        // the tempo row reaches the glides.
        double stepSeconds() const { return 60.0 * getRateBeats (wholeValue (v, param::rate), 4) / bpm; }

        Engine::BladeConstants constants() const
        {
            // A new engine each time, because the sample rate lives in the engine and not in the
            // parameters.
            Engine e;
            e.reset (rate);
            return e.makeBladeConstants (v, stepSeconds());
        }
    };

    // Every blade constant, as a number, to see which of them a move moved.
    static_assert (sizeof (Engine::BladeConstants) == 7 * sizeof (float), "a new blade constant gets a row in kConstantMoves");
    // The order is shared by three places: these names, the arrays in movedConstants and the bits
    // of the enum. A constant added to one goes into the same position in the others.
    constexpr const char* kConstantNames[7] { "glideCoef", "shapeCoef", "nyquistLimit", "stone", "knifeDamping", "morphCoef", "piOverRate" };

    // Sets bit i when constant i differs. The comparison is exact, and double holds every float
    // and the stone number without loss, so the conversion hides no change.
    unsigned movedConstants (const Engine::BladeConstants& a, const Engine::BladeConstants& b)
    {
        const double x[7] { a.glideCoef, a.shapeCoef, a.nyquistLimit, (double) a.stone, a.knifeDamping, a.morphCoef, a.piOverRate };
        const double y[7] { b.glideCoef, b.shapeCoef, b.nyquistLimit, (double) b.stone, b.knifeDamping, b.morphCoef, b.piOverRate };
        unsigned moved = 0;
        for (unsigned i = 0; i < 7; ++i)
            if (x[i] != y[i])
                moved |= 1u << i;
        return moved;
    }

    std::string constantNames (unsigned moved)
    {
        std::string names;
        for (unsigned i = 0; i < 7; ++i)
            if ((moved >> i) & 1u)
                names += std::string (names.empty() ? "" : " ") + kConstantNames[i];
        return names;
    }

    enum : unsigned
    {
        glideC = 1u << 0, shapeC = 1u << 1, nyquistC = 1u << 2, stoneC = 1u << 3, dampingC = 1u << 4, morphC = 1u << 5, piC = 1u << 6
    };

    // before is applied to the starting setting and after to a copy of it, so the two settings
    // differ by this one move.
    struct ConstantMove
    {
        const char* what;
        void (*before) (Setting&);
        void (*after) (Setting&);
        unsigned moves; // the constants it moves, as movedConstants finds them
    };

    // Each row states exactly what it moves. In the short-glide row both times lie under the
    // shape's 3 ms floor, so glideCoef moves alone. SOFT and WHISTLE share a damping, so that
    // change moves the stone alone, while HARD's factor of 0.7 brings the damping along.
    const ConstantMove kConstantMoves[] {
        { "GLIDE, short glides", [] (Setting& s) { set (s.v, param::glide, 0.06f); }, [] (Setting& s) { set (s.v, param::glide, 0.08f); },
          glideC },
        { "GLIDE", [] (Setting& s) { set (s.v, param::glide, 0.3f); }, [] (Setting& s) { set (s.v, param::glide, 0.8f); }, glideC | shapeC },
        { "tempo", [] (Setting& s) { s.bpm = 120.0; }, [] (Setting& s) { s.bpm = 90.0; }, glideC | shapeC },
        { "SHARP", [] (Setting& s) { set (s.v, param::sharp, 0.55f); }, [] (Setting& s) { set (s.v, param::sharp, 0.9f); }, dampingC },
        { "STONE SOFT to WHISTLE", [] (Setting& s) { set (s.v, param::stone, 0.0f); }, [] (Setting& s) { set (s.v, param::stone, 2.0f); },
          stoneC },
        { "STONE WHISTLE to HARD", [] (Setting& s) { set (s.v, param::stone, 2.0f); }, [] (Setting& s) { set (s.v, param::stone, 1.0f); },
          stoneC | dampingC },
        { "rate", [] (Setting& s) { s.rate = 48000.0; }, [] (Setting& s) { s.rate = 44100.0; }, glideC | shapeC | nyquistC | morphC | piC },
    };

    /** The fields the sample loop's KNIFE record holds, against the scalar maker's. */
    void expectSameKnife (const Engine::Records& r, const Engine::Coef& c, float cut, const std::string& what)
    {
        EXPECT_EQ (r.knifeCut, cut) << what;
        EXPECT_EQ (r.knife.g, c.g) << what;
        EXPECT_EQ (r.knife.h, c.h) << what;
        EXPECT_EQ (r.knife.k, c.k) << what;
        EXPECT_EQ (r.knife.stages, c.stages) << what;
        EXPECT_EQ (r.knife.whistle, c.whistle) << what;
        EXPECT_EQ (r.knife.whistleLevel, c.whistleLevel) << what;
        EXPECT_EQ (r.knife.lowMix, c.lowMix) << what;
        EXPECT_EQ (r.knife.bandMix, c.bandMix) << what;
        EXPECT_EQ (r.knife.highMix, c.highMix) << what;
        EXPECT_EQ (r.knife.vowel, c.vowel) << what;
        EXPECT_EQ (r.knife.formantMakeup, c.formantMakeup) << what;
        EXPECT_EQ (r.knife.formantsOn, c.formantsOn) << what;
        // The bank's arrays are compared when the bank is in use; with it off they do not affect
        // the sound and need not agree.
        if (c.formantsOn)
        {
            EXPECT_EQ (r.knife.formantG, c.formantG) << what;
            EXPECT_EQ (r.knife.formantK, c.formantK) << what;
            EXPECT_EQ (r.knife.formantGain, c.formantGain) << what;
        }
    }

    /** The same for GLASS. */
    void expectSameGlass (const Engine::Records& r, const Engine::GlassCoef& c, float cut, const std::string& what)
    {
        EXPECT_EQ (r.glassCut, cut) << what;
        EXPECT_EQ (r.glass.g, c.g) << what;
        EXPECT_EQ (r.glass.h, c.h) << what;
        EXPECT_EQ (r.glass.firstH, c.firstH) << what;
        EXPECT_EQ (r.glass.k, c.k) << what;
        EXPECT_EQ (r.glass.firstK, c.firstK) << what;
        EXPECT_EQ (r.glass.drive, c.drive) << what;
        EXPECT_EQ (r.glass.invDrive, c.invDrive) << what;
        EXPECT_EQ (r.glass.biteGain, c.biteGain) << what;
        EXPECT_EQ (r.glass.stages, c.stages) << what;
        EXPECT_EQ (r.glass.scream, c.scream) << what;
        EXPECT_EQ (r.glass.clip, c.clip) << what;
        EXPECT_EQ (r.glass.invClip, c.invClip) << what;
        EXPECT_EQ (r.glass.low, c.low) << what;
        EXPECT_EQ (r.glass.band, c.band) << what;
        EXPECT_EQ (r.glass.high, c.high) << what;
        EXPECT_EQ (r.glass.vowel, c.vowel) << what;
        EXPECT_EQ (r.glass.filterOn, c.filterOn) << what;
        EXPECT_EQ (r.glass.formantsOn, c.formantsOn) << what;
        if (c.formantsOn)
        {
            EXPECT_EQ (r.glass.formantG, c.formantG) << what;
            EXPECT_EQ (r.glass.formantK, c.formantK) << what;
            EXPECT_EQ (r.glass.formantGain, c.formantGain) << what;
        }
    }
}

TEST (BladeConstants, AHeldStepFollowsEveryConstantThatMoves)
{
    // Gathers the bits found in all rows, for the check at the end that the table as a whole
    // reaches every constant.
    unsigned covered = 0;
    for (const auto& move : kConstantMoves)
        for (int glass : { 0, 1 })
            for (float shape : { 1.0f, 6.0f }) // POINT (BP for GLASS), then a vowel
            {
                Setting a;
                set (a.v, param::engine, static_cast<float> (glass));
                set (a.v, param::voiceOn, 1.0f);
                fillLane (a.v, Lane::shape, shape);
                fillLane (a.v, Lane::bite, 0.7f);
                move.before (a);
                // Copied after before has run and changed by after, so engine, lanes and every
                // other parameter stay the same.
                Setting b = a;
                move.after (b);
                const auto where = std::string (move.what) + (glass == 1 ? ", GLASS" : ", KNIFE") + ", shape " + std::to_string (shape);
                const unsigned moved = movedConstants (a.constants(), b.constants());
                // Checks the row itself first. If a move stops moving what it claims, the
                // comparisons below could pass without testing it. Names are compared instead of
                // bits so a failure can be read.
                ASSERT_EQ (constantNames (moved), constantNames (move.moves)) << where;
                covered |= moved;

                for (auto path : { Engine::Path::generic, Engine::Path::avx2 })
                    for (bool sounding : { true, false })
                    {
                        const auto what = where + (path == Engine::Path::generic ? ", plain" : ", AVX2")
                                          + (sounding ? ", sounding" : ", resting");
                        // A new engine for each case, so no record remembered from an earlier case
                        // can stand in for the one under test.
                        Engine e;
                        e.reset (a.rate);
                        juce::AudioBuffer<float> buffer (2, 64);
                        long sample = 0;
                        auto run = [&] (const Setting& s) {
                            // Resets when the rate differs from the engine's own. The engine
                            // starts at a's rate, so this happens for the second setting of the
                            // rate row.
                            if (s.rate != e.sampleRate)
                                e.reset (s.rate);
                            if (sounding)
                                fill (buffer, sine (220.0, 0.3f, sample));
                            else
                                buffer.clear(); // a fresh engine rests from the first chunk
                            // Keeps the sine continuous from block to block, so no jump in the
                            // signal comes with the change of setting.
                            sample += 64;
                            e.process (s.v, buffer, hostAt (0.0, s.bpm, 4, false), path); // standing: the step holds
                        };
                        // The glides stand where they are going, also where the
                        // move takes the targets elsewhere (SHARP: the vowels' Q).
                        auto standAt = [&] (const Setting& s) {
                            // The first run takes the targets from s, the snap puts the glides on
                            // them, and the second run makes the records from the standing values.
                            // Comparing after one run would catch the glides on their way.
                            run (s);
                            e.knifeNow = e.knifeTarget;
                            e.glassNow = e.glassTarget;
                            e.runNextInFull(); // the records it kept were made before the snap
                            run (s);
                            // A failed assertion inside a lambda leaves the lambda and not the
                            // test, so the comparison below still runs and reports as well.
                            ASSERT_EQ (e.isResting(), ! sounding) << what;
                        };

                        standAt (a); // one sample's series serves a pass, and is remembered
                        // Makes sure the chosen engine is fully in and no fade is running, so the
                        // record compared below belongs to the engine that sounds.
                        ASSERT_EQ (e.engineMorph, static_cast<float> (glass)) << what;
                        standAt (b);

                        // Made after both settings have run, so the copy holds b's rate and
                        // standing targets. The constants are made from b alone and owe nothing to
                        // what e has remembered.
                        Engine copy = e;
                        const auto constants = copy.makeBladeConstants (b.v, b.stepSeconds());
                        const auto records = e.lastRecords (0);
                        if (glass == 1)
                        {
                            Engine::GlassCoef c;
                            const float cut = copy.makeGlassCoef (0, 0.0f, c, constants);
                            expectSameGlass (records, c, cut, what);
                        }
                        else
                        {
                            Engine::Coef c;
                            const float cut = copy.makeKnifeCoef (0, 0.0f, 0.0f, c, constants);
                            expectSameKnife (records, c, cut, what);
                        }
                    }
            }
    // Seven bits, 127 in all. A constant that no row moves leaves its bit clear and fails here.
    EXPECT_EQ (covered, (1u << 7) - 1u) << "every blade constant moves in some row";
}

//==============================================================================
TEST (FastMath, MatchesTheLibraryClosely)
{
    // The largest error of each function over its range. tanh and log2 are judged by absolute
    // error, since both pass through zero where a relative error has no use; exp2 and the tangent
    // are judged by relative error.
    float tanhErr = 0.0f, expErr = 0.0f, logErr = 0.0f, tanErr = 0.0f;
    for (int i = 0; i <= 200000; ++i)
    {
        const float t = static_cast<float> (i) / 200000.0f;
        const float x = -12.0f + 24.0f * t;
        tanhErr = std::max (tanhErr, std::abs (fast::tanh (x) - std::tanh (x)));

        const float e = -30.0f + 60.0f * t;
        expErr = std::max (expErr, std::abs (fast::exp2 (e) / std::exp2 (e) - 1.0f));

        // Steps evenly in octaves from 2^-20 to 2^20, so small and large inputs get the same
        // number of points.
        const float l = std::exp2 (-20.0f + 40.0f * t);
        logErr = std::max (logErr, std::abs (fast::log2 (l) - std::log2 (l)));

        // The angle is in radians and reaches 1.4501, short of the pole at about 1.5708. The
        // highest cutoff, 0.45 of the rate, needs 0.45 * pi or about 1.414, which lies inside the
        // range.
        const float a = 1.0e-4f + 1.45f * t;
        tanErr = std::max (tanErr, std::abs (fast::tanHalfPi (a) / std::tan (a) - 1.0f));
    }
    EXPECT_LT (tanhErr, 1.0e-6f);
    EXPECT_LT (expErr, 5.0e-7f);
    EXPECT_LT (logErr, 1.0e-6f);
    EXPECT_LT (tanErr, 1.0e-6f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // NaN has to come out as NaN. A clamp on the input could easily turn it into an ordinary
    // number and hide the fault that caused it.
    EXPECT_TRUE (std::isnan (fast::tanh (nan)));
    EXPECT_TRUE (std::isnan (fast::exp2 (nan)));
    EXPECT_TRUE (std::isnan (fast::log2 (nan)));
    EXPECT_TRUE (std::isnan (fast::tanHalfPi (nan)));
    EXPECT_NEAR (fast::tanh (inf), 1.0f, 1e-6f);
    EXPECT_NEAR (fast::tanh (-inf), -1.0f, 1e-6f);
    // The exponent is limited at the top, so even infinity gives a finite result.
    EXPECT_TRUE (std::isfinite (fast::exp2 (inf)));
    // Whole exponents must be exact, not just close: an offset of zero octaves has to leave a
    // frequency untouched.
    EXPECT_EQ (fast::exp2 (0.0f), 1.0f);
    EXPECT_EQ (fast::exp2 (3.0f), 8.0f);
    EXPECT_EQ (fast::exp2 (-200.0f), 0.0f) << "no denormal results";
    EXPECT_EQ (fast::exp2 (-inf), 0.0f);
    // 2^-126 is the smallest normal float. It must survive, so the cut to zero may not begin
    // before the denormals do.
    EXPECT_GT (fast::exp2 (-126.0f), 0.0f);
}
