// Cost of the sound engine per stereo frame at 48 kHz in 512-sample blocks,
// cut into 64-sample chunks as the processor runs it, against a baseline of
// the framework's state-variable filter on the same signal. Run a Release
// build:
//   build/bench/zelvo_bench
// After the table it prints each engine case as a ratio to the baseline.

#include "Engine.h"
#include "Parameters.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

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
    void runBlock (Engine& engine, const ValueArray& values, juce::AudioBuffer<float>& io, double& ppq)
    {
        for (int offset = 0; offset < kBlock; offset += kChunk)
        {
            juce::AudioBuffer<float> chunk (io.getArrayOfWritePointers(), 2, offset, kChunk);
            engine.process (values, chunk, transportAt (ppq));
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
static void runOneEngine (benchmark::State& state, const ValueArray& values)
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
        runBlock (engine, values, io, ppq);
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
namespace
{
    /** The console table, plus the fastest repetition of each benchmark (the
        one least disturbed by other work on the machine), for the ratios. */
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        std::map<std::string, double> seconds;

        void ReportRuns (const std::vector<Run>& runs) override
        {
            for (const auto& run : runs)
                if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min" && run.iterations > 0)
                    seconds[run.run_name.function_name] = run.real_accumulated_time / static_cast<double> (run.iterations);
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

    const auto base = reporter.seconds.find ("BM_Baseline");
    if (base == reporter.seconds.end() || base->second <= 0.0)
        return 0;

    std::printf ("\nPer stereo frame at 48 kHz, 512-sample blocks, as a ratio to the baseline\n(fastest of the repetitions):\n");
    std::printf ("  %-28s %9.2f ns\n", "baseline (StateVariableTPT)", 1.0e9 * base->second / kBlock);
    struct Line
    {
        const char* name;
        const char* label;
        double goal;
    };
    for (const auto& line : { Line { "BM_EngineDefault", "(a) default", 6.0 }, Line { "BM_EngineWorstCase", "(b) worst case", 0.0 },
                              Line { "BM_TwoEnginesWorstCase", "(c) two engines, worst", 60.0 } })
    {
        const auto it = reporter.seconds.find (line.name);
        if (it == reporter.seconds.end())
            continue;
        const double ratio = it->second / base->second;
        std::printf ("  %-28s %9.2f ns  %7.2fx", line.label, 1.0e9 * it->second / kBlock, ratio);
        if (line.goal > 0.0)
            std::printf ("  (goal <= %.0fx: %s)", line.goal, ratio <= line.goal ? "met" : "MISSED");
        std::printf ("\n");
    }
    return 0;
}
