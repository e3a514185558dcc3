/*
 * Checks the contrast ratio of two colours and reach, which shifts a foreground until it reads
 * against a background at a wanted ratio. The cases go from a colour that already reads, through
 * lightening and darkening, to ratios out of range. Results are measured again with contrast, so
 * the reach tests lean on the Contrast test holding.
 */
#include "Legible.h"
#include "Palette.h"

#include <gtest/gtest.h>

using zelvo::legible::contrast;
using zelvo::legible::reach;
using zelvo::mordavel::getPalette;
using zelvo::mordavel::Skin;

namespace
{
    juce::Colour grey (int level) { return juce::Colour ((juce::uint8) level, (juce::uint8) level, (juce::uint8) level); }
} // namespace

TEST (Contrast, SpansOneToTwentyOne)
{
    EXPECT_NEAR (contrast (juce::Colours::white, juce::Colours::black), 21.0, 1.0e-9);
    EXPECT_NEAR (contrast (juce::Colours::black, juce::Colours::white), 21.0, 1.0e-9);
    EXPECT_DOUBLE_EQ (contrast (grey (90), grey (90)), 1.0);
    // Alpha is ignored.
    EXPECT_DOUBLE_EQ (contrast (juce::Colour (0x20ffffff), juce::Colours::black), 21.0);
}

TEST (Reach, KeepsAColourThatAlreadyReadsButMakesItOpaque)
{
    const juce::Colour halfWhite (0x80f0f0f0);
    const auto kept = reach (halfWhite, grey (16), 5.0f);
    EXPECT_EQ (kept.getARGB(), 0xfff0f0f0u);
}

TEST (Reach, LightensTheDimColourOfEitherSkinToFive)
{
    for (auto skin : { Skin::zelvo, Skin::space })
    {
        const auto& p = getPalette (skin);
        // The dim colour has to fail at first, or reach would return it unmoved and the brightness
        // check below could not pass.
        ASSERT_LT (contrast (p.dim, p.panel), 5.0);

        const auto r = reach (p.dim, p.panel, 5.0f);
        EXPECT_GE (contrast (r, p.panel), 5.0);
        EXPECT_LT (contrast (r, p.panel), 5.3); // the first step that reads, not white
        EXPECT_GT (r.getPerceivedBrightness(), p.dim.getPerceivedBrightness());
        EXPECT_NEAR (r.getHue(), p.dim.getHue(), 0.02f);
        EXPECT_EQ (r.getAlpha(), 0xff);
    }
}

TEST (Reach, DarkensFromALuminanceOfPointEighteenUp)
{
    // Grey 118 has luminance 0.1812 (the first grey at or above 0.18), 117 has 0.1778.
    const auto fg = grey (128);
    // Grey 128 has luminance about 0.216, so it starts near 1.15 on either background and must
    // move to get to 2.
    const auto onLight = reach (fg, grey (118), 2.0f);
    const auto onDark = reach (fg, grey (117), 2.0f);
    EXPECT_LT (onLight.getRed(), fg.getRed());
    EXPECT_GT (onDark.getRed(), fg.getRed());
    EXPECT_GE (contrast (onLight, grey (118)), 2.0);
    EXPECT_GE (contrast (onDark, grey (117)), 2.0);
}

TEST (Reach, WalksGreysForAGrey)
{
    for (const auto bg : { grey (20), grey (230), juce::Colour (0xff1b2129) })
    {
        const auto r = reach (grey (110), bg, 6.0f);
        EXPECT_EQ (r.getRed(), r.getGreen());
        EXPECT_EQ (r.getGreen(), r.getBlue());
        EXPECT_GE (contrast (r, bg), 6.0);
    }
}

TEST (Reach, EndsInWhiteOrBlackWhenNothingReads)
{
    // White on grey 16 gives only about 19, so 21 is out of range. The next line asks for 22,
    // above the maximum of 21.
    EXPECT_EQ (reach (juce::Colour (0xff4060a0), grey (16), 21.0f).getARGB(), 0xffffffffu);
    EXPECT_EQ (reach (juce::Colour (0xff4060a0), grey (255), 22.0f).getARGB(), 0xff000000u);
}
