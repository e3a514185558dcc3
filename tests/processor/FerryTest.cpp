/*
 * Checks how VAIVÉN carries the sound between the knobs, which are shore A, and up to three stored
 * shores. Shores put on the message thread wait as pending rows until a block with VAIVÉN on takes
 * them. The ferry then blends them into values and valuesB, engines A and B play those, and their
 * outputs are crossfaded. Most tests drive this through a Rig, one processBlock per run(), and
 * read the processor's state afterwards; the last ones call the Ferry directly. Position, tide
 * phase and pad pair carry over from block to block, so the order of runs matters.
 */
#include "ZelvoMordavelProcessor.h"

#include "AllocationCounter.h"
#include "JuceEnvironment.h"
#include "Lfo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using namespace zelvo::mordavel;
using zelvo::mordavel::ui::HistoryNames;
using Shore = ZelvoMordavelProcessor::Shore;
using Shores = ZelvoMordavelProcessor::Shores;

namespace
{
    // GoogleTest takes ownership of the environment, so nothing here deletes it. The constant
    // exists to make the registration happen during static initialisation, before the tests run.
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    constexpr double kRate = 48000.0;
    constexpr int kBlock = 512;
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

    struct TestPlayHead : juce::AudioPlayHead
    {
        // Built afresh from the fields on each call, so a test moves the host by assigning
        // head.ppq, head.bpm or head.playing before the next run.
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setIsPlaying (playing);
            if (hasPpq)
                info.setPpqPosition (ppq);
            return info;
        }

        bool playing = false;
        bool hasPpq = true;
        double bpm = 120.0;
        double ppq = 0.0;
    };

    // Starts from the defaults and changes the listed rows, so a shore differs from untouched
    // knobs just where the test says. Values are in plain units, not 0 to 1.
    Shore shoreWith (const char* name, std::initializer_list<std::pair<int, float>> changes)
    {
        Shore s { name, getDefaultValues() };
        for (const auto& [index, value] : changes)
            s.values[(size_t) index] = value;
        return s;
    }

    // The signal depends on nothing but the block index, channel and sample, so two rigs that have
    // run equally often hear identical input. The first sine continues across blocks of equal
    // length; the second restarts in each block and is shifted by 7 samples per channel, which
    // makes left and right differ.
    void fillSignal (juce::AudioBuffer<float>& buffer, int blockIndex)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.4f * std::sin (0.031f * (float) (i + blockIndex * buffer.getNumSamples()))
                                             + 0.2f * std::sin (0.17f * (float) (i + 7 * ch)));
    }

    /** A processor under a test play head, prepared for 48 kHz and 512 samples. */
    struct Rig
    {
        Rig()
        {
            p = std::make_unique<ZelvoMordavelProcessor>();
            // The processor keeps a pointer to head. head is declared before p, so it is destroyed
            // after the processor that reads it.
            p->setPlayHead (&head);
            p->prepareToPlay (kRate, kBlock);
        }

        // Takes a plain value, such as a choice index or a frequency, and goes through the
        // normalised parameter as a host would. The new value is heard from the next run().
        void set (int index, float value)
        {
            auto* param = p->params[(size_t) index];
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }

        /** VAIVÉN on, a route of the given length, crossing CUT. */
        void vaiven (int shores)
        {
            set (param::vaivenOn, 1.0f);
            // The route parameter is a choice index that starts at two shores: 2, 3 and 4 shores
            // are stored as 0, 1 and 2.
            set (param::vaivenRoute, (float) (shores - 2));
            // CUT makes the ferry arrive within the same block. A test that wants a slow crossing
            // must set it after calling vaiven(), because this line overwrites it.
            set (param::vaivenCrossing, 0.0f);
        }

        // The default length matches the prepared block size. The counter advances even when the
        // returned audio is ignored, which keeps the input of several rigs in step if each one
        // runs once per block.
        juce::AudioBuffer<float> run (int samples = kBlock)
        {
            juce::AudioBuffer<float> buffer (2, samples);
            fillSignal (buffer, blocks++);
            juce::MidiBuffer midi;
            p->processBlock (buffer, midi);
            return buffer;
        }

        float norm (int index, float plain) const { return p->params[(size_t) index]->convertTo0to1 (plain); }
        float plain (int index, float normalised) const { return p->params[(size_t) index]->convertFrom0to1 (normalised); }

        TestPlayHead head;
        std::unique_ptr<ZelvoMordavelProcessor> p;
        int blocks = 0;
    };

    /** Two engines that ran the same audio from the same state agree exactly. */
    void expectSameState (const Engine& a, const Engine& b)
    {
        // Exact equality is intended: a copied engine that gets the same input and values repeats
        // the same arithmetic, so a tolerance would only hide state left out of the copy.
        EXPECT_EQ (b.stepCounter, a.stepCounter);
        EXPECT_EQ (b.beatPosition, a.beatPosition);
        EXPECT_EQ (b.strikeIndex, a.strikeIndex);
        EXPECT_EQ (b.followEnv, a.followEnv);
        EXPECT_EQ (b.pressEnv, a.pressEnv);
        for (size_t k = 0; k < a.knifeBlades.size(); ++k)
            EXPECT_EQ (b.knifeBlades[k].stage1, a.knifeBlades[k].stage1) << k;
    }

    // Inheriting the Rig gives each test its own freshly prepared processor and lets it call
    // set(), run(), p and head directly.
    class Vaiven : public testing::Test, protected Rig
    {
    };

    // Knobs (shore A) and three shores with distinct continuous and discrete values.
    constexpr float kEdge[4] { 1800.0f, 600.0f, 6000.0f, 200.0f };
    // Entry 0 of both tables has to equal the parameter's default, because the tests never set
    // these two knobs and still expect 1800 and 4 from shore A.
    constexpr float kRateChoice[4] { 4.0f, 7.0f, 10.0f, 12.0f };

    // Slot 0 stays empty because shore A is always the live knobs.
    Shores threeShores()
    {
        Shores s;
        for (int k = 1; k <= 3; ++k)
            s[(size_t) k] = shoreWith ("S", { { param::edge, kEdge[k] }, { param::rate, kRateChoice[k] } });
        return s;
    }
} // namespace

//==============================================================================
TEST_F (Vaiven, LineBlendsContinuousValuesAndSwitchesDiscreteOnesWhole)
{
    // Route A, B, C: engine A plays the even positions (A, C), engine B the odd (B).
    const struct { float pos; int seg; float u; int even, odd; float c; } cases[] = {
        { 0.0f,  0, 0.0f,  0, 1, 0.0f },
        { 0.25f, 0, 0.5f,  0, 1, 0.5f },
        { 0.5f,  1, 0.0f,  2, 1, 1.0f },
        { 0.51f, 1, 0.02f, 2, 1, 0.98f },
        { 0.75f, 1, 0.5f,  2, 1, 0.5f },
        { 1.0f,  1, 1.0f,  2, 1, 0.0f },
    };

    // Three shores make two legs, so the leg and the way along it come from pos * 2: 0.51 gives
    // 1.02, leg 1 and u = 0.02. Engine B is the start of that leg, hence a crossfade of 1 - 0.02 =
    // 0.98. At 0.5 engine B is heard alone, which is the moment engine A can swap shore A's
    // discrete values for shore C's unheard.
    vaiven (3);
    p->putShores (threeShores());

    for (const auto& c : cases)
    {
        set (param::vaivenPos, c.pos);
        run();

        // The blend runs between normalised values and is converted back afterwards. Averaging the
        // plain frequencies would be a different rule for any parameter whose range is not linear.
        const float from = norm (param::edge, kEdge[c.seg]);
        const float to = norm (param::edge, kEdge[c.seg + 1]);
        const float edge = plain (param::edge, from + c.u * (to - from));
        EXPECT_NEAR (p->values[param::edge], edge, edge * 1e-4f) << c.pos;
        // Both engines get the same continuous values; only the discrete ones tell them apart.
        EXPECT_NEAR (p->valuesB[param::edge], edge, edge * 1e-4f) << c.pos;
        EXPECT_EQ (p->values[param::rate], kRateChoice[c.even]) << c.pos;
        EXPECT_EQ (p->valuesB[param::rate], kRateChoice[c.odd]) << c.pos;
        EXPECT_NEAR (p->lastCrossfade, c.c, 1e-4f) << c.pos;
        EXPECT_FLOAT_EQ (p->ferry.posOut.load(), c.pos);
    }
}

TEST_F (Vaiven, EmptySlotsOnTheRouteSoundLikeTheKnobs)
{
    vaiven (4);
    Shores s;
    // Shore C is filled so that the empty slots have a neighbour with other values, which would
    // show up in valuesB if an empty slot borrowed from it.
    s[2] = shoreWith ("C", { { param::edge, 6000.0f }, { param::rate, 10.0f } });
    p->putShores (s);

    // Positions 1 (B) and 3 (D) are empty: both sound like shore A.
    for (float pos : { 1.0f / 3.0f, 1.0f })
    {
        set (param::vaivenPos, pos);
        run();
        // Both positions are odd, so engine B plays them. Rounding of 1/3 cannot matter: the end
        // of leg 0 and the start of leg 1 are both shore B.
        EXPECT_NEAR (p->valuesB[param::edge], 1800.0f, 0.5f) << pos;
        EXPECT_EQ (p->valuesB[param::rate], 4.0f) << pos;
    }

    // Route of 2 with B empty: both engines play the knobs everywhere.
    vaiven (2);
    // Shore C still holds its values but lies beyond a route of two. The blend is then shore A
    // with itself, so 0.6 gives the same result as any other position.
    set (param::vaivenPos, 0.6f);
    run();
    for (int i : { (int) param::edge, (int) param::rate, (int) param::bite })
    {
        EXPECT_NEAR (p->values[(size_t) i], p->valuesB[(size_t) i], 1e-3f);
        EXPECT_NEAR (p->values[(size_t) i], getParamSpec (i).def, 1e-3f);
    }
}

TEST_F (Vaiven, PadWeighsTheFourCornersAndKeepsAPairedCornerOnItsEngine)
{
    // Each step starts from where the last one left the pair.
    const struct { float x, y; int pair0, pair1; float c; } path[] = {
        { 0.0f,  0.0f,  0, 1, 0.0f },  // on A: pair stays {A, B}
        { 0.5f,  0.5f,  0, 1, 0.5f },  // all four weigh 0.25
        { 1.0f,  1.0f,  0, 3, 1.0f },  // D, and A wins the tie of the zero weights
        { 0.9f,  0.6f,  1, 3, 0.6f },  // D keeps slot 1, B takes slot 0
        { 0.25f, 0.75f, 2, 0, 0.25f }, // C takes B's slot, then A (second by a tie) takes D's
        { 1.0f,  0.1f,  1, 3, 0.1f },  // B takes C's slot, then D takes A's
    };

    // A route of two does not limit the pad: its corners are always the four slots, and the path
    // below reaches C and D.
    vaiven (2);
    set (param::vaivenPad, 1.0f);
    p->putShores (threeShores());

    for (const auto& step : path)
    {
        // The pair depends on the previous step, so the rows cannot be reordered. At (0.9, 0.6)
        // the weights are A 0.04, B 0.36, C 0.06 and D 0.54; D is already in slot 1 and stays
        // there, B replaces A in slot 0, and the crossfade is 0.54 / 0.9 = 0.6. Moving D to the
        // other engine would switch discrete values while they are heard.
        set (param::vaivenPadX, step.x);
        set (param::vaivenPadY, step.y);
        run();

        const float x = step.x;
        const float y = step.y;
        const float w[4] { (1 - x) * (1 - y), x * (1 - y), (1 - x) * y, x * y };
        float edge = 0.0f;
        // All four corners count towards a continuous value, even though just two of them have an
        // engine for their discrete values.
        for (int k = 0; k < 4; ++k)
            edge += w[k] * norm (param::edge, kEdge[k]);

        EXPECT_EQ (p->ferry.pair[0], step.pair0) << x << "," << y;
        EXPECT_EQ (p->ferry.pair[1], step.pair1) << x << "," << y;
        EXPECT_EQ (p->values[param::rate], kRateChoice[step.pair0]);
        EXPECT_EQ (p->valuesB[param::rate], kRateChoice[step.pair1]);
        EXPECT_NEAR (norm (param::edge, p->values[param::edge]), edge, 1e-5f);
        EXPECT_NEAR (norm (param::edge, p->valuesB[param::edge]), edge, 1e-5f);

        const float sum = w[step.pair0] + w[step.pair1];
        // The weights add up to 1, so the two heaviest hold at least 0.5 together and the path
        // never needs the fallback; it only keeps the division defined.
        const float c = sum > 1e-6f ? w[step.pair1] / sum : 0.5f;
        EXPECT_NEAR (p->lastCrossfade, c, 1e-5f) << x << "," << y;
        EXPECT_NEAR (p->lastCrossfade, step.c, 1e-5f) << x << "," << y;
        EXPECT_FLOAT_EQ (p->ferry.xyOut[0].load(), x);
        EXPECT_FLOAT_EQ (p->ferry.xyOut[1].load(), y);
    }
}

TEST_F (Vaiven, CarriesTheSoundAndLeavesMixerLfosOwnControlsTempoLockAndFrenoOnTheKnobs)
{
    // A shore that differs from the knobs in every row.
    Shore far { "FAR", getDefaultValues() };
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& info = getParamSpec (i);
        // Takes the maximum, or the minimum where the default is already the maximum. Without that
        // exception such a row would equal its knob and prove nothing about being carried.
        far.values[(size_t) i] = info.def == info.max ? info.min : info.max;
    }
    Shores s;
    s[1] = far;
    p->putShores (s);

    vaiven (2);
    set (param::vaivenPos, 1.0f);
    run();

    const auto& kinds = p->ferry.kinds;
    // Checked before the loop because the loop indexes kinds by parameter.
    ASSERT_EQ ((int) kinds.size(), kNumParams);
    ASSERT_EQ (p->ferry.count, kNumParams);

    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& info = getParamSpec (i);
        // Relies on the order of the parameter enum: the rows from mix to lfo3Depth must stay next
        // to each other, and a carried parameter inserted between them would fail here. Kind 0
        // stays on the knob, 1 is blended and 2 switches whole.
        const bool stays = i == param::freno || (i >= param::mix && i <= param::lfo3Depth);
        const int expected = stays ? 0 : (info.isDiscrete() ? 2 : 1);
        ASSERT_EQ (kinds[(size_t) i], expected) << info.id;

        // At the end of a route of two, engine B sits on shore B and engine A
        // keeps shore A's discrete values.
        const float knob = p->rawValues[(size_t) i]->load();
        const float a = p->values[(size_t) i];
        const float b = p->valuesB[(size_t) i];
        if (expected == 0)
        {
            EXPECT_EQ (a, knob) << info.id;
            EXPECT_EQ (b, knob) << info.id;
        }
        else if (expected == 1)
        {
            EXPECT_NEAR (norm (i, a), norm (i, far.values[(size_t) i]), 1e-5f) << info.id;
            EXPECT_NEAR (norm (i, b), norm (i, far.values[(size_t) i]), 1e-5f) << info.id;
        }
        else
        {
            EXPECT_EQ (a, knob) << info.id;
            EXPECT_EQ (b, far.values[(size_t) i]) << info.id;
        }
    }
    EXPECT_FLOAT_EQ (p->lastCrossfade, 1.0f);
}

//==============================================================================
TEST_F (Vaiven, CrossingOneBarPerShoreTakesTwoBarsOverThreeShores)
{
    vaiven (3);
    set (param::vaivenCrossing, 4.0f); // 1 BAR
    // This block settles the ferry at the old knob position with VAIVÉN already on, so that the
    // change to 1 becomes a trip that takes time.
    run();
    set (param::vaivenPos, 1.0f);

    // 512 samples at 120 bpm are 0.021333 beats; a shore-to-shore trip is 4 beats.
    const float perBlock = 512.0f / 48000.0f * 2.0f / 4.0f / 2.0f;
    run();
    EXPECT_NEAR (p->ferry.pos, perBlock, 1e-6f);

    int moving = 1;
    float last = p->ferry.pos;
    // The cap of 1000 blocks turns a ferry that never arrives into a failed count rather than an
    // endless loop.
    while (p->ferry.pos < 1.0f && moving < 1000)
    {
        run();
        ++moving;
        ASSERT_GT (p->ferry.pos, last);
        ASSERT_LE (p->ferry.pos, 1.0f);
        last = p->ferry.pos;
    }
    EXPECT_NEAR (moving, 375, 1);
    EXPECT_EQ (p->ferry.posOut.load(), 1.0f);

    // Going back never overshoots the knob either.
    set (param::vaivenPos, 0.9f);
    // The way back is 0.1 / 0.0026667 = 37.5 blocks, so 60 leave time to arrive and then to show
    // that the ferry stays put.
    for (int i = 0; i < 60; ++i)
        run();
    EXPECT_FLOAT_EQ (p->ferry.pos, 0.9f);
}

TEST_F (Vaiven, PadCrossingRunsAStraightLineAtConstantSpeed)
{
    vaiven (2);
    set (param::vaivenPad, 1.0f);
    set (param::vaivenCrossing, 2.0f); // 1/4: one side of the pad per beat
    run();
    set (param::vaivenPadX, 1.0f);
    set (param::vaivenPadY, 1.0f);

    const float perBlock = 512.0f / 48000.0f * 2.0f;
    int moving = 0;
    while ((p->ferry.xy[0] < 1.0f || p->ferry.xy[1] < 1.0f) && moving < 1000)
    {
        run();
        ++moving;
        // Equal coordinates in every block mean the path is the straight diagonal.
        ASSERT_FLOAT_EQ (p->ferry.xy[0], p->ferry.xy[1]);
    }
    // The diagonal is 1.4142 sides long and a block covers 0.021333 of a side, which gives 66.3
    // and so 67 blocks. Moving each axis at full speed on its own would arrive after about 47.
    EXPECT_NEAR (moving, std::ceil (std::sqrt (2.0f) / perBlock), 1);
}

TEST_F (Vaiven, LineTideShapesAtTheirPoints)
{
    // Synced to the host: f = ppq / 4 beats (TIDE RATE 1 BAR).
    const struct { int shape; int shores; float f; float pos; } cases[] = {
        { 2, 4, 0.1f, 0.0f },   { 2, 4, 0.3f, 1.0f / 3.0f }, { 2, 4, 0.6f, 2.0f / 3.0f }, { 2, 4, 0.8f, 1.0f },
        { 3, 2, 0.2f, 0.0f },   { 3, 2, 0.375f, 0.5f },      { 3, 2, 0.5f, 1.0f },        { 3, 2, 0.8f, 0.0f },
        { 1, 3, 0.4f, 0.4f },   { 0, 2, 0.25f, 0.5f },       { 0, 2, 0.5f, 1.0f },
    };

    head.playing = true;
    set (param::vaivenTide, 1.0f);
    set (param::vaivenTideRate, 2.0f);

    for (const auto& c : cases)
    {
        vaiven (c.shores);
        set (param::vaivenTideShape, (float) c.shape);
        // One bar is 4 beats, so f = 0.375 is ppq 1.5. With the host playing, the phase comes
        // straight from ppq, which is why the cases can jump about without waiting.
        head.ppq = 4.0 * (double) c.f;
        run();
        EXPECT_NEAR (p->ferry.pos, c.pos, 1e-5f) << "shape " << c.shape << " f " << c.f;
    }
}

TEST_F (Vaiven, TideFollowsTheSongAndRunsFreeWhenTheHostStops)
{
    vaiven (2);
    set (param::vaivenTide, 1.0f);
    set (param::vaivenTideRate, 4.0f); // 4 BARS = 16 beats
    set (param::vaivenTideShape, 1.0f); // RAMP: pos = f
    head.playing = true;
    head.ppq = 6.0;
    run();
    EXPECT_DOUBLE_EQ (p->ferry.tidePhase, 0.375);
    EXPECT_NEAR (p->ferry.pos, 0.375f, 1e-6f);

    // Stopped: 16 beats at 120 bpm last 8 s, 750 blocks of 512 samples.
    head.playing = false;
    int wrappedAt = -1;
    float last = p->ferry.pos;
    for (int block = 1; block <= 800 && wrappedAt < 0; ++block)
    {
        run();
        // A ramp only falls when its phase wraps, so the first drop marks the end of the cycle.
        // The 800 blocks allowed are more than one full cycle of 750.
        if (p->ferry.pos < last)
            wrappedAt = block;
        last = p->ferry.pos;
    }
    // From 0.375 there is 0.625 of the cycle left: 0.625 * 750 = 468.75 blocks.
    EXPECT_NEAR (wrappedAt, 0.625 * 750.0, 1.0);
}

TEST_F (Vaiven, PadTideCirclesTheKnobPointInsideTheMiddle)
{
    vaiven (2);
    set (param::vaivenPad, 1.0f);
    set (param::vaivenTide, 1.0f);
    head.playing = true;
    // At ppq 0 the phase is 0 whatever the tide rate, so the expected point needs no rate to be
    // set.
    head.ppq = 0.0;
    run();
    EXPECT_NEAR (p->ferry.xy[0], 0.6f, 1e-6f);
    EXPECT_NEAR (p->ferry.xy[1], 0.3f, 1e-6f);
    EXPECT_NEAR (p->ferry.xyOut[0].load(), 0.6f, 1e-6f);
}

TEST_F (Vaiven, WhileOffTheFerryStandsOnTheKnobs)
{
    set (param::vaivenPos, 0.7f);
    set (param::vaivenPadX, 0.2f);
    set (param::vaivenPadY, 0.9f);
    run();
    EXPECT_FLOAT_EQ (p->ferry.posOut.load(), 0.7f);
    EXPECT_FLOAT_EQ (p->ferry.xyOut[0].load(), 0.2f);
    EXPECT_FLOAT_EQ (p->ferry.xyOut[1].load(), 0.9f);
    // With VAIVÉN off engine B does not run, so it does not count as a current copy of engine A.
    EXPECT_FALSE (p->bInSync);

    // Switched on with a slow crossing, it starts from there without travel.
    set (param::vaivenOn, 1.0f);
    set (param::vaivenCrossing, 8.0f);
    run();
    EXPECT_FLOAT_EQ (p->ferry.pos, 0.7f);
}

//==============================================================================
TEST (VaivenEngines, EngineBJoinsAsACopyOfEngineA)
{
    // Two processors hear the same music; one switches VAIVÉN on halfway, at a
    // point where both engines are heard equally. Engine B must pick up engine
    // A's clock and filters, so the sound does not change at all.
    Rig on, off;
    for (auto* r : { &on, &off })
    {
        r->head.playing = true;
        // These sections keep running state, such as envelopes and counters, so engine A has a
        // history that a freshly reset engine B would not match.
        for (int i : { param::followOn, param::strikeOn, param::fineOn })
            r->set (i, 1.0f);
    }

    for (int block = 0; block < 20; ++block)
    {
        on.head.ppq = off.head.ppq = block * 512.0 * 2.0 / kRate;
        on.run();
        off.run();
    }

    on.vaiven (2);
    // No shores are stored, so both engines have the same values and the mix at 0.5 equals either
    // one alone. Any audible change would come from engine B's state.
    on.set (param::vaivenPos, 0.5f);
    on.head.ppq = off.head.ppq = 20 * 512.0 * 2.0 / kRate;
    const auto a = on.run();
    const auto b = off.run();

    ASSERT_TRUE (on.p->bInSync);
    EXPECT_FLOAT_EQ (on.p->lastCrossfade, 0.5f);
    expectSameState (on.p->engineA, on.p->engineB);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < kBlock; ++i)
            ASSERT_NEAR (a.getSample (ch, i), b.getSample (ch, i), 1e-4f) << ch << ":" << i;
}

TEST (VaivenEngines, OutputsCrossfadeFromTheLastTargetToTheNew)
{
    // The shore differs from the knobs only in ENGINE, a discrete value: engine
    // A plays KNIFE, engine B GLASS, with the same continuous values. Two
    // processors without VAIVÉN give each engine's output on its own.
    Rig two, knife, glass;
    glass.set (param::engine, 1.0f);

    Shores s;
    s[1] = shoreWith ("GLASS", { { param::engine, 1.0f } });
    two.p->putShores (s);
    // VAIVÉN is on before the first block, so engine B copies an engine A that has not played yet
    // and starts as fresh as the glass rig. Joining later, it would bring KNIFE's history with it
    // and differ from glass.
    two.vaiven (2);

    // The first block starts at its own target because there is no earlier crossfade to leave
    // from. The second glides from 0.25 to 0.75, and the third holds.
    const struct { float pos; float from; } blocks[] = { { 0.25f, 0.25f }, { 0.75f, 0.25f }, { 0.75f, 0.75f } };
    for (const auto& block : blocks)
    {
        two.set (param::vaivenPos, block.pos);
        const auto mixed = two.run();
        const auto a = knife.run();
        const auto b = glass.run();

        float apart = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                // The ramp counts from i + 1, so the first sample has already moved, to 0.25098 in
                // the second block, and the last one lands exactly on the target.
                const float g = block.from + (float) (i + 1) * (block.pos - block.from) / (float) kBlock;
                const float x = a.getSample (ch, i);
                const float y = b.getSample (ch, i);
                apart = std::max (apart, std::abs (y - x));
                ASSERT_NEAR (mixed.getSample (ch, i), x + (y - x) * g, 1e-4f) << block.pos << " " << ch << ":" << i;
            }
        }
        EXPECT_GT (apart, 0.01f); // the two engines really sound different
        EXPECT_FLOAT_EQ (two.p->lastCrossfade, block.pos);
    }
}

TEST_F (Vaiven, ABlockLongerThanTheScratchRunsEngineAAloneAndBRejoinsAfter)
{
    vaiven (2);
    set (param::vaivenPos, 0.5f);
    run();
    ASSERT_TRUE (p->bInSync);

    // Eight times the prepared length, so engine B's output has no scratch space to go to. Engine
    // A moves on by 4096 samples while engine B stands still, which is why B may not simply carry
    // on afterwards.
    run (4096);
    EXPECT_FALSE (p->bInSync);

    // Engine B is copied again: it takes engine A's clock with it.
    head.playing = true;
    run();
    EXPECT_TRUE (p->bInSync);
    expectSameState (p->engineA, p->engineB);
}

//==============================================================================
TEST_F (Vaiven, NotANumberNeverReachesThePositionOrAnIndex)
{
    // Line and pad each run with a slow crossing, with CUT, with a tide synced to the host and
    // with a tide running free.
    const struct { bool pad; bool tide; bool playing; int crossing; } modes[] = {
        { false, false, false, 4 }, { false, false, false, 0 }, { false, true, true, 4 }, { false, true, false, 4 },
        { true, false, false, 4 },  { true, false, false, 0 },  { true, true, true, 4 },  { true, true, false, 4 },
    };

    const float bad[] = { kNaN, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() };

    for (const auto& m : modes)
    {
        // A new rig for each mode keeps state from one mode out of the next. Within a mode the bad
        // values follow one another on the same processor.
        Rig r;
        r.vaiven (3);
        r.set (param::vaivenPad, m.pad ? 1.0f : 0.0f);
        r.set (param::vaivenTide, m.tide ? 1.0f : 0.0f);
        r.set (param::vaivenCrossing, (float) m.crossing);
        r.p->putShores (threeShores());
        r.head.playing = m.playing;

        for (float x : bad)
        {
            r.head.bpm = (double) x;
            r.head.ppq = (double) x;
            for (int i : { (int) param::vaivenPos, (int) param::vaivenRoute, (int) param::vaivenTideRate,
                           (int) param::vaivenTideShape, (int) param::vaivenCrossing, (int) param::vaivenPadX,
                           (int) param::vaivenPadY, (int) param::edge, (int) param::rate })
                r.p->rawValues[(size_t) i]->store (x);
            const auto out = r.run();

            const auto& f = r.p->ferry;
            ASSERT_TRUE (std::isfinite (f.pos) && std::isfinite (f.posOut.load()));
            ASSERT_TRUE (std::isfinite (f.xy[0]) && std::isfinite (f.xy[1]));
            ASSERT_TRUE (std::isfinite (f.tidePhase));
            // The pair is used as an index into the four slots, so it has to stay in range as well
            // as the floats staying finite.
            ASSERT_TRUE (f.pair[0] >= 0 && f.pair[0] < 4 && f.pair[1] >= 0 && f.pair[1] < 4);
            ASSERT_TRUE (std::isfinite (r.p->lastCrossfade));
            for (int i = 0; i < kNumParams; ++i)
                ASSERT_TRUE (std::isfinite (r.p->blendA[(size_t) i]) && std::isfinite (r.p->blendB[(size_t) i])) << i;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
        }
    }

    // Off, a knob that is not a number leaves the ferry where it stood.
    set (param::vaivenPos, 0.4f);
    run();
    p->rawValues[param::vaivenPos]->store (kNaN);
    run();
    EXPECT_FLOAT_EQ (p->ferry.posOut.load(), 0.4f);
}

TEST_F (Vaiven, ShoreValuesAreBroughtIntoRangeAndKind)
{
    const struct { int index; float in; float stored; } cases[] = {
        { param::edge, kNaN, 1800.0f },                                     // not a number: the default
        { param::bite, std::numeric_limits<float>::infinity(), 0.5f },
        { param::sharp, 7.0f, 1.0f },                                        // clamped
        { param::range, -2.0f, 0.0f },
        { param::rate, 7.6f, 8.0f },                                         // whole numbers
        { param::stone, -3.0f, 0.0f },
        { param::shift, 70.0f, 63.0f },
        { param::followOn, 0.7f, 1.0f },                                     // switches are 0 or 1
        { param::fineOn, 0.2f, 0.0f },
        { laneStep (Lane::strikes, 5), 2.4f, 2.0f },
    };

    Shore s { "BAD", getDefaultValues() };
    for (const auto& c : cases)
        s.values[(size_t) c.index] = c.in;
    Shores slots;
    slots[1] = s;
    slots[0] = s; // stored, never heard, still cleaned
    p->putShores (slots);

    for (int slot : { 0, 1 })
    {
        // Stops the test before the loop reads through an empty optional.
        ASSERT_TRUE (p->shores[(size_t) slot].has_value());
        for (const auto& c : cases)
            EXPECT_EQ (p->shores[(size_t) slot]->values[(size_t) c.index], c.stored) << getParamSpec (c.index).id;
    }

    // Slot 0 is kept in shores but never handed to the ferry, because the knobs are shore A.
    EXPECT_TRUE (p->ferry.pendingOn[1]);
    EXPECT_FALSE (p->ferry.pendingOn[0]);
    // The ferry's rows are normalised, so they are checked against 0 to 1 and not against each
    // parameter's own range.
    for (float v : p->ferry.pending[1])
        ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f);
}

TEST_F (Vaiven, TheAudioThreadOnlyTriesTheLockAndKeepsItsCopyWhenBusy)
{
    // Shores put while VAIVÉN is off wait for the first block with it on.
    p->putShores (threeShores());
    run();
    EXPECT_FALSE (p->ferry.liveOn[1]);

    vaiven (2);
    set (param::vaivenPos, 1.0f);
    p->ferry.lock.enter();
    // The block runs on another thread while this one holds the lock. A processor that waited for
    // the lock would then run into the time limit below instead of deadlocking the test.
    auto block = std::async (std::launch::async, [this] { run(); });
    const bool finished = block.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
    const bool tookWhileBusy = p->ferry.liveOn[1];
    // The lock is released and the block finished before any assertion can return from the test.
    // Otherwise the future's destructor would wait for a block that was itself still waiting for
    // the lock.
    p->ferry.lock.exit();
    block.wait();

    ASSERT_TRUE (finished) << "the audio thread waited for the ferry's lock";
    EXPECT_FALSE (tookWhileBusy);
    // The differing versions are what make the next block try again, so a shore missed because of
    // a busy lock arrives late but is not lost.
    EXPECT_NE (p->ferry.liveVersion, p->ferry.pendingVersion);
    EXPECT_EQ (p->valuesB[param::rate], 4.0f); // still the knobs

    run();
    EXPECT_TRUE (p->ferry.liveOn[1]);
    EXPECT_EQ (p->ferry.liveVersion, p->ferry.pendingVersion);
    EXPECT_EQ (p->valuesB[param::rate], kRateChoice[1]);
}

TEST_F (Vaiven, ChangeShoresIsAnUndoableStepAndAnEmptyLabelJoinsTheOpenOne)
{
    vaiven (2);
    set (param::vaivenPos, 1.0f);
    // copyState is called for its side effect: it flushes the parameter changes made above into
    // the state tree. Clearing the history after it keeps them out of the undo steps checked
    // below.
    [[maybe_unused]] auto flushed = p->apvts.copyState();
    p->undoManager.clearUndoHistory();

    p->changeShores (threeShores(), "SHORE  B");
    EXPECT_EQ (HistoryNames::labelOf (p->undoManager.getUndoDescription()), "SHORE  B");
    run();
    EXPECT_EQ (p->valuesB[param::rate], kRateChoice[1]);

    ASSERT_TRUE (p->undoManager.undo());
    EXPECT_FALSE (p->shores[1].has_value());
    run();
    EXPECT_EQ (p->valuesB[param::rate], 4.0f);

    ASSERT_TRUE (p->undoManager.redo());
    EXPECT_TRUE (p->shores[3].has_value());

    // A knob change and a shore change as one step.
    auto v = p->currentValues();
    v[param::edge] = 3000.0f;
    // setValues opens the step called BOTH. The shore change after it has an empty label and so
    // opens no step of its own, which lets a single undo bring back both the shores and the knob.
    ASSERT_TRUE (p->setValues (v, HistoryNames::name ("BOTH")));
    p->changeShores ({}, {});
    EXPECT_FALSE (p->shores[1].has_value());
    ASSERT_TRUE (p->undoManager.undo());
    EXPECT_TRUE (p->shores[1].has_value());
    EXPECT_NEAR (p->currentValues()[param::edge], 1800.0f, 0.1f);
}

//==============================================================================
TEST_F (Vaiven, TwoEnginePathAllocatesNothing)
{
    for (int i : { param::followOn, param::fineOn, param::voiceOn, param::pedalOn, param::sparksOn, param::strikeOn,
                   param::lfo1On, param::lfo2On, param::lfo3On })
        set (i, 1.0f);
    set (param::vaivenTide, 1.0f);
    set (param::vaivenTideRate, 0.0f);
    vaiven (4);
    p->putShores (threeShores());
    head.playing = true;

    // The buffers are reused across the loop instead of calling run(), which makes a new buffer
    // each time.
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    long allocations = 0;
    int twoEngineBlocks = 0;

    for (int block = 0; block < 80; ++block)
    {
        // Message-thread changes between blocks: new shores, engine B leaving
        // and joining again, the pad, each tide shape.
        if (block == 10 || block == 40)
            p->putShores (block == 10 ? Shores {} : threeShores());
        set (param::vaivenOn, block % 20 == 15 ? 0.0f : 1.0f);
        set (param::vaivenPad, block >= 50 ? 1.0f : 0.0f);
        set (param::vaivenTideShape, (float) (block % 4));
        set (param::vaivenTide, block % 30 < 20 ? 1.0f : 0.0f);
        set (param::vaivenPos, (float) (block % 7) / 6.0f);
        set (param::vaivenPadX, (float) (block % 5) / 4.0f);
        fillSignal (buffer, block);
        head.ppq = block * 512.0 * 2.0 / kRate;

        if (block == 0)
        {
            // The first block is not counted, so one-time setup is allowed there.
            p->processBlock (buffer, midi); // warm up
            continue;
        }

        // Counting starts after the parameter and shore changes, because those belong to the
        // message thread and may allocate.
        ScopedAllocationCount counter;
        p->processBlock (buffer, midi);
        allocations += counter.count();
        twoEngineBlocks += p->bInSync ? 1 : 0;
    }

    EXPECT_EQ (allocations, 0);
    // Guards against a test that passes because engine B never ran. VAIVÉN is off in just four of
    // the 79 counted blocks: 15, 35, 55 and 75.
    EXPECT_GT (twoEngineBlocks, 60);
}

//==============================================================================
// A ferry that blends only what moved since its last blend must give what a
// ferry blending every row gives, whatever changed in between.
namespace
{
    using zelvo::vaiven::Ferry;

    // Maps a factory preset linearly onto 0 to 1 and clamps it. The ferry tests need varied rows
    // in range, not the exact knob positions, so no processor has to be built.
    std::vector<float> normalisedPreset (int index)
    {
        std::vector<float> out ((size_t) kNumParams);
        const auto& values = getFactoryPresets()[(size_t) index].values;
        for (int i = 0; i < kNumParams; ++i)
        {
            const auto& info = getParamSpec (i);
            out[(size_t) i] = juce::jlimit (0.0f, 1.0f, (values[(size_t) i] - info.min) / (info.max - info.min));
        }
        return out;
    }

    bool sameFloats (const std::vector<float>& a, const std::vector<float>& b)
    {
        // Compares bits, so even a difference in the last digit or in the sign of a zero counts.
        // Both vectors must have the same length, because only the size of a is used.
        return std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
    }

    /** A change made to both ferries' inputs before a step. */
    struct Change
    {
        const char* name;
        // Called once for each ferry with that ferry's own knobs and step, so it must do the same
        // thing both times.
        std::function<void (Ferry&, std::vector<float>& norm, Ferry::Step&)> apply;
    };
} // namespace

TEST (FerryMemory, ABlendOfTheSameSourcesEqualsABlendOfEveryRow)
{
    const auto shoreB = normalisedPreset (150), shoreC = normalisedPreset (77), shoreD = normalisedPreset (5);

    const Change changes[] = {
        { "nothing", [] (Ferry&, std::vector<float>&, Ferry::Step&) {} },
        { "a shore handed over", [&] (Ferry& f, std::vector<float>&, Ferry::Step&) {
              // hand() leaves the row pending and take() makes it live, so both are needed before
              // the next blend can see it.
              f.hand (1, shoreD.data());
              f.take();
          } },
        { "a shore emptied", [] (Ferry& f, std::vector<float>&, Ferry::Step&) {
              f.hand (2, nullptr);
              f.take();
          } },
        { "a knob moved", [] (Ferry&, std::vector<float>& norm, Ferry::Step&) { norm[param::edge] = 0.123f; } },
        { "a longer route", [] (Ferry&, std::vector<float>&, Ferry::Step& step) { step.shores = 4; } },
        { "another tide shape", [] (Ferry&, std::vector<float>&, Ferry::Step& step) { step.tideShape = zelvo::vaiven::tideStep; } },
        { "the pad and back", [] (Ferry&, std::vector<float>&, Ferry::Step& step) { step.pad = ! step.pad; } },
    };

    for (const bool writeChanged : { true, false })
    {
        for (const auto& change : changes)
        {
            // memory blends as the processor does; every forgets before each blend.
            Ferry memory (zelvo::vaiven::carriedKinds()), every (zelvo::vaiven::carriedKinds());
            auto normM = normalisedPreset (20), normE = normM;
            for (auto* f : { &memory, &every })
            {
                f->hand (1, shoreB.data());
                f->hand (2, shoreC.data());
                f->take();
            }

            Ferry::Step stepM;
            stepM.tide = true;
            stepM.tideLength = 4.0;
            stepM.synced = true;
            stepM.shores = 3;
            auto stepE = stepM;

            std::vector<float> aM ((size_t) kNumParams), bM ((size_t) kNumParams), aE ((size_t) kNumParams), bE ((size_t) kNumParams);
            for (int block = 0; block < 40; ++block)
            {
                // The first blend has nothing to build on, so the knobs count as moved. Later the
                // flag has to be true whenever a knob row differs, because memory relies on it to
                // notice the change.
                bool moved = block == 0;
                if (block == 20)
                {
                    const auto before = normM;
                    change.apply (memory, normM, stepM);
                    change.apply (every, normE, stepE);
                    moved = ! sameFloats (before, normM);
                }
                // The tide moves by 0.03 / 4 = 0.0075 of a cycle per block, so the position keeps
                // changing while shores and knobs stay the same, and memory has to blend from what
                // it remembers.
                stepM.ppq = stepE.ppq = 0.03 * block;

                const float shareM = memory.cross (stepM, normM.data(), aM.data(), bM.data(), moved, writeChanged);
                // With writeChanged false the ferry lists the blended rows that changed and the
                // caller stores them, the same value for both engines. When wroteAll is set the
                // outputs are already complete and the list must not be applied.
                if (! writeChanged && ! memory.wroteAll)
                    for (int k = 0; k < memory.numChanged; ++k)
                        aM[(size_t) memory.changed[(size_t) k]] = bM[(size_t) memory.changed[(size_t) k]]
                            = memory.changedBlend[(size_t) k];
                every.forgetBlend();
                const float shareE = every.cross (stepE, normE.data(), aE.data(), bE.data());

                const auto where = std::string (change.name) + (writeChanged ? ", written" : ", left") + ", block "
                                 + std::to_string (block);
                ASSERT_TRUE (sameFloats (aM, aE) && sameFloats (bM, bE)) << where;
                ASSERT_EQ (shareM, shareE) << where;
                ASSERT_EQ (memory.posOut.load(), every.posOut.load()) << where;
            }
        }
    }
}

TEST (FerryMemory, FollowingTheSameKnobsAfterACrossPutsTheFerryBack)
{
    // Each case crosses to somewhere else, then follows the knobs it followed before.
    struct Case
    {
        const char* name;
        bool pad;
    };
    for (const Case c : { Case { "line", false }, Case { "pad", true } })
    {
        Ferry ferry (zelvo::vaiven::carriedKinds());
        std::vector<float> norm ((size_t) kNumParams, 0.5f), a ((size_t) kNumParams), b ((size_t) kNumParams);

        ferry.followKnobs (0.25f, 0.125f, 0.75f);
        Ferry::Step step;
        step.pad = c.pad;
        // A length of zero makes the crossing arrive within this one call.
        step.crossingLength = 0.0;
        step.position = 0.9f;
        step.padX = 0.6f;
        step.padY = 0.1f;
        ferry.cross (step, norm.data(), a.data(), b.data());
        // Confirms that the ferry really left the knobs, since otherwise the checks below would
        // pass without testing anything.
        ASSERT_NE (c.pad ? ferry.xy[0] : ferry.pos, c.pad ? 0.125f : 0.25f) << c.name;

        // The arguments equal those of the first call. A ferry that skipped knobs it had already
        // followed, without noticing the crossing in between, would stay at the crossing's target.
        ferry.followKnobs (0.25f, 0.125f, 0.75f);
        EXPECT_EQ (ferry.pos, 0.25f) << c.name;
        EXPECT_EQ (ferry.xy[0], 0.125f) << c.name;
        EXPECT_EQ (ferry.xy[1], 0.75f) << c.name;
        EXPECT_EQ (ferry.posOut.load(), 0.25f) << c.name;
        EXPECT_EQ (ferry.xyOut[0].load(), 0.125f) << c.name;
        EXPECT_EQ (ferry.xyOut[1].load(), 0.75f) << c.name;
    }
}
