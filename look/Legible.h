#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zelvo::legible
{

/** Contrast ratio of two colours (alpha ignored), 1 .. 21. */
double contrast (juce::Colour a, juce::Colour b) noexcept;

/** fg, opaque, when it already has at least ratio contrast against bg;
    otherwise the first lighter (on a dark bg) or darker colour of fg's hue
    and saturation that has it, or white / black when none does. */
juce::Colour reach (juce::Colour fg, juce::Colour bg, float ratio) noexcept;

} // namespace zelvo::legible
