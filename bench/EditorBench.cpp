// Cost of painting the whole editor into an image, as a share of the editor's
// 33 ms tick, at scale 1 and 2: as every paint after the first (the still
// background from its cached image), and as the first paint after a change of
// size, skin, layout or a panel's light (the background drawn again).

#include "ZelvoMordavelEditor.h"

#include <benchmark/benchmark.h>

namespace
{
    struct Gui
    {
        juce::ScopedJuceInitialiser_GUI init;
    };

    void paintEditor (benchmark::State& state)
    {
        static Gui gui;
        const auto scale = (float) state.range (0);
        const bool fresh = state.range (1) != 0;
        ZelvoMordavelProcessor proc;
        ZelvoMordavelEditor editor (proc);
        editor.setSize (1000, 864);

        juce::Image image (juce::Image::ARGB, juce::roundToInt (1000 * scale), juce::roundToInt (864 * scale), true);
        for (auto _ : state)
        {
            if (fresh)
                editor.backgroundKey = {};
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            editor.paintEntireComponent (g, true);
        }

        state.counters["share_of_tick_%"] = benchmark::Counter (
            (double) state.iterations() * 0.033 / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
} // namespace

BENCHMARK (paintEditor)->Name ("BM_EditorPaint")->ArgNames ({ "scale", "fresh" })->ArgsProduct ({ { 1, 2 }, { 0, 1 } })
    ->Unit (benchmark::kMillisecond)->Repetitions (3);

BENCHMARK_MAIN();
