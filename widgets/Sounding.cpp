/*
 * Picks what the interface shows for a parameter, the ferry's route position and the pad point:
 * values published by audio processing while they are recent, the parameters' raw values once they
 * are stale. Each reader asks soundingIsFresh with the caller's clock, and the loads are relaxed
 * atomics, so no lock is taken.
 */
#include "Sounding.h"

#include "ZelvoMordavelProcessor.h"

namespace zelvo::mordavel::ui
{

bool soundingIsFresh (const ZelvoMordavelProcessor& proc, juce::uint32 nowMs) noexcept
{
    // Unsigned wrap keeps the age right when the counter rolls over: last 0xFFFFFFF0 and now 0x10
    // give 32.
    return nowMs - proc.lastProcessMs.load (std::memory_order_relaxed) <= kFreshMs;
}

float soundingValue (const ZelvoMordavelProcessor& proc, int index, juce::uint32 nowMs) noexcept
{
    index = juce::jlimit (0, kNumParams - 1, index);
    return soundingIsFresh (proc, nowMs) ? proc.liveValues[(size_t) index].load (std::memory_order_relaxed)
                                         : proc.rawValues[(size_t) index]->load (std::memory_order_relaxed);
}

float soundingFerryPosition (const ZelvoMordavelProcessor& proc, juce::uint32 nowMs) noexcept
{
    return soundingIsFresh (proc, nowMs) ? proc.ferry.posOut.load (std::memory_order_relaxed)
                                         : proc.rawValues[param::vaivenPos]->load (std::memory_order_relaxed);
}

std::array<float, 2> soundingPadPoint (const ZelvoMordavelProcessor& proc, juce::uint32 nowMs) noexcept
{
    if (soundingIsFresh (proc, nowMs))
        return { proc.ferry.xyOut[0].load (std::memory_order_relaxed), proc.ferry.xyOut[1].load (std::memory_order_relaxed) };
    return { proc.rawValues[param::vaivenPadX]->load (std::memory_order_relaxed),
             proc.rawValues[param::vaivenPadY]->load (std::memory_order_relaxed) };
}

} // namespace zelvo::mordavel::ui
