// Tooltips through real window events: a key's tip shows after a pause, and
// shows again once the pointer has left the window and come back.

#include "XHarness.h"

#include "JuceEnvironment.h"
#include "ZelvoMordavelEditor.h"

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    /** Where the undo key lies at 100 %, from an editor made here. */
    juce::Rectangle<int> undoKey()
    {
        ZelvoMordavelProcessor proc;
        ZelvoMordavelEditor editor (proc);
        return editor.getLocalArea (&editor.undoKey, editor.undoKey.getLocalBounds());
    }
} // namespace

TEST (EndToEnd, ATipShowsAgainAfterThePointerLeftTheWindow)
{
    const auto key = undoKey();
    e2e::App app (e2e::freshHome());
    ASSERT_TRUE (app.hasDisplay());
    ASSERT_TRUE (app.start());

    const auto onKey = app.screen (key.getCentre());
    const juce::Point<int> outside (app.frame.getRight() + 100, app.frame.getY() + 100);
    ASSERT_LT (outside.x, 1600) << "the screen has no room beside the window";
    // A tip in the window's top half shows below the pointer, to one side.
    const juce::Rectangle<int> tipArea (onKey.x - 260, onKey.y + 22, 520, 14);

    const auto away = [&] {
        app.move (outside);
        return app.settled (tipArea);
    };
    const auto tipShows = [&] (const e2e::Picture& without) {
        app.move (onKey);
        return e2e::App::waitFor ([&] { return app.capture().differences (without, tipArea, 40) > 40; }, 4000);
    };

    const auto before = away();
    EXPECT_TRUE (tipShows (before)) << "no tip over the key";
    app.keep ("tooltip-1-shown");
    const auto after = away();
    EXPECT_EQ (after.differences (before, tipArea, 40), 0) << "the tip stayed when the pointer left";
    EXPECT_TRUE (tipShows (after)) << "no tip once the pointer came back";
    app.quit();
}
