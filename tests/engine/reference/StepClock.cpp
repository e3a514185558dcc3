/*
 * Converts rate and restart choices to beats, and a step number to a position in each of the four
 * lanes. Except for DRUNK, positions follow from the step number alone, so jumping to a step gives
 * the same result as playing up to it.
 */
#include "EngineChunk.h"

namespace zelvo::mordavel::reference
{

namespace
{
    /** Non-negative remainder. */
    std::int64_t wrap (std::int64_t m, std::int64_t len) noexcept
    {
        const auto r = m % len;
        return r < 0 ? r + len : r;
    }
} // namespace

double getRateBeats (int rate, int beatsPerBar) noexcept
{
    static constexpr double beats[12] { 0.0625, 1.0 / 12.0, 0.125, 1.0 / 6.0, 0.25, 0.375,
                                        1.0 / 3.0, 0.5, 0.75, 2.0 / 3.0, 1.0, 2.0 };
    // Index 12 is one whole bar, which depends on the meter and so is not in the table.
    rate = juce::jlimit (0, 12, rate);
    return rate < 12 ? beats[rate] : static_cast<double> (beatsPerBar);
}

double getRestartBeats (int restart, int beatsPerBar) noexcept
{
    static constexpr double bars[5] { 0.0, 1.0, 2.0, 4.0, 8.0 };
    return bars[juce::jlimit (0, 4, restart)] * static_cast<double> (beatsPerBar);
}

float stepDice (std::int64_t step, std::uint64_t stream) noexcept
{
    std::uint64_t z = (static_cast<std::uint64_t> (step) * 0x9e3779b97f4a7c15ULL) ^ stream;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    // The top 24 bits fit a float exactly, so the result is at least 0 and below 1.
    return static_cast<float> (z >> 40) * (1.0f / 16777216.0f);
}

/** Moves the four lanes for step `number` by DIRECTION. */
void moveLanes (Engine& e, std::int64_t number, int shift, int direction, const std::array<int, 4>& lengths) noexcept
{
    // Lengths must be at least 1, because wrap divides by them.
    const std::int64_t m = number + shift;
    for (size_t k = 0; k < 4; ++k)
    {
        const std::int64_t len = lengths[k];
        std::int64_t pos = 0;
        switch (direction)
        {
            case 1: // BACKWARD
                pos = len - 1 - wrap (m, len);
                break;
            case 2: // PENDULUM
                if (len > 1)
                {
                    // Length 4 repeats every 6 steps, 0 1 2 3 2 1, so the ends are not doubled.
                    const auto r = wrap (m, 2 * len - 2);
                    pos = r < len ? r : 2 * len - 2 - r;
                }
                break;
            case 3: // RANDOM
                pos = std::min (static_cast<std::int64_t> (stepDice (m, dice::random[k]) * static_cast<float> (len)), len - 1);
                break;
            case 4: // DRUNK: its own walk, no SHIFT
            {
                const int d = stepDice (number, dice::drunk[k]) >= 0.5f ? 1 : -1;
                // The walk continues from the last call, and wrapping also fits it to a shortened
                // lane.
                e.drunkWalk[k] = static_cast<int> (wrap (e.drunkWalk[k] + d, len));
                pos = e.drunkWalk[k];
                break;
            }
            default: // FORWARD
                pos = wrap (m, len);
                break;
        }
        e.steps[k] = static_cast<int> (pos);
    }
}

} // namespace zelvo::mordavel::reference
