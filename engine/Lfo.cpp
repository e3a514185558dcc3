/*
 * Computes an oscillator's value from phase, shape and seed alone, with no state between calls.
 * lfoValue splits the phase into a whole cycle number and a fraction. The plain waves use only the
 * fraction, while random and drift hash the cycle number through cellValue. The name list supplies
 * the TARGET choice texts to the parameter table.
 */
#include "Lfo.h"

#include <cmath>
#include <cstdint>

namespace zelvo::mordavel
{
namespace
{
    constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

    // Stateless hash of a cycle's hashed number and the seed to -1 .. 1 - 2^-23.
    float cellValue (std::uint64_t h, int seed) noexcept
    {
        const std::uint64_t k = static_cast<std::uint64_t> (static_cast<std::uint32_t> (seed)) * 0xBF58476D1CE4E5B9ull;
        std::uint64_t x = h ^ k;
        x ^= x >> 31;
        x *= 0x94D049BB133111EBull;
        // The top 24 bits fit a float exactly. 5.9604645e-8 is 2^-24, so 0 maps to -1 and 2^23
        // maps to 0.
        const auto r = static_cast<float> (static_cast<std::uint32_t> (x >> 40));
        return r * 5.9604645e-8f * 2.0f - 1.0f;
    }
} // namespace

float lfoValue (int shape, double phase, int seed) noexcept
{
    if (! std::isfinite (phase))
        return 0.0f;

    shape = juce::jlimit (0, 6, shape);
    const double cellD = std::floor (phase);
    const auto f = static_cast<float> (phase - cellD);

    switch (static_cast<LfoWave> (shape))
    {
        case LfoWave::sine:
            return std::sin (f * 6.2831855f);
        case LfoWave::triangle:
            if (f < 0.25f) return 4.0f * f;
            if (f < 0.75f) return 2.0f - 4.0f * f;
            return 4.0f * f - 4.0f;
        case LfoWave::square:
            return f < 0.5f ? 1.0f : -1.0f;
        case LfoWave::saw:
            return 1.0f - 2.0f * f;
        case LfoWave::ramp:
            return 2.0f * f - 1.0f;
        case LfoWave::random:
        case LfoWave::drift:
            break;
    }

    // Phases past 2^63 cycles wrap the cell number rather than overflow the conversion.
    const auto cell = std::fabs (cellD) < 9.2e18 ? static_cast<std::int64_t> (cellD) : std::int64_t {};
    const std::uint64_t h = static_cast<std::uint64_t> (cell) * kGolden;
    const float here = cellValue (h, seed);

    if (shape == static_cast<int> (LfoWave::random))
        return here;

    // Equals (cell + 1) * kGolden modulo 2^64, so drift ends a cycle on the value where the next
    // one begins.
    const float next = cellValue (h + kGolden, seed);
    const float w = 0.5f - 0.5f * std::cos (f * 3.1415927f);
    return here + w * (next - here);
}

juce::StringArray getLfoTargetNames()
{
    // Same order as kLfoTargets in Lfo.h, because a TARGET choice's number is its position in
    // both.
    return { "EDGE", "BITE", "RANGE", "SHARP", "GLIDE", "MOUTH", "THROAT", "FINE OFFSET",
             "FINE SPREAD", "CHANCE", "JITTER", "SHIFT", "SPIN", "SPARKS", "CRUSH", "CHOP",
             "LENGTH", "KICK", "FOLLOW", "KEEP", "PRESS", "LOW CUT", "HIGH CUT", "WIDTH" };
}

} // namespace zelvo::mordavel
