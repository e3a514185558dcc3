/*
 * Measures how well two colours stand apart, by the WCAG contrast ratio, and moves a colour's
 * lightness until it reads against a background. reach tests the colour as it is, then up to 100
 * candidates in steps towards white or black, and stops at the first that passes.
 */
#include "Legible.h"

#include <cmath>

namespace zelvo::legible
{
namespace
{
    double linear (juce::uint8 channel) noexcept
    {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    }

    double luminance (juce::Colour c) noexcept
    {
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    }
} // namespace

double contrast (juce::Colour a, juce::Colour b) noexcept
{
    const double la = luminance (a), lb = luminance (b);
    // The 0.05 keeps the divisor above zero: white on black gives 1.05 / 0.05 = 21.
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

juce::Colour reach (juce::Colour fg, juce::Colour bg, float ratio) noexcept
{
    const double wanted = ratio;
    if (contrast (fg, bg) >= wanted)
        return fg.withAlpha ((juce::uint8) 0xff);

    const int r = fg.getRed(), g = fg.getGreen(), b = fg.getBlue();
    const int hi = std::max ({ r, g, b }), lo = std::min ({ r, g, b });

    double hue = 0.0;
    if (hi != 0 && hi != lo)
    {
        const double d = hi - lo;
        if (r == hi)
            hue = (g - b) / d;
        else if (g == hi)
            hue = 2.0 + (b - r) / d;
        else
            hue = 4.0 + (r - g) / d;
        hue /= 6.0;
        if (hue < 0.0)
            hue += 1.0;
    }
    const double saturation = hi == 0 ? 0.0 : (double) (hi - lo) / hi;
    const double lightness = (hi + lo) / 2.0 / 255.0;

    // Near 0.18 white and black contrast about equally with the background (1.05 / 0.23 and 0.23 /
    // 0.05, both about 4.6), so each side goes towards the end with more room.
    const bool lighten = luminance (bg) < 0.18;
    for (int i = 1; i <= 100; ++i)
    {
        const double l = lighten ? lightness + (1.0 - lightness) * i / 100.0 : lightness * (1.0 - i / 100.0);
        const auto candidate = juce::Colour::fromHSL ((float) hue, (float) saturation, (float) l, 1.0f);
        if (contrast (candidate, bg) >= wanted)
            return candidate;
    }
    return lighten ? juce::Colour (0xffffffff) : juce::Colour (0xff000000);
}

} // namespace zelvo::legible
