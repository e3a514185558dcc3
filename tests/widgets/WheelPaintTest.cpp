// The step lanes' painting: pixel probes away from anti-aliased edges, and two
// whole pictures with the scene against stored ones (remade with
// UPDATE_GOLDENS=1; look at them before committing).

#include "Golden.h"
#include "LookAndFeel.h"
#include "WheelFixture.h"

#include <cmath>
#include <cstdlib>

using namespace wheeltest;

namespace
{
    // Runs during static initialisation, before the tests start. GoogleTest owns the registered
    // environment and deletes it, so nothing here may.
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    // Pixels per design unit. render uses it by default and probe multiplies by it, so a picture
    // rendered at another scale must not be given to probe.
    constexpr float kScale = 2.0f;

    // The tolerance is inclusive and applies to each channel on its own: with 3, a red of 100
    // matches 103 but not 104. Alpha counts as well.
    bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
    }

    ::testing::AssertionResult looksLike (juce::Colour actual, juce::Colour expected, int tolerance = 3)
    {
        if (near (actual, expected, tolerance))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
    }

    /** The step lanes with the look installed, in a chosen skin. */
    class WheelPaintTest : public WheelTest
    {
    protected:
        // The look is a member, so it is fully built before this body installs it. The skin index
        // outlives the fixture, which is why its old value is kept.
        WheelPaintTest()
        {
            savedSkin = currentSkin();
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
        }

        // This body runs before the look is destroyed, so JUCE's default is cleared while it still
        // points to a live object. The base class destroys its widget later still, and that must
        // not find a dead look.
        ~WheelPaintTest() override
        {
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            currentSkin() = savedSkin;
        }

        // applyColours takes no skin as an argument, so the index has to be stored first.
        void useSkin (Skin skin)
        {
            currentSkin() = static_cast<int> (skin);
            look.applyColours();
        }

        const Palette& palette() const { return getPalette (currentSkin()); }

        // Calls paint directly on a cleared image, 1152 x 524 pixels at the default scale. The
        // transform lets the widget paint in its own units, and rounding the size up keeps the
        // last partial row and column when a scale gives a fraction.
        juce::Image render (float scale = kScale)
        {
            juce::Image image (juce::Image::ARGB, (int) std::ceil ((float) wheel.getWidth() * scale),
                               (int) std::ceil ((float) wheel.getHeight() * scale), true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            wheel.paint (g);
            return image;
        }

        // Takes design units and truncates to a pixel: x = 39.4 reads pixel column 78. A point
        // outside the image reads as transparent black instead of failing, so a wrong coordinate
        // can look like an empty spot.
        static juce::Colour probe (const juce::Image& image, float x, float y)
        {
            return image.getPixelAt ((int) (x * kScale), (int) (y * kScale));
        }

        void fillLane (int lane, float v)
        {
            for (int s = 0; s < 64; ++s)
                setPlain (kLaneBase[(size_t) lane] + s, v);
        }

        LookAndFeel look;
        int savedSkin = 1;
    };
} // namespace

//==============================================================================
TEST_F (WheelPaintTest, BiteBarsFadePastTheLaneLength)
{
    useSkin (Skin::space);
    wheel.display.lengths = { 16, 8, 16, 16 };
    // Step 15 is neither of the probed columns, 2 and 10, so a highlight on the playing step
    // cannot disturb them. With a BITE length of 8, column 2 is inside the lane and column 10 is
    // past its end.
    wheel.display.steps = { 15, 15, 15, 15 };
    const auto g = geo();
    const auto barCentre = [&] (int c) { return juce::Point<float> (g.columnX (c) + 0.5f * g.D, g.B + 4.0f); };

    fillLane (1, 0.0f); // bars one unit tall: the row shows its background
    const auto empty = render();
    fillLane (1, 1.0f); // bars the whole row tall
    const auto full = render();

    const auto& p = palette();
    // The background is read from the picture with the low bars, at the very points probed later,
    // since the bar is blended over it. Alpha 0xd9 is 217 of 255, about 85 per cent; 0x40 is 64 of
    // 255, about 25 per cent.
    const auto in = probe (empty, barCentre (2).x, barCentre (2).y);
    const auto out = probe (empty, barCentre (10).x, barCentre (10).y);
    EXPECT_TRUE (looksLike (probe (full, barCentre (2).x, barCentre (2).y), in.overlaidWith (p.dim.withAlpha ((juce::uint8) 0xd9)), 4));
    EXPECT_TRUE (looksLike (probe (full, barCentre (10).x, barCentre (10).y), out.overlaidWith (p.dim.withAlpha ((juce::uint8) 0x40)), 4));

    // A BITE of 0 still draws one unit at the bottom of the row.
    EXPECT_FALSE (near (probe (empty, barCentre (2).x, g.B + 9.5f), in, 8));
}

TEST_F (WheelPaintTest, BladesAreAtLeastEightPerCentOfTheLane)
{
    useSkin (Skin::space);
    setPlain (kLaneBase[0] + 4, 0.0f);
    setPlain (kLaneBase[0] + 5, 1.0f);
    const auto g = geo();
    // The lane's floor, 167 + 56 = 223. The smallest blade is 0.08 * 56 = 4.48 units tall, so the
    // probe at 220.76 is halfway up it and the one at 214.52 is 4 units clear of its top. Each is
    // compared with the gap at the same height, so a background that varies from top to bottom
    // does no harm.
    const float Y = g.L + g.C;
    const float xr4 = g.columnX (4) + 0.5f * g.D + 0.22f * g.D;
    const float xr5 = g.columnX (5) + 0.5f * g.D + 0.22f * g.D;
    const float gap = g.columnX (7); // between two blades: the lane's own background
    const auto image = render();

    const float low = Y - 0.5f * 0.08f * g.C; // inside the smallest blade's edge
    EXPECT_FALSE (near (probe (image, xr4, low), probe (image, gap, low), 6)) << "the empty step still has its blade";
    const float above = Y - 0.08f * g.C - 4.0f;
    EXPECT_TRUE (looksLike (probe (image, xr4, above), probe (image, gap, above), 3)) << "and nothing above it";
    EXPECT_FALSE (near (probe (image, xr5, g.L + 10.0f), probe (image, gap, g.L + 10.0f), 6)) << "a full step reaches the top";
}

TEST_F (WheelPaintTest, BracketsStandWhereTheLaneEnds)
{
    useSkin (Skin::zelvo);
    const auto g = geo();
    const float y = g.L + 20.0f;
    const float clear = g.columnX (7); // a column edge with no bracket

    struct Case
    {
        int page, length;
        bool drawn;
        float x;
    };
    // A length of 5 ends at x = 10 + 5 * 34.75 = 183.75. A length of 32 ends both at the right of
    // page 1 and at the left of page 2, and the bracket is drawn only on page 1. The zone for
    // dragging is wider than that: it can also be grabbed at the left of the following page.
    const Case cases[] {
        { 0, 5, true, 10.0f + 5.0f * g.D },
        { 1, 5, false, 10.0f + 5.0f * g.D },   // the lane ended on page 0
        { 0, 32, false, 10.0f + 16.0f * g.D }, // a multiple of 16: not on page 0
        { 1, 32, true, 10.0f + 16.0f * g.D },  // but at the right end of page 1
        { 2, 32, false, 10.0f },
    };
    for (const auto& c : cases)
    {
        wheel.page = c.page;
        wheel.display.lengths = { c.length, 16, 16, 16 };
        const auto image = render();
        EXPECT_EQ (! near (probe (image, c.x, y), probe (image, clear, y), 6), c.drawn)
            << "length " << c.length << " on page " << c.page;
    }
}

TEST_F (WheelPaintTest, TheTabShowsThePlayingStep)
{
    useSkin (Skin::space);
    setPlain (kLaneBase[0] + 3, 1.0f);
    setPlain (kLaneBase[0] + 4, 1.0f);
    wheel.display.steps = { 3, 0, 0, 0 };
    const auto g = geo();
    // One step's share of a tab: 134.5 / 16, about 8.4 units. Steps 3 and 4 are both full, so
    // their bars can differ only through the playing step.
    const float d = g.Tw / 16.0f;
    const auto bar = [&] (int s) { return juce::Point<float> (g.tab (0).getX() + ((float) s + 0.5f) * d, g.S + 8.0f); };
    const auto& p = palette();

    wheel.display.running = true;
    auto image = render();
    EXPECT_TRUE (looksLike (probe (image, bar (3).x, bar (3).y), p.accent.brighter (0.5f)));
    EXPECT_TRUE (looksLike (probe (image, bar (4).x, bar (4).y),
                            p.well.brighter (0.15f).overlaidWith (p.accent.withAlpha ((juce::uint8) 0x8c))));

    wheel.display.running = false;
    image = render();
    EXPECT_TRUE (looksLike (probe (image, bar (3).x, bar (3).y), probe (image, bar (4).x, bar (4).y)))
        << "no playing bar while the clock stands";
}

TEST_F (WheelPaintTest, ASceneWithNoAreaIsSkippedButStillHandedOver)
{
    wheel.setSize (0, 262);
    wheel.status = "EDGE 3  40%";
    wheel.anima.paintMs = -1.0f;
    // render would ask for an image of no width here, so this test supplies one of its own, 8
    // pixels wide.
    juce::Image image (juce::Image::ARGB, 8, 262, true);
    juce::Graphics g (image);
    wheel.paint (g);
    EXPECT_EQ (wheel.anima.paintMs, -1.0f) << "no scene painted";
    EXPECT_EQ (wheel.anima.area, juce::Rectangle<float> (0, 0, 0, 147));
    EXPECT_EQ (wheel.anima.status, "EDGE 3  40%");

    wheel.setSize (576, 262);
    wheel.hoverZone = WheelView::shapeLane;
    render (1.0f);
    EXPECT_GE (wheel.anima.paintMs, 0.0f);
    EXPECT_EQ (wheel.anima.hint, wheel.hint (WheelView::shapeLane));
    EXPECT_EQ (wheel.anima.ink.back, zelvo::anima::inkFor (palette(), false).back) << "the ink follows the palette";

    // Sizes with no room for lanes, tabs or steps paint what fits.
    for (const auto size : { juce::Point<int> (20, 262), juce::Point<int> (10, 262), juce::Point<int> (576, 30),
                             juce::Point<int> (576, 2), juce::Point<int> (1, 1) })
    {
        wheel.setSize (size.x, size.y);
        wheel.display.morph = size.y == 30 ? 1.0f : 0.0f;
        const auto picture = render (1.0f);
        EXPECT_TRUE (picture.isValid()) << size.toString();
    }
}

TEST_F (WheelPaintTest, TheCurveIsDrawnIntoThePicture)
{
    // The pane's overlay goes in between the landscape and the tears: with it,
    // the picture differs only along the curve and around the cut point.
    useSkin (Skin::space);
    EngineView v;
    v.coarse.keepHz = 0.01f; // flat at 0 dB from 20 Hz on
    for (int i = 0; i < 5; ++i)
        tick (v);
    auto& pane = wheel.anima;
    pane.scene.glitch = 0.0f;
    pane.scene.fragility = 0.0f;

    const auto draw = [&] (bool content)
    {
        juce::Image image (juce::Image::RGB, 576, 147, true);
        juce::Graphics g (image);
        pane.scene.paint (g, pane.area, pane.ink, 0.45f,
                          content ? pane.contentPainter (palette()) : zelvo::anima::Scene::Content {});
        return image;
    };
    // No tick runs between the two calls, so both paint the same state of the scene and differ
    // only by the overlay.
    const auto without = draw (false), with = draw (true);
    // The height of 0 dB: 0.72 * 147 - 22 = 83.84, and 16 + 0.4 * 83.84 is about 49.5. The band of
    // 4 units on either side covers pixel rows 46 to 53.
    const float curveY = 16.0f + (0.72f * 147.0f - 22.0f) * 0.4f;
    const auto cut = pane.cutPoint();

    int differ = 0, stray = 0;
    for (int y = 0; y < 147; ++y)
        for (int x = 0; x < 576; ++x)
            if (! near (with.getPixelAt (x, y), without.getPixelAt (x, y), 2))
            {
                ++differ;
                const bool onCurve = std::abs ((float) y + 0.5f - curveY) < 4.0f;
                const bool onRings = juce::Point<float> ((float) x, (float) y).getDistanceFrom (cut) < 12.0f;
                stray += onCurve || onRings ? 0 : 1;
            }
    // More than one changed pixel per column on average, so the curve cannot be missing from most
    // of the picture.
    EXPECT_GT (differ, 576);
    EXPECT_LE (stray, 40) << "a torn band may carry the curve elsewhere; not more";
}

//==============================================================================
namespace
{
    void expectGolden (const juce::Image& actual, const juce::String& name)
    {
        // The folder is a macro set by the build and has to be an absolute path, as juce::File
        // requires.
        golden::expectMatches (actual, juce::File (ZELVO_WIDGET_GOLDENS).getChildFile (name), 3, 0.002);
    }
} // namespace

/** A sequence of every kind, set on the processor and shown by the display block. */
class WheelGolden : public WheelPaintTest
{
protected:
    // Sets the parameters and fills a display block to match; the lengths go to both and must stay
    // equal. The sines keep EDGE within 0.05 to 0.95 and BITE within 0 to 1, shapes run through 0
    // to 9 and strikes through 1 to 4.
    EngineView sequence (bool glass)
    {
        for (int s = 0; s < 64; ++s)
        {
            const float t = (float) s;
            setPlain (kLaneBase[0] + s, 0.5f + 0.45f * std::sin (0.7f * t));
            setPlain (kLaneBase[1] + s, 0.5f + 0.5f * std::cos (0.9f * t));
            setPlain (kLaneBase[2] + s, (float) (s % 10));
            setPlain (kLaneBase[3] + s, (float) (1 + s % 4));
        }
        const std::array<int, 4> lengths { 12, 16, 10, 14 };
        for (int k = 0; k < 4; ++k)
            setPlain (10 + k, (float) lengths[(size_t) k]);
        setPlain (param::engine, glass ? 1.0f : 0.0f);
        setPlain (param::voiceOn, glass ? 1.0f : 0.0f);
        setPlain (param::edge, 900.0f);

        EngineView v;
        v.lengths = lengths;
        v.morph = glass ? 1.0f : 0.0f;
        v.coarse.cutoffHz = 900.0f;
        v.coarse.k = 0.35f;
        v.coarse.highMix = 0.0f; // a resonant low pass
        v.coarse.bandMix = 1.0f;
        v.coarse.keepHz = 40.0f;
        // Copied only after the coarse filter is complete; the two lines below then change what
        // differs.
        v.fine = v.coarse;
        v.fine.active = ! glass;
        v.fine.cutoffHz = 2400.0f;
        v.bite = 0.6f;
        v.wetMeter = 0.2f;
        v.stone = glass ? 2 : 0;
        v.running = true;
        return v;
    }

    /** Twenty ticks of a running clock, a new step every fourth. */
    void run (EngineView& v)
    {
        // The counter goes from 1 to 5 and the steps from 3 to 7, which is below the shortest
        // length, 10, so no lane wraps. At the end each lane plays step 7 and the first fine step
        // is 6. The block is passed by reference so that a test can go on from there.
        for (int i = 1; i <= 20; ++i)
        {
            if (i % 4 == 0)
            {
                v.stepCounter = i / 4;
                for (int k = 0; k < 4; ++k)
                    v.steps[(size_t) k] = (i / 4 + 2) % v.lengths[(size_t) k];
                v.fineSteps = { v.steps[0] - 1, 0, 0, 0 };
            }
            tick (v);
        }
    }
};

TEST_F (WheelGolden, NocheKnifeRunning)
{
    useSkin (Skin::space);
    auto v = sequence (false);
    wheel.readout = zelvo::mordavel::ui::makeReadout (proc);
    run (v);
    // Set after the ticks, because paint itself hands the hint of the hovered zone to the scene.
    wheel.hoverZone = WheelView::cutLane; // hover help in the scene's corner
    wheel.hoverPoint = 4;
    expectGolden (render (1.0f), "wheel-noche-knife.png");
}

TEST_F (WheelGolden, ZelvoGlassHeld)
{
    useSkin (Skin::zelvo);
    auto v = sequence (true);
    wheel.readout = zelvo::mordavel::ui::makeReadout (proc);
    run (v);
    v.freeze = 1.0f; // ESPEJO holds the picture
    for (int i = 0; i < 10; ++i)
        tick (v);
    // No tick follows, so the page stays as set here whatever the playing step is.
    wheel.page = 0;
    wheel.follow = false;
    expectGolden (render (1.0f), "wheel-zelvo-glass.png");
}
