// The window's tick without audio: what the block made from the values costs
// when a value moved (every tick of a drag) and when nothing did (an idle
// window), as a share of the editor's 33 ms tick.

#include "StillDisplay.h"
#include "ZelvoMordavelProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace
{
    struct Gui
    {
        juce::ScopedJuceInitialiser_GUI init;
    };

    void shareOfTick (benchmark::State& state)
    {
        state.counters["share_of_tick_%"] = benchmark::Counter (
            (double) state.iterations() * 0.033 / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void stillBlock (benchmark::State& state)
    {
        static Gui gui;
        const bool moving = state.range (0) != 0;
        ZelvoMordavelProcessor proc;
        proc.loadFactoryPreset (static_cast<int> (state.range (1)));
        zelvo::mordavel::StillDisplay still;
        auto* edge = proc.params[zelvo::mordavel::param::edge];
        const zelvo::mordavel::EngineView last;
        const auto now = juce::Time::getMillisecondCounter();
        float v = 0.3f;

        for (auto _ : state)
        {
            if (moving)
            {
                v = v > 0.6f ? 0.3f : v + 0.001f; // a drag: EDGE moves every tick
                edge->setValueNotifyingHost (v);
            }
            auto view = last;
            benchmark::DoNotOptimize (still.cover (view, proc, now));
            benchmark::DoNotOptimize (view);
        }
        shareOfTick (state);
        state.counters["made_per_tick"] = (double) still.made() / (double) std::max<benchmark::IterationCount> (state.iterations(), 1);
    }
} // namespace

// Arguments: whether a value moves every tick; the factory preset (INIT, a
// KNIFE VOICE one, a GLASS VOICE one).
BENCHMARK (stillBlock)->Name ("BM_StillBlock")->ArgNames ({ "moving", "preset" })
    ->Args ({ 1, 0 })->Args ({ 1, 105 })->Args ({ 1, 120 })->Args ({ 0, 0 })
    ->Unit (benchmark::kMicrosecond)->Repetitions (3)->ReportAggregatesOnly (true);
