// The RANDOM dock and the history list in both skins, compared with stored
// pictures made by this code. UPDATE_GOLDENS=1 writes them anew.
#include "Docks.h"
#include "HistoryPanel.h"

#include "../look/LookTestSupport.h"

#include <cstdlib>
#include <ctime>
#include <memory>

using namespace looktest;
using namespace zelvo::mordavel::ui;

namespace
{
    constexpr float goldenScale = 2.0f;
    constexpr int channelTolerance = 24;
    constexpr double strayPixelShare = 0.002;

    /** The window's background around a widget, so the picture has no holes. */
    class Backdrop : public juce::Component
    {
    public:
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

    struct Add : juce::UndoableAction
    {
        bool perform() override { return true; }
        bool undo() override { return true; }
    };

    juce::File goldenFile (const juce::String& name)
    {
        return juce::File (ZELVO_WIDGET_GOLDENS).getChildFile (name + ".png");
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }

    juce::File scratchFolder()
    {
        if (const char* tmp = std::getenv ("ZELVO_TEST_TMP"); tmp != nullptr && *tmp != 0)
            return juce::File (juce::String (tmp));
        return juce::File ("/tmp");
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
        const auto name = stem + "-" + (GetParam() == Skin::space ? "noche" : "zelvo");
        const auto file = goldenFile (name);

        if (const char* update = std::getenv ("UPDATE_GOLDENS"); update != nullptr && juce::String (update) == "1")
        {
            ASSERT_TRUE (writePng (image, file)) << file.getFullPathName();
            GTEST_SKIP() << "wrote " << file.getFullPathName();
        }

        ASSERT_TRUE (file.existsAsFile()) << "no golden picture; make it with UPDATE_GOLDENS=1";
        const auto golden = juce::ImageFileFormat::loadFrom (file).convertedToFormat (juce::Image::ARGB);
        ASSERT_EQ (golden.getBounds(), image.getBounds());

        int stray = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (! near (image.getPixelAt (x, y), golden.getPixelAt (x, y), channelTolerance))
                    ++stray;

        const auto allowed = (int) (strayPixelShare * image.getWidth() * image.getHeight());
        if (stray > allowed)
        {
            const auto actual = scratchFolder().getChildFile (name + "-actual.png");
            writePng (image, actual);
            FAIL() << stray << " pixels differ from " << file.getFullPathName() << " (at most " << allowed
                   << " may); this run's picture: " << actual.getFullPathName();
        }
    }
};

TEST_P (WidgetGolden, RandomDock)
{
    RandomDock dock (randomChips(), randomQuicks(), { "WHEEL", "STEPS", "LFO" });
    dock.setSize (600, dock.heightFor (600));
    dock.setOriginal (true, false);
    dock.message = "RANDOM  WHEEL STEPS LFO   (MIX, DRY, OUT, MATCH, FRENO, TEMPO AND VAIVEN NEVER CHANGE)";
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
        undo.beginNewTransaction (label + sep + juce::String (stamp));
        undo.perform (new Add());
        stamp += 61000;
    }
    undo.undo();
    undo.undo();

    HistoryPanel panel (undo, lock);
    panel.setSize (320, 400);
    compare (panel, "history");
}

INSTANTIATE_TEST_SUITE_P (BothSkins, WidgetGolden, testing::Values (Skin::zelvo, Skin::space), skinName);
