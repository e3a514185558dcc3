// The RANDOM dock and the RESET panel as the editor opens them: their chips,
// quick choices and words, and their actions on a processor.
#include "Docks.h"

#include "ZelvoMordavelProcessor.h"

#include "../look/LookTestSupport.h"
#include "MouseSupport.h"
#include "WidgetTestSupport.h"

#include <memory>

using namespace zelvo::mordavel;
using namespace zelvo::mordavel::ui;

namespace
{
    // Compared whole with idsOf(), so both the texts and their order count. The two lists differ
    // in the last entry alone: VAIVEN can be rolled, SHORES can be reset.
    const juce::StringArray kRandomIds { "WHEEL", "STEPS", "FOLLOW", "FINE", "VOICE", "PEDAL",
                                         "SPARKS", "STRIKE", "MIXER", "LFO", "VAIVEN" };
    const juce::StringArray kResetIds { "WHEEL", "STEPS", "FOLLOW", "FINE", "VOICE", "PEDAL",
                                        "SPARKS", "STRIKE", "MIXER", "LFO", "SHORES" };
    // Starts with three spaces because the roll's message appends it straight after the label, as
    // in "RANDOM  WHEEL STEPS   (MIX, ...".
    const char* const kNeverChange = "   (MIX, DRY, OUT, MATCH, FRENO, TEMPO AND VAIVEN NEVER CHANGE)";

    // Reads the text on the buttons rather than chip->id, so a comparison covers what the user
    // sees, in the order the dock holds its chips.
    juce::StringArray idsOf (const RandomDock& dock)
    {
        juce::StringArray ids;
        for (const auto& chip : dock.chips)
            ids.add (chip->getButtonText());
        return ids;
    }

    // Calls the component's own mouse handlers at its centre, in its local coordinates, so the
    // position fits whatever size the dock gave it.
    void click (juce::Component& c)
    {
        mouse::click (c, c.getLocalBounds().getCentre().toFloat(), mouse::left());
    }
} // namespace

class Docks : public looktest::LookTest
{
protected:
    // The fixed seed makes the rolls repeat from run to run. Clearing the history last lets
    // steps() count from zero, whatever building the processor recorded.
    void SetUp() override
    {
        LookTest::SetUp();
        proc = std::make_unique<ZelvoMordavelProcessor>();
        proc->random.setSeed (7);
        proc->undoManager.clearUndoHistory();
    }

    // Docks made in a test are locals of its body, so they are gone before the processor they were
    // made from. The base class is torn down last, the reverse of SetUp().
    void TearDown() override
    {
        proc.reset();
        LookTest::TearDown();
    }

    // Lists just what undo could still take back, newest first: the count falls by one after an
    // undo and grows with each new step.
    juce::StringArray steps() const { return proc->undoManager.getUndoDescriptions(); }
    // labelOf() leaves out the time stamp that HistoryNames::name() adds, so the expected labels
    // don't depend on the clock.
    juce::String lastLabel() const { return HistoryNames::labelOf (proc->undoManager.getUndoDescription()); }

    // Lets rounding pass but not a real change: the margin is 1e-5 of the value plus a fixed 1e-5.
    // At 2500 that is about 0.025; at 0 the fixed part alone remains, without which a value of 0
    // would need an exact match.
    static bool same (const ValueArray& a, const ValueArray& b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            if (std::abs (a[i] - b[i]) > std::abs (a[i]) * 1e-5f + 1e-5f)
                return false;
        return true;
    }

    std::unique_ptr<ZelvoMordavelProcessor> proc;
};

TEST_F (Docks, ChipsQuickChoicesAndWords)
{
    auto random = makeRandomDock (*proc);
    auto reset = makeResetPanel (*proc, {});

    EXPECT_EQ (idsOf (*random), kRandomIds);
    EXPECT_EQ (idsOf (*reset), kResetIds);
    // Both panels are the same type and open alike. In the state string the first field is AMOUNT
    // (60) and the second the ticked ids, separated by spaces.
    for (const auto* dock : { random.get(), reset.get() })
    {
        EXPECT_EQ (dock->tickedIds(), juce::StringArray { "STEPS" });
        EXPECT_EQ (dock->getState(), "60|STEPS|0");
        for (const auto& chip : dock->chips)
            EXPECT_EQ (chip->getTooltip(), partTip (chip->id));
    }
    // The É is spelled as its two UTF-8 bytes and wrapped in CharPointer_UTF8, because a
    // juce::String made from a plain char pointer expects ASCII.
    EXPECT_TRUE (partTip ("VAIVEN").endsWith (juce::String (juce::CharPointer_UTF8 ("VAIV\xc3\x89N turns on"))));
    // An id without a tip comes back unchanged.
    EXPECT_EQ (partTip ("NOPE"), "NOPE");

    struct Quick
    {
        const RandomDock* dock;
        int index;
        const char* name;
        const char* tip;
    };
    // Each tip spells out the set its button ticks, in chip order. ALL leaves out VAIVEN and ALL
    // BUT THE SHORES leaves out SHORES; a button that ticks the full set says "everything" instead
    // of listing it.
    const Quick quicks[] = {
        { random.get(), 0, "THE SEQUENCE", "Tick STEPS" },
        { random.get(), 1, "THE WHEEL", "Tick WHEEL, STEPS" },
        { random.get(), 2, "THE MODULES", "Tick FOLLOW, FINE, VOICE, PEDAL, SPARKS, STRIKE, LFO" },
        { random.get(), 3, "ALL", "Tick WHEEL, STEPS, FOLLOW, FINE, VOICE, PEDAL, SPARKS, STRIKE, MIXER, LFO" },
        { random.get(), 4, "EVERYTHING", "Tick everything" },
        { reset.get(), 0, "SOUND ONLY", "Tick WHEEL, STEPS, FOLLOW, FINE, VOICE, PEDAL, SPARKS, STRIKE, LFO" },
        { reset.get(), 1, "ALL BUT THE SHORES", "Tick WHEEL, STEPS, FOLLOW, FINE, VOICE, PEDAL, SPARKS, STRIKE, MIXER, LFO" },
        { reset.get(), 2, "EVERYTHING", "Tick everything" },
    };
    EXPECT_EQ (random->quickButtons.size(), 5u);
    EXPECT_EQ (reset->quickButtons.size(), 3u);
    for (const auto& q : quicks)
    {
        auto& button = *q.dock->quickButtons[(size_t) q.index].first;
        EXPECT_EQ (button.getButtonText(), q.name);
        EXPECT_EQ (button.getTooltip(), q.tip) << q.name;
    }

    EXPECT_EQ (random->rollButton.getButtonText(), "ROLL");
    EXPECT_EQ (random->closeButton.getButtonText(), "CLOSE");
    EXPECT_TRUE (random->amount.isVisible());
    // The RESET panel is the random dock with other words: its roll button resets, and the amount
    // and the where buttons, which have no use here, are hidden or not made.
    EXPECT_EQ (reset->words.title, "RESET");
    EXPECT_EQ (reset->rollButton.getButtonText(), "RESET");
    EXPECT_EQ (reset->closeButton.getButtonText(), "CANCEL");
    EXPECT_EQ (reset->rollButton.getTooltip(), "RESET (RETURN): what is ticked goes back to the start, as one undo step");
    EXPECT_EQ (reset->closeButton.getTooltip(), "CANCEL (ESC): nothing changes. The RESET key opens it again");
    EXPECT_EQ (reset->words.hint, "EVERYTHING ELSE STAYS. UNDO TAKES IT BACK.");
    EXPECT_FALSE (reset->amount.isVisible());
    EXPECT_TRUE (reset->whereButtons.empty());

    // Both stand 206 high at 600, as the editor places them.
    EXPECT_EQ (random->heightFor (600), 206);
    EXPECT_EQ (reset->heightFor (600), 206);
}

TEST_F (Docks, RollIsOneNamedStepAndShowsOriginal)
{
    auto dock = makeRandomDock (*proc);
    EXPECT_FALSE (dock->originalButton.isVisible()) << "nothing rolled yet";

    const auto start = proc->currentValues();
    // Sets the ticks through the state string; the amount stays 60, which the label below words as
    // BOLD.
    dock->setState ("60|WHEEL STEPS|0");
    ASSERT_TRUE (dock->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));

    // Two parts were rolled and many values may have moved, yet the history must gain a single
    // step.
    ASSERT_EQ (steps().size(), 1);
    EXPECT_EQ (lastLabel(), "RANDOM  WHEEL STEPS  (BOLD)");
    EXPECT_FALSE (same (proc->currentValues(), start));
    // The message has the label without the strength word, followed by the fixed reminder.
    EXPECT_EQ (dock->message, juce::String ("RANDOM  WHEEL STEPS") + kNeverChange);
    EXPECT_TRUE (dock->originalButton.isVisible());
    EXPECT_EQ (dock->originalButton.getButtonText(), "ORIGINAL");

    // One undo takes the whole roll back.
    proc->undoManager.undo();
    EXPECT_TRUE (same (proc->currentValues(), start));

    // The strength word follows AMOUNT.
    struct Case
    {
        double amount;
        const char* word;
    };
    // 20, 49, 79 and 100 give the four words. With the 60 above also BOLD, the change from MILD to
    // BOLD lies between 49 and 60.
    for (const auto& c : { Case { 20, "SUBTLE" }, Case { 49, "MILD" }, Case { 79, "BOLD" }, Case { 100, "WILD" } })
    {
        // No listener hears of this change, so the roll has to read the slider itself when it
        // starts.
        dock->amount.setValue (c.amount, juce::dontSendNotification);
        // pick() replaces the ticks: WHEEL and STEPS were ticked before, but the label names LFO
        // alone.
        dock->pick ({ "LFO" });
        click (dock->rollButton);
        EXPECT_EQ (lastLabel(), juce::String ("RANDOM  LFO  (") + c.word + ")");
    }
}

TEST_F (Docks, OriginalGoesBackAndForth)
{
    // Set before the roll, so that ORIGINAL has a name to bring back along with the values.
    proc->heldNames.presetName = "BEFORE";
    auto dock = makeRandomDock (*proc);
    const auto start = proc->currentValues();

    dock->pick ({ "STEPS", "MIXER" });
    dock->roll();
    const auto rolled = proc->currentValues();
    // Renamed after the roll is over. Since "ROLLED" must return with BACK TO RANDOM, the rolled
    // side can't have been captured before this point.
    proc->heldNames.presetName = "ROLLED"; // a name the roll's state carries

    click (dock->originalButton);
    EXPECT_TRUE (same (proc->currentValues(), start));
    EXPECT_EQ (proc->heldNames.presetName, "BEFORE");
    EXPECT_EQ (lastLabel(), "ORIGINAL");
    EXPECT_EQ (dock->message, "ORIGINAL: WHAT YOU HAD BEFORE YOU ROLLED");
    EXPECT_EQ (dock->originalButton.getButtonText(), "BACK TO RANDOM");
    EXPECT_TRUE (dock->originalButton.getToggleState());
    // No snapshots may be left on the processor once the click is done, or a later change could
    // find these.
    EXPECT_FALSE (proc->dockSnapshots.has_value());

    click (dock->originalButton);
    EXPECT_TRUE (same (proc->currentValues(), rolled));
    EXPECT_EQ (proc->heldNames.presetName, "ROLLED");
    EXPECT_EQ (lastLabel(), "BACK TO RANDOM");
    EXPECT_EQ (dock->message, "BACK TO THE ROLL");
    EXPECT_EQ (dock->originalButton.getButtonText(), "ORIGINAL");
    // Switching adds steps of its own instead of walking the history back, so both switches can be
    // undone too.
    EXPECT_EQ (steps().size(), 3) << "roll, ORIGINAL, BACK TO RANDOM";

    // Undo of BACK TO RANDOM shows the original again, names included.
    proc->undoManager.undo();
    EXPECT_TRUE (same (proc->currentValues(), start));
    EXPECT_EQ (proc->heldNames.presetName, "BEFORE");

    // A reopened dock finds the toggle where the processor left it.
    auto again = makeRandomDock (*proc);
    // The button shows because the processor, not the closed dock, remembers the roll. It isn't
    // toggled although the undo has just restored the original values: the flag is not worked out
    // from the values.
    EXPECT_TRUE (again->originalButton.isVisible());
    EXPECT_FALSE (again->originalButton.getToggleState());
    proc->showingOriginal = true;
    // The flag was set directly on the processor, so the dock is told to read it again.
    followRollMemory (*again, *proc);
    EXPECT_EQ (again->originalButton.getButtonText(), "BACK TO RANDOM");

    // With the roll forgotten (a preset load) ORIGINAL changes nothing and hides.
    proc->forgetRoll();
    const auto before = steps().size();
    originalFromDock (*again, *proc);
    EXPECT_EQ (steps().size(), before);
    EXPECT_FALSE (again->originalButton.isVisible());
    EXPECT_EQ (again->message, "BACK TO THE ROLL");
}

TEST_F (Docks, ResetPanelPutsTickedPartsBack)
{
    int afterResets = 0;
    // The callback counts the panel's resets, including the one below that finds nothing to do.
    auto panel = makeResetPanel (*proc, [&afterResets] { ++afterResets; });

    // Moves four values away from their start so that each reset shows what it touched and what it
    // left alone. The history is cleared afterwards, so SET UP is not counted.
    auto moved = proc->currentValues();
    moved[param::freno] = 1.0f;
    moved[param::coarse] = getParamSpec (param::coarse).max;
    moved[param::mix] = 0.25f;
    moved[param::tempo] = 90.0f;
    proc->setValues (moved, HistoryNames::name ("SET UP"));
    proc->undoManager.clearUndoHistory();

    // WHEEL lets go of FRENO; TEMPO belongs to no part.
    panel->pick ({ "WHEEL" });
    panel->roll();
    EXPECT_EQ (steps().size(), 1);
    EXPECT_EQ (lastLabel(), "RESET  WHEEL");
    EXPECT_EQ (panel->message, "RESET  WHEEL  (UNDO takes it back)");
    EXPECT_EQ (proc->currentValues()[param::freno], 0.0f);
    EXPECT_NEAR (proc->currentValues()[param::tempo], 90.0f, 1e-4f);
    EXPECT_EQ (afterResets, 1);

    // SHORES alone with none stored: nothing to reset, no step.
    panel->pick ({ "SHORES" });
    panel->roll();
    // Still the one step from WHEEL: an empty step would make the user press undo once for no
    // effect. The callback runs all the same.
    EXPECT_EQ (steps().size(), 1);
    EXPECT_EQ (panel->message, "NOTHING TO RESET");
    EXPECT_EQ (afterResets, 2);

    // SHORES and MIXER with a shore stored: one step for both, one undo back.
    ZelvoMordavelProcessor::Shores slots;
    // One slot of the array is filled and the others stay empty, which is enough for SHORES to
    // have something to reset.
    slots[3] = ZelvoMordavelProcessor::Shore { "KEPT", getDefaultValues() };
    proc->putShores (slots);
    panel->pick ({ "SHORES", "MIXER" });
    panel->roll();
    // One step from WHEEL plus one from this reset: putShores() adds none itself.
    EXPECT_EQ (steps().size(), 2);
    // Picked as SHORES, MIXER but named in chip order.
    EXPECT_EQ (lastLabel(), "RESET  MIXER SHORES");
    EXPECT_EQ (panel->message, "RESET  MIXER SHORES  (UNDO takes it back)");
    EXPECT_FALSE (proc->shores[3].has_value());
    EXPECT_NEAR (proc->currentValues()[param::mix], getParamSpec (param::mix).def, 1e-4f);

    proc->undoManager.undo();
    // Asserted, not just expected, because the next line reads through the optional.
    ASSERT_TRUE (proc->shores[3].has_value());
    EXPECT_EQ (proc->shores[3]->name, "KEPT");
    // coarse is still at its maximum, so neither the WHEEL reset nor the undo moved it.
    EXPECT_NEAR (proc->currentValues()[param::coarse], getParamSpec (param::coarse).max, 1e-3f);
    EXPECT_NEAR (proc->currentValues()[param::mix], 0.25f, 1e-4f);

    // Nothing ticked never reaches the processor; the handler still words it.
    resetFromPanel (*panel, *proc, {});
    EXPECT_EQ (panel->message, "NOTHING TICKED");
    // Two steps less the one undone above.
    EXPECT_EQ (steps().size(), 1) << "no step of its own";
}
