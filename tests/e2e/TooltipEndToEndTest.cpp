// Tooltips through real window events: a key's tip shows, shows again once
// the pointer has left the window and come back, and the first tip after
// the pointer comes in shows at once.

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
    // Gone once the pointer has left: a loaded machine may take a while, and
    // two captures alike can come before it has.
    app.move (outside);
    EXPECT_TRUE (e2e::App::waitFor ([&] { return app.capture().differences (before, tipArea, 40) == 0; }))
        << "the tip stayed when the pointer left";
    EXPECT_TRUE (tipShows (before)) << "no tip once the pointer came back";
    app.quit();
}

TEST (EndToEnd, TheFirstTipAfterThePointerComesInShowsAtOnce)
{
    // The tooltip window waits 650 ms before a tip, unless it shows already:
    // it is made showing, so the first tip after coming in does not wait.
    constexpr double kDelayMs = 650.0;
    const auto key = undoKey();
    e2e::App app (e2e::freshHome());
    ASSERT_TRUE (app.hasDisplay());
    ASSERT_TRUE (app.start());

    const auto onKey = app.screen (key.getCentre());
    const juce::Point<int> outside (app.frame.getRight() + 100, app.frame.getY() + 100);
    ASSERT_LT (outside.x, 1600) << "the screen has no room beside the window";
    const juce::Rectangle<int> tipArea (onKey.x - 260, onKey.y + 22, 520, 14);

    // When the tip showed after the pointer came in, or a negative number.
    const auto firstTipAfterComingIn = [&] {
        app.move (outside);
        const auto without = app.settled (tipArea);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        app.move (onKey);

        // The time each capture began: the first that shows the tip began
        // after it showed. A capture takes up to half a second: the first
        // begins once a tip shown at once has surely been painted.
        juce::Thread::sleep (300);
        for (int i = 0; i < 40; ++i)
        {
            const auto taken = juce::Time::getMillisecondCounterHiRes();
            if (app.capture().differences (without, tipArea, 40) > 40)
                return taken - start;
        }
        return -1.0;
    };

    // The framework's delay holds whatever the load: a tip that waited never
    // shows sooner. A loaded machine can only make a tip shown at once late,
    // so an entry that came too late is tried again, at most twice.
    for (int round = 1; round <= 2; ++round)
    {
        double shownBy = -1.0;
        for (int entry = 0; entry < 3 && ! (shownBy >= 0.0 && shownBy < kDelayMs); ++entry)
            shownBy = firstTipAfterComingIn();
        ASSERT_GE (shownBy, 0.0) << "no tip in round " << round;
        EXPECT_LT (shownBy, kDelayMs) << "round " << round << ": the first tip waited";
        app.keep ("tooltip-first-" + juce::String (round));
    }
    app.quit();
}
