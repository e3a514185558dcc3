// A block works only on what changed since the last one: moved knobs, the
// LFOs' rows, the ferry's moving rows. These tests hold that to the block
// that works everything out again (forgetBlockMemory before every block), and
// check that every way a parameter can move reaches the next block.

#include "ZelvoMordavelProcessor.h"
#include "ProcessorTestSupport.h"

#include "JuceEnvironment.h"
#include "Lfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

using namespace zelvo::mordavel;

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    constexpr double kRate = 48000.0;

    // A host at a steady 128 BPM that sends no time signature. Its beat moves only when the test
    // adds to ppq.
    struct Head : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (128.0);
            info.setIsPlaying (playing);
            info.setPpqPosition (ppq);
            return info;
        }

        bool playing = true;
        double ppq = 0.0;
    };

    // Compares the bytes because == would get two cases wrong here: it takes 0.0 and -0.0 as
    // equal, and a NaN as different from itself.
    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof a) == 0;
    }

    void setPreset (ZelvoMordavelProcessor& p, int index)
    {
        // Moves each row through setPlain, as a user would turn the knobs, so a preset reaches the
        // processor as kNumParams separate parameter changes.
        const auto& values = getFactoryPresets()[(size_t) index].values;
        for (int i = 0; i < kNumParams; ++i)
            setPlain (p, i, values[(size_t) i]);
    }

    ZelvoMordavelProcessor::Shores shoresOf (std::initializer_list<int> presets)
    {
        ZelvoMordavelProcessor::Shores shores;
        // Slot 0 keeps its default and the presets fill the slots from 1 on, so the list must fit
        // into what is left.
        size_t slot = 1;
        for (int preset : presets)
            shores[slot++] = ZelvoMordavelProcessor::Shore { "S", getFactoryPresets()[(size_t) preset].values };
        return shores;
    }

    /** What a scenario does to a processor: once before the first block, and
        before block b (at sample position `at`, so every block size meets the
        same changes). */
    struct Scenario
    {
        const char* name;
        std::function<void (ZelvoMordavelProcessor&)> setUp;
        // Called once for each of the two processors, with that processor's own random generator,
        // MIDI buffer and head. It may depend only on its arguments: state shared between the two
        // calls would make the processors differ. Null means that nothing changes during the run.
        std::function<void (ZelvoMordavelProcessor&, long tick, juce::Random&, juce::MidiBuffer&, Head&)> change;
    };

    void lfosOn (ZelvoMordavelProcessor& p)
    {
        // Two LFOs on EDGE add up; the third moves SHIFT, an integer row.
        for (int k = 0; k < kNumLfos; ++k)
        {
            const int base = param::lfoBase (k);
            setPlain (p, base, 1.0f);
            setPlain (p, base + 1, (float) (k == 2 ? LfoWave::random : LfoWave::sine));
            // The rates come out as 3, 2 and 1, so the LFOs do not run in step. The first two
            // share a target with depths 0.7 and -0.5, which exercises a sum of opposite signs.
            setPlain (p, base + 2, (float) (3 - k));
            setPlain (p, base + 3, k == 2 ? 11.0f : 0.0f);
            setPlain (p, base + 4, k == 1 ? -0.5f : 0.7f);
        }
    }

    void vaivenOn (ZelvoMordavelProcessor& p, bool tide, bool pad)
    {
        // The preset writes every row, the vaiven and LFO rows included, so it has to come first.
        // Called later it would overwrite the switches set below.
        setPreset (p, 20);
        p.putShores (shoresOf ({ 150, 77, 5 }));
        setPlain (p, param::vaivenOn, 1.0f);
        setPlain (p, param::vaivenRoute, 2.0f);
        setPlain (p, param::vaivenTide, tide ? 1.0f : 0.0f);
        setPlain (p, param::vaivenTideRate, 0.0f);
        setPlain (p, param::vaivenTideShape, pad ? 3.0f : 0.0f);
        setPlain (p, param::vaivenPad, pad ? 1.0f : 0.0f);
        setPlain (p, param::vaivenCrossing, 1.0f);
        setPlain (p, param::lfo1On, 1.0f);
        setPlain (p, param::lfo1Rate, 4.0f);
        setPlain (p, param::lfo1Depth, 0.4f);
    }

    const Scenario kScenarios[] = {
        { "defaults", [] (ZelvoMordavelProcessor&) {}, nullptr },
        { "lfos, host stopping and depth moving",
          [] (ZelvoMordavelProcessor& p) { setPreset (p, 37); lfosOn (p); },
          [] (ZelvoMordavelProcessor& p, long tick, juce::Random& random, juce::MidiBuffer&, Head& head) {
              // The host stands still from tick 10 to tick 15. The depth still changes at ticks 12
              // and 15, so a block must notice a moved knob even while the clock and the LFO waves
              // do not move.
              head.playing = tick < 10 || tick >= 16;
              if (tick % 3 == 0)
                  setPlain (p, param::lfo2Depth, 2.0f * random.nextFloat() - 1.0f);
          } },
        { "vaiven tide on a route of four, lanes moving",
          [] (ZelvoMordavelProcessor& p) { vaivenOn (p, true, false); },
          [] (ZelvoMordavelProcessor& p, long tick, juce::Random& random, juce::MidiBuffer&, Head&) {
              // The step follows the tick, so each change lands on a different one: tick 15 writes
              // step 15 and tick 20 writes step 4. The values lie between 100 and 8100.
              if (tick % 5 == 0)
                  setPlain (p, laneStep (Lane::edge, (int) tick % 16), 100.0f + 8000.0f * random.nextFloat());
              if (tick == 12)
                  setPlain (p, param::vaivenTideShape, 2.0f);
          } },
        { "vaiven tide on the pad, the knob point moving",
          [] (ZelvoMordavelProcessor& p) { vaivenOn (p, true, true); },
          [] (ZelvoMordavelProcessor& p, long tick, juce::Random& random, juce::MidiBuffer&, Head&) {
              if (tick % 4 == 0)
              {
                  setPlain (p, param::vaivenPadX, random.nextFloat());
                  setPlain (p, param::vaivenPadY, random.nextFloat());
              }
          } },
        { "vaiven crossings, shores put, switched off and on",
          [] (ZelvoMordavelProcessor& p) { vaivenOn (p, false, false); },
          [] (ZelvoMordavelProcessor& p, long tick, juce::Random& random, juce::MidiBuffer&, Head&) {
              if (tick % 3 == 0)
                  setPlain (p, param::vaivenPos, random.nextFloat());
              // One shore fewer than at the start, so the slot that held the third preset goes
              // back to its default and must not be remembered.
              if (tick == 8)
                  p.putShores (shoresOf ({ 150, 99 }));
              // Off at tick 10 and on again at tick 14. The position knob also moves at tick 12,
              // so switching on must pick up a change made while the vaiven was off.
              if (tick == 10 || tick == 14)
                  setPlain (p, param::vaivenOn, tick == 14 ? 1.0f : 0.0f);
              if (tick == 18)
                  setPlain (p, param::vaivenPad, 1.0f);
              if (tick >= 18)
                  setPlain (p, param::vaivenPadX, random.nextFloat());
              if (tick == 22)
                  setPlain (p, param::vaivenCrossing, 0.0f);
          } },
        { "automation of any row and a learned controller",
          [] (ZelvoMordavelProcessor& p) { setPreset (p, 99); p.midiMap->startLearn (param::edge); },
          [] (ZelvoMordavelProcessor& p, long tick, juce::Random& random, juce::MidiBuffer& midi, Head&) {
              for (int k = 0; k < 4; ++k)
              {
                  // Any row may come up, switches and choices among them, so modules can go on and
                  // off in the middle of a run. The value always lies between the row's own
                  // limits.
                  const int row = random.nextInt (kNumParams);
                  const auto& info = getParamSpec (row);
                  setPlain (p, row, info.min + (info.max - info.min) * random.nextFloat());
              }
              // The first controller event to arrive is the one learned for EDGE, and later ones
              // move it. The values jump about: tick 9 sends 117 and tick 10 sends 130 % 128 = 2.
              midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, (int) (tick * 13 % 128)), 0);
          } },
    };

    struct Rig
    {
        Rig()
        {
            p.setPlayHead (&head);
            p.prepareToPlay (kRate, 512);
        }

        ZelvoMordavelProcessor p;
        Head head;
        // The fixed seed gives both rigs the same sequence, so their scenarios draw the same rows
        // and values.
        juce::Random random { 77 };
    };

    /** Everything a block plays and leaves for the editor, compared bit by bit. */
    void expectSame (Rig& fast, Rig& full, const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b,
                     const std::string& where)
    {
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_TRUE (sameBits (a.getSample (ch, i), b.getSample (ch, i))) << where << " sample " << i;

        auto& p = fast.p;
        auto& q = full.p;
        // The inner value sets and blends are compared along with the published ones, so a stale
        // row is found even in a block where it cannot be heard.
        for (size_t i = 0; i < (size_t) kNumParams; ++i)
        {
            ASSERT_TRUE (sameBits (p.values[i], q.values[i])) << where << " values row " << i;
            ASSERT_TRUE (sameBits (p.liveValues[i].load(), q.liveValues[i].load())) << where << " live row " << i;
            ASSERT_TRUE (sameBits (p.valuesB[i], q.valuesB[i])) << where << " set B row " << i;
            ASSERT_TRUE (sameBits (p.blendA[i], q.blendA[i]) && sameBits (p.blendB[i], q.blendB[i])) << where << " blend row " << i;
        }
        for (size_t k = 0; k < (size_t) kNumLfos; ++k)
            ASSERT_TRUE (sameBits (p.lfoOutputs[k].load(), q.lfoOutputs[k].load())) << where;
        ASSERT_TRUE (sameBits (p.ferry.posOut.load(), q.ferry.posOut.load())) << where;
        ASSERT_TRUE (sameBits (p.ferry.xyOut[0].load(), q.ferry.xyOut[0].load())) << where;
        ASSERT_TRUE (sameBits (p.ferry.xyOut[1].load(), q.ferry.xyOut[1].load())) << where;
        ASSERT_TRUE (sameBits (p.lastCrossfade, q.lastCrossfade)) << where;
        ASSERT_EQ (p.bInSync, q.bInSync) << where;
    }
} // namespace

TEST (BlockMemory, PlaysAndPublishesAsTheBlockThatWorksOutEverything)
{
    // Fixed sizes, and a mix with an empty block and one longer than prepared
    // (one engine for that block).
    const std::vector<std::vector<int>> sizes { { 32 }, { 100 }, { 512 }, { 32, 7, 0, 512, 1, 700, 64, 65 } };

    for (const auto& scenario : kScenarios)
    {
        for (const auto& pattern : sizes)
        {
            // New processors for each scenario and size pattern, so nothing remembered from one
            // run can hide a mistake in the next.
            Rig fast, full;
            scenario.setUp (fast.p);
            scenario.setUp (full.p);

            juce::AudioBuffer<float> a (2, 1024), b (2, 1024);
            long sample = 0;
            // Two seconds of audio. 96000 / 4096 is about 23.4, so the latest change in the
            // scenarios, at tick 22, falls within the run.
            for (int block = 0; sample < 48000 * 2; ++block)
            {
                const int n = pattern[(size_t) block % pattern.size()];
                // These buffers own no samples; they are views of the first n samples of a and b.
                // The storage of 1024 covers the longest block, 700, and n may be 0.
                juce::AudioBuffer<float> ioA (a.getArrayOfWritePointers(), 2, 0, n), ioB (b.getArrayOfWritePointers(), 2, 0, n);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        // Time is counted from the start of the run, not of the block, so the
                        // input is the same whatever the block size and has no jumps at block
                        // edges.
                        const auto t = (double) (sample + i);
                        const auto x = (float) (0.3 * std::sin (t * (0.013 + 0.002 * ch)) + 0.1 * std::sin (t * 1.3 + ch));
                        ioA.setSample (ch, i, x);
                        ioB.setSample (ch, i, x);
                    }

                juce::MidiBuffer midiA, midiB;
                const long tick = sample / 4096;
                if (scenario.change != nullptr && block > 0 && tick != (sample - n) / 4096)
                {
                    scenario.change (fast.p, tick, fast.random, midiA, fast.head);
                    scenario.change (full.p, tick, full.random, midiB, full.head);
                }

                // Needed before every block, not just the first, because each block fills the
                // memory again.
                full.p.forgetBlockMemory();
                fast.p.processBlock (ioA, midiA);
                full.p.processBlock (ioB, midiB);
                expectSame (fast, full, ioA, ioB, std::string (scenario.name) + ", block " + std::to_string (block));
                // A failed ASSERT inside expectSame leaves only that function. Without this check
                // the loop would go on and report the blocks after the first difference as well.
                if (testing::Test::HasFatalFailure())
                    return;

                sample += n;
                // The assignment runs from right to left: full's beat is advanced and the result
                // copied to fast, so both heads hold exactly the same number. A block of 512 adds
                // about 0.02276 beats.
                fast.head.ppq = full.head.ppq += n * 128.0 / 60.0 / kRate;
            }
        }
    }
}

TEST (BlockMemory, EveryWayAParameterMovesReachesTheNextBlock)
{
    Rig run;
    auto& p = run.p;
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;

    // Plays one silent block and checks the whole path: the block's copy of the knobs equals the
    // host's values, and the values in use equal that copy. The second part holds only while
    // neither an LFO nor the ferry moves a row.
    const auto block = [&] {
        buffer.clear();
        midi.clear();
        p.processBlock (buffer, midi);
        for (size_t i = 0; i < (size_t) kNumParams; ++i)
        {
            ASSERT_TRUE (sameBits (p.knobs[i], p.rawValues[i]->load())) << "row " << i;
            ASSERT_TRUE (sameBits (p.values[i], p.knobs[i])) << "row " << i;
        }
    };
    // The first block fills the memory, so what follows has to be noticed as a change.
    block();

    // A host that sets the value and then tells the listeners, as the plug-in wrappers do.
    auto* edge = p.params[param::edge];
    edge->setValue (0.8f);
    edge->sendValueChangedMessageToListeners (0.8f);
    block();
    EXPECT_NEAR (p.values[param::edge], edge->convertFrom0to1 (0.8f), 1e-3f);

    // The editor's way.
    setPlain (p, param::bite, 0.25f);
    block();
    EXPECT_FLOAT_EQ (p.values[param::bite], 0.25f);

    // A restored state moves every row it holds.
    ZelvoMordavelProcessor other;
    // This processor never plays a block. It only supplies the saved state and, afterwards, the
    // values to compare with.
    setPreset (other, 120);
    juce::MemoryBlock state;
    other.getStateInformation (state);
    p.setStateInformation (state.getData(), (int) state.getSize());
    block();
    for (size_t i = 0; i < (size_t) kNumParams; ++i)
        ASSERT_TRUE (sameBits (p.values[i], other.rawValues[i]->load())) << "row " << i;

    // A learned controller moves its row on the audio thread, heard from the next block.
    p.midiMap->startLearn (param::width);
    // The event with value 10 is spent on learning controller 30. The next one, with 127, is the
    // first that should drive WIDTH to its maximum.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 30, 10), 0);
    p.processBlock (buffer, midi);
    midi.clear();
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 30, 127), 0);
    const float before = p.values[param::width];
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.values[param::width], before) << "not in the block that moved it";
    // The helper empties the MIDI buffer before it plays, so the new width can only come from the
    // event in the block before.
    block();
    EXPECT_FLOAT_EQ (p.values[param::width], getParamSpec (param::width).max);
}

TEST (BlockMemory, RowsMovedOnAnotherThreadAreNeverLost)
{
    Rig run;
    auto& p = run.p;
    std::atomic<bool> moving { true };

    // Plays the part of a host that automates from its own thread, moving random rows as fast as
    // it can while the blocks run.
    std::thread host ([&] {
        juce::Random random (5);
        while (moving.load())
        {
            const int row = random.nextInt (kNumParams);
            p.params[(size_t) row]->setValueNotifyingHost (random.nextFloat());
        }
    });

    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    for (int b = 0; b < 3000; ++b)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }
    moving.store (false);
    // The thread must have ended before the last block. A row moved after that block would differ
    // in the comparison below without having been lost.
    host.join();

    // Every mark set after its value was stored: one more block reads them all.
    p.processBlock (buffer, midi);
    // Compares the knobs and not the values in use, because the random rows may have switched on
    // LFOs or the ferry, which rightly move values away from their knobs.
    for (size_t i = 0; i < (size_t) kNumParams; ++i)
        EXPECT_TRUE (sameBits (p.knobs[i], p.rawValues[i]->load())) << "row " << i;
}

TEST (BlockMemory, ConversionsEqualTheHostParameters)
{
    ZelvoMordavelProcessor p;
    const float nan = std::numeric_limits<float>::quiet_NaN();

    for (int row = 0; row < kNumParams; ++row)
    {
        const auto* param = p.params[(size_t) row];
        const auto& info = getParamSpec (row);
        // x runs from -0.02 to 1.02 in steps of 0.001, a little past both ends, so the handling of
        // input outside the range is compared too.
        for (int k = -20; k <= 1020; ++k)
        {
            const float x = (float) k / 1000.0f;
            ASSERT_TRUE (sameBits (p.plainOf (row, x), param->convertFrom0to1 (x))) << info.id << " at " << x;
            const float plain = info.min + (info.max - info.min) * x;
            ASSERT_TRUE (sameBits (p.normalisedOf (row, plain), param->convertTo0to1 (plain))) << info.id << " at " << plain;
        }
        // Special cases for the arithmetic: negative zero, a tiny number, the last float below 1,
        // a value far outside and NaN. For NaN it is enough that both results are NaN, since their
        // bits may differ.
        for (float x : { -0.0f, 1.0e-30f, 0.99999994f, 2.0f, nan })
            ASSERT_TRUE (sameBits (p.plainOf (row, x), param->convertFrom0to1 (x)) || (std::isnan (x) && std::isnan (p.plainOf (row, x))))
                << info.id << " at " << x;
    }
}

TEST (BlockMemory, AnLfoCountedInBarsFollowsANewTimeSignature)
{
    // Nothing but the host's bar changes, so only the bar can make the LFOs
    // work out their cycles again.
    struct BarHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (true);
            info.setPpqPosition (ppq);
            info.setTimeSignature (TimeSignature { numerator, 4 });
            return info;
        }

        int numerator = 4;
        double ppq = 0.0;
    };

    BarHead headFast, headFull;
    ZelvoMordavelProcessor fast, full;
    fast.setPlayHead (&headFast);
    full.setPlayHead (&headFull);
    // Both processors get the same settings; later only full is told to forget before each block.
    for (auto* p : { &fast, &full })
    {
        p->prepareToPlay (kRate, 512);
        setPlain (*p, param::lfo1On, 1.0f);
        setPlain (*p, param::lfo1Wave, (float) LfoWave::saw);
        setPlain (*p, param::lfo1Rate, 7.0f); // one bar
        setPlain (*p, param::lfo1Depth, 0.5f);
    }

    juce::AudioBuffer<float> a (2, 32), b (2, 32);
    juce::MidiBuffer midi;
    for (int block = 0; block < 200; ++block)
    {
        // At block 100 the beat is 100 × 32 × 2 / 48000 = 0.1333. The phase of a one-bar cycle
        // moves from 0.0333 to 0.0444 when the bar shrinks from 4 beats to 3, so a remembered bar
        // length would show at once.
        headFast.numerator = headFull.numerator = block < 100 ? 4 : 3;
        a.clear();
        b.clear();
        full.forgetBlockMemory();
        fast.processBlock (a, midi);
        full.processBlock (b, midi);
        ASSERT_TRUE (sameBits (fast.lfoOutputs[0].load(), full.lfoOutputs[0].load())) << "block " << block;
        ASSERT_TRUE (sameBits (fast.values[param::edge], full.values[param::edge])) << "block " << block;
        headFast.ppq = headFull.ppq += 32 * 2.0 / kRate;
    }
}
