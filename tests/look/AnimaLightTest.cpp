// The scene's light buffer: lines, occlusion and the conversion into pixels.

#include "AnimaLight.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

using namespace zelvo::anima;

namespace
{
    Light lightOf (int w, int h)
    {
        // Each call gives a fresh buffer, so no test case sees light left by another. Tests that
        // set no inks rely on the default first ink having 1 in its fourth channel, which makes
        // that channel read as plain coverage.
        Light light;
        light.prepare (w, h);
        return light;
    }

    std::array<float, 4> at (const Light& light, int x, int y)
    {
        return light.at (x, y);
    }

    double sumOf (const Light& light, int channel)
    {
        // Summed in double, because the callers compare totals over thousands of pixels to within
        // 1e-5 or 1e-6.
        double sum = 0.0;
        for (int y = 0; y < light.height; ++y)
            for (int x = 0; x < light.width; ++x)
                sum += static_cast<double> (light.at (x, y)[static_cast<size_t> (channel)]);
        return sum;
    }

    bool dark (const Light& light)
    {
        // Looks at the raw amounts per ink instead of the mixed colour, so light in an ink of
        // colour zero would still count. A NaN counts as light too, as it compares unequal to
        // zero.
        for (float v : light.amounts)
            if (v != 0.0f)
                return false;
        return true;
    }

    /** The stored (premultiplied) bytes of an image pixel: a, r, g, b. */
    std::array<int, 4> stored (const juce::Image& image, int x, int y)
    {
        // Reads the raw ARGB pixel because getPixelAt would undo the premultiplication, and the
        // rounding in that would hide differences of one step.
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        const auto* p = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
        return { p->getAlpha(), p->getRed(), p->getGreen(), p->getBlue() };
    }
} // namespace

TEST (LightLine, SameLightPerUnitLengthAtEveryAngle)
{
    struct Case
    {
        const char* name;
        float x0, y0, x1, y1;
    };
    // Ends a whole number of columns (or rows) apart along the line's main axis.
    const Case cases[] {
        { "horizontal", 2.0f, 5.5f, 40.0f, 5.5f },
        { "vertical", 7.25f, 3.0f, 7.25f, 41.0f },
        { "diagonal", 3.0f, 4.0f, 33.0f, 34.0f },
        { "shallow", 2.0f, 10.0f, 42.0f, 20.0f },
        { "steep", 10.0f, 2.0f, 20.0f, 42.0f },
        { "drawn backwards", 33.0f, 34.0f, 3.0f, 4.0f },
    };
    for (const auto& c : cases)
    {
        // Large enough that no case reaches an edge: light cut off there would lower the sum and
        // look like a wrong strength.
        auto light = lightOf (48, 48);
        light.inks[0] = { 0.5f, 0.25f, 0.125f, 1.0f };
        light.line (c.x0, c.y0, c.x1, c.y1, 1.0f);
        // A line lights one sample per column or row of its main axis, so a slanted one needs
        // stronger samples. The diagonal has 30 samples over a length of 42.43, so each must carry
        // 1.414 for the sum to come out as 1 per unit.
        const double length = std::hypot (c.x1 - c.x0, c.y1 - c.y0);
        EXPECT_NEAR (sumOf (light, 3) / length, 1.0, 1e-5) << c.name;
        EXPECT_NEAR (sumOf (light, 0) / length, 0.5, 1e-5) << c.name;
        EXPECT_NEAR (sumOf (light, 2) / length, 0.125, 1e-5) << c.name;
    }
}

TEST (LightLine, SharesEachSampleBetweenTheTwoNearestPixels)
{
    auto flat = lightOf (10, 10);
    // Whole coordinates lie on a pixel's row, so y = 5.25 is a quarter of the way from row 5 to
    // row 6 and splits 0.75 to 0.25. Columns 2 to 5 get one sample each, hence the total of 4.
    flat.line (2.0f, 5.25f, 6.0f, 5.25f, 1.0f);
    for (int x = 2; x < 6; ++x)
    {
        EXPECT_FLOAT_EQ (at (flat, x, 5)[3], 0.75f) << x;
        EXPECT_FLOAT_EQ (at (flat, x, 6)[3], 0.25f) << x;
    }
    // With the end left out, a segment that starts where this one stops does not light the shared
    // column twice.
    EXPECT_EQ (at (flat, 6, 5)[3], 0.0f) << "the last column is not included";
    EXPECT_EQ (at (flat, 1, 5)[3], 0.0f);
    EXPECT_NEAR (sumOf (flat, 3), 4.0, 1e-6) << "no other pixel is lit";

    auto upright = lightOf (10, 10);
    // The same rule with the axes swapped: x = 3.5 gives half to column 3 and half to column 4,
    // over rows 1 to 3.
    upright.line (3.5f, 1.0f, 3.5f, 4.0f, 1.0f);
    for (int y = 1; y < 4; ++y)
    {
        EXPECT_FLOAT_EQ (at (upright, 3, y)[3], 0.5f) << y;
        EXPECT_FLOAT_EQ (at (upright, 4, y)[3], 0.5f) << y;
    }
    EXPECT_NEAR (sumOf (upright, 3), 3.0, 1e-6) << "no other pixel is lit";
}

TEST (LightLine, NoLengthNoEndsOrNoOverlapLightsNothing)
{
    struct Case
    {
        const char* name;
        float x0, y0, x1, y1;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The zero lengths would divide by zero if the strength were worked out per step, and 1.0e30
    // fits no int, so the ends must be checked and cut before they become pixel indices.
    const Case cases[] {
        { "zero length", 5.3f, 5.3f, 5.3f, 5.3f },
        { "zero length on the grid", 4.0f, 4.0f, 4.0f, 4.0f },
        { "not a number", nan, 1.0f, 5.0f, 5.0f },
        { "infinite", 1.0f, 1.0f, inf, 5.0f },
        { "left of the buffer", -30.0f, 2.0f, -1.0f, 3.0f },
        { "below the buffer", 2.0f, 30.0f, 8.0f, 31.0f },
        { "far away", 1.0e30f, 1.0e30f, 2.0e30f, 1.0e30f },
    };
    for (const auto& c : cases)
    {
        auto light = lightOf (16, 16);
        light.line (c.x0, c.y0, c.x1, c.y1, 1.0f);
        EXPECT_TRUE (dark (light)) << c.name;
    }

    auto light = lightOf (16, 16);
    // 200 columns long, but only columns 0 to 15 exist, and each gets a sample of 1. The cut must
    // not change the strength of what is left.
    light.line (-100.0f, 3.0f, 100.0f, 3.0f, 1.0f);
    EXPECT_NEAR (sumOf (light, 3), 16.0, 1e-5) << "a long line is cut to the buffer";
}

TEST (LightLine, NothingAtOrBelowTheHorizon)
{
    auto light = lightOf (8, 20);
    std::vector<float> horizon (8, 10.0f);
    // A horizon between two rows: row 4 is above 4.5 and may be lit, row 5 is not. The other
    // columns test a horizon that falls exactly on a row.
    horizon[5] = 4.5f;
    // Light is given a bare pointer with one entry per column, so the vector must stay alive and
    // keep its size while lines are drawn.
    light.horizon = horizon.data();

    light.line (2.0f, 0.0f, 2.0f, 20.0f, 1.0f); // steep, shared between columns 2 and 3
    light.line (0.0f, 10.0f, 8.0f, 10.0f, 1.0f); // exactly on the horizon row
    light.line (5.0f, 0.0f, 5.0f, 20.0f, 1.0f);

    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 20; ++y)
            if (static_cast<float> (y) >= horizon[static_cast<size_t> (x)])
            {
                ASSERT_EQ (at (light, x, y)[3], 0.0f) << x << ", " << y;
            }
    // The last rows above each horizon keep their full light, which shows that the cut is not a
    // row too early and that the loop above did not pass on an empty buffer.
    EXPECT_FLOAT_EQ (at (light, 2, 9)[3], 1.0f);
    EXPECT_FLOAT_EQ (at (light, 5, 4)[3], 1.0f);
}

TEST (LightLine, APolylineLightsWhatItsSegmentsLightAsLines)
{
    // Scaled, shifted, in both directions, steep and shallow, off the
    // buffer, under a horizon, and with a point that is not a number: the
    // two segments that touch it light nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<juce::Point<float>> points { { 1.0f, 1.0f }, { 9.5f, 3.25f }, { 7.0f, 14.0f }, { 12.0f, 14.5f },
                                                   { nan, 2.0f },  { 3.0f, 6.0f },  { 2.0f, 1.5f },  { 30.0f, -4.0f } };
    std::vector<float> horizon (24, 20.0f);
    horizon[10] = 9.5f;
    // The variants move points over the edges: at scale 1 a shift of -2.5 puts the first point at
    // x = -1.5, and scale 1.75 takes the fourth point's y from 14.5 to 25.375, past the 24 rows.
    for (const float scale : { 1.0f, 1.75f })
        for (const float dx : { 0.0f, -2.5f })
        {
            auto one = lightOf (24, 24), whole = lightOf (24, 24);
            one.horizon = whole.horizon = horizon.data();
            // The shift is added after scaling and to x only. polyline must do its sums in the
            // same way, since the amounts are compared for exact equality, not within a tolerance.
            for (size_t k = 1; k < points.size(); ++k)
                one.line (points[k - 1].x * scale + dx, points[k - 1].y * scale, points[k].x * scale + dx, points[k].y * scale, 0.7f, 1);
            whole.polyline (points.data(), points.size(), scale, dx, 0.7f, 1);

            // Without this, two empty buffers would also compare as equal.
            ASSERT_FALSE (dark (whole));
            EXPECT_EQ (whole.amounts, one.amounts) << scale << ", " << dx;
            EXPECT_EQ (whole.lit, one.lit) << scale << ", " << dx;
            EXPECT_EQ (whole.inksUsed, one.inksUsed);
        }

    auto light = lightOf (8, 8);
    light.polyline (points.data(), 1, 1.0f, 0.0f, 1.0f);
    light.polyline (points.data(), 0, 1.0f, 0.0f, 1.0f);
    EXPECT_TRUE (dark (light)) << "a single point or none is no line";
}

TEST (LightBuffer, SizesAndReuse)
{
    Light light;
    light.prepare (0, 0);
    EXPECT_EQ (light.width, 1) << "a scene smaller than a pixel still gets one";
    EXPECT_EQ (light.height, 1);
    EXPECT_EQ (light.amounts.size(), 1u * Light::kInks);
    EXPECT_EQ (light.image.getWidth(), 1);

    // Going from one pixel to 30 by 12 must resize the amounts and the image together; the amounts
    // hold one float per ink for each of the 360 pixels.
    light.prepare (30, 12);
    EXPECT_EQ (light.amounts.size(), 30u * 12u * Light::kInks);
    EXPECT_EQ (light.image.getWidth(), 30);
    EXPECT_EQ (light.image.getHeight(), 12);

    light.line (0.0f, 3.0f, 30.0f, 9.0f, 1.0f);
    ASSERT_FALSE (dark (light));
    // Taken before the second prepare, so that an unchanged address shows the storage was cleared
    // in place.
    const auto* before = light.amounts.data();
    light.prepare (30, 12);
    EXPECT_TRUE (dark (light)) << "the last frame's light is gone";
    EXPECT_EQ (light.amounts.data(), before) << "the same size re-uses the buffer";
}

TEST (LightConvert, PremultipliedPixelsOnBothGroundsAndInverted)
{
    // Inverted cases show this colour times the coverage: at 0.5, 0.2 * 0.5 * 255 = 25.5 is stored
    // as 25, and the other two channels become 51 and 76. Fractions are dropped, not rounded.
    const auto ground = juce::Colour (static_cast<juce::uint8> (51), 102, 153); // 0.2, 0.4, 0.6
    struct Case
    {
        const char* name;
        bool bright, inverted;
        std::array<float, 4> rgba;
        std::array<int, 4> argb; // stored bytes
    };
    // On a dark ground the colours decide what is too faint: 0.001 * 255 is below one step, so
    // nothing is stored although the fourth channel is 0.5. On a bright ground a fourth channel
    // above 1 scales the colours down: with 3.0, the 1.5, 0.3 and 0.75 become 0.5, 0.1 and 0.25,
    // stored as 127, 25 and 63 under full alpha.
    const Case cases[] {
        { "dark", false, false, { 0.5f, 0.25f, 0.1f, 0.5f }, { 127, 127, 63, 25 } },
        { "dark, saturating to white", false, false, { 2.0f, 1.5f, 0.2f, 2.0f }, { 255, 255, 255, 51 } },
        { "dark, inverted", false, true, { 0.5f, 0.25f, 0.1f, 0.5f }, { 127, 25, 51, 76 } },
        { "dark, too faint", false, false, { 0.001f, 0.001f, 0.0f, 0.5f }, { 0, 0, 0, 0 } },
        { "bright", true, false, { 0.5f, 0.25f, 0.1f, 0.5f }, { 127, 127, 63, 25 } },
        { "bright, dense", true, false, { 1.5f, 0.3f, 0.75f, 3.0f }, { 255, 127, 25, 63 } },
        { "bright, inverted", true, true, { 0.5f, 0.25f, 0.1f, 0.5f }, { 127, 25, 51, 76 } },
        { "bright, too faint", true, false, { 0.002f, 0.002f, 0.002f, 0.002f }, { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        auto light = lightOf (3, 1);
        light.inks[0] = c.rgba;
        // One unit of the first ink makes the pixel's light equal to the case's rgba. Pixel 0 gets
        // none and must stay fully transparent, even when inverted.
        light.add (1, 0, 1.0f);
        light.convert (c.bright, c.inverted, ground);
        EXPECT_EQ (stored (light.image, 1, 0), c.argb) << c.name;
        EXPECT_EQ (stored (light.image, 0, 0), (std::array<int, 4> {})) << c.name;
    }
}

TEST (LightConvert, RowsLitOnlyLastFrameTurnTransparent)
{
    auto light = lightOf (10, 10);
    light.line (0.0f, 2.0f, 10.0f, 2.0f, 1.0f);
    light.convert (false, false, juce::Colours::black);
    EXPECT_EQ (stored (light.image, 4, 2)[0], 255);

    light.prepare (10, 10);
    // The new line is on another row, so row 2 has no light this time and convert must still leave
    // it transparent.
    light.line (0.0f, 6.0f, 10.0f, 6.0f, 1.0f);
    light.convert (false, false, juce::Colours::black);
    EXPECT_EQ (stored (light.image, 4, 2)[0], 0);
    EXPECT_EQ (stored (light.image, 4, 6)[0], 255);

    light.prepare (10, 10);
    // Nothing is drawn before this call, so a shortcut for an empty buffer would still have to
    // clear row 6.
    light.convert (false, false, juce::Colours::black);
    EXPECT_EQ (stored (light.image, 4, 6)[0], 0) << "a frame without light leaves nothing shown";
}

TEST (LightConvert, FourAtOnceOntoTheFrameMatchesOneAtATime)
{
    // Onto a frame, whole groups are converted and blended four pixels at a
    // time; alone, pixel by pixel. Both must store the same bytes, and each
    // frame pixel must be what it was with its pixel blended over it. 29 columns: three whole
    // groups and a part one.
    const auto ground = juce::Colour (static_cast<juce::uint8> (40), 90, 20);
    for (const bool bright : { false, true })
    {
        auto light = lightOf (29, 9);
        light.inks = { { { 0.9f, 0.8f, 0.3f, 1.0f }, { 0.7f, 0.05f, 0.1f, 0.7f }, { 0.0f, 0.6f, 0.65f, 0.65f } } };
        // A fixed seed, so that a failure can be repeated. Every fifth line is far too faint to
        // show and the others go up to nearly 2, which brings both the faint and the saturated
        // paths into the comparison.
        juce::Random random (7);
        for (int i = 0; i < 40; ++i)
            light.line (random.nextFloat() * 29.0f, random.nextFloat() * 9.0f, random.nextFloat() * 29.0f,
                        random.nextFloat() * 9.0f, i % 5 == 0 ? 0.001f : 2.0f * random.nextFloat(), i % Light::kInks);

        // A frame of many colours, so every channel blends over its own value.
        juce::Image frame (juce::Image::RGB, 29, 9, false);
        // The factors keep the first two channels within a byte: x * 9 reaches 252 at column 28,
        // and 255 - y * 29 falls to 23 at row 8. The third is masked, as its product runs past
        // 255.
        const auto under = [] (int x, int y) {
            return juce::Colour (static_cast<juce::uint8> (x * 9), static_cast<juce::uint8> (255 - y * 29),
                                 static_cast<juce::uint8> ((x * y * 37) & 255));
        };
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 29; ++x)
                frame.setPixelAt (x, y, under (x, y));
        light.convert (bright, false, ground, &frame);
        // A plain juce::Image copy shares its pixels, so the second convert would overwrite this
        // result and the comparison would always pass. Converting twice also relies on convert
        // leaving the light amounts as they were.
        const auto fourAtOnce = light.image.createCopy();
        light.convert (bright, false, ground);

        int lit = 0;
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 29; ++x)
            {
                const auto one = stored (light.image, x, y);
                ASSERT_EQ (stored (fourAtOnce, x, y), one) << "bright " << bright << " at " << x << ", " << y;
                lit += one[0] > 0 ? 1 : 0;

                juce::PixelRGB expected;
                // The expected value starts from the colour the frame had before, and JUCE's own
                // blend puts the stored pixel over it. The frame's blending must match that to the
                // byte.
                expected.set (under (x, y).getPixelARGB());
                const juce::Image::BitmapData data (light.image, juce::Image::BitmapData::readOnly);
                expected.blend (*reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y)));
                const auto shown = frame.getPixelAt (x, y);
                EXPECT_EQ (shown.getRed(), expected.getRed()) << x << ", " << y;
                EXPECT_EQ (shown.getGreen(), expected.getGreen()) << x << ", " << y;
                EXPECT_EQ (shown.getBlue(), expected.getBlue()) << x << ", " << y;
            }
        // Transparent pixels would match trivially, so more than 40 of the 261 must have some
        // alpha.
        EXPECT_GT (lit, 40) << "the lines light the buffer";
    }
}
