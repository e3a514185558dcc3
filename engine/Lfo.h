#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace zelvo::mordavel
{

constexpr int kNumLfos = 3;
constexpr int kNumLfoTargets = 24;

enum class LfoWave : int
{
    sine = 0,
    triangle,
    square,
    saw,
    ramp,
    random,
    drift
};

/** Value (-1..1) of wave shape (clamped to 0..6) at phase, counted in cycles.
    Stateless: the same phase and seed always give the same value.
    A non-finite phase gives 0. */
float lfoValue (int shape, double phase, int seed) noexcept;

/** Length of one cycle in beats for a RATE choice (clamped to 0..11). */
inline double getLfoRateBeats (int rate, int beatsPerBar) noexcept
{
    static constexpr double beats[7] { 0.125, 0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 1.0, 2.0 };
    static constexpr double bars[5] { 1.0, 2.0, 4.0, 8.0, 16.0 };
    rate = juce::jlimit (0, 11, rate);
    return rate < 7 ? beats[rate] : bars[rate - 7] * static_cast<double> (beatsPerBar);
}

struct LfoTarget
{
    const char* name;
    int index;
};

/** Parameter behind each TARGET choice. Not in row order. */
constexpr std::array<LfoTarget, kNumLfoTargets> kLfoTargets { {
    { "EDGE", 4 },          { "BITE", 6 },        { "RANGE", 5 },       { "SHARP", 7 },
    { "GLIDE", 3 },         { "MOUTH", 281 },     { "THROAT", 282 },    { "FINE OFFSET", 275 },
    { "FINE SPREAD", 278 }, { "CHANCE", 284 },    { "JITTER", 285 },    { "SHIFT", 286 },
    { "SPIN", 289 },        { "SPARKS", 290 },    { "CRUSH", 291 },     { "CHOP", 293 },
    { "LENGTH", 294 },      { "KICK", 295 },      { "FOLLOW", 271 },    { "KEEP", 301 },
    { "PRESS", 302 },       { "LOW CUT", 303 },   { "HIGH CUT", 304 },  { "WIDTH", 305 },
} };

/** The 24 target names: the TARGET rows' choice texts. */
juce::StringArray getLfoTargetNames();

/** Seed of LFO k (0, 1, 2): each LFO has its own random sequence. */
constexpr int lfoSeed (int k) noexcept
{
    return 7919 * (k + 1);
}

} // namespace zelvo::mordavel
