// Cost of the animated scene per editor tick (33 ms): the update and the
// paint into an image, at the cut scene's design size (576 x 147 units, the
// upper 56 % of the 576 x 262 step-lane area) at display scales 1 and 2;
// and one tick of the whole step-lane widget with its scene (both advances
// and the paint of all 576 x 262 units).
// Run a Release build:
//   build/bench/zelvo_scene_bench
// The counter "tick_%" is the time of one iteration as a share of the tick;
// the "min" rows (fastest of five repetitions) are the figures to quote.

#include "AnimaScene.h"
#include "LookAndFeel.h"
#include "WheelView.h"
#include "ZelvoMordavelProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

using namespace zelvo;

namespace
{
    constexpr float kWidth = 576.0f, kHeight = 147.0f;
    constexpr float kTick = 1.0f / 30.0f;
    constexpr double kTickSeconds = 0.033;

    /** A running sequence: a new step every four ticks, a kick on each,
        a loud hit every 40 ticks, the cutoff sweeping. */
    struct Drive
    {
        mordavel::EngineView view;
        std::array<float, 64> steps {};
        float pulse = 0.0f;
        int tick = 0;

        Drive()
        {
            for (size_t s = 0; s < steps.size(); ++s)
                steps[s] = 0.5f + 0.5f * std::sin (0.7f * static_cast<float> (s));
            view.running = true;
            view.lengths = { 32, 16, 16, 16 };
            view.bite = 0.6f;
            view.morph = 1.0f;
            view.stone = 2;
        }

        void next()
        {
            ++tick;
            if (tick % 4 == 0)
            {
                view.steps[0] = (view.steps[0] + 1) % view.lengths[0];
                pulse = 1.0f;
            }
            pulse = std::max (pulse - 3.0f * kTick, 0.0f);
            view.wetMeter = tick % 40 == 0 ? 0.9f : 0.12f + 0.05f * std::sin (0.3f * static_cast<float> (tick));
            view.coarse.cutoffHz = 200.0f * std::pow (2.0f, 3.0f + 2.0f * std::sin (0.05f * static_cast<float> (tick)));
        }
    };

    anima::Ink ink()
    {
        return anima::inkFor (mordavel::getPalette (mordavel::Skin::space), true);
    }

    /** Five repetitions, reported as their median and their fastest run
        (the one least disturbed by other work on the machine). */
    void repeated (benchmark::internal::Benchmark* b)
    {
        b->Repetitions (5)->ReportAggregatesOnly (true)->UseRealTime()->Unit (benchmark::kMillisecond)
            ->ComputeStatistics ("min", [] (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); });
    }

    /** Times each iteration's body; reports its mean as a share of the tick, in per cent. */
    struct Share
    {
        double seconds = 0.0;

        template <typename Body>
        void time (Body&& body)
        {
            const auto start = std::chrono::steady_clock::now();
            body();
            seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        }

        void report (benchmark::State& state) const
        {
            state.counters["tick_%"] = benchmark::Counter (100.0 * seconds / kTickSeconds, benchmark::Counter::kAvgIterations);
        }
    };

    /** Scene and canvas warmed up by a second of ticks. */
    struct Bench
    {
        anima::Scene scene;
        Drive drive;
        float scale;
        juce::Image canvas;
        anima::Ink colours = ink();

        explicit Bench (float s)
            : scale (s), canvas (juce::Image::RGB, static_cast<int> (kWidth * s), static_cast<int> (kHeight * s), true)
        {
            for (int i = 0; i < 30; ++i)
                tick();
        }

        void update()
        {
            drive.next();
            scene.update (drive.view, drive.steps, drive.pulse, kTick, kWidth, kHeight);
        }

        void paint()
        {
            juce::Graphics g (canvas);
            g.addTransform (juce::AffineTransform::scale (scale));
            scene.paint (g, { 0.0f, 0.0f, kWidth, kHeight }, colours, 0.45f, {});
        }

        void tick()
        {
            update();
            paint();
        }
    };
} // namespace

static void BM_SceneTick (benchmark::State& state)
{
    Bench bench (static_cast<float> (state.range (0)));
    Share share;
    for (auto _ : state)
    {
        share.time ([&] { bench.tick(); });
        benchmark::DoNotOptimize (bench.canvas.getPixelAt (1, 1));
    }
    share.report (state);
}
BENCHMARK (BM_SceneTick)->ArgName ("scale")->Arg (1)->Arg (2)->Apply (repeated);

static void BM_SceneUpdate (benchmark::State& state)
{
    Bench bench (1.0f);
    Share share;
    for (auto _ : state)
    {
        share.time ([&] { bench.update(); });
        benchmark::DoNotOptimize (bench.scene.points.data());
    }
    share.report (state);
}
BENCHMARK (BM_SceneUpdate)->Apply (repeated);

static void BM_ScenePaint (benchmark::State& state)
{
    Bench bench (static_cast<float> (state.range (0)));
    Share share;
    for (auto _ : state)
    {
        share.time ([&] { bench.paint(); });
        benchmark::DoNotOptimize (bench.canvas.getPixelAt (1, 1));
    }
    share.report (state);
}
BENCHMARK (BM_ScenePaint)->ArgName ("scale")->Arg (1)->Arg (2)->Apply (repeated);

namespace
{
    /** The step lanes with their scene and a processor, at the design size,
        the look installed, warmed up by a second of ticks. */
    struct WheelBench
    {
        juce::ScopedJuceInitialiser_GUI gui;
        mordavel::LookAndFeel look;
        ZelvoMordavelProcessor proc;
        mordavel::ui::WheelView wheel { proc };
        Drive drive;
        float scale;
        juce::Image canvas;

        explicit WheelBench (float s)
            : scale (s), canvas (juce::Image::RGB, static_cast<int> (576.0f * s), static_cast<int> (262.0f * s), true)
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
            wheel.setSize (576, 262);
            wheel.anima.showing = [] { return true; };
            wheel.readout = mordavel::ui::makeReadout (proc);
            for (size_t i = 0; i < drive.steps.size(); ++i)
            {
                auto* p = proc.params[static_cast<size_t> (mordavel::kLaneBase[0]) + i];
                p->setValueNotifyingHost (p->convertTo0to1 (drive.steps[i]));
            }
            for (int i = 0; i < 30; ++i)
                tick();
        }

        ~WheelBench() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

        void tick()
        {
            drive.next();
            drive.view.stepCounter = drive.tick / 4;
            wheel.advance (drive.view);
            wheel.anima.advance (drive.view);
            juce::Graphics g (canvas);
            g.addTransform (juce::AffineTransform::scale (scale));
            wheel.paint (g);
        }
    };
} // namespace

static void BM_WheelTick (benchmark::State& state)
{
    WheelBench bench (static_cast<float> (state.range (0)));
    Share share;
    for (auto _ : state)
    {
        share.time ([&] { bench.tick(); });
        benchmark::DoNotOptimize (bench.canvas.getPixelAt (1, 1));
    }
    share.report (state);
}
BENCHMARK (BM_WheelTick)->ArgName ("scale")->Arg (1)->Arg (2)->Apply (repeated);

// One frame of the idle window at 30 FPS: both advances, then what the
// window's repaint does for the scene's rows (the window's ARGB buffer
// cleared there, the step lanes painted under that clip).
static void BM_WheelSceneFrame (benchmark::State& state)
{
    const float scale = static_cast<float> (state.range (0)) / 100.0f;
    WheelBench bench (scale);
    juce::Image window (juce::Image::ARGB, bench.canvas.getWidth(), bench.canvas.getHeight(), true);
    const auto rows = juce::Rectangle<float> (0.0f, 0.0f, 576.0f, bench.wheel.anima.area.getHeight())
                          .transformedBy (juce::AffineTransform::scale (scale))
                          .getSmallestIntegerContainer();
    Share share;
    for (auto _ : state)
    {
        share.time ([&] {
            bench.drive.next();
            bench.drive.view.stepCounter = bench.drive.tick / 4;
            bench.wheel.advance (bench.drive.view);
            bench.wheel.anima.advance (bench.drive.view);
            window.clear (rows);
            juce::Graphics g (window);
            g.reduceClipRegion (rows);
            g.addTransform (juce::AffineTransform::scale (scale));
            bench.wheel.paint (g);
        });
        benchmark::DoNotOptimize (window.getPixelAt (1, 1));
    }
    share.report (state);
}
BENCHMARK (BM_WheelSceneFrame)->ArgName ("percent")->Arg (100)->Arg (175)->Apply (repeated);

BENCHMARK_MAIN();
