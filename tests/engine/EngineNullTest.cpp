// The engine against a frozen copy of itself from before its speed work
// (tests/engine/reference): every factory preset on a drum loop and on a chord
// with the step clock running, plus silent gaps, the own clock, mono, odd chunk
// sizes, another rate and moving knobs. The output must null to -80 dB of its
// level, its loudest 10 ms of difference to -80 dB of its peak, and the step
// clock must keep exactly the same time. Each compiled form
// of the sample loop (plain x86-64 and AVX2) is run on purpose and held to the
// same bound against the reference, and to each other bit for bit.

#include "Engine.h"
#include "FactoryPresets.h"
#include "reference/Engine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using namespace zelvo::mordavel;

namespace
{
    constexpr double kRate = 48000.0;
    constexpr double kPi = juce::MathConstants<double>::pi;
    constexpr double kBound = -80.0; // dB of the difference's RMS against the output's, and of its loudest 10 ms against the peak

    // Fixed-seed noise, so the signals never change.
    struct Noise
    {
        std::uint32_t state;

        double next() // -1 .. 1
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return static_cast<double> (state) / 2147483648.0 - 1.0;
        }
    };

    using Stereo = std::array<std::vector<float>, 2>;

    /** Kick on 1 and 3, noise snare on 2 and 4, hats on the eighths; the
        channels differ (snare and hats lean apart), so a swap of channels shows. */
    Stereo drumLoop (double seconds, double rate = kRate)
    {
        const int length = static_cast<int> (seconds * rate);
        const int beat = static_cast<int> (rate / 2.0); // 120 BPM
        std::array<std::vector<double>, 2> x { std::vector<double> ((size_t) length), std::vector<double> ((size_t) length) };
        Noise noise { 0x9e3779b9u };

        for (int b = 0; b * beat < length; ++b)
        {
            const int at = b * beat;
            for (int i = 0; i < beat && at + i < length; ++i)
            {
                const double t = i / rate;
                const auto s = (size_t) (at + i);
                if (b % 2 == 0)
                {
                    const double kick = 0.8 * std::exp (-t / 0.15) * std::sin (2.0 * kPi * (50.0 * t + 3.0 * (1.0 - std::exp (-t / 0.03))));
                    x[0][s] += kick;
                    x[1][s] += kick;
                }
                else
                {
                    const double body = 0.25 * std::exp (-t / 0.05) * std::sin (2.0 * kPi * 185.0 * t);
                    const double n = 0.4 * std::exp (-t / 0.09) * noise.next();
                    x[0][s] += body + 0.8 * n;
                    x[1][s] += body + 0.6 * n;
                }
                const int into = i % (beat / 2);
                const double hat = std::exp (-into / rate / 0.025) * noise.next() * 0.2;
                x[0][s] += (i < beat / 2 ? 0.6 : 1.0) * hat;
                x[1][s] += (i < beat / 2 ? 1.0 : 0.6) * hat;
            }
        }
        Stereo out;
        for (size_t ch = 0; ch < 2; ++ch)
            out[ch].assign (x[ch].begin(), x[ch].end());
        return out;
    }

    /** Saws at 110, 165 and 220 Hz, spread across the channels, peaking near -10 dBFS. */
    Stereo sawChord (double seconds, double rate = kRate)
    {
        const int length = static_cast<int> (seconds * rate);
        std::array<std::vector<double>, 2> sum { std::vector<double> ((size_t) length), std::vector<double> ((size_t) length) };
        const double pans[3] { 0.2, 0.5, 0.8 };
        int voice = 0;
        for (double f0 : { 110.0, 165.0, 220.0 })
        {
            for (int k = 1; k * f0 < 0.4 * rate; ++k)
            {
                const double w = 2.0 * kPi * k * f0 / rate;
                const double c = std::cos (w), s = std::sin (w);
                double re = 1.0, im = 0.0;
                for (int i = 0; i < length; ++i)
                {
                    sum[0][(size_t) i] += (1.0 - pans[voice]) * im / k;
                    sum[1][(size_t) i] += pans[voice] * im / k;
                    const double r = re * c - im * s;
                    im = re * s + im * c;
                    re = r;
                }
            }
            ++voice;
        }
        Stereo out;
        const double fade = rate * 0.005;
        for (size_t ch = 0; ch < 2; ++ch)
        {
            out[ch].resize ((size_t) length);
            for (size_t i = 0; i < (size_t) length; ++i)
                out[ch][i] = static_cast<float> (0.2 * sum[ch][i] * std::min (1.0, static_cast<double> (i) / fade));
        }
        return out;
    }

    /** Zeroes the samples from `from` to `to` seconds. */
    Stereo withGap (Stereo s, double from, double to, double rate = kRate)
    {
        for (auto& ch : s)
            std::fill (ch.begin() + std::min ((long) ch.size(), (long) (from * rate)),
                       ch.begin() + std::min ((long) ch.size(), (long) (to * rate)), 0.0f);
        return s;
    }

    /** One render: the signal, the values (possibly moving), the transport and the cut into chunks. */
    struct Case
    {
        std::string name;
        const Stereo* signal = nullptr;
        ValueArray values {};
        std::function<void (ValueArray&, int chunk)> automate; // may be empty
        bool hostSync = true;
        double bpm = 120.0;
        double rate = kRate;
        int channels = 2;
        std::vector<int> chunks { 64 };  // chunk sizes, cycled
        bool markSilence = false;        // silent chunks carry the buffer's cleared mark
        int copyAtChunk = -1;            // the engine goes on as a copy of itself from here
    };

    /** What a render leaves to compare. */
    struct Render
    {
        Stereo out;
        std::vector<std::int64_t> clock; // per chunk: step, lanes, strike, flags
    };

    template <typename EngineType>
    void clockFacts (const EngineType& e, std::vector<std::int64_t>& facts)
    {
        facts.push_back (e.stepCounter);
        for (int s : e.steps)
            facts.push_back (s);
        facts.push_back (e.strikeIndex);
        facts.push_back (e.ringIndex);
        facts.push_back ((e.skipped ? 1 : 0) + (e.running ? 2 : 0));
        std::int64_t beatBits;
        std::memcpy (&beatBits, &e.beatPosition, sizeof beatBits);
        facts.push_back (beatBits);
    }

    /** The reference engine, or this engine in a chosen compiled form. */
    template <typename EngineType, typename TransportType>
    Render render (const Case& c, Engine::Path path = Engine::Path::automatic)
    {
        const auto& in = *c.signal;
        const int length = static_cast<int> (in[0].size());
        Render r;
        for (auto& ch : r.out)
            ch.assign ((size_t) length, 0.0f);

        EngineType engine;
        engine.reset (c.rate);
        EngineType copy; // somewhere to move to, made before the loop
        EngineType* e = &engine;
        ValueArray values = c.values;

        juce::AudioBuffer<float> io (c.channels, 512);
        int chunkIndex = 0;
        for (int start = 0; start < length; ++chunkIndex)
        {
            const int n = std::min (c.chunks[(size_t) chunkIndex % c.chunks.size()], length - start);
            juce::AudioBuffer<float> chunk (io.getArrayOfWritePointers(), c.channels, 0, n);
            bool silent = true;
            for (int ch = 0; ch < c.channels; ++ch)
            {
                std::copy_n (in[(size_t) ch].data() + start, n, chunk.getWritePointer (ch));
                for (int i = 0; i < n && silent; ++i)
                    silent = in[(size_t) ch][(size_t) (start + i)] == 0.0f;
            }
            if (silent && c.markSilence && chunkIndex % 3 != 0)
                chunk.clear();

            if (c.automate)
                c.automate (values, chunkIndex);

            TransportType t;
            t.hostSync = c.hostSync;
            t.playing = true;
            t.bpm = c.bpm;
            t.ppqPosition = start * c.bpm / 60.0 / c.rate;
            t.beatsPerBar = 4;

            if (chunkIndex == c.copyAtChunk)
            {
                copy = engine;
                e = &copy;
            }
            if constexpr (std::is_same_v<EngineType, Engine>)
                e->process (values, chunk, t, path);
            else
                e->process (values, chunk, t);

            for (int ch = 0; ch < c.channels; ++ch)
                std::copy_n (chunk.getReadPointer (ch), n, r.out[(size_t) ch].begin() + start);
            clockFacts (*e, r.clock);
            start += n;
        }
        return r;
    }

    /** The difference of b from a, in dB of a's RMS (both channels). */
    double nullDepth (const Render& a, const Render& b, int channels)
    {
        double level = 0.0, diff = 0.0;
        for (size_t ch = 0; ch < (size_t) channels; ++ch)
            for (size_t i = 0; i < a.out[ch].size(); ++i)
            {
                const double x = a.out[ch][i], y = b.out[ch][i];
                level += x * x;
                diff += std::isfinite (y) ? (x - y) * (x - y) : 1.0e30;
            }
        if (diff == 0.0)
            return -400.0;
        return 10.0 * std::log10 (diff / std::max (level, 1.0e-30));
    }

    /** The loudest 10 ms of the difference of b from a (RMS over both
        channels, sliding a sample at a time), in dB of a's peak: a short
        burst that the whole render's level would hide shows here. */
    double worstWindow (const Render& a, const Render& b, int channels, double rate)
    {
        const size_t length = a.out[0].size();
        const auto window = std::max<size_t> (1, static_cast<size_t> (rate * 0.01));
        std::vector<double> sum (length + 1, 0.0); // running sum of the squared difference
        double peak = 0.0;
        for (size_t i = 0; i < length; ++i)
        {
            double d = 0.0;
            for (size_t ch = 0; ch < (size_t) channels; ++ch)
            {
                const double x = a.out[ch][i], y = b.out[ch][i];
                peak = std::max (peak, std::abs (x));
                d += std::isfinite (y) ? (x - y) * (x - y) : 1.0e30;
            }
            sum[i + 1] = sum[i] + d;
        }
        double worst = 0.0;
        for (size_t end = std::min (window, length); end <= length; ++end)
        {
            const size_t from = end >= window ? end - window : 0;
            worst = std::max (worst, (sum[end] - sum[from]) / static_cast<double> ((end - from) * (size_t) channels));
        }
        if (worst <= 0.0)
            return -400.0;
        return 10.0 * std::log10 (worst / std::max (peak * peak, 1.0e-30));
    }

    ValueArray worstCase()
    {
        auto v = getDefaultValues();
        auto set = [&v] (int index, float value) { v[(size_t) index] = value; };
        set (param::engine, 1.0f);
        set (param::stone, 2.0f);
        set (param::bite, 0.9f);
        set (param::rate, 0.0f);
        set (param::glide, 1.0f);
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

    /** One row at a time of those around the lanes' steps (the steps'
        lengths, the wheel and every module) held at another value for a
        few chunks, then put back: the engine must see each change, and
        nothing else. */
    void moveRowsInTurn (const ValueArray& base, ValueArray& v, int chunk)
    {
        static const std::vector<int> rows = [] {
            std::vector<int> r;
            for (int i = 0; i < kNumParams; ++i)
                if (i < kLaneBase[0] || i >= kLaneBase[3] + kLaneSteps)
                    r.push_back (i);
            return r;
        }();
        v = base;
        const int turn = chunk / 5;
        const int row = rows[(size_t) turn % rows.size()];
        const auto& info = getParamSpec (row);
        const float at = (turn / (int) rows.size()) % 2 == 0 ? 0.3f : 0.8f;
        const float moved = info.min + at * (info.max - info.min);
        v[(size_t) row] = info.isDiscrete() ? std::round (moved) : moved;
    }

    /** Knobs that move between chunks: EDGE swept, ENGINE, STONE, FINE STONE,
        its mode, VOICE, FRENO, SPARKS, PRESS and MATCH switched now and then. */
    void moveKnobs (ValueArray& v, int chunk)
    {
        const double t = chunk * 64.0 / kRate;
        v[param::edge] = static_cast<float> (1800.0 * std::pow (2.0, 2.0 * std::sin (2.0 * kPi * 0.31 * t)));
        v[param::bite] = static_cast<float> (0.5 + 0.45 * std::sin (2.0 * kPi * 0.23 * t));
        v[param::engine] = (chunk / 311) % 2 == 0 ? 1.0f : 0.0f;
        v[param::stone] = static_cast<float> ((chunk / 173) % 3);
        v[param::fineOn] = (chunk / 97) % 4 != 3 ? 1.0f : 0.0f;
        v[param::fineMode] = static_cast<float> ((chunk / 131) % 3);
        v[param::voiceOn] = (chunk / 211) % 3 != 2 ? 1.0f : 0.0f;
        v[param::freno] = (chunk / 157) % 5 == 4 ? 1.0f : 0.0f;
        v[param::sparksOn] = (chunk / 89) % 2 == 0 ? 1.0f : 0.0f;
        v[param::press] = (chunk / 119) % 3 == 0 ? 0.0f : 0.9f;
        v[param::match] = (chunk / 101) % 2 == 0 ? 1.0f : 0.0f;
        v[param::followOn] = (chunk / 67) % 2 == 0 ? 1.0f : 0.0f;
        v[param::mix] = (chunk / 251) % 2 == 0 ? 1.0f : 0.6f;
    }

    struct Outcome
    {
        std::string name;
        double depth[2] { -400.0, -400.0 }; // each compiled form against the reference
        double window[2] { -400.0, -400.0 }; // their loudest 10 ms, against the reference's peak
        double pathsApart = -400.0;          // the two forms against each other
        bool clockSame = true;
        bool pathsClockSame = true;
    };

    class EngineNull : public testing::Test
    {
    protected:
        /** Every case in the reference, then in each compiled form of the loop. */
        static std::vector<Outcome> runAll (const std::vector<Case>& cases)
        {
            std::vector<Outcome> outcomes (cases.size());
            const bool twoForms = Engine::hasAvx2Path();
            const size_t workers = std::clamp<size_t> (std::thread::hardware_concurrency(), 1, 4);
            std::atomic<size_t> next { 0 };
            std::vector<std::thread> pool;
            for (size_t w = 0; w < workers; ++w)
                pool.emplace_back ([&] {
                    for (size_t i = next++; i < cases.size(); i = next++)
                    {
                        const auto& c = cases[i];
                        const auto ref = render<reference::Engine, reference::Transport> (c);
                        auto& o = outcomes[i];
                        o.name = c.name;
                        Render forms[2];
                        for (int f = 0; f < (twoForms ? 2 : 1); ++f)
                        {
                            forms[f] = render<Engine, Transport> (c, f == 0 ? Engine::Path::generic : Engine::Path::avx2);
                            o.depth[f] = nullDepth (ref, forms[f], c.channels);
                            o.window[f] = worstWindow (ref, forms[f], c.channels, c.rate);
                            o.clockSame = o.clockSame && forms[f].clock == ref.clock;
                        }
                        if (twoForms)
                        {
                            o.pathsApart = nullDepth (forms[0], forms[1], c.channels);
                            o.pathsClockSame = forms[0].clock == forms[1].clock;
                        }
                    }
                });
            for (auto& thread : pool)
                thread.join();
            return outcomes;
        }

        static void expectNull (const std::vector<Outcome>& outcomes, const char* what)
        {
            double worst[2] { -401.0, -401.0 }, worstApart = -400.0, worstWindow = -401.0;
            std::string worstName[2], worstWindowName;
            for (const auto& o : outcomes)
            {
                EXPECT_LE (o.depth[0], kBound) << o.name << ", plain form";
                EXPECT_LE (o.depth[1], kBound) << o.name << ", AVX2 form";
                EXPECT_LE (o.window[0], kBound) << o.name << ", plain form, loudest 10 ms";
                EXPECT_LE (o.window[1], kBound) << o.name << ", AVX2 form, loudest 10 ms";
                // Neither form uses FMA, so they play the same samples bit for bit.
                EXPECT_EQ (o.pathsApart, -400.0) << o.name << ": plain and AVX2 forms differ";
                EXPECT_TRUE (o.clockSame) << o.name << ": the step clock keeps other time";
                EXPECT_TRUE (o.pathsClockSame) << o.name << ": the forms' step clocks differ";
                for (int f = 0; f < 2; ++f)
                    if (o.depth[f] > worst[f])
                    {
                        worst[f] = o.depth[f];
                        worstName[f] = o.name;
                    }
                worstApart = std::max (worstApart, o.pathsApart);
                for (double w : o.window)
                    if (w > worstWindow)
                    {
                        worstWindow = w;
                        worstWindowName = o.name;
                    }
            }
            std::cout << what << ", difference from the reference at most: plain " << worst[0] << " dB (" << worstName[0] << ")";
            if (Engine::hasAvx2Path())
                std::cout << ", AVX2 " << worst[1] << " dB (" << worstName[1] << "); AVX2 against plain " << worstApart << " dB";
            else
                std::cout << " (no AVX2 on this machine)";
            std::cout << "; loudest 10 ms " << worstWindow << " dB of the peak (" << worstWindowName << ")\n";
        }
    };

    constexpr double kPresetSeconds = 3.0;
} // namespace

// Every factory preset, 3 s of each signal at 120 BPM from a playing host.
TEST_F (EngineNull, FactoryPresetsNullAgainstTheReference)
{
    const auto drums = drumLoop (kPresetSeconds);
    const auto chord = sawChord (kPresetSeconds);
    std::vector<Case> cases;
    const auto& presets = getFactoryPresets();
    for (size_t p = 0; p < presets.size(); ++p)
        for (const auto* signal : { &drums, &chord })
        {
            Case c;
            c.name = std::to_string (p) + " \"" + presets[p].name.toStdString() + "\" on " + (signal == &drums ? "drums" : "chord");
            c.signal = signal;
            c.values = presets[p].values;
            cases.push_back (std::move (c));
        }
    expectNull (runAll (cases), "Factory presets");
}

// Silence inside the music (the host plays on; the own clock stops), mono,
// odd chunk sizes, 44.1 kHz, moving knobs and an engine that goes on as a copy.
TEST_F (EngineNull, SilenceClocksChunksRatesAndMovingKnobsNull)
{
    const auto gapped = withGap (drumLoop (7.0), 1.5, 5.5);
    const auto gappedChord = withGap (sawChord (6.0), 1.0, 4.5);
    const auto drums441 = drumLoop (3.0, 44100.0);
    const auto chord = sawChord (4.0);

    const auto& presets = getFactoryPresets();
    std::vector<std::pair<std::string, ValueArray>> picks { { "defaults", getDefaultValues() }, { "worst case", worstCase() } };
    for (size_t p : { size_t { 3 }, size_t { 40 }, size_t { 77 }, size_t { 111 }, size_t { 140 }, size_t { 188 } })
        picks.emplace_back (presets[p].name.toStdString(), presets[p].values);

    std::vector<Case> cases;
    for (const auto& [name, values] : picks)
    {
        Case c;
        c.values = values;

        c.name = name + ", host plays through a silent gap";
        c.signal = &gapped;
        c.markSilence = true;
        cases.push_back (c);

        c.name = name + ", chord with a silent gap";
        c.signal = &gappedChord;
        c.markSilence = false;
        cases.push_back (c);

        c.name = name + ", own clock stops in the gap and starts again";
        c.signal = &gapped;
        c.hostSync = false;
        c.bpm = 97.0;
        cases.push_back (c);

        c = Case {};
        c.values = values;
        c.name = name + ", mono";
        c.signal = &chord;
        c.channels = 1;
        cases.push_back (c);

        c.name = name + ", chunks of odd sizes";
        c.channels = 2;
        c.chunks = { 1, 37, 64, 13, 200, 64, 2, 511 };
        cases.push_back (c);

        c.name = name + ", 44.1 kHz at 133 BPM";
        c.chunks = { 64 };
        c.signal = &drums441;
        c.rate = 44100.0;
        c.bpm = 133.0;
        cases.push_back (c);

        c = Case {};
        c.values = values;
        c.name = name + ", every row around the lanes' steps moves in turn";
        c.signal = &chord;
        c.automate = [base = values] (ValueArray& v, int chunk) { moveRowsInTurn (base, v, chunk); };
        cases.push_back (c);

        c = Case {};
        c.values = values;
        c.name = name + ", moving knobs, and a copy takes over";
        c.signal = &gapped;
        c.automate = moveKnobs;
        c.copyAtChunk = 2000;
        cases.push_back (c);
    }
    expectNull (runAll (cases), "Special cases");
}

// The targets are made again only when something they come from moved: each
// input, moved alone after a first computation, must give the reference's
// targets after the same two; and targets written from elsewhere are made
// again.
TEST (EngineTargetsNull, FollowEveryInputAndNothingStale)
{
    const std::array<int, 4> at { 3, 5, 7, 0 };
    auto base = getDefaultValues();
    base[(size_t) laneStep (Lane::edge, 3)] = 0.6f;
    base[(size_t) laneStep (Lane::bite, 5)] = 0.4f;
    base[(size_t) laneStep (Lane::shape, 7)] = 6.0f; // E
    base[param::voiceOn] = 1.0f;
    base[param::fineOffset] = 0.5f;

    struct Move
    {
        const char* what;
        int row;        // -1: the jitter
        float value;
    };
    const Move moves[] {
        { "EDGE lane", laneStep (Lane::edge, 3), 0.9f },  { "BITE lane", laneStep (Lane::bite, 5), 0.8f },
        { "SHAPE lane", laneStep (Lane::shape, 7), 8.0f }, { "EDGE", param::edge, 640.0f },
        { "RANGE", param::range, 2.0f },                    { "BITE", param::bite, 0.2f },
        { "FINE OFFSET", param::fineOffset, -2.0f },        { "jitter", -1, 0.7f },
        { "VOICE", param::voiceOn, 0.0f },                  { "VOICE KIND", param::voiceKind, 1.0f },
        { "VOICE SIZE", param::voiceSize, 0.3f },           { "VOICE THROAT", param::voiceThroat, 0.9f },
        { "SHARP", param::sharp, 0.1f },
    };
    static_assert (sizeof (Engine::KnifeParams) == sizeof (reference::Engine::KnifeParams)
                   && sizeof (Engine::GlassParams) == sizeof (reference::Engine::GlassParams));
    auto same = [] (const Engine& a, const reference::Engine& b, int blade) {
        const auto i = static_cast<size_t> (blade);
        return std::memcmp (&a.knifeTarget[i], &b.knifeTarget[i], sizeof a.knifeTarget[i]) == 0
            && std::memcmp (&a.glassTarget[i], &b.glassTarget[i], sizeof a.glassTarget[i]) == 0;
    };
    for (const auto& m : moves)
        for (int blade : { 0, 1 })
        {
            auto moved = base;
            if (m.row >= 0)
                moved[(size_t) m.row] = m.value;

            Engine seen;
            reference::Engine fresh;
            seen.computeTargets (base, blade, at);
            if (m.row < 0)
                seen.jitterOctaves = fresh.jitterOctaves = m.value;
            seen.computeTargets (moved, blade, at);
            fresh.computeTargets (base, blade, at);
            fresh.computeTargets (moved, blade, at);
            EXPECT_TRUE (same (seen, fresh, blade)) << m.what << ", blade " << blade;
        }

    Engine e;
    reference::Engine fresh;
    e.computeTargets (base, 1, at);
    fresh.computeTargets (base, 1, at);
    e.knifeTarget[1].edge += 1.0f;
    e.glassTarget[1].formantQ[2] = 0.0f;
    e.computeTargets (base, 1, at);
    EXPECT_TRUE (same (e, fresh, 1)) << "targets written from elsewhere are made again";
}

// A chunk whose setup stands compares only what moves without it, and the
// targets themselves: targets written from elsewhere between chunks are made
// again by the next chunk, in both forms of the chunk's checks (the clock
// stands, so no step begins to make them).
TEST (EngineTargetsNull, AChunkMakesAgainTargetsWrittenFromElsewhere)
{
    auto values = getDefaultValues();
    values[(size_t) laneStep (Lane::shape, 0)] = 6.0f; // E
    values[param::voiceOn] = 1.0f;
    values[param::fineOn] = 1.0f;
    Transport standing;
    standing.hostSync = true;
    standing.playing = false;

    auto tone = [] (juce::AudioBuffer<float>& io, int chunk) {
        for (int ch = 0; ch < io.getNumChannels(); ++ch)
            for (int i = 0; i < io.getNumSamples(); ++i)
                io.setSample (ch, i, 0.3f * (float) std::sin (0.05 * (64 * chunk + i) + ch));
    };
    auto sameTargets = [] (const Engine& a, const Engine& b) {
        return std::memcmp (a.knifeTarget.data(), b.knifeTarget.data(), sizeof a.knifeTarget) == 0
            && std::memcmp (a.glassTarget.data(), b.glassTarget.data(), sizeof a.glassTarget) == 0;
    };

    for (const auto path : { Engine::Path::generic, Engine::Path::avx2 })
    {
        Engine seen, fresh;
        juce::AudioBuffer<float> a (2, 64), b (2, 64);
        for (int chunk = 0; chunk < 4; ++chunk)
        {
            if (chunk == 2)
            {
                seen.knifeTarget[1].edge += 1.0f;
                seen.glassTarget[0].formantQ[2] = 0.0f;
            }
            tone (a, chunk);
            tone (b, chunk);
            seen.process (values, a, standing, path);
            fresh.process (values, b, standing, path);
            EXPECT_TRUE (sameTargets (seen, fresh)) << "chunk " << chunk << (path == Engine::Path::generic ? ", plain" : ", AVX2");
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), 64 * sizeof (float)), 0) << "chunk " << chunk;
        }
    }
}
