// The XYZW pad panel: layout, the set-up buttons and menus, templates, and
// the pad surface's gestures against the processor's pad engine.
#include "PadHost.h"
#include "PadPanel.h"

#include "MouseSupport.h"
#include "VaivenTestSupport.h"

#include "Capitals.h"

#include <set>

using namespace widgettest;
using zelvo::pad::Panel;
using zelvo::pad::Template;

namespace
{
    // Builds the flags for a left press with keyboard modifiers held. The extra flags are or-ed
    // in, so Alt and Shift can be passed together.
    juce::ModifierKeys leftWith (int extra)
    {
        return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra);
    }

    // Fixture around one panel wired to the processor's own engine. Menus, learn requests and
    // status messages are caught in members, so a test acts on the panel and then reads what came
    // out. With the timer stopped, time moves only when a test calls tickPad() or timerCallback().
    class PadPanel : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            // The base goes first, because makePanel() reaches through proc for the engine and
            // takes its status sink.
            WidgetTest::SetUp();
            panel = makePanel();
        }

        void TearDown() override
        {
            // A panel destroyed in the middle of a drag still closes its gesture on the engine, so
            // it must go before the base tears down. Resetting is harmless when a test has already
            // destroyed the panel.
            panel.reset();
            WidgetTest::TearDown();
        }

        // Builds the panel at a fixed size of 700 by 300, which the pixel and layout numbers in
        // the tests below depend on.
        std::unique_ptr<Panel> makePanel()
        {
            // The learn callback captures the fixture, so the panel must not outlive it. It only
            // records the request and opens nothing.
            auto p = std::make_unique<Panel> (
                engine(), zelvo::mordavel::ui::makePadStyle (palette()),
                [this] (std::vector<int> axes, juce::String title, juce::Component* anchor) {
                    learned.push_back ({ axes, title, anchor });
                },
                sink());
            p->stopTimer(); // ticks are stepped by hand
            p->setBounds (0, 0, 700, 300);
            // Menus go to the catcher instead of the screen. A test opens one through a button's
            // onClick and answers it with menus.choose (id).
            p->showMenu = menus.shower();
            return p;
        }

        zelvo::pad::Engine& engine() const { return *proc->pad; }

        /** Where a pad point (0..1, Y upwards) is on the surface. */
        juce::Point<float> at (float x, float y) const
        {
            // The dot travels in an area 8 px inside the drawn pad: the pad (218, 42, 332, 246)
            // leaves (226, 50, 316, 230). So at (0.2f, 0.7f) is x = 226 + 63.2 = 289.2 and y = 280
            // - 161 = 119. If the panel's inset changes, this one has to follow.
            const auto inner = panel->padArea.toFloat().reduced (8.0f);
            return { inner.getX() + x * inner.getWidth(), inner.getBottom() - y * inner.getHeight() };
        }

        float pad (int axis) const { return engine().padParams[(size_t) axis]->getValue(); }
        // Sets the parameter as a host or MIDI would, without a press on the panel, so no panel
        // gesture is opened.
        void setPad (int axis, float v) { engine().padParams[(size_t) axis]->setValueNotifyingHost (v); }
        // The target's value in 0..1, the same scale as the pad axes, so a dot position can be
        // compared with it directly.
        float normalised (int row) const { return proc->params[(size_t) row]->getValue(); }

        /** A target's table row by parameter id. */
        int rowOf (const juce::String& id) const
        {
            for (int i = 0; i < zelvo::mordavel::kNumParams; ++i)
                if (proc->params[(size_t) i]->paramID == id)
                    return i;
            // No such id. normalised() casts its row to size_t, so a test must only pass on rows
            // of ids that exist.
            return -1;
        }

        // The place in the engine's target list, which is what axisTarget() and cornerTarget()
        // return and what a menu id less one means. It is not the table row that rowOf() gives, so
        // the two must not be mixed.
        int targetIndexOf (const juce::String& id) const
        {
            const auto& targets = engine().setup.targets;
            for (size_t i = 0; i < targets.size(); ++i)
                if (targets[i]->paramID == id)
                    return (int) i;
            return -1;
        }

        void press (juce::Point<float> p, juce::ModifierKeys mods = mouse::left())
        {
            // Kept for the drag and release events that follow, which must carry the point where
            // the button went down.
            downAt = p;
            panel->mouseDown (mouse::event (*panel, p, mods, p));
        }
        void dragTo (juce::Point<float> p, juce::ModifierKeys mods = mouse::left())
        {
            panel->mouseDrag (mouse::event (*panel, p, mods, downAt, 1, true));
        }
        void release (juce::Point<float> p, juce::ModifierKeys mods = mouse::left())
        {
            panel->mouseUp (mouse::event (*panel, p, mods, downAt, 1, true));
        }

        // Applies a built-in set-up by its exact name. A name that none of them has changes
        // nothing, so a misspelt one shows up only in the checks that follow.
        void applyBuiltIn (const juce::String& name)
        {
            for (const auto& t : engine().setup.builtIns)
                if (t.name == name)
                    engine().applyTemplate (t, false);
            // The set-up was changed behind the panel's back and its timer is stopped, so without
            // this the captions would still show the old one.
            panel->refresh();
        }

        // One call of the learn callback: the axes to learn, the menu's title and the component it
        // would hang from. The anchor is only compared by address.
        struct Learned
        {
            std::vector<int> axes;
            juce::String title;
            juce::Component* anchor;
        };
        std::vector<Learned> learned;
        MenuCatcher menus;
        std::unique_ptr<Panel> panel;
        juce::Point<float> downAt;
    };
} // namespace

//==============================================================================
TEST_F (PadPanel, LayoutInBothModes)
{
    // One control with its bounds in each mode. An empty axes rectangle means the control is not
    // checked in axes mode, as with the sign buttons, which are hidden there.
    struct Expect
    {
        juce::Component* c;
        juce::Rectangle<int> axes, corners;
    };
    // Slots are 24 high and 28 apart, so slot 3 is at 44 + 3 * 28 = 128. In corners mode a slot
    // gives up 28 px of width for its sign: it ends at 12 + 168 = 180, the sign starts at 183 and
    // ends at 208, where the slot ended in axes mode.
    const Expect rows[] = {
        { &panel->closeButton, { 624, 13, 64, 22 }, { 624, 13, 64, 22 } },
        { &panel->slots[0], { 12, 44, 196, 24 }, { 12, 44, 168, 24 } },
        { &panel->slots[3], { 12, 128, 196, 24 }, { 12, 128, 168, 24 } },
        { &panel->signs[1], {}, { 183, 72, 25, 24 } },
        { &panel->onButton, { 13, 164, 47, 22 }, { 13, 164, 47, 22 } },
        { &panel->modeButton, { 62, 164, 47, 22 }, { 62, 164, 47, 22 } },
        { &panel->holdButton, { 111, 164, 47, 22 }, { 111, 164, 47, 22 } },
        { &panel->resetButton, { 160, 164, 47, 22 }, { 160, 164, 47, 22 } },
        { &panel->templatesButton, { 13, 190, 96, 22 }, { 13, 190, 96, 22 } },
        { &panel->randomButton, { 111, 190, 96, 22 }, { 111, 190, 96, 22 } },
        { &panel->driveButton, { 560, 42, 128, 30 }, { 560, 42, 128, 30 } },
        { &panel->shapeButton, { 560, 78, 128, 24 }, { 560, 78, 128, 24 } },
        { &panel->rateButton, { 560, 106, 128, 24 }, { 560, 106, 128, 24 } },
        { &panel->sizeSlider, { 560, 152, 128, 22 }, { 560, 152, 128, 22 } },
    };

    EXPECT_EQ (panel->padArea, juce::Rectangle<int> (218, 42, 332, 246));
    for (const auto& r : rows)
    {
        if (! r.axes.isEmpty())
        {
            EXPECT_EQ (r.c->getBounds(), r.axes) << r.c->getName();
        }
    }
    for (const auto& sign : panel->signs)
        EXPECT_FALSE (sign.isVisible());
    EXPECT_TRUE (panel->randomButton.isVisible());

    // A change from elsewhere (undo, MIDI, a state load) reaches the panel on its next tick.
    engine().set ("corners", true);
    panel->timerCallback();
    for (const auto& r : rows)
        EXPECT_EQ (r.c->getBounds(), r.corners) << r.c->getName();
    for (const auto& sign : panel->signs)
        EXPECT_TRUE (sign.isVisible());
    EXPECT_EQ (panel->modeButton.getButtonText(), "CORNERS");
}

TEST_F (PadPanel, CaptionsFollowTheEngine)
{
    // The first built-in set-up, THE EDGE: EDGE, BITE, SHARP, RANGE on X, Y, Z, W.
    EXPECT_EQ (panel->slots[0].getButtonText(), "X   EDGE");
    EXPECT_EQ (panel->slots[3].getButtonText(), "W   RANGE");
    EXPECT_EQ (panel->slots[0].getTooltip(), "What X moves (click to choose; MIDI LEARN is in the same menu)");
    EXPECT_EQ (panel->onButton.getButtonText(), "ON");
    EXPECT_TRUE (panel->onButton.getToggleState());
    EXPECT_EQ (panel->shapeButton.getButtonText(), "CIRCLE");
    EXPECT_EQ (panel->rateButton.getButtonText(), "1 BAR");
    EXPECT_NEAR (panel->sizeSlider.getValue(), 0.7, 1.0e-6);

    // This set-up is in corners mode, where the same four slots are lettered W, X, Y, Z instead of
    // X, Y, Z, W. Slot 0 therefore reads W, and the signs show which way each corner moves its
    // target.
    applyBuiltIn ("INTO THE DARK");
    EXPECT_EQ (panel->slots[0].getButtonText(), "W   EDGE");
    EXPECT_EQ (panel->signs[0].getButtonText(), "-");
    EXPECT_EQ (panel->signs[2].getButtonText(), "+");

    // Stored values may be anything, for example from another state. An unknown target reads as a
    // dash, shape 9 is held to the last choice, DRIFT, and rate -4 to the first, 1/4.
    engine().set ("c1", "noSuchParameter");
    engine().set ("shape", 9);
    engine().set ("rate", -4);
    engine().setDrive (true);
    panel->refresh();
    EXPECT_EQ (panel->slots[1].getButtonText(), "X   -");
    EXPECT_EQ (panel->shapeButton.getButtonText(), "DRIFT");
    EXPECT_EQ (panel->rateButton.getButtonText(), "1/4");
    EXPECT_EQ (panel->driveButton.getButtonText(), "DRIVE ON");
    EXPECT_TRUE (panel->driveButton.getToggleState());
}

//==============================================================================
TEST_F (PadPanel, DragMovesXAndYAndTheReleaseSpringsBack)
{
    // The default set-up has EDGE on X and BITE on Y, so these two targets follow the dot.
    const int edge = rowOf ("edge"), bite = rowOf ("bite");
    const float edgeBefore = normalised (edge), biteBefore = normalised (bite);
    const float restX = pad (0), restY = pad (1);

    // The press alone makes the dot jump to the mouse; no drag is needed. The pad parameters
    // change at once, the targets only on the engine's next tick, which is why tickPad() comes
    // before EDGE is checked.
    press (at (0.2f, 0.7f));
    EXPECT_TRUE (engine().padGesture);
    EXPECT_NEAR (pad (0), 0.2f, 1.0e-4f);
    EXPECT_NEAR (pad (1), 0.7f, 1.0e-4f);
    tickPad();
    EXPECT_NEAR (normalised (edge), 0.2f, 1.0e-4f);

    dragTo (at (0.8f, 0.3f));
    dragTo ({ 2000.0f, -50.0f }); // past the pad: held to 0..1
    // Compared exactly, since a value held to the range ends on 1 and not just near it.
    EXPECT_EQ (pad (0), 1.0f);
    EXPECT_EQ (pad (1), 1.0f);
    dragTo (at (0.8f, 0.3f));
    tickPad();
    EXPECT_NEAR (normalised (edge), 0.8f, 1.0e-4f);
    EXPECT_NEAR (normalised (bite), 0.3f, 1.0e-4f);
    EXPECT_TRUE (proc->anyGestureOpen());

    // Without HOLD the release puts back the targets and the dot in the same call. The checks
    // below run before any tick, so a restore left to the timer would fail them.
    release (at (0.8f, 0.3f));
    EXPECT_FALSE (engine().padGesture);
    EXPECT_FALSE (proc->anyGestureOpen());
    EXPECT_NEAR (normalised (edge), edgeBefore, 1.0e-5f);
    EXPECT_NEAR (normalised (bite), biteBefore, 1.0e-5f);
    EXPECT_NEAR (pad (0), restX, 1.0e-5f);
    EXPECT_NEAR (pad (1), restY, 1.0e-5f);

    // The spring-back is not taken for a new move on the next tick.
    tickPad();
    EXPECT_NEAR (normalised (edge), edgeBefore, 1.0e-5f);
}

TEST_F (PadPanel, WithHoldTheControlsStayWhereTheyAreLeft)
{
    const int edge = rowOf ("edge");
    // HOLD changes only what the release does: the gestures close as usual, but the last dragged
    // values stay instead of those from before the press.
    engine().set ("hold", true);

    press (at (0.2f, 0.7f));
    tickPad();
    dragTo (at (0.9f, 0.6f));
    tickPad();
    release (at (0.9f, 0.6f));

    EXPECT_FALSE (engine().padGesture);
    EXPECT_FALSE (proc->anyGestureOpen());
    EXPECT_NEAR (normalised (edge), 0.9f, 1.0e-4f);
    EXPECT_NEAR (pad (0), 0.9f, 1.0e-4f);
}

TEST_F (PadPanel, ZAndWDragsByModifier)
{
    // A mode and modifier pair with the axis a drag should move.
    struct Case
    {
        bool corners;
        int modifiers;
        int axis; // -1: X and Y
    };
    // In axes mode Alt drags Z and Shift drags W, and Alt wins when both are down. In corners mode
    // the modifiers are ignored and the dot moves as in a plain drag.
    const Case cases[] = {
        { false, juce::ModifierKeys::altModifier, 2 },
        { false, juce::ModifierKeys::shiftModifier, 3 },
        { false, juce::ModifierKeys::altModifier | juce::ModifierKeys::shiftModifier, 2 },
        { true, juce::ModifierKeys::altModifier, -1 },
        { true, juce::ModifierKeys::shiftModifier, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.corners ? "corners " : "axes ") + juce::String (c.modifiers));
        engine().set ("corners", c.corners);
        // HOLD keeps what the drag left, so all four axes are set again for each case. Z and W
        // start at different values, 0.1 and 0.2, so that a drag on the wrong one is noticed.
        engine().set ("hold", true);
        setPad (0, 0.5f);
        setPad (1, 0.5f);
        setPad (2, 0.1f);
        setPad (3, 0.2f);
        tickPad();

        const auto mods = leftWith (c.modifiers);
        const auto start = at (0.3f, 0.3f);
        press (start, mods);
        if (c.axis >= 0)
        {
            // The axis is chosen at the press and kept for the whole drag; the release below sets
            // it back to -1.
            EXPECT_EQ (panel->dragAxis, c.axis);
            EXPECT_NEAR (pad (0), 0.5f, 1.0e-5f); // a Z or W press leaves the dot where it is
            // Up by half the pad's height adds a half.
            dragTo (start.translated (40.0f, -0.5f * (float) panel->padArea.getHeight()), mods);
            // The scale is the full height of the pad area: 123 px of 246 make 0.5, so Z goes from
            // 0.1 to 0.6 and W from 0.2 to 0.7. Over the inset height of 230 it would be 0.535.
            // The 40 px sideways count for nothing.
            EXPECT_NEAR (pad (c.axis), (c.axis == 2 ? 0.1f : 0.2f) + 0.5f, 1.0e-4f);
            EXPECT_NEAR (pad (0), 0.5f, 1.0e-5f);
            EXPECT_NEAR (pad (c.axis == 2 ? 3 : 2), c.axis == 2 ? 0.2f : 0.1f, 1.0e-5f);
        }
        else
        {
            EXPECT_EQ (panel->dragAxis, -1);
            EXPECT_NEAR (pad (0), 0.3f, 1.0e-4f);
            EXPECT_NEAR (pad (2), 0.1f, 1.0e-5f);
        }
        release (start, mods);
        EXPECT_EQ (panel->dragAxis, -1);
        EXPECT_FALSE (proc->anyGestureOpen());
    }
}

TEST_F (PadPanel, WheelMovesZOrW)
{
    setPad (2, 0.3f);
    setPad (3, 0.3f);
    const auto inside = at (0.5f, 0.5f);
    // Sends one wheel step with the given modifiers and no mouse button, since the wheel turns
    // without a press.
    auto wheel = [this] (juce::Point<float> p, int mods, float dx, float dy) {
        juce::MouseWheelDetails w {};
        w.deltaX = dx;
        w.deltaY = dy;
        panel->mouseWheelMove (mouse::event (*panel, p, juce::ModifierKeys (mods), p), w);
    };

    // Half the delta is added: 0.3 + 0.2 / 2 = 0.4. With Shift the same rule moves W instead, here
    // down from 0.3 to 0.2.
    wheel (inside, 0, 0.0f, 0.2f);
    EXPECT_NEAR (pad (2), 0.4f, 1.0e-5f);
    wheel (inside, juce::ModifierKeys::shiftModifier, 0.0f, -0.2f);
    EXPECT_NEAR (pad (3), 0.2f, 1.0e-5f);
    // The sideways delta of 0.6 wins over 0.1 and gives 0.4 + 0.3 = 0.7. Adding both up would give
    // 0.75.
    wheel (inside, 0, 0.6f, 0.1f); // the larger delta counts
    EXPECT_NEAR (pad (2), 0.7f, 1.0e-5f);
    // A step of 2.0 would go far past the end, so the result is held at 1.
    wheel (inside, 0, 0.0f, 4.0f);
    EXPECT_EQ (pad (2), 1.0f);
    // Z is at 1, so a step that did count would bring it down to 0.5 and be seen. The same goes
    // for the step in corners mode below.
    wheel ({ 5.0f, 5.0f }, 0, 0.0f, -1.0f); // outside the pad
    EXPECT_EQ (pad (2), 1.0f);

    engine().set ("corners", true);
    wheel (inside, 0, 0.0f, -1.0f);
    EXPECT_EQ (pad (2), 1.0f);
    // The wheel has no release to wait for, so each step has to close the gesture it opens.
    EXPECT_FALSE (proc->anyGestureOpen());
}

TEST_F (PadPanel, OffPadAndRightClick)
{
    engine().set ("on", false);
    const float x = pad (0);

    // A click on the pad while it is off explains itself in the status line and neither opens a
    // gesture nor moves the dot.
    mouse::click (*panel, at (0.9f, 0.9f), mouse::left());
    EXPECT_EQ (said.joinIntoString ("\n"), "PAD IS OFF  |  PRESS ON");
    EXPECT_FALSE (engine().padGesture);
    EXPECT_EQ (pad (0), x);

    // A right-click learns all four axes, also while the pad is off; outside the pad nothing.
    mouse::click (*panel, at (0.9f, 0.9f), mouse::right());
    ASSERT_EQ (learned.size(), 1u);
    EXPECT_EQ (learned[0].axes, (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ (learned[0].title, "THE PAD");
    EXPECT_EQ (learned[0].anchor, panel.get());
    EXPECT_EQ (pad (0), x);

    // Inside the panel but left of the pad area, which starts at x = 218. The counts below stay as
    // they were, so neither a learn request nor the PAD IS OFF message comes from here.
    mouse::click (*panel, { 100.0f, 250.0f }, mouse::right());
    mouse::click (*panel, { 100.0f, 250.0f }, mouse::left());
    EXPECT_EQ (learned.size(), 1u);
    EXPECT_EQ (said.size(), 1);
}

TEST_F (PadPanel, CtrlClickPlaysThePad)
{
    // Only the right button asks for MIDI learn; Ctrl with the left button drags the dot.
    press (at (0.75f, 0.25f), leftWith (juce::ModifierKeys::ctrlModifier));
    EXPECT_TRUE (learned.empty());
    EXPECT_TRUE (engine().padGesture);
    EXPECT_NEAR (pad (0), 0.75f, 1.0e-4f);
    release (at (0.75f, 0.25f), leftWith (juce::ModifierKeys::ctrlModifier));
    EXPECT_FALSE (engine().padGesture);
}

TEST_F (PadPanel, TheWindowHearsOfAPressBeforeThePadMoves)
{
    // A window that opens an undo step on every press, as the editor does.
    struct Window : juce::Component, zelvo::mordavel::ui::PressWatcher
    {
        // Set below and called from pressStarting(), so it runs inside the panel's mouseDown.
        std::function<void()> opened;
        int presses = 0, ends = 0;
        void pressStarting (juce::Component&) override
        {
            ++presses;
            opened();
        }
        // Counts the changes reported as finished without a mouse release, which here is the wheel
        // step.
        void changeEnded (juce::Component&) override { ++ends; }
    } window;
    window.opened = [this] {
        // The order matters: flushing first leaves the changes made so far in the step before, and
        // the new step then takes only what the press does.
        proc->flushParametersToTree();
        proc->undoManager.beginNewTransaction ("PRESS");
    };
    // The panel is told of no watcher; being a child of this window is the only link between them.
    // The window does not own the panel.
    window.addAndMakeVisible (*panel);

    // The value that undo must come back to. It is flushed before the press so that it belongs to
    // an earlier step.
    setPad (0, 0.5f);
    proc->flushParametersToTree();
    // Without HOLD the release would bring the dot back by itself, and the undo below would prove
    // nothing.
    engine().set ("hold", true);
    press (at (0.9f, 0.1f));
    release (at (0.9f, 0.1f));
    EXPECT_EQ (window.presses, 1);
    proc->flushParametersToTree();
    EXPECT_EQ (proc->undoManager.getCurrentTransactionName(), "PRESS");
    proc->undoManager.undo(); // the jump under the mouse is in the press's step
    EXPECT_NEAR (pad (0), 0.5f, 1.0e-5f);

    // A right-click, a click off the pad and a click on the pad while it is off move nothing.
    mouse::click (*panel, at (0.5f, 0.5f), mouse::right());
    mouse::click (*panel, { 100.0f, 250.0f }, mouse::left());
    EXPECT_EQ (window.presses, 1);

    // A wheel step also has to be announced, as it changes a value. As no mouse-up follows it, the
    // panel reports the end as well, hence the single count in ends.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.2f;
    panel->mouseWheelMove (mouse::event (*panel, at (0.5f, 0.5f), {}, at (0.5f, 0.5f)), wheel);
    EXPECT_EQ (window.presses, 2);
    EXPECT_EQ (window.ends, 1);

    // A press on a child control is announced too, even when the mouse does not go through the
    // panel's own mouseDown.
    const auto onSlider = panel->sizeSlider.getLocalBounds().getCentre().toFloat();
    panel->sizeSlider.mouseDown (mouse::event (panel->sizeSlider, onSlider, mouse::left(), onSlider));
    panel->sizeSlider.mouseUp (mouse::event (panel->sizeSlider, onSlider, mouse::left(), onSlider));
    EXPECT_EQ (window.presses, 3);
    // The panel belongs to the fixture and lives longer than this local window, so it is taken out
    // before the window goes.
    window.removeChildComponent (panel.get());
}

TEST_F (PadPanel, ClosedOrDestroyedMidDragLetsGo)
{
    // Hiding comes first, because the other case leaves no panel to go on with.
    for (const bool destroy : { false, true })
    {
        SCOPED_TRACE (destroy ? "destroyed" : "hidden");
        const int edge = rowOf ("edge");
        const float edgeBefore = normalised (edge);
        // A JUCE component starts out hidden, and hiding a hidden one sends no change. The panel
        // must be showing for setVisible (false) below to reach it.
        panel->setVisible (true);

        press (at (0.9f, 0.9f));
        tickPad();
        EXPECT_NEAR (normalised (edge), 0.9f, 1.0e-4f);
        EXPECT_TRUE (proc->anyGestureOpen());

        if (destroy)
            panel.reset();
        else
            panel->setVisible (false);

        // No release and no tick has run since the press, so letting go is the work of the
        // visibility change or the destructor alone. An open gesture left behind would keep the
        // host believing the control is still held.
        EXPECT_FALSE (engine().padGesture);
        EXPECT_FALSE (proc->anyGestureOpen());
        EXPECT_NEAR (normalised (edge), edgeBefore, 1.0e-5f); // as a release without HOLD
    }
}

TEST_F (PadPanel, DefaultStyleDrawsAndNeedsNoCallbacks)
{
    const zelvo::pad::Style own; // no fonts, no panel drawing: the panel's own colours
    // Both callbacks are empty. Calling an empty std::function throws, so the panel has to test
    // each one before use.
    Panel bare (engine(), own, {}, {});
    bare.stopTimer();
    bare.setBounds (0, 0, 700, 300);
    const auto image = paintAt (bare, juce::Colours::black, 1);
    EXPECT_TRUE (near (image.getPixelAt (300, 160), own.well, 2)); // the surface, between grid lines
    EXPECT_TRUE (near (image.getPixelAt (0, 150), own.rule, 2));   // the frame

    // Without learn or a status sink a right-click or a click on the off pad does nothing.
    engine().set ("on", false);
    mouse::click (bare, { 300.0f, 160.0f }, mouse::right());
    mouse::click (bare, { 300.0f, 160.0f }, mouse::left());
    EXPECT_FALSE (engine().padGesture);
}

//==============================================================================
TEST_F (PadPanel, ChoiceMenusTickTheStoredValueOnly)
{
    // The same name function serves the menu and the check, so only the order, the ids and the
    // tick are tested here.
    auto name = [] (int k) { return juce::String (zelvo::pad::driveShapeName (k)); };
    // Six choices with value 2 stored. The header takes the first row, which makes seven rows.
    const auto rows = flatten (Panel::makeChoiceMenu ("DRIVE SHAPE", 6, 2, name));
    ASSERT_EQ (rows.size(), 7u);
    EXPECT_TRUE (rows[0].header && rows[0].text == "DRIVE SHAPE");
    for (int k = 0; k < 6; ++k)
    {
        // Ids are the value plus one, because JUCE gives 0 for a menu that was dismissed and 0
        // could not then mean the first choice.
        EXPECT_EQ (rows[(size_t) k + 1].id, k + 1);
        EXPECT_EQ (rows[(size_t) k + 1].text, name (k));
        EXPECT_EQ (rows[(size_t) k + 1].ticked, k == 2);
    }
    // The button's caption holds a value like 9 to the last choice, but the menu ticks nothing,
    // since none of its rows is what is stored.
    for (const auto& row : flatten (Panel::makeChoiceMenu ("DRIVE SHAPE", 6, 9, name)))
        EXPECT_FALSE (row.ticked);

    panel->shapeButton.onClick();
    // Counted before the choice, so that stepLabels()[steps] is the label of the step it adds.
    // Opening the menu is not a step.
    const int steps = stepCount();
    // Id 4 is value 3, BOUNCE.
    menus.choose (4);
    EXPECT_EQ (engine().driveShape(), 3);
    EXPECT_EQ (panel->shapeButton.getButtonText(), "BOUNCE");
    ASSERT_EQ (stepCount(), steps + 1);
    EXPECT_EQ (stepLabels()[steps], "PAD  DRIVE SHAPE  BOUNCE");

    panel->rateButton.onClick();
    EXPECT_EQ (flatten (menus.menu)[0].text, "ONE TURN TAKES");
    menus.choose (6);
    EXPECT_EQ (engine().driveRate(), 5);
    EXPECT_EQ (panel->rateButton.getButtonText(), "8 BARS");
}

TEST_F (PadPanel, TargetMenu)
{
    const auto rows = flatten (panel->makeTargetMenu (0));
    EXPECT_EQ (rows[0].text, "X (left / right)");
    ASSERT_NE (findId (rows, Panel::learnTargetItem), nullptr);
    EXPECT_EQ (itemOf (rows, Panel::learnTargetItem).text, "MIDI LEARN X  -  right-click the pad for all four");
    // Slot 0 has a target in the default set-up, so the row for none is there but not ticked.
    EXPECT_FALSE (itemOf (rows, Panel::noTargetItem).ticked);

    // Every target once, ticked where it is the slot's, in its module's submenu, first-seen order.
    const auto& targets = engine().setup.targets;
    std::vector<juce::String> groups;
    for (size_t i = 0; i < targets.size(); ++i)
    {
        // A target's menu id is its index plus one; applyTargetMenu() turns it back the same way.
        const auto* row = findId (rows, (int) i + 1);
        ASSERT_NE (row, nullptr);
        EXPECT_EQ (row->text, targets[i]->getName (40).toUpperCase());
        EXPECT_EQ (row->ticked, targets[i]->paramID == "edge");
        const auto word = engine().setup.moduleName ((int) i);
        // Targets whose module has no name are gathered in a submenu called OTHER, so none is
        // missing from the menu.
        EXPECT_EQ (row->path, word.isEmpty() ? juce::String ("OTHER") : word);
        // Collects each submenu name the first time it appears, which gives the order the menu
        // must have.
        if (std::find (groups.begin(), groups.end(), row->path) == groups.end())
            groups.push_back (row->path);
    }
    std::vector<juce::String> submenus;
    for (const auto& row : rows)
        if (row.submenu)
            submenus.push_back (row.text);
    EXPECT_EQ (submenus, groups);

    EXPECT_EQ (flatten (panel->makeTargetMenu (2))[0].text, "Z (scroll, Alt-drag)");
    EXPECT_EQ (flatten (panel->makeTargetMenu (3))[0].text, "W (Shift+scroll, Shift-drag)");

    // In corners mode a slot stands for a corner and not for one pad axis, so its menu has no
    // learn row and the heading names the corner. Slot 1 is corner X.
    applyBuiltIn ("WHITE HOT");
    const auto corners = flatten (panel->makeTargetMenu (1));
    EXPECT_EQ (corners[0].text, "CORNER X");
    EXPECT_EQ (findId (corners, Panel::learnTargetItem), nullptr);
}

TEST_F (PadPanel, TargetChoicesAreNamedStepsAndClearTheTemplate)
{
    // The test is about the name being cleared, so it has to start with one.
    ASSERT_EQ (engine().templateName(), "THE EDGE");
    panel->slots[1].onClick();
    const int steps = stepCount();
    const int sparks = targetIndexOf ("sparks");
    const auto name = engine().setup.targets[(size_t) sparks]->getName (40).toUpperCase();
    menus.choose (sparks + 1);

    // The new target and the cleared template name are one step together, so a single undo brings
    // back both. The step count below would show it if they were two.
    EXPECT_EQ (engine().axisTarget (1), sparks);
    EXPECT_EQ (engine().templateName(), "");
    EXPECT_EQ (panel->slots[1].getButtonText(), "Y   " + name);
    ASSERT_EQ (stepCount(), steps + 1);
    EXPECT_EQ (stepLabels()[steps], "PAD  Y  " + name);

    // No target is stored so that axisTarget() gives -1, and the caption shows a dash. It is a
    // step of its own, labelled NOTHING.
    panel->applyTargetMenu (1, Panel::noTargetItem);
    EXPECT_EQ (engine().axisTarget (1), -1);
    EXPECT_EQ (panel->slots[1].getButtonText(), "Y   -");
    EXPECT_EQ (stepLabels()[steps + 1], "PAD  Y  NOTHING");
    EXPECT_TRUE (itemOf (flatten (panel->makeTargetMenu (1)), Panel::noTargetItem).ticked);

    // The first undo takes back NOTHING, the second the choice of SPARKS, and with that the
    // template's name returns.
    proc->undoManager.undo();
    EXPECT_EQ (engine().axisTarget (1), sparks);
    proc->undoManager.undo();
    EXPECT_EQ (engine().templateName(), "THE EDGE");

    // MIDI LEARN goes out through learn with the slot's button as anchor; a bad id changes nothing.
    panel->applyTargetMenu (2, Panel::learnTargetItem);
    ASSERT_EQ (learned.size(), 1u);
    EXPECT_EQ (learned[0].axes, (std::vector<int> { 2 }));
    EXPECT_EQ (learned[0].title, "PAD Z");
    EXPECT_EQ (learned[0].anchor, &panel->slots[2]);
    // Neither an id past the target list nor the 0 of a dismissed menu may leave an empty step in
    // the undo history.
    const int before = stepCount();
    panel->applyTargetMenu (2, 5000);
    panel->applyTargetMenu (2, 0);
    EXPECT_EQ (stepCount(), before);
}

TEST_F (PadPanel, TemplatesMenuAndResults)
{
    auto rows = flatten (panel->makeTemplatesMenu (engine().userTemplates()));
    EXPECT_EQ (rows[0].text, "PAD TEMPLATES");
    const auto& builtIns = engine().setup.builtIns;
    for (size_t i = 0; i < builtIns.size(); ++i)
    {
        const auto* row = findId (rows, (int) i + 1);
        ASSERT_NE (row, nullptr);
        // The menu marks the set-ups that also switch the pad to corners, as choosing one changes
        // the mode too.
        EXPECT_EQ (row->text, builtIns[i].name + (builtIns[i].corners ? "   (CORNERS)" : ""));
        EXPECT_EQ (row->ticked, i == 0);
    }
    // The headings for the user's own templates appear only once there are some, and none has been
    // saved yet.
    EXPECT_EQ (findText (rows, "YOURS"), nullptr);
    EXPECT_EQ (findText (rows, "DELETE ONE OF YOURS"), nullptr);
    EXPECT_EQ (rows.back().id, Panel::saveTemplateItem);
    EXPECT_EQ (rows.back().text, "SAVE THIS PAD AS A TEMPLATE...");
    EXPECT_TRUE (rows[rows.size() - 2].separator);

    // A built-in: one named step, reported; undo takes the whole set-up back.
    panel->templatesButton.onClick();
    int steps = stepCount();
    // Built-in ids start at 1, so 9 is the ninth set-up, WHITE HOT.
    menus.choose (9);
    EXPECT_TRUE (engine().isCorners());
    EXPECT_EQ (engine().templateName(), "WHITE HOT");
    EXPECT_EQ (said.joinIntoString ("\n"), "PAD  |  WHITE HOT");
    ASSERT_EQ (stepCount(), steps + 1);
    EXPECT_EQ (stepLabels()[steps], "PAD  TEMPLATE  WHITE HOT");
    proc->undoManager.undo();
    EXPECT_FALSE (engine().isCorners());
    EXPECT_EQ (engine().templateName(), "THE EDGE");
    // Undo changes the engine only; the caption waits for the panel's next tick.
    panel->timerCallback();
    EXPECT_EQ (panel->modeButton.getButtonText(), "AXES");

    // Saving through the dialog: trimmed, in capitals; an existing name is replaced and moves last.
    juce::String suggested;
    // Holds the dialog's callback, so the test can answer later, and more than once, as if the
    // user had pressed a button.
    std::function<void (int, juce::String)> answer;
    panel->nameDialog = [&] (const juce::String& s, std::function<void (int, juce::String)> done) {
        suggested = s;
        answer = std::move (done);
    };
    panel->applyTemplatesMenu (Panel::saveTemplateItem, {});
    EXPECT_EQ (suggested, "MY PAD");
    said.clear();
    // A result of 1 accepts the name and 0 cancels, whatever text comes with it. The spaces around
    // the name are trimmed off.
    answer (1, "  my pad ");
    panel->saveTemplateNamed ("Other");
    applyBuiltIn ("THE PEDAL");
    // Saved again from THE PEDAL, so the entry must now hold that set-up's targets. Finding
    // "chance" in its first slot below shows that the contents were replaced and not just the
    // order.
    panel->saveTemplateNamed ("MY PAD");
    auto users = engine().userTemplates();
    ASSERT_EQ (users.size(), 2u);
    EXPECT_EQ (users[0].name, "OTHER");
    EXPECT_EQ (users[1].name, "MY PAD");
    EXPECT_EQ (users[1].t[0], "chance");
    EXPECT_EQ (said.joinIntoString ("\n"), "PAD  |  SAVED AS MY PAD\nPAD  |  SAVED AS OTHER\nPAD  |  SAVED AS MY PAD");
    EXPECT_EQ (engine().templateName(), "MY PAD");

    // A cancelled or empty name saves nothing and says nothing.
    said.clear();
    answer (0, "CANCELLED");
    // A name of spaces is empty once trimmed, so it counts as no name.
    panel->saveTemplateNamed ("   ");
    EXPECT_EQ (engine().userTemplates().size(), 2u);
    EXPECT_TRUE (said.isEmpty());

    rows = flatten (panel->makeTemplatesMenu (users));
    ASSERT_NE (findText (rows, "YOURS"), nullptr);
    // Each user template has two ids, one to apply and one to delete, both counted from a fixed
    // base by its place in the list. The list passed in must be the one the menu was built from,
    // or an id would mean another template.
    EXPECT_EQ (itemOf (rows, Panel::firstUserTemplate).text, "OTHER");
    EXPECT_TRUE (itemOf (rows, Panel::firstUserTemplate + 1).ticked);
    EXPECT_EQ (itemOf (rows, Panel::firstDeleteTemplate + 1).path, "DELETE ONE OF YOURS");

    // A user template applies as read when the menu opened; deleting re-reads the file.
    applyBuiltIn ("THE EDGE");
    // Entry 1 of the list is MY PAD. THE EDGE was applied just before, so the change of target can
    // be seen.
    panel->applyTemplatesMenu (Panel::firstUserTemplate + 1, users);
    EXPECT_EQ (engine().axisTarget (0), targetIndexOf ("chance"));
    EXPECT_EQ (engine().templateName(), "MY PAD");
    said.clear();
    // Entry 0 is OTHER, so MY PAD is the one left over.
    panel->applyTemplatesMenu (Panel::firstDeleteTemplate, users);
    users = engine().userTemplates();
    ASSERT_EQ (users.size(), 1u);
    EXPECT_EQ (users[0].name, "MY PAD");
    EXPECT_EQ (said.joinIntoString ("\n"), "PAD  |  TEMPLATE DELETED");

    // A dismissed menu, or one whose panel is gone, changes nothing.
    steps = stepCount();
    panel->applyTemplatesMenu (0, users);
    panel->templatesButton.onClick();
    // The caught menu still holds its callback when the panel goes. Answering it now must find
    // that out and do nothing, not reach into the destroyed panel.
    panel.reset();
    menus.choose (10);
    EXPECT_EQ (engine().templateName(), "MY PAD");
    EXPECT_EQ (stepCount(), steps);
}

TEST_F (PadPanel, RandomPicksFourDifferentSteppedEnoughTargets)
{
    applyBuiltIn ("WHITE HOT");
    // A fixed seed makes the pick repeatable.
    panel->random.setSeed (1234);
    said.clear();
    panel->randomButton.onClick();

    // A set drops duplicates, so a size of 4 means that no target was picked twice.
    std::set<int> picked;
    for (int k = 0; k < 4; ++k)
    {
        const int t = engine().cornerTarget (k);
        ASSERT_GE (t, 0);
        // Switches and short lists are left out, as they have too few positions to follow a moving
        // dot. JUCE reports a very large number of steps for a parameter without any, so
        // continuous ones qualify.
        EXPECT_GE (engine().setup.targets[(size_t) t]->getNumSteps(), 17);
        picked.insert (t);
    }
    EXPECT_EQ (picked.size(), 4u);
    EXPECT_EQ (engine().templateName(), "");
    juce::StringArray names;
    for (int k = 0; k < 4; ++k)
        names.add (engine().setup.targets[(size_t) engine().cornerTarget (k)]->getName (40).toUpperCase());
    EXPECT_EQ (said.joinIntoString ("\n"), "PAD  |  RANDOM  |  " + names.joinIntoString (" / "));

    // The same seed picks the same four.
    std::array<int, 4> first {};
    for (int k = 0; k < 4; ++k)
        first[(size_t) k] = engine().cornerTarget (k);
    // This time the button starts from the first random pick and not from WHITE HOT. Getting the
    // same four shows that the choice depends on the generator and not on the targets already set.
    panel->random.setSeed (1234);
    panel->randomButton.onClick();
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (engine().cornerTarget (k), first[(size_t) k]);
}

TEST_F (PadPanel, RandomWithFewerThanFourCandidatesDoesNothing)
{
    // A set-up of this test's own, cut to three targets before the engine is built from it; the
    // fixture's engine keeps its full list.
    auto setup = zelvo::mordavel::makePadSetup (proc->params);
    setup.targets.resize (3);
    setup.stateLock = &proc->stateLock;
    // Declared before the panel that uses it, so it is destroyed after it. It works on the same
    // parameter tree as the fixture's engine.
    zelvo::pad::Engine few (proc->apvts, setup);
    few.stopTimer();
    Panel small (few, {}, {}, sink());
    small.stopTimer();

    const auto t0 = few.axisTarget (0);
    said.clear();
    small.randomButton.onClick();
    // Four different targets cannot be found among three, so the set-up must stay whole, its name
    // included, and not be half replaced.
    EXPECT_EQ (few.axisTarget (0), t0);
    EXPECT_EQ (few.templateName(), "THE EDGE");
    EXPECT_TRUE (said.isEmpty());
}

TEST_F (PadPanel, WhichButtonsClearTheTemplate)
{
    // A control, how to operate it, and whether the template's name should be gone afterwards.
    struct Case
    {
        const char* what;
        std::function<void (Panel&)> press;
        bool clears;
    };
    // Changing a corner's direction or the targets makes the set-up a different one, so its name
    // goes. The other controls, the mode button among them, leave the name as it is.
    const Case cases[] = {
        { "sign", [] (Panel& p) { p.signs[1].onClick(); }, true },
        { "random", [] (Panel& p) { p.randomButton.onClick(); }, true },
        { "on", [] (Panel& p) { p.onButton.onClick(); }, false },
        { "mode", [] (Panel& p) { p.modeButton.onClick(); }, false },
        { "hold", [] (Panel& p) { p.holdButton.onClick(); }, false },
        { "drive", [] (Panel& p) { p.driveButton.onClick(); }, false },
        { "size", [] (Panel& p) { p.sizeSlider.setValue (0.3, juce::sendNotificationSync); }, false },
        { "reset", [] (Panel& p) { p.resetButton.onClick(); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Applied anew for each case, since the case before may have cleared the name.
        applyBuiltIn ("CHIPPED");
        ASSERT_EQ (engine().templateName(), "CHIPPED");
        c.press (*panel);
        EXPECT_EQ (engine().templateName().isEmpty(), c.clears);
    }
}

TEST_F (PadPanel, ButtonsChangeTheEngine)
{
    // A click updates the captions itself: the texts here are checked with no tick in between.
    panel->onButton.onClick();
    EXPECT_FALSE (engine().isOn());
    EXPECT_EQ (panel->onButton.getButtonText(), "OFF");
    panel->modeButton.onClick();
    EXPECT_TRUE (engine().isCorners());
    panel->holdButton.onClick();
    EXPECT_TRUE (engine().isHold());
    EXPECT_TRUE (panel->holdButton.getToggleState());
    // Brings known signs, so that the click below turns corner 2 from up to down and its caption
    // to a minus.
    applyBuiltIn ("WHITE HOT");
    panel->signs[2].onClick();
    EXPECT_TRUE (engine().cornerDown (2));
    EXPECT_EQ (panel->signs[2].getButtonText(), "-");
    // The notification is sent synchronously, so the engine has the value when the next line reads
    // it.
    panel->sizeSlider.setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine().driveSize(), 0.25f);

    // Moved off their rest values, with the drive switched on below, so that the reset has
    // something to undo.
    setPad (0, 0.1f);
    setPad (2, 0.9f);
    panel->driveButton.onClick();
    EXPECT_TRUE (engine().isDriveOn());
    said.clear();
    panel->resetButton.onClick();
    EXPECT_FALSE (engine().isDriveOn());
    EXPECT_FLOAT_EQ (pad (0), 0.5f);
    EXPECT_FLOAT_EQ (pad (1), 0.5f);
    EXPECT_FLOAT_EQ (pad (2), 0.0f);
    EXPECT_FLOAT_EQ (pad (3), 0.0f);
    // The reset is for the dot and the drive only; mode and HOLD stay as the user set them.
    EXPECT_TRUE (engine().isCorners() && engine().isHold());
    EXPECT_EQ (said.joinIntoString ("\n"), "PAD  |  RESET  |  THE DOT IN THE MIDDLE, Z / W AT 0, DRIVE OFF");

    int closed = 0;
    // With no onClose set, a click does nothing. Only the second click is counted.
    panel->closeButton.onClick();
    panel->onClose = [&closed] { ++closed; };
    panel->closeButton.onClick();
    EXPECT_EQ (closed, 1);
}

TEST_F (PadPanel, EscapeClosesThroughOnClose)
{
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    // Returning false leaves the key to the parent components, so Escape is taken only when there
    // is something to close.
    EXPECT_FALSE (panel->keyPressed (escape)); // nobody to close it
    int closed = 0;
    panel->onClose = [&closed] { ++closed; };
    // Escape with a modifier is another key press and is passed on as well.
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (panel->keyPressed (escape));
    EXPECT_EQ (closed, 1);
}

TEST_F (PadPanel, TimerKeepsATrailThatFades)
{
    setPad (0, 0.25f);
    setPad (1, 0.75f);
    panel->timerCallback();
    // The first point goes into place 0 and the head moves to the next free one.
    EXPECT_EQ (panel->trailHead, 1);
    EXPECT_FLOAT_EQ (panel->trail[0].x, 0.25f);
    EXPECT_FLOAT_EQ (panel->trail[0].age, 0.04f); // recorded, then aged once
    panel->timerCallback();
    EXPECT_EQ (panel->trailHead, 1); // the dot did not move
    // Together with the two ticks before, that makes 32 * 0.04 = 1.28, so the age has to stop at
    // 1.
    for (int i = 0; i < 30; ++i)
        panel->timerCallback();
    EXPECT_FLOAT_EQ (panel->trail[0].age, 1.0f);

    // Each position differs from the one before, so every tick records a point. With the first one
    // that makes 41, and in a ring of 32 places the head ends at 41 - 32 = 9.
    for (int i = 0; i < 40; ++i)
    {
        setPad (0, (float) i / 40.0f);
        panel->timerCallback();
    }
    EXPECT_EQ (panel->trailHead, 41 % 32);
}

//==============================================================================
TEST_F (PadPanel, CornerWIsTopLeftOnTheEngineAndTheFace)
{
    // WHITE HOT: W moves BITE up, X SPARKS, Y EDGE, Z SPIN.
    applyBuiltIn ("WHITE HOT");
    const int bite = rowOf ("bite"), edge = rowOf ("edge");
    // Starts low, so that the pull up to 1 is a clear change.
    proc->params[(size_t) bite]->setValueNotifyingHost (0.2f);
    const float edgeBefore = normalised (edge);
    // Keeps the dot in the corner after the release; the drawing below is checked with it there.
    engine().set ("hold", true);

    press (at (0.0f, 1.0f)); // the top left of the surface
    tickPad();
    release (at (0.0f, 1.0f));
    // At the very corner that corner has the whole weight and the others none, so BITE goes all
    // the way up and EDGE stays where it was.
    EXPECT_NEAR (normalised (bite), 1.0f, 1.0e-5f); // corner W pulled all the way
    EXPECT_NEAR (normalised (edge), edgeBefore, 1.0e-5f);

    // Drawn: the top-left label is the opaque one, the bottom-left one is dimmed.
    const auto image = paintAt (*panel, palette().panel);
    const auto inner = panel->padArea.toFloat().reduced (8.0f);
    // The labels sit 4 px further in. The boxes start 10 px to the right of that and are 80 by 16,
    // so the two come to (240, 54) and (240, 260).
    const auto labels = inner.reduced (4.0f);
    const juce::Rectangle<float> topLeft (labels.getX() + 10.0f, labels.getY(), 80.0f, 16.0f);
    const juce::Rectangle<float> bottomLeft (labels.getX() + 10.0f, labels.getBottom() - 16.0f, 80.0f, 16.0f);
    const auto text = panel->style.text;
    EXPECT_GT (countNear (image, topLeft, text, 24), 40);
    EXPECT_EQ (countNear (image, bottomLeft, text, 24), 0);
    // The dimmed label is the text colour at 40 percent over the pad's background. The wider
    // tolerance and the low count allow for the soft edges of small letters.
    EXPECT_GT (countNear (image, bottomLeft, panel->style.well.interpolatedWith (text, 0.4f), 40), 10);
}

TEST_F (PadPanel, ATemplateNameTypedInItsDialogIsAnEntryOfTheTemplateFileOnly)
{
    // A template is a name inside "Pad Templates.xml": what is typed makes no
    // file or folder of its own, whatever it looks like.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Lists every file and folder below the home directory. Taken before and after a save, the
    // difference is what the save made.
    const auto everything = [&home] {
        std::set<juce::String> paths;
        for (const auto& entry : juce::RangedDirectoryIterator (home, true, "*", juce::File::findFilesAndDirectories))
            paths.insert (entry.getFile().getFullPathName());
        return paths;
    };
    const juce::File templates (engine().setup.templatesFile);

    std::function<void (int, juce::String)> answer;
    panel->nameDialog = [&answer] (const juce::String&, std::function<void (int, juce::String)> done) { answer = std::move (done); };
    // Longer than the 255 bytes that common file systems allow for one name, so using it as a file
    // name would fail.
    const auto wide = juce::String::repeatedString (juce::CharPointer_UTF8 ("\xe6\x97\xa5"), 100); // 300 bytes
    // Names with separators, steps to a parent folder, an absolute path and the home shorthand,
    // each of which would lead elsewhere if it were used as a path.
    for (const auto& typed : juce::StringArray { "../x", "a/b", "/etc/x", "~/x", "..", "..\\x", "~root", wide })
    {
        SCOPED_TRACE (typed);
        const auto before = everything();
        said.clear();
        panel->applyTemplatesMenu (Panel::saveTemplateItem, {});
        ASSERT_TRUE (answer != nullptr);
        answer (1, typed);

        auto made = everything();
        // Leaves only the paths that are new since the snapshot.
        for (const auto& path : before)
            made.erase (path);
        for (auto it = made.begin(); it != made.end();)
        {
            // The file itself, and the first time the folders it lives in.
            const juce::File f (*it);
            // Erasing from a set invalidates the iterator, so the loop goes on from the one that
            // erase() returns.
            it = f == templates || templates.isAChildOf (f) ? made.erase (it) : std::next (it);
        }
        // The streamed text is evaluated only when the check fails, and then the set has a first
        // element to show.
        EXPECT_TRUE (made.empty()) << "made " << *made.begin();
        EXPECT_TRUE (templates.existsAsFile());
        // The name is stored as typed apart from the capitals: slashes, dots and tildes are
        // neither removed nor replaced.
        const auto name = zelvo::capitals::upper (typed);
        EXPECT_EQ (said.joinIntoString ("\n"), "PAD  |  SAVED AS " + name);
        const auto users = engine().userTemplates();
        EXPECT_TRUE (std::any_of (users.begin(), users.end(), [&name] (const Template& t) { return t.name == name; }));
    }
}
