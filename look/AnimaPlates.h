#pragma once

#include "AnimaScene.h"

namespace zelvo::anima::plates
{

/** Draws text on a backing plate of the ink's background; the plate spans
    y - height + 1 .. y + 4, so y sits at the text's foot. x is the text's
    left edge, or its right edge with alignRight. The font is raised to 10 units (small) or 14. Without
    autoContrast the text is the ink's text kept legible on the plate; with
    it, a dimmer text that still keeps a contrast of 3. Empty text: nothing. */
void plate (juce::Graphics& g, const juce::String& text, float x, float y, juce::Font font, const Ink& ink,
            bool alignRight, bool autoContrast, bool small);

/** The plate's text colour (see plate). */
juce::Colour plateTextColour (const Ink& ink, bool autoContrast) noexcept;

} // namespace zelvo::anima::plates
