// The window with and without audio: every edit shows in the lanes, the
// shapes, the cut and the VAIVÉN strip, whether the engine's block comes from
// audio or is made from the values while no audio comes.

#include "EditorFixture.h"
#include "MouseSupport.h"

#include <cmath>

using namespace zelvo::mordavel;

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    void set (ZelvoMordavelProcessor& p, int index, float value)
    {
        p.params[(size_t) index]->setValueNotifyingHost (p.params[(size_t) index]->convertTo0to1 (value));
    }

    int factoryIndex (const juce::String& name)
    {
        const auto& presets = getFactoryPresets();
        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i].name == name)
                return (int) i;
        return -1;
    }

    bool near (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    juce::Image paintOf (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    }

    /** The editor, ticked either with audio blocks coming (true) or with
        none ever processed (false). */
    class StillWindow : public EditorFixture, public testing::WithParamInterface<bool>
    {
    protected:
        void SetUp() override
        {
            EditorFixture::SetUp();
            proc.prepareToPlay (48000.0, 256);
            // One EDGE value on every step: the cut does not move with the step.
            for (int s = 0; s < 64; ++s)
                set (proc, kLaneBase[0] + s, 0.5f);
            tick();
        }

        bool audio() const { return GetParam(); }

        /** One timer tick, after enough audio (with audio) for glides and
            crossfades to arrive. */
        void tick()
        {
            if (audio())
                for (int i = 0; i < 40; ++i)
                    feed();
            editor->timerCallback();
        }

        ui::WheelView& wheel() { return editor->wheel; }

        /** The colour inside blade column c of the shown page, near its top
            (every EDGE step full). */
        juce::Colour bladeAt (const juce::Image& image, int c)
        {
            const auto g = wheel().geometry();
            return image.getPixelAt ((int) (g.columnX (c) + 0.5f * g.D), (int) (g.L + 0.3f * g.C));
        }
    };
} // namespace

TEST_P (StillWindow, ALengthDraggedTo12HoldsItsHandleAndDimsTheRest)
{
    for (int s = 0; s < 64; ++s)
    {
        set (proc, kLaneBase[0] + s, 1.0f);
        set (proc, kLaneBase[1] + s, 0.5f);
    }
    tick();
    const auto g = wheel().geometry();
    const float y = g.L + 0.5f * g.C;

    // Drag EDGE's handle from the end of the page to column 12.
    mouse::drag (wheel(), { g.columnX (16), y }, { g.columnX (12), y }, mouse::left());
    ASSERT_EQ (plain (laneLength (Lane::edge)), 12.0f);
    tick();
    EXPECT_EQ (wheel().display.lengths[0], 12);

    const auto image = paintOf (wheel());
    // Steps 13..16 are dim, 1..12 are not: columns alike on each side, unlike across.
    EXPECT_TRUE (near (bladeAt (image, 9), bladeAt (image, 10), 2));
    EXPECT_TRUE (near (bladeAt (image, 13), bladeAt (image, 14), 2));
    EXPECT_FALSE (near (bladeAt (image, 10), bladeAt (image, 13), 12));
    // The handle stands at 12, not at 16: the lane's background beside it, the bracket on it.
    const auto handle = image.getPixelAt ((int) std::round (g.columnX (12)), (int) y);
    const auto beside = image.getPixelAt ((int) std::round (g.columnX (12)) + 3, (int) y);
    EXPECT_FALSE (near (handle, beside, 6));
    const auto atEnd = image.getPixelAt ((int) std::round (g.columnX (16)) - 1, (int) y);
    const auto beforeEnd = image.getPixelAt ((int) std::round (g.columnX (16)) - 4, (int) y);
    EXPECT_TRUE (near (atEnd, beforeEnd, 6)) << "no bracket is left at 16";
}

TEST_P (StillWindow, APresetsLaneLengthsShowAtOnce)
{
    const int five = factoryIndex ("Five Against Sixteen");
    ASSERT_GE (five, 0);
    proc.loadFactoryPreset (five);
    tick();
    EXPECT_EQ (wheel().display.lengths[0], 5);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ (wheel().display.lengths[k], (int) plain (laneLength ((Lane) k))) << "lane " << k;
}

TEST_P (StillWindow, AGlassPresetShowsGlassShapeNames)
{
    ASSERT_FALSE (wheel().glassFace());
    const int glass = factoryIndex ("The Black Glass");
    ASSERT_GE (glass, 0);
    proc.loadFactoryPreset (glass);
    ASSERT_GE (plain (param::engine), 0.5f);
    tick();
    EXPECT_TRUE (wheel().glassFace());

    // The SHAPE row's menu offers what the row shows.
    juce::PopupMenu shown;
    wheel().presentMenu = [&shown] (juce::PopupMenu menu, std::function<void (int)>) { shown = std::move (menu); };
    const auto g = wheel().geometry();
    mouse::click (wheel(), { g.columnX (3) + 0.5f * g.D, g.P + 6.0f }, mouse::left());
    juce::StringArray names;
    for (juce::PopupMenu::MenuItemIterator it (shown); it.next();)
        if (it.getItem().itemID >= 1 && it.getItem().itemID <= 5)
            names.add (it.getItem().text);
    EXPECT_EQ (names, juce::StringArray ({ "LP", "BP", "HP", "NOTCH", "PEAK" }));

    // And back: a KNIFE preset gives KNIFE's names.
    proc.loadFactoryPreset (0);
    tick();
    EXPECT_FALSE (wheel().glassFace());
}

TEST_P (StillWindow, TheCutPointFollowsItsDrag)
{
    const auto before = wheel().anima.cutPoint();
    // The picture is not flat: the cut stands out of the line far from it.
    const auto& coarse = wheel().anima.view.coarse;
    EXPECT_GT (std::abs (std::log10 (coarse.magnitudeAt (coarse.cutoffHz)) - std::log10 (coarse.magnitudeAt (20000.0f))), 0.1f);

    mouse::drag (wheel(), before, before + juce::Point<float> (60.0f, 0.0f), mouse::left());
    tick();
    const auto after = wheel().anima.cutPoint();
    EXPECT_NEAR (after.x, before.x + 60.0f, 1.5f);

    mouse::drag (wheel(), after, after + juce::Point<float> (-120.0f, 0.0f), mouse::left());
    tick();
    EXPECT_NEAR (wheel().anima.cutPoint().x, before.x - 60.0f, 1.5f);
}

TEST_P (StillWindow, TheSoundingDotFollowsTheRouteAndThePad)
{
    set (proc, param::vaivenOn, 1.0f);
    set (proc, param::vaivenCrossing, 0.0f); // CUT: with audio the ferry arrives in one block
    tick();

    auto& strip = editor->vaiven;
    const auto accent = getPalette (currentSkin()).accent;
    const float w = (float) strip.getWidth();
    const auto dotAt = [&] (float x, float y) { return near (paintOf (strip).getPixelAt ((int) x, (int) y), accent, 8); };

    EXPECT_TRUE (dotAt (ui::strip::routeX (0.0f, 2, w), 43.0f));

    // Along the route: A to three quarters of the way to B.
    mouse::drag (strip, { ui::strip::routeX (0.0f, 2, w), 43.0f }, { ui::strip::routeX (0.75f, 2, w), 43.0f }, mouse::left());
    ASSERT_NEAR (plain (param::vaivenPos), 0.75f, 0.01f);
    tick();
    EXPECT_TRUE (dotAt (ui::strip::routeX (plain (param::vaivenPos), 2, w), 43.0f));
    EXPECT_FALSE (dotAt (ui::strip::routeX (0.0f, 2, w), 43.0f));

    // A longer route: the same position lies further along.
    set (proc, param::vaivenRoute, 4.0f);
    tick();
    EXPECT_TRUE (dotAt (ui::strip::routeX (plain (param::vaivenPos), 6, w), 43.0f));

    // The pad face: the puck and the glow stand on the pad point.
    set (proc, param::vaivenPad, 1.0f);
    set (proc, param::vaivenPadX, 0.8f);
    set (proc, param::vaivenPadY, 0.7f);
    tick();
    ASSERT_EQ (strip.getHeight(), 132);
    const float side = ui::strip::padSide ((float) strip.getHeight());
    const auto puck = ui::strip::padPoint (0.8f, 0.7f, side);
    EXPECT_TRUE (dotAt (puck.x, puck.y));
    const auto image = paintOf (strip);
    // Away from the letters, the grid and the crosshair.
    const auto w0 = ui::strip::padPoint (0.15f, 0.15f, side), z = ui::strip::padPoint (0.85f, 0.85f, side);
    EXPECT_GT (image.getPixelAt ((int) z.x, (int) z.y).getBrightness(), image.getPixelAt ((int) w0.x, (int) w0.y).getBrightness())
        << "the glow is at Z's corner, not W's";
}

INSTANTIATE_TEST_SUITE_P (Audio, StillWindow, testing::Values (false, true),
                          [] (const testing::TestParamInfo<bool>& p) { return p.param ? "AudioComes" : "NoAudio"; });

//==============================================================================
TEST_F (EditorFixture, TheStillBlockIsWhatTheEngineSettlesOn)
{
    // The audio's block once its glides have arrived, with the clock standing,
    // against the block made in one go.
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, float>> values;
    };
    const Case cases[] {
        { "Init", {} },
        { "KNIFE, FINE, VOICE", { { param::fineOn, 1.0f }, { param::voiceOn, 1.0f }, { param::edge, 3000.0f }, { param::stone, 2.0f } } },
        { "GLASS", { { param::engine, 1.0f }, { param::bite, 0.8f }, { param::stone, 1.0f }, { laneLength (Lane::shape), 7.0f } } },
        { "FRENO", { { param::freno, 1.0f }, { param::sparksOn, 1.0f } } },
    };

    for (const auto& c : cases)
    {
        ValueArray values {};
        for (int i = 0; i < kNumParams; ++i)
            values[(size_t) i] = getParamSpec (i).def;
        for (const auto& [index, value] : c.values)
            values[(size_t) index] = value;

        Engine settled;
        settled.reset (48000.0);
        juce::AudioBuffer<float> silence (2, 64);
        for (int n = 0; n < 3000; ++n) // 4 s
        {
            silence.clear();
            settled.process (values, silence, {});
        }
        const auto audio = settled.copyView();

        StillDisplay still;
        const auto made = still.make (audio, values, 48000.0);

        EXPECT_EQ (made.lengths, audio.lengths) << c.name;
        EXPECT_EQ (made.steps, audio.steps) << c.name;
        EXPECT_EQ (made.stepCounter, audio.stepCounter) << c.name;
        EXPECT_FALSE (made.running) << c.name;
        EXPECT_EQ (made.stone, audio.stone) << c.name;
        EXPECT_EQ (made.fineMode, audio.fineMode) << c.name;
        EXPECT_FLOAT_EQ (made.morph, audio.morph) << c.name;
        EXPECT_NEAR (made.freeze, audio.freeze, 1.0e-3f) << c.name;
        EXPECT_NEAR (made.bite, audio.bite, 1.0e-3f) << c.name;
        EXPECT_EQ (made.fine.active, audio.fine.active) << c.name;
        for (const float hz : { 50.0f, 300.0f, 1000.0f, 4000.0f, 12000.0f })
        {
            EXPECT_NEAR (made.coarse.magnitudeAt (hz), audio.coarse.magnitudeAt (hz), 2.0e-3f * audio.coarse.magnitudeAt (hz) + 1.0e-4f)
                << c.name << " at " << hz;
            EXPECT_NEAR (made.fine.magnitudeAt (hz), audio.fine.magnitudeAt (hz), 2.0e-3f * audio.fine.magnitudeAt (hz) + 1.0e-4f)
                << c.name << " at " << hz;
        }
        EXPECT_NEAR (made.coarse.cutoffHz, audio.coarse.cutoffHz, 1.0e-3f * audio.coarse.cutoffHz) << c.name;
    }
}

TEST_F (EditorFixture, TheStillBlockIsMadeOnlyWhenSomethingMovedAndOnlyWithoutAudio)
{
    StillDisplay still;
    const auto now = juce::Time::getMillisecondCounter();
    EngineView last;
    last.steps = { 5, 6, 7, 8 };
    last.fineSteps = { 4, 5, 6, 7 };
    last.running = true;

    // No audio yet: the block is made from the values, once.
    EngineView view = last;
    EXPECT_TRUE (still.cover (view, proc, now));
    EXPECT_EQ (still.made(), 1u);
    EXPECT_FALSE (view.running) << "the clock stands";
    EXPECT_EQ (view.steps, (std::array<int, 4> { 0, 0, 0, 0 })) << "on its first step";
    const auto first = view.stepCounter;

    for (int i = 0; i < 5; ++i)
    {
        view = last;
        EXPECT_FALSE (still.cover (view, proc, now)) << "nothing moved";
        EXPECT_EQ (view.stepCounter, first) << "no step begins again: no flash";
        EXPECT_FALSE (view.running);
    }
    EXPECT_EQ (still.made(), 1u);

    // FRENO holds the lanes where the audio left them.
    set (proc, param::freno, 1.0f);
    view = last;
    EXPECT_TRUE (still.cover (view, proc, now));
    EXPECT_EQ (view.steps, last.steps);
    EXPECT_EQ (view.fineSteps, last.fineSteps);
    EXPECT_EQ (view.freeze, 1.0f);
    set (proc, param::freno, 0.0f);
    EXPECT_EQ (still.made(), 2u);

    // One value moves: made once more, whatever the number of ticks after.
    set (proc, laneLength (Lane::bite), 9.0f);
    view = last;
    EXPECT_TRUE (still.cover (view, proc, now));
    EXPECT_EQ (view.lengths[1], 9);
    view = last;
    EXPECT_FALSE (still.cover (view, proc, now));
    EXPECT_EQ (still.made(), 3u);

    // Audio comes: its block stands as it is.
    feed();
    view = last;
    EXPECT_FALSE (still.cover (view, proc, juce::Time::getMillisecondCounter()));
    EXPECT_TRUE (view.running);
    EXPECT_EQ (view.lengths[1], 16);
    EXPECT_EQ (still.made(), 3u);

    // And 400 ms after the last block the values take over again.
    still.cover (view, proc, proc.lastProcessMs.load() + 400);
    EXPECT_EQ (view.lengths[1], 9);
    EXPECT_FALSE (view.running);
}
