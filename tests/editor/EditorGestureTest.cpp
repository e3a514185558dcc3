/*
 * Drives the editor's controls with hand-made mouse, wheel and key events and checks what lands in
 * the undo history. In gesture() the control hears a press or release first and the editor second,
 * and the changes between the two have to end as one named step. Gestures reads the history and
 * the parameter texts back for comparison. PadUndo builds on it with stopped timers and a clock of
 * its own, so the pad moves only inside tick(). The history is cleared after setup, because the
 * tests count steps from zero and take index 0 as the newest.
 */
#include "EditorFixture.h"
#include "MouseSupport.h"

using namespace zelvo::mordavel;
using zelvo::mordavel::ui::HistoryNames;

namespace
{
    // Registered while statics are initialised, so it is in place before the tests run. googletest
    // takes over the pointer and deletes it; the constant is there only to make the call possible
    // at namespace scope.
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    /** A press, drag and release as the window delivers them: the control's
        own handler first, then the editor as the mouse listener of all. */
    void gesture (ZelvoMordavelEditor& editor, juce::Component& c, juce::Point<float> from, juce::Point<float> to,
                  juce::ModifierKeys mods = mouse::left())
    {
        const auto down = mouse::event (c, from, mods, from);
        c.mouseDown (down);
        editor.mouseDown (down);
        for (int i = 1; i <= 8; ++i)
        {
            // Eight equal moves, the last one exactly on the target: from y = 23 to y = -20 the
            // first drag is at 17.625 and the eighth at -20. These go to the control alone; the
            // editor is told of the press and the release.
            const auto drag = mouse::event (c, from + (to - from) * ((float) i / 8.0f), mods, from, 1, true);
            c.mouseDrag (drag);
        }
        const auto up = mouse::event (c, to, mods, from, 1, from != to);
        c.mouseUp (up);
        editor.mouseUp (up);
    }

    class Gestures : public EditorFixture
    {
    protected:
        void SetUp() override
        {
            EditorFixture::SetUp();
            for (auto& s : editor->sliders)
                s->setPopupDisplayEnabled (false, false, nullptr); // value bubbles are windows
            proc.undoManager.clearUndoHistory();
        }

        juce::StringArray steps() const
        {
            // getUndoDescriptions lists the step that undo would take next first, so steps()[0] is
            // the newest. labelOf turns a stored transaction name into the label the tests
            // compare.
            juce::StringArray labels;
            for (const auto& name : proc.undoManager.getUndoDescriptions())
                labels.add (HistoryNames::labelOf (name));
            return labels;
        }

        juce::String text (int index) const
        {
            auto* p = proc.params[(size_t) index];
            return p->getText (p->getValue(), 24).trim();
        }
    };
} // namespace

TEST_F (Gestures, AKnobDragIsOneStepNamedAfterItsValues)
{
    auto* edge = editor->slider (param::edge);
    const auto before = text (param::edge);
    gesture (*editor, *edge, { 23.0f, 23.0f }, { 23.0f, -20.0f });

    ASSERT_EQ (steps().size(), 1);
    EXPECT_EQ (steps()[0], "EDGE  " + before + " > " + text (param::edge));
    EXPECT_NE (before, text (param::edge));

    proc.undoManager.undo();
    EXPECT_EQ (text (param::edge), before);
}

TEST_F (Gestures, AFaderThatJumpsToThePressStillNamesItsOldValue)
{
    // A linear slider moves to the press inside its own mouse-down, before
    // the editor hears of the press.
    auto* coarse = editor->slider (param::coarse);
    const auto before = text (param::coarse);
    // Press and release share one point, so all eight drags stay on the spot and the value can
    // change only through the jump in mouseDown. Since gesture() calls the control before the
    // editor, the old value in the label cannot come from reading the slider at the editor's own
    // mouseDown.
    gesture (*editor, *coarse, { 15.0f, 150.0f }, { 15.0f, 150.0f });

    ASSERT_EQ (steps().size(), 1);
    EXPECT_EQ (steps()[0], "COARSE  " + before + " > " + text (param::coarse));
    proc.undoManager.undo();
    EXPECT_EQ (text (param::coarse), before);
    EXPECT_FALSE (proc.undoManager.canUndo()) << "the jump went nowhere else";
}

TEST_F (Gestures, SwitchClickWheelAndDoubleClickAreOneStepEach)
{
    // A button clicks only under a real mouse: the click itself is made by hand.
    auto* fine = dynamic_cast<juce::Button*> (editor->control (param::fineOn));
    const auto at = mouse::event (*fine, { 10.0f, 10.0f }, mouse::left(), { 10.0f, 10.0f });
    editor->mouseDown (at);
    fine->setToggleState (true, juce::sendNotificationSync);
    editor->mouseUp (at);
    ASSERT_EQ (steps().size(), 1);
    EXPECT_EQ (steps()[0], "FINE STONE  Off > On");

    auto* bite = editor->slider (param::bite);
    juce::MouseWheelDetails wheel { 0.0f, 0.3f, false, false, false };
    // A wheel turn has no press and release around it, and the editor's handlers are not called
    // here, so the step has to come from the turn itself.
    bite->mouseWheelMove (mouse::event (*bite, { 20.0f, 20.0f }, {}, { 20.0f, 20.0f }), wheel);
    ASSERT_EQ (steps().size(), 2);
    EXPECT_TRUE (steps()[0].startsWith ("BITE  ")) << steps()[0];

    // The second click of a double-click returns the knob to its default after its release.
    const juce::Point<float> here (20.0f, 20.0f);
    gesture (*editor, *bite, here, here);
    // The count goes from two to three: the click above moved nothing and left no step, and the
    // return to the default is a step of its own. The wheel turn before it matters too, since a
    // knob already at its default would have nothing to record.
    bite->mouseDoubleClick (mouse::event (*bite, here, mouse::left(), here, 2));
    EXPECT_EQ (steps().size(), 3);
    EXPECT_TRUE (steps()[0].endsWith ("> " + text (param::bite))) << steps()[0];
    EXPECT_NEAR (plain (param::bite), getParamSpec (param::bite).def, 1e-6f);
}

TEST_F (Gestures, AutomationBeforeAPressStaysInTheStepBefore)
{
    proc.params[param::mix]->setValueNotifyingHost (0.3f); // not recorded yet
    auto* edge = editor->slider (param::edge);
    // The press has to file the waiting MIX change before the EDGE step begins. If both ended in
    // one step there would be one entry instead of two, and undoing EDGE would also take MIX back
    // from 0.3.
    gesture (*editor, *edge, { 23.0f, 23.0f }, { 23.0f, 0.0f });

    ASSERT_EQ (steps().size(), 2);
    EXPECT_TRUE (steps()[0].startsWith ("EDGE  ")) << steps()[0];
    proc.undoManager.undo();
    EXPECT_NEAR (proc.params[param::mix]->getValue(), 0.3f, 1e-6f);
}

TEST_F (Gestures, RightButtonMovesNothingAndMakesNoStep)
{
    auto* edge = editor->slider (param::edge);
    const float start = plain (param::edge);
    // The MIDI menu itself would need a screen; a press elsewhere on the control's right shows what it may not do.
    edge->mouseDown (mouse::event (*edge, { 23.0f, 23.0f }, mouse::right(), { 23.0f, 23.0f }));
    // 53 pixels up, further than the 43 of the left-button drag that moves the same knob in the
    // first test, so an unchanged value is due to the button and not to a short path.
    edge->mouseDrag (mouse::event (*edge, { 23.0f, -30.0f }, mouse::right(), { 23.0f, 23.0f }, 1, true));
    edge->mouseUp (mouse::event (*edge, { 23.0f, -30.0f }, mouse::right(), { 23.0f, 23.0f }, 1, true));
    EXPECT_EQ (plain (param::edge), start);
    EXPECT_EQ (steps().size(), 0);
}

TEST_F (Gestures, ModuleMenus)
{
    const auto zones = editor->moduleZones();
    ASSERT_EQ (zones.size(), 10u);
    const auto& follow = zones[1];
    EXPECT_EQ (follow.title, "FOLLOW");

    std::vector<int> params, switches;
    // Fills both vectors from the panel's zone. The same two are passed again for the LFO and for
    // the first panel, whose switches must come out empty, so each call has to replace what they
    // held.
    editor->collectModule (follow, params, switches);
    EXPECT_EQ (params, (std::vector<int> { param::followOn, param::followAmount, param::followAttack, param::followRelease }));
    EXPECT_EQ (switches, std::vector<int> { param::followOn });

    const auto items = [] (const juce::PopupMenu& menu) {
        std::vector<std::pair<int, juce::String>> out;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            out.emplace_back (item.isSectionHeader ? -1 : item.isSeparator ? -2 : item.itemID, item.text);
        }
        return out;
    };

    using Items = std::vector<std::pair<int, juce::String>>;
    // Id 100 is the first switch and further switches count on from it, so LFO 3 has 102; 1 resets
    // and 2 starts MIDI learn. One switch gives a plain TURN ON and ON key, several give their
    // names and ON keys.
    EXPECT_EQ (items (editor->makeModuleMenu (follow, switches)),
               (Items { { -1, "FOLLOW" }, { 100, "TURN ON" }, { 1, "RESET FOLLOW  (back to the start; UNDO takes it back)" },
                        { -2, "" }, { 2, "MIDI LEARN ...  (its ON key)" } }));

    editor->applyModuleMenu (follow, params, switches, 100);
    EXPECT_EQ (plain (param::followOn), 1.0f);
    EXPECT_EQ (steps()[0], "FOLLOW  ON");
    EXPECT_EQ (editor->statusText, "FOLLOW  ON   (UNDO TAKES IT BACK)");

    // Reset puts the panel back to its defaults and turns the module on.
    proc.params[param::followOn]->setValueNotifyingHost (0.0f);
    proc.params[param::followAmount]->setValueNotifyingHost (0.9f);
    editor->applyModuleMenu (follow, params, switches, 1);
    EXPECT_EQ (plain (param::followOn), 1.0f);
    EXPECT_FLOAT_EQ (plain (param::followAmount), getParamSpec (param::followAmount).def);
    EXPECT_EQ (steps()[0], "RESET  FOLLOW");

    // Several switches name themselves; the fixed ones of the LFO panel.
    const auto& lfo = zones[9];
    editor->collectModule (lfo, params, switches);
    const auto lfoItems = items (editor->makeModuleMenu (lfo, switches));
    EXPECT_EQ (lfoItems[1], (std::pair<int, juce::String> { 100, "TURN ON LFO 1" }));
    EXPECT_EQ (lfoItems[3], (std::pair<int, juce::String> { 102, "TURN ON LFO 3" }));
    EXPECT_EQ (lfoItems.back().second, "MIDI LEARN ...  (its ON keys)");

    // A panel without on keys: its header and RESET only.
    editor->collectModule (zones[0], params, switches);
    EXPECT_TRUE (switches.empty());
    const auto glass = items (editor->makeModuleMenu (zones[0], switches));
    ASSERT_EQ (glass.size(), 2u);
    EXPECT_EQ (glass[1].first, 1);
}

TEST_F (Gestures, Keys)
{
    const auto ctrl = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    proc.setValues ([this] { auto v = proc.currentValues(); v[param::edge] = 500.0f; return v; }(), HistoryNames::name ("ONE"));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', ctrl, 0)));
    EXPECT_GT (std::abs (plain (param::edge) - 500.0f), 1.0f);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('Z', ctrl | shift, 0)));
    EXPECT_NEAR (plain (param::edge), 500.0f, 0.01f);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('z', ctrl, 0)));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress ('y', ctrl, 0)));
    EXPECT_NEAR (plain (param::edge), 500.0f, 0.01f);
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('z', 0, 0)));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('x', ctrl, 0)));

    // Escape: a waiting learn first, then FRENO.
    proc.params[param::freno]->setValueNotifyingHost (1.0f);
    proc.midiMap->startLearn (param::edge);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (proc.midiMap->isLearning());
    EXPECT_EQ (editor->statusText, "MIDI LEARN  |  CANCELLED");
    // One Escape does one thing: the first ended the learn and left FRENO on, and it takes the
    // second to let it go.
    EXPECT_EQ (plain (param::freno), 1.0f);
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (plain (param::freno), 0.0f);
    EXPECT_EQ (editor->statusText, "FRENO  |  LET GO  |  THE STEPS MOVE AGAIN");
    EXPECT_EQ (HistoryNames::labelOf (proc.undoManager.getUndoDescription()), "FRENO  OFF");
    // With nothing left to do Escape is still taken.
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, shift, 0)));
}

//==============================================================================
namespace
{
    /** The window with its pad open; the pad engine's and the state's timers
        stepped by hand, on a clock of the test's own. */
    class PadUndo : public Gestures
    {
    protected:
        void SetUp() override
        {
            Gestures::SetUp();
            proc.pad->stopTimer();
            // The engine reads the time through this function, so the time it sees follows the
            // member now and not the speed of the machine.
            proc.pad->clock = [this] { return now; };
            editor->toggleZelvoPad();
            panel = editor->zelvoPad.get();
            panel->stopTimer();
        }

        /** One tick of the pad engine, then the state files what changed, as its own timer does. */
        void tick (int ticks = 1)
        {
            for (int i = 0; i < ticks; ++i)
            {
                // Time moves before the callback, so the engine sees one whole tick gone by. The
                // flush belongs inside the loop, because changes filed only at the end would hide
                // steps made in between.
                now += zelvo::pad::Engine::kTickMs;
                proc.pad->timerCallback();
                proc.flushParametersToTree();
            }
        }

        juce::Point<float> at (float x, float y) const
        {
            // x and y run from 0 to 1 inside the pad less a margin of 8 pixels on each side, and y
            // counts upwards while pixels count down. at (0.5, 0.5) is the middle; at (0.9, 0.85)
            // is nine tenths across and 15 % below the top.
            const auto inner = panel->padArea.toFloat().reduced (8.0f);
            return { inner.getX() + x * inner.getWidth(), inner.getBottom() - y * inner.getHeight() };
        }

        /** A press, a drag and a release on the pad as the window delivers them, the pad ticking between. */
        void drag (juce::Point<float> from, juce::Point<float> to)
        {
            const auto down = mouse::event (*panel, from, mouse::left(), from);
            panel->mouseDown (down);
            editor->mouseDown (down);
            // With the tick after each of the eight drags the engine runs nine times before the
            // release, so the move spans many flushes and still has to end as one step. No tick
            // follows the release here; the test does that.
            tick();
            for (int i = 1; i <= 8; ++i)
            {
                panel->mouseDrag (mouse::event (*panel, from + (to - from) * ((float) i / 8.0f), mouse::left(), from, 1, true));
                tick();
            }
            const auto up = mouse::event (*panel, to, mouse::left(), from, 1, true);
            panel->mouseUp (up);
            editor->mouseUp (up);
        }

        /** A click on one of the panel's buttons, the window hearing of the press. */
        void click (juce::Button& button)
        {
            const auto centre = button.getLocalBounds().getCentre().toFloat();
            const auto down = mouse::event (button, centre, mouse::left(), centre);
            editor->mouseDown (down);
            button.onClick();
            editor->mouseUp (down);
        }

        /** Every host parameter's normalised value, the pad's four last. */
        std::vector<float> sound() const
        {
            std::vector<float> v;
            for (auto* p : proc.getParameters())
                v.push_back (p->getValue());
            return v;
        }

        static int differences (const std::vector<float>& a, const std::vector<float>& b)
        {
            int n = 0;
            // Both vectors must be equally long, as b is read by a's indices. A change of up to
            // 0.000001 is taken as rounding and not counted.
            for (size_t i = 0; i < a.size(); ++i)
                n += std::abs (a[i] - b[i]) > 1.0e-6f ? 1 : 0;
            return n;
        }

        double now = 1000.0;
        zelvo::pad::Panel* panel = nullptr;
    };
} // namespace

TEST_F (PadUndo, UndoBringsBackTheSoundBeforeAPadMoveAndRedoTheMove)
{
    const auto ctrl = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    const struct { const char* name; bool hold, corners, drive; } cases[] {
        { "held move, HOLD", true, false, false },
        { "held move, HOLD, CORNERS", true, true, false },
        { "touch ended without HOLD", false, false, false },
        { "the drive switched on and run", false, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        proc.pad->applyTemplate (proc.pad->setup.builtIns[c.corners ? 8 : 0], false); // WHITE HOT, THE EDGE
        ASSERT_EQ (proc.pad->isCorners(), c.corners);
        proc.pad->set ("hold", c.hold);
        proc.pad->set ("drive", false);
        for (int axis = 0; axis < 2; ++axis)
            proc.pad->padParams[(size_t) axis]->setValueNotifyingHost (0.5f);
        tick (40);
        proc.loadFactoryPreset (0); // INIT, the pad resting in the middle
        tick (40);
        // The lines above may have recorded steps. Clearing has to follow the last setup tick, so
        // that stepsBefore is empty and a count of one means the move alone.
        proc.undoManager.clearUndoHistory();
        panel->refresh();

        const auto before = sound();
        const auto stepsBefore = steps().joinIntoString (" / ");

        if (c.drive)
        {
            click (panel->driveButton);
            tick (40);
        }
        else
        {
            drag (at (0.5f, 0.5f), at (0.9f, 0.85f));
            tick (40);
        }
        const auto moved = sound();
        const auto stepsMoved = steps().joinIntoString (" / ");
        ASSERT_EQ (steps().size(), 1);
        if (c.hold)
        {
            // The two axes can account for two changes, so a count of three needs at least one
            // parameter besides them.
            EXPECT_GE (differences (before, moved), 3) << "the targets and the pad stay where the move left them";
        }
        else if (! c.drive)
        {
            EXPECT_EQ (differences (before, moved), 0) << "the release put the sound back";
        }

        ASSERT_TRUE (editor->keyPressed (juce::KeyPress ('z', ctrl, 0)));
        // Gives the engine forty chances to write its own position over the restored values, which
        // is how an undo could be spoilt or a new step made. A new step would also empty the redo
        // list.
        tick (40);
        EXPECT_EQ (differences (sound(), before), 0) << "the undo brought back another sound";
        EXPECT_EQ (steps().joinIntoString (" / "), stepsBefore) << "the undo made a step of its own";
        EXPECT_TRUE (proc.undoManager.canRedo()) << "the move can no longer be redone";

        ASSERT_TRUE (editor->keyPressed (juce::KeyPress ('z', ctrl | shift, 0)));
        // Compared before any tick, because a running drive would already have moved the sound on;
        // the other cases are ticked and compared again below.
        EXPECT_EQ (differences (sound(), moved), 0) << "the redo brought back another sound";
        EXPECT_EQ (steps().joinIntoString (" / "), stepsMoved);
        if (c.drive)
        {
            proc.pad->setDrive (false); // a running drive goes on moving the pad
            continue;
        }
        tick (40);
        EXPECT_EQ (differences (sound(), moved), 0) << "the redo was moved on";
        EXPECT_EQ (steps().joinIntoString (" / "), stepsMoved);
    }
}
