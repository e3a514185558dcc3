// The MIDI links menu, the view menu (skins, sizes, animation, deciphering,
// font licences) and VAIVÉN's KEEP.

#include "ZelvoMordavelEditor.h"

#include "Ferry.h"
#include "Sounding.h"

#include <BinaryData.h>

using namespace zelvo::mordavel;
using zelvo::mordavel::ui::HistoryNames;

namespace
{
    // Longer link lists are cut here and the rest is counted in one line: 50 links give 48 lines
    // and "... and 2 more".
    constexpr int kMaxLinkLines = 48;
    // The position in this list is also the menu id less 10, so 1.0 has id 12. applySize clamps to
    // 0.7 and 1.75, the two ends of the list; a size beyond them needs that clamp widened as well.
    constexpr float kSizes[] { 0.7f, 0.85f, 1.0f, 1.15f, 1.3f, 1.5f, 1.75f };
    // The position is the animation rate itself. Rate 2, STILL, is treated apart by setAnimaRate
    // and by the DESCIFRE line of the view menu.
    constexpr const char* kRates[] { "30 FPS", "15 FPS", "STILL  (A FRAME PER CHANGE: BIG SESSIONS, OLD MACS)" };
} // namespace

// One function object shared by every editor in the process, handed out by reference so that other
// code can assign it. It starts empty, and while it is empty the menu shows the PORTS line as
// plain information.
std::function<void()>& ZelvoMordavelEditor::devicePorts()
{
    static std::function<void()> open;
    return open;
}

//==============================================================================
juce::PopupMenu ZelvoMordavelEditor::makeMidiLinksMenu() const
{
    const auto& map = *proc.midiMap;
    // A copy of the list, so the lines, the "more" count and the enabled state of the forget item
    // below agree with one another.
    const auto links = map.getLinks();

    juce::PopupMenu menu;
    menu.addSectionHeader ("Right-click any knob, switch or fader > MIDI LEARN");
    // Lines that only inform have id -1 and are disabled, so they cannot be picked and need no
    // branch in applyMidiLinksMenu.
    for (size_t k = 0; k < links.size() && k < (size_t) kMaxLinkLines; ++k)
        menu.addItem (-1, "CC " + juce::String (links[k].cc) + "  ch " + juce::String (links[k].channel) + "   >   "
                              + proc.describeMidiTarget (links[k].target), false, false);
    if (links.size() > (size_t) kMaxLinkLines)
        menu.addItem (-1, "... and " + juce::String ((int) links.size() - kMaxLinkLines) + " more", false, false);
    if (links.empty())
        menu.addItem (-1, "Nothing learned yet", false, false);

    menu.addSeparator();
    menu.addItem (-1, "PROGRAM CHANGE picks a factory preset", false, false);
    if (map.isLearning())
        menu.addItem (2, "CANCEL MIDI LEARN");
    menu.addItem (1, "Forget all MIDI learn", ! links.empty());

    menu.addSeparator();
    menu.addSectionHeader ("MIDI SETTINGS  (kept with the project)");
    // Channel 0 stands for OMNI. The submenu ids are 1000 plus the channel, and applyMidiLinksMenu
    // takes the 1000 off again: id 1005 is channel 5.
    const int channel = proc.midiChannel.load();
    juce::PopupMenu channels;
    channels.addItem (1000, "OMNI  (every channel)", true, channel == 0);
    for (int c = 1; c <= 16; ++c)
        channels.addItem (1000 + c, "CHANNEL " + juce::String (c), true, channel == c);
    menu.addSubMenu ("LISTENS ON:  " + (channel == 0 ? juce::String ("OMNI") : juce::String (channel)), channels);
    menu.addItem (1020, "PROGRAM CHANGE PICKS PRESETS", true, proc.programChange.load());
    if (devicePorts())
        menu.addItem (1041, "PORTS ...  (the standalone's audio and MIDI devices)");
    else
        menu.addItem (1063, "PORTS: the host's (in a DAW or BRUMELA, the host routes MIDI)", false, false);
    return menu;
}

// Carries out the id chosen in makeMidiLinksMenu, so the numbers in the two methods have to change
// together. An id that fits no branch does nothing, which covers the 0 that JUCE sends when the
// menu is dismissed.
void ZelvoMordavelEditor::applyMidiLinksMenu (int id)
{
    // Reads both settings back from the processor, so it has to be called after the change for the
    // status line to show the new state.
    const auto settingsStatus = [this] {
        const int channel = proc.midiChannel.load();
        say ("MIDI  |  CHANNEL " + (channel == 0 ? juce::String ("OMNI") : juce::String (channel)) + "  |  PROGRAM CHANGE "
             + (proc.programChange.load() ? "ON" : "OFF"));
    };

    if (id == 1)
    {
        // The result only chooses the wording: the links are reported as forgotten in both cases,
        // and a failed write of the map file is added to the message.
        const bool saved = proc.midiMap->forgetAll();
        say (saved ? "MIDI LEARN  |  ALL LINKS FORGOTTEN"
                   : "MIDI LEARN  |  ALL LINKS FORGOTTEN  |  NOT SAVED: MIDI MAP.XML CANNOT BE WRITTEN");
    }
    else if (id == 2)
    {
        ui::cancelMidiLearn (proc, statusSink());
    }
    else if (id >= 1000 && id <= 1016)
    {
        proc.midiChannel.exchange (id - 1000);
        settingsStatus();
    }
    else if (id == 1020)
    {
        proc.programChange.exchange (! proc.programChange.load());
        settingsStatus();
    }
    else if (id == 1041 && devicePorts())
    {
        // The first pair of brackets fetches the shared function and the second runs it. The
        // condition above has made sure it is not empty, as calling an empty std::function throws.
        devicePorts()();
        say ("MIDI  |  PORTS");
    }
}

void ZelvoMordavelEditor::showMidiLinks()
{
    makeMidiLinksMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&midiKey),
                                       [safe = juce::Component::SafePointer<ZelvoMordavelEditor> (this)] (int id) {
                                           // The menu is open while the program runs on, and the
                                           // editor can be closed meanwhile. The safe pointer is
                                           // then null and the choice is dropped.
                                           if (safe != nullptr)
                                               safe->applyMidiLinksMenu (id);
                                       });
}

//==============================================================================
juce::PopupMenu ZelvoMordavelEditor::makeViewMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("SKIN");
    // The ids are 1 and 2 whatever the numbers of the Skin values, and applyViewMenu maps them
    // back by hand.
    menu.addItem (1, "NOCHE", true, currentSkin() == (int) Skin::space);
    menu.addItem (2, "ZELVO", true, currentSkin() == (int) Skin::zelvo);

    menu.addSectionHeader ("SIZE  (or drag the bottom-right corner)");
    // A window made smaller to fit its display still shows the size chosen.
    const float scale = getWidth() == fittedWidth ? (float) chosenScale : (float) getWidth() / (float) designWidth;
    // The tolerance allows for a window width rounded to whole pixels. The sizes lie at least 0.15
    // apart, so no more than one is ticked: a window at 101 % ticks 100 %, and one dragged to 107
    // % ticks none.
    for (int k = 0; k < (int) std::size (kSizes); ++k)
        menu.addItem (10 + k, juce::String (juce::roundToInt (kSizes[k] * 100.0f)) + " %", true, std::abs (scale - kSizes[k]) < 0.02f);

    menu.addSectionHeader (juce::String::fromUTF8 ("\xc3\x81NIMA  (THE DRAWING)"));
    for (int r = 0; r < 3; ++r)
        menu.addItem (40 + r, kRates[r], true, animaRate == r);
    // With STILL chosen the line is greyed out and unticked. The stored choice is not changed by
    // that and counts again at the next moving rate.
    menu.addItem (43, "DESCIFRE  (NAMES DECIPHER AS THEY ARRIVE)", animaRate != 2, zelvo::descifre::enabled() && animaRate != 2);

    menu.addSectionHeader ("LICENCE");
    menu.addItem (50, "FONT LICENCES...");
    return menu;
}

void ZelvoMordavelEditor::applyViewMenu (int id)
{
    if (id == 1 || id == 2)
    {
        applySkin (id == 1 ? Skin::space : Skin::zelvo);
    }
    else if (id >= 10 && id < 10 + (int) std::size (kSizes))
    {
        applySize (kSizes[id - 10]);
    }
    else if (id >= 40 && id <= 42)
    {
        setAnimaRate (id - 40);
        // Saves the member and not the id, so the value written is the one setAnimaRate has
        // clamped.
        settings->setValue ("animaRate", animaRate);
        settings->saveIfNeeded();
        wheel.repaint();
    }
    else if (id == 43)
    {
        // enabled() hands out a reference, so this flips the live switch. The saved copy is what
        // setAnimaRate reads when a moving rate is chosen again.
        zelvo::descifre::enabled() = ! zelvo::descifre::enabled();
        settings->setValue ("descifre", zelvo::descifre::enabled());
        settings->saveIfNeeded();
    }
    else if (id == 50)
    {
        showFontLicences();
    }
}

void ZelvoMordavelEditor::showViewMenu()
{
    makeViewMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&skinButton),
                                  [safe = juce::Component::SafePointer<ZelvoMordavelEditor> (this)] (int id) {
                                      if (safe != nullptr && id > 0)
                                          safe->applyViewMenu (id);
                                  });
}

// Applies a rate without saving it; applyViewMenu does the saving. The "descifre" setting is only
// read here, so going to STILL and back to 30 FPS brings the earlier choice back.
void ZelvoMordavelEditor::setAnimaRate (int rate)
{
    animaRate = juce::jlimit (0, 2, rate);
    // STILL draws a frame per change only: nothing deciphers then.
    zelvo::descifre::enabled() = animaRate != 2 && settings->getBoolValue ("descifre", true);
    wheel.anima.animaRate = animaRate;
}

void ZelvoMordavelEditor::applySkin (Skin skin)
{
    // The skin is switched before the colours, the pad and the layout are redone, so that they
    // follow the new one.
    currentSkin() = (int) skin;
    lnf.applyColours();
    reopenPad();
    layoutContent();
    // The file holds 1 for Skin::space and 0 for the other skin. This is a coding of its own,
    // separate from the menu ids and not taken from the enum's numbers.
    settings->setValue ("skin", skin == Skin::space ? 1 : 0);
    settings->saveIfNeeded();

    // Every control draws with the new palette at once.
    std::function<void (juce::Component&)> repaintAll = [&repaintAll] (juce::Component& c) {
        // The function calls itself for the children. It captures itself by reference, which holds
        // because it is used only inside this method and is not stored.
        c.repaint();
        for (auto* child : c.getChildren())
            repaintAll (*child);
    };
    repaintAll (content);
    repaint();
}

// Takes a scale from the menu list or elsewhere. A value of 2.0 is kept as 1.75, and one that is
// not finite becomes 1.0, since a NaN would pass through the clamp.
void ZelvoMordavelEditor::applySize (float scale)
{
    // The settings keep the size chosen; the window takes what fits.
    chosenScale = juce::jlimit (0.7, 1.75, std::isfinite (scale) ? (double) scale : 1.0);
    // Runs after chosenScale is set, and the setting below stores chosenScale itself, so a small
    // display does not overwrite the user's choice.
    fitToDisplay();
    settings->setValue ("scale", chosenScale);
    settings->saveIfNeeded();
}

// Joins the embedded licence texts under their headings, with a line of 40 dashes between them.
// The byte counts are passed along, so the reading stops at the end of each resource.
juce::String ZelvoMordavelEditor::fontLicenceText()
{
    const auto text = [] (const char* data, int size) { return juce::String::fromUTF8 (data, size); };
    const juce::String gap ("\n\n"), rule = gap + juce::String::repeatedString ("-", 40) + gap;
    return "SAIRA CONDENSED (the lettering): SIL Open Font License 1.1" + gap
           + text (BinaryData::SairaCondensedOFL_txt, BinaryData::SairaCondensedOFL_txtSize) + rule
           + "SYNCOPATE (the name, NOCHE skin): Apache License 2.0" + gap
           + text (BinaryData::SyncopateApache2_0_txt, BinaryData::SyncopateApache2_0_txtSize) + rule
           + "DESCIFRE KANA (a Noto Sans JP subset, the deciphering names): SIL Open Font License 1.1" + gap
           + text (BinaryData::ZelvoDescifreKanaOFL_txt, BinaryData::ZelvoDescifreKanaOFL_txtSize);
}

void ZelvoMordavelEditor::showFontLicences()
{
    auto editorBox = std::make_unique<juce::TextEditor>();
    editorBox->setMultiLine (true, true);
    editorBox->setReadOnly (true);
    editorBox->setScrollbarsShown (true);
    editorBox->setText (fontLicenceText(), false);
    editorBox->setSize (560, 420);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = juce::String::fromUTF8 ("ZELVO MORDAVEL  |  FONT LICENCES");
    options.dialogBackgroundColour = juce::Colour (0xffd3d3d3);
    // Ownership goes from the unique_ptr to the options, and launchAsync passes it on to the
    // window, which deletes the text box when it closes.
    options.content.setOwned (editorBox.release());
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    options.useBottomRightCornerResizer = false;
    options.launchAsync();
}

//==============================================================================
std::optional<ValueArray> ZelvoMordavelEditor::keepBlend() const
{
    using namespace param;
    // Switches are stored as floats, with 0.5 and above meaning on. With VAIVÉN off there is no
    // blend, and the empty result makes keep() stop with a message.
    if (proc.rawValues[vaivenOn]->load() < 0.5f)
        return std::nullopt;

    // Slot 0 holds the knobs as they stand, and the later slots hold the stored shores, all as 0
    // to 1. A slot without a shore copies slot 0, so moving towards it changes nothing.
    const auto shores = proc.getShores();
    std::array<std::array<float, kNumParams>, zelvo::vaiven::kNumSlots> s {};
    for (int i = 0; i < kNumParams; ++i)
        s[0][(size_t) i] = proc.params[(size_t) i]->getValue();
    for (int k = 1; k < zelvo::vaiven::kNumSlots; ++k)
        for (int i = 0; i < kNumParams; ++i)
            s[(size_t) k][(size_t) i] = shores[(size_t) k].has_value()
                                            ? proc.params[(size_t) i]->convertTo0to1 (shores[(size_t) k]->values[(size_t) i])
                                            : s[0][(size_t) i];

    // Written with comparisons so that a NaN fails the first one and comes out as 0, which keeps
    // the floor and the indices below in range.
    const auto clamp01 = [] (float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    std::array<float, kNumParams> r {};
    // Each parameter's kind decides how it travels: continuous ones are mixed, discrete ones are
    // taken whole from one slot, and the rest keep the knob's value from slot 0.
    const auto& kinds = proc.ferry.kinds;

    if (proc.rawValues[vaivenPad]->load() >= 0.5f)
    {
        // Without audio, where the strip shows the ferry: it is sent there.
        const auto point = ui::soundingPadPoint (proc, juce::Time::getMillisecondCounter());
        const float x = clamp01 (point[0]), y = clamp01 (point[1]);
        // The weights belong to the four corners, slot 0 at (0, 0), 1 at (1, 0), 2 at (0, 1) and 3
        // at (1, 1), and add up to 1. With x = 0.25 and y = 0.5 they are 0.375, 0.125, 0.375 and
        // 0.125. The dominant slot is then 0, because a tie stays with the lower number.
        const float w[4] { (1.0f - x) * (1.0f - y), x * (1.0f - y), (1.0f - x) * y, x * y };
        int dominant = 0;
        for (int c = 1; c < 4; ++c)
            if (w[c] > w[dominant])
                dominant = c;
        for (int i = 0; i < kNumParams; ++i)
        {
            const auto kind = kinds[(size_t) i];
            r[(size_t) i] = kind == zelvo::vaiven::continuous
                                ? w[0] * s[0][(size_t) i] + w[1] * s[1][(size_t) i] + w[2] * s[2][(size_t) i] + w[3] * s[3][(size_t) i]
                            : kind == zelvo::vaiven::discrete ? s[(size_t) dominant][(size_t) i]
                                                              : s[0][(size_t) i];
        }
    }
    else
    {
        // Route e runs through slots 0 to e + 1, which makes e + 1 stretches. For e = 2 and
        // position 0.5, a is 1.5: f = 1 and t = 0.5, halfway from slot 1 to slot 2.
        const int e = juce::jlimit (0, 6, (int) proc.rawValues[vaivenRoute]->load());
        const float a = (float) (e + 1) * clamp01 (ui::soundingFerryPosition (proc, juce::Time::getMillisecondCounter()));
        // At position 1 the floor would give e + 1 and the slot after it would be read. Held at e,
        // the last stretch ends with t = 1, exactly on slot e + 1.
        const int f = juce::jlimit (0, e, (int) std::floor (a));
        const float t = juce::jlimit (0.0f, 1.0f, a - (float) f);
        for (int i = 0; i < kNumParams; ++i)
        {
            const auto kind = kinds[(size_t) i];
            const float from = s[(size_t) f][(size_t) i], to = s[(size_t) f + 1][(size_t) i];
            // A discrete value changes over at the middle of the stretch; t = 0.5 already takes
            // the far side.
            r[(size_t) i] = kind == zelvo::vaiven::continuous ? from + (to - from) * t
                            : kind == zelvo::vaiven::discrete ? (t < 0.5f ? from : to)
                                                              : s[0][(size_t) i];
        }
    }

    // The mixing was done in 0 to 1, while setValues takes the parameters' own units, as the
    // resets in applyModuleMenu do.
    ValueArray v {};
    for (int i = 0; i < kNumParams; ++i)
        v[(size_t) i] = proc.params[(size_t) i]->convertFrom0to1 (r[(size_t) i]);
    return v;
}

void ZelvoMordavelEditor::keep()
{
    const auto blend = keepBlend();
    if (! blend.has_value())
    {
        say (juce::String::fromUTF8 ("VAIV\xc3\x89N IS OFF  |  NOTHING TO KEEP"));
        return;
    }

    // The whole blend goes in under one history name, after it has been fully worked out from the
    // old knob values.
    proc.setValues (*blend, HistoryNames::name (juce::String::fromUTF8 ("VAIV\xc3\x89N  KEEP")));
    proc.forgetRoll();
    say (juce::String::fromUTF8 ("VAIV\xc3\x89N  |  KEPT  |  THE KNOBS ARE THE BLEND NOW (UNDO TAKES IT BACK)"));
}
