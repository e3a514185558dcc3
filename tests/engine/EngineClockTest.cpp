// The engine frame and the step clock: directions, swing, rates, the own and
// the host clock, PEDAL, strikes, FINE LAG and the targets.

#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace zelvo::mordavel;
using namespace zelvo::mordavel::test;

namespace
{
    /** Positions of a lane for host steps 0 .. count-1 at 1/16 (a quarter beat each). */
    std::vector<int> lanePositions (const ValueArray& v, int count, Lane lane = Lane::edge, double firstStep = 0.0)
    {
        // A new engine for each call: two calls with equal arguments start from the same state and
        // can be compared.
        Engine e;
        e.reset (kRate);
        std::vector<int> out;
        for (int s = 0; s < count; ++s)
        {
            // The extra 0.1 beat puts the tick well inside the step, away from rounding at its
            // edge: s = 2 gives beat 0.6, between 0.5 and 0.75.
            tickAt (e, v, (firstStep + s) * 0.25 + 0.1);
            out.push_back (e.steps[static_cast<size_t> (lane)]);
        }
        return out;
    }

    // All four lanes get the same length, so a test may read whichever lane it likes. PEDAL is
    // left at its default.
    ValueArray withDirection (int direction, int length)
    {
        auto v = defaults();
        set (v, param::direction, static_cast<float> (direction));
        for (int k = 0; k < 4; ++k)
            set (v, laneLength (static_cast<Lane> (k)), static_cast<float> (length));
        return v;
    }
} // namespace

TEST (EngineClock, DirectionsVisitTheirSequences)
{
    struct Case
    {
        const char* name;
        int direction;
        int length;
        std::vector<int> expected;
    };
    // PENDULUM plays its end steps once per swing, so on 4 it repeats after 6 steps: 0 1 2 3 2 1.
    // On length 1 the same rule, 2 * (length - 1), would give a period of 0, hence the cases with
    // a single step.
    const std::vector<Case> cases {
        { "FORWARD on 3", 0, 3, { 0, 1, 2, 0, 1, 2, 0 } },
        { "BACKWARD on 16", 1, 16, { 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14 } },
        { "PENDULUM on 4", 2, 4, { 0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2 } },
        { "PENDULUM on 1", 2, 1, { 0, 0, 0, 0 } },
        { "DRUNK on 1", 4, 1, { 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lanePositions (withDirection (c.direction, c.length), static_cast<int> (c.expected.size())), c.expected) << c.name;
}

TEST (EngineClock, RandomAndDrunkStayInRangeAndRepeat)
{
    for (int direction : { 3, 4 })
    {
        const auto v = withDirection (direction, 5);
        const auto a = lanePositions (v, 64, Lane::shape);
        const auto b = lanePositions (v, 64, Lane::shape);
        EXPECT_EQ (a, b);
        // A lane stuck on one position would pass the range and repeat checks, so at least one
        // move is asked for as well.
        bool moved = false;
        for (size_t i = 0; i < a.size(); ++i)
        {
            EXPECT_GE (a[i], 0);
            EXPECT_LT (a[i], 5);
            moved = moved || a[i] != a[0];
        }
        EXPECT_TRUE (moved) << direction;
    }

    // DRUNK steps by one either way.
    const auto walk = lanePositions (withDirection (4, 16), 40);
    for (size_t i = 1; i < walk.size(); ++i)
    {
        // The distance is taken round the lane: 15 to 0 gives 1 and 0 to 15 gives 15, which is one
        // step back. Adding 16 first keeps the left side of % positive, since C++ lets a negative
        // remainder through.
        const int d = (walk[i] - walk[i - 1] + 16) % 16;
        EXPECT_TRUE (d == 1 || d == 15) << i;
    }
}

TEST (EngineClock, DrunkGoesOnFromItsWalkWhenTheLaneShrinks)
{
    auto v = withDirection (4, 16);
    Engine e;
    e.reset (kRate);
    // The walk is set by hand, so the step that follows can only land on a neighbour of 10,
    // whatever the dice say.
    e.drunkWalk[0] = 10;
    tickAt (e, v, 0.1);
    const int first = e.steps[0];
    EXPECT_TRUE (first == 9 || first == 11);

    // Back to 10, which now lies outside the lane of 4. The walk moves first and wraps afterwards:
    // 11 % 4 = 3 or 9 % 4 = 1. Beat 0.35 is in step 1, so a new step begins.
    e.drunkWalk[0] = 10;
    set (v, param::edgeLength, 4.0f);
    tickAt (e, v, 0.35);
    EXPECT_TRUE (e.steps[0] == (10 + 1) % 4 || e.steps[0] == (10 - 1) % 4) << e.steps[0];
}

TEST (EngineClock, ShiftMovesThePositionsWithThePedalOnly)
{
    auto v = withDirection (0, 16);
    set (v, param::shift, 5.0f);
    EXPECT_EQ (lanePositions (v, 1)[0], 0) << "PEDAL off ignores SHIFT";

    set (v, param::pedalOn, 1.0f);
    EXPECT_EQ (lanePositions (v, 3), (std::vector<int> { 5, 6, 7 }));
    // SHIFT may exceed the lane length and wraps with the position: 63 % 16 = 15, then 64 % 16 =
    // 0.
    set (v, param::shift, 63.0f);
    EXPECT_EQ (lanePositions (v, 2), (std::vector<int> { 15, 0 }));
}

TEST (EngineClock, PreRollGivesPositionsInRange)
{
    // Steps before beat 0 are negative, and in C++ -8 % 3 is -2; the position has to be wrapped
    // upwards, to 1, before it can index a lane.
    const auto v = withDirection (0, 3);
    // Steps -8 .. -1: FORWARD on 3 plays (-8 mod 3) = 1, 2, 0, 1, 2, 0, 1, 2.
    EXPECT_EQ (lanePositions (v, 8, Lane::edge, -8.0), (std::vector<int> { 1, 2, 0, 1, 2, 0, 1, 2 }));

    const auto back = withDirection (1, 4);
    for (int p : lanePositions (back, 8, Lane::bite, -8.0))
    {
        EXPECT_GE (p, 0);
        EXPECT_LT (p, 4);
    }
}

TEST (EngineClock, SwingLengthensTheFirstStepOfEachPair)
{
    auto v = defaults();
    // The first step of a pair takes 0.4375 / 0.5 = 0.875 of it, which is (1 + 0.75) / 2. The
    // probes below sit just before and just after the edges at 0.4375, 0.5 and 0.9375, in rising
    // order on one engine.
    set (v, param::swing, 0.75f);
    Engine e;
    e.reset (kRate);

    struct Probe
    {
        double beat;
        std::int64_t step;
    };
    // At 1/16 a pair lasts 0.5 beats: 0.4375 then 0.0625.
    for (const auto& p : { Probe { 0.0, 0 }, Probe { 0.4370, 0 }, Probe { 0.4380, 1 }, Probe { 0.4995, 1 },
                           Probe { 0.5005, 2 }, Probe { 0.9370, 2 }, Probe { 0.9380, 3 } })
    {
        tickAt (e, v, p.beat);
        EXPECT_EQ (e.stepCounter, p.step) << p.beat;
    }
}

TEST (EngineClock, BarRateFollowsTheBarLength)
{
    auto v = defaults();
    set (v, param::rate, 12.0f); // 1 BAR

    EXPECT_DOUBLE_EQ (getRateBeats (12, 7), 7.0);
    struct Probe
    {
        int beatsPerBar;
        double beat;
        std::int64_t step;
    };
    // With 7 beats in the bar step 1 covers beats 7 to 14. A bar of 0 beats counts as 1 beat, so
    // beat 1.1 is already step 1 instead of a division by zero.
    for (const auto& p : { Probe { 7, 6.9, 0 }, Probe { 7, 7.1, 1 }, Probe { 7, 13.9, 1 }, Probe { 0, 0.9, 0 },
                           Probe { 0, 1.1, 1 }, Probe { 1, 2.5, 2 } })
    {
        // Each probe has its own engine because the beats jump back and the bar length changes
        // between them.
        Engine e;
        e.reset (kRate);
        tickAt (e, v, p.beat, 120.0, p.beatsPerBar);
        EXPECT_EQ (e.stepCounter, p.step) << p.beatsPerBar << " " << p.beat;
    }
}

TEST (EngineClock, RestartReturnsToStepZeroEveryPeriodWithThePedal)
{
    // At 1/16 beat 4.1 is step 16. A restart every bar of 4 beats leaves 0.1 of a beat, step 0,
    // and beat 7.9 leaves 3.9, step 15. The same beat 4.1 is ticked twice so that only PEDAL
    // differs.
    auto v = withDirection (0, 3);
    set (v, param::restart, 1.0f); // 1 BAR
    Engine e;
    e.reset (kRate);
    tickAt (e, v, 4.1);
    EXPECT_EQ (e.stepCounter, 16) << "PEDAL off: RESTART does nothing";

    set (v, param::pedalOn, 1.0f);
    tickAt (e, v, 4.1);
    EXPECT_EQ (e.stepCounter, 0);
    EXPECT_EQ (e.steps[0], 0);
    tickAt (e, v, 7.9);
    EXPECT_EQ (e.stepCounter, 15);
}

TEST (EngineClock, OwnClockStartsOnSoundAndStopsAfterTwoSecondsOfSilence)
{
    const auto v = defaults();
    Engine e;
    e.reset (kRate);
    juce::AudioBuffer<float> b (2, 64);
    const auto clock = ownClock (120.0);
    // 120 bpm is 2 beats a second, so a chunk of 64 samples moves the clock by 64 * 2 / kRate
    // beats.
    const double chunkBeats = 64.0 * 2.0 / kRate;

    for (int i = 0; i < 100; ++i)
    {
        // A level of 0.0005 counts as silence and must not start the clock, while 0.01 below does;
        // the threshold lies between them.
        fill (b, [] (int, int) { return 0.0005f; });
        e.process (v, b, clock);
    }
    EXPECT_FALSE (e.running);
    EXPECT_EQ (e.beatPosition, 0.0);
    EXPECT_EQ (e.steps, (std::array<int, 4> {}));

    fill (b, [] (int, int) { return 0.01f; });
    e.process (v, b, clock);
    EXPECT_TRUE (e.running);
    EXPECT_EQ (e.stepCounter, 0);
    EXPECT_DOUBLE_EQ (e.beatPosition, chunkBeats);

    // 2 s of quiet input is 1500 chunks of 64 samples.
    int chunks = 0;
    // The limit of 3000 chunks ends the loop even if the clock does not stop; the checks after it
    // then fail instead of the test hanging.
    while (e.running && chunks < 3000)
    {
        b.clear();
        e.process (v, b, clock);
        ++chunks;
    }
    EXPECT_GE (chunks, 1499);
    EXPECT_LE (chunks, 1501);
    EXPECT_EQ (e.beatPosition, 0.0);
    EXPECT_EQ (e.stepCounter, 0) << "the stop began step 0 at the standing beat";

    // A negative signal must wake the clock too, so the level has to be judged by its size and not
    // its sign.
    fill (b, [] (int, int) { return -0.5f; });
    e.process (v, b, clock);
    EXPECT_TRUE (e.running);
    EXPECT_DOUBLE_EQ (e.beatPosition, chunkBeats) << "the next sound starts again at beat 0";
}

TEST (EngineClock, StoppedHostHoldsStepZero)
{
    auto v = withDirection (0, 16);
    Engine e;
    e.reset (kRate);
    juce::AudioBuffer<float> b (2, 64);
    for (int i = 0; i < 50; ++i)
    {
        b.clear();
        // The host reports a new position each time, from 3.3 upwards, but with playing false the
        // engine must stay at beat 0.
        e.process (v, b, hostAt (3.3 + i, 120.0, 4, false));
    }
    EXPECT_FALSE (e.running);
    EXPECT_EQ (e.stepCounter, 0);
    EXPECT_EQ (e.beatPosition, 0.0);
    EXPECT_EQ (e.steps, (std::array<int, 4> {}));
}

TEST (EngineClock, EmptyChunksChangeNothing)
{
    const auto v = defaults();
    Engine e;
    e.reset (kRate);
    tickAt (e, v, 1.1);
    // 42 is a mark left in the view: publishing would overwrite it. The clock is checked the same
    // way, since beat 1.1 is step 4 and beat 7.0 would be step 28.
    e.view.stepPhase = 42.0f;
    const auto before = e.stepCounter;

    juce::AudioBuffer<float> none (2, 0);
    e.process (v, none, hostAt (7.0));
    juce::AudioBuffer<float> noChannels (0, 64);
    e.process (v, noChannels, hostAt (7.0));
    EXPECT_EQ (e.stepCounter, before);
    EXPECT_EQ (e.view.stepPhase, 42.0f) << "nothing is published";
}

//==============================================================================
namespace
{
    /** Samples (from 0) at which a strike began while running sample by sample from beat 0. */
    std::vector<int> strikeStarts (Engine& e, const ValueArray& v, int samples, double bpm = 120.0)
    {
        std::vector<int> starts;
        // One sample per block, so that a strike can be placed on the exact sample where it
        // begins.
        juce::AudioBuffer<float> b (2, 1);
        const double beatsPerSample = bpm / 60.0 / kRate;
        for (int i = 0; i < samples; ++i)
        {
            b.clear();
            const float flashBefore = e.strikeFlash;
            e.process (v, b, hostAt (i * beatsPerSample, bpm));
            // A beginning strike raises the flash, and its own time is then at most about one
            // sample old. Both are asked for, so a flash that rises during an older strike is not
            // taken for a new one.
            if (e.strikeFlash > flashBefore && e.strikeTime < 1.5 / kRate)
                starts.push_back (i);
        }
        return starts;
    }
} // namespace

TEST (EngineClock, StrikesBeginAtEvenPhasesOfTheStep)
{
    auto v = defaults();
    fillLane (v, Lane::strikes, 3.0f);
    Engine e;
    e.reset (kRate);
    // 1/16 at 120 bpm is 6000 samples: strikes at 0, 2000, 4000, then the next step.
    EXPECT_EQ (strikeStarts (e, v, 12000), (std::vector<int> { 0, 2000, 4000, 6000, 8000, 10000 }));
    // The period is kept in seconds: a step of 6000 samples shared by 3 strikes gives 2000
    // samples.
    EXPECT_NEAR (e.strikePeriod, 2000.0 / kRate, 1e-9);
}

TEST (EngineClock, NoStrikeUnderFrenoOrInASkippedStep)
{
    auto v = defaults();
    fillLane (v, Lane::strikes, 3.0f);
    {
        auto frozen = v;
        set (frozen, param::freno, 1.0f);
        Engine e;
        e.reset (kRate);
        EXPECT_TRUE (strikeStarts (e, frozen, 12000).empty());
        EXPECT_EQ (e.stepCounter, kNoStep) << "FRENO holds the clock before any step";
        EXPECT_GT (e.freeze, 0.99f);
    }
    {
        auto never = v;
        set (never, param::pedalOn, 1.0f);
        set (never, param::chance, 0.0f);
        // FORWARD would put the lanes on 1 in the second step, so lanes still at 0 show that the
        // skip held them.
        set (never, param::direction, 0.0f);
        Engine e;
        e.reset (kRate);
        EXPECT_TRUE (strikeStarts (e, never, 12000).empty());
        EXPECT_TRUE (e.skipped);
        // The step counter goes on through skipped steps: 12000 samples cover steps 0 and 1.
        EXPECT_EQ (e.stepCounter, 1);
        EXPECT_EQ (e.steps, (std::array<int, 4> {})) << "CHANCE 0: no lane moves";
    }
}

TEST (EngineClock, FrenoHoldsTheLanesAndReleasesAtTheCurrentPosition)
{
    // Beat 0.6 is step 2 and beat 1.6 is step 6. While FRENO is on, the lanes and the counter stay
    // at 2; on release they jump straight to 6, where the beat stands, and do not go on from 3.
    auto v = defaults();
    Engine e;
    e.reset (kRate);
    tickAt (e, v, 0.6); // step 2
    ASSERT_EQ (e.steps[0], 2);

    set (v, param::freno, 1.0f);
    tickAt (e, v, 1.6);
    EXPECT_EQ (e.steps[0], 2);
    EXPECT_EQ (e.stepCounter, 2);

    set (v, param::freno, 0.0f);
    tickAt (e, v, 1.6);
    EXPECT_EQ (e.steps[0], 6);
    EXPECT_EQ (e.stepCounter, 6);
}

TEST (EngineClock, ChanceOneLetsEveryStepCome)
{
    auto v = withDirection (0, 16);
    set (v, param::pedalOn, 1.0f);
    // The top of the range, opposite to CHANCE 0 above: one skipped step would leave a repeated
    // position in the list.
    set (v, param::chance, 1.0f);
    EXPECT_EQ (lanePositions (v, 5), (std::vector<int> { 0, 1, 2, 3, 4 }));
}

TEST (EngineClock, JitterMovesTheEdgeOnlyWithThePedal)
{
    auto v = defaults();
    set (v, param::jitter, 1.0f);
    Engine e;
    e.reset (kRate);
    tickAt (e, v, 0.1);
    EXPECT_EQ (e.jitterOctaves, 0.0f);

    set (v, param::pedalOn, 1.0f);
    tickAt (e, v, 0.35);
    // The roll depends on the step and the dice channel, so the test can ask for the same one;
    // beat 0.35 is step 1. A roll of 0.75 gives 2 * (1.5 - 1) = 1 octave and a roll of 0.5 gives
    // none.
    const float expected = 2.0f * (2.0f * stepDice (1, dice::jitter) - 1.0f);
    EXPECT_FLOAT_EQ (e.jitterOctaves, expected);
    // With a roll of 0.5 the on and off cases would look alike; this rules that out for step 1.
    EXPECT_NE (e.jitterOctaves, 0.0f);
}

TEST (EngineClock, FineLagReadsTheRingStepsBack)
{
    // FORWARD on 16 makes the position equal to the step, and the ramp gives each position its own
    // EDGE value, so a wrong position shows up in the target.
    auto v = withDirection (0, 16);
    for (int s = 0; s < 16; ++s)
        set (v, laneStep (Lane::edge, s), static_cast<float> (s) / 16.0f);

    for (int lag : { 0, 3 })
    {
        set (v, param::fineLag, static_cast<float> (lag));
        set (v, param::fineOn, 1.0f);
        Engine e;
        e.reset (kRate);
        for (int s = 0; s <= 5; ++s)
        {
            tickAt (e, v, s * 0.25 + 0.1);
            // With a lag of 3, step 5 reads position 2, and steps 0 to 2 read the zeros the ring
            // started with.
            const int expected = std::max (s - lag, 0); // the ring starts as zeros
            EXPECT_EQ (e.view.fineSteps[0], expected) << lag << " " << s;
            EXPECT_EQ (e.view.steps[0], s);

            // The targets are worked out again on a copy, from the expected positions, so the
            // running engine is left alone.
            Engine probe = e;
            probe.computeTargets (v, 1, { expected, expected, expected, expected });
            EXPECT_FLOAT_EQ (e.knifeTarget[1].edge, probe.knifeTarget[1].edge);
        }
    }
}

//==============================================================================
TEST (EngineTargets, KnifeAndGlassTargetsFromTheLanes)
{
    auto v = defaults();
    set (v, param::edge, 1000.0f);
    set (v, param::range, 4.0f);
    set (v, param::bite, 0.5f);
    set (v, laneStep (Lane::edge, 0), 0.75f);
    set (v, laneStep (Lane::bite, 0), 0.5f);
    set (v, laneStep (Lane::shape, 0), 4.0f); // NICK / PEAK
    set (v, param::fineOffset, -1.0f);

    // Computing targets needs no reset: it takes the values, the blade (0 main, 1 fine) and one
    // position for each lane.
    Engine e;
    e.computeTargets (v, 1, { 0, 0, 0, 0 });
    const float base = std::log2 (1000.0f);
    // EDGE is kept as a logarithm in octaves. RANGE 4 times 0.25 is one octave up and FINE OFFSET
    // takes it back, leaving 1000. The glass moves by 4 * 0.75 = 3 octaves less that one, which is
    // 4000.
    EXPECT_FLOAT_EQ (e.knifeTarget[1].edge, 4.0f * 0.25f + base - 1.0f);
    // Both bite values are 0.5. The knife takes their product, 0.25; the glass takes 0.5 + 0.5 *
    // 0.5 = 0.75.
    EXPECT_FLOAT_EQ (e.knifeTarget[1].bite, 0.25f);
    EXPECT_EQ (e.knifeTarget[1].nick, 1.0f);
    EXPECT_EQ (e.knifeTarget[1].point, 0.0f);
    EXPECT_FLOAT_EQ (e.glassTarget[1].edge, 4.0f * 0.75f + base - 1.0f);
    EXPECT_FLOAT_EQ (e.glassTarget[1].bite, 0.75f);
    // The glass makes this shape from signed weights, low minus high, where the knife has one
    // weight of its own for it.
    EXPECT_EQ (e.glassTarget[1].low, 1.0f);
    EXPECT_EQ (e.glassTarget[1].high, -1.0f);

    e.computeTargets (v, 0, { 0, 0, 0, 0 });
    EXPECT_FLOAT_EQ (e.knifeTarget[0].edge, 4.0f * 0.25f + base) << "FINE OFFSET moves only the fine blade";
}

TEST (EngineTargets, VowelsNeedVoice)
{
    auto v = defaults();
    set (v, laneStep (Lane::shape, 0), 5.0f); // A
    set (v, param::voiceOn, 0.0f);
    Engine e;
    e.computeTargets (v, 0, { 0, 0, 0, 0 });
    // With VOICE off, shape 5 falls back to a plain shape: point for the knife and band for the
    // glass.
    EXPECT_EQ (e.knifeTarget[0].point, 1.0f);
    EXPECT_EQ (e.knifeTarget[0].vowel, 0.0f);
    EXPECT_EQ (e.glassTarget[0].band, 1.0f);
    EXPECT_EQ (e.glassTarget[0].vowel, 0.0f);
    EXPECT_EQ (e.knifeTarget[0].formantFreq[0], 0.0f) << "formants untouched without a vowel";

    // The same engine goes on, so the check that point is 0 again also shows that the fallback
    // weight is cleared.
    set (v, param::voiceOn, 1.0f);
    set (v, param::voiceSize, 0.5f);
    set (v, param::voiceKind, 2.0f); // ALIEN
    e.computeTargets (v, 0, { 0, 0, 0, 0 });
    EXPECT_EQ (e.knifeTarget[0].vowel, 1.0f);
    EXPECT_EQ (e.knifeTarget[0].point, 0.0f);
    EXPECT_EQ (e.glassTarget[0].vowel, 1.0f);
    // Lane EDGE default 0.35, RANGE 3: shift = 0.15 * 3 * -0.15 + 0.5.
    const float shift = 0.15f * 3.0f * (0.35f - 0.5f) + 0.5f;
    // The shift is 0.5 - 0.0675 = 0.4325 octaves, a factor of about 1.35. ALIEN scales each
    // formant differently: the second by 1.5, 1090 to 1635, and the first by 0.7, 730 to 511. The
    // shift is added to the logarithm after that.
    EXPECT_NEAR (e.knifeTarget[0].formantFreq[1], std::log2 (1090.0f * 1.5f) + shift, 1e-5f);
    EXPECT_NEAR (e.glassTarget[0].formantFreq[0], std::log2 (730.0f * 0.7f) + shift, 1e-5f);
    EXPECT_FLOAT_EQ (e.knifeTarget[0].formantGain[1], 0.5f);
    // GLASS Q: width 14.4, THROAT 0.5, bite target 0.5 + 0.5 * lane 1.
    EXPECT_NEAR (e.glassTarget[0].formantQ[1], 14.4f * (1.2f * 0.5f + 0.4f) * (1.5f * 1.0f + 1.0f), 1e-4f);
}

TEST (EngineTargets, FormantTableByKind)
{
    EXPECT_EQ (getFormants (0, 0).freq, (std::array<float, 3> { 730.0f, 1090.0f, 2440.0f }));
    EXPECT_FLOAT_EQ (getFormants (0, 1).gain[2], 0.65f);
    // Kind 3 weakens the third formant: 0.65 * 0.6 = 0.39. Kind 4 scales the third frequency by
    // 0.62 instead.
    EXPECT_FLOAT_EQ (getFormants (3, 1).gain[2], 0.39f);
    EXPECT_EQ (getFormants (0, 1).width, (std::array<float, 3> { 18.0f, 27.0f, 36.0f }));
    EXPECT_FLOAT_EQ (getFormants (4, 3).freq[2], 2240.0f * 0.62f);
    EXPECT_EQ (getFormants (9, 7).freq, getFormants (4, 3).freq) << "out of range clamps";
}

//==============================================================================
TEST (EngineBadInput, NonFiniteTransportAndChoicesAreSafe)
{
    // Each of these values picks a step, a mode or a length. Converting a NaN to an integer is
    // undefined in C++, so it has to be replaced before the conversion.
    auto v = defaults();
    for (int index : std::initializer_list<int> { param::rate, param::stone, param::direction, param::fineLag, param::restart, param::shift,
                       param::edgeLength, laneStep (Lane::shape, 0), laneStep (Lane::strikes, 0), param::voiceKind,
                       param::strikeShape, param::fineMode })
        set (v, index, std::numeric_limits<float>::quiet_NaN());
    set (v, param::pedalOn, 1.0f);
    set (v, param::voiceOn, 1.0f);

    Engine e;
    e.reset (kRate);
    juce::AudioBuffer<float> b (2, 64);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 9.3e18 is just past the largest 64-bit integer, about 9.22e18: finite, yet too large for a
    // step counter, like the two values of size 1e300.
    for (double ppq : { nan, inf, -inf, 1.0e300, -1.0e300, 9.3e18 })
    {
        for (double bpm : { nan, inf, -inf, 0.0 })
        {
            fill (b, sine (440.0, 0.5f));
            e.process (v, b, hostAt (ppq, bpm));
            // A tempo that is zero or not finite is replaced by 120, and the view shows the
            // replacement.
            EXPECT_EQ (e.view.bpm, 120.0);
            EXPECT_TRUE (std::isfinite (e.beatPosition));
            EXPECT_GE (e.stepCounter, 0) << ppq;
            // Huge positions must not reach the counter: it stays below 1000 even for 1e300.
            EXPECT_LT (e.stepCounter, 1000) << ppq;
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_LE (peakOf (b, ch), 2.0f);
        }
    }

    // A NaN RATE plays its minimum, 1/64: a step every 1/16 beat.
    tickAt (e, v, 0.01);
    // The first step ends at beat 0.0625, so 0.01 and 0.07 lie on either side of it. The engine is
    // the one that took the bad positions, so this also shows the clock following the host again.
    tickAt (e, v, 0.07);
    EXPECT_EQ (e.stepCounter, 1);
}
