// The scene's painter and the readout plates.

#include "AnimaPlates.h"
#include "AnimaTestSupport.h"
#include "Legible.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

using namespace zelvo;
using namespace zelvo::anima;
using namespace zelvo::anima::test;

namespace
{
    // Checks what the scene's painter leaves in its pixels and what the plates draw. A typical
    // test sets up a Scene by hand or drives it a few frames, passes it to render, then reads the
    // scene's light buffer, its frame image or the returned picture. Where exact output matters,
    // the same content is painted a second way (a twin scene, a copy stripped of kept layers, or
    // plain framework calls) and the two images are compared byte for byte. The last two tests
    // call the plate functions directly and need no scene.
    Ink nocheInk() { return inkFor (mordavel::getPalette (mordavel::Skin::space), false); }

    // Reads the fourth component of a light pixel, which the tests take as the amount of light
    // there: exactly 0 means that nothing was drawn or that it was hidden.
    float lightAt (const Light& light, int x, int y)
    {
        return light.at (x, y)[3];
    }

    // Returns the pixel as stored, colour premultiplied by alpha, where getPixelAt would divide
    // the alpha out again. The cast holds only for images in ARGB format, and x and y must lie
    // inside the image because getPixelPointer does not check them.
    juce::PixelARGB rawAt (const juce::Image& image, int x, int y)
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        return *reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
    }

    /** Empty when a and b hold the same bytes, else where they first differ. */
    std::string firstDifference (const juce::Image& imageA, const juce::Image& imageB)
    {
        const juce::Image::BitmapData a (imageA, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (imageB, juce::Image::BitmapData::readOnly);
        // Size and stride must agree first, since the row comparison below uses a's row length for
        // both images.
        if (a.width != b.width || a.height != b.height || a.pixelStride != b.pixelStride)
            return "another size or format";
        // Rows are compared one at a time over width times stride bytes, because a line may end in
        // padding whose content means nothing.
        for (int y = 0; y < a.height; ++y)
            if (std::memcmp (a.getLinePointer (y), b.getLinePointer (y), static_cast<size_t> (a.width * a.pixelStride)) != 0)
                return "row " + std::to_string (y);
        return {};
    }

    // The largest difference in red, green or blue, so one channel that is off cannot be averaged
    // away. Alpha is not compared.
    int channelDistance (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()) });
    }

    /** A still scene of w x h set up by hand: horizon, no sun in view. */
    Scene stillScene (float w, float h, float horizon)
    {
        Scene scene;
        scene.area = { 0.0f, 0.0f, w, h };
        scene.horizonY = horizon;
        scene.sunCentre = { -1000.0f, -1000.0f };
        return scene;
    }

    // Runs from -10 to 110, past both sides of the 100 unit scenes, so that no column at the edges
    // is left without a ridge.
    std::vector<juce::Point<float>> flatRidge (float y) { return { { -10.0f, y }, { 110.0f, y } }; }

    void addStrand (Scene& scene, juce::Point<float> a, juce::Point<float> b)
    {
        // The strand refers to its points by start index and count, so it has to be added before
        // the points: with 4 points present it starts at 4 and owns 4 and 5.
        scene.strands.push_back ({ static_cast<int> (scene.points.size()), 2, 1.0f, false });
        scene.points.push_back (a);
        scene.points.push_back (b);
    }
} // namespace

TEST (ScenePaint, TheTerrainHidesWhatLiesBehindIt)
{
    auto scene = stillScene (100.0f, 60.0f, 30.0f);
    // The middle ridge at 50 lies lower than the nearest one at 40, so it must vanish altogether,
    // while the farthest at 20 rises above both.
    scene.ridges = { flatRidge (20.0f), flatRidge (50.0f), flatRidge (40.0f) }; // index 2 nearest
    // x = 50.5 is the centre of pixel column 50, so the strand's light falls into that one column.
    // It runs down to 59 to pass behind the ridges.
    addStrand (scene, { 50.5f, 5.0f }, { 50.5f, 59.0f });
    render (scene, nocheInk(), 100.0f, 60.0f, 1.0f, 1.0f);

    const auto& light = scene.light;
    for (int x = 0; x < 100; ++x)
    {
        // The smallest y of the three ridges, min (20, 50, 40), as y grows downwards.
        EXPECT_FLOAT_EQ (scene.envelope[static_cast<size_t> (x)], 20.0f) << "the top of all ridgelines";
        EXPECT_GT (lightAt (light, x, 20), 0.0f) << "the farthest line shows above the others";
        EXPECT_GT (lightAt (light, x, 40), 0.0f) << "the nearest line shows";
        // Row 40 carries the line itself, so the hidden part starts at 41. It takes in the ridge
        // at 50 and the strand's lower end.
        for (int y = 41; y < 60; ++y)
            ASSERT_EQ (lightAt (light, x, y), 0.0f) << "hidden behind the nearest line: " << x << ", " << y;
    }
    for (int y = 5; y < 20; ++y)
        EXPECT_NEAR (lightAt (light, 50, y), 0.5f * 0.85f, 1e-6f) << "the strand above the terrain, " << y;
    // Rows 20 and 40 are left out on purpose: the ridgelines light them in this column too.
    for (int y = 21; y < 40; ++y)
        EXPECT_EQ (lightAt (light, 50, y), 0.0f) << "the strand behind the terrain, " << y;
}

TEST (ScenePaint, TheGroundInFrontOfTheRidgesHidesTheSun)
{
    auto scene = stillScene (100.0f, 60.0f, 30.0f);
    scene.ridges = { flatRidge (20.0f) };
    scene.sunCentre = { 50.0f, 45.0f };
    scene.sunFrac = 0.6f; // r = 30.6: the half disc reaches up to 14.4
    const auto ink = nocheInk();
    render (scene, ink, 100.0f, 60.0f, 1.0f);

    const auto frame = [&scene] (int x, int y) { return scene.frameImage.getPixelAt (x, y); };
    // Row 31 lies inside the half disc, which spans 14.4 to 45, so sun colour would show here if
    // the ground were not painted over it.
    EXPECT_EQ (frame (50, 31), ink.back) << "below the ridge: the ground";
    // Row 17 is in the narrow band between the disc's top at 14.4 and the ridge at 20, where the
    // sun is in plain view.
    EXPECT_GT (channelDistance (frame (50, 17), ink.back), 40) << "above it: the sun";
}

TEST (ScenePaint, TearsOnlyAboveTheirGlitchLevel)
{
    const auto ink = nocheInk();
    const auto paintWith = [&ink] (float glitch) {
        auto scene = stillScene (100.0f, 60.0f, 40.0f);
        scene.glitch = glitch;
        return render (scene, ink, 100.0f, 60.0f, 1.0f);
    };
    // The level itself, 0.6, must still paint the calm picture; tearing starts strictly above it,
    // here at 0.61.
    const auto calm = paintWith (0.0f), edge = paintWith (0.6f), torn = paintWith (0.61f);

    int changed = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
        {
            ASSERT_EQ (edge.getPixelAt (x, y), calm.getPixelAt (x, y)) << x << ", " << y;
            changed += torn.getPixelAt (x, y) != calm.getPixelAt (x, y) ? 1 : 0;
        }
    // More than one full row of 100 pixels has to differ, so a few stray pixels do not count as
    // tearing.
    EXPECT_GT (changed, 100);

    for (std::uint32_t k = 0; k < 3; ++k)
    {
        // Works out the row of tear k from the hash, scaled to the 60 unit height and rounded. It
        // has to agree with the painter's own placing, or the checks below look at the wrong rows.
        const int y = static_cast<int> (std::round (60.0f * hash3 (k, 0u, 51u)));
        // A tear rounded to row 0 has no row above it in the picture, while one at 60 still has
        // row 59. The check below the tear needs its own limit for the same reason.
        if (y >= 1 && y <= 60)
        {
            EXPECT_GT (torn.getPixelAt (50, y - 1).getRed(), calm.getPixelAt (50, y - 1).getRed() + 10) << "red above, " << k;
        }
        if (y + 1 < 60)
        {
            EXPECT_GT (torn.getPixelAt (50, y + 1).getBlue(), calm.getPixelAt (50, y + 1).getBlue() + 10) << "cyan below, " << k;
        }
    }
}

TEST (ScenePaint, AFlashInvertsGroundAndLight)
{
    const auto ink = nocheInk();
    for (bool inverted : { false, true })
    {
        auto scene = stillScene (100.0f, 60.0f, 40.0f);
        addStrand (scene, { 10.0f, 10.0f }, { 90.0f, 30.0f });
        // One value on each side of the switch: 0.4 must leave the colours as they are, 0.9 must
        // invert them.
        scene.flash = inverted ? 0.9f : 0.4f;
        render (scene, ink, 100.0f, 60.0f, 1.0f);

        const auto ground = inverted ? ink.text : ink.back;
        // Pixel (0, 1) shows bare ground: column 0 is left of the strand, which starts at x = 10,
        // and at scale 1 the scanlines darken or lighten the even rows.
        EXPECT_LE (channelDistance (scene.frameImage.getPixelAt (0, 1), ground), 2) << inverted;

        // Inverted, every lit pixel takes the ground colour (stored premultiplied).
        int lit = 0;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x)
            {
                const auto p = rawAt (scene.light.image, x, y);
                if (p.getAlpha() == 0)
                    continue;
                ++lit;
                if (inverted)
                {
                    // Scales the expected colour by the pixel's own alpha: at alpha 128 a channel
                    // of 200 is stored as about 100. The tolerance of 1.5 takes up the rounding to
                    // whole bytes.
                    const float a = p.getAlpha() / 255.0f;
                    ASSERT_NEAR (p.getRed(), ink.text.getRed() * a, 1.5f) << x << ", " << y;
                    ASSERT_NEAR (p.getGreen(), ink.text.getGreen() * a, 1.5f) << x << ", " << y;
                    ASSERT_NEAR (p.getBlue(), ink.text.getBlue() * a, 1.5f) << x << ", " << y;
                }
            }
        // Guards against an empty pass: with no lit pixels the colour checks above would never
        // run. The strand alone spans 80 columns.
        EXPECT_GT (lit, 60) << inverted;
    }
}

TEST (ScenePaint, ContentIsDrawnInLocalUnitsUnderTheScanlines)
{
    Scene scene;
    scene.chance = [] { return 1.0f; };
    auto drive = Drive::sequence();
    drive.run (scene, 5, 50.0f, 20.0f);
    // These are copies taken before the paint, so the comparisons at the end see any change that
    // painting makes to the scene.
    const auto points = scene.points;
    const auto frame = scene.frame;
    const auto clock = scene.clock;

    juce::Rectangle<float> given;
    const auto green = juce::Colours::green;
    juce::Image image (juce::Image::ARGB, 80, 40, true);
    {
        juce::Graphics g (image);
        // The area starts at (10, 5), yet the content must be handed a rectangle at the origin:
        // the painter moves the coordinate system, not the content.
        scene.paint (g, { 10.0f, 5.0f, 50.0f, 20.0f }, nocheInk(), 0.45f, [&] (juce::Graphics& cg, juce::Rectangle<float> r) {
            given = r;
            cg.setColour (green);
            cg.fillRect (r);
        });
    }
    EXPECT_EQ (given, (juce::Rectangle<float> (0.0f, 0.0f, 50.0f, 20.0f)));
    // Image row 6 is local row 1, between scanlines, so the opaque green must arrive unchanged.
    // Row 5 is local row 0, where a scanline lies over it.
    EXPECT_EQ (image.getPixelAt (35, 6), green) << "between scanlines";
    EXPECT_LT (image.getPixelAt (35, 5).getGreen(), green.getGreen()) << "under a scanline";
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0) << "nothing outside the area";
    EXPECT_EQ (image.getPixelAt (35, 26).getAlpha(), 0);

    EXPECT_TRUE (points == scene.points) << "a paint leaves the animated state alone";
    EXPECT_EQ (frame, scene.frame);
    EXPECT_EQ (clock, scene.clock);
}

TEST (ScenePaint, AKeptPathFillsAsFillPathDoes)
{
    // One scene fills through its kept edge table, its twin with fillPath;
    // the kept table must follow the path, the scale and the frame's size.
    juce::Path wave;
    // The wave begins left of the frame and ends at x = 75, beyond the widest frame of 60, so its
    // outline is cut at both sides.
    wave.startNewSubPath (-5.0f, 12.0f);
    for (int i = 1; i <= 40; ++i)
        wave.lineTo (2.0f * static_cast<float> (i) - 5.0f, 12.0f + 6.0f * std::sin (0.4f * static_cast<float> (i)));
    juce::Path outline, ring, outside, none;
    // The last argument is the extra accuracy of the curve: the outline is made once and later
    // drawn at scales up to 1.75.
    juce::PathStrokeType (0.9f).createStrokedPath (outline, wave, {}, 1.75f);
    ring.addEllipse (40.0f, -6.0f, 20.0f, 20.0f); // over the frame's edges
    outside.addRectangle (80.0f, 5.0f, 10.0f, 10.0f);

    struct Case
    {
        const char* name;
        const juce::Path* path; // null: the path of the case before
        float scale, w, h;
        juce::Colour colour;
    };
    // The cases build on each other, since what the table holds on entry comes from the case
    // before. In the third, 40 x 16 at 1.25 gives 50 x 20 pixels, just as before at scale 1, so a
    // table matched by pixel size alone would be stale. The second changes only the colour, which
    // must not stick to the table.
    const Case cases[] {
        { "a stroke outline", &outline, 1.0f, 50.0f, 20.0f, juce::Colour (0xb0e0d0a0) },
        { "the same again", nullptr, 1.0f, 50.0f, 20.0f, juce::Colour (0x50e0d0a0) },
        { "another scale on as many pixels", nullptr, 1.25f, 40.0f, 16.0f, juce::Colour (0xb0e0d0a0) },
        { "another scale", nullptr, 1.75f, 50.0f, 20.0f, juce::Colour (0xb0e0d0a0) },
        { "a wider frame", nullptr, 1.75f, 60.0f, 20.0f, juce::Colour (0xb0e0d0a0) },
        { "over the edges, opaque", &ring, 1.75f, 60.0f, 20.0f, juce::Colours::orange },
        { "off the frame", &outside, 1.0f, 50.0f, 20.0f, juce::Colours::orange },
        { "back on the frame", &ring, 1.0f, 50.0f, 20.0f, juce::Colours::orange },
        { "nothing", &none, 1.0f, 50.0f, 20.0f, juce::Colours::orange },
    };

    Scene kept, twin;
    for (auto* s : { &kept, &twin })
    {
        *s = stillScene (60.0f, 20.0f, 14.0f);
        addStrand (*s, { 3.0f, 3.0f }, { 45.0f, 11.0f });
    }
    // Lives across the cases, otherwise there would be no kept table to reuse or to outdate.
    Scene::KeptPath path;
    for (const auto& c : cases)
    {
        if (c.path != nullptr)
        {
            path.path = *c.path;
            // Must follow the assignment, to tell the kept path that its table no longer fits.
            // Cases with a null path skip both, so that reuse is what gets tested.
            path.changed();
        }
        // The content calls back into the very scene being painted, so it must name kept and not
        // the twin. Everything else in the two render calls is the same, which leaves the fill as
        // the only possible difference.
        render (kept, nocheInk(), c.w, c.h, c.scale, 0.45f,
                [&] (juce::Graphics& g, juce::Rectangle<float>) { kept.fillKept (g, path, c.colour); });
        render (twin, nocheInk(), c.w, c.h, c.scale, 0.45f, [&] (juce::Graphics& g, juce::Rectangle<float>) {
            g.setColour (c.colour);
            g.fillPath (path.path);
        });
        EXPECT_EQ (firstDifference (kept.frameImage, twin.frameImage), "") << c.name;
    }
}

TEST (ScenePaint, TheKeptLandscapeFollowsWhatItShows)
{
    // Sky and mountains are kept as one layer, the sun drawn in between on
    // every frame: after each change the frame must be what a scene without
    // kept layers paints.
    auto scene = stillScene (100.0f, 60.0f, 40.0f);
    scene.sunCentre = { 82.0f, 38.0f }; // where the mountains rise
    auto ink = nocheInk();
    float w = 100.0f, h = 60.0f, scale = 1.0f;

    struct Change
    {
        const char* name;
        std::function<void()> apply;
    };
    // The changes add up on one scene in this order, and ink, size and scale are captured by
    // reference. The flash must therefore end before the later cases, and moving an entry changes
    // what those after it test.
    const Change changes[] {
        { "first paint", [] {} },
        { "the stripes drift", [&] { scene.clock += 0.4; } },
        { "the sun moves", [&] { scene.sunCentre = { 20.0f, 39.0f }; } },
        { "the level rises", [&] { scene.level = 0.8f; } },
        { "a flash", [&] { scene.flash = 1.0f; } },
        { "the flash ends", [&] { scene.flash = 0.0f; } },
        { "the horizon drops", [&] { scene.horizonY = 44.0f; scene.sunCentre.y = 41.0f; } },
        { "another skin", [&] { ink = inkFor (mordavel::getPalette (mordavel::Skin::zelvo), false); } },
        { "another scale", [&] { scale = 1.75f; } },
        { "another size", [&] { w = 90.0f; h = 50.0f; } },
        { "no sun", [&] { scene.sunFrac = 0.0f; } },
    };
    for (const auto& c : changes)
    {
        c.apply();
        render (scene, ink, w, h, scale);
        // Copied after the paint, so both scenes hold the same state. Without the resets the copy
        // would share pixel data with the original and could take over its layers, and the
        // comparison would prove nothing. Assigning an empty image drops the copy's reference and
        // leaves the original's picture intact.
        auto fresh = scene; // pictures are shared when copied: fresh ones
        fresh.frameImage = {};
        fresh.landImage = {};
        fresh.landKey = {};
        fresh.skyImage = {};
        fresh.skyKey = {};
        fresh.mountainKey = {};
        fresh.light = {};
        render (fresh, ink, w, h, scale);

        EXPECT_EQ (firstDifference (scene.frameImage, fresh.frameImage), "") << c.name;
    }
}

TEST (ScenePaint, ScanlinesBlendAsTheFrameworkBlendsThem)
{
    // Content of many colours over the whole scene; its scanlines must be
    // what the framework's fillRect makes of them. 60 units: rows that end
    // in part of a 16-byte run, whole pixels at both scales.
    const float w = 60.0f, h = 20.0f;
    // A second ink on a light ground, because bright inks get white scanlines where the others get
    // black ones.
    const auto bright = inkOn (juce::Colour (0xffe8e4da), juce::Colour (0xff202020), juce::Colour (0xff806020),
                               juce::Colour (0xffc03020));
    for (const auto& ink : { nocheInk(), bright })
        for (const float scale : { 1.0f, 1.75f })
        {
            // 60 x 20 units become 105 x 35 pixels at scale 1.75, so the rounding has nothing to
            // decide.
            const int W = static_cast<int> (std::nearbyint (w * scale)), H = static_cast<int> (std::nearbyint (h * scale));
            juce::Image pattern (juce::Image::RGB, W, H, false);
            // The casts wrap at 256, which scatters the channel values: at (59, 19) red is 470 -
            // 256 = 214, green 862 - 768 = 94 and blue 1121 - 1024 = 97.
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    pattern.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> (x * 7 + y * 3), static_cast<juce::uint8> (x * 13 + y * 5),
                                                            static_cast<juce::uint8> (x * y)));
            const auto content = [&] (juce::Graphics& g, juce::Rectangle<float>) {
                // The pattern has one pixel for each target pixel, and low quality picks the
                // nearest one, so its colours reach the frame without being mixed.
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                g.setOpacity (1.0f);
                g.drawImage (pattern, { 0.0f, 0.0f, w, h });
            };

            auto scene = stillScene (w, h, 14.0f);
            render (scene, ink, w, h, scale, 0.45f, content);

            juce::Image expected (juce::Image::RGB, W, H, false);
            {
                juce::Graphics g (expected);
                g.addTransform (juce::AffineTransform::scale (scale));
                content (g, {});
                g.setColour (ink.bright ? juce::Colours::white.withAlpha ((juce::uint8) 0x1c) : juce::Colours::black.withAlpha ((juce::uint8) 0x38));
                // At scale 1.75 a line's edges fall inside pixels: the one at y = 2 covers 3.5 to
                // 5.25, which is half of row 3, row 4 and a quarter of row 5. The painter must
                // match these partial rows too.
                for (float y = 0.0f; y < h; y += 2.0f)
                    g.fillRect (0.0f, y, w, 1.0f);
            }
            EXPECT_EQ (firstDifference (scene.frameImage, expected), "") << "bright " << ink.bright << ", scale " << scale;
        }
}

TEST (ScenePaint, PixelBuffersFollowTheDisplayScale)
{
    struct Case
    {
        float scale;
        int width, height;
    };
    // The buffers follow the scale only between 1 and 2: 0.5 still gives 50 x 20 and 3 stops at
    // 100 x 40, while 1.5 is taken as it is.
    const Case cases[] { { 0.5f, 50, 20 }, { 1.0f, 50, 20 }, { 1.5f, 75, 30 }, { 2.0f, 100, 40 }, { 3.0f, 100, 40 } };
    for (const auto& c : cases)
    {
        // A new scene for each scale, so no buffer of an earlier size can be found in place.
        Scene scene;
        Drive::sequence().run (scene, 3, 50.0f, 20.0f);
        const auto image = render (scene, nocheInk(), 50.0f, 20.0f, c.scale);
        EXPECT_EQ (scene.light.width, c.width) << c.scale;
        EXPECT_EQ (scene.light.height, c.height) << c.scale;
        EXPECT_EQ (scene.frameImage.getWidth(), c.width);
        EXPECT_EQ (scene.skyImage.getHeight(), c.height);
        // The whole area is covered (resampled edges may be a shade short of opaque).
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_GE (image.getPixelAt (x, y).getAlpha(), 250) << c.scale << ": " << x << ", " << y;
    }
}

TEST (ScenePaint, DegenerateAreas)
{
    struct Case
    {
        const char* name;
        float w, h;
    };
    const Case cases[] { { "no height", 100.0f, 0.0f }, { "no width", 0.0f, 50.0f }, { "under a pixel", 0.4f, 0.3f } };
    for (const auto& c : cases)
    {
        Scene scene;
        Drive::sequence().run (scene, 3, c.w, c.h);
        scene.level = 1.0f;
        scene.sunCentre = { 0.5f * c.w, -3.0f };
        render (scene, nocheInk(), c.w, c.h, 1.0f);
        // Buffers keep at least one pixel each way, even for an area of no extent, so that there
        // is always a valid image to paint into.
        EXPECT_GE (scene.light.width, 1) << c.name;
        EXPECT_GE (scene.light.height, 1) << c.name;
        EXPECT_TRUE (scene.frameImage.isValid()) << c.name;
    }

    // With no height the sun (whose stripes drift modulo a share of its
    // radius) is left out: the row is the same as with no sun in view.
    const auto flatRow = [] (juce::Point<float> sun) {
        Scene flat;
        flat.sunCentre = sun;
        flat.level = 1.0f;
        // A clock other than zero, so the stripes would have drifted. With no height the radius is
        // zero too, and a remainder by zero is no usable number.
        flat.clock = 12.3;
        render (flat, nocheInk(), 100.0f, 0.0f, 1.0f);
        return flat.frameImage;
    };
    const auto withSun = flatRow ({ 50.0f, -3.0f }), without = flatRow ({ -1000.0f, -1000.0f });
    // Row 0 is the single row that a height of zero is raised to.
    for (int x = 0; x < 100; ++x)
        ASSERT_EQ (withSun.getPixelAt (x, 0), without.getPixelAt (x, 0)) << x;
}

// Each column takes the line's height at its left edge, x = 0, 1, 2 and so on in pixels. From
// (-10, 2) to (0.5, 3.05) the slope is 0.1, so column 0 gets 3.0. A line ending at -0.5 must not
// touch it: floor gives -1, where cutting off the fraction would give 0.
TEST (ScenePaint, RidgeColumnsAreRasterisedWithFloor)
{
    struct Case
    {
        const char* name;
        std::vector<juce::Point<float>> points;
        float scale;
        std::vector<float> expected; // 4 columns
    };
    // Larger than any height in the cases, even after scaling (2.5 * 2 = 5), so a column that
    // still holds it was not lowered.
    const float none = 9.0f;
    // A segment running from right to left lowers nothing, and one that runs past the last column
    // stops at the vector's end.
    const std::vector<Case> cases {
        { "ends left of the picture", { { -10.0f, 2.0f }, { -0.5f, 2.0f } }, 1.0f, { none, none, none, none } },
        { "reaches column 0", { { -10.0f, 2.0f }, { 0.5f, 3.05f } }, 1.0f, { 3.0f, none, none, none } },
        { "runs to the left", { { 3.0f, 1.0f }, { 0.0f, 1.0f } }, 1.0f, { none, none, none, none } },
        { "across, in pixels", { { 0.0f, 1.0f }, { 1.5f, 2.5f } }, 2.0f, { 2.0f, 3.0f, 4.0f, 5.0f } },
        { "past the right edge", { { 1.0f, 5.0f }, { 40.0f, 5.0f } }, 1.0f, { none, 5.0f, 5.0f, 5.0f } },
    };
    for (const auto& c : cases)
    {
        std::vector<float> columns (4, none);
        lowerColumns (columns, c.points, c.scale);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR (columns[i], c.expected[i], 1e-5f) << c.name << ", column " << i;
    }
}

//==============================================================================
TEST (ScenePlates, GeometryAndFontFloor)
{
    const auto ink = nocheInk();
    struct Case
    {
        const char* name;
        float fontHeight;
        bool alignRight, small;
        float height; // after the floor
    };
    const Case cases[] {
        { "small, 9 raised to 10", 9.0f, false, true, 10.0f },
        { "normal, 9 raised to 14", 9.0f, false, false, 14.0f },
        { "normal, 20 kept", 20.0f, false, false, 20.0f },
        { "right-aligned", 9.0f, true, true, 10.0f },
    };
    for (const auto& c : cases)
    {
        juce::Image image (juce::Image::ARGB, 200, 80, true);
        {
            juce::Graphics g (image);
            plates::plate (g, "EDGE", 100.0f, 50.0f, juce::Font (c.fontHeight), ink, c.alignRight, false, c.small);
        }
        // The plate grows upwards with the font while its bottom stays at row 53: heights of 10,
        // 14 and 20 put the top row at 41, 37 and 31.
        const int top = static_cast<int> (50.0f - c.height + 1.0f);
        // Left-aligned text starts at x = 100 and right-aligned text ends there, so the bare
        // margin is sampled on opposite sides. Text pixels would upset the exact alpha checks.
        const int margin = c.alignRight ? 102 : 97; // inside the plate, beside the text
        const int outside = c.alignRight ? 105 : 95;
        EXPECT_EQ (rawAt (image, margin, top).getAlpha(), 0xbf) << c.name << ": plate's top row";
        EXPECT_EQ (rawAt (image, margin, top - 1).getAlpha(), 0) << c.name << ": above the plate";
        EXPECT_EQ (rawAt (image, margin, 53).getAlpha(), 0xbf) << c.name << ": plate's bottom row";
        EXPECT_EQ (rawAt (image, margin, 54).getAlpha(), 0) << c.name << ": below the plate";
        EXPECT_EQ (rawAt (image, outside, 45).getAlpha(), 0) << c.name << ": beside the plate";
        // getPixelAt divides out the plate's alpha of 0xbf, and that rounding accounts for the
        // tolerance of 2.
        EXPECT_LE (channelDistance (image.getPixelAt (margin, 45), ink.back), 2) << c.name;
    }

    juce::Image image (juce::Image::ARGB, 60, 40, true);
    {
        juce::Graphics g (image);
        plates::plate (g, {}, 30.0f, 30.0f, juce::Font (12.0f), ink, false, true, false);
    }
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ (rawAt (image, x, y).getAlpha(), 0) << "an empty text draws nothing";
}

TEST (ScenePlates, TextStaysLegible)
{
    const auto ink = nocheInk();
    const auto plain = plates::plateTextColour (ink, false);
    // Undimmed text has to reach a contrast of 5, dimmed text only 3.
    EXPECT_GE (legible::contrast (plain, ink.back), 5.0);

    // Enough contrast already: the dimmed text itself.
    EXPECT_EQ (plates::plateTextColour (ink, true), ink.text.interpolatedWith (ink.back, 0.35f));

    auto faint = ink;
    faint.text = ink.back.brighter (0.4f);
    const auto lifted = plates::plateTextColour (faint, true);
    // Confirms the premise: plain dimming of this faint text would fall below 3, so the next check
    // passes only if the colour was really lifted.
    EXPECT_LT (legible::contrast (faint.text.interpolatedWith (faint.back, 0.35f), faint.back), 3.0);
    EXPECT_GE (legible::contrast (lifted, faint.back), 3.0);
    EXPECT_GE (legible::contrast (plates::plateTextColour (faint, false), faint.back), 5.0);
}
