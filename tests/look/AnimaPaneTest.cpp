// The cut scene pane: its cut point, zones, drags, undo steps, pacing and overlay.

#include "AnimaPane.h"
#include "JuceEnvironment.h"
#include "MouseSupport.h"
#include "ZelvoMordavelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace zelvo;
using namespace zelvo::mordavel;
using zelvo::mordavel::ui::AnimaPane;
using zelvo::mordavel::ui::HistoryNames;

namespace
{
    // Registered while statics are built, so it is in place before googletest runs a test;
    // googletest owns the object and deletes it.
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    // The scene's size and the horizon as a share of its height: 0.72 x 147 puts the horizon at
    // 105.84, the figure the expected levels below are built from.
    constexpr float kW = 576.0f, kH = 147.0f, kHorizon = 0.72f;

    /** A blade whose response is flat at gain (above a KEEP far below the curve). */
    BladeView flatBlade (float cutoffHz, float gain)
    {
        // Equal low, band and high mixes together with k = 1 keep the level the same at the
        // cut-off as elsewhere, so a test can move the cut point sideways and up or down
        // independently.
        BladeView b;
        b.cutoffHz = cutoffHz;
        b.k = 1.0f;
        b.lowMix = b.bandMix = b.highMix = gain;
        b.stages = 1;
        b.keepHz = 0.01f;
        return b;
    }

    class PaneTest : public testing::Test
    {
    protected:
        PaneTest()
        {
            // The tests that call advance() get their scene area from this size; the others use
            // the area set by hand below.
            host.setSize (576, 262);
            // The pane reads time and visibility through these two hooks, so a test moves the
            // clock or hides the host by changing a member, with no window and no waiting.
            pane.nowMs = [this] { return nowMs; };
            pane.showing = [this] { return shown; };
            pane.area = { 0.0f, 0.0f, kW, kH };
            // A fresh scene starts at 0.58 and takes 0.72 with its first tick. Tests that never
            // tick need the final value from the start, or their expected heights would be off.
            pane.scene.horizonFrac = kHorizon;
            // File what is pending first, then clear: the other way round, a value still waiting
            // would turn up later as a step that no test made.
            proc.flushParametersToTree();
            proc.undoManager.clearUndoHistory();
        }

        // Sets a parameter from its plain value (Hz, a step index, 0 to 1), as a change from
        // outside the pane: no gesture is opened and no step is named. The undo history sees it
        // once the parameters are flushed to the tree.
        void setPlain (int index, float v)
        {
            auto* p = proc.params[(size_t) index];
            p->setValueNotifyingHost (p->convertTo0to1 (v));
        }

        // The plain value, as the engine reads it, not the host's 0 to 1 value.
        float raw (int index) const { return proc.rawValues[(size_t) index]->load(); }

        // Returns the pane's own zone, not a copy, so onDown and onDrag work on the state the pane
        // itself uses.
        anima::Zone& zone (const char* id)
        {
            for (auto& z : pane.touch.zones)
                if (z.id == id)
                    return z;
            // A reference has no empty value to return, and ASSERT cannot be used in a function
            // with a result. googletest reports the exception as a failure of the running test.
            throw std::runtime_error ("no zone");
        }

        /** One drag event of a zone from its press, as the host delivers it. */
        void dragZone (anima::Zone& z, juce::Point<float> delta, int axis, bool fromWheel = false)
        {
            // The delta counts from the press, not from the event before: two calls with 10 and
            // then 50 mean 50 in total, and a delta of zero means back at the start. Axis 1 is
            // vertical and 2 is horizontal. The zone is called directly, so the caller chooses the
            // axis that the lock would otherwise pick.
            anima::Drag d;
            d.start = { 100.0f, 60.0f };
            d.delta = delta;
            d.current = d.start + delta;
            d.axis = axis;
            d.fromWheel = fromWheel;
            z.onDrag (d, pane.touch);
        }

        // Newest first: element 0 is the step that the next undo() takes back.
        juce::StringArray steps() const { return proc.undoManager.getUndoDescriptions(); }

        // The order of these members matters: the pane is built from the processor and the host,
        // so it comes after both and is destroyed before them.
        ZelvoMordavelProcessor proc;
        juce::Component host;
        AnimaPane pane { proc, host };
        // Milliseconds. Time stands still until a test changes this.
        double nowMs = 10000.0;
        bool shown = true;
    };
} // namespace

//==============================================================================
TEST_F (PaneTest, CutPointTable)
{
    struct Case
    {
        // The level as a linear gain and the height of the scene, then the point expected for
        // them.
        float cutoff, gain, h;
        float x, y;
    };
    // x = w t with t = log10 (c / 20) / 3 held to 0.05 .. 0.95; the level maps
    // +24 dB to y = 16 and -36 dB to h hf - 6, then y stays within 14 .. h hf - 8.
    const float hf = kHorizon * kH; // 105.84
    // First row by numbers: log10 (200 / 20) / 3 = 1/3, so x = 192. 0 dB lies 24 of the 60 dB
    // below the top, which is 0.4 of the way from 16 to 99.84, so y = 49.54.
    const Case cases[] {
        { 200.0f, 1.0f, kH, kW / 3.0f, 16.0f + (hf - 22.0f) * 0.4f },       // 0 dB: 40 % down
        { 2000.0f, 1.0f, kH, 2.0f * kW / 3.0f, 16.0f + (hf - 22.0f) * 0.4f },
        { 20.0f, 1.0f, kH, 0.05f * kW, 16.0f + (hf - 22.0f) * 0.4f },        // at 20 Hz: 5 %
        { 5.0f, 1.0f, kH, 0.05f * kW, 16.0f + (hf - 22.0f) * 0.4f },         // below 20 Hz: 5 % too
        { 0.0f, 1.0f, kH, 0.05f * kW, 16.0f + (hf - 22.0f) * 0.4f },
        { 14200.0f, 1.0f, kH, 0.95f * kW, 16.0f + (hf - 22.0f) * 0.4f },     // about 20 x 10^2.85
        { 20000.0f, 1.0f, kH, 0.95f * kW, 16.0f + (hf - 22.0f) * 0.4f },
        { 200.0f, 100.0f, kH, kW / 3.0f, 16.0f },                            // +40 dB: the top
        { 200.0f, 0.0f, kH, kW / 3.0f, hf - 8.0f },                          // silence: just above the horizon
        { 200.0f, 100.0f, 25.0f, kW / 3.0f, 0.72f * 25.0f - 8.0f },          // low scene: below 14 all the same
        { 200.0f, 0.0f, 25.0f, kW / 3.0f, 14.0f },                           // low scene, B below 14
    };
    for (const auto& c : cases)
    {
        // The height is part of the case. At 25 units the limits cross: the upper one is 18 - 8 =
        // 10, below the lower one of 14. The results are those of testing the lower limit first:
        // silence maps to 12, which is under 14 and gives 14, while +24 dB and above map to 16,
        // which passes that test and is then cut to 10.
        pane.area = { 0.0f, 0.0f, kW, c.h };
        pane.view.coarse = flatBlade (c.cutoff, c.gain);
        const auto p = pane.cutPoint();
        EXPECT_NEAR (p.x, c.x, 0.02f) << c.cutoff << " Hz, gain " << c.gain << ", h " << c.h;
        EXPECT_NEAR (p.y, c.y, 0.02f) << c.cutoff << " Hz, gain " << c.gain << ", h " << c.h;
    }

    // A cut-off that is not a number goes to the left end and an infinite one to the right, so the
    // cut point keeps a finite place in the scene.
    EXPECT_FLOAT_EQ (AnimaPane::cutFraction (std::numeric_limits<float>::quiet_NaN()), 0.05f);
    EXPECT_FLOAT_EQ (AnimaPane::cutFraction (std::numeric_limits<float>::infinity()), 0.95f);
}

// The zones overlap, and the first one in the list that contains the point wins. The glass covers
// the whole area, so the strike zone must stay ahead of it or it could not be reached.
TEST_F (PaneTest, ZonesHitInOrder)
{
    // 200 Hz at 0 dB puts the cut at about (192, 49.5), far enough from the edges for the whole
    // grab circle to lie inside the scene.
    pane.view.coarse = flatBlade (200.0f, 1.0f);
    const auto cut = pane.cutPoint();
    // Stops the test here if the count is wrong, since the next lines index the list.
    ASSERT_EQ (pane.touch.zones.size(), 2u);
    EXPECT_EQ (pane.touch.zones[0].id, "strike");
    EXPECT_EQ (pane.touch.zones[1].id, "glass");

    struct Case
    {
        juce::Point<float> p;
        const char* zone;
    };
    // The distance is compared strictly: 29.5 still grabs, 30 does not. The area itself includes
    // its left and top edges but not its right and bottom ones.
    const Case cases[] {
        { cut, "strike" },
        { cut + juce::Point<float> (29.0f, 0.0f), "strike" },
        { cut + juce::Point<float> (0.0f, -29.5f), "strike" },
        { cut + juce::Point<float> (30.0f, 0.0f), "glass" },   // the grab radius is below 30
        { { 5.0f, 140.0f }, "glass" },
        { { 0.0f, 0.0f }, "glass" },
        { { kW, 10.0f }, nullptr },                            // the right edge is outside
        { { 10.0f, kH }, nullptr },                            // so is the bottom edge
        { { -1.0f, 10.0f }, nullptr },
    };
    for (const auto& c : cases)
    {
        auto* z = pane.touch.zoneAt (c.p);
        EXPECT_EQ (z == nullptr ? juce::String ("none") : z->id, c.zone == nullptr ? "none" : c.zone) << c.p.toString();
    }

    EXPECT_EQ (zone ("strike").cursor, juce::MouseCursor::DraggingHandCursor);
    EXPECT_EQ (zone ("glass").cursor, juce::MouseCursor::UpDownResizeCursor);
    // The strike zone has a knob on each axis, BITE on the vertical and EDGE on the horizontal, so
    // a drag has to settle on one of them. The glass gives RATE and needs no lock.
    EXPECT_TRUE (zone ("strike").axisLock);
    EXPECT_FALSE (zone ("glass").axisLock);
    EXPECT_EQ (zone ("strike").label (2), "EDGE");
    EXPECT_EQ (zone ("strike").label (1), "BITE");
    EXPECT_EQ (zone ("glass").label (2), "RATE");
    EXPECT_EQ (zone ("strike").param (1), proc.params[param::bite]);
    EXPECT_EQ (zone ("strike").param (2), proc.params[param::edge]);
    EXPECT_EQ (zone ("glass").param (1), proc.params[param::rate]);
}

//==============================================================================
TEST_F (PaneTest, EdgeMovesTenfoldPerThirdAndStopsAtItsRange)
{
    // The drag uses the scale of the cut point: three decades across the width, so a third of it
    // (192 units) is a factor of ten and the cut keeps up with the pointer. 300 Hz moved by two
    // thirds would be 30000 Hz and stops at 12000.
    auto& strike = zone ("strike");
    struct Case
    {
        float start, dx, expected;
    };
    const Case cases[] {
        { 1000.0f, kW / 3.0f, 10000.0f },
        { 1000.0f, -kW / 3.0f, 100.0f },
        { 300.0f, 2.0f * kW / 3.0f, 12000.0f },   // 30 kHz: held at the top
        { 1000.0f, -kW, 60.0f },                  // 1 Hz: held at the bottom
        { 1000.0f, 1.0e9f, 12000.0f },            // no overflow past the range
        { 1200.0f, 0.0f, 1200.0f },
    };
    for (const auto& c : cases)
    {
        setPlain (param::edge, c.start);
        // The start value has to be in place before the press, because the drag is counted from
        // the press.
        strike.onDown ({});
        dragZone (strike, { c.dx, 3.0f }, 2); // the vertical part plays no role on the EDGE axis
        // The tolerance is a share of the value, 0.2 %, because EDGE moves by factors: 0.12 Hz at
        // the bottom, 24 Hz at the top.
        EXPECT_NEAR (raw (param::edge), c.expected, 0.002f * c.expected) << c.start << " + " << c.dx;
        // Closes the gesture, so the next row opens one of its own instead of continuing this one.
        pane.finishGesture();
    }
}

// A press and the wheel run in opposite directions: dragging down raises BITE, while for the wheel
// a negative dy raises it. The fromWheel flag is what tells them apart, since both arrive as the
// same kind of drag event.
TEST_F (PaneTest, BiteFollowsThePressAndTheWheelUp)
{
    auto& strike = zone ("strike");
    struct Case
    {
        float start, dy;
        bool wheel;
        float expected;
    };
    // The travel for the full range of BITE: 0.9 x 147 = 132.3 units. A wheel delta of 12 units is
    // therefore 12 / 132.3, about 0.09, and takes 0.5 to 0.59.
    const float span = 0.9f * kH;
    const Case cases[] {
        { 0.0f, span, false, 1.0f },          // down by 90 % of the height: 0 to 1
        { 0.5f, 0.5f * span, false, 1.0f },
        { 0.5f, -0.25f * span, false, 0.25f },
        { 0.5f, -60.0f * 0.2f, true, 0.5f + 12.0f / span }, // the wheel up: dy negative, BITE up
        { 0.5f, 60.0f * 0.2f, true, 0.5f - 12.0f / span },
        { 0.9f, 5.0f * span, false, 1.0f },
        { 0.1f, -5.0f * span, false, 0.0f },
    };
    for (const auto& c : cases)
    {
        setPlain (param::bite, c.start);
        strike.onDown ({});
        dragZone (strike, { 0.0f, c.dy }, 1, c.wheel);
        EXPECT_NEAR (raw (param::bite), c.expected, 1.0e-4f) << c.start << " + " << c.dy << (c.wheel ? " (wheel)" : "");
        pane.finishGesture();
    }
}

// RATE moves one index per 18 units and halves go to the even neighbour, so 9 units (0.5) change
// nothing while 27 units (1.5) move by two. The result is held to 0 .. 12: from 10, a drag of 200
// units asks for 11 more and stops at 12.
TEST_F (PaneTest, RateRoundsHalvesToEvenAndStaysInRange)
{
    auto& glass = zone ("glass");
    struct Case
    {
        int start;
        float dy;
        int expected;
    };
    const Case cases[] {
        { 4, 9.0f, 4 },     // 0.5 rounds to 0
        { 4, 27.0f, 6 },    // 1.5 rounds to 2
        { 4, 45.0f, 6 },    // 2.5 rounds to 2
        { 4, -9.0f, 4 },
        { 4, -27.0f, 2 },   // up is faster
        { 4, 10.0f, 5 },
        { 1, -200.0f, 0 },
        { 10, 200.0f, 12 },
        { 4, -60.0f * 0.2f, 3 }, // one wheel notch up
    };
    for (const auto& c : cases)
    {
        setPlain (param::rate, static_cast<float> (c.start));
        glass.onDown ({});
        dragZone (glass, { 0.0f, c.dy }, 1);
        EXPECT_EQ (static_cast<int> (raw (param::rate)), c.expected) << c.start << " + " << c.dy;
        pane.finishGesture();
    }
}

// Follows one press through several drag events. The first opens the gesture and starts the word,
// later ones change the value alone, and finishGesture() closes what was opened.
TEST_F (PaneTest, SetKnobOpensOneGestureAndDeciphersOncePerWord)
{
    auto& strike = zone ("strike");
    setPlain (param::edge, 1000.0f);
    strike.onDown ({});

    dragZone (strike, { 10.0f, 0.0f }, 2);
    // Kept to tell a restart of the effect from one that simply goes on: a restart would set a
    // later end.
    const double firstEnd = pane.text.endMs;
    EXPECT_GT (firstEnd, nowMs) << "the word deciphers";
    EXPECT_EQ (pane.label, "EDGE");
    EXPECT_TRUE (pane.touch.text.startsWith ("EDGE  ")) << pane.touch.text;
    // The text of the touch layer is the word, two spaces and the value, and it must agree with
    // what the pane shows itself.
    EXPECT_EQ (pane.touch.text, "EDGE  " + pane.valueText);

    // Without this pause a restarted word would end at the same time as the first, and the check
    // below could not notice it.
    nowMs += 100.0;
    dragZone (strike, { 50.0f, 0.0f }, 2);
    EXPECT_EQ (pane.text.endMs, firstEnd) << "the same word does not decipher again";
    // Two drags, one entry: the parameter is added when its gesture opens and not again.
    ASSERT_EQ (pane.touch.gestures.size(), 1);
    EXPECT_EQ (pane.touch.gestures[0], proc.params[param::edge]);
    EXPECT_TRUE (proc.anyGestureOpen());

    // The pane compares the new word with its label, so an empty label makes the same word count
    // as new, even in a gesture that is already open.
    pane.label.clear(); // what the host does at a new press
    dragZone (strike, { 60.0f, 0.0f }, 2);
    EXPECT_GT (pane.text.endMs, firstEnd);

    pane.finishGesture();
    // The gesture must be closed in the processor as well as dropped from the pane's list; an open
    // one would leave the host believing that the knob is still held.
    EXPECT_FALSE (proc.anyGestureOpen());
    EXPECT_TRUE (pane.touch.gestures.isEmpty());
    EXPECT_TRUE (pane.touch.text.isEmpty());
}

//==============================================================================
TEST_F (PaneTest, AGestureIsOneNamedStepThatUndoesExactly)
{
    // The start value is filed and the history cleared before the press, so a step found later can
    // come from the gesture alone.
    auto& strike = zone ("strike");
    setPlain (param::edge, 1000.0f);
    proc.flushParametersToTree();
    proc.undoManager.clearUndoHistory();
    const float before = raw (param::edge);

    strike.onDown ({});
    // Called by hand here, after the press and before the drags: it gives the coming step its
    // name.
    pane.touch.onName ("EDGE");
    // The deltas grow from 10 to 100 and count from the press, so the final value is that of the
    // last event: 1000 Hz x 10^(100 / 192), about 3300 Hz. Ten events must still make one step.
    for (int i = 1; i <= 10; ++i)
        dragZone (strike, { 10.0f * static_cast<float> (i), 0.0f }, 2);
    pane.finishGesture();

    // Filed at the release without the state's timer: the step exists.
    const auto names = steps();
    ASSERT_EQ (names.size(), 1) << names.joinIntoString (", ");
    // The stored name carries more than the word, so the word is taken out with labelOf() before
    // it is compared.
    EXPECT_EQ (HistoryNames::labelOf (names[0]), "EDGE");

    // A change after it, that no one names, is a step of its own.
    setPlain (param::sharp, 0.9f);
    proc.flushParametersToTree();
    ASSERT_EQ (steps().size(), 2);
    // Takes back the SHARP change, so that the next undo() meets the EDGE step.
    proc.undoManager.undo();

    const float after = raw (param::edge);
    EXPECT_NE (after, before);
    proc.undoManager.undo();
    // Compared exactly: a value that came back through rounding would differ in its last digits
    // and drift with repeated undo and redo.
    EXPECT_EQ (raw (param::edge), before);
    proc.undoManager.redo();
    EXPECT_EQ (raw (param::edge), after);
}

TEST_F (PaneTest, AGestureThatChangesNothingLeavesNoStep)
{
    // RATE moves only from half a step of 18 units on.
    auto& glass = zone ("glass");
    // 9 of 18 units is half a step, which rounds to zero, so the gesture ends with RATE where it
    // was.
    glass.onDown ({});
    pane.touch.onName ("RATE");
    dragZone (glass, { 0.0f, 9.0f }, 1);
    pane.finishGesture();
    EXPECT_TRUE (steps().isEmpty());

    // Moved and moved back within one gesture, the changes filed midway.
    auto& strike = zone ("strike");
    setPlain (param::bite, 0.5f);
    proc.flushParametersToTree();
    proc.undoManager.clearUndoHistory();
    strike.onDown ({});
    pane.touch.onName ("BITE");
    // 40 of 132.3 units raise BITE from 0.5 to about 0.8.
    dragZone (strike, { 0.0f, 40.0f }, 1);
    proc.flushParametersToTree(); // the state's own timer, in the middle
    // The value is back, but the history already holds the move out from the flush above. The
    // release has to see that nothing changed in total and leave no step behind.
    dragZone (strike, { 0.0f, 0.0f }, 1);
    pane.finishGesture();
    EXPECT_TRUE (steps().isEmpty()) << steps().joinIntoString (", ");
    // Exactly 0.5, since the drag is worked out from the press and does not add up small moves.
    EXPECT_EQ (raw (param::bite), 0.5f);

    // Moved and moved back before anything was filed: no step, and a later
    // change that no one names is not filed under the pane's name.
    strike.onDown ({});
    pane.touch.onName ("BITE");
    dragZone (strike, { 0.0f, 40.0f }, 1);
    dragZone (strike, { 0.0f, 0.0f }, 1);
    pane.finishGesture();
    EXPECT_TRUE (steps().isEmpty());
    setPlain (param::sharp, 0.9f);
    proc.flushParametersToTree();
    ASSERT_EQ (steps().size(), 1);
    // CHANGE is the label of a step that nobody named. BITE here would mean that the name of the
    // empty gesture had been left waiting for the next change.
    EXPECT_EQ (HistoryNames::labelOf (steps()[0]), "CHANGE");
}

// The gesture has to file pending changes into the step already open before it begins its own.
// Otherwise SHARP would land in the EDGE step and one undo would take back both.
TEST_F (PaneTest, ChangesBeforeAGestureStayInTheStepBefore)
{
    proc.undoManager.beginNewTransaction (HistoryNames::name ("KNOB"));
    setPlain (param::sharp, 0.9f); // not yet filed by the state's timer

    auto& strike = zone ("strike");
    strike.onDown ({});
    pane.touch.onName ("EDGE");
    dragZone (strike, { 100.0f, 0.0f }, 2);
    pane.finishGesture();

    const auto names = steps();
    ASSERT_EQ (names.size(), 2) << names.joinIntoString (", ");
    EXPECT_EQ (HistoryNames::labelOf (names[0]), "EDGE");
    // The newest step goes first, so this undoes EDGE and the next call undoes SHARP.
    proc.undoManager.undo();
    EXPECT_FLOAT_EQ (raw (param::sharp), 0.9f) << "undoing EDGE leaves SHARP";
    proc.undoManager.undo();
    EXPECT_NEAR (raw (param::sharp), getParamSpec (param::sharp).def, 1.0e-6f);
}

// The toggle files its step at once, with no flush here. Its label carries the state reached, ON,
// besides the name.
TEST_F (PaneTest, DoubleClickTogglesFreno)
{
    ASSERT_EQ (raw (param::freno), 0.0f);
    pane.touch.onDoubleClick();
    EXPECT_EQ (raw (param::freno), 1.0f);
    ASSERT_EQ (steps().size(), 1);
    EXPECT_EQ (HistoryNames::labelOf (steps()[0]), "FRENO  ON");
}

// The parameter belongs to no processor in this test, so learning a controller for it would have
// no target. Null takes the same way out.
TEST_F (PaneTest, PopupOnAForeignParameterDoesNothing)
{
    juce::AudioParameterFloat stranger ("stranger", "STRANGER", 0.0f, 1.0f, 0.5f);
    const auto event = mouse::event (host, {}, mouse::right(), {});
    pane.touch.onPopup (&stranger, event);
    pane.touch.onPopup (nullptr, event);
    EXPECT_FALSE (proc.midiMap->isLearning());
}

//==============================================================================
TEST_F (PaneTest, FingerprintWrapsWithoutStepAndFollowsWhatThePictureShows)
{
    // A default view has no step yet, and its counter is the lowest 64-bit value, which a signed
    // multiplication could not take.
    EngineView v;
    ASSERT_EQ (v.stepCounter, kNoStep);
    const auto none = pane.fingerprint (v); // the lowest counter: computed unsigned, no overflow

    // Worked out apart: the page, then six wheel values and 22 EDGE steps.
    std::uint64_t k = static_cast<std::uint64_t> (kNoStep / 16) * 1000003u;
    // Multiplying before each addition makes the order of the parameters count. Values are rounded
    // to thousandths first, so smaller movements do not change the result. The cast goes through a
    // signed integer, because converting a negative double straight to unsigned is undefined.
    for (const int p : { param::edge, param::bite, param::rate, param::stone, param::range, param::sharp })
        k = 31u * k + static_cast<std::uint64_t> (static_cast<std::int64_t> (std::nearbyint (1000.0 * (double) raw (p))));
    // Every third index from 14 to 77, rounded to hundredths.
    for (int j = 0; j < 22; ++j)
        k = 17u * k + static_cast<std::uint64_t> (static_cast<std::int64_t> (std::nearbyint (100.0 * (double) raw (14 + 3 * j))));
    EXPECT_EQ (none, k);

    v.stepCounter = 0;
    // Counters 0 to 15 divide to page 0 and 16 to page 1, so the picture counts as changed when
    // the page turns and not at each step.
    const auto page0 = pane.fingerprint (v);
    v.stepCounter = 15;
    EXPECT_EQ (pane.fingerprint (v), page0) << "steps within a page of sixteen";
    v.stepCounter = 16;
    EXPECT_NE (pane.fingerprint (v), page0);
    // The other end of the range. The value is not compared; the call is there to be run, so that
    // an overflow shows up under a sanitizer.
    v.stepCounter = std::numeric_limits<std::int64_t>::max();
    [[maybe_unused]] const auto top = pane.fingerprint (v);

    v.stepCounter = 0;
    v.freeze = 1.0f;
    const auto held = pane.fingerprint (v);
    v.freeze = 0.0f;
    v.morph = 1.0f;
    const auto glass = pane.fingerprint (v);
    // Freeze, morph and counter are back at the values of page0, so from here on a difference can
    // come from the parameters alone.
    v.morph = 0.0f;
    EXPECT_NE (held, page0);
    EXPECT_NE (glass, page0);
    EXPECT_NE (held, glass);

    setPlain (kLaneBase[0] + 1, 0.77f);
    EXPECT_EQ (pane.fingerprint (v), page0) << "EDGE step 2 is not sampled";
    setPlain (kLaneBase[0] + 3, 0.77f);
    EXPECT_NE (pane.fingerprint (v), page0) << "EDGE step 4 is";
}

// The flash is set to 1 by a new step and falls by 3 per second within the same tick, so the first
// tick already shows 0.9 and 100 ms more take it to 0.6.
TEST_F (PaneTest, PulseAndSmoothingFollowTheEngine)
{
    EngineView v;
    v.running = true;
    v.stepCounter = 1;
    pane.advance (v);
    EXPECT_NEAR (pane.pulse, 1.0f - 3.0f / 30.0f, 1.0e-5f) << "a new step flashes; the first tick counts 1/30 s";

    nowMs += 100.0;
    pane.advance (v);
    EXPECT_NEAR (pane.pulse, 1.0f - 0.1f - 0.3f, 1.0e-4f);

    struct Case
    {
        bool skipped, running;
        float freeze;
        bool flashes;
    };
    const Case cases[] { { true, true, 0.0f, false }, { false, false, 0.0f, false }, { false, true, 0.6f, false },
                         { false, true, 0.0f, true } };
    // Goes up with each row, so every row brings a new step and the flags alone decide whether it
    // flashes.
    std::int64_t counter = 2;
    for (const auto& c : cases)
    {
        // Cleared, so that what is left of the flash before cannot pass for a new one. A flash of
        // this tick reads 1 - 3 x 0.033, about 0.9.
        pane.pulse = 0.0f;
        v.stepCounter = counter++;
        v.skipped = c.skipped;
        v.running = c.running;
        v.freeze = c.freeze;
        nowMs += 33.0;
        pane.advance (v);
        EXPECT_EQ (pane.pulse > 0.5f, c.flashes) << c.skipped << c.running << c.freeze;
    }

    v.freeze = 0.0f;
    // The counter stays as it was, so no new step flashes here and the level must come from the
    // kick.
    v.kick = 0.8f;
    pane.pulse = 0.0f;
    nowMs += 33.0;
    pane.advance (v);
    EXPECT_FLOAT_EQ (pane.pulse, 0.8f) << "the kick holds the flash up";

    // Smoothing: a fifth of a second moves still and shatter all the way.
    v.freeze = 1.0f;
    v.spin = 0.5f;
    v.bite = 0.0f;
    v.stone = 2;
    // Counted as 0.2 s, the longest time one tick may take.
    nowMs += 1000.0;
    pane.advance (v);
    EXPECT_FLOAT_EQ (pane.still, 1.0f);
    EXPECT_FLOAT_EQ (pane.shatter, 0.65f);
}

//==============================================================================
TEST_F (PaneTest, PacingFollowsTheRateAndTheInjectedClock)
{
    EngineView v;
    v.running = true;
    v.stepCounter = 0;

    struct Case
    {
        int rate;
        // The expected answers of advance(), which says whether this tick should be painted.
        std::vector<bool> paints; // for ticks with nothing new after the first
    };
    const Case cases[] {
        { 0, { true, true, true, true } },
        { 1, { true, true, false, true, false } }, // the first is new; after it odd ticks paint only when needed
        { 2, { true, false, false, false } },
    };
    for (const auto& c : cases)
    {
        // A cleared key differs from the fingerprint of the view, so the first tick of each row
        // has something new. With the count at 0 that tick is number 1, an odd one, and at rate 1
        // it paints for that reason only.
        pane.curveKey = 0;
        pane.frameCount = 0;
        pane.animaRate = c.rate;
        for (size_t i = 0; i < c.paints.size(); ++i)
        {
            nowMs += 33.0;
            EXPECT_EQ (pane.advance (v), c.paints[i]) << "rate " << c.rate << ", tick " << i;
        }
    }

    // Rate 2 paints what is needed: a new value, a scene gesture, a deciphering word.
    pane.animaRate = 2;
    // Settles the pane first: nothing is needed now, so each true below has the one cause named
    // beside it.
    nowMs += 33.0;
    ASSERT_FALSE (pane.advance (v));
    setPlain (param::edge, 3000.0f);
    nowMs += 33.0;
    EXPECT_TRUE (pane.advance (v)) << "EDGE changed";
    nowMs += 33.0;
    EXPECT_FALSE (pane.advance (v));
    // Stands in for a press on the glass. It is set back to null afterwards, since it would keep
    // every later tick painting.
    pane.touch.active = &pane.touch.zones[1];
    nowMs += 33.0;
    EXPECT_TRUE (pane.advance (v)) << "a scene gesture runs";
    pane.touch.active = nullptr;
    pane.text.set ("EDGE", nowMs);
    nowMs += 33.0;
    EXPECT_TRUE (pane.advance (v)) << "a word deciphers";
    nowMs += 10000.0;
    EXPECT_FALSE (pane.advance (v)) << "and is done";
    pane.hostState = [] { ui::AnimaPane::HostState s; s.laneDrag = true; return s; };
    nowMs += 33.0;
    EXPECT_TRUE (pane.advance (v)) << "a lane gesture runs";

    // The frame counter wraps (unsigned): at rate 1 the tick after the last
    // odd count is even again and paints.
    pane.hostState = nullptr;
    pane.animaRate = 1;
    // The next tick counts to the highest value, which is odd, and the one after wraps to 0.
    pane.frameCount = std::numeric_limits<std::uint32_t>::max() - 1;
    nowMs += 33.0;
    EXPECT_FALSE (pane.advance (v)) << "odd, nothing needed";
    nowMs += 33.0;
    EXPECT_TRUE (pane.advance (v)) << "wrapped to 0: even";
    EXPECT_EQ (pane.frameCount, 0u);
}

// Follows the time per tick through its special cases: the first tick has no predecessor and
// counts 1/30 s, a hidden host counts nothing, a pause is cut to 0.2 s and a step back counts
// zero, so the timecode never runs backwards.
TEST_F (PaneTest, ClockRunsOnlyWhileShownAndNotHeld)
{
    EngineView v;
    pane.advance (v);
    EXPECT_NEAR (pane.frameDt, 1.0f / 30.0f, 1.0e-6f);
    EXPECT_NEAR (pane.clock, 1.0 / 30.0, 1.0e-6);
    EXPECT_EQ (pane.frameCount, 1u);

    nowMs += 50.0;
    pane.advance (v);
    EXPECT_NEAR (pane.frameDt, 0.05f, 1.0e-6f);
    EXPECT_NEAR (pane.clock, 1.0 / 30.0 + 0.05, 1.0e-6);

    shown = false;
    nowMs += 250.0; // past the time an answer is kept
    EXPECT_FALSE (pane.advance (v));
    EXPECT_EQ (pane.frameDt, 0.0f);
    EXPECT_NEAR (pane.clock, 1.0 / 30.0 + 0.05, 1.0e-6) << "a hidden host stands still";
    EXPECT_EQ (pane.frameCount, 2u) << "only ticks that show are counted";

    shown = true;
    nowMs += 5000.0;
    pane.advance (v);
    EXPECT_FLOAT_EQ (pane.frameDt, 0.2f) << "a long pause counts 0.2 s";
    nowMs -= 1000.0;
    pane.advance (v);
    EXPECT_EQ (pane.frameDt, 0.0f) << "a clock going back counts nothing";

    const double held = pane.clock;
    v.freeze = 1.0f;
    nowMs += 33.0;
    pane.advance (v);
    EXPECT_EQ (pane.clock, held) << "FRENO holds the timecode";
}

// The answer is kept for 200 ms. At 33 ms a tick the question is due again after seven ticks (231
// ms), so thirty ticks ask at numbers 1, 8, 15, 22 and 29: five times.
TEST_F (PaneTest, WhetherTheHostShowsIsAskedAtMostFiveTimesASecond)
{
    int asked = 0;
    pane.showing = [this, &asked] { ++asked; return shown; };
    EngineView v;
    pane.animaRate = 0;
    for (int i = 0; i < 30; ++i) // a second of ticks
    {
        nowMs += 33.0;
        EXPECT_TRUE (pane.advance (v)) << i;
    }
    EXPECT_EQ (asked, 5);

    // A window that goes is seen within 200 ms, and then nothing is painted.
    shown = false;
    int ticks = 0;
    // The last question was at tick 29, so the sixth pass here, 231 ms later, should ask again.
    // The bound of ten ends the loop if the pane never notices, and then the check below fails.
    for (; ticks < 10; ++ticks)
    {
        nowMs += 33.0;
        if (! pane.advance (v))
            break;
    }
    EXPECT_LE (ticks, 7);
    EXPECT_EQ (pane.frameDt, 0.0f);

    // A clock that goes back asks again at once.
    shown = true;
    // Without the special case the kept answer, hidden, would stand for more than a second, until
    // the clock had caught up.
    nowMs -= 1000.0;
    EXPECT_TRUE (pane.advance (v));
}

// advance() asks the host for its words and sizes the scene from the host's bounds: of 100 units
// in height the scene takes the upper 56.
TEST_F (PaneTest, AdvanceTakesTheSceneAreaAndTheHostsWords)
{
    host.setSize (400, 100);
    pane.hostState = []
    {
        ui::AnimaPane::HostState s;
        s.hint = "HINT";
        s.status = "EDGE 3  50%";
        return s;
    };
    pane.advance (EngineView {});
    EXPECT_EQ (pane.area, juce::Rectangle<float> (0.0f, 0.0f, 400.0f, 56.0f));
    EXPECT_EQ (pane.hint, "HINT");
    EXPECT_EQ (pane.status, "EDGE 3  50%");
    EXPECT_FLOAT_EQ (pane.scene.horizonFrac, 0.72f) << "the scene was updated";
}

//==============================================================================
TEST_F (PaneTest, CracksGrowWithShatterAndStandStill)
{
    // The counts fit 4 + 9 x shatter cut to a whole number: 4 at rest, 13 at the full value and 8
    // (from 8.5) halfway.
    const juce::Point<float> at (200.0f, 50.0f);
    pane.shatter = 0.0f;
    EXPECT_EQ (pane.cracks (at).size(), 4u);
    pane.shatter = 1.0f;
    // Two calls in a row must give the same lines. Cracks drawn afresh from a random source would
    // flicker from frame to frame.
    const auto a = pane.cracks (at), b = pane.cracks (at);
    ASSERT_EQ (a.size(), 13u);
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ (a[i].toString(), b[i].toString());
    pane.shatter = 0.5f;
    EXPECT_EQ (pane.cracks (at).size(), 8u);
}

TEST_F (PaneTest, ContentPainterDrawsTheCurveAtItsLevel)
{
    const auto& palette = getPalette (Skin::space);
    // Calms the tearing, which would shift whole bands sideways and move the pixels probed below.
    pane.scene.fragility = 0.0f;
    pane.scene.glitch = 0.0f;
    pane.view.coarse = flatBlade (1000.0f, 1.0f);
    pane.view.fine.active = false;
    pane.pulse = 1.0f;

    const float y = 16.0f + (kHorizon * kH - 22.0f) * 0.4f; // 0 dB
    ASSERT_EQ (pane.scene.jitter (y), 0.0f) << "the probe's band is not torn";

    juce::Image image (juce::Image::ARGB, 576, 147, true);
    {
        // The inner block ends the drawing before any pixel is read.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        pane.contentPainter (palette) (g, pane.area);
    }
    // Column 100 lies well left of the cut, which is at about x = 326 for 1000 Hz, so the ring
    // does not touch the probe. Six units above and below must stay dark: the curve is a thin line
    // here, not a filled shape.
    const auto curve = image.getPixelAt (100, (int) y);
    EXPECT_GT (curve.getBrightness(), 0.5f) << curve.toDisplayString (true);
    EXPECT_LT (image.getPixelAt (100, (int) y + 6).getBrightness(), 0.05f);
    EXPECT_LT (image.getPixelAt (100, (int) y - 6).getBrightness(), 0.05f);

    // The ring around the cut point (radius 3 + 3 bite + 2 pulse = 5).
    const auto cut = pane.cutPoint();
    EXPECT_GT (image.getPixelAt ((int) cut.x, (int) (cut.y - 5.0f)).getBrightness(), 0.3f);
}

// Compares two paints of the same state, one with the strokes kept from earlier paints and one
// with them thrown away. A change that fails to renew the kept strokes shows as a difference
// between the two.
TEST_F (PaneTest, KeptCutStrokesFollowTheCurve)
{
    // The strokes are kept while the curve stands still: after each change
    // the overlay must be what a pane without kept strokes paints, drawn on
    // its own or over the scene (which fills them from kept edge tables).
    const auto& palette = getPalette (Skin::space);
    pane.scene.fragility = 0.0f;
    pane.view.coarse = flatBlade (1000.0f, 1.0f);
    pane.view.fine = flatBlade (300.0f, 0.5f);
    pane.view.fine.active = false;

    bool overScene = false;
    const auto paint = [&] (float scale) {
        // Rounded up, so that at scale 1.75 the last partial row (257.25) still has pixels.
        juce::Image image (juce::Image::ARGB, (int) std::ceil (kW * scale), (int) std::ceil (kH * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (overScene)
            pane.scene.paint (g, pane.area, pane.ink, 0.45f, pane.contentPainter (palette));
        else
            pane.contentPainter (palette) (g, pane.area);
        return image;
    };
    const auto same = [] (const juce::Image& a, const juce::Image& b) {
        const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
        // Compares the used bytes of a row, since rows may be padded and the padding says nothing
        // about the picture.
        for (int y = 0; y < a.getHeight(); ++y)
            if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) (a.getWidth() * da.pixelStride)) != 0)
                return false;
        return true;
    };

    struct Change
    {
        const char* name;
        std::function<void()> apply;
        float scale;
    };
    // The changes add up: each starts from the state its predecessors left. Halving the gain
    // lowers the curve from about 49.5 to 58, and doubling it raises it to about 41.
    const Change changes[] {
        { "first paint", [] {}, 1.0f },
        { "the same again", [] {}, 1.0f },
        { "the curve drops", [&] { pane.view.coarse = flatBlade (1000.0f, 0.5f); }, 1.0f },
        { "the cut moves up", [&] { pane.view.coarse = flatBlade (2500.0f, 2.0f); }, 1.0f },
        { "another scale", [] {}, 1.75f },
        { "the fine blade shows", [&] { pane.view.fine.active = true; }, 1.75f },
        { "the picture tears", [&] { pane.scene.glitch = 1.5f; pane.scene.frame = 7; }, 1.75f },
    };
    for (const auto& c : changes)
    {
        c.apply();
        // Both ways of drawing after each change, since they use the kept strokes differently.
        for (const bool scene : { false, true })
        {
            overScene = scene;
            const auto kept = paint (c.scale);
            auto keptStrokes = pane.cutStrokes;
            pane.cutStrokes = {};
            const auto fresh = paint (c.scale);
            EXPECT_TRUE (same (kept, fresh)) << c.name << (scene ? ", over the scene" : "");
            // Puts back what the ordinary paint had kept, so the next change meets strokes with a
            // history and not those of the fresh paint.
            pane.cutStrokes = keptStrokes;
        }
    }
}
