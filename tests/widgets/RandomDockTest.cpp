// The dock on its own: chips, quick choices, the state string, keys, the
// ORIGINAL toggle and the layout. Nothing here knows a processor.
#include "RandomDock.h"

#include "../look/LookTestSupport.h"
#include "MouseSupport.h"
#include "WidgetTestSupport.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <vector>

using zelvo::mordavel::ui::RandomDock;

namespace
{
    // Ids in chip order, which is the order tickedIds and the state string give back. The layout
    // test counts on the places too: WHEEL is first, SPARKS seventh and STRIKE eighth of eleven,
    // so inserting or moving an id changes its numbers.
    const juce::StringArray kIds { "WHEEL", "STEPS", "FOLLOW", "FINE", "VOICE", "PEDAL",
                                   "SPARKS", "STRIKE", "MIXER", "LFO", "VAIVEN" };

    // Builds one chip per id, keeping the order. The tooltip is made from the id, so a test can
    // tell that a chip got its own tip and not a neighbour's.
    std::vector<RandomDock::Chip> chipsOf (const juce::StringArray& ids)
    {
        std::vector<RandomDock::Chip> chips;
        for (const auto& id : ids)
            chips.push_back ({ id, id + " tip" });
        return chips;
    }

    // Three choices for three paths: one id, two ids, and eleven ids of which none matches a chip.
    // The last gets the tooltip for everything, yet clicking it leaves nothing ticked.
    std::vector<RandomDock::Quick> quicks()
    {
        return { { "THE SEQUENCE", { "STEPS" } },
                 { "THE WHEEL", { "WHEEL", "STEPS" } },
                 // As many ids as chips, though not the chips' own: the count decides the tooltip.
                 { "EVERYTHING", { "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K" } } };
    }

    // The text character stays 0, so the dock has to recognise a key by its code and modifier
    // flags alone.
    juce::KeyPress key (int code, int modifiers = 0)
    {
        return juce::KeyPress (code, juce::ModifierKeys (modifiers), 0);
    }

    // Records what the dock reports through onRoll. The handler keeps a pointer to this object, so
    // it must stay at its address for as long as the dock can still roll.
    struct Rolls
    {
        std::vector<std::pair<juce::StringArray, float>> calls;
        void attach (RandomDock& dock)
        {
            dock.onRoll = [this] (const juce::StringArray& ids, float amount) { calls.emplace_back (ids, amount); };
        }
    };
} // namespace

// Gives each test a new dock, 600 wide, with STEPS ticked and its rolls recorded. Tests that need
// a WHERE row build a dock of their own, since this one is made without labels for it.
class Dock : public looktest::LookTest
{
protected:
    void SetUp() override
    {
        LookTest::SetUp();
        dock = std::make_unique<RandomDock> (chipsOf (kIds), quicks(), juce::StringArray { "STEPS" });
        // The height depends on the width, because the chips wrap into rows; asking heightFor
        // first gives the layout the room it counts on, 206 units for these eleven chips.
        dock->setSize (600, dock->heightFor (600));
        rolls.attach (*dock);
    }

    void TearDown() override
    {
        // The dock goes before the base is torn down, and before rolls. Left to the destructors,
        // rolls would go first, being declared last, while the dock still held a handler pointing
        // to it.
        dock.reset();
        LookTest::TearDown();
    }

    // Looks a chip up by its exact id. An unknown id throws, so a misspelt name in a test ends
    // that test with a failure and no reference to a missing chip is ever returned.
    RandomDock::ChipButton& chip (const juce::String& id)
    {
        for (auto& c : dock->chips)
            if (c->id == id)
                return *c;
        throw std::runtime_error ("no chip");
    }

    // Presses and releases the left button at the middle of the component, in the component's own
    // coordinates. It needs a size, so the layout has to have run before.
    static void click (juce::Component& c)
    {
        mouse::click (c, c.getLocalBounds().getCentre().toFloat(), mouse::left());
    }

    std::unique_ptr<RandomDock> dock;
    Rolls rolls;
};

TEST_F (Dock, ChipsTickAndEnableTheAction)
{
    EXPECT_EQ (dock->tickedIds(), juce::StringArray { "STEPS" });
    EXPECT_TRUE (dock->rollButton.isEnabled());
    EXPECT_TRUE (dock->rollButton.getToggleState()) << "the action is always drawn lit";
    EXPECT_EQ (chip ("FINE").getTooltip(), "FINE tip");

    click (chip ("WHEEL"));
    EXPECT_EQ (dock->tickedIds(), (juce::StringArray { "WHEEL", "STEPS" })) << "chip order, not click order";

    // A second click on a ticked chip takes the tick away. With both gone the set is empty, and
    // the roll button has to follow at once without any further call.
    click (chip ("WHEEL"));
    click (chip ("STEPS"));
    EXPECT_TRUE (dock->tickedIds().isEmpty());
    EXPECT_FALSE (dock->rollButton.isEnabled());

    // pick: exact, case-sensitive, unknown ids ignored.
    dock->pick ({ "steps", "LFO", "NOPE" });
    EXPECT_EQ (dock->tickedIds(), juce::StringArray { "LFO" });
    EXPECT_TRUE (dock->rollButton.isEnabled());
}

TEST_F (Dock, QuickChoicesTickTheirChipsOnly)
{
    // Asserted and not just expected, because the lines below index the list up to 2.
    ASSERT_EQ (dock->quickButtons.size(), 3u);
    EXPECT_EQ (dock->quickButtons[0].first->getTooltip(), "Tick STEPS");
    EXPECT_EQ (dock->quickButtons[1].first->getTooltip(), "Tick WHEEL, STEPS");
    EXPECT_EQ (dock->quickButtons[2].first->getTooltip(), "Tick everything");

    // Three chips outside the coming choice are ticked first. That THE WHEEL then leaves just
    // WHEEL and STEPS shows that a quick choice replaces the ticks and does not add to them.
    dock->pick ({ "MIXER", "LFO", "VAIVEN" });
    click (*dock->quickButtons[1].first);
    EXPECT_EQ (dock->tickedIds(), (juce::StringArray { "WHEEL", "STEPS" }));

    // Ids that match no chip tick nothing, and the action goes dark.
    click (*dock->quickButtons[2].first);
    EXPECT_TRUE (dock->tickedIds().isEmpty());
    EXPECT_FALSE (dock->rollButton.isEnabled());
}

TEST_F (Dock, RollReportsTickedChipsAndAmount)
{
    // STEPS is still ticked from the set-up, so its absence from the reported ids shows that pick
    // replaces the old set. The ids are given backwards, and the report must put WHEEL first
    // again.
    dock->pick ({ "VAIVEN", "WHEEL" });
    // The slider runs from 0 to 100 while the handler gets a fraction: 35 on the slider is
    // reported as 0.35.
    dock->amount.setValue (35.0, juce::dontSendNotification);

    juce::StringArray said;
    dock->say = [&said] (const juce::String& s) { said.add (s); };

    click (dock->rollButton);
    ASSERT_EQ (rolls.calls.size(), 1u);
    EXPECT_EQ (rolls.calls[0].first, (juce::StringArray { "WHEEL", "VAIVEN" }));
    EXPECT_FLOAT_EQ (rolls.calls[0].second, 0.35f);
    EXPECT_TRUE (said.isEmpty());

    // Nothing ticked: no roll, only a word on the status line (a roll asked for by MIDI would be silent).
    dock->pick ({});
    // Called directly, since the roll button is disabled with nothing ticked and a click could not
    // reach this path. The earlier single call must stay the only one, and the refusal goes to
    // say.
    dock->roll();
    EXPECT_EQ (rolls.calls.size(), 1u);
    EXPECT_EQ (said, juce::StringArray { "RANDOM  |  NOTHING TICKED" });

    // Without a handler or a sink nothing breaks.
    dock->onRoll = nullptr;
    // Calling an empty std::function throws, so roll has to test both before use. The first roll
    // below takes the path to onRoll with a chip ticked, the second the path to say with none.
    dock->say = nullptr;
    dock->pick ({ "STEPS" });
    dock->roll();
    dock->pick ({});
    dock->roll();
}

TEST_F (Dock, KeysEscapeAndReturnWithoutModifiers)
{
    int closes = 0;
    dock->onClose = [&closes] { ++closes; };

    struct Case
    {
        int code;
        int modifiers;
        bool consumed;
        int rollsAfter;
        int closesAfter;
    };
    // The rows build on each other: the counters are not reset between them, so the order matters.
    // The first Return rolls because STEPS is ticked, and the next rows must leave that count at
    // 1. A key with a modifier, a letter and the space bar give false, which lets them travel on
    // to whoever else listens.
    const Case cases[] = {
        { juce::KeyPress::returnKey, 0, true, 1, 0 },
        { juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, false, 1, 0 },
        { juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, false, 1, 0 },
        { juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, false, 1, 0 },
        { juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, false, 1, 0 },
        { juce::KeyPress::escapeKey, 0, true, 1, 1 },
        { 'a', 0, false, 1, 1 },
        { juce::KeyPress::spaceKey, 0, false, 1, 1 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (dock->keyPressed (key (c.code, c.modifiers)), c.consumed) << c.code << " " << c.modifiers;
        EXPECT_EQ ((int) rolls.calls.size(), c.rollsAfter) << c.code << " " << c.modifiers;
        EXPECT_EQ (closes, c.closesAfter) << c.code << " " << c.modifiers;
    }

    // Escape is consumed without a close handler; Return with nothing ticked rolls nothing.
    dock->onClose = nullptr;
    EXPECT_TRUE (dock->keyPressed (key (juce::KeyPress::escapeKey)));
    dock->pick ({});
    // The key counts as consumed even when there is nothing to roll, so Return does not go on to
    // another component; the roll count stays at the 1 from the table.
    EXPECT_TRUE (dock->keyPressed (key (juce::KeyPress::returnKey)));
    EXPECT_EQ (rolls.calls.size(), 1u);
}

TEST_F (Dock, NoButtonTakesTheKeyboardFocus)
{
    // A focused chip would take Return for itself (a button clicks on Return)
    // and the dock would never roll; the focus has to stay with the dock.
    EXPECT_TRUE (dock->getWantsKeyboardFocus());
    // The children are counted so that the loop cannot pass on an empty dock: 11 chips, 3 quick
    // choices and 4 more make 18. A new child has to be added to that sum.
    int children = 0;
    for (auto* child : dock->getChildren())
    {
        ++children;
        EXPECT_FALSE (child->getWantsKeyboardFocus()) << child->getName() << " " << typeid (*child).name();
        // Wanting the focus and taking it at a mouse click are two separate flags in JUCE, so both
        // are checked.
        EXPECT_FALSE (child->getMouseClickGrabsKeyboardFocus()) << typeid (*child).name();
    }
    EXPECT_EQ (children, (int) kIds.size() + 3 + 4); // chips, quick choices, slider and three buttons

    // The fixture's dock has no WHERE buttons, so the loop above never meets them; a second dock
    // with two labels covers that row.
    RandomDock::Words words;
    words.whereLabels = { "HERE", "THERE" };
    RandomDock withWhere (chipsOf ({ "STEPS" }), {}, { "STEPS" }, words);
    for (auto& b : withWhere.whereButtons)
        EXPECT_FALSE (b->getWantsKeyboardFocus());
}

TEST_F (Dock, StateStringRoundTrip)
{
    // The string holds the amount in percent, the ticked ids with a blank between them, and the
    // WHERE index, parted by bars. A dock without a WHERE row writes 0 there.
    EXPECT_EQ (dock->getState(), "60|STEPS|0") << "as first built";

    dock->pick ({ "WHEEL", "LFO", "STEPS" });
    dock->amount.setValue (83.0, juce::dontSendNotification);
    const auto state = dock->getState();
    EXPECT_EQ (state, "83|WHEEL STEPS LFO|0");

    // It starts with another chip ticked, so the comparison also shows that setState drops the old
    // ticks. FINE left standing would make the two strings differ.
    RandomDock other (chipsOf (kIds), quicks(), { "FINE" });
    other.setState (state);
    EXPECT_EQ (other.getState(), state);
    EXPECT_EQ (other.tickedIds(), (juce::StringArray { "WHEEL", "STEPS", "LFO" }));
    EXPECT_EQ (other.amount.getValue(), 83.0);
}

TEST_F (Dock, HostileStateStrings)
{
    int amountCalls = 0;
    // One counter serves all three handlers, so a single zero at the end shows that none of them
    // ran.
    dock->onAmountStart = [&amountCalls] { ++amountCalls; };
    dock->onAmountChange = [&amountCalls] (float) { ++amountCalls; };
    dock->onAmountEnd = [&amountCalls] (float) { ++amountCalls; };

    struct Case
    {
        const char* in;
        const char* out; // getState afterwards
    };
    // Each field is repaired on its own. In the first row 200 is held to 100, FOO matches no chip
    // and is dropped, and index 9 becomes 0 because this dock has no WHERE row. Missing fields
    // read as empty, so "7|" means amount 7 and no ticks. A tab is no separator: it stays part of
    // the id, which then matches nothing.
    const Case cases[] = {
        { "200|FOO STEPS|9", "100|STEPS|0" },
        { "", "60|STEPS|0" },                       // ignored: no "|"
        { "75 WHEEL STEPS", "60|STEPS|0" },         // ignored
        { "x40|WHEEL|", "0|WHEEL|0" },              // a field not starting with digits reads 0
        { "-5|WHEEL|1", "0|WHEEL|0" },
        { "42abc|LFO  MIXER|", "42|MIXER LFO|0" },  // double blanks, chip order
        { "99999999999999999999999|STEPS|99999999999999999999", "100|STEPS|0" }, // no overflow
        { "50||0", "50||0" },                       // empty chip field unticks all
        { "7|", "7||0" },
        { "|||", "0||0" },
        { "30|steps STEPS\t|2|junk", "30||0" },     // ids compare exactly
    };
    for (const auto& c : cases)
    {
        // Every row starts from the same known state. An ignored string therefore shows up as
        // 60|STEPS|0, and no row can pass on what the row before it left behind.
        dock->setState ("60|STEPS|0");
        dock->setState (c.in);
        EXPECT_EQ (dock->getState(), c.out) << '"' << c.in << '"';
        EXPECT_EQ (dock->rollButton.isEnabled(), ! dock->tickedIds().isEmpty()) << c.in;
    }
    EXPECT_EQ (amountCalls, 0) << "setState never reports AMOUNT";
}

// A state string comes from the settings file: digit runs of any length read
// the cap, with no int overflow on the way (UBSan checks that in the clang build).
TEST_F (Dock, LongNumbersReadTheCap)
{
    constexpr int cap = RandomDock::kLeadingCap;
    // Nine digits still read exactly, while ten digits give the cap. Leading zeros do not count
    // towards that: the long run ending in 7 reads 7. The values around 2147483648 and 4294967296
    // are where a 32-bit number would turn negative or fall back to 0.
    const std::pair<const char*, int> cases[] = {
        { "", 0 },
        { "x12", 0 },
        { "-5", 0 },
        { "42abc", 42 },
        { "999999999", 999999999 },
        { "0000000000000000000007", 7 },
        { "1000000000", cap },
        { "2147483647", cap },
        { "2147483648", cap },
        { "4294967296", cap },
        { "999999999999", cap },
        { "99999999999999999999999999999999999999", cap },
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ (RandomDock::leadingNumber (text), value) << '"' << text << '"';

    // Three labels give the indexes 0 to 2, so the capped number in the last field has a row to be
    // clamped to; the fixture's dock would give 0 for any index.
    RandomDock::Words words;
    words.whereLabels = { "HERE", "THERE", "EVERYWHERE" };
    RandomDock d (chipsOf (kIds), {}, { "STEPS" }, words);
    d.setState ("999999999999|STEPS|0");
    EXPECT_EQ (d.getState(), "100|STEPS|0");
    d.setState ("30|STEPS|999999999999");
    EXPECT_EQ (d.getState(), "30|STEPS|2") << "WHERE clamped to the last";
}

// Some byte runs that JUCE accepts as UTF-8 made its tokeniser read past the
// string's end (fuzz_dock_states found one; it is in that target's corpus).
TEST_F (Dock, StatesBeyondAsciiLeaveTheDockAsItWas)
{
    RandomDock d (chipsOf (kIds), {}, { "STEPS" }, {});
    d.setState ("30|STEPS|0");
    // The state to compare with carries 30 and STEPS. The cases that start with a number use other
    // amounts, so a string applied in part would show in the first field.
    const auto before = d.getState();
    const char* cases[] = {
        "40|STEPS \xc0\xad|0",
        "50|\xc8\xad\xcc\x86 STEPS|0",
        "\xc3\xa9|STEPS|0",
        "60|STEPS|0\xf3\x8d\xa9\xad",
    };
    for (const char* text : cases)
    {
        // The length is passed along, and the bytes go in as they are. A single character beyond
        // ASCII in any field makes setState drop the whole string, even a well-formed one like the
        // accented letter in the third case.
        d.setState (juce::String::createStringFromData (text, (int) std::strlen (text)));
        EXPECT_EQ (d.getState(), before) << text;
    }
}

TEST_F (Dock, WhereRowChoosesAndKeepsItsIndex)
{
    RandomDock::Words words;
    words.whereLabels = { "HERE", "THERE", "EVERYWHERE" };
    words.whereTips = { "here tip" };
    RandomDock d (chipsOf (kIds), {}, { "STEPS" }, words);
    d.setSize (600, d.heightFor (600));

    // The fixture's dock takes 206, which is 116 + 30 + 60 with the 60 being two rows of chips.
    // The WHERE row adds another 30, giving 236.
    EXPECT_EQ (d.heightFor (600), 116 + 30 + 60 + 30);
    EXPECT_EQ (d.where, 0);
    EXPECT_TRUE (d.whereButtons[0]->getToggleState());
    // There is one tip for three labels. Buttons past the end of the tips get an empty tooltip, so
    // the two lists need not be equally long.
    EXPECT_EQ (d.whereButtons[0]->getTooltip(), "here tip");
    EXPECT_EQ (d.whereButtons[2]->getTooltip(), "");

    mouse::click (*d.whereButtons[2], { 10.0f, 10.0f }, mouse::left());
    EXPECT_EQ (d.where, 2);
    // The buttons work as one choice: lighting the third has to put out the first, and the index
    // lands in the last field of the state string.
    EXPECT_FALSE (d.whereButtons[0]->getToggleState());
    EXPECT_TRUE (d.whereButtons[2]->getToggleState());
    EXPECT_EQ (d.getState(), "60|STEPS|2");

    d.setState ("60|STEPS|1");
    EXPECT_EQ (d.where, 1);
    EXPECT_TRUE (d.whereButtons[1]->getToggleState());
    d.setState ("60|STEPS|7");
    EXPECT_EQ (d.where, 2) << "clamped to the last";

    // The WHERE row sits under the chips, its buttons after a 64-unit label.
    EXPECT_EQ (d.whereButtons[0]->getX(), 16 + 64);
    EXPECT_EQ (d.whereButtons[0]->getY(), 38 + 2 * 30);
}

TEST_F (Dock, AmountReportsGestures)
{
    juce::StringArray calls;
    dock->onAmountStart = [&calls] { calls.add ("start"); };
    // Values are written with two decimals, so the order of the calls and their numbers can be
    // compared as plain text without float noise.
    dock->onAmountChange = [&calls] (float v) { calls.add ("change " + juce::String (v, 2)); };
    dock->onAmountEnd = [&calls] (float v) { calls.add ("end " + juce::String (v, 2)); };

    // A change outside a drag is a whole gesture.
    dock->amount.setValue (20.0, juce::sendNotificationSync);
    EXPECT_EQ (calls, (juce::StringArray { "start", "change 0.20", "end 0.20" }));

    // A drag: one start, changes, one end.
    calls.clear();
    const auto a = dock->amount.getLocalBounds().toFloat();
    mouse::drag (dock->amount, { a.getX() + 4.0f, a.getCentreY() }, { a.getRight() - 4.0f, a.getCentreY() }, mouse::left());
    // At least a start, one change and an end. The assertion comes first because the lines below
    // index the list, and the loop leaves out its first and last entries.
    ASSERT_GE (calls.size(), 3);
    EXPECT_EQ (calls[0], "start");
    EXPECT_TRUE (calls[calls.size() - 1].startsWith ("end"));
    for (int i = 1; i < calls.size() - 1; ++i)
        EXPECT_TRUE (calls[i].startsWith ("change")) << calls[i];
    EXPECT_FALSE (dock->amountDragging);
    EXPECT_GT (dock->amount.getValue(), 90.0);

    // A double-click goes back to 60.
    dock->amount.mouseDoubleClick (mouse::event (dock->amount, a.getCentre(), mouse::left(), a.getCentre(), 2));
    EXPECT_EQ (dock->amount.getValue(), 60.0);
}

TEST_F (Dock, OriginalToggleStates)
{
    int presses = 0;
    dock->onOriginal = [&presses] { ++presses; };
    EXPECT_FALSE (dock->originalButton.isVisible());

    struct Case
    {
        bool visible, showing;
        const char* text;
        int width;
    };
    // The rows run on one dock, so each also tests the way from the state before. The third hides
    // the button while the original is showing: text, lit state and width still follow the second
    // value, whether or not anybody can see them.
    const Case cases[] = {
        { true, false, "ORIGINAL", 92 },
        { true, true, "BACK TO RANDOM", 128 },
        { false, true, "BACK TO RANDOM", 128 },
        { true, false, "ORIGINAL", 92 },
    };
    for (const auto& c : cases)
    {
        dock->setOriginal (c.visible, c.showing);
        EXPECT_EQ (dock->originalButton.isVisible(), c.visible);
        EXPECT_EQ (dock->originalButton.getButtonText(), c.text);
        EXPECT_EQ (dock->originalButton.getToggleState(), c.showing);
        EXPECT_EQ (dock->originalButton.getWidth(), c.width);
        // The right edge stays 6 units left of the close button. The longer text therefore makes
        // the button grow to the left, from 92 to 128.
        EXPECT_EQ (dock->originalButton.getRight(), dock->closeButton.getX() - 6);
        // Two flags in one number: 1 for showing, 2 for visible. Visible and showing gives 3,
        // hidden but showing gives 1.
        EXPECT_EQ (dock->originalState, (c.showing ? 1 : 0) + (c.visible ? 2 : 0));
    }
    EXPECT_TRUE (dock->originalButton.getTooltip().startsWith ("ORIGINAL: the sound you had"));
    click (dock->originalButton);
    EXPECT_EQ (presses, 1);
    EXPECT_EQ (dock->originalButton.getToggleState(), false) << "the owner sets the state, not the click";
}

TEST_F (Dock, LayoutAtSixHundred)
{
    // Eleven chips at 600: 7 columns of 76, two rows; the dock 206 high
    // (30 of it room for the message's lines).
    EXPECT_EQ (RandomDock::chipRows (11, 600), 2);
    // Seven chips of 76 with six gaps of 6 fill 568, exactly 600 less two margins of 16. The
    // eighth chip has to wrap, which makes two rows of 30.
    EXPECT_EQ (dock->getHeight(), 206);
    EXPECT_EQ (chip ("WHEEL").getBounds(), juce::Rectangle<int> (16, 38, 76, 24));
    EXPECT_EQ (chip ("STRIKE").getBounds(), juce::Rectangle<int> (16, 68, 76, 24)) << "the eighth chip starts row two";
    EXPECT_EQ (chip ("SPARKS").getRight(), 16 + 6 * 82 + 76) << "the seventh ends the row at the margin";
    for (auto& c : dock->chips)
        EXPECT_TRUE (c->isVisible());

    EXPECT_TRUE (dock->wide);
    const auto q = dock->quickButtons[0].first->getBounds();
    EXPECT_EQ (q.getY(), 38 + 60 + 4);
    EXPECT_EQ (q.getX(), 16);
    EXPECT_GE (q.getWidth(), 66);
    const auto& last = *dock->quickButtons.back().first;
    // The slider follows the last quick choice after a gap of 6 and 70 more units. It then takes
    // what is left short of 96 at the right, but never more than 160, so a change in the width of
    // the button texts moves it without breaking this check.
    EXPECT_EQ (dock->amount.getX(), last.getRight() + 6 + 70);
    EXPECT_EQ (dock->amount.getWidth(), std::min (600 - dock->amount.getX() - 96, 160));

    // Placed from the right: 496 + 88 reaches the margin at 584, the close button ends 6 before
    // 496, and ORIGINAL ends 6 before 414.
    EXPECT_EQ (dock->rollButton.getBounds(), juce::Rectangle<int> (496, 170, 88, 24));
    EXPECT_EQ (dock->closeButton.getBounds(), juce::Rectangle<int> (414, 170, 76, 24));
    EXPECT_EQ (dock->originalButton.getBounds(), juce::Rectangle<int> (316, 170, 92, 24)) << "placed while hidden";

    // The message from below the quick row to a line's height round the
    // buttons' middle, left of the close button (of ORIGINAL once it shows).
    EXPECT_EQ (dock->messageArea(), juce::Rectangle<int> (16, 134, 414 - 28, 182 + 7 - 134));
    dock->setOriginal (true, false);
    // The message ends 12 units before whatever stands at its right. With ORIGINAL at 316 that is
    // 304, and with it hidden the close button at 414 gives 402.
    EXPECT_EQ (dock->messageArea().getRight(), 16 + 316 - 28);
}

TEST_F (Dock, NarrowAndEmptyDocksStayWhole)
{
    struct Case
    {
        int chips, width, rows;
    };
    // At 300 three columns fit, so eleven chips take four rows. At 40 and at 0 not even one chip
    // fits, and the count falls back to one column instead of dividing by zero. No chips take no
    // rows.
    const Case cases[] = { { 11, 300, 4 }, { 11, 40, 11 }, { 11, 0, 11 }, { 0, 600, 0 }, { 1, 600, 1 }, { 3, 2000, 1 } };
    for (const auto& c : cases)
    {
        juce::StringArray ids;
        for (int i = 0; i < c.chips; ++i)
            ids.add ("P" + juce::String (i));
        RandomDock d (chipsOf (ids), quicks(), {});
        EXPECT_EQ (RandomDock::chipRows (c.chips, c.width), c.rows) << c.chips << " at " << c.width;
        d.setSize (c.width, d.heightFor (c.width));
        for (auto* child : d.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0);
            EXPECT_GE (child->getHeight(), 0);
        }
        EXPECT_EQ (d.wide, c.width >= 540);
        // An image needs at least one pixel across, so width 0 is painted into a strip one pixel
        // wide. Painting the whole tree shows that no child fails when it has no room.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, c.width), d.getHeight(), true);
        juce::Graphics g (image);
        d.paintEntireComponent (g, true);
    }
}

TEST_F (Dock, TheWholeMessageShowsAtEverySizeInBothSkins)
{
    // The longest message a roll writes (every chip), beside ORIGINAL and
    // beside the wider BACK TO RANDOM; its end is its point.
    const auto longest = "RANDOM  " + kIds.joinIntoString (" ") + "   (MIX, DRY, OUT, MATCH, FRENO, TEMPO AND VAIVEN NEVER CHANGE)";
    // Differs from the longest message in its very last character. If the end were cut off, both
    // would paint the same picture, so any difference shows that the end is visible.
    const auto otherEnd = longest.replace ("CHANGE)", "CHANGE!");
    const int lineHeight = juce::roundToInt (zelvo::mordavel::LookAndFeel::font (13.0f).getHeight());

    const auto paint = [this] (const juce::String& message, float scale) {
        dock->message = message;
        return dock->createComponentSnapshot (dock->getLocalBounds(), true, scale).convertedToFormat (juce::Image::ARGB);
    };
    // Pixels that differ between two pictures, inside or outside an area (dock units).
    const auto differing = [] (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, float scale, bool inside) {
        const auto pixels = (area.toFloat() * scale).getSmallestIntegerContainer();
        int n = 0, top = a.getHeight(), bottom = -1;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (pixels.contains (x, y) == inside && a.getPixelAt (x, y) != b.getPixelAt (x, y))
                {
                    ++n;
                    top = std::min (top, y);
                    bottom = std::max (bottom, y);
                }
        return std::make_tuple (n, (float) (bottom - top + 1) / scale);
    };

    using zelvo::mordavel::Skin;
    for (const auto skin : { Skin::zelvo, Skin::space })
        for (const bool showingOriginal : { false, true })
            for (const float scale : { 0.7f, 1.0f, 1.75f })
            {
                useSkin (skin);
                dock->setOriginal (true, showingOriginal);
                // Asked for after setOriginal, since the width of that button moves the right edge
                // of the area.
                const auto area = dock->messageArea();
                const auto where = juce::String (skin == Skin::space ? "NOCHE" : "ZELVO") + " at " + juce::String (scale)
                                 + (showingOriginal ? ", BACK TO RANDOM" : ", ORIGINAL");

                // The one-letter message serves as the background: whatever differs between it and
                // the long one was drawn by the longer text, which must stay inside the area.
                const auto full = paint (longest, scale), changed = paint (otherEnd, scale), shortOne = paint ("X", scale);
                EXPECT_GT (std::get<0> (differing (full, changed, area, scale, true)), 0) << where << ": the end is cut";
                EXPECT_EQ (std::get<0> (differing (full, shortOne, area, scale, false)), 0) << where << ": past its area";
                // Three lines of body text, not one squeezed line.
                EXPECT_GT (std::get<1> (differing (full, shortOne, area, scale, true)), 2 * lineHeight) << where;
            }
}
