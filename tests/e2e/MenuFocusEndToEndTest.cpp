// The keyboard after a menu, through real window events: a click on a menu
// item takes the system's focus into the menu's window, and the window must
// have it back when the menu goes, or Escape reaches nobody.

#include "XHarness.h"

#include "JuceEnvironment.h"
#include "ZelvoMordavelEditor.h"

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    /** Where things lie at 100 %, from an editor made here. */
    struct Places
    {
        juce::Rectangle<int> edgeKnob, midiKey, randomKey;
    };

    Places places()
    {
        ZelvoMordavelProcessor proc;
        ZelvoMordavelEditor editor (proc);
        const auto in = [&editor] (juce::Component& c) { return editor.getLocalArea (&c, c.getLocalBounds()); };
        return { in (*editor.control (zelvo::mordavel::param::edge)), in (editor.midiKey), in (editor.randomKey) };
    }

    // Design units at 100 %: the status line, and the RANDOM dock's top (its title and first chips).
    const juce::Rectangle<int> kStatusLine { 200, 46, 600, 18 }, kDockTop { 24, 634, 600, 60 };
} // namespace

TEST (EndToEnd, EscapeAfterAMenuCancelsTheLearnThenClosesTheDock)
{
    const auto at = places();
    e2e::App app (e2e::freshHome());
    ASSERT_TRUE (app.hasDisplay());
    ASSERT_TRUE (app.start());

    const auto onScreen = [&app] (juce::Rectangle<int> r) { return r + app.editorOrigin(); };
    const auto status = onScreen (kStatusLine), key = onScreen (at.midiKey), dock = onScreen (kDockTop);
    const juce::Point<int> outside (app.frame.getRight() + 60, app.frame.getY() + 60);
    ASSERT_LT (outside.x, 1600) << "the screen has no room beside the window";

    // The RANDOM dock opens with the keyboard.
    app.click (app.screen (at.randomKey.getCentre()));
    app.move (outside);
    const auto before = app.settled (status);
    app.keep ("menu-focus-1-dock");

    // The knob's right-click menu; its one item, MIDI LEARN, is its last row.
    app.click (app.screen (at.edgeKnob.getCentre()), 3);
    const auto menu = app.windowNamed ("^menu$", 5000);
    ASSERT_TRUE (menu.has_value()) << "no menu";
    app.click ({ menu->getCentreX(), menu->getBottom() - 14 });
    app.move (outside);
    const auto learning = app.settled (status);
    app.keep ("menu-focus-2-learning");
    ASSERT_GT (learning.differences (before, key, 40), 20) << "the learn did not start";

    app.keys ({ "Escape" });
    app.move (outside);
    const auto cancelled = app.settled (status);
    app.keep ("menu-focus-3-escape");
    EXPECT_EQ (cancelled.differences (before, key, 40), 0) << "the learn still waits";
    EXPECT_GT (cancelled.differences (learning, status, 40), 20) << "the status line did not change";
    EXPECT_EQ (cancelled.differences (before, dock, 40), 0) << "the first Escape closed the dock";

    app.keys ({ "Escape" });
    const auto closed = app.settled (dock);
    app.keep ("menu-focus-4-closed");
    EXPECT_GT (closed.differences (before, dock, 40), 500) << "the second Escape left the dock open";
    app.quit();
}
