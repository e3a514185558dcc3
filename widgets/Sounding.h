#pragma once

#include <juce_core/juce_core.h>

#include <array>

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

/** VAIVÉN's route position that sounds: the ferry's published one while
    fresh, else VAIVÉN POSITION (without audio the ferry does not cross: it
    stands where it is sent). */
float soundingFerryPosition (const ZelvoMordavelProcessor&, juce::uint32 nowMs) noexcept;

/** The same for the pad point (x, y): the ferry's, else PAD X and PAD Y. */
std::array<float, 2> soundingPadPoint (const ZelvoMordavelProcessor&, juce::uint32 nowMs) noexcept;

} // namespace zelvo::mordavel::ui
