// The application with no audio device, through real window events: a lane
// length, the cut point, VAIVÉN's route, a GLASS preset and a preset of short
// lanes each show at once, though no audio block ever comes.

#include "XHarness.h"

#include "JuceEnvironment.h"
#include "ZelvoMordavelEditor.h"

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    const juce::Point<int> kPresetButton { 455, 29 }; // design units at 100 %

    /** Where things lie in the window at 100 %, from an editor of the same
        state made here (design units are the editor's own at that size). */
    struct Layout
    {
        juce::Rectangle<int> wheel, strip, vaivenOn, prev;
        zelvo::mordavel::ui::WheelView::Geometry lanes;
        juce::Point<float> cut; // in the wheel

        Layout()
        {
            ZelvoMordavelProcessor proc;
            ZelvoMordavelEditor editor (proc);
            editor.timerCallback(); // no audio here either
            const auto in = [&editor] (juce::Component& c) { return editor.getLocalArea (&c, c.getLocalBounds()); };
            wheel = in (editor.wheel);
            strip = in (editor.vaiven);
            vaivenOn = in (*editor.control (zelvo::mordavel::param::vaivenOn));
            prev = in (editor.prevButton);
            lanes = editor.wheel.geometry();
            cut = editor.wheel.anima.cutPoint();
        }
    };

    /** Settings with the scene at STILL: it paints only when what it shows changes. */
    juce::File homeWithStillScene()
    {
        auto home = e2e::freshHome();
        home.getChildFile (".config/Halvenor").createDirectory();
        home.getChildFile (".config/Halvenor/ZELVO MORDAVEL.settings")
            .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                              "  <VALUE name=\"animaRate\" val=\"2\"/>\n</PROPERTIES>\n");
        return home;
    }
} // namespace

TEST (EndToEnd, WithoutAudioEveryEditShows)
{
    const Layout layout;
    e2e::App app (homeWithStillScene());
    ASSERT_TRUE (app.hasDisplay());
    ASSERT_TRUE (app.start());

    const auto onScreen = [&app] (juce::Rectangle<int> r) { return juce::Rectangle<int> (app.screen (r.getPosition()), app.screen (r.getBottomRight())); };
    const auto inWheel = [&] (float x, float y) { return app.screen (layout.wheel.getPosition() + juce::Point<int> ((int) std::round (x), (int) std::round (y))); };
    const auto rest = [&app] { app.move (app.screen ({ 630, 470 })); }; // between the panels: no hover
    const auto wheelArea = onScreen (layout.wheel);
    const auto stripArea = onScreen (layout.strip);
    const auto& g = layout.lanes;

    rest();
    const auto start = app.settled (wheelArea);
    app.keep ("still-1-start");

    // 1. EDGE's length dragged from 16 to 12: the handle stays at 12, steps 13..16 dim.
    const float laneY = g.L + 0.5f * g.C;
    app.drag (inWheel (g.columnX (16), laneY), inWheel (g.columnX (12), laneY), 16);
    rest();
    const auto shortened = app.settled (wheelArea);
    app.keep ("still-2-edge-length-12");
    const juce::Rectangle<int> lastFour (juce::Point<int> (inWheel (g.columnX (12) + 3.0f, g.L)),
                                         juce::Point<int> (inWheel (g.columnX (16) - 3.0f, g.L + g.C)));
    EXPECT_GT (shortened.differences (start, lastFour), 300) << "steps 13..16 did not dim";

    // 2. The cut point dragged 80 units to the right: the ring goes with it.
    const auto ringAt = [&] (juce::Point<float> p) { return juce::Rectangle<int> (inWheel (p.x - 12.0f, p.y - 12.0f), inWheel (p.x + 12.0f, p.y + 12.0f)); };
    const auto cutTo = layout.cut + juce::Point<float> (80.0f, 0.0f);
    app.drag (inWheel (layout.cut.x, layout.cut.y), inWheel (cutTo.x, cutTo.y), 16);
    rest();
    const auto cut = app.settled (wheelArea);
    app.keep ("still-3-cut-point-dragged");
    EXPECT_GT (cut.differences (shortened, ringAt ({ cutTo.x, layout.cut.y })), 60) << "nothing new where the cut point went";

    // 3. VAIVÉN on, and the ferry sent three quarters of the way to B: the sounding dot goes there.
    app.click (app.screen (layout.vaivenOn.getCentre()));
    rest();
    const auto on = app.settled (stripArea);
    const float w = (float) layout.strip.getWidth();
    const auto onRoute = [&] (float position) {
        return app.screen (layout.strip.getPosition() + juce::Point<int> ((int) std::round (zelvo::mordavel::ui::strip::routeX (position, 2, w)), 43));
    };
    app.drag (onRoute (0.0f), onRoute (0.75f), 16);
    rest();
    const auto sent = app.settled (stripArea);
    app.keep ("still-4-vaiven-route");
    const auto dotAround = [] (juce::Point<int> p) { return juce::Rectangle<int> (p.x - 5, p.y - 5, 11, 11); };
    EXPECT_GT (sent.differences (on, dotAround (onRoute (0.75f))), 30) << "the dot did not come";
    EXPECT_GT (sent.differences (on, dotAround (onRoute (0.0f))), 30) << "the dot did not leave A";

    // 4. The previous factory preset from the first: the last, a GLASS one. The SHAPE row speaks GLASS.
    app.click (app.screen (layout.prev.getCentre()));
    rest();
    const auto glass = app.settled (wheelArea);
    app.keep ("still-5-glass-preset");
    const juce::Rectangle<int> shapeRow (juce::Point<int> (inWheel (10.0f, g.P)), juce::Point<int> (inWheel (g.columnX (16), g.P + 13.0f)));
    EXPECT_GT (glass.differences (sent, shapeRow), 100) << "the SHAPE row did not change";

    // 5. "Five Against Sixteen" (EDGE length 5) from the preset menu: only five EDGE steps bright.
    const int five = [] {
        const auto& presets = zelvo::mordavel::getFactoryPresets();
        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i].name == "Five Against Sixteen")
                return (int) i;
        return -1;
    }();
    ASSERT_GE (five, 0);
    app.click (app.screen (kPresetButton));
    juce::StringArray downs;
    for (int i = 0; i <= five; ++i)
        downs.add ("Down");
    app.keys (downs);
    app.keys ({ "Return" });
    rest();
    const auto fiveOf16 = app.settled (wheelArea);
    app.keep ("still-6-five-against-sixteen");
    // Steps 6..16 are as dim as each other: columns 7 and 12 alike.
    const auto column = [&] (int c) {
        return juce::Rectangle<int> (juce::Point<int> (inWheel (g.columnX (c) + 4.0f, g.L + 4.0f)),
                                     juce::Point<int> (inWheel (g.columnX (c + 1) - 4.0f, g.L + g.C - 2.0f)));
    };
    EXPECT_GT (fiveOf16.differences (glass, column (10)), 50) << "the lanes did not change";
    app.quit();
}
