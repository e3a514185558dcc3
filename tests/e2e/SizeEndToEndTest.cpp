// A stored size larger than the screen: the window opens at the largest size
// that fits the screen, the stored choice stays.

#include "XHarness.h"

#include "JuceEnvironment.h"

#include <juce_data_structures/juce_data_structures.h>

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    juce::File editorSettings (const e2e::App& app)
    {
        return app.configFolder().getChildFile ("Halvenor/ZELVO MORDAVEL.settings");
    }

    juce::PropertiesFile::Options xmlOptions()
    {
        juce::PropertiesFile::Options o;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        return o;
    }
} // namespace

TEST (EndToEnd, WindowLargerThanTheScreenOpensAtTheLargestSizeThatFits)
{
    e2e::App app (e2e::freshHome(), "1920x1200");
    ASSERT_TRUE (app.hasDisplay()) << "Xvfb did not start";
    {
        juce::PropertiesFile settings (editorSettings (app), xmlOptions());
        settings.setValue ("scale", 1.75);
        ASSERT_TRUE (settings.saveIfNeeded());
    }
    ASSERT_TRUE (app.start()) << "the application's window did not show";

    // 175 % would be 1752 x 1570 with its frame; the editor with its frame
    // (57 above, 1 round) is to fill the height of the screen and no more.
    const juce::Rectangle<int> screen (0, 0, 1920, 1200);
    std::optional<juce::Rectangle<int>> frame;
    const bool fits = e2e::App::waitFor ([&] {
        frame = app.windowNamed ("^ZELVO MORDAVEL$");
        return frame.has_value() && screen.contains (*frame);
    });
    ASSERT_TRUE (frame.has_value());
    EXPECT_TRUE (fits) << frame->toString();
    EXPECT_EQ (frame->getHeight(), 1200) << frame->toString();
    EXPECT_NEAR (frame->getWidth() - 2, (frame->getHeight() - 58) * 1000 / 864, 2) << "the aspect is kept";
    app.frame = *frame;

    // The bottom of the window, the LFO panel, is on the screen and painted:
    // lettering and knobs stand out from the panel there.
    const auto shot = app.settled ({ frame->getX(), frame->getBottom() - 200, frame->getWidth(), 200 });
    app.keep ("size-1-175-on-1920x1200");
    const double s = (frame->getWidth() - 2) / 1000.0;
    const juce::Rectangle<int> lfoRow (frame->getX() + 1 + (int) (40 * s), frame->getY() + 57 + (int) (760 * s),
                                       (int) (900 * s), (int) (60 * s));
    ASSERT_LE (lfoRow.getBottom(), 1200);
    EXPECT_GT (shot.differencesWithin (lfoRow.withHeight (lfoRow.getHeight() - 8), { 0, 8 }), 500);

    // Quitting keeps the size chosen in the settings.
    ASSERT_TRUE (app.quit());
    juce::PropertiesFile settings (editorSettings (app), xmlOptions());
    EXPECT_NEAR (settings.getDoubleValue ("scale"), 1.75, 1e-6);
}

TEST (EndToEnd, AWindowFittedToTheScreenStaysFittedWhenTheMutedInputBarComesAndGoes)
{
    // At 100 % the window (922 high with the bar) is larger than this screen:
    // it opens at the largest size that fits, and keeps filling the screen's
    // height when the framework's bar goes (leaving 30 px of bare screen
    // below it) and when it comes back.
    e2e::App app (e2e::freshHome(), "1280x800");
    ASSERT_TRUE (app.hasDisplay()) << "Xvfb did not start";
    ASSERT_TRUE (app.start()) << "the application's window did not show";

    const auto frameOf = [&app] { return app.windowNamed ("^ZELVO MORDAVEL$").value_or (juce::Rectangle<int>()); };
    const auto fitsTheScreen = [&] (int besideEditor) {
        return e2e::App::waitFor ([&] {
            const auto f = frameOf();
            // The editor keeps its aspect and the window holds it and no more.
            return f.getY() >= 0 && f.getBottom() == 800 && std::abs ((f.getHeight() - besideEditor) * 1000 / 864 - (f.getWidth() - 2)) <= 2;
        });
    };
    ASSERT_TRUE (fitsTheScreen (58)) << frameOf().toString();
    app.frame = frameOf();

    // The framework's dialog (from the bar's Settings... button, or the first
    // item of the title bar's Options menu): its first row mutes the input.
    const auto toggleMute = [&app, &frameOf] (bool fromTheBar) {
        const auto f = frameOf();
        if (fromTheBar)
        {
            app.click ({ f.getRight() - 41, f.getY() + 27 + 15 });
        }
        else
        {
            app.click ({ f.getX() + 30, f.getY() + 12 });
            const auto menu = app.windowNamed ("^menu$", 5000);
            if (! menu.has_value())
                return false;
            app.click ({ menu->getX() + 40, menu->getY() + 14 });
        }
        const auto dialog = app.windowNamed ("^Audio/MIDI Settings$", 5000);
        if (! dialog.has_value())
            return false;
        app.click ({ dialog->getX() + dialog->getWidth() * 35 / 100 + 10, dialog->getY() + 22 });
        app.keys ({ "Escape" });
        return true;
    };

    ASSERT_TRUE (toggleMute (true)) << "no settings dialog";
    EXPECT_TRUE (fitsTheScreen (28)) << "without the bar: " << frameOf().toString();
    app.frame = frameOf();
    app.keep ("size-2-bar-gone-1280x800");

    ASSERT_TRUE (toggleMute (false)) << "no settings dialog";
    EXPECT_TRUE (fitsTheScreen (58)) << "with the bar again: " << frameOf().toString();
    app.keep ("size-3-bar-back-1280x800");
    app.quit();
}
