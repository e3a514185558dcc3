// The XYZW pad overlay through real window events: a drag on the pad moves
// its point and springs back; a template named in its dialog is saved.

#include "XHarness.h"

#include "ControlSetup.h"
#include "PadEngine.h"

#include "JuceEnvironment.h"

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    // Design units at 100 %: the pad key, the overlay's pad surface and its TEMPLATES button.
    const juce::Point<int> kPadKey { 911, 29 };
    const juce::Rectangle<int> kSurface { 368, 582, 332, 246 };
    const juce::Point<int> kTemplates { 210, 740 };
} // namespace

TEST (EndToEnd, PadDragAndTemplateDialog)
{
    e2e::App app (e2e::freshHome());
    ASSERT_TRUE (app.hasDisplay());
    ASSERT_TRUE (app.start());
    const juce::Rectangle<int> surface (app.screen (kSurface.getPosition()), app.screen (kSurface.getBottomRight()));

    app.click (app.screen (kPadKey));
    const auto resting = app.settled (surface);
    app.keep ("pad-1-open");

    // Press, drag toward the top right, hold there: the point follows.
    const auto from = surface.getCentre(), to = surface.getCentre() + juce::Point<int> (110, -80);
    app.move (from);
    juce::Thread::sleep (100);
    app.xdo ({ "mousedown", "1" });
    for (int i = 1; i <= 10; ++i)
    {
        app.move (from + (to - from) * i / 10);
        juce::Thread::sleep (40);
    }
    const auto held = app.settled (surface);
    app.keep ("pad-2-dragged");
    EXPECT_GT (held.differences (resting, surface), 100) << "the pad's point did not move";

    // Released without HOLD: it springs back where it was.
    app.xdo ({ "mouseup", "1" });
    const auto released = app.settled (surface);
    app.keep ("pad-3-released");
    EXPECT_LT (released.differences (resting, surface), held.differences (resting, surface) / 4);

    // TEMPLATES > SAVE THIS PAD AS A TEMPLATE... (the menu's last item), named in its dialog.
    app.click (app.screen (kTemplates));
    juce::Thread::sleep (300);
    app.keys ({ "Up", "Return" });
    const auto dialog = app.windowNamed ("^SAVE THE PAD$");
    ASSERT_TRUE (dialog.has_value()) << "no name dialog";
    juce::Thread::sleep (300);
    app.keep ("pad-4-dialog");
    app.click ({ dialog->getCentreX(), dialog->getY() + 102 }); // its name field
    juce::Thread::sleep (300);
    app.keys ({ "ctrl+a" });
    app.type ("STONE PAD");
    app.keys ({ "Return" });
    const auto file = app.productFolder().getChildFile ("Pad Templates.xml");
    ASSERT_TRUE (e2e::App::waitFor ([&file] { return file.existsAsFile(); })) << "no template file";
    app.keep ("pad-5-saved");

    const auto templates = zelvo::pad::readTemplates (file);
    ASSERT_EQ (templates.size(), 1u);
    EXPECT_EQ (templates[0].name, "STONE PAD");
    app.quit();
}
