// Every factory preset through the engine, on a drum loop and on a sustained
// chord, at 120 BPM from a playing host: finite, heard, within sane levels,
// and no two that sound alike.

#include "Engine.h"
#include "FactoryPresets.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace zelvo::mordavel;

namespace
{
    constexpr double kRate = 48000.0;
    constexpr double kBpm = 120.0;
    constexpr int kChunk = 64;                       // as the processor cuts its blocks
    constexpr int kBeat = 24000;                     // samples per beat at 120 BPM
    constexpr int kLength = 16 * kBeat;              // 8 s, four bars of 4/4
    constexpr int kSettle = kBeat;                   // glides, MATCH and envelopes settle first
    constexpr double kPi = juce::MathConstants<double>::pi;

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

    /** Kick (a falling sine) on 1 and 3, noise snare on 2 and 4, high-passed
        noise hats on the eighths. */
    std::vector<float> drumLoop()
    {
        std::vector<double> x (kLength, 0.0);
        Noise noise { 0x9e3779b9u };

        for (int beat = 0; beat * kBeat < kLength; ++beat)
        {
            const int at = beat * kBeat;
            if (beat % 2 == 0)
            {
                double phase = 0.0;
                for (int i = 0; i < kBeat; ++i)
                {
                    const double t = i / kRate;
                    phase += 2.0 * kPi * (50.0 + 100.0 * std::exp (-t / 0.03)) / kRate;
                    x[static_cast<size_t> (at + i)] += 0.8 * std::exp (-t / 0.15) * std::sin (phase);
                }
            }
            else
            {
                for (int i = 0; i < kBeat; ++i)
                {
                    const double t = i / kRate;
                    x[static_cast<size_t> (at + i)] += 0.25 * std::exp (-t / 0.05) * std::sin (2.0 * kPi * 185.0 * t)
                                                       + 0.4 * std::exp (-t / 0.09) * noise.next();
                }
            }

            for (int half = 0; half < 2; ++half)
            {
                double previous = 0.0, highPassed = 0.0;
                for (int i = 0; i < kBeat / 2; ++i)
                {
                    const double n = noise.next();
                    highPassed = 0.6 * (highPassed + n - previous); // first order, corner near 5 kHz
                    previous = n;
                    x[static_cast<size_t> (at + half * kBeat / 2 + i)] += (half == 0 ? 0.25 : 0.18) * std::exp (-i / kRate / 0.025) * highPassed;
                }
            }
        }
        return { x.begin(), x.end() };
    }

    /** Band-limited saws at 110, 165 and 220 Hz, held, peaking at -12 dBFS. */
    std::vector<float> sawChord()
    {
        std::vector<double> sum (kLength, 0.0);
        for (double f0 : { 110.0, 165.0, 220.0 })
            for (int k = 1; k * f0 < 16000.0; ++k)
            {
                // One rotating phasor per harmonic.
                const double w = 2.0 * kPi * k * f0 / kRate;
                const double c = std::cos (w), s = std::sin (w);
                double re = 1.0, im = 0.0;
                for (auto& v : sum)
                {
                    v += im / k;
                    const double r = re * c - im * s;
                    im = re * s + im * c;
                    re = r;
                }
            }

        double peak = 0.0;
        for (double v : sum)
            peak = std::max (peak, std::abs (v));

        std::vector<float> x (kLength);
        const double fade = kRate * 0.005;
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float> (0.25 / peak * sum[i] * std::min (1.0, static_cast<double> (i) / fade));
        return x;
    }

    double rmsOf (const float* x, size_t n)
    {
        double e = 0.0;
        for (size_t i = 0; i < n; ++i)
            e += static_cast<double> (x[i]) * static_cast<double> (x[i]);
        return std::sqrt (e / static_cast<double> (n));
    }

    double dB (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-12)); }

    // A sound's fingerprint: band levels in dB, per frame and channel, taken at
    // one RMS level (-20 dBFS) so that a preset that is only louder than another
    // leaves the same print. The floor sits about 60 dB under the sound, so that
    // what is far below it does not count.
    constexpr int kFftOrder = 11;
    constexpr int kFrame = 1 << kFftOrder;
    constexpr int kHop = kFrame / 2;
    constexpr int kBands = 24;                       // log-spaced, 47 Hz to Nyquist
    constexpr double kFloor = 1.0e-2;

    /** What one preset does to one signal. */
    struct Result
    {
        bool finite = true;
        double peak = 0.0;
        double rms = 0.0;                            // both channels, after kSettle
        double quietestBeat = 0.0;                 // RMS of the quietest beat after kSettle
        std::vector<float> print;
    };

    std::array<int, kBands + 1> bandEdges()
    {
        std::array<int, kBands + 1> edges {};
        for (int b = 0; b <= kBands; ++b)
        {
            const int bin = static_cast<int> (std::lround (2.0 * std::pow (kFrame / 4.0, b / static_cast<double> (kBands))));
            edges[static_cast<size_t> (b)] = b == 0 ? bin : std::max (bin, edges[static_cast<size_t> (b - 1)] + 1);
        }
        return edges;
    }

    Result render (const ValueArray& values, const std::vector<float>& input)
    {
        Engine engine;
        engine.reset (kRate);
        juce::AudioBuffer<float> io (2, kChunk);
        std::array<std::vector<float>, 2> out { std::vector<float> (kLength), std::vector<float> (kLength) };

        Transport transport;
        transport.hostSync = true;
        transport.playing = true;
        transport.bpm = kBpm;
        transport.beatsPerBar = 4;

        for (int start = 0; start < kLength; start += kChunk)
        {
            for (int ch = 0; ch < 2; ++ch)
                io.copyFrom (ch, 0, input.data() + start, kChunk);
            transport.ppqPosition = start / static_cast<double> (kBeat);
            engine.process (values, io, transport);
            for (int ch = 0; ch < 2; ++ch)
                std::copy_n (io.getReadPointer (ch), kChunk, out[static_cast<size_t> (ch)].begin() + start);
        }

        Result r;
        for (auto& channel : out)
            for (auto& v : channel)
            {
                if (! std::isfinite (v))
                {
                    r.finite = false;
                    v = 0.0f; // keeps the rest of the measures readable
                }
                r.peak = std::max (r.peak, static_cast<double> (std::abs (v)));
            }

        const size_t measured = static_cast<size_t> (kLength - kSettle);
        r.rms = std::sqrt (0.5 * (juce::square (rmsOf (out[0].data() + kSettle, measured)) + juce::square (rmsOf (out[1].data() + kSettle, measured))));

        r.quietestBeat = 1.0e9;
        for (int start = kSettle; start < kLength; start += kBeat)
        {
            const double left = rmsOf (out[0].data() + start, kBeat), right = rmsOf (out[1].data() + start, kBeat);
            r.quietestBeat = std::min (r.quietestBeat, std::sqrt (0.5 * (left * left + right * right)));
        }

        const double level = 0.1 / std::max (r.rms, 1.0e-6);
        juce::dsp::FFT fft (kFftOrder);
        std::vector<float> buffer (2 * kFrame);
        const auto edges = bandEdges();
        for (const auto& channel : out)
            for (int start = kSettle; start + kFrame <= kLength; start += kHop)
            {
                std::fill (buffer.begin(), buffer.end(), 0.0f);
                for (int i = 0; i < kFrame; ++i)
                    buffer[static_cast<size_t> (i)] = static_cast<float> (level * (0.5 - 0.5 * std::cos (2.0 * kPi * i / kFrame))
                                                                          * static_cast<double> (channel[static_cast<size_t> (start + i)]));
                fft.performFrequencyOnlyForwardTransform (buffer.data());
                for (size_t b = 0; b < kBands; ++b)
                {
                    double e = 0.0;
                    for (int k = edges[b]; k < edges[b + 1]; ++k)
                        e += juce::square (static_cast<double> (buffer[static_cast<size_t> (k)]));
                    r.print.push_back (static_cast<float> (10.0 * std::log10 (e + kFloor)));
                }
            }
        return r;
    }

    /** How far apart two fingerprints are: mean absolute difference in dB. */
    double distance (const Result& a, const Result& b)
    {
        double d = 0.0;
        for (size_t i = 0; i < a.print.size(); ++i)
            d += std::abs (static_cast<double> (a.print[i]) - static_cast<double> (b.print[i]));
        return d / static_cast<double> (a.print.size());
    }

    /** Every preset on one signal; each preset is independent, so threads only save time. */
    std::vector<Result> renderAll (const std::vector<float>& input)
    {
        const auto& presets = getFactoryPresets();
        std::vector<Result> results (presets.size());
        const size_t workers = std::clamp<size_t> (std::thread::hardware_concurrency(), 1, 4);
        std::vector<std::thread> pool;
        for (size_t w = 0; w < workers; ++w)
            pool.emplace_back ([&, w] {
                for (size_t i = w; i < presets.size(); i += workers)
                    results[i] = render (presets[i].values, input);
            });
        for (auto& thread : pool)
            thread.join();
        return results;
    }

    /** A test signal and the level bounds every preset must keep on it, in dB
        of the output's RMS against the input's. */
    struct Signal
    {
        const char* name;
        std::vector<float> (*make)();
        double quietest;
        double loudest;
    };

    void PrintTo (const Signal& s, std::ostream* os) { *os << s.name; }

    // At most twice the input's RMS.
    constexpr double kLoudest = 6.0;

    // A drum loop's RMS lives in its kick, which the band-limited voices drop
    // on purpose: "Radio Priest" (cuts at 400 and 3500 Hz, formants only) keeps
    // about -31 dB of this loop and "Old Arcade Robot" -27 dB. On the chord the
    // same two keep about -15 and -13 dB, the least of the bank.
    constexpr double kQuietestOnDrums = -36.0;
    constexpr double kQuietestOnChord = -24.0;

    // No beat after the first may fall this far below the input's RMS: a
    // preset that dies part way (a stuck gate, a guard that keeps firing) is not
    // heard even if its average is.
    constexpr double kDeadBeat = -60.0;

    // Closest two presets may come, in mean dB over every band, frame and
    // channel. A pure gain change leaves the print as it was; nudging SHARP by
    // 0.02, GLIDE by 0.05 or the edge by 3% moves it by less than 0.1 dB;
    // moving the edge or RANGE by a tenth, 0.3 to 0.9 dB.
    constexpr double kAlike = 0.25;

    class PresetSound : public testing::TestWithParam<Signal>
    {
    };
} // namespace

// One test per signal, so that CTest runs the two side by side.
TEST_P (PresetSound, FiniteHeardWithinLevelsAndDistinct)
{
    const auto& signal = GetParam();
    const auto& presets = getFactoryPresets();
    const auto input = signal.make();
    const double inRms = rmsOf (input.data() + kSettle, static_cast<size_t> (kLength - kSettle));
    const auto results = renderAll (input);

    size_t quietest = 0, loudest = 0;
    for (size_t i = 0; i < results.size(); ++i)
    {
        const auto& r = results[i];
        const double level = dB (r.rms / inRms);
        const auto who = "preset " + std::to_string (i) + " \"" + presets[i].name.toStdString() + "\"";

        EXPECT_TRUE (r.finite) << who;
        EXPECT_LE (r.peak, 2.0) << who;
        EXPECT_GE (level, signal.quietest) << who << " is too quiet";
        EXPECT_LE (level, signal.loudest) << who << " is too loud";
        EXPECT_GE (dB (r.quietestBeat / inRms), kDeadBeat) << who << " falls silent";

        if (r.rms < results[quietest].rms)
            quietest = i;
        if (r.rms > results[loudest].rms)
            loudest = i;
    }

    double closest = 1.0e9;
    size_t closestA = 0, closestB = 0;
    for (size_t a = 0; a < results.size(); ++a)
        for (size_t b = a + 1; b < results.size(); ++b)
        {
            const double d = distance (results[a], results[b]);
            EXPECT_GT (d, kAlike) << "presets " << a << " \"" << presets[a].name << "\" and " << b << " \"" << presets[b].name
                                  << "\" sound alike";
            if (d < closest)
            {
                closest = d;
                closestA = a;
                closestB = b;
            }
        }

    std::cout << signal.name << ": input " << dB (inRms) << " dBFS RMS; quietest " << quietest << " \"" << presets[quietest].name
              << "\" " << dB (results[quietest].rms / inRms) << " dB; loudest " << loudest << " \"" << presets[loudest].name << "\" "
              << dB (results[loudest].rms / inRms) << " dB; closest " << closestA << " and " << closestB << ", " << closest << " dB apart\n";
}

INSTANTIATE_TEST_SUITE_P (Signals, PresetSound,
                          testing::Values (Signal { "DrumLoop", drumLoop, kQuietestOnDrums, kLoudest },
                                           Signal { "SawChord", sawChord, kQuietestOnChord, kLoudest }),
                          [] (const testing::TestParamInfo<Signal>& param) { return std::string (param.param.name); });
