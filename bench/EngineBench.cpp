// Cost of the sound engine per stereo frame at 48 kHz in 512-sample blocks,
// cut into 64-sample chunks as the processor runs it, against a baseline of
// the framework's state-variable filter on the same signal; ten seconds of
// silence after music; the plain form of the sample loop beside the AVX2 one;
// and the processor's whole block at 512 and at 32 samples. Run a Release
// build:
//   build/bench/zelvo_bench
// After the table it prints each case as a ratio to the baseline; the ratios
// of silence to music and of 32-sample to 512-sample blocks come from cases
// run in turns, so that the machine's load moves both sides alike.

#include "Engine.h"
#include "FactoryPresets.h"
#include "Parameters.h"
#include "ZelvoMordavelProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace zelvo::mordavel;

namespace
{
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 512;
    constexpr int kChunk = 64;
    constexpr int kSignalBlocks = 188; // about two seconds, looped

    /** A loud stereo signal: two detuned saws, noise and a kick-like thump. */
    const juce::AudioBuffer<float>& signal()
    {
        static const juce::AudioBuffer<float> buffer = [] {
            juce::AudioBuffer<float> b (2, kBlock * kSignalBlocks);
            juce::Random random (99);
            double p0 = 0.0, p1 = 0.0;
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                p0 += 110.0 / kRate;
                p1 += 110.7 / kRate;
                const float thump = (i % 12000) < 2000 ? 0.6f * std::sin (static_cast<float> (i % 12000) * 0.01f) : 0.0f;
                const float n = 0.1f * (random.nextFloat() - 0.5f);
                b.setSample (0, i, 0.4f * static_cast<float> (2.0 * (p0 - std::floor (p0)) - 1.0) + n + thump);
                b.setSample (1, i, 0.4f * static_cast<float> (2.0 * (p1 - std::floor (p1)) - 1.0) - n + thump);
            }
            return b;
        }();
        return buffer;
    }

    /** Copies the next block of the signal into io. */
    struct Feed
    {
        int block = 0;

        void next (juce::AudioBuffer<float>& io)
        {
            const auto& s = signal();
            for (int ch = 0; ch < 2; ++ch)
                io.copyFrom (ch, 0, s, ch, block * kBlock, kBlock);
            block = (block + 1) % kSignalBlocks;
        }
    };

    /** GLASS SCREAM, FINE PARALLEL, every module on, the steps crossing
        between vowels and filter shapes, OUT high enough to clip. */
    ValueArray worstCase()
    {
        auto v = getDefaultValues();
        auto set = [&v] (int index, float value) { v[static_cast<size_t> (index)] = value; };
        set (param::engine, 1.0f);
        set (param::stone, 2.0f);
        set (param::bite, 0.9f);
        set (param::rate, 0.0f); // 1/64: a new step, and a new shape, every 1/16 beat
        set (param::glide, 1.0f); // shapes glide over the whole step
        set (param::fineOn, 1.0f);
        set (param::fineMode, 1.0f);
        for (int index : { param::followOn, param::voiceOn, param::pedalOn, param::sparksOn, param::strikeOn, param::match })
            set (index, 1.0f);
        set (param::jitter, 0.3f);
        set (param::chance, 0.9f);
        set (param::crush, 0.3f);
        set (param::spin, 0.6f);
        set (param::kick, 0.5f);
        set (param::press, 0.8f);
        set (param::width, 1.5f);
        set (param::output, 12.0f);
        for (int s = 0; s < kLaneSteps; ++s)
        {
            set (laneStep (Lane::shape, s), s % 2 == 0 ? static_cast<float> (5 + (s / 2) % 5) : static_cast<float> ((s / 2) % 5));
            set (laneStep (Lane::strikes, s), static_cast<float> (1 + s % 4));
        }
        return v;
    }

    Transport transportAt (double ppq)
    {
        Transport t;
        t.hostSync = true;
        t.playing = true;
        t.bpm = 128.0;
        t.ppqPosition = ppq;
        t.beatsPerBar = 4;
        return t;
    }

    /** One engine over a block, chunk by chunk, as the processor runs it. */
    void runBlock (Engine& engine, const ValueArray& values, juce::AudioBuffer<float>& io, double& ppq,
                   Engine::Path path = Engine::Path::automatic)
    {
        for (int offset = 0; offset < kBlock; offset += kChunk)
        {
            juce::AudioBuffer<float> chunk (io.getArrayOfWritePointers(), 2, offset, kChunk);
            engine.process (values, chunk, transportAt (ppq), path);
            ppq += kChunk * 128.0 / 60.0 / kRate;
        }
    }

    /** Five repetitions, reported as their median and their fastest run. */
    void repeated (benchmark::internal::Benchmark* b)
    {
        b->Repetitions (5)->ReportAggregatesOnly (true)->ComputeStatistics ("min", [] (const std::vector<double>& v) {
            return *std::min_element (v.begin(), v.end());
        });
    }

    void setFrames (benchmark::State& state)
    {
        state.SetItemsProcessed (state.iterations() * kBlock);
        state.counters["ns_per_frame"] = benchmark::Counter (static_cast<double> (state.iterations() * kBlock),
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
} // namespace

static void BM_Baseline (benchmark::State& state)
{
    juce::dsp::StateVariableTPTFilter<float> filter;
    filter.prepare ({ kRate, static_cast<juce::uint32> (kBlock), 2 });
    filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    filter.setCutoffFrequency (1800.0f);
    filter.setResonance (1.5f);
    juce::AudioBuffer<float> io (2, kBlock);
    Feed feed;
    // The processor runs its blocks with denormals flushed; so do these.
    const juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        feed.next (io);
        juce::dsp::AudioBlock<float> block (io);
        filter.process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (io.getReadPointer (0));
    }
    setFrames (state);
}
BENCHMARK (BM_Baseline)->Apply (repeated);

// One engine over blocks of the feed with a fixed value set.
static void runOneEngine (benchmark::State& state, const ValueArray& values, Engine::Path path = Engine::Path::automatic)
{
    Engine engine;
    engine.reset (kRate);
    juce::AudioBuffer<float> io (2, kBlock);
    Feed feed;
    double ppq = 0.0;
    // The processor runs its blocks with denormals flushed; so do these.
    const juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        feed.next (io);
        runBlock (engine, values, io, ppq, path);
        benchmark::DoNotOptimize (io.getReadPointer (0));
    }
    setFrames (state);
}

static void BM_EngineDefault (benchmark::State& state)
{
    runOneEngine (state, getDefaultValues());
}
BENCHMARK (BM_EngineDefault)->Apply (repeated);

static void BM_EngineWorstCase (benchmark::State& state)
{
    runOneEngine (state, worstCase());
}
BENCHMARK (BM_EngineWorstCase)->Apply (repeated);

// The same two value sets in the plain x86-64 form of the sample loop, for
// what the AVX2 form gains.
static void BM_EngineDefaultPlain (benchmark::State& state)
{
    runOneEngine (state, getDefaultValues(), Engine::Path::generic);
}
BENCHMARK (BM_EngineDefaultPlain)->Apply (repeated);

static void BM_EngineWorstCasePlain (benchmark::State& state)
{
    runOneEngine (state, worstCase(), Engine::Path::generic);
}
BENCHMARK (BM_EngineWorstCasePlain)->Apply (repeated);

namespace
{
    /** An engine, the feed and the host's position after two seconds of
        the feed from a fresh start, the host playing, with denormals off (as
        the processor runs) while it lives, and a block to run on. */
    struct AfterMusic
    {
        explicit AfterMusic (const ValueArray& values)
        {
            engine.reset (kRate);
            for (int i = 0; i < 2 * static_cast<int> (kRate) / kBlock; ++i)
            {
                feed.next (io);
                runBlock (engine, values, io, ppq);
            }
        }

        const juce::ScopedNoDenormals noDenormals;
        juce::AudioBuffer<float> io { 2, kBlock };
        Engine engine;
        Feed feed;
        double ppq = 0.0;
    };

    /** The host's next block: silence (zeros as a host sends them, not marked
        cleared) without a feed, else the feed's next block. */
    void nextInput (juce::AudioBuffer<float>& io, Feed* feed)
    {
        if (feed != nullptr)
        {
            feed->next (io);
            return;
        }
        io.clear();
        io.setNotClear();
    }
} // namespace

// Ten seconds of silent input (zeros, as a host sends them, not marked
// cleared) to an engine that has just played two seconds of the feed, the
// host still playing: per frame, against the same values on music. Argument 0
// is the default values, 1 the worst case.
static void BM_EngineSilence (benchmark::State& state)
{
    const auto values = state.range (0) == 0 ? getDefaultValues() : worstCase();
    AfterMusic played (values);
    auto& io = played.io;

    constexpr int blocks = 10 * static_cast<int> (kRate) / kBlock;
    Engine engine;
    for (auto _ : state)
    {
        state.PauseTiming();
        engine = played.engine;
        state.ResumeTiming();
        double ppq = played.ppq;
        for (int i = 0; i < blocks; ++i)
        {
            nextInput (io, nullptr);
            runBlock (engine, values, io, ppq);
        }
        benchmark::DoNotOptimize (io.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blocks * kBlock);
    state.counters["ns_per_frame"] = benchmark::Counter (static_cast<double> (state.iterations() * blocks * kBlock),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_EngineSilence)->Arg (0)->Arg (1)->Apply (repeated);

// The ratios of (d) and (e), measured in turns: the engine that has just
// played two seconds of the feed runs ten seconds of silence, then, from the
// same start, the next ten seconds of the feed, over and over. Each second of
// either is timed alone and counts with its fastest time (the cost of silence
// falls as the sound dies away, and music's moves with the feed), so both
// sides meet the machine in the same states and are measured alike.
static void BM_EngineSilenceInTurns (benchmark::State& state)
{
    const auto values = state.range (0) == 0 ? getDefaultValues() : worstCase();
    AfterMusic played (values);
    auto& io = played.io;

    constexpr int kSeconds = 10, blocks = kSeconds * static_cast<int> (kRate) / kBlock;
    double best[2][kSeconds]; // silence, music
    std::fill (&best[0][0], &best[0][0] + 2 * kSeconds, 1.0e9);
    auto slot = [] (int second) { return second * blocks / kSeconds; };
    using Clock = std::chrono::steady_clock;
    Engine engine;
    for (auto _ : state)
    {
        for (int side = 0; side < 2; ++side)
        {
            engine = played.engine;
            Feed feed = played.feed;
            double ppq = played.ppq;
            for (int second = 0; second < kSeconds; ++second)
            {
                const auto start = Clock::now();
                for (int i = slot (second); i < slot (second + 1); ++i)
                {
                    nextInput (io, side == 0 ? nullptr : &feed);
                    runBlock (engine, values, io, ppq);
                }
                benchmark::DoNotOptimize (io.getReadPointer (0));
                best[side][second] = std::min (best[side][second], std::chrono::duration<double> (Clock::now() - start).count());
            }
        }
    }
    double total[2] {};
    for (int side = 0; side < 2; ++side)
        for (double t : best[side])
            total[side] += t;
    state.counters["ns_silence"] = 1.0e9 * total[0] / (blocks * kBlock);
    state.counters["ns_music"] = 1.0e9 * total[1] / (blocks * kBlock);
}
BENCHMARK (BM_EngineSilenceInTurns)->Arg (0)->Arg (1)->MinTime (3.0);

namespace
{
    /** What moves in a silent chunk, and what such chunks cost. */
    struct SilenceKind
    {
        const char* name;
        int chunks = 0;
        double ns = 0.0; // the sum of their fastest times
    };
    std::vector<SilenceKind> silenceKinds;
} // namespace

// The same ten seconds of silence after the defaults, chunk by chunk: each
// chunk's fastest time over the runs, summed by what moves in it. A resting
// engine does little but step its smoothers and filters sample by sample, each
// sample waiting for the one before, so what moves decides what a chunk costs.
static void BM_EngineSilenceByKind (benchmark::State& state)
{
    const auto values = getDefaultValues();
    AfterMusic played (values);
    auto& io = played.io;

    constexpr int blocks = 10 * static_cast<int> (kRate) / kBlock, perBlock = kBlock / kChunk;
    std::vector<double> best (static_cast<size_t> (blocks * perBlock), 1.0e30);
    std::vector<size_t> kinds (best.size(), 0);
    using Clock = std::chrono::steady_clock;
    Engine engine;
    bool first = true;
    for (auto _ : state)
    {
        engine = played.engine;
        double ppq = played.ppq;
        size_t at = 0;
        for (int b = 0; b < blocks; ++b)
        {
            nextInput (io, nullptr);
            for (int offset = 0; offset < kBlock; offset += kChunk, ++at)
            {
                const auto knife = engine.knifeNow;
                const float match = engine.matchGain, press = engine.pressGain;
                juce::AudioBuffer<float> chunk (io.getArrayOfWritePointers(), 2, offset, kChunk);
                const auto start = Clock::now();
                engine.process (values, chunk, transportAt (ppq));
                best[at] = std::min (best[at], std::chrono::duration<double, std::nano> (Clock::now() - start).count());
                ppq += kChunk * 128.0 / 60.0 / kRate;
                if (! first)
                    continue;
                bool back = false;
                for (size_t ch = 0; ch < 2; ++ch)
                    back = back || engine.dcIn[ch] != 0.0f || engine.dcOut[ch] != 0.0f || engine.lowCutState[ch][0] != 0.0f
                        || engine.lowCutState[ch][1] != 0.0f || engine.highCutState[ch][0] != 0.0f || engine.highCutState[ch][1] != 0.0f;
                const bool glides = std::memcmp (&knife, &engine.knifeNow, sizeof knife) != 0;
                const bool matchMoves = engine.matchGain != match;
                kinds[at] = ! engine.isResting() ? 0 : back ? 1 : engine.pressGain != press ? 2 : matchMoves && glides ? 3 : matchMoves ? 4 : glides ? 5 : 6;
            }
        }
        first = false;
    }
    silenceKinds = { { "filters still ringing (full loop)" }, { "output stage ringing out" }, { "PRESS's gain still moving" },
                     { "MATCH's gain and a blade gliding" }, { "MATCH's gain gliding home" }, { "a blade gliding to a new step" },
                     { "nothing moving" } };
    double total = 0.0;
    for (size_t i = 0; i < best.size(); ++i)
    {
        silenceKinds[kinds[i]].chunks += 1;
        silenceKinds[kinds[i]].ns += best[i];
        total += best[i];
    }
    state.counters["ns_per_frame"] = total / (blocks * kBlock);
}
BENCHMARK (BM_EngineSilenceByKind)->Iterations (25);

// The fixed cost of a resting chunk in which nothing moves: the defaults after
// music, the host stopped, thirty seconds of silence for every glide and gain
// to settle; then 64-sample chunks of silence, per frame.
static void BM_EngineSilenceStill (benchmark::State& state)
{
    const auto values = getDefaultValues();
    AfterMusic played (values);
    auto& io = played.io;
    Transport stopped = transportAt (played.ppq);
    stopped.playing = false;
    auto runStopped = [&] (Engine& engine) {
        for (int offset = 0; offset < kBlock; offset += kChunk)
        {
            juce::AudioBuffer<float> chunk (io.getArrayOfWritePointers(), 2, offset, kChunk);
            engine.process (values, chunk, stopped);
        }
    };
    Engine& engine = played.engine;
    for (int i = 0; i < 30 * static_cast<int> (kRate) / kBlock; ++i)
    {
        nextInput (io, nullptr);
        runStopped (engine);
    }
    const auto knife = engine.knifeNow;
    const float match = engine.matchGain, press = engine.pressGain;
    for (auto _ : state)
    {
        nextInput (io, nullptr);
        runStopped (engine);
        benchmark::DoNotOptimize (io.getReadPointer (0));
    }
    if (! engine.isResting() || std::memcmp (&knife, &engine.knifeNow, sizeof knife) != 0 || match != engine.matchGain
        || press != engine.pressGain)
        state.SkipWithError ("something still moves");
    setFrames (state);
}
BENCHMARK (BM_EngineSilenceStill)->Apply (repeated);

// VAIVÉN: engine B on a scratch copy of the input with its own values, then
// the two outputs crossfaded.
static void BM_TwoEnginesWorstCase (benchmark::State& state)
{
    Engine a;
    a.reset (kRate);
    const auto valuesA = worstCase();
    auto valuesB = valuesA;
    valuesB[param::edge] = 900.0f;
    valuesB[param::fineMode] = 2.0f;
    juce::AudioBuffer<float> io (2, kBlock), scratch (2, kBlock);
    Feed feed;
    double ppqA = 0.0, ppqB = 0.0;
    for (int i = 0; i < 16; ++i)
    {
        feed.next (io);
        runBlock (a, valuesA, io, ppqA);
    }
    Engine b = a;
    ppqB = ppqA;
    // The processor runs its blocks with denormals flushed; so do these.
    const juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        feed.next (io);
        for (int ch = 0; ch < 2; ++ch)
            scratch.copyFrom (ch, 0, io, ch, 0, kBlock);
        runBlock (a, valuesA, io, ppqA);
        runBlock (b, valuesB, scratch, ppqB);
        for (int ch = 0; ch < 2; ++ch)
        {
            io.applyGain (ch, 0, kBlock, 0.5f);
            io.addFrom (ch, 0, scratch, ch, 0, kBlock, 0.5f);
        }
        benchmark::DoNotOptimize (io.getReadPointer (0));
    }
    setFrames (state);
}
BENCHMARK (BM_TwoEnginesWorstCase)->Apply (repeated);

//==============================================================================
// The processor's whole block (parameter snapshot, MIDI step, transport, the
// ferry, the LFOs, the engines, publishing) per frame, in host blocks of the
// argument's size, from a host that plays at 128 BPM.
namespace
{
    class PlayingHost : public juce::AudioPlayHead
    {
    public:
        double ppq = 0.0;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo p;
            p.setBpm (128.0);
            p.setPpqPosition (ppq);
            p.setIsPlaying (true);
            p.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
            return p;
        }
    };

    void setPlain (ZelvoMordavelProcessor& p, int index, float plain)
    {
        auto* param = p.params[static_cast<size_t> (index)];
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
    }

    /** Frames of the feed through the processor in blocks of blockSize. */
    void runProcessor (benchmark::State& state, ZelvoMordavelProcessor& p, int blockSize)
    {
        PlayingHost host;
        p.setPlayHead (&host);
        p.prepareToPlay (kRate, blockSize);
        juce::AudioBuffer<float> io (2, kBlock);
        juce::MidiBuffer midi;
        Feed feed;
        const juce::ScopedNoDenormals noDenormals;
        for (auto _ : state)
        {
            feed.next (io);
            for (int offset = 0; offset < kBlock; offset += blockSize)
            {
                juce::AudioBuffer<float> block (io.getArrayOfWritePointers(), 2, offset, blockSize);
                p.processBlock (block, midi);
                host.ppq += blockSize * 128.0 / 60.0 / kRate;
            }
            benchmark::DoNotOptimize (io.getReadPointer (0));
        }
        setFrames (state);
        p.setPlayHead (nullptr);
    }
} // namespace

// The default values, one engine.
static void BM_ProcessorBlock (benchmark::State& state)
{
    ZelvoMordavelProcessor p;
    runProcessor (state, p, static_cast<int> (state.range (0)));
}
BENCHMARK (BM_ProcessorBlock)->Arg (512)->Arg (32)->Apply (repeated);

// VAIVÉN on, its tide carrying the sound between the knobs (a factory preset)
// and a shore (another one) once a bar: two engines, and the ferry every block.
namespace
{
    void setUpVaiven (ZelvoMordavelProcessor& p)
    {
        const auto& presets = getFactoryPresets();
        for (int i = 0; i < kNumParams; ++i)
            setPlain (p, i, presets[20].values[static_cast<size_t> (i)]);
        ZelvoMordavelProcessor::Shores shores;
        shores[1] = ZelvoMordavelProcessor::Shore { "B", presets[150].values };
        p.putShores (shores);
        setPlain (p, param::vaivenOn, 1.0f);
        setPlain (p, param::vaivenTide, 1.0f);
        setPlain (p, param::vaivenTideRate, 2.0f);
    }
} // namespace

static void BM_ProcessorVaivenBlock (benchmark::State& state)
{
    ZelvoMordavelProcessor p;
    setUpVaiven (p);
    runProcessor (state, p, static_cast<int> (state.range (0)));
}
BENCHMARK (BM_ProcessorVaivenBlock)->Arg (512)->Arg (32)->Apply (repeated);

// The ratios of (f) and (g), measured in turns: a short burst of blocks at
// 512, then one at 32, over and over, so that both sizes meet the machine in
// the same state; the fastest burst of each counts. The timings of the cases
// above, each run on its own, move with the machine's load from one to the next.
namespace
{
    template <typename SetUp>
    void runInTurns (benchmark::State& state, SetUp&& setUp)
    {
        constexpr int kBurst = 16; // blocks of the feed, 8192 frames
        constexpr int sizes[2] { 512, 32 };
        ZelvoMordavelProcessor processors[2];
        PlayingHost hosts[2];
        Feed feeds[2];
        juce::AudioBuffer<float> io (2, kBlock);
        juce::MidiBuffer midi;
        double best[2] { 1.0e9, 1.0e9 };
        for (int k = 0; k < 2; ++k)
        {
            setUp (processors[k]);
            processors[k].setPlayHead (&hosts[k]);
            processors[k].prepareToPlay (kRate, sizes[k]);
        }

        const juce::ScopedNoDenormals noDenormals;
        for (auto _ : state)
        {
            for (int k = 0; k < 2; ++k)
            {
                const auto start = std::chrono::steady_clock::now();
                for (int b = 0; b < kBurst; ++b)
                {
                    feeds[k].next (io);
                    for (int offset = 0; offset < kBlock; offset += sizes[k])
                    {
                        juce::AudioBuffer<float> block (io.getArrayOfWritePointers(), 2, offset, sizes[k]);
                        processors[k].processBlock (block, midi);
                        hosts[k].ppq += sizes[k] * 128.0 / 60.0 / kRate;
                    }
                    benchmark::DoNotOptimize (io.getReadPointer (0));
                }
                best[k] = std::min (best[k], std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
            }
        }
        for (int k = 0; k < 2; ++k)
            processors[k].setPlayHead (nullptr);
        state.counters["ns_512"] = 1.0e9 * best[0] / (kBurst * kBlock);
        state.counters["ns_32"] = 1.0e9 * best[1] / (kBurst * kBlock);
    }
} // namespace

static void BM_ProcessorInTurns (benchmark::State& state)
{
    runInTurns (state, [] (ZelvoMordavelProcessor&) {});
}
BENCHMARK (BM_ProcessorInTurns)->MinTime (2.0);

static void BM_ProcessorVaivenInTurns (benchmark::State& state)
{
    runInTurns (state, [] (ZelvoMordavelProcessor& p) { setUpVaiven (p); });
}
BENCHMARK (BM_ProcessorVaivenInTurns)->MinTime (2.0);

//==============================================================================
namespace
{
    /** The console table, plus the fastest repetition of each benchmark (the
        one least disturbed by other work on the machine), for the ratios. */
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        std::map<std::string, double> seconds;
        std::map<std::string, double> frameNs; // the fastest bursts of the cases run in turns

        void ReportRuns (const std::vector<Run>& runs) override
        {
            for (const auto& run : runs)
            {
                if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min" && run.iterations > 0)
                    seconds[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)]
                        = run.real_accumulated_time / static_cast<double> (run.iterations);
                if (run.run_type == Run::RT_Iteration)
                    for (const auto& [name, counter] : run.counters)
                        if (name.rfind ("ns_", 0) == 0 && name != "ns_per_frame")
                            frameNs[run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args)
                                    + "/" + name] = counter.value;
            }
            ConsoleReporter::ReportRuns (runs);
        }
    };
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();

    const auto& t = reporter.seconds;
    const auto base = t.find ("BM_Baseline");
    if (base == t.end() || base->second <= 0.0)
        return 0;

    // Per frame: the cases timed by the library run kBlock frames per iteration.
    auto perFrame = [&t] (const std::string& name, double frames) {
        const auto it = t.find (name);
        return it == t.end() ? -1.0 : it->second / frames;
    };
    const double baseline = perFrame ("BM_Baseline", kBlock);

    std::printf ("\nPer stereo frame at 48 kHz (fastest of the repetitions), %s form of the sample loop:\n",
                 Engine::hasAvx2Path() ? "AVX2" : "plain x86-64");
    std::printf ("  %-34s %9.2f ns\n", "baseline (StateVariableTPT)", 1.0e9 * baseline);

    auto line = [] (const char* label, double ns, double ratio, const char* unit, double goal, bool atMost = true) {
        if (ns < 0.0)
            return;
        std::printf ("  %-34s %9.2f ns  %7.2f%s", label, 1.0e9 * ns, ratio, unit);
        if (goal > 0.0)
            std::printf ("  (goal %s %.2f%s: %s)", atMost ? "<=" : ">=", goal, unit, (atMost ? ratio <= goal : ratio >= goal) ? "met" : "MISSED");
        std::printf ("\n");
    };

    std::printf ("Engine, 512-sample blocks in 64-sample chunks, against the baseline:\n");
    const double def = perFrame ("BM_EngineDefault", kBlock), worst = perFrame ("BM_EngineWorstCase", kBlock);
    const double two = perFrame ("BM_TwoEnginesWorstCase", kBlock);
    line ("(a) default", def, def / baseline, "x", 3.0);
    line ("(b) worst case", worst, worst / baseline, "x", 0.0);
    line ("(c) two engines, worst", two, two / baseline, "x", 25.0);
    const double defPlain = perFrame ("BM_EngineDefaultPlain", kBlock), worstPlain = perFrame ("BM_EngineWorstCasePlain", kBlock);
    line ("(a) default, plain x86-64", defPlain, defPlain / baseline, "x", 0.0);
    line ("(b) worst case, plain x86-64", worstPlain, worstPlain / baseline, "x", 0.0);

    auto inTurns = [&reporter] (const std::string& name) {
        const auto it = reporter.frameNs.find (name);
        return it == reporter.frameNs.end() ? -1.0 : 1.0e-9 * it->second;
    };
    std::printf ("Ten seconds of silence after music, against ten seconds of music (run in turns):\n");
    const double silentDef = inTurns ("BM_EngineSilenceInTurns/0/ns_silence"), musicDef = inTurns ("BM_EngineSilenceInTurns/0/ns_music");
    const double silentWorst = inTurns ("BM_EngineSilenceInTurns/1/ns_silence"), musicWorst = inTurns ("BM_EngineSilenceInTurns/1/ns_music");
    line ("(d) silence, default", silentDef, 100.0 * silentDef / musicDef, " %", 15.0);
    line ("(e) silence, worst case", silentWorst, 100.0 * silentWorst / musicWorst, " %", 10.0);
    if (! silenceKinds.empty())
    {
        double total = 0.0;
        for (const auto& k : silenceKinds)
            total += k.ns;
        std::printf ("  (d) chunk by chunk, by what moves (fastest of 25 runs each):\n");
        for (const auto& k : silenceKinds)
            if (k.chunks > 0)
                std::printf ("      %-36s %5d chunks %8.0f ns each %6.1f %%\n", k.name, k.chunks, k.ns / k.chunks, 100.0 * k.ns / total);
    }

    std::printf ("The processor's block, a frame at 32-sample blocks against one at 512 (run in turns):\n");
    const double p512 = inTurns ("BM_ProcessorInTurns/ns_512"), p32 = inTurns ("BM_ProcessorInTurns/ns_32");
    const double v512 = inTurns ("BM_ProcessorVaivenInTurns/ns_512"), v32 = inTurns ("BM_ProcessorVaivenInTurns/ns_32");
    line ("(f) default, 512", p512, p512 / baseline, "x", 0.0);
    line ("(f) default, 32", p32, 100.0 * (p32 / p512 - 1.0), " % dearer", 10.0);
    line ("(g) VAIVEN tide, 512", v512, v512 / baseline, "x", 0.0);
    line ("(g) VAIVEN tide, 32", v32, 100.0 * (v32 / v512 - 1.0), " % dearer", 10.0);
    return 0;
}
