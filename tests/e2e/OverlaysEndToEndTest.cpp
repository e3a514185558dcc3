// The RANDOM dock and the history list through real window events: a roll
// is listed, and a click on the row before it takes it back.

#include "XHarness.h"

#include "ZelvoMordavelProcessor.h"

#include "JuceEnvironment.h"

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    // Design units at 100 %.
    const juce::Point<int> kRandomKey { 781, 29 }, kHistoryKey { 859, 29 }, kResetKey { 885, 29 };
    const juce::Rectangle<int> kHistory { 656, 64, 320, 400 };
    constexpr int kRowHeight = 24, kListTop = 40;

    juce::Point<int> row (int index)
    {
        return { kHistory.getX() + 100, kHistory.getY() + kListTop + kRowHeight * index + kRowHeight / 2 };
    }
} // namespace

TEST (EndToEnd, RollListUndoFromTheHistory)
{
    e2e::App app (e2e::freshHome());
    ASSERT_TRUE (app.hasDisplay());
    ASSERT_TRUE (app.start());
    const juce::Rectangle<int> historyArea (app.screen (kHistory.getPosition()), app.screen (kHistory.getBottomRight()));

    app.click (app.screen (kHistoryKey));
    const auto emptyHistory = app.settled (historyArea);
    app.keep ("overlay-1-history");

    // RANDOM opens its dock, which has the keyboard: Return rolls.
    app.click (app.screen (kRandomKey));
    app.keep ("overlay-2-random");
    app.keys ({ "Return" });
    const auto rolled = app.settled (historyArea); // the list reads the history every 200 ms
    app.keep ("overlay-3-rolled");
    EXPECT_GT (rolled.differences (emptyHistory, historyArea), 200) << "the roll is not listed";

    // The row below the newest is the state before the roll.
    app.click (app.screen (row (1)));
    const auto undone = app.settled (historyArea);
    app.keep ("overlay-4-undone");
    EXPECT_GT (undone.differences (rolled, historyArea), 50) << "the list did not move to the row";

    // RESET closes RANDOM; a screenshot of it.
    app.click (app.screen (kResetKey));
    juce::Thread::sleep (300);
    app.keep ("overlay-5-reset");
    app.keys ({ "Escape" });
    juce::Thread::sleep (300);
    ASSERT_TRUE (app.quit());

    // The state saved on quitting holds the values from before the roll: the defaults.
    juce::PropertiesFile settings (app.configFolder().getChildFile ("ZELVO MORDAVEL.settings"), {});
    juce::MemoryBlock state;
    ASSERT_TRUE (state.fromBase64Encoding (settings.getValue ("filterState")));
    ZelvoMordavelProcessor restored, fresh;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.currentValues(), fresh.currentValues());
}
