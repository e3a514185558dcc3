// The window's main road through real window events: open the preset menu,
// pick the second factory preset with the keyboard, save it as "Dark", quit,
// start again.

#include "XHarness.h"

#include "ZelvoMordavelProcessor.h"

#include "JuceEnvironment.h"

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    // Design units (the window opens at 100 %).
    const juce::Point<int> kPresetButton { 455, 29 };
    const juce::Point<int> kSaveButton { 614, 29 };
    const juce::Rectangle<int> kPresetName { 340, 18, 230, 22 };
} // namespace

TEST (EndToEnd, LoadSaveQuitAndReopenAPreset)
{
    e2e::App app (e2e::freshHome());
    ASSERT_TRUE (app.hasDisplay()) << "Xvfb did not start";
    ASSERT_TRUE (app.start()) << "the application's window did not show";
    ASSERT_EQ (app.frame.getWidth(), 1002);

    const juce::Rectangle<int> nameArea (app.screen (kPresetName.getPosition()), app.screen (kPresetName.getBottomRight()));
    const auto atStart = app.settled (nameArea);
    app.keep ("e2e-1-start");

    // The preset menu, the second factory preset by the keyboard.
    app.click (app.screen (kPresetButton));
    app.keep ("e2e-2-menu");
    app.keys ({ "Down", "Down", "Return" });
    const auto loaded = app.settled (nameArea); // the name deciphers
    app.keep ("e2e-3-loaded");
    EXPECT_GT (loaded.differences (atStart, nameArea), 20) << "the preset name did not change";

    // SAVE: the dialog opens with the preset's name in its name box, ready
    // to be typed over. A path typed there is refused: nothing is written,
    // no folder made, and the dialog stays for a name.
    app.click (app.screen (kSaveButton));
    const auto dialog = app.windowNamed ("^Save these settings$");
    ASSERT_TRUE (dialog.has_value()) << "no save dialog";
    juce::Thread::sleep (500);
    app.keep ("e2e-4-dialog");
    app.keys ({ "ctrl+a" });
    app.type ("../../etc/passwd");
    app.keys ({ "Return" });
    juce::Thread::sleep (800);
    app.keep ("e2e-4-refused");
    const auto music = app.home.getChildFile ("Music");
    EXPECT_FALSE (music.getChildFile ("Halvenor/etc").exists()) << "typing made a folder";
    EXPECT_EQ (music.findChildFiles (juce::File::findFilesAndDirectories, true, "passwd*").size(), 0);
    EXPECT_EQ (app.productFolder().getChildFile ("Presets").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    ASSERT_TRUE (app.windowNamed ("^Save these settings$", 2000).has_value()) << "the dialog went away";

    // SAVE as Dark.
    app.keys ({ "ctrl+a" });
    app.type ("Dark");
    app.keys ({ "Return" });

    const auto file = app.productFolder().getChildFile ("Presets/Dark.mordavel");
    ASSERT_TRUE (e2e::App::waitFor ([&file] { return file.existsAsFile(); })) << "no Dark.mordavel";
    const auto saved = app.settled (nameArea);
    app.keep ("e2e-5-saved");
    EXPECT_GT (saved.differences (loaded, nameArea), 20) << "the name did not become Dark";

    ASSERT_TRUE (app.quit()) << "the application did not end";

    // Started again, the window shows the name it was left with.
    ASSERT_TRUE (app.start());
    const auto again = app.settled (nameArea);
    app.keep ("e2e-6-again");
    EXPECT_EQ (again.differences (saved, nameArea), 0) << "the reopened window shows another name";

    // The file holds what the second factory preset gives a fresh sound.
    ZelvoMordavelProcessor expected;
    expected.loadFactoryPreset (1);
    const auto values = expected.filePresetValues (file);
    ASSERT_TRUE (values.has_value());
    EXPECT_EQ (*values, expected.currentValues());
    EXPECT_TRUE (file.loadFileAsString().contains ("presetName=\"Dark\""));
    app.quit();
}
