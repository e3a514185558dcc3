// The engine at rest: silent input onto filters that have died away skips the
// filters. Held against the frozen reference engine chunk by chunk: it must
// rest, write silence while it does, wake at the first sample that is not
// zero with the reference's output, keep the step clock exactly and the
// display block (meters, strikes, blade records) to rounding, and not rest
// while a setting makes sound by itself.

#include "Engine.h"
#include "reference/Engine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace zelvo::mordavel;

namespace
{
    constexpr double kRate = 48000.0;

    /** A sawtooth chord with a little noise, in [from, to) seconds; zeros elsewhere. */
    float music (int i, int ch, double from, double to)
    {
        const double t = i / kRate;
        if (t < from || t >= to)
            return 0.0f;
        double x = 0.0;
        for (double f : { 110.0, 164.8, 220.0 })
        {
            const double p = f * t * (ch == 0 ? 1.0 : 1.003);
            x += 0.12 * (2.0 * (p - std::floor (p)) - 1.0);
        }
        const auto hash = static_cast<std::uint32_t> (i * 2654435761u + static_cast<std::uint32_t> (ch) * 97u);
        return static_cast<float> (x + 0.02 * (static_cast<double> (hash % 2001u) / 1000.0 - 1.0));
    }

    struct RestCase
    {
        std::string name;
        ValueArray values = getDefaultValues();
        bool hostSync = true;
        int channels = 2;
        Engine::Path path = Engine::Path::automatic;
        bool markCleared = false;   // silent chunks carry the buffer's cleared mark
        double silenceFrom = 1.0;   // the music stops here ...
        double silenceTo = 4.0;     // ... and comes back here, mid-chunk
        double seconds = 5.0;
        std::function<void (ValueArray&, double t)> knobs; // may be empty: knobs moved in the silence
    };

    struct RestRun
    {
        double restSeconds = 0.0;          // how long the engine rested
        double firstRest = -1.0;           // when it first rested
        double nonZeroWhileResting = 0.0;  // largest output sample of a resting chunk
        double diffWhileResting = 0.0;     // largest difference from the reference in a resting chunk
        double diffDb = -400.0;            // difference from the reference, dB of the reference's level
        double wakeDiff = 0.0;             // largest difference in the chunk where the music comes back
        bool restedInWakeChunk = false;
        bool clockSame = true;
        double viewDiff = 0.0;             // largest relative difference of the display block's numbers
        int viewWorst = -1;                // which of them
        double sinceSettled = 0.0;         // largest output sample a second into the silence
        bool viewFactsSame = true;         // its steps, counters and flags
        bool glidesSame = true;            // the heard blades' smoothers and the mix, to the bit
    };

    double relative (double a, double b)
    {
        return std::abs (a - b) / std::max ({ std::abs (a), std::abs (b), 1.0e-3 });
    }

    RestRun run (const RestCase& c)
    {
        reference::Engine ref;
        ref.reset (kRate);
        Engine engine;
        engine.reset (kRate);
        ValueArray values = c.values;

        const int total = static_cast<int> (c.seconds * kRate);
        const int wake = static_cast<int> (c.silenceTo * kRate) + 21; // inside a chunk
        juce::AudioBuffer<float> a (c.channels, 64), b (c.channels, 64);
        RestRun r;
        double level = 0.0, diff = 0.0;
        for (int start = 0; start < total; start += 64)
        {
            const double t = start / kRate;
            if (c.knobs)
                c.knobs (values, t);
            bool silent = true;
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < 64; ++i)
                {
                    const int at = start + i;
                    const float x = at >= wake ? music (at, ch, 0.0, 1.0e9) : music (at, ch, 0.0, c.silenceFrom);
                    a.setSample (ch, i, x);
                    b.setSample (ch, i, x);
                    silent = silent && x == 0.0f;
                }
            if (silent && c.markCleared)
            {
                a.clear();
                b.clear();
            }

            reference::Transport rt;
            rt.hostSync = c.hostSync;
            rt.playing = true;
            rt.bpm = 124.0;
            rt.ppqPosition = start * 124.0 / 60.0 / kRate;
            Transport et;
            et.hostSync = rt.hostSync;
            et.playing = rt.playing;
            et.bpm = rt.bpm;
            et.ppqPosition = rt.ppqPosition;
            ref.process (values, a, rt);
            engine.process (values, b, et, c.path);

            double chunkDiff = 0.0;
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < 64; ++i)
                {
                    const double x = a.getSample (ch, i), y = b.getSample (ch, i);
                    level += x * x;
                    diff += (x - y) * (x - y);
                    chunkDiff = std::max (chunkDiff, std::abs (x - y));
                    if (engine.isResting())
                    {
                        r.nonZeroWhileResting = std::max (r.nonZeroWhileResting, std::abs (y));
                        r.diffWhileResting = std::max (r.diffWhileResting, std::abs (x - y));
                    }
                    if (t >= c.silenceFrom + 1.0 && start + 64 <= wake)
                        r.sinceSettled = std::max (r.sinceSettled, std::abs (y));
                }
            if (engine.isResting())
            {
                r.restSeconds += 64.0 / kRate;
                if (r.firstRest < 0.0)
                    r.firstRest = t;
            }
            if (start <= wake && wake < start + 64)
            {
                r.wakeDiff = chunkDiff;
                r.restedInWakeChunk = engine.isResting();
            }

            r.clockSame = r.clockSame && ref.stepCounter == engine.stepCounter && ref.steps == engine.steps
                       && ref.strikeIndex == engine.strikeIndex && ref.ringIndex == engine.ringIndex && ref.skipped == engine.skipped
                       && ref.running == engine.running && std::memcmp (&ref.beatPosition, &engine.beatPosition, sizeof (double)) == 0;

            // Where a glide stalls is part of the sound: resting, the glides
            // must still take the reference's every step, rounding and all.
            // (MATCH's gain is left out: at rest its target grows by fixed
            // factors, within rounding of the reference's.)
            r.glidesSame = r.glidesSame && ref.engineMorph == engine.engineMorph
                        && (ref.engineMorph >= 1.0f || std::memcmp (&ref.knifeNow, &engine.knifeNow, sizeof engine.knifeNow) == 0)
                        && (ref.engineMorph <= 0.0f || std::memcmp (&ref.glassNow, &engine.glassNow, sizeof engine.glassNow) == 0)
                        && std::memcmp (&ref.dryMix, &engine.dryMix, sizeof engine.dryMix) == 0;

            const auto rv = ref.copyView();
            const auto ev = engine.copyView();
            r.viewFactsSame = r.viewFactsSame && rv.steps == ev.steps && rv.fineSteps == ev.fineSteps && rv.stepCounter == ev.stepCounter
                           && rv.skipped == ev.skipped && rv.running == ev.running && rv.stone == ev.stone && rv.fineMode == ev.fineMode
                           && rv.coarse.active == ev.coarse.active && rv.fine.active == ev.fine.active && rv.coarse.glass == ev.coarse.glass
                           && rv.coarse.stages == ev.coarse.stages;
            int field = 0;
            auto note = [&r, &field] (double d) {
                if (d > r.viewDiff)
                {
                    r.viewDiff = d;
                    r.viewWorst = field;
                }
                ++field;
            };
            for (auto [x, y] : { std::pair<double, double> { rv.stepPhase, ev.stepPhase }, { rv.kick, ev.kick }, { rv.chop, ev.chop },
                                 { rv.follow, ev.follow }, { rv.kickOctaves, ev.kickOctaves }, { rv.freeze, ev.freeze },
                                 { rv.bite, ev.bite }, { rv.press, ev.press }, { rv.morph, ev.morph }, { rv.bpm, ev.bpm },
                                 { rv.coarse.cutoffHz, ev.coarse.cutoffHz }, { rv.coarse.k, ev.coarse.k },
                                 { rv.coarse.bandMix, ev.coarse.bandMix }, { rv.coarse.highMix, ev.coarse.highMix },
                                 { rv.coarse.vowel, ev.coarse.vowel }, { rv.fine.cutoffHz, ev.fine.cutoffHz },
                                 { rv.coarse.magnitudeAt (1000.0f), ev.coarse.magnitudeAt (1000.0f) },
                                 { rv.coarse.magnitudeAt (5000.0f), ev.coarse.magnitudeAt (5000.0f) } })
                note (relative (x, y));
            // The meters fall from what the reference's tail still held, far below hearing.
            for (auto [x, y] : { std::pair<double, double> { rv.inputMeter, ev.inputMeter }, { rv.wetMeter, ev.wetMeter },
                                 { rv.sparksMeter, ev.sparksMeter }, { rv.pressMeter, ev.pressMeter } })
                note (std::abs (x - y) / std::max ({ std::abs (x), std::abs (y), 1.0e-4 }));
        }
        r.diffDb = diff == 0.0 ? -400.0 : 10.0 * std::log10 (diff / level);
        return r;
    }

    std::vector<RestCase> restingCases()
    {
        std::vector<RestCase> cases;
        RestCase c;
        c.name = "defaults, host clock";
        cases.push_back (c);

        c.name = "defaults, plain form, cleared silence";
        c.path = Engine::Path::generic;
        c.markCleared = true;
        cases.push_back (c);

        c = RestCase {};
        c.name = "defaults, own clock (stops after 2 s of silence)";
        c.hostSync = false;
        cases.push_back (c);

        c = RestCase {};
        c.name = "defaults, mono";
        c.channels = 1;
        cases.push_back (c);

        c = RestCase {};
        c.name = "strikes, FOLLOW, PRESS, CRUSH, a slow glide and knobs moved in the silence";
        for (int index : { param::strikeOn, param::followOn, param::sparksOn, param::fineOn })
            c.values[static_cast<size_t> (index)] = 1.0f;
        c.values[param::crush] = 0.4f;
        c.values[param::press] = 0.9f;
        c.values[param::kick] = 0.6f;
        c.values[param::glide] = 0.8f;
        c.values[param::rate] = 7.0f;
        c.knobs = [] (ValueArray& v, double t) {
            v[param::mix] = t > 2.0 && t < 3.0 ? 0.5f : 1.0f;
            v[param::edge] = static_cast<float> (1800.0 * std::pow (2.0, std::sin (t)));
            v[param::match] = t > 2.5 ? 0.0f : 1.0f;
        };
        cases.push_back (c);

        return cases;
    }
} // namespace

TEST (EngineRest, RestsInSilenceAndWakesAsTheReferenceWould)
{
    for (const auto& c : restingCases())
    {
        SCOPED_TRACE (c.name);
        const auto r = run (c);
        // It rests for most of the 3 s of silence, soon after the tail.
        EXPECT_GT (r.restSeconds, 2.5);
        EXPECT_GE (r.firstRest, c.silenceFrom);
        EXPECT_LT (r.firstRest, c.silenceFrom + 0.3);
        // While the DC blocker and the cuts ring out it writes their tail
        // (the reference's own); a second into the silence, nothing.
        EXPECT_LT (r.nonZeroWhileResting, 0.01);
        EXPECT_EQ (r.sinceSettled, 0.0);
        // It wakes in the chunk where the music comes back, with the reference's samples.
        EXPECT_FALSE (r.restedInWakeChunk);
        EXPECT_LT (r.wakeDiff, 1.0e-5);
        EXPECT_LT (r.diffDb, -100.0);
        // The step clock keeps the same time, the display block the same numbers.
        EXPECT_TRUE (r.clockSame);
        EXPECT_TRUE (r.viewFactsSame);
        EXPECT_TRUE (r.glidesSame);
        EXPECT_LT (r.viewDiff, 1.0e-4) << "display field " << r.viewWorst;
        std::cout << c.name << ": rests " << r.restSeconds << " s from " << r.firstRest << " s, difference " << r.diffDb << " dB, "
                  << r.diffWhileResting << " of " << r.nonZeroWhileResting << " while resting\n";
    }
}

// Resting while the DC blocker and the cuts still ring, and while PRESS's
// target still moves, takes forms of its own that write the ringing tail:
// with the mix gliding through it, a wide image and a hot output, the tail
// must be the reference's to rounding, in both forms, stereo and mono.
TEST (EngineRest, TheRingingTailWhileRestingIsTheReferences)
{
    RestCase c;
    c.values[param::press] = 1.0f;
    c.values[param::output] = 6.0f;
    c.values[param::width] = 2.0f;
    c.knobs = [] (ValueArray& v, double t) {
        v[param::mix] = t > 1.05 && t < 1.3 ? 0.6f : 1.0f;
        v[param::match] = t > 1.15 && t < 1.6 ? 0.0f : 1.0f;
    };
    c.seconds = 3.0;
    c.silenceTo = 2.5;
    for (auto [path, channels] : { std::pair { Engine::Path::automatic, 2 }, { Engine::Path::generic, 2 }, { Engine::Path::automatic, 1 } })
    {
        c.path = path;
        c.channels = channels;
        SCOPED_TRACE (std::string (path == Engine::Path::generic ? "plain" : "automatic") + " form, " + std::to_string (channels) + " channels");
        const auto r = run (c);
        EXPECT_GT (r.restSeconds, 1.0);
        EXPECT_GT (r.nonZeroWhileResting, 1.0e-4); // the tail is there
        EXPECT_LT (r.diffWhileResting, 1.0e-4 * r.nonZeroWhileResting);
        EXPECT_LT (r.diffDb, -100.0);
        EXPECT_LT (r.wakeDiff, 1.0e-5);
        EXPECT_TRUE (r.clockSame);
        EXPECT_TRUE (r.glidesSame);
        EXPECT_LT (r.viewDiff, 1.0e-4) << "display field " << r.viewWorst;
    }
}

// GLASS SCREAM past its threshold rings by itself from what its filters hold:
// the engine must not rest then, and must go on ringing as the reference does.
TEST (EngineRest, ASelfOscillatingScreamDoesNotRest)
{
    RestCase c;
    c.name = "GLASS SCREAM at full bite";
    c.values[param::engine] = 1.0f;
    c.values[param::stone] = 2.0f;
    c.values[param::bite] = 1.0f;
    c.seconds = 3.0;
    c.silenceTo = 2.9;
    const auto r = run (c);
    EXPECT_EQ (r.restSeconds, 0.0);
    EXPECT_LT (r.diffDb, -100.0);
    EXPECT_TRUE (r.clockSame);
}

// A fresh engine holds nothing: silence from the start rests at once, and the
// first sound is the reference's.
TEST (EngineRest, AFreshEngineRestsFromTheFirstChunk)
{
    RestCase c;
    c.name = "silence from the start";
    c.silenceFrom = 0.0;
    c.silenceTo = 1.0;
    c.seconds = 1.5;
    const auto r = run (c);
    EXPECT_EQ (r.firstRest, 0.0);
    EXPECT_GT (r.restSeconds, 0.99);
    EXPECT_LT (r.wakeDiff, 1.0e-5);
    EXPECT_EQ (r.diffDb, -400.0);
    EXPECT_TRUE (r.clockSame);
}

// A gain that is not a number (a value array holding such a MIX) makes the
// output stage write NaN, which the guard turns into a silent chunk and a
// fresh start: resting must show the guard the same.
TEST (EngineRest, AGainThatIsNotANumberMeetsTheGuardAsInTheSampleLoop)
{
    RestCase c;
    c.name = "MIX not a number";
    c.values[param::mix] = std::numeric_limits<float>::quiet_NaN();
    c.seconds = 2.0;
    c.silenceTo = 1.8;
    const auto r = run (c);
    EXPECT_TRUE (r.clockSame);
    EXPECT_EQ (r.restSeconds, 0.0); // every chunk starts over
}

// Only exact zeros (of either sign) are silence: one quiet sample anywhere in
// a chunk, in either channel, the vector part or the tail, keeps it awake.
TEST (EngineRest, OneSampleThatIsNotZeroKeepsTheChunkAwake)
{
    struct Probe
    {
        int samples, channel, at;
        float value;
        bool rests;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Probe probes[] {
        { 64, 0, 0, 0.0f, true },     { 64, 1, 10, -0.0f, true },  { 1, 0, 0, -0.0f, true },
        { 64, 1, 63, 1.0e-45f, false }, { 64, 0, 0, 1.0e-30f, false }, { 64, 1, 31, -0.5f, false },
        { 5, 0, 4, nan, false },      { 7, 1, 6, 1.0e-30f, false }, { 7, 0, 3, 1.0e-30f, false },
        { 3, 1, 2, -1.0e-38f, false },
    };
    for (const auto& p : probes)
    {
        Engine engine;
        engine.reset (kRate);
        juce::AudioBuffer<float> io (2, p.samples);
        io.clear();
        io.setNotClear();
        io.setSample (p.channel, p.at, p.value);
        Transport t;
        t.hostSync = true;
        t.playing = true;
        t.bpm = 120.0;
        engine.process (getDefaultValues(), io, t);
        EXPECT_EQ (engine.isResting(), p.rests) << p.samples << " samples, " << p.value << " at " << p.at << " in channel " << p.channel;
    }
}

// A resting chunk's guard skips the blade states the chunk found zero, but
// must still read every state it reads otherwise: one that is not finite
// starts the engine over, in both compiled forms.
TEST (EngineRest, TheGuardOfARestingChunkStillReadsTheStatesItKeeps)
{
    struct Poke
    {
        const char* name;
        float* (*field) (Engine&);
    };
    const Poke pokes[] {
        { "wet power", [] (Engine& e) { return &e.wetPower; } },
        { "PRESS envelope", [] (Engine& e) { return &e.pressEnv[0]; } },
        { "MATCH gain", [] (Engine& e) { return &e.matchGain; } },
        { "DC blocker, right", [] (Engine& e) { return &e.dcOut[1]; } },
    };
    Transport t;
    t.hostSync = true;
    t.playing = true;
    t.bpm = 120.0;
    juce::AudioBuffer<float> io (2, 64);
    for (auto path : { Engine::Path::generic, Engine::Path::avx2 })
    {
        Engine resting;
        resting.reset (kRate);
        for (int i = 0; i < 4; ++i)
        {
            io.clear();
            io.setNotClear();
            resting.process (getDefaultValues(), io, t, path);
        }
        ASSERT_TRUE (resting.isResting());
        for (const auto& p : pokes)
        {
            Engine e = resting;
            *p.field (e) = std::numeric_limits<float>::infinity();
            io.clear();
            io.setNotClear();
            e.process (getDefaultValues(), io, t, path);
            EXPECT_TRUE (std::isfinite (*p.field (e))) << p.name << ", form " << static_cast<int> (path);
            EXPECT_EQ (e.wetPower, 0.0f) << p.name << ", form " << static_cast<int> (path); // started over
            EXPECT_EQ (io.getMagnitude (0, 64), 0.0f) << p.name;
        }
    }
}

// A still chunk (resting with nothing left to move) only advances the clock,
// lets the envelopes fall and writes zeros, and lets the display records
// stand: it must leave the output, every state and the display block exactly
// as the full resting passes do, in both compiled forms, for each engine,
// with vowels in the records, with knobs moved in the silence, and at chunk
// lengths that turn a remainder in KEEP or not.
TEST (EngineRest, AStillChunkLeavesWhatTheFullRestingPassesLeave)
{
    struct StillCase
    {
        const char* name;
        std::function<void (ValueArray&)> set;
        int chunk = 64, channels = 2;
        bool playing = true;
        Engine::Path path = Engine::Path::automatic;
        bool still = true; // still chunks come at all
        double musicTo = 0.5;
    };
    const StillCase cases[] {
        { "defaults", [] (ValueArray&) {} },
        { "defaults, plain form, mono, host stopped", [] (ValueArray&) {}, 64, 1, false, Engine::Path::generic },
        { "defaults, 32-sample chunks", [] (ValueArray&) {}, 32 },
        { "defaults, odd chunks", [] (ValueArray&) {}, 63, 2, true, Engine::Path::automatic, false },
        // Strikes run while the host plays: it stops.
        { "KNIFE, FINE STONE, STRIKE, PRESS, MATCH and CRUSH, host stopped",
          [] (ValueArray& v) {
              for (int index : { param::fineOn, param::strikeOn, param::sparksOn, param::match })
                  v[static_cast<size_t> (index)] = 1.0f;
              v[param::press] = 0.8f;
              v[param::crush] = 0.3f;
          },
          64, 2, false },
        // GLASS rests only on a KEEP split at zero: silence from the start.
        { "GLASS, FINE STONE, STRIKE, PRESS, MATCH and CRUSH, silent, host stopped",
          [] (ValueArray& v) {
              for (int index : { param::fineOn, param::strikeOn, param::sparksOn, param::match })
                  v[static_cast<size_t> (index)] = 1.0f;
              v[param::engine] = 1.0f;
              v[param::press] = 0.8f;
              v[param::crush] = 0.3f;
          },
          64, 2, false, Engine::Path::generic, true, 0.0 },
        { "vowels and shapes in turn, host stopped",
          [] (ValueArray& v) {
              v[param::voiceOn] = 1.0f;
              v[param::rate] = 3.0f;
              for (int s = 0; s < kLaneSteps; ++s)
                  v[static_cast<size_t> (laneStep (Lane::shape, s))] = s % 2 == 0 ? 6.0f : 2.0f;
          },
          64, 2, false },
        { "vowels, host playing",
          [] (ValueArray& v) {
              v[param::voiceOn] = 1.0f;
              for (int s = 0; s < kLaneSteps; ++s)
                  v[static_cast<size_t> (laneStep (Lane::shape, s))] = 6.0f;
          } },
    };
    auto bits = [] (const auto& a, const auto& b) { return std::memcmp (&a, &b, sizeof a) == 0; };
    auto sameBlade = [&bits] (const BladeView& a, const BladeView& b) {
        return a.active == b.active && a.glass == b.glass && a.stages == b.stages
            && bits (std::array { a.cutoffHz, a.k, a.lowMix, a.bandMix, a.highMix, a.vowel, a.formantMakeup, a.keepHz, a.glassLow,
                                  a.glassBand, a.glassHigh, a.biteGain },
                     std::array { b.cutoffHz, b.k, b.lowMix, b.bandMix, b.highMix, b.vowel, b.formantMakeup, b.keepHz, b.glassLow,
                                  b.glassBand, b.glassHigh, b.biteGain })
            && bits (a.formantHz, b.formantHz) && bits (a.formantK, b.formantK) && bits (a.formantGain, b.formantGain);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ValueArray values = getDefaultValues();
        c.set (values);
        Engine still, full;
        still.reset (kRate);
        full.reset (kRate);
        juce::AudioBuffer<float> a (c.channels, c.chunk), b (c.channels, c.chunk);
        int stillChunks = 0, chunks = 0, firstDiff = -1;
        for (int start = 0; start < static_cast<int> (6.0 * kRate) && firstDiff < 0; start += c.chunk, ++chunks)
        {
            const double t = start / kRate;
            if (t > 2.5 && t < 2.6)
                values[param::edge] = 900.0f; // the setup made again in the silence
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < c.chunk; ++i)
                    a.setSample (ch, i, music (start + i, ch, 0.0, c.musicTo));
            b.makeCopyOf (a, true);
            Transport tr;
            tr.hostSync = true;
            tr.playing = c.playing || t < c.musicTo;
            tr.bpm = 124.0;
            tr.ppqPosition = start * 124.0 / 60.0 / kRate;
            still.process (values, a, tr, c.path);
            full.runNextInFull();
            full.process (values, b, tr, c.path);
            stillChunks += still.isStill() ? 1 : 0;
            ASSERT_FALSE (full.isStill());

            const auto sv = still.copyView(), fv = full.copyView();
            bool same = still.isResting() == full.isResting() && sameBlade (sv.coarse, fv.coarse) && sameBlade (sv.fine, fv.fine)
                     && bits (std::array { sv.stepPhase, sv.kick, sv.chop, sv.follow, sv.kickOctaves, sv.inputMeter, sv.wetMeter,
                                           sv.freeze, sv.bite, sv.sparksMeter, sv.pressMeter, sv.press, sv.morph },
                              std::array { fv.stepPhase, fv.kick, fv.chop, fv.follow, fv.kickOctaves, fv.inputMeter, fv.wetMeter,
                                           fv.freeze, fv.bite, fv.sparksMeter, fv.pressMeter, fv.press, fv.morph })
                     && sv.stepCounter == fv.stepCounter && sv.steps == fv.steps;
            same = same && bits (still.knifeNow, full.knifeNow) && bits (still.glassNow, full.glassNow)
                && bits (still.knifeBlades, full.knifeBlades) && bits (still.glassBlades, full.glassBlades)
                && bits (still.keepFilters, full.keepFilters) && bits (still.sparksFilters, full.sparksFilters)
                && bits (still.pressEnv, full.pressEnv) && bits (still.dryMix, full.dryMix) && bits (still.crushHeld, full.crushHeld)
                && bits (std::array { still.engineMorph, still.pressGain, still.inPower, still.wetPower, still.matchGain,
                                      still.strikeFlash, still.followEnv, still.chopGain, still.kickOctaves, still.kickBite,
                                      still.freeze, still.crushCount },
                         std::array { full.engineMorph, full.pressGain, full.inPower, full.wetPower, full.matchGain, full.strikeFlash,
                                      full.followEnv, full.chopGain, full.kickOctaves, full.kickBite, full.freeze, full.crushCount })
                && bits (still.strikeTime, full.strikeTime) && bits (still.lowCutState, full.lowCutState)
                && bits (still.highCutState, full.highCutState) && bits (still.dcIn, full.dcIn) && bits (still.dcOut, full.dcOut);
            for (int ch = 0; ch < c.channels; ++ch)
                same = same && std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * static_cast<size_t> (c.chunk)) == 0;
            if (! same)
                firstDiff = chunks;
        }
        EXPECT_EQ (firstDiff, -1) << "first chunk that differs";
        if (c.still)
            EXPECT_GT (stillChunks, chunks / 10);
        else
            EXPECT_EQ (stillChunks, 0);
        std::cout << c.name << ": " << stillChunks << " still chunks of " << chunks << "\n";
    }
}
