// Stored pictures, made by this code, of the VAIVÉN strip (both faces, with
// shores) and of the pad panel, in both skins. UPDATE_GOLDENS=1 writes them
// anew instead of comparing.
#include "PadHost.h"
#include "PadPanel.h"
#include "VaivenStrip.h"

#include "VaivenTestSupport.h"

#include <cstdlib>

using namespace widgettest;
using zelvo::mordavel::getFactoryPresets;

namespace
{
    constexpr int goldenScale = 2;
    constexpr int channelTolerance = 24;      // per channel, 0..255
    constexpr double strayPixelShare = 0.002; // pixels past the tolerance allowed (text edges)

    // The folder comes from a macro and not from the working directory, so the tests find their
    // pictures wherever they are started.
    juce::File goldenFile (const juce::String& name)
    {
        return juce::File (ZELVO_WIDGET_GOLDENS).getChildFile (name + ".png");
    }

    // The old file is deleted first because a JUCE file stream opens an existing file at its end,
    // which would put the new picture behind the old one's bytes. It gives false when the file
    // cannot be opened or written.
    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream out (file);
        return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // An empty variable counts as not set, since an empty path names no folder.
    juce::File scratchFolder()
    {
        if (const char* tmp = std::getenv ("ZELVO_TEST_TMP"); tmp != nullptr && *tmp != 0)
            return juce::File (juce::String (tmp));
        return juce::File ("/tmp");
    }

    // In update mode this writes the picture and skips; otherwise it compares. The assertions, the
    // skip and the failure leave this function but not the test that called it, so a test should
    // call it as its last step.
    void compareWithGolden (const juce::Image& picture, const juce::String& name)
    {
        const auto image = picture.convertedToFormat (juce::Image::ARGB);
        const auto file = goldenFile (name);

        if (const char* update = std::getenv ("UPDATE_GOLDENS"); update != nullptr && juce::String (update) == "1")
        {
            ASSERT_TRUE (writePng (image, file)) << file.getFullPathName();
            GTEST_SKIP() << "wrote " << file.getFullPathName();
        }

        ASSERT_TRUE (file.existsAsFile()) << "no golden picture; make it with UPDATE_GOLDENS=1";
        const auto golden = juce::ImageFileFormat::loadFrom (file).convertedToFormat (juce::Image::ARGB);
        // The loop reads both pictures at the same coordinates, so a different size has to stop
        // here.
        ASSERT_EQ (golden.getBounds(), image.getBounds());

        int stray = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (! near (image.getPixelAt (x, y), golden.getPixelAt (x, y), channelTolerance))
                    ++stray;

        // The allowance grows with the picture: one of 1000 by 500 may have 1000 stray pixels.
        // Exactly that many still passes.
        const auto allowed = (int) (strayPixelShare * image.getWidth() * image.getHeight());
        if (stray > allowed)
        {
            const auto actual = scratchFolder().getChildFile (name + "-actual.png");
            writePng (image, actual);
            FAIL() << stray << " pixels differ from " << file.getFullPathName() << " (at most " << allowed
                   << " may); this run's picture: " << actual.getFullPathName();
        }
    }

    // Runs each test once per skin, with the skin as the parameter. The word for it ends up in the
    // file name, so the skins never share a picture.
    class Golden : public WidgetTest, public testing::WithParamInterface<Skin>
    {
    protected:
        juce::String skinWord() const { return GetParam() == Skin::space ? "noche" : "zelvo"; }
    };
} // namespace

TEST_P (Golden, StripWithShores)
{
    useSkin (GetParam());
    const auto& presets = getFactoryPresets();
    auto slots = proc->getShores();
    slots[1] = ZelvoMordavelProcessor::Shore { presets[5].name, presets[5].values };
    slots[2] = ZelvoMordavelProcessor::Shore { presets[130].name, presets[130].values };
    slots[4] = ZelvoMordavelProcessor::Shore { "A Very Long Shore Name That Must Fit", presets[40].values };
    proc->putShores (slots);

    setPlain (param::vaivenOn, 1.0f);
    setPlain (param::vaivenRoute, 3.0f); // 5 shores: F, G, H dimmed
    setPlain (param::vaivenPos, 0.3f);
    setPlain (param::vaivenTide, 1.0f);
    setPlain (param::vaivenTideShape, 1.0f);
    setPlain (param::vaivenPadX, 0.35f);
    setPlain (param::vaivenPadY, 0.6f);
    proc->lastProcessMs = juce::Time::getMillisecondCounter(); // audio comes: the ferry's position sounds
    proc->ferry.posOut = 0.55f;
    proc->ferry.xyOut[0] = 0.3f;
    proc->ferry.xyOut[1] = 0.7f;

    zelvo::mordavel::ui::VaivenStrip strip (*proc);
    const auto background = palette().panel;

    // The two faces need different heights, so the strip is resized together with the parameter
    // that switches the face.
    strip.setSize (312, 52);
    const auto tabs = paintAt (strip, background, goldenScale);
    setPlain (param::vaivenPad, 1.0f);
    strip.setSize (312, 132);
    const auto pad = paintAt (strip, background, goldenScale);

    constexpr int gap = 8 * goldenScale;
    // Both faces go on one sheet, so one file covers them. The gap is already in pixels, which is
    // why it is added to the image heights without scaling.
    juce::Image sheet (juce::Image::ARGB, tabs.getWidth(), tabs.getHeight() + gap + pad.getHeight(), true);
    {
        // The braces end the Graphics before the sheet is compared, so that all drawing into it is
        // finished.
        juce::Graphics g (sheet);
        g.fillAll (background);
        g.drawImageAt (tabs, 0, 0);
        g.drawImageAt (pad, 0, tabs.getHeight() + gap);
    }
    compareWithGolden (sheet, "vaiven-strip-" + skinWord());
}

TEST_P (Golden, PadPanel)
{
    useSkin (GetParam());
    auto& engine = *proc->pad;
    // ZELVO shows the axes face with its dials, NOCHE the corners face.
    if (GetParam() == Skin::space)
        engine.applyTemplate (engine.setup.builtIns[9], false);
    engine.set ("size", 0.5);
    engine.setDrive (true);
    engine.driveCentre = { 0.45f, 0.55f };

    zelvo::pad::Panel panel (engine, zelvo::mordavel::ui::makePadStyle (palette()), {}, {});
    // The test calls timerCallback itself. A running timer could add trail points at moments that
    // depend on the machine, and the picture would differ from run to run.
    panel.stopTimer();
    panel.setBounds (0, 0, 700, 300);

    // A short trail ending where the dot is now.
    for (int i = 0; i < 6; ++i)
    {
        // Moves the dot in even steps from 0.2 to 0.4 across and from 0.5 to 0.65 up. The callback
        // has to come after each move, or the trail would miss that point.
        engine.padParams[0]->setValueNotifyingHost (0.2f + 0.04f * (float) i);
        engine.padParams[1]->setValueNotifyingHost (0.5f + 0.03f * (float) i);
        panel.timerCallback();
    }
    engine.padParams[2]->setValueNotifyingHost (0.4f);
    engine.padParams[3]->setValueNotifyingHost (0.75f);

    compareWithGolden (paintAt (panel, palette().background, goldenScale), "pad-panel-" + skinWord());
}

INSTANTIATE_TEST_SUITE_P (BothSkins, Golden, testing::Values (Skin::zelvo, Skin::space), skinName);
