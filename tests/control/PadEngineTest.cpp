/*
 * Steps a pad engine by hand against a fake clock and checks what happens to the parameters of a
 * test processor. The fixture stops the engine's timer, so a test moves a pad parameter, calls
 * tick() and then reads the target parameters through value(). A pad move reaches its targets on
 * the tick after it, and a drive step moves the pad on one tick and its targets on the next, which
 * is why several tests tick twice. Touches tie these together: a touch keeps the target values it
 * started from, and ends by release, by timeout or by being dropped.
 */
#include "ControlSetup.h"
#include "PadEngine.h"
#include "TestProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using namespace zelvo;
namespace param = mordavel::param;

namespace
{
    // Derived tests reach the engine's state directly, such as touching, drivePhase and
    // changeCount, so they can check steps between ticks that the parameters alone would not show.
    class PadTest : public testing::Test
    {
    protected:
        // The product folder is cleaned before the engine is built, so files left by an earlier
        // test cannot reach this one. The timer is stopped after construction, since a real
        // callback between two steps would upset the counted milliseconds.
        void SetUp() override
        {
            test::cleanProductFolder();
            engine = std::make_unique<pad::Engine> (proc.apvts, mordavel::makePadSetup (proc.params));
            engine->stopTimer(); // ticks are stepped by hand
            // The lambda reads the fixture's field at each call, so changing now is enough to move
            // the engine's time.
            engine->clock = [this] { return now; };
        }

        // Time moves first and the callback runs after it, so the engine sees ms milliseconds as
        // elapsed. Calling the callback directly works whether or not the timer is running.
        void tick (double ms = 16.0)
        {
            now += ms;
            engine->timerCallback();
        }

        juce::RangedAudioParameter* padParam (int axis) const { return proc.padParam (axis); }

        // Both values are set before any tick, so the engine takes them in as one move to (x, y)
        // and not as two.
        void setPad (float x, float y)
        {
            padParam (0)->setValueNotifyingHost (x);
            padParam (1)->setValueNotifyingHost (y);
        }

        // The row is a param:: index into the processor's parameters and the value is normalised,
        // 0 to 1. It is not interchangeable with the number from indexOf(), which counts places in
        // the engine's target list.
        float value (int row) const { return proc.params[static_cast<size_t> (row)]->getValue(); }
        void setValue (int row, float v) { proc.params[static_cast<size_t> (row)]->setValueNotifyingHost (v); }

        // Gives the place in setup.targets, the numbering that axisTarget(), cornerTarget(),
        // moduleName() and valueText() use. An unknown id gives -1, the same number the engine
        // uses for an empty slot.
        int indexOf (const juce::String& id) const
        {
            const auto& targets = engine->setup.targets;
            for (size_t i = 0; i < targets.size(); ++i)
                if (targets[i]->paramID == id)
                    return static_cast<int> (i);
            return -1;
        }

        /** The panel's press: hold the pad, begin a touch and the pad gestures. */
        void press()
        {
            // endTouch() acts on a touch held by this flag and ignores one begun by a host move,
            // so a press that left it out could not be released.
            engine->padGesture = true;
            // The touch must begin before the pad moves: the target values at this moment are the
            // ones a release springs back to.
            engine->beginTouch();
            for (auto* p : engine->padParams)
                p->beginChangeGesture();
        }

        // The settings go in before the drive is switched on, so its first step already uses them.
        // Rate 0 is one beat per cycle, 2 is four beats (two seconds at 120 bpm) and 3 is eight
        // beats.
        void startDrive (int shape, float size, int rate = 2)
        {
            engine->set ("shape", shape);
            engine->set ("size", size);
            engine->set ("rate", rate);
            engine->setDrive (true);
        }

        // Fake time in milliseconds, moved on by tick().
        double now = 1000.0;
        test::TestProcessor proc;
        // Declared after proc so that it is destroyed first: the engine works on the processor's
        // parameters and state tree.
        std::unique_ptr<pad::Engine> engine;
    };
} // namespace

//==============================================================================
TEST_F (PadTest, SetupOffersTheRealControlsOutsideTheLanesAndVaiven)
{
    // The order counts as much as the names, because templates and slots resolve to places in this
    // list: "edge" is 2 and "mix" is 21. There are 33 ids, so the valid places are 0 to 32.
    const juce::StringArray expected { "swing", "glide", "edge", "range", "bite", "sharp", "followAmount",
                                       "followAttack", "followRelease", "fineOffset", "fineSpread", "voiceSize",
                                       "voiceThroat", "chance", "jitter", "spin", "sparks", "crush", "pulseDepth",
                                       "pulseLength", "kick", "mix", "coarse", "fine", "keep", "press", "lowCut",
                                       "highCut", "width", "output", "lfo1Depth", "lfo2Depth", "lfo3Depth" };
    juce::StringArray ids;
    for (auto* p : engine->setup.targets)
        ids.add (p->paramID);
    EXPECT_EQ (ids, expected);

    const struct
    {
        const char* id;
        const char* word;
    } words[] = { { "swing", "THE WHEEL" }, { "followRelease", "FOLLOW" }, { "fineSpread", "FINE" },
                  { "voiceSize", "VOICE" },  { "jitter", "PEDAL" },        { "crush", "SPARKS" },
                  { "kick", "STRIKE" },      { "output", "THE MIXER" },    { "lfo2Depth", "LFO" } };
    for (const auto& w : words)
        EXPECT_EQ (engine->setup.moduleName (indexOf (w.id)), w.word) << w.id;
    // One place below the list and one past its end both give an empty word, so the -1 of an empty
    // slot can be passed on without a check.
    EXPECT_EQ (engine->setup.moduleName (-1), "");
    EXPECT_EQ (engine->setup.moduleName (33), "");

    EXPECT_TRUE (engine->setup.extraButtons);
    EXPECT_EQ (engine->setup.prefix, "pad");
    // Compares pointers: the engine must hold the processor's own fourth pad parameter, not
    // another with the same value.
    EXPECT_EQ (engine->padParams[3], proc.padParam (3));
}

TEST_F (PadTest, StartsWithTheFirstBuiltInOutsideTheUndoHistory)
{
    // Nothing was applied by the test, so the engine itself put the first built-in in place while
    // it was constructed, and did so without leaving an undo step.
    EXPECT_EQ (engine->templateName(), "THE EDGE");
    EXPECT_FALSE (engine->isCorners());
    EXPECT_EQ (engine->axisTarget (0), indexOf ("edge"));
    EXPECT_EQ (engine->axisTarget (3), indexOf ("range"));
    // An axes template fills no corner, and an empty slot reads as -1.
    EXPECT_EQ (engine->cornerTarget (0), -1);
    EXPECT_FALSE (proc.undoManager.canUndo());

    // Defaults of the properties that no template sets.
    EXPECT_TRUE (engine->isOn());
    EXPECT_FALSE (engine->isDriveOn());
    EXPECT_FALSE (engine->isHold());
    EXPECT_EQ (engine->driveRate(), 2);
    EXPECT_EQ (engine->driveShape(), 0);
    EXPECT_FLOAT_EQ (engine->driveSize(), 0.7f);
}

//==============================================================================
TEST_F (PadTest, AxesModeMovesEachAxisTarget)
{
    // The four axes and the targets that THE EDGE gives them. In axes mode a target takes the
    // pad's position as it is, so X at 0.25 puts edge at 0.25.
    const struct
    {
        int axis;
        int row;
        float v;
    } moves[] = { { 0, param::edge, 0.25f }, { 1, param::bite, 0.9f }, { 2, param::sharp, 0.75f }, { 3, param::range, 0.1f } };

    for (const auto& m : moves)
    {
        padParam (m.axis)->setValueNotifyingHost (m.v);
        // Before the tick the target has not moved yet, which shows that the timer callback
        // carries the move and not the parameter's own notification.
        EXPECT_NE (value (m.row), m.v);
        tick();
        EXPECT_NEAR (value (m.row), m.v, 1e-5f) << pad::axisLetter (m.axis);
    }
    // The last move is well within the 400 ms after which an unheld touch ends.
    EXPECT_TRUE (engine->touching);
}

TEST_F (PadTest, MoveBelowAMillionthIsNoMove)
{
    // Edge is set far from the pad's 0.5, so a move taken by mistake would pull it down to about
    // 0.5 and show at once.
    setValue (param::edge, 0.9f);
    // Half a millionth is large enough to survive in a float near 0.5, so the engine does see a
    // different value and has to reject it by its threshold.
    padParam (0)->setValueNotifyingHost (0.5f + 5.0e-7f);
    const int count = engine->changeCount;
    tick();
    EXPECT_NEAR (value (param::edge), 0.9f, 1e-5f);
    EXPECT_FALSE (engine->touching);
    EXPECT_EQ (engine->changeCount, count);
}

TEST_F (PadTest, PadOffMovesNoTargetAndBeginsNoTouch)
{
    // Switching the pad off cuts the link to the targets; the pad parameter itself can still be
    // moved by the host, as it is here.
    engine->set ("on", false);
    const float edge = value (param::edge);
    padParam (0)->setValueNotifyingHost (0.1f);
    tick();
    EXPECT_NEAR (value (param::edge), edge, 1e-5f);
    EXPECT_FALSE (engine->touching);
}

//==============================================================================
TEST_F (PadTest, CornerBlendPushesTowardTheNearCorner)
{
    pad::Template t;
    t.corners = true;
    // Bite sits on corner 0, which is at (0, 1), and the other corners stay empty. Directions
    // default to false, which pushes the target up towards 1.
    t.c = { "bite", "", "", "" };
    engine->applyTemplate (t, false);
    // Set after the template and before the first move, so the touch starts from 0.2. Each blend
    // below is worked out from that value and not from the result of the point before it.
    setValue (param::bite, 0.2f);

    // The weight of corner 0 is (1 - x) * y and the result is 0.2 + weight * (1 - 0.2). At (0.5,
    // 0.5) the weight is 0.25, giving 0.4; at (0, 0.5) it is 0.5, giving 0.6. At (1, 0) the weight
    // is 0 and bite returns to its start, 0.2.
    const struct
    {
        float x, y, expected;
    } points[] = { { 0.0f, 1.0f, 1.0f }, { 1.0f, 0.0f, 0.2f }, { 0.5f, 0.5f, 0.4f }, { 0.0f, 0.5f, 0.6f } };

    for (const auto& p : points)
    {
        setPad (p.x, p.y);
        tick();
        EXPECT_NEAR (value (param::bite), p.expected, 1e-5f) << p.x << ", " << p.y;
    }
}

TEST_F (PadTest, TargetOnTwoCornersMovesTowardBoth)
{
    pad::Template t;
    t.corners = true;
    t.c = { "bite", "bite", "", "" };
    // Corner 0 pushes bite up and corner 1 pushes the same target down.
    t.d = { false, true, false, false };
    engine->applyTemplate (t, false);
    setValue (param::bite, 0.5f);

    // Halfway along the top edge both corners weigh 0.5, so the pushes of +0.25 and -0.25 cancel
    // and bite stays at 0.5. At either end one corner has the full weight and takes bite to 1 or
    // 0.
    setPad (0.5f, 1.0f);
    tick();
    EXPECT_NEAR (value (param::bite), 0.5f, 1e-5f);
    setPad (0.0f, 1.0f);
    tick();
    EXPECT_NEAR (value (param::bite), 1.0f, 1e-5f);
    setPad (1.0f, 1.0f);
    tick();
    EXPECT_NEAR (value (param::bite), 0.0f, 1e-5f);
}

TEST_F (PadTest, CornersModeMovesEachCornerTarget)
{
    engine->applyTemplate (mordavel::builtInPadTemplates()[9], false); // INTO THE DARK
    const int rows[4] = { param::edge, param::highCut, param::bite, param::keep };
    // Distinct starting values, none at 0 or 1, so a target that moved wrongly or failed to return
    // cannot pass by chance.
    const float start[4] = { 0.6f, 0.7f, 0.3f, 0.2f };
    for (int c = 0; c < 4; ++c)
        setValue (rows[c], start[c]);

    // Corner 0 (0, 1) and 1 (1, 1) push down; 2 (0, 0) and 3 (1, 0) push up.
    const struct
    {
        float x, y;
        int corner;
        float dest;
    } corners[] = { { 0, 1, 0, 0.0f }, { 1, 1, 1, 0.0f }, { 0, 0, 2, 1.0f }, { 1, 0, 3, 1.0f } };

    for (const auto& k : corners)
    {
        setPad (k.x, k.y);
        tick();
        // At a corner that corner has all the weight, so the other three targets must be back at
        // the values the touch started from, even the one that stood at its limit a step earlier.
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR (value (rows[c]), c == k.corner ? k.dest : start[c], 1e-5f) << "at corner " << k.corner;
    }

    // Z and W do nothing in corners mode.
    padParam (2)->setValueNotifyingHost (0.8f);
    tick();
    // The loop ended at corner 3, which left keep at 1. If Z still moved a target or changed the
    // blend, it would not stay there.
    EXPECT_NEAR (value (param::keep), 1.0f, 1e-5f);
}

//==============================================================================
TEST_F (PadTest, ReleaseSpringsBackWithoutHoldAndStaysWithHold)
{
    for (const bool hold : { false, true })
    {
        SCOPED_TRACE (hold ? "hold" : "spring back");
        engine->set ("hold", hold);
        // Both passes share one engine, so the pad is put back to the centre, the tick takes that
        // move in, and dropTouch() forgets the touch without springing anything back. Only then
        // are the targets set, so the press below starts from 0.4 and 0.6.
        setPad (0.5f, 0.5f);
        tick();
        engine->dropTouch();
        setValue (param::edge, 0.4f);
        setValue (param::bite, 0.6f);

        press();
        setPad (0.9f, 0.2f);
        tick();
        ASSERT_NEAR (value (param::edge), 0.9f, 1e-5f);
        ASSERT_NEAR (value (param::bite), 0.2f, 1e-5f);

        engine->endTouch();
        EXPECT_FALSE (engine->padGesture);
        EXPECT_FALSE (engine->touching);
        // Without hold the targets return to their values at the press and the pad to 0.5. With
        // hold the targets and the pad stay where the release left them.
        EXPECT_NEAR (value (param::edge), hold ? 0.9f : 0.4f, 1e-5f);
        EXPECT_NEAR (value (param::bite), hold ? 0.2f : 0.6f, 1e-5f);
        EXPECT_FLOAT_EQ (padParam (0)->getValue(), hold ? 0.9f : 0.5f);
        EXPECT_FLOAT_EQ (padParam (1)->getValue(), hold ? 0.2f : 0.5f);

        // The return of X/Y is not a move: nothing changes afterwards.
        for (int i = 0; i < 40; ++i)
            tick();
        EXPECT_NEAR (value (param::edge), hold ? 0.9f : 0.4f, 1e-5f);
        EXPECT_FALSE (engine->touching);
    }
}

TEST_F (PadTest, ReleaseBeforeTheTimerSawTheMoveStillSpringsBack)
{
    setValue (param::edge, 0.4f);
    press();
    padParam (0)->setValueNotifyingHost (0.8f);
    // No tick has run since the move, so edge has not followed the pad yet. The release must also
    // count its own return to 0.5 as seen, or the next tick would take it for a host move and pull
    // edge to 0.5.
    engine->endTouch();
    tick();
    EXPECT_FLOAT_EQ (padParam (0)->getValue(), 0.5f);
    EXPECT_NEAR (value (param::edge), 0.4f, 1e-5f);
    EXPECT_FALSE (engine->touching);
}

TEST_F (PadTest, EndTouchWithoutAPressDoesNothing)
{
    setValue (param::edge, 0.4f);
    padParam (0)->setValueNotifyingHost (0.8f);
    tick();
    ASSERT_TRUE (engine->touching);
    // The touch came from a host move and no press set padGesture, so this call must neither end
    // the touch nor spring edge back.
    engine->endTouch();
    EXPECT_TRUE (engine->touching);
    EXPECT_NEAR (value (param::edge), 0.8f, 1e-5f);
}

TEST_F (PadTest, HostMoveEndsItsTouchAfter400Milliseconds)
{
    padParam (0)->setValueNotifyingHost (0.3f);
    tick();
    ASSERT_TRUE (engine->touching);

    // Exactly 400 ms after the move was taken in, the touch still lasts; one more millisecond ends
    // it. The limit itself belongs to the touch.
    tick (400.0);
    EXPECT_TRUE (engine->touching);
    tick (1.0);
    EXPECT_FALSE (engine->touching);
    EXPECT_NEAR (value (param::edge), 0.3f, 1e-5f) << "a dropped touch leaves its targets";
    EXPECT_FLOAT_EQ (padParam (0)->getValue(), 0.3f);
}

TEST_F (PadTest, TheTimerRunsOnlyWhileItHasWork)
{
    tick();
    EXPECT_FALSE (engine->isTimerRunning()) << "nothing to do";

    // A move on the message thread starts it; it runs while the touch lasts.
    padParam (0)->setValueNotifyingHost (0.3f);
    // The notification starts the timer by itself here, because the test runs on the message
    // thread.
    EXPECT_TRUE (engine->isTimerRunning());
    tick();
    tick (300.0);
    EXPECT_TRUE (engine->isTimerRunning());
    // 300 + 101 is 401 ms since the move was taken in, just past the limit.
    tick (101.0);
    EXPECT_FALSE (engine->touching);
    EXPECT_FALSE (engine->isTimerRunning()) << "the touch dropped, nothing left";

    // A move from another thread only raises its flag: the owner's wake starts it.
    std::thread host ([this] { padParam (1)->setValueNotifyingHost (0.8f); });
    // Joining first makes sure the move is complete before the flag is read, so the checks below
    // do not depend on thread timing.
    host.join();
    EXPECT_FALSE (engine->isTimerRunning());
    // The flag stands in for the timer start that another thread may not do: the owner looks for
    // work and calls wake() from the message thread.
    EXPECT_TRUE (engine->hasWork());
    engine->wake();
    EXPECT_TRUE (engine->isTimerRunning());
    tick();
    EXPECT_NEAR (value (param::bite), 0.8f, 1e-5f);
    tick (401.0);
    EXPECT_FALSE (engine->isTimerRunning());
    engine->wake();
    EXPECT_FALSE (engine->isTimerRunning()) << "a wake with nothing to do";

    // A running drive keeps it going; with the pad off or the drive off it
    // stops once the drive's last touch has timed out.
    const auto ticksToStop = [this] {
        // Counts the ticks up to and including the one that stops the timer. The bound of 100
        // keeps a timer that fails to stop from hanging the test; 0 then means it did not stop.
        for (int i = 1; i <= 100; ++i)
        {
            tick();
            if (! engine->isTimerRunning())
                return i;
        }
        return 0;
    };
    startDrive (0, 0.5f);
    EXPECT_TRUE (engine->isTimerRunning());
    // 1600 ms, four times the touch timeout, so it is the drive and not a leftover touch that
    // keeps the timer running.
    for (int i = 0; i < 100; ++i)
        tick();
    EXPECT_TRUE (engine->isTimerRunning());
    engine->set ("on", false);
    // After 25 ticks exactly 400 ms have passed and the touch still lasts; the 26th makes it 416
    // ms and ends it.
    EXPECT_EQ (ticksToStop(), 26) << "401 ms in 16 ms ticks";
    // The drive was left on while the pad was off, so switching the pad on must start the timer
    // again without another setDrive().
    engine->set ("on", true);
    EXPECT_TRUE (engine->isTimerRunning());
    tick();
    engine->setDrive (false); // its last step's move is taken in one tick more
    // One tick to take in the pad move that the drive's last step left behind, which begins a new
    // touch, then the same 26 ticks until that touch times out.
    EXPECT_EQ (ticksToStop(), 27);
}

TEST_F (PadTest, ADriveAfterARestStepsOneTickNotTheRest)
{
    tick();
    tick (10000.0); // long at rest, the timer stopped
    ASSERT_FALSE (engine->isTimerRunning());
    startDrive (0, 0.7f, 2);
    engine->bpm = 120.0;
    // Elapsed time must count from the start of the drive. If the rest counted, even the quarter
    // second cap on a stall would give a phase of 0.25 / 2 = 0.125 instead of 0.008.
    tick (16.0);
    // 16 ms at 120 bpm and two seconds a cycle, not a quarter second.
    EXPECT_NEAR (engine->drivePhase, 0.016 / 2.0, 1e-9);
}

TEST_F (PadTest, HeldPadDoesNotTimeOut)
{
    press();
    padParam (0)->setValueNotifyingHost (0.3f);
    tick();
    // More than twice the 400 ms limit passes without a move, but padGesture is set, so the touch
    // waits for its release.
    tick (1000.0);
    EXPECT_TRUE (engine->touching);
}

//==============================================================================
TEST (PadDrivePoint, ShapesAtKnownPhases)
{
    // The reach is half the size: size 0.7 around 0.5 runs from 0.15 to 0.85. Shape 1 at phase
    // 0.125 gives x = 0.5 + 0.35 * sin 45 degrees = 0.747487, and y goes half as far, 0.675. Phase
    // -0.1 wraps to 0.9, shapes 5 and 9 give the same points as shape 0, and size 2 still ends at
    // the pad's edge.
    const struct
    {
        int shape;
        float size;
        double phase;
        float x, y;
    } cases[] = {
        { 0, 0.7f, 0.0, 0.85f, 0.5f },      { 0, 0.7f, 0.25, 0.5f, 0.85f },     { 0, 0.7f, 0.5, 0.15f, 0.5f },
        { 0, 0.7f, 0.75, 0.5f, 0.15f },     { 1, 0.7f, 0.125, 0.747487f, 0.675f }, { 1, 0.7f, 0.375, 0.747487f, 0.325f },
        { 2, 0.7f, 0.25, 0.85f, 0.5f },     { 2, 0.7f, 0.1, 0.705725f, 0.5f },  { 2, 0.7f, 0.75, 0.15f, 0.5f },
        { 3, 0.7f, 0.0, 0.15f, 0.5f },      { 3, 0.7f, 0.25, 0.5f, 0.675f },    { 3, 0.7f, 0.5, 0.85f, 0.15f },
        { 4, 1.0f, 0.0, 0.0f, 0.0f },       { 4, 1.0f, 0.025, 0.0f, 0.5f },     { 4, 1.0f, 0.15, 0.0f, 1.0f },
        { 4, 1.0f, 0.4, 1.0f, 1.0f },       { 4, 1.0f, 0.65, 1.0f, 0.0f },      { 4, 1.0f, 0.9, 0.0f, 0.0f },
        { 4, 1.0f, -0.1, 0.0f, 0.0f },      { 5, 0.7f, 0.25, 0.5f, 0.85f },     { 9, 0.7f, 0.0, 0.85f, 0.5f },
        { 0, 2.0f, 0.0, 1.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        const auto p = pad::drivePoint (c.shape, c.phase, c.size, 0.5f, 0.5f);
        EXPECT_NEAR (p.x, c.x, 1e-5f) << "shape " << c.shape << " phase " << c.phase;
        EXPECT_NEAR (p.y, c.y, 1e-5f) << "shape " << c.shape << " phase " << c.phase;
    }

    const double bad[] = { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1.0e300, -1.0e300 };
    for (const double phase : bad)
        for (int shape = 0; shape < 6; ++shape)
        {
            const auto p = pad::drivePoint (shape, phase, 0.7f, 0.5f, 0.5f);
            // Written as positive range checks because comparisons with NaN are false, so a NaN
            // coordinate fails here as well.
            EXPECT_TRUE (p.x >= 0.0f && p.x <= 1.0f && p.y >= 0.0f && p.y <= 1.0f) << shape;
        }
}

TEST_F (PadTest, DriveFollowsTheHostPositionInEachShape)
{
    const struct
    {
        int shape;
        float size;
        double phase;
        float x, y;
    } cases[] = { { 0, 0.7f, 0.25, 0.5f, 0.85f }, { 1, 0.7f, 0.125, 0.747487f, 0.675f }, { 2, 0.7f, 0.1, 0.705725f, 0.5f },
                  { 3, 0.7f, 0.5, 0.85f, 0.15f }, { 4, 1.0f, 0.4, 1.0f, 1.0f },             { 4, 1.0f, 0.65, 1.0f, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (pad::driveShapeName (c.shape));
        // The drive of the last case is stopped and the pad put back first, since the expected
        // points all lie around (0.5, 0.5).
        engine->setDrive (false);
        setPad (0.5f, 0.5f);
        tick();
        setValue (param::edge, 0.5f); // the targets sit where the pad does
        setValue (param::bite, 0.5f);
        startDrive (c.shape, c.size, 3); // 2 BARS: 8 beats per cycle
        engine->playing = true;
        // While the host plays, the phase comes from its position and not from elapsed time: phase
        // 0.125 of eight beats is beat 1.
        engine->ppq = c.phase * 8.0;

        tick();
        EXPECT_NEAR (padParam (0)->getValue(), c.x, 1e-5f);
        EXPECT_NEAR (padParam (1)->getValue(), c.y, 1e-5f);

        tick(); // the targets follow on the next tick
        EXPECT_NEAR (value (param::edge), c.x, 1e-5f);
        EXPECT_NEAR (value (param::bite), c.y, 1e-5f);
    }
}

TEST_F (PadTest, FreeRunningDriveTakesTwoSecondsPerBarAt120)
{
    tick();
    startDrive (0, 0.7f, 2);
    engine->bpm = 120.0;

    for (int i = 0; i < 25; ++i) // 500 ms: a quarter cycle
        tick (20.0);
    // 500 ms of a 2000 ms cycle is 0.25, which on shape 0 is the top of the circle, (0.5, 0.85).
    EXPECT_NEAR (engine->drivePhase, 0.25, 1e-9);
    EXPECT_NEAR (padParam (0)->getValue(), 0.5f, 1e-4f);
    EXPECT_NEAR (padParam (1)->getValue(), 0.85f, 1e-4f);

    for (int i = 0; i < 75; ++i)
        tick (20.0);
    // The free-running phase is not wrapped at the end of a cycle: it reads 1.0 here and goes on
    // to 1.125 after the stall, while the point is that of phase 0.
    EXPECT_NEAR (engine->drivePhase, 1.0, 1e-9);
    EXPECT_NEAR (padParam (0)->getValue(), 0.85f, 1e-4f);

    tick (5000.0); // a stall counts as at most a quarter second
    EXPECT_NEAR (engine->drivePhase, 1.125, 1e-9);
}

TEST_F (PadTest, DriftGlidesBetweenRandomPointsNearTheCentre)
{
    tick();
    startDrive (5, 0.6f, 0); // 1/4: one beat per cycle
    engine->playing = true;

    // At one beat per cycle the host position equals the phase, so it can be set directly.
    auto at = [this] (double phase) {
        engine->ppq = phase;
        tick();
        return juce::Point<float> (padParam (0)->getValue(), padParam (1)->getValue());
    };

    const auto first = at (0.001);
    EXPECT_NEAR (first.x, 0.5f, 1e-3f) << "the first segment starts at the centre";
    EXPECT_NEAR (first.y, 0.5f, 1e-3f);

    // The glide changes to a new segment at each quarter of a cycle, so this is taken just before
    // the first change.
    auto previousEnd = at (0.2499);
    // Eleven more segments bring the phase to almost 3, so the joins at whole cycles, where q is 4
    // and 8, are checked along with those inside a cycle.
    for (int q = 1; q < 12; ++q)
    {
        const auto start = at (0.25 * q + 0.0001);
        EXPECT_NEAR (start.x, previousEnd.x, 1e-3f) << "segment " << q << " starts where the last ended";
        EXPECT_NEAR (start.y, previousEnd.y, 1e-3f);
        previousEnd = at (0.25 * q + 0.2499);
        // Size 0.6 allows 0.3 to each side of the centre; the last 0.0001 is room for rounding.
        EXPECT_TRUE (std::abs (previousEnd.x - 0.5f) <= 0.3001f && std::abs (previousEnd.y - 0.5f) <= 0.3001f);
    }
}

TEST_F (PadTest, PressPausesTheDriveAndReleaseRecentresIt)
{
    tick();
    startDrive (0, 0.7f, 2);
    engine->playing = true;
    engine->ppq = 1.0;
    tick();
    tick(); // the drive's move begins a touch on the next tick
    ASSERT_TRUE (engine->touching);

    press();
    setPad (0.3f, 0.7f);
    // Beat 2 of four is phase 0.5, which would put the pad at x = 0.15 if the drive were still
    // stepping.
    engine->ppq = 2.0;
    tick();
    EXPECT_FLOAT_EQ (padParam (0)->getValue(), 0.3f) << "the drive stands still while the pad is held";

    // A phase other than zero is planted so that the reset by the release can be seen.
    engine->drivePhase = 0.4;
    engine->endTouch();
    // With the drive on, a release does not return the pad to 0.5: the place where it was let go
    // becomes the new centre, and the shape starts again from phase 0.
    EXPECT_FLOAT_EQ (engine->driveCentre[0], 0.3f);
    EXPECT_FLOAT_EQ (engine->driveCentre[1], 0.7f);
    EXPECT_EQ (engine->drivePhase, 0.0);
    EXPECT_FALSE (engine->touching);

    engine->setDrive (false);
    EXPECT_FALSE (engine->isDriveOn());
}

TEST_F (PadTest, StoppingTheDriveDropsItsTouch)
{
    tick();
    startDrive (2, 0.7f);
    engine->playing = true;
    engine->ppq = 1.0;
    tick();
    tick();
    ASSERT_TRUE (engine->touching);
    engine->setDrive (false);
    // The touch ends at once here, with no tick and no 400 ms wait.
    EXPECT_FALSE (engine->touching);
}

TEST_F (PadTest, NonFiniteTransportLeavesThePadInRange)
{
    tick();
    startDrive (4, 1.0f);
    engine->playing = true;
    engine->ppq = std::numeric_limits<double>::quiet_NaN();
    tick();
    // With the host stopped the phase advances by the tempo instead, so this is the step that lets
    // the infinite bpm in. The bad values are added one after another and stay in place for the
    // next tick.
    engine->playing = false;
    engine->bpm = std::numeric_limits<double>::infinity();
    tick();
    engine->set ("size", std::numeric_limits<double>::quiet_NaN());
    engine->set ("shape", 5);
    tick();
    for (int axis = 0; axis < 2; ++axis)
    {
        const float v = padParam (axis)->getValue();
        EXPECT_TRUE (v >= 0.0f && v <= 1.0f);
    }
}

//==============================================================================
TEST_F (PadTest, ReplacedStateGetsTheFirstTemplateAndDropsTheTouch)
{
    // A corners template with another name, so falling back to THE EDGE below is a visible change.
    engine->applyTemplate (mordavel::builtInPadTemplates()[10], false);
    padParam (0)->setValueNotifyingHost (0.2f);
    tick();
    ASSERT_TRUE (engine->touching);

    // The new tree has no PAD child at all, so the engine has to fill in its settings again, and
    // outside the undo history.
    proc.apvts.replaceState (juce::ValueTree ("ZELVO_MORDAVEL"));
    tick();
    EXPECT_FALSE (engine->touching);
    EXPECT_EQ (engine->templateName(), "THE EDGE");
    EXPECT_FALSE (proc.undoManager.canUndo());
    // The last seen position must match the replaced parameter, or the next tick would take the
    // difference for a move.
    EXPECT_FLOAT_EQ (engine->lastPad[0], padParam (0)->getValue());
}

TEST_F (PadTest, SetJoinsTheCurrentUndoStep)
{
    // The caller opens and names the undo step. set() adds to it without opening its own, so a
    // single undo takes the change back.
    proc.undoManager.beginNewTransaction ("HOLD");
    const int count = engine->changeCount;
    engine->set ("hold", true);
    EXPECT_TRUE (engine->isHold());
    EXPECT_GT (engine->changeCount, count);
    proc.undoManager.undo();
    EXPECT_FALSE (engine->isHold());
}

TEST_F (PadTest, ValueTextAddsTheLabelOnce)
{
    const int edge = indexOf ("edge");
    const auto text = engine->valueText (edge, 0.5f);
    EXPECT_TRUE (text.endsWith (" Hz")) << text;
    // First and last place are equal only when the unit occurs once, which catches a label added
    // to text that already carries it.
    EXPECT_EQ (text.indexOf ("Hz"), text.lastIndexOf ("Hz"));
    EXPECT_EQ (engine->valueText (-1, 0.5f), "");
    EXPECT_EQ (engine->valueText (33, 0.5f), "");
}
