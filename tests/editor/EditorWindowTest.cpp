#include "AllocationCounter.h"
#include "EditorFixture.h"

#include "Legible.h"

#include <cstring>
#include <optional>

using namespace zelvo::mordavel;

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    juce::Rectangle<int> boundsOf (const juce::Component* c) { return c != nullptr ? c->getBounds() : juce::Rectangle<int>(); }
} // namespace

TEST_F (EditorFixture, ScalesTheDesignSpaceByTheWidth)
{
    const struct { int width; float scale; } cases[] { { 700, 0.7f }, { 1000, 1.0f }, { 1750, 1.75f } };
    for (const auto& c : cases)
    {
        editor->setSize (c.width, juce::roundToInt (c.width * 0.864f));
        EXPECT_EQ (editor->content.getBounds(), juce::Rectangle<int> (0, 0, 1000, 864)) << c.width;
        const auto t = editor->content.getTransform();
        EXPECT_FLOAT_EQ (t.mat00, c.scale) << c.width;
        EXPECT_FLOAT_EQ (t.mat11, c.scale) << c.width;
        EXPECT_FLOAT_EQ (t.mat01, 0.0f);

        // The design-space layout does not depend on the window's size.
        EXPECT_EQ (boundsOf (editor->control (param::mix)), juce::Rectangle<int> (240, 516, 58, 58)) << c.width;
    }
}

TEST_F (EditorFixture, LayoutTable)
{
    using namespace param;
    const struct { int index; juce::Rectangle<int> bounds; } rows[] {
        { rate, { 38, 374, 92, 24 } }, { direction, { 38, 404, 92, 24 } },
        { edge, { 146, 370, 46, 46 } }, { range, { 200, 370, 46, 46 } }, { bite, { 254, 370, 46, 46 } },
        { sharp, { 308, 370, 46, 46 } }, { glide, { 362, 370, 46, 46 } }, { swing, { 416, 370, 46, 46 } },
        { freno, { 514, 372, 96, 28 } }, { stone, { 514, 404, 96, 24 } },
        { followOn, { 650, 97, 70, 24 } }, { followAmount, { 750, 91, 34, 34 } }, { followAttack, { 828, 91, 34, 34 } },
        { followRelease, { 906, 91, 34, 34 } },
        { fineOn, { 650, 179, 70, 24 } }, { fineMode, { 728, 179, 80, 24 } }, { fineOffset, { 825, 173, 34, 34 } },
        { fineLag, { 873, 173, 34, 34 } }, { fineSpread, { 921, 173, 34, 34 } },
        { voiceSize, { 837, 255, 34, 34 } }, { voiceThroat, { 909, 255, 34, 34 } },
        { chance, { 825, 337, 34, 34 } }, { shift, { 921, 337, 34, 34 } },
        { spin, { 750, 419, 34, 34 } }, { crush, { 906, 419, 34, 34 } },
        { strikeOn, { 38, 512, 70, 24 } }, { strikeShape, { 116, 512, 84, 24 } }, { pulseDepth, { 40, 550, 40, 40 } },
        { pulseLength, { 99, 550, 40, 40 } }, { kick, { 158, 550, 40, 40 } }, { tempo, { 44, 662, 36, 36 } },
        { mix, { 240, 516, 58, 58 } }, { dryOn, { 242, 598, 58, 22 } }, { match, { 242, 626, 58, 22 } },
        { mixLock, { 242, 654, 58, 22 } }, { coarse, { 316, 512, 30, 160 } }, { fine, { 366, 512, 30, 160 } },
        { param::keep, { 430, 514, 40, 40 } }, { press, { 430, 608, 40, 40 } }, { lowCut, { 486, 514, 40, 40 } },
        { highCut, { 542, 514, 40, 40 } }, { width, { 486, 608, 40, 40 } }, { output, { 542, 608, 40, 40 } },
        { vaivenOn, { 650, 512, 84, 24 } }, { vaivenRoute, { 742, 512, 96, 24 } }, { vaivenPad, { 846, 512, 48, 24 } },
        { vaivenPos, { 654, 610, 40, 40 } }, { vaivenCrossing, { 710, 618, 86, 24 } }, { vaivenTide, { 808, 618, 56, 24 } },
        { vaivenTideRate, { 870, 618, 92, 24 } }, { vaivenTideShape, { 870, 648, 92, 24 } },
        { lfoBase (0), { 38, 762, 58, 24 } }, { lfoBase (0) + 1, { 102, 762, 92, 24 } }, { lfoBase (0) + 2, { 200, 762, 76, 24 } },
        { lfoBase (0) + 3, { 38, 794, 156, 24 } }, { lfoBase (0) + 4, { 286, 764, 42, 42 } },
        { lfoBase (2), { 662, 762, 58, 24 } }, { lfoBase (2) + 4, { 910, 764, 42, 42 } },
    };
    for (const auto& r : rows)
        EXPECT_EQ (boundsOf (editor->control (r.index)), r.bounds) << getParamSpec (r.index).id;

    EXPECT_EQ (editor->knifeButton.getBounds(), juce::Rectangle<int> (468, 68, 70, 22));
    EXPECT_EQ (editor->glassButton.getBounds(), juce::Rectangle<int> (540, 68, 70, 22));
    EXPECT_EQ (editor->keepButton.getBounds(), juce::Rectangle<int> (910, 512, 52, 24));
    EXPECT_EQ (editor->lfoScopes[1]->getBounds(), juce::Rectangle<int> (512, 794, 76, 24));
    EXPECT_EQ (editor->moduleAreas[9], juce::Rectangle<int> (24, 728, 952, 112));

    // The header's right group stands still; the left group follows the measured brand words.
    EXPECT_EQ (editor->randomKey.getBounds(), juce::Rectangle<int> (768, 16, 26, 26));
    EXPECT_EQ (editor->midiKey.getBounds(), juce::Rectangle<int> (924, 16, 26, 26));
    EXPECT_EQ (editor->skinButton.getBounds(), juce::Rectangle<int> (951, 16, 26, 26));
    const auto font = LookAndFeel::heading (24.0f);
    const int t = (int) (font.getStringWidthFloat ("ZELVO") + 0.45f * font.getHeight() + font.getStringWidthFloat ("MORDAVEL"));
    EXPECT_EQ (editor->prevButton.getBounds(), juce::Rectangle<int> (t + 38, 16, 24, 26));
    EXPECT_EQ (editor->presetButton.getBounds(), juce::Rectangle<int> (t + 88, 14, 200, 30));
    EXPECT_EQ (editor->seqButton.getBounds().getX(), t + 88 + 200 + 2 + 24 + 8 + 46 + 6 + 54 + 4);
}

TEST_F (EditorFixture, VaivenPadModeSwapsItsControls)
{
    using namespace param;
    EXPECT_TRUE (editor->control (vaivenPos)->isVisible());
    EXPECT_FALSE (editor->control (vaivenPadX)->isVisible());
    EXPECT_EQ (editor->vaiven.getBounds(), juce::Rectangle<int> (650, 546, 312, 52));

    proc.params[vaivenPad]->setValueNotifyingHost (1.0f);
    editor->timerCallback();

    EXPECT_TRUE (editor->shownPad);
    EXPECT_FALSE (editor->control (vaivenPos)->isVisible());
    EXPECT_FALSE (editor->control (vaivenRoute)->isVisible());
    EXPECT_TRUE (editor->control (vaivenPadX)->isVisible());
    EXPECT_EQ (boundsOf (editor->control (vaivenPadX)), juce::Rectangle<int> (650, 678, 132, 18));
    EXPECT_EQ (boundsOf (editor->control (vaivenPadY)), juce::Rectangle<int> (784, 544, 18, 132));
    EXPECT_EQ (boundsOf (editor->control (vaivenTideShape)), juce::Rectangle<int> (888, 658, 74, 22));
    EXPECT_EQ (editor->vaiven.getBounds(), juce::Rectangle<int> (650, 544, 312, 132));

    // Brought above the strip they overlap, in this order.
    const auto& kids = editor->content.getChildren();
    const auto at = [&kids] (juce::Component* c) { return kids.indexOf (c); };
    EXPECT_EQ (at (editor->control (vaivenTideShape)), kids.size() - 1);
    EXPECT_LT (at (editor->control (vaivenPadX)), at (editor->control (vaivenPadY)));
}

TEST (EditorWrapper, TempoKnobAndClockNoteFollowTheProcessorsOwnWrapper)
{
    using W = juce::AudioProcessor::WrapperType;
    // The process-wide kind is set to the opposite each time: only the processor's own counts.
    const struct { W processor, process; bool own; } cases[] {
        { W::wrapperType_Standalone, W::wrapperType_VST3, true },
        { W::wrapperType_VST3, W::wrapperType_Standalone, false },
        { W::wrapperType_LV2, W::wrapperType_Standalone, false },
        { W::wrapperType_Undefined, W::wrapperType_Standalone, false },
    };
    const auto was = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (c.processor);
        ZelvoMordavelProcessor p;
        juce::AudioProcessor::setTypeOfNextNewPlugin (W::wrapperType_Undefined);
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = c.process;
        ASSERT_EQ (p.wrapperType, c.processor);

        ZelvoMordavelEditor e (p);
        e.setSize (1000, 864);
        const auto* t = e.control (param::tempo);
        EXPECT_EQ (t->isEnabled(), c.own) << (int) c.processor;

        // Where "THE APP'S OWN CLOCK" stands: lettering in the standalone only.
        juce::Image image (juce::Image::ARGB, 1000, 864, true);
        {
            juce::Graphics g (image);
            e.paintEntireComponent (g, true);
        }
        const auto note = image.getClippedImage ({ t->getRight() + 8, t->getY() + 12, 120, 12 });
        const auto& pal = getPalette (Skin (currentSkin()));
        int lettered = 0;
        for (int y = 0; y < note.getHeight(); ++y)
            for (int x = 0; x < note.getWidth(); ++x)
                lettered += note.getPixelAt (x, y).getBrightness() > pal.panel.getBrightness() + 0.15f;
        if (c.own)
            EXPECT_GT (lettered, 20);
        else
            EXPECT_EQ (lettered, 0) << (int) c.processor;
    }
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = was;
}

TEST_F (EditorFixture, SettingsGiveTheSizeAndSkin)
{
    editor.reset();
    const struct { const char* scale; int width; } cases[] {
        { "1.5", 1500 }, { "0.2", 700 }, { "9", 1750 }, { "nan", 1000 }, { "inf", 1000 }, { "", 700 },
    };
    for (const auto& c : cases)
    {
        {
            juce::PropertiesFile settings (ZelvoMordavelEditor::settingsOptions());
            settings.setValue ("scale", c.scale);
            settings.setValue ("skin", 0);
            settings.saveIfNeeded();
        }
        ZelvoMordavelEditor e (proc);
        EXPECT_EQ (e.getWidth(), c.width) << c.scale;
        EXPECT_EQ (e.getHeight(), juce::roundToInt (c.width * 0.864)) << c.scale;
        EXPECT_EQ (currentSkin(), (int) Skin::zelvo);
    }
    ZelvoMordavelEditor::settingsOptions().getDefaultFile().deleteFile();
    currentSkin() = (int) Skin::space;
}

// The settings file is the user's to break: a text the strict parser refuses,
// or one holding a value it refuses, never reaches JUCE's own (which hangs on
// some), is kept beside it as a copy, and the window opens with the defaults;
// values out of range are clamped.
TEST_F (EditorFixture, BrokenSettingsAreKeptAsideAndNeverHang)
{
    editor.reset();
    const auto file = ZelvoMordavelEditor::settingsOptions().getDefaultFile();
    const auto folder = file.getParentDirectory();
    const char* const broken[] {
        "<PROPERTIES>*<1/<?\?>>", // JUCE's parser goes round this for ever
        "<!DOCTYPE PROPERTIES [<!ENTITY a \"aaaaaaaa\">]>\n<PROPERTIES><VALUE name=\"skin\" val=\"&a;\"/></PROPERTIES>",
        "\x01\x02PROP\xff\xfe",
        // A value JUCE's parser would go round for ever on saving.
        "<PROPERTIES><VALUE name=\"kept\" val=\"&lt;PROPERTIES&gt;*&lt;1/&lt;?\?&gt;&gt;\"/></PROPERTIES>",
    };
    for (const auto* text : broken)
    {
        SCOPED_TRACE (text);
        folder.deleteRecursively();
        folder.createDirectory();
        const juce::MemoryBlock bytes (text, std::strlen (text));
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        currentSkin() = (int) Skin::zelvo;
        {
            ZelvoMordavelEditor e (proc);
            EXPECT_EQ (e.getWidth(), 1000);
            EXPECT_EQ (currentSkin(), (int) Skin::space) << "the default skin";
            e.toggleRandomDock();
            e.toggleRandomDock(); // saves the dock's state: a valid file again
        }
        const auto kept = folder.findChildFiles (juce::File::findFiles, false, "*.bak");
        ASSERT_EQ (kept.size(), 1);
        juce::MemoryBlock keptBytes;
        kept[0].loadFileAsData (keptBytes);
        EXPECT_TRUE (keptBytes == bytes);
        juce::PropertiesFile settings (ZelvoMordavelEditor::settingsOptions());
        EXPECT_EQ (settings.getValue ("random"), "60|STEPS|0");
    }

    // Values no menu writes.
    folder.deleteRecursively();
    {
        juce::PropertiesFile settings (ZelvoMordavelEditor::settingsOptions());
        settings.setValue ("skin", "-2147483648");
        settings.setValue ("animaRate", "99999999999");
        settings.setValue ("scale", "1e400");
        settings.setValue ("random", "999999999999|STEPS|999999999999");
        settings.saveIfNeeded();
    }
    {
        ZelvoMordavelEditor e (proc);
        EXPECT_EQ (e.getWidth(), 1000);
        EXPECT_GE (e.animaRate, 0);
        EXPECT_LE (e.animaRate, 2);
        e.toggleRandomDock();
        ASSERT_NE (e.randomDock, nullptr);
        EXPECT_EQ (e.randomDock->getState(), "100|STEPS|0");
    }
    folder.deleteRecursively();
    currentSkin() = (int) Skin::space;
}

TEST_F (EditorFixture, SettingsFilesFollowXdgConfigHome)
{
    const auto was = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto elsewhere = juce::File ("~/elsewhere/conf").getFullPathName();
    // What the variable holds, and the folder both settings files go into.
    const struct { std::optional<juce::String> xdg; juce::String folder; } cases[] {
        { std::nullopt, "~/.config" },
        { juce::String(), "~/.config" },
        { elsewhere, elsewhere },
        { elsewhere + "/", elsewhere },
        { "relative/conf", "~/.config" }, // only an absolute path counts
        { "~/tilde", "~/.config" },
    };
    for (const auto& c : cases)
    {
        if (c.xdg.has_value())
            ::setenv ("XDG_CONFIG_HOME", c.xdg->toRawUTF8(), 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");
        const juce::File folder (c.folder);
        EXPECT_EQ (ZelvoMordavelEditor::settingsOptions().getDefaultFile(),
                   folder.getChildFile ("Halvenor/ZELVO MORDAVEL.settings")) << c.xdg.value_or ("(unset)");
        EXPECT_EQ (ZelvoMordavelEditor::standaloneSettingsOptions().getDefaultFile(),
                   folder.getChildFile ("ZELVO MORDAVEL.settings")) << c.xdg.value_or ("(unset)");
    }

    // The window reads and writes its settings there.
    const juce::File usual ("~/.config/Halvenor/ZELVO MORDAVEL.settings");
    usual.deleteFile();
    ::setenv ("XDG_CONFIG_HOME", elsewhere.toRawUTF8(), 1);
    editor.reset();
    editor = std::make_unique<ZelvoMordavelEditor> (proc);
    editor->applySize (0.85f);
    const auto written = juce::File (elsewhere).getChildFile ("Halvenor/ZELVO MORDAVEL.settings");
    EXPECT_TRUE (written.existsAsFile());
    editor.reset();
    EXPECT_FALSE (usual.exists());
    editor = std::make_unique<ZelvoMordavelEditor> (proc);
    EXPECT_EQ (editor->getWidth(), 850);
    editor.reset();
    written.deleteFile();

    ::setenv ("XDG_CONFIG_HOME", was.toRawUTF8(), 1);
}

// The application's settings file: JUCE's standalone window parses its device
// set-up with JUCE's own parser and sizes the saved state by the number in
// front of it. A set-up that parser goes round for ever, or a size that makes
// it write through a failed allocation, keeps the file aside as a copy, and
// the window then reads settings that start afresh.
TEST (StandaloneSettings, WhatJuceWouldReadUnsafelyIsKeptAside)
{
    const auto file = ZelvoMordavelEditor::standaloneSettingsOptions().getDefaultFile();
    const auto folder = file.getParentDirectory();
    ASSERT_TRUE (folder.createDirectory());
    const auto keptCopies = [&] { return folder.findChildFiles (juce::File::findFiles, false, file.getFileName() + ".bak*"); };

    const juce::String deviceSetup ("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Card\"/>");
    const struct { const char* what; juce::String setup, state; bool keptAside; } cases[] {
        { "what the window writes", deviceSetup, "3.AAAA", false },
        { "nothing", {}, {}, false },
        { "a set-up that is no XML", "ALSA", "3.AAAA", false },
        { "a state without a size", deviceSetup, "AAAA", false },
        { "a set-up that JUCE's parser goes round for ever", "<PROPERTIES>*<1/<?\?>>", "3.AAAA", true },
        { "a set-up with a declaration", "<!DOCTYPE a [<!ENTITY b \"c\">]><DEVICESETUP/>", {}, true },
        { "a negative size", deviceSetup, "-1.AAAA", true },
        { "a size past an int", deviceSetup, "99999999999.AAAA", true },
        { "a size no state has", deviceSetup, "2000000000.AAAA", true },
        { "a size with a sign", deviceSetup, "+3.AAAA", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        file.deleteFile();
        for (const auto& copy : keptCopies())
            copy.deleteFile();

        // Written as text: a juce::PropertiesFile would parse the set-up to save it.
        juce::XmlElement written ("PROPERTIES");
        const auto value = [&written] (const char* name, const juce::String& text) {
            auto* e = written.createNewChildElement ("VALUE");
            e->setAttribute ("name", name);
            e->setAttribute ("val", text);
        };
        value ("audioSetup", c.setup);
        value ("filterState", c.state);
        value ("windowX", "40");
        ASSERT_TRUE (written.writeTo (file));
        juce::MemoryBlock before;
        ASSERT_TRUE (file.loadFileAsData (before));

        const auto settings = ZelvoMordavelEditor::openStandaloneSettings();
        ASSERT_NE (settings, nullptr);
        const auto copies = keptCopies();
        if (c.keptAside)
        {
            ASSERT_EQ (copies.size(), 1);
            juce::MemoryBlock kept;
            copies[0].loadFileAsData (kept);
            EXPECT_TRUE (kept == before) << "the user's file, byte for byte";
            ASSERT_FALSE (settings->containsKey ("audioSetup"));
            ASSERT_FALSE (settings->containsKey ("filterState"));
            EXPECT_FALSE (settings->containsKey ("windowX"));
            EXPECT_EQ (settings->getFile(), file) << "saved afresh where it was";
        }
        else
        {
            EXPECT_TRUE (copies.isEmpty());
            ASSERT_EQ (settings->getValue ("audioSetup"), c.setup);
            ASSERT_EQ (settings->getValue ("filterState"), c.state);
            EXPECT_EQ (settings->getIntValue ("windowX"), 40);
        }

        // What the window then does with them, and its save on quitting.
        const auto setup = settings->getXmlValue ("audioSetup");
        EXPECT_EQ (setup != nullptr, ! c.keptAside && c.setup.startsWith ("<DEVICESETUP"));
        juce::MemoryBlock state;
        if (state.fromBase64Encoding (settings->getValue ("filterState")))
        {
            EXPECT_EQ (state.getSize(), 3u);
        }
        settings->setValue ("shouldMuteInput", true);
        EXPECT_TRUE (settings->saveIfNeeded());
    }
    file.deleteFile();
    for (const auto& copy : keptCopies())
        copy.deleteFile();
}

TEST_F (EditorFixture, PaintsPanelsTitlesAndTheFreezeFrame)
{
    for (const auto skin : { Skin::space, Skin::zelvo })
    {
        currentSkin() = (int) skin;
        editor->lnf.applyColours();
        editor->setSize (1000, 864);
        const auto& pal = getPalette (skin);
        auto image = snapshot();

        // Inside a panel, away from its controls: the panel fill over the background.
        const auto panelPixel = image.getPixelAt (605, 700); // THE MIXER, right of OUT
        EXPECT_NEAR (panelPixel.getRed(), pal.panel.getRed(), 6);
        EXPECT_NEAR (panelPixel.getBlue(), pal.panel.getBlue(), 6);

        // Between the panels: the background gradient, lighter at the top than the bottom.
        EXPECT_GT (image.getPixelAt (630, 100).getBrightness(), image.getPixelAt (630, 860).getBrightness());

        // The freeze frame appears round FRENO while it holds.
        const auto frame = editor->control (param::freno)->getBounds().expanded (3);
        const auto before = image.getPixelAt (frame.getX() + 20, frame.getY());
        editor->snapshot.freeze = 1.0f;
        image = snapshot();
        const auto after = image.getPixelAt (frame.getX() + 20, frame.getY());
        EXPECT_GT (after.getBrightness(), before.getBrightness() + 0.05f);
        editor->snapshot.freeze = 0.0f;
    }
    currentSkin() = (int) Skin::space;
}

TEST_F (EditorFixture, StatusSinkWorksWhileTheEditorLivesAndIsRemovedWithIt)
{
    ASSERT_TRUE (proc.onStatus);
    proc.onStatus ("MIDI  |  TIDE ON");
    EXPECT_EQ (editor->statusText, "MIDI  |  TIDE ON");

    auto sink = editor->statusSink();
    sink ("FROM A WIDGET");
    EXPECT_EQ (editor->statusText, "FROM A WIDGET");

    editor.reset();
    EXPECT_FALSE (proc.onStatus);
    sink ("TOO LATE"); // a sink kept past the window does nothing
}

TEST (EditorFit, LargestScaleThatFitsTheUserArea)
{
    const juce::BorderSize<int> standalone { 57, 1, 1, 1 }; // title and notification bars, border
    const struct { double chosen; juce::Rectangle<int> area; juce::BorderSize<int> frame; double fitted; } cases[] {
        { 1.75, { 0, 0, 1920, 1200 }, standalone, 1142.0 / 864.0 }, // the height decides
        { 1.75, { 0, 0, 1920, 1200 }, {}, 1200.0 / 864.0 },
        { 1.0, { 0, 0, 1920, 1200 }, standalone, 1.0 },             // fits: as chosen
        { 1.75, { 0, 0, 2560, 1600 }, {}, 1.75 },
        { 1.75, { 1920, 40, 1200, 1880 }, {}, 1.2 },                // a portrait display: the width decides
        { 1.5, { 0, 0, 1280, 800 }, {}, 800.0 / 864.0 },
        { 1.0, { 0, 0, 800, 600 }, standalone, 0.7 },               // never below 70 %
        { 1.3, {}, standalone, 1.3 },                               // no display known
    };
    for (const auto& c : cases)
    {
        const auto s = ZelvoMordavelEditor::fittedScale (c.chosen, c.area, c.frame);
        EXPECT_NEAR (s, c.fitted, 1e-9) << c.chosen << " " << c.area.toString();
        if (c.fitted > 0.7 && ! c.area.isEmpty())
        {
            EXPECT_LE (juce::roundToInt (1000 * s) + c.frame.getLeftAndRight(), c.area.getWidth());
            EXPECT_LE (juce::roundToInt (864 * s) + c.frame.getTopAndBottom(), c.area.getHeight());
        }
    }
}

namespace
{
    /** A window's frame round the editor that follows its size, as the
        standalone's window does: a border of 1 and bars of 56 above (its
        title bar and the muted-input bar). */
    struct FakeWindow : juce::Component
    {
        int bars = 56;
        void childBoundsChanged (juce::Component* child) override
        {
            if (child != nullptr)
                setSize (child->getWidth() + 2, child->getHeight() + bars + 2);
        }
        void childrenChanged() override
        {
            if (auto* child = getChildComponent (0))
                childBoundsChanged (child);
        }
    };

    /** Replaces the display seam for one test. */
    struct FakeDisplay
    {
        explicit FakeDisplay (juce::Rectangle<int> area) : was (ZelvoMordavelEditor::displayUserArea())
        {
            ZelvoMordavelEditor::displayUserArea() = [area] (juce::Rectangle<int>) { return area; };
        }
        ~FakeDisplay() { ZelvoMordavelEditor::displayUserArea() = was; }
        std::function<juce::Rectangle<int> (juce::Rectangle<int>)> was;
    };

    juce::String tickedSize (const ZelvoMordavelEditor& e)
    {
        juce::String ticked;
        const auto menu = e.makeViewMenu();
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().isTicked && it.getItem().text.endsWith (" %"))
                ticked << it.getItem().text << ";";
        return ticked;
    }
} // namespace

TEST_F (EditorFixture, SizeTooLargeForTheDisplayIsReducedAndTheChoiceKept)
{
    const FakeDisplay display ({ 0, 0, 1920, 1200 });
    const auto file = ZelvoMordavelEditor::settingsOptions().getDefaultFile();
    editor.reset();

    // A stored 175 %: the window opens at the largest size that fits.
    {
        juce::PropertiesFile settings (ZelvoMordavelEditor::settingsOptions());
        settings.setValue ("scale", 1.75);
        settings.saveIfNeeded();
    }
    editor = std::make_unique<ZelvoMordavelEditor> (proc);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1389, 1200));
    EXPECT_EQ (tickedSize (*editor), "175 %;");
    EXPECT_FLOAT_EQ (editor->content.getTransform().mat00, 1.389f);

    // Chosen sizes: the menu and the settings keep the choice, the window what fits.
    const struct { int item; double scale; int width; } choices[] {
        { 15, 1.5, 1389 }, { 16, 1.75, 1389 }, { 14, 1.3, 1300 }, { 12, 1.0, 1000 }, { 10, 0.7, 700 },
    };
    for (const auto& c : choices)
    {
        editor->applyViewMenu (c.item);
        EXPECT_EQ (editor->getWidth(), c.width) << c.scale;
        EXPECT_EQ (editor->getHeight(), juce::roundToInt (c.width * 0.864)) << c.scale;
        EXPECT_EQ (tickedSize (*editor), juce::String (juce::roundToInt (c.scale * 100)) + " %;") << c.scale;
        juce::PropertiesFile settings (ZelvoMordavelEditor::settingsOptions());
        EXPECT_NEAR (settings.getDoubleValue ("scale"), c.scale, 1e-6);
    }

    // In a window, its frame counts too; a size dragged by hand stays while it fits.
    editor->applyViewMenu (16);
    FakeWindow window;
    window.addAndMakeVisible (*editor);
    editor->setTopLeftPosition (1, 57);
    JuceEnvironment::pump (50);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (1, 57, 1322, 1142));
    EXPECT_EQ (window.getHeight(), 1200);
    EXPECT_EQ (tickedSize (*editor), "175 %;");

    window.removeChildComponent (editor.get());
    editor->setSize (1100, 950);
    window.addAndMakeVisible (*editor);
    JuceEnvironment::pump (50);
    EXPECT_EQ (editor->getWidth(), 1100);
    EXPECT_EQ (tickedSize (*editor), "");

    window.removeChildComponent (editor.get());
    editor->setSize (1500, 1296);
    window.addAndMakeVisible (*editor);
    JuceEnvironment::pump (50);
    EXPECT_EQ (editor->getWidth(), 1322) << "a dragged size that does not fit is reduced";
    window.removeChildComponent (editor.get());

    editor.reset();
    file.deleteFile();
}

TEST_F (EditorFixture, AFittedSizeFollowsTheWindowsBarsComingAndGoing)
{
    // 100 % does not fit this display: the editor takes what the window's
    // frame leaves, and takes the room back once the muted-input bar goes.
    const FakeDisplay display ({ 0, 0, 1280, 800 });
    FakeWindow window;
    window.addAndMakeVisible (*editor);
    editor->setTopLeftPosition (1, 57);
    JuceEnvironment::pump (50);
    const int withBar = juce::roundToInt (1000.0 * 742 / 864);
    EXPECT_EQ (editor->getWidth(), withBar);
    EXPECT_EQ (window.getHeight(), 800);

    const auto setBars = [&] (int bars) {
        window.bars = bars;
        editor->setTopLeftPosition (1, bars + 1);
        window.childBoundsChanged (editor.get());
        JuceEnvironment::pump (50);
    };
    setBars (26);
    EXPECT_EQ (editor->getWidth(), juce::roundToInt (1000.0 * 772 / 864)) << "the bar went";
    EXPECT_EQ (window.getHeight(), 800);
    setBars (56);
    EXPECT_EQ (editor->getWidth(), withBar) << "the bar came back";
    EXPECT_EQ (window.getHeight(), 800);

    // A size dragged by hand stays when a bar goes.
    editor->setSize (800, 691);
    JuceEnvironment::pump (50);
    setBars (26);
    EXPECT_EQ (editor->getWidth(), 800);
    window.removeChildComponent (editor.get());
}

// A host makes an editor each time its window opens and destroys it when it
// closes, its message loop running on between: a session may do that a
// thousand times, so a cycle may leave nothing behind but what the first
// ones cached.
TEST (EditorLifetime, OpeningAndClosingKeepsNothing)
{
    ZelvoMordavelProcessor proc;
    const auto openAndClose = [&proc] {
        {
            ZelvoMordavelEditor editor (proc);
            editor.toggleRandomDock();
            editor.toggleResetPanel();
            editor.toggleResetPanel();
            JuceEnvironment::pump (40); // a tick of its timer while it shows
        }
        JuceEnvironment::deliverPending();
    };

    for (int i = 0; i < 4; ++i)
        openAndClose();

    constexpr long cycles = 40;
    const auto before = liveHeapBytes();
    for (long i = 0; i < cycles; ++i)
        openAndClose();
    const auto perCycle = (liveHeapBytes() - before) / cycles;

    // Undelivered, what one editor posts holds about 12 KB.
    EXPECT_LT (perCycle, 1024) << "bytes kept per open and close";
}
