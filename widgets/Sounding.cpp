#include "Sounding.h"

#include "ZelvoMordavelProcessor.h"

namespace zelvo::mordavel::ui
{

bool soundingIsFresh (const ZelvoMordavelProcessor& proc, juce::uint32 nowMs) noexcept
{
    return nowMs - proc.lastProcessMs.load (std::memory_order_relaxed) <= kFreshMs;
}

float soundingValue (const ZelvoMordavelProcessor& proc, int index, juce::uint32 nowMs) noexcept
{
    index = juce::jlimit (0, kNumParams - 1, index);
    return soundingIsFresh (proc, nowMs) ? proc.liveValues[(size_t) index].load (std::memory_order_relaxed)
                                         : proc.rawValues[(size_t) index]->load (std::memory_order_relaxed);
}

} // namespace zelvo::mordavel::ui
