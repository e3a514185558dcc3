/*
 * Checks the MIDI menus by listing the items of a built menu and then passing a chosen id straight
 * to the function that acts on it, so no menu window opens. Within a test the steps build on each
 * other: links and a waiting learn stay in the processor's map, and the status messages pile up in
 * one list that is compared at the end. The second half paints keys and the LFO scope into images
 * and judges them by single pixels, against the palette or against each other.
 */
#include "Keys.h"
#include "LfoScope.h"
#include "LookTestSupport.h"
#include "MidiLearnMenu.h"
#include "ZelvoMordavelProcessor.h"

using namespace zelvo::mordavel;
using namespace zelvo::mordavel::ui;

namespace
{
    struct Item
    {
        int id;
        juce::String text;
        bool operator== (const Item& o) const { return id == o.id && text == o.text; }
    };
    // GoogleTest finds this by argument lookup, so it must stay in Item's namespace; a failed
    // comparison then prints ids and texts.
    void PrintTo (const Item& i, std::ostream* os) { *os << i.id << " " << i.text; }

    /** A menu's items in order; section headers get id -1. */
    std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        // Submenus are not entered, since the iterator does so only on request.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.push_back ({ it.getItem().isSectionHeader ? -1 : it.getItem().itemID, it.getItem().text });
        return items;
    }

    class MidiMenus : public looktest::LookTest
    {
    protected:
        void SetUp() override
        {
            LookTest::SetUp();
            // Emptied before the processor is made, so nothing it reads while being built can stem
            // from an earlier test.
            getUserProductFolder().deleteRecursively();
            proc = std::make_unique<ZelvoMordavelProcessor>();
        }
        void TearDown() override
        {
            // The processor goes first, so it cannot write into the folder after the folder has
            // been deleted.
            proc.reset();
            getUserProductFolder().deleteRecursively();
            LookTest::TearDown();
        }

        void link (int channel, int cc, int target)
        {
            // Writes the link straight into the map, without a learn and without saving. The
            // stored number is the target plus one, which keeps target 0 distinct from a stored 0.
            proc->midiMap->links[(size_t) zelvo::MidiMap::slotOf (channel, cc)] = target + 1;
        }

        std::unique_ptr<ZelvoMordavelProcessor> proc;
        juce::StringArray said;
        StatusSink sink = [this] (const juce::String& s) { said.add (s); };
    };
} // namespace

TEST_F (MidiMenus, OneTargetMenuItemsAndResults)
{
    const juce::String learn ("MIDI LEARN  -  then move a knob or fader on your controller");
    // With no link and no waiting learn, only the heading and the learn item appear; items 2 and 3
    // each need their own condition.
    EXPECT_EQ (itemsOf (makeMidiMenu (*proc, param::mix)), (std::vector<Item> { { -1, "MIX  |  MIDI" }, { 1, learn } }));

    // Linked on channel 3, controller 7 (slot 263); a learn waiting for another target.
    link (3, 7, param::mix);
    // Channels count from 1 with 128 controllers each: (3 - 1) * 128 + 7 = 263.
    ASSERT_EQ (zelvo::MidiMap::slotOf (3, 7), 263);
    proc->midiMap->startLearn (param::edge);
    EXPECT_EQ (itemsOf (makeMidiMenu (*proc, param::mix)),
               (std::vector<Item> { { -1, "MIX  |  MIDI" }, { 1, learn }, { 2, "FORGET MIDI  (CC 7, channel 3)" }, { 3, "CANCEL MIDI LEARN" } }));

    // Item 3 ends the learn although it waits for EDGE and the menu belongs to MIX: cancelling
    // does not depend on the target.
    applyMidiMenu (*proc, param::mix, "MIX", 3, sink);
    EXPECT_FALSE (proc->midiMap->isLearning());
    applyMidiMenu (*proc, param::mix, "MIX", 1, sink);
    EXPECT_EQ (proc->midiMap->learnTarget.load(), param::mix);
    EXPECT_FALSE (proc->midiMap->defaultFile().exists()) << "learning and cancelling save nothing";

    // Forget frees every slot of the target (a loaded map may hold several), keeps the rest, saves.
    link (9, 1, param::mix);
    link (1, 1, param::edge);
    // MIX now sits in two slots, from (3, 7) and (9, 1). A findSlot result of -1 therefore proves
    // that both were freed, not just the first.
    applyMidiMenu (*proc, param::mix, "MIX", 2, sink);
    EXPECT_EQ (proc->midiMap->findSlot (param::mix), -1);
    EXPECT_EQ (proc->midiMap->findSlot (param::edge), zelvo::MidiMap::slotOf (1, 1));
    EXPECT_TRUE (proc->midiMap->defaultFile().existsAsFile());

    // A PopupMenu reports 0 when it is closed without a choice. The list below has three messages
    // for four calls, so this one stayed silent.
    applyMidiMenu (*proc, param::mix, "MIX", 0, sink); // dismissed
    EXPECT_EQ (said, juce::StringArray ({ "MIDI LEARN  |  CANCELLED",
                                          "MIDI LEARN  |  MIX  |  MOVE A KNOB OR FADER ON YOUR CONTROLLER",
                                          "MIDI  |  MIX  |  FORGOTTEN" }));

    // An empty sink: the actions still happen.
    applyMidiMenu (*proc, param::edge, "EDGE", 2, {});
    EXPECT_EQ (proc->midiMap->findSlot (param::edge), -1);
}

TEST_F (MidiMenus, AForgetThatCannotSaveSaysSo)
{
    // The file's place taken by a folder with something in it.
    ASSERT_TRUE (proc->midiMap->defaultFile().getChildFile ("keep").create());
    link (2, 2, param::bite);
    applyMidiMenu (*proc, param::bite, "BITE", 2, sink);
    // The link is gone from memory even though saving failed; the failure shows only in the
    // message.
    EXPECT_EQ (proc->midiMap->findSlot (param::bite), -1);
    EXPECT_EQ (said, juce::StringArray ({ "MIDI  |  BITE  |  FORGOTTEN  |  NOT SAVED: MIDI MAP.XML CANNOT BE WRITTEN" }));
}

TEST_F (MidiMenus, ListMenuItemsAndResults)
{
    // Each target owns two ids, 100 + 2 * index to learn and the next one to forget. Index 1 is
    // the only linked target, so 103 is the only forget item in the list.
    const std::vector<int> targets { param::lfoBase (0), zelvo::kFirstPadTarget + 2, zelvo::kMidiActionBase + 3 };
    link (1, 20, zelvo::kFirstPadTarget + 2);

    const auto items = itemsOf (makeMidiMenuFor (*proc, targets, "LFO"));
    const juce::String hint ("  -  then move a knob or fader on your controller");
    EXPECT_EQ (items, (std::vector<Item> { { -1, "LFO  |  MIDI" },
                                            { 100, "MIDI LEARN LFO 1" + hint },
                                            { 102, "MIDI LEARN WXYZ Z" + hint },
                                            { 103, "FORGET MIDI WXYZ Z  (CC 20, channel 1)" },
                                            { 104, "MIDI LEARN FRENO" + hint } }));

    EXPECT_EQ (itemsOf (makeMidiMenuFor (*proc, {}, "EMPTY")), (std::vector<Item> { { -1, "EMPTY  |  MIDI" } }));

    // (104 - 100) / 2 = 2, the third target; the even id means learn.
    applyMidiMenuFor (*proc, targets, 104, sink);
    EXPECT_EQ (proc->midiMap->learnTarget.load(), zelvo::kMidiActionBase + 3);
    applyMidiMenuFor (*proc, targets, 103, sink);
    EXPECT_EQ (proc->midiMap->findSlot (zelvo::kFirstPadTarget + 2), -1);
    // 0 is a dismissal, 2 belongs to the one-target menu, 99 lies just below the first id, and 106
    // and 107 would be index 3 in a list of three.
    for (const int ignored : { 0, 2, 99, 106, 107 })
        applyMidiMenuFor (*proc, targets, ignored, sink);
    EXPECT_EQ (said.size(), 2);
    EXPECT_EQ (said[1], "MIDI  |  WXYZ Z  |  FORGOTTEN");
}

//==============================================================================
namespace
{
    class Keys : public looktest::LookTest {};

    juce::Image paintKey (juce::Button& key, int size)
    {
        key.setBounds (0, 0, size, size);
        // Cleared to transparent, so alpha 0 marks the places the key left unpainted. At four
        // pixels per unit, pixel (10, 10) is the point (2.5, 2.5) of the key.
        juce::Image image (juce::Image::ARGB, size * 4, size * 4, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (4.0f));
        key.paintEntireComponent (g, false);
        return image;
    }

    /** The most saturated-or-bright colour among the pixels: the icon's ink. */
    juce::Colour inkOf (const juce::Image& image)
    {
        juce::Colour best;
        // Starts below zero so that even a black pixel can win. Perceived brightness alone
        // decides, and pixels that are not fully opaque are passed over; if none is opaque, the
        // result is transparent black.
        float strongest = -1.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getAlpha() == 255 && c.getPerceivedBrightness() > strongest)
                {
                    strongest = c.getPerceivedBrightness();
                    best = c;
                }
        return best;
    }
} // namespace

TEST_F (Keys, IconColoursFollowTheirState)
{
    for (const auto skin : { Skin::space, Skin::zelvo })
    {
        useSkin (skin);
        IconKey key ("UNDO", IconKey::undo);
        EXPECT_EQ (key.getTooltip(), "UNDO");
        EXPECT_EQ (inkOf (paintKey (key, 26)), palette().dim) << "idle";

        key.setToggleState (true, juce::dontSendNotification);
        // This works only while the accent is brighter than the toggled background, because inkOf
        // returns the brightest colour of the two.
        EXPECT_EQ (inkOf (paintKey (key, 26)), palette().accent) << "toggled";

        // The toggled background fills the key: a pill in ZELVO, square corners in NOCHE.
        const auto image = paintKey (key, 20);
        const auto corner = image.getPixelAt (10, 10); // (2.5, 2.5): inside a corner of radius 3, outside one of 10
        // With radius 10 the point is 7.5 * 1.41 = 10.6 from the corner's centre and so stays
        // unpainted; with radius 3 it is only 0.7 away.
        EXPECT_EQ (corner.getAlpha() > 0, skin == Skin::space);

        // Disabled by a parent: dim and faint even while toggled.
        juce::Component parent;
        parent.addAndMakeVisible (key);
        // The key's own enabled flag stays true; isEnabled also asks the parents, and that is the
        // path tested here.
        parent.setEnabled (false);
        const auto faint = paintKey (key, 26);
        EXPECT_LT (inkOf (faint).getPerceivedBrightness(), palette().dim.getPerceivedBrightness());
    }
}

TEST_F (Keys, IconsOutsideTheTableDrawTheBackgroundOnly)
{
    IconKey six ("?", 6);
    // Toggled so that there is a background to compare with: the centre, where an icon would be,
    // against a point 5 units from the left edge.
    six.setToggleState (true, juce::dontSendNotification);
    const auto image = paintKey (six, 26);
    const auto centre = image.getPixelAt (52, 52);
    const auto background = image.getPixelAt (20, 52);
    EXPECT_EQ (centre, background) << "nothing drawn over the background";
}

TEST_F (Keys, ScopeTraceFollowsItsSwitch)
{
    ZelvoMordavelProcessor proc;
    LfoScope scope (proc, 0);
    // Both start true, so a false afterwards must come from the scope.
    bool self = true, children = true;
    scope.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    // Fills the whole history of 60: 59 zeros for a flat line, then a single 1 as the newest
    // point.
    for (int i = 0; i < 60; ++i)
        scope.push (i < 59 ? 0.0f : 1.0f);
    // A width of 76 less 5 on either side gives W = 66, which puts the newest point at x = 71.
    scope.setBounds (0, 0, 76, 24);

    const auto paint = [&scope] {
        juce::Image image (juce::Image::ARGB, 76, 24, true);
        juce::Graphics g (image);
        scope.paint (g);
        return image;
    };

    // The flat trace along the middle (y 12) in dim, in accent once the LFO is on;
    // the newest point's dot up at the right (5 + W, 4).
    const auto well = paint().getPixelAt (30, 7);
    const auto off = paint().getPixelAt (30, 12);
    EXPECT_GT (off.getBrightness(), well.getBrightness() + 0.1f);
    EXPECT_GT (paint().getPixelAt (71, 4).getBrightness(), well.getBrightness() + 0.1f);
    // No value is pushed between the two paints, so the change of colour comes from the switch
    // alone.
    proc.params[param::lfo1On]->setValueNotifyingHost (1.0f);
    const auto on = paint().getPixelAt (30, 12);
    EXPECT_GT (on.getBlue(), off.getBlue());

    // NaN never reaches the trace.
    scope.push (std::numeric_limits<float>::quiet_NaN());
    // The newest value sits just before head; adding 59 instead of subtracting 1 keeps the index
    // from going negative at head 0. The value before was 1, so the 0 shows that NaN is replaced
    // and the last value is not repeated.
    EXPECT_EQ (scope.history[(size_t) ((scope.head + 59) % 60)], 0.0f);
}
