/*
 * Draws short labels on translucent plates and picks a text colour that stands out from the ink's
 * background.
 */
#include "AnimaPlates.h"

#include "Legible.h"

#include <algorithm>

namespace zelvo::anima::plates
{

juce::Colour plateTextColour (const Ink& ink, bool autoContrast) noexcept
{
    // Both colours are made opaque first, so contrast is measured against the solid background,
    // not against the translucent plate that is drawn.
    const auto back = ink.back.withAlpha (1.0f);
    const auto text = ink.text.withAlpha (1.0f);
    if (! autoContrast)
        return legible::reach (text, back, 5.0f);

    const auto dimmed = text.interpolatedWith (back, 0.35f);
    return legible::contrast (dimmed, back) >= 3.0 ? dimmed : legible::reach (dimmed, back, 3.0f);
}

void plate (juce::Graphics& g, const juce::String& text, float x, float y, juce::Font font, const Ink& ink,
            bool alignRight, bool autoContrast, bool small)
{
    if (text.isEmpty())
        return;

    // The height is settled before the width is measured, because the plate is sized from the
    // raised font: a small font of 9 units is measured at 10.
    const float height = std::max (small ? 10.0f : 14.0f, font.getHeight());
    font.setHeight (height);
    g.setFont (font);

    const float tw = font.getStringWidthFloat (text);
    const float off = alignRight ? tw : 0.0f;
    const juce::Rectangle<float> back (x - off - 4.0f, y - height + 1.0f, tw + 8.0f, height + 3.0f);
    g.setColour (ink.back.withAlpha ((juce::uint8) 0xbf));
    g.fillRect (back);

    g.setColour (plateTextColour (ink, autoContrast));
    g.drawText (text, juce::Rectangle<float> (back.getX() + 4.0f, back.getY() - 1.0f, tw, height + 3.0f),
                alignRight ? juce::Justification::centredRight : juce::Justification::centredLeft, false);
}

} // namespace zelvo::anima::plates
