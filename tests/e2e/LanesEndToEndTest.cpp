// A stroke on the EDGE lane through real window events: one step in the
// history list, and Ctrl+Z takes it back.

#include "XHarness.h"

#include "JuceEnvironment.h"

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    // Design units at 100 %: the lanes start under the scene (wheel at 36, 96).
    const juce::Rectangle<int> kEdgeLane { 46, 263, 556, 56 };
    const juce::Point<int> kHistoryKey { 859, 29 };
    const juce::Rectangle<int> kThirdRow { 668, 104 + 48, 296, 24 }; // the history list's third row
} // namespace

TEST (EndToEnd, AStrokeIsOneStepAndCtrlZTakesItBack)
{
    e2e::App app (e2e::freshHome());
    ASSERT_TRUE (app.hasDisplay());
    ASSERT_TRUE (app.start());
    const auto area = [&app] (juce::Rectangle<int> r) { return juce::Rectangle<int> (app.screen (r.getPosition()), app.screen (r.getBottomRight())); };
    const auto rest = [&app] { app.move (app.screen ({ 630, 470 })); }; // between the panels: no hover
    const juce::Rectangle<int> history (app.screen ({ 656, 64 }), app.screen ({ 976, 464 }));
    const auto still = [&] {
        app.settled (history);
        return app.settled (area (kEdgeLane));
    };

    app.click (app.screen (kHistoryKey));
    rest();
    const auto before = still();

    // Across six steps of the EDGE lane, low to high.
    app.drag (app.screen ({ 60, 310 }), app.screen ({ 250, 275 }), 20);
    rest();
    const auto stroked = still();
    app.keep ("lanes-1-stroke");
    EXPECT_GT (stroked.differences (before, area (kEdgeLane)), 200) << "the lane did not change";
    // The list's third row is as empty as its fourth: the stroke made one step, not more.
    EXPECT_EQ (stroked.differencesWithin (area (kThirdRow), { 0, 24 }), 0) << "more than one step was listed";
    EXPECT_GT (stroked.differencesWithin (area (kThirdRow).translated (0, -24), { 0, 24 }), 50) << "OPENED should be the second row";

    // Ctrl+Z: the lane as it was.
    app.keys ({ "ctrl+z" });
    rest();
    const auto undone = still();
    app.keep ("lanes-2-undone");
    // The framework's gradients can land a level apart where the window
    // repaints the lanes in another region than before: a stroke moves them
    // by far more.
    EXPECT_EQ (undone.differences (before, area (kEdgeLane), 2), 0) << "the stroke was not taken back whole";
    app.quit();
}
