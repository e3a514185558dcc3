/*
 * Sends whole blocks through processBlock and checks what they leave behind: the audio, the beat
 * clock, the LFO outputs and live values, the MIDI buffer, the time stamp, the allocation count
 * and the CPU's control bits. The fixture prepares a stereo processor at 48 kHz and gives it a
 * play head that reports whatever the test last wrote into its fields; it does not advance by
 * itself. Parameters are set before a block and results are read from the processor's members
 * after it. Tests that depend on the wrapper type build their own processor, because that type is
 * fixed at construction.
 */
#include "ZelvoMordavelProcessor.h"
#include "ProcessorTestSupport.h"

#include "AllocationCounter.h"
#include "JuceEnvironment.h"
#include "Lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#if defined(__x86_64__) || defined(__i386__)
 #include <xmmintrin.h>
#endif

using namespace zelvo::mordavel;

namespace
{
    // GoogleTest takes ownership of the environment, so nothing here deletes it. The variable
    // exists so that its initialiser registers the environment before the tests run.
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    constexpr double kRate = 48000.0;

    struct TestPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (bpm);
            info.setIsPlaying (playing);
            info.setPpqPosition (ppq);
            // A negative numerator leaves the time signature out of the position altogether. Zero
            // is still passed on, because the processor has to cope with it.
            if (numerator >= 0)
                info.setTimeSignature (TimeSignature { numerator, 8 });
            return info;
        }

        bool playing = true;
        double bpm = 120.0;
        double ppq = 0.0;
        int numerator = -1;
    };

    /** LFO k on, with a wave, rate, target row and depth. */
    void setLfo (ZelvoMordavelProcessor& p, int k, LfoWave wave, int rate, int targetChoice, float depth)
    {
        // The five parameters of an LFO lie in consecutive rows from its base, in the order on,
        // wave, rate, target, depth.
        const int base = param::lfoBase (k);
        setPlain (p, base, 1.0f);
        setPlain (p, base + 1, (float) wave);
        setPlain (p, base + 2, (float) rate);
        setPlain (p, base + 3, (float) targetChoice);
        setPlain (p, base + 4, depth);
    }

    // Searches the target table for a parameter and returns the row, which is the number an LFO's
    // target parameter takes. The result is -1 if the parameter is not a target.
    int targetChoiceOf (int index)
    {
        for (int t = 0; t < kNumLfoTargets; ++t)
            if (kLfoTargets[(size_t) t].index == index)
                return t;
        return -1;
    }

    class AudioBlock : public testing::Test
    {
    protected:
        void SetUp() override
        {
            p = std::make_unique<ZelvoMordavelProcessor>();
            p->setPlayHead (&head);
            p->prepareToPlay (kRate, 512);
        }

        // Plays one block of a quiet sine on both channels and throws the audio away. Tests that
        // use it look at the processor's state instead.
        void run (int samples, float level = 0.1f)
        {
            juce::AudioBuffer<float> buffer (2, samples);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < samples; ++i)
                    buffer.setSample (ch, i, level * std::sin (0.05f * (float) i));
            juce::MidiBuffer midi;
            p->processBlock (buffer, midi);
        }

        // Declared before p because the processor is given its address: members are destroyed in
        // reverse order, so the head outlives the processor.
        TestPlayHead head;
        std::unique_ptr<ZelvoMordavelProcessor> p;
    };
} // namespace

TEST_F (AudioBlock, LfoReadsTheClockAtTheStartOfEachChunkOfAtMost64)
{
    // RAMP over 1/32 (0.125 beats): the output tells the beat its chunk began at.
    setLfo (*p, 0, LfoWave::ramp, 0, targetChoiceOf (param::edge), 0.0f);
    head.ppq = 0.0;
    run (200);

    // The last chunk of 200 samples starts at sample 192.
    const double beat = 192.0 * 120.0 / 60.0 / kRate;
    // 192 samples last 0.004 s, which is 0.008 beats or 0.064 of a cycle. Reading at the block's
    // start would give phase 0, and reading at its end about 0.0667, both outside the tolerance.
    EXPECT_NEAR (p->lfoOutputs[0].load(), lfoValue ((int) LfoWave::ramp, beat / 0.125, lfoSeed (0)), 1e-5f);
}

TEST_F (AudioBlock, HostClockDrivesTheLfosAndFreezesWhenStopped)
{
    // With depth 0 the target is not moved, while lfoOutputs still carries the wave at full size.
    setLfo (*p, 0, LfoWave::ramp, 5, targetChoiceOf (param::edge), 0.0f); // one beat per cycle
    head.ppq = 8.25;
    run (64);
    EXPECT_NEAR (p->lfoOutputs[0].load(), lfoValue ((int) LfoWave::ramp, 8.25, lfoSeed (0)), 1e-5f);
    // 64 samples are about 0.002667 beats. The clock therefore stands at the end of the block,
    // 8.252667, although the LFO output was taken at its start, 8.25.
    EXPECT_NEAR (p->beatClock, 8.25 + 64.0 * 120.0 / 60.0 / kRate, 1e-9);

    // Stopped, the clock stays where the last block left it, and so do the LFOs.
    head.playing = false;
    // The head goes on reporting 8.25, so the check against this saved clock also shows that a
    // stopped host's position is not taken over.
    const double clock = p->beatClock;
    run (512);
    const float frozen = p->lfoOutputs[0].load();
    EXPECT_NEAR (frozen, lfoValue ((int) LfoWave::ramp, clock, lfoSeed (0)), 1e-5f);
    run (512);
    EXPECT_EQ (p->beatClock, clock);
    EXPECT_EQ (p->lfoOutputs[0].load(), frozen);
}

TEST_F (AudioBlock, TwoLfosOnOneTargetAddUp)
{
    // SQUARE at the start of its cycle is +1; two at depth 1 add +1 normalised.
    setLfo (*p, 0, LfoWave::square, 5, targetChoiceOf (param::edge), 1.0f);
    setLfo (*p, 1, LfoWave::square, 5, targetChoiceOf (param::edge), 1.0f);
    head.ppq = 0.0;
    run (64);
    // Any knob position plus 1 reaches or passes the end of the normalised range, so the live
    // value is held at the top of EDGE, 12000.
    EXPECT_FLOAT_EQ (p->liveValues[param::edge].load(), 12000.0f);

    // The knob itself is untouched.
    EXPECT_NEAR (p->rawValues[param::edge]->load(), 1800.0f, 0.01f);
}

TEST_F (AudioBlock, LfoOnAnIntegerTargetGivesWholeNumbers)
{
    setLfo (*p, 0, LfoWave::sine, 0, targetChoiceOf (param::shift), 0.77f);
    for (int block = 0; block < 40; ++block)
    {
        // Forty blocks 0.01 beats apart span more than three cycles of the 0.125 beat sine, so
        // both its peaks and its slopes are tried. The odd depth makes the sum fall between whole
        // numbers before rounding.
        head.ppq = block * 0.01;
        run (64);
        const float shift = p->liveValues[param::shift].load();
        ASSERT_EQ (shift, std::round (shift));
        ASSERT_GE (shift, 0.0f);
        ASSERT_LE (shift, 63.0f);
    }
}

TEST_F (AudioBlock, LfoOutputsMoveEvenForAnLfoThatIsOff)
{
    setLfo (*p, 1, LfoWave::ramp, 5, targetChoiceOf (param::bite), 0.5f);
    head.ppq = 0.3;
    run (64);
    // LFO 0 was left off at its defaults, which the expected value spells out: wave 0, rate 8 and,
    // as the head sends no time signature, a bar of 4 beats.
    EXPECT_NEAR (p->lfoOutputs[0].load(), lfoValue (0, 0.3 / getLfoRateBeats (8, 4), lfoSeed (0)), 1e-5f);
}

TEST_F (AudioBlock, BarRatesFollowTheTimeSignature)
{
    // The numerator gives the beats in a bar and 0 is raised to 1; -1 makes the head send no
    // signature, which counts as 4. At beat 0.5 the expected phases are about 0.071, 0.5, 0.5 and
    // 0.125.
    const struct { int numerator; double barBeats; } cases[] = { { 7, 7.0 }, { 1, 1.0 }, { 0, 1.0 }, { -1, 4.0 } };
    for (const auto& c : cases)
    {
        head.numerator = c.numerator;
        setLfo (*p, 0, LfoWave::ramp, 7, targetChoiceOf (param::edge), 0.0f); // 1 BAR
        head.ppq = 0.5;
        run (64);
        EXPECT_NEAR (p->lfoOutputs[0].load(), lfoValue ((int) LfoWave::ramp, 0.5 / c.barBeats, lfoSeed (0)), 1e-5f)
            << c.numerator;
    }
}

TEST_F (AudioBlock, NonFiniteInputIsZeroedAndInputSeenNeedsMoreThanATenThousandth)
{
    juce::AudioBuffer<float> buffer (2, 128);
    buffer.clear();
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 20, std::numeric_limits<float>::infinity());
    // This sits exactly on the threshold and must not count as input; neither may the NaN and the
    // infinity in the same block. The later -0.00011 must count, so the test is on the size of the
    // sample, not its sign.
    buffer.setSample (0, 30, 0.0001f);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    EXPECT_FALSE (p->inputSeen.load());

    buffer.clear();
    buffer.setSample (1, 3, -0.00011f);
    p->processBlock (buffer, midi);
    EXPECT_TRUE (p->inputSeen.load());

    // Once set, the flag stays set through a silent block.
    buffer.clear();
    p->processBlock (buffer, midi);
    EXPECT_TRUE (p->inputSeen.load());
}

// The engine never sees the bad sample: the block plays exactly as if the
// host had sent silence there, on either channel and in a block's tail.
TEST_F (AudioBlock, ABadInputSamplePlaysAsSilence)
{
    // The second processor is prepared like p and gets the same blocks in the same order, so the
    // two may be compared exactly and carry their state from case to case.
    auto q = std::make_unique<ZelvoMordavelProcessor>();
    q->setPlayHead (&head);
    q->prepareToPlay (kRate, 512);

    // Position 36 is the last sample of a block with an odd length, and position 100 lies in the
    // second chunk of 64.
    const struct { int channel, at, length; float bad; } cases[] = {
        { 0, 0, 64, std::numeric_limits<float>::quiet_NaN() },
        { 1, 40, 64, std::numeric_limits<float>::infinity() },
        { 1, 36, 37, -std::numeric_limits<float>::infinity() },
        { 0, 100, 130, -std::numeric_limits<float>::quiet_NaN() },
    };
    juce::MidiBuffer midi;
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> a (2, c.length), b (2, c.length);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.length; ++i)
                a.setSample (ch, i, 0.3f * std::sin (0.07f * (float) (i + 9 * ch)));
        // The silence is written before the copy, so that a and b differ in this one sample and
        // nowhere else.
        a.setSample (c.channel, c.at, 0.0f);
        b.makeCopyOf (a);
        b.setSample (c.channel, c.at, c.bad);

        p->processBlock (a, midi);
        q->processBlock (b, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.length; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << c.channel << " " << c.at << " sample " << ch << "/" << i;
    }
}

TEST_F (AudioBlock, OutputsBeyondTheInputsAreCleared)
{
    juce::AudioBuffer<float> buffer (4, 64);
    // The extra channels go in at 0.7, so they can only read zero afterwards if the block cleared
    // them.
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, 0.7f);
    juce::MidiBuffer midi;
    p->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (2, 0, 64), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (3, 0, 64), 0.0f);
}

TEST_F (AudioBlock, MidiIsConsumedAndNothingIsPublishedStale)
{
    // A block without samples must still empty the MIDI buffer and stamp the clock.
    juce::AudioBuffer<float> buffer (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
    p->lastProcessMs.store (0);
    p->processBlock (buffer, midi);
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_NE (p->lastProcessMs.load(), 0u);
}

// The editor's "is audio running" stamp is read from the clock once per
// 10 ms of audio: small blocks still set it within that much audio.
TEST_F (AudioBlock, SmallBlocksStampTheClockEveryTenMilliseconds)
{
    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    for (int round = 0; round < 3; ++round)
    {
        p->lastProcessMs.store (0);
        int blocks = 0;
        // Zero stands for "not stamped yet". The limit of 100 ends the loop if no stamp ever
        // comes, and the check below then fails.
        while (p->lastProcessMs.load() == 0 && blocks < 100)
        {
            buffer.clear();
            p->processBlock (buffer, midi);
            ++blocks;
        }
        // 480 / 32 = 15 blocks at the most.
        EXPECT_LE (blocks, 15) << "round " << round; // 480 samples at 48 kHz
    }
}

TEST_F (AudioBlock, ZeroSampleRateFallsBackTo48k)
{
    p->setRateAndBufferSizeDetails (0.0, 64);
    p->prepareToPlay (0.0, 64);
    setLfo (*p, 0, LfoWave::ramp, 5, targetChoiceOf (param::edge), 0.0f);
    head.ppq = 1.0;
    run (256);
    EXPECT_TRUE (std::isfinite (p->beatClock));
    // At the fallback rate 256 samples are 0.010667 beats, so the clock ends at 1.010667. Working
    // with a rate of 0 would have divided by zero. The block is also four times as long as the 64
    // samples prepared for.
    EXPECT_NEAR (p->beatClock, 1.0 + 256.0 * 120.0 / 60.0 / 48000.0, 1e-9);
}

TEST (AudioBlockStandalone, TempoParameterDrivesTheOwnClock)
{
    // JUCE reads this setting in the AudioProcessor constructor. It has to be set before p is
    // built and put back straight after, or later processors would count as standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    ZelvoMordavelProcessor p;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    ASSERT_EQ (p.wrapperType, juce::AudioProcessor::wrapperType_Standalone);

    p.prepareToPlay (kRate, 512);
    setPlain (p, param::tempo, 110.0f);
    setPlain (p, param::lfo1On, 1.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        for (int i = 0; i < 512; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.3f * std::sin (0.02f * (float) (i + block * 512)));
        p.processBlock (buffer, midi);
    }

    // The own clock runs on sound at the TEMPO parameter, and the LFO clock follows it.
    EXPECT_TRUE (p.engineA.running);
    // The stored value is read back because a trip through the normalised range can leave it
    // slightly off 110, and the next check allows only 1e-9. Four blocks of 512 samples come to
    // about 0.0782 beats.
    const double tempo = p.rawValues[param::tempo]->load();
    EXPECT_NEAR (tempo, 110.0, 1e-3);
    EXPECT_NEAR (p.engineA.beatPosition, 4 * 512 * tempo / 60.0 / kRate, 1e-9);
    EXPECT_EQ (p.beatClock, p.engineA.beatPosition);
}

TEST_F (AudioBlock, ProcessBlockAllocatesNothing)
{
    // Every module, the LFOs and MIDI in the buffer: the audio thread's worst case.
    for (int i : { param::followOn, param::fineOn, param::voiceOn, param::pedalOn, param::sparksOn, param::strikeOn })
        setPlain (*p, i, 1.0f);
    setLfo (*p, 0, LfoWave::drift, 3, targetChoiceOf (param::edge), 0.8f);
    setLfo (*p, 1, LfoWave::random, 2, targetChoiceOf (param::shift), 0.8f);
    setLfo (*p, 2, LfoWave::sine, 1, targetChoiceOf (param::width), 0.8f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    // Anything that is allocated once, on the first block, is out of the way before counting
    // begins.
    run (512); // warm up

    long allocations = 0;
    for (int block = 0; block < 50; ++block)
    {
        for (int i = 0; i < 512; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, 0.5f * std::sin (0.03f * (float) i));
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), 3);
        midi.addEvent (juce::MidiMessage::programChange (1, 4), 100);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 200);
        head.ppq += 512.0 * 2.0 / kRate;

        // Counting starts only after the audio and MIDI have been filled in, so the test's own
        // work is not charged to processBlock.
        ScopedAllocationCount counter;
        p->processBlock (buffer, midi);
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0);
}

// JUCE's LV2 wrapper hands over the host's position only in blocks where the
// host sent one, and some hosts send the sample but not the beat. The clock
// must go on between positions and find the beat from the sample; in other
// wrappers a block without a position still stands.
TEST (AudioBlockLv2, TheHostClockGoesOnBetweenPositionsAndFromTheSample)
{
    // Reports the same moment whenever it is asked: sample 192000, which is 4 seconds or beat 8.
    // With give off it returns no position at all, and with withBeat off it leaves the beat to be
    // worked out from the sample.
    struct SparseHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! give)
                return {};
            PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (true);
            if (withBeat)
                info.setPpqPosition (8.0);
            info.setTimeInSamples ((juce::int64) (kRate * 4.0)); // beat 8 at 120 BPM
            return info;
        }
        bool give = true, withBeat = true;
    };

    constexpr int block = 480; // a fifth of a beat at 120 BPM
    // 480 / 48000 × 2 = 0.02 beats for each block.
    const double blockBeats = block / kRate * 2.0;
    struct Case { juce::AudioProcessor::WrapperType type; bool withBeat; bool carries; };
    const Case cases[] {
        { juce::AudioProcessor::wrapperType_LV2, true, true },
        { juce::AudioProcessor::wrapperType_LV2, false, true },
        { juce::AudioProcessor::wrapperType_VST3, true, false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.type);
        ZelvoMordavelProcessor p;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        SparseHead head;
        head.withBeat = c.withBeat;
        p.setPlayHead (&head);
        p.setRateAndBufferSizeDetails (kRate, block);
        p.prepareToPlay (kRate, block);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        buffer.clear();
        p.processBlock (buffer, midi);
        EXPECT_NEAR (p.beatClock, 8.0 + blockBeats, 1e-9) << c.type << " " << c.withBeat;

        head.give = false;
        for (int k = 0; k < 3; ++k)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        }
        // After one block with a position and three without, an LV2 clock has gone on to 8.08,
        // while the VST3 clock still stands at 8.02.
        EXPECT_NEAR (p.beatClock, 8.0 + (c.carries ? 4.0 : 1.0) * blockBeats, 1e-9) << c.type << " " << c.withBeat;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The block runs with denormals flushed (an input below the smallest normal
// float plays as silence) and hands the caller's control bits back as it
// found them (the sticky exception flags aside), whether the caller had
// flushed denormals already or not.
TEST_F (AudioBlock, DenormalsAreFlushedForTheBlockAndTheCallersFlagsComeBack)
{
    const unsigned original = _mm_getcsr();
    for (const unsigned flags : { 0u, 0x8040u })
    {
        // 0x8040 joins the two SSE control bits for denormals, flush-to-zero (0x8000) and
        // denormals-are-zero (0x0040). Both are cleared first and then set as the case asks,
        // whatever the test program started with.
        const unsigned caller = (original & ~0x8040u) | flags;
        _mm_setcsr (caller);
        juce::AudioBuffer<float> buffer (2, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, (i & 1) != 0 ? 1.0e-39f : -1.0e-39f);
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        const unsigned after = _mm_getcsr();
        // The original bits go back before the checks, so that the test framework and later tests
        // do not run under this case's settings.
        _mm_setcsr (original);
        // The low six bits are the sticky exception flags, which ordinary arithmetic may raise, so
        // they are masked out on both sides.
        EXPECT_EQ (after & ~0x3fu, caller & ~0x3fu) << "flags " << flags;
        EXPECT_EQ (buffer.getMagnitude (0, 512) + buffer.getMagnitude (1, 512), 0.0f) << "flags " << flags;
    }
}
#endif
