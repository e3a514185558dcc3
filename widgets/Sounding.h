#pragma once

#include <juce_core/juce_core.h>

class ZelvoMordavelProcessor;

namespace zelvo::mordavel::ui
{

/** Published values count as fresh while the last audio block is at most
    this old (32-bit millisecond counter, unsigned difference). */
constexpr juce::uint32 kFreshMs = 399;

/** Whether the processor's liveValues are fresh at now. */
bool soundingIsFresh (const ZelvoMordavelProcessor&, juce::uint32 nowMs) noexcept;

/** The plain value that sounds for table row index: liveValues while fresh,
    else the parameter's raw value. Edits always start from the raw value. */
float soundingValue (const ZelvoMordavelProcessor&, int index, juce::uint32 nowMs) noexcept;

} // namespace zelvo::mordavel::ui
