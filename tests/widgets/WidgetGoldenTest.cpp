// The RANDOM dock and the history list in both skins, compared with stored
// pictures made by this code. UPDATE_GOLDENS=1 writes them anew.
#include "Docks.h"
#include "HistoryPanel.h"

#include "../look/LookTestSupport.h"
#include "Golden.h"

#include <cstdlib>
#include <ctime>
#include <memory>

using namespace looktest;
using namespace zelvo::mordavel::ui;

namespace
{
    constexpr float goldenScale = 2.0f;

    /** The window's background around a widget, so the picture has no holes. */
    class Backdrop : public juce::Component
    {
    public:
        // The widget needs its final size before this runs, because it is measured once here: a
        // dock 600 wide gives a backdrop 616 wide and, at goldenScale, a picture 1232 pixels wide.
        // The widget is not owned and must outlive the snapshot.
        explicit Backdrop (juce::Component& widget)
        {
            addAndMakeVisible (widget);
            widget.setTopLeftPosition (8, 8);
            setSize (widget.getWidth() + 16, widget.getHeight() + 16);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (zelvo::mordavel::getPalette (zelvo::mordavel::currentSkin()).background);
        }
    };

    // Changes nothing but reports success. UndoManager does not record an action whose perform
    // fails and clears its history when an undo fails, so both must return true for the rows to
    // exist.
    struct Add : juce::UndoableAction
    {
        bool perform() override { return true; }
        bool undo() override { return true; }
    };

    juce::File goldenFile (const juce::String& name)
    {
        return juce::File (ZELVO_WIDGET_GOLDENS).getChildFile (name + ".png");
    }

} // namespace

class WidgetGolden : public LookTest, public testing::WithParamInterface<Skin>
{
protected:
    void SetUp() override
    {
        LookTest::SetUp();
        useSkin (GetParam());
    }

    void compare (juce::Component& widget, const juce::String& stem)
    {
        Backdrop backdrop (widget);
        const auto image = backdrop.createComponentSnapshot (backdrop.getLocalBounds(), true, goldenScale)
                               .convertedToFormat (juce::Image::ARGB);
        golden::expectMatches (image, goldenFile (stem + "-" + (GetParam() == Skin::space ? "noche" : "zelvo")));
    }
};

TEST_P (WidgetGolden, RandomDock)
{
    // Every chip ticked: the longest message, wrapped.
    const juce::StringArray all { "WHEEL", "STEPS", "FOLLOW", "FINE", "VOICE", "PEDAL", "SPARKS", "STRIKE", "MIXER", "LFO", "VAIVEN" };
    RandomDock dock (randomChips(), randomQuicks(), all);
    // The height depends on the width, so heightFor and setSize must be given the same 600.
    dock.setSize (600, dock.heightFor (600));
    dock.setOriginal (true, false);
    // Same wording as rollFromDock writes, set directly so that no processor is needed.
    dock.message = "RANDOM  " + all.joinIntoString (" ") + "   (MIX, DRY, OUT, MATCH, FRENO, TEMPO AND VAIVEN NEVER CHANGE)";
    compare (dock, "random-dock");
}

TEST_P (WidgetGolden, HistoryPanel)
{
    // The times of day are drawn: fix the zone so the picture is the same everywhere.
    setenv ("TZ", "UTC", 1);
    tzset();

    juce::UndoManager undo { 30000, 50 };
    juce::CriticalSection lock;
    const juce::String sep = juce::String::charToString (HistoryNames::stepStampSeparator);
    const char* const labels[] = { "PRESET  Glass Cathedral", "EDGE  1200 Hz > 1800 Hz", "RANDOM  WHEEL STEPS  (BOLD)",
                                   "FRENO  ON", "RESET  MIXER" };
    juce::int64 stamp = 1700000000000;
    for (const auto* label : labels)
    {
        // The name carries its time behind the separator. The first stamp is drawn as 22:13:20 and
        // the next, 61 seconds later, as 22:14:21, so neighbouring rows differ in minutes and
        // seconds.
        undo.beginNewTransaction (label + sep + juce::String (stamp));
        undo.perform (new Add());
        stamp += 61000;
    }
    // Two undos leave two redo steps and three past ones: rows 0 and 1 are RESET and FRENO, row 2
    // is RANDOM marked NOW, and row 5 is OPENED. That puts each kind of row in one picture.
    undo.undo();
    undo.undo();

    HistoryPanel panel (undo, lock);
    panel.setSize (320, 400);
    compare (panel, "history");
}

INSTANTIATE_TEST_SUITE_P (BothSkins, WidgetGolden, testing::Values (Skin::zelvo, Skin::space), skinName);
