// The VAIVÉN strip: geometry, drags and their undo steps, clicks, the shore
// menu and its results against the processor's shores and ferry, and the
// pad face's W corner.
#include "VaivenStrip.h"

#include "MouseSupport.h"
#include "VaivenTestSupport.h"

#include <cmath>
#include <limits>
#include <set>

using namespace widgettest;
using namespace zelvo::mordavel::ui;
using zelvo::mordavel::getFactoryPresets;
using zelvo::mordavel::getParamSpec;
using zelvo::mordavel::kNumParams;

namespace
{
    // The accented letter is given as its two UTF-8 bytes. A hex escape runs on as long as hex
    // digits follow, and N is not one, so the second byte ends where it should.
    const juce::String kVaiven = utf8 ("VAIV\xc3\x89N");

    // Puts a strip in its tab face on the base's processor. Status words and menus are caught
    // instead of shown, so a test can read what was said and pick a menu item without any window.
    class Strip : public WidgetTest
    {
    protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            strip = std::make_unique<VaivenStrip> (*proc);
            strip->setSize (312, 52);
            strip->say = sink();
            strip->showMenu = menus.shower();
        }

        void TearDown() override
        {
            // The strip was built on the base's processor, so it has to be gone before the base is
            // torn down.
            strip.reset();
            WidgetTest::TearDown();
        }

        // The face follows the parameter, but the size is the caller's business: 132 is the height
        // at which the pad reaches its full side of 131.
        void showPadFace()
        {
            setPlain (param::vaivenPad, 1.0f);
            strip->setSize (312, 132);
        }

        /** The strip point of a pad point on the pad face. */
        juce::Point<float> onPad (float x, float y) const
        {
            // The side is taken from the strip's present height, so this holds only after
            // showPadFace. At 132, the pad point 0.25, 0.75 becomes 33.25, 33.25 on the strip,
            // since y runs upwards on the pad.
            return strip::padPoint (x, y, strip::padSide ((float) strip->getHeight()));
        }

        // Gives an empty text when there is no menu or when it does not open with a header, so a
        // comparison fails cleanly instead of reading a row that is not there.
        juce::String menuHeader() const
        {
            const auto rows = flatten (menus.menu);
            return rows.empty() || ! rows.front().header ? juce::String() : rows.front().text;
        }

        ZelvoMordavelProcessor::Shore storeShore (int slot, int preset)
        {
            auto slots = proc->getShores();
            const auto& p = getFactoryPresets()[(size_t) preset];
            slots[(size_t) slot] = ZelvoMordavelProcessor::Shore { p.name, p.values };
            proc->changeShores (slots, "SHORE  TEST");
            return *slots[(size_t) slot];
        }

        MenuCatcher menus;
        std::unique_ptr<VaivenStrip> strip;
    };

    // Takes the processor's own state as a template and overwrites the values as text, so that
    // things like "nan", which a slider could not produce, get into a file that is otherwise
    // whole. An id that matches no parameter is passed over without a word.
    juce::File writeUserPreset (ZelvoMordavelProcessor& proc, const juce::String& name,
                                const std::vector<std::pair<const char*, const char*>>& values)
    {
        auto xml = proc.makeStateTree().createXml();
        for (auto* child : xml->getChildIterator())
            for (const auto& [id, value] : values)
                if (child->getStringAttribute ("id") == id)
                    child->setAttribute ("value", value);

        const auto file = ZelvoMordavelProcessor::getUserPresetFolder().getChildFile (name + ".mordavel");
        // The folder may not exist yet, and writing the file does not have to create it.
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (xml->writeTo (file));
        return file;
    }
} // namespace

//==============================================================================
TEST (StripGeometry, TabFace)
{
    // The parameter counts from 0 while a route has at least two shores, so the result is the
    // value plus 2, held between 2 and 8. What is not a number reads as the shortest route.
    EXPECT_EQ (strip::shoresOnRoute (0.0f), 2);
    EXPECT_EQ (strip::shoresOnRoute (2.0f), 4);
    EXPECT_EQ (strip::shoresOnRoute (6.0f), 8);
    EXPECT_EQ (strip::shoresOnRoute (40.0f), 8);
    EXPECT_EQ (strip::shoresOnRoute (-3.0f), 2);
    EXPECT_EQ (strip::shoresOnRoute (std::numeric_limits<float>::quiet_NaN()), 2);

    // The width is shared by eight tabs, so the unit is 312 / 8 = 39. Tab 3 starts at 3 * 39 + 2 =
    // 119 and is 35 wide, leaving 2 units free at each side.
    EXPECT_EQ (strip::tabBox (3, 312.0f), juce::Rectangle<float> (119.0f, 0.0f, 35.0f, 30.0f));
    EXPECT_FLOAT_EQ (strip::routeX (0.0f, 4, 312.0f), 19.5f);
    // The route runs from the middle of the first tab to the middle of the last one on it: 3.5 *
    // 39 = 136.5 for four shores.
    EXPECT_FLOAT_EQ (strip::routeX (1.0f, 4, 312.0f), 136.5f);
    EXPECT_FLOAT_EQ (strip::routeX (std::numeric_limits<float>::quiet_NaN(), 4, 312.0f), 19.5f);

    struct Case
    {
        float x;
        int shores;
        float width, position;
    };
    // The way back from routeX: half a unit off, then divided by the length of the route. For x 78
    // with four shores that is 58.5 / 117 = 0.5. Points beyond either end are held to 0 and 1, so
    // a drag can leave the strip.
    const Case positions[] = {
        { 19.5f, 4, 312.0f, 0.0f }, { 78.0f, 4, 312.0f, 0.5f }, { 500.0f, 4, 312.0f, 1.0f }, { -10.0f, 4, 312.0f, 0.0f },
        { 58.5f, 2, 312.0f, 1.0f }, // "2 SHORES": the route ends at 1.5 u
        { 2.0f, 8, 4.0f, 0.5f },    // u = 0.5: (x - u/2) / 3.5
        { 0.5625f, 8, 1.0f, 0.5f }, // (n - 1) u = 0.875 < 1: divided by 1
        { 5.0f, 8, 0.0f, 1.0f },    // no width at all still gives a position
    };
    for (const auto& c : positions)
        EXPECT_FLOAT_EQ (strip::positionAt (c.x, c.shores, c.width), c.position) << "x " << c.x << " width " << c.width;

    struct Hit
    {
        float x, y;
        int tab;
    };
    // A box includes its left and top edges but not its right and bottom ones. The first tab
    // therefore answers from 2 up to just below 37, and the next begins at 41; the gap between
    // belongs to neither.
    const Hit hits[] = {
        { 1.9f, 10.0f, -1 }, { 2.0f, 10.0f, 0 }, { 36.9f, 10.0f, 0 }, { 37.0f, 10.0f, -1 }, { 41.0f, 10.0f, 1 },
        { 20.0f, 29.9f, 0 }, { 20.0f, 30.0f, -1 }, { 20.0f, -0.1f, -1 }, { 309.0f, 5.0f, 7 }, { 310.0f, 5.0f, -1 },
        { 400.0f, 5.0f, -1 }, { -5.0f, 5.0f, -1 },
    };
    for (const auto& h : hits)
        EXPECT_EQ (strip::tabAt ({ h.x, h.y }, 312.0f), h.tab) << h.x << ", " << h.y;
}

TEST (StripGeometry, PadFace)
{
    // The side is one unit less than the height, at most 131 and never below 0. The missing unit
    // leaves half a unit free on either side of the square.
    EXPECT_FLOAT_EQ (strip::padSide (200.0f), 131.0f);
    EXPECT_FLOAT_EQ (strip::padSide (132.0f), 131.0f);
    EXPECT_FLOAT_EQ (strip::padSide (100.0f), 99.0f);
    EXPECT_FLOAT_EQ (strip::padSide (0.0f), 0.0f);

    // W bottom left, Z top right, y upwards.
    EXPECT_EQ (strip::padPoint (0.0f, 0.0f, 131.0f), juce::Point<float> (0.5f, 131.5f));
    EXPECT_EQ (strip::padPoint (1.0f, 1.0f, 131.0f), juce::Point<float> (131.5f, 0.5f));
    // A point turned into strip units and back must give the same values, so drawing the puck and
    // dragging it agree.
    const auto back = strip::padValueAt (strip::padPoint (0.25f, 0.75f, 131.0f), 131.0f);
    EXPECT_FLOAT_EQ (back.x, 0.25f);
    EXPECT_FLOAT_EQ (back.y, 0.75f);
    // Left of the square and below it: both values are held to 0, since down on the strip means
    // lower on the pad.
    EXPECT_EQ (strip::padValueAt ({ -40.0f, 500.0f }, 131.0f), juce::Point<float> (0.0f, 0.0f));

    // A strip too low for a square: values stay numbers.
    const auto flat = strip::padValueAt ({ 3.0f, 0.2f }, strip::padSide (0.5f));
    // The side is 0 here, and dividing by it would give infinity or no number at all, which must
    // not reach a parameter.
    EXPECT_TRUE (std::isfinite (flat.x) && std::isfinite (flat.y));

    // The pad can be grabbed up to 4 units outside its square. That square spans 0.5 to 131.5, so
    // the zone runs from -3.5 up to, but not including, 135.5.
    EXPECT_TRUE (strip::inPadZone ({ -3.5f, 10.0f }, 131.0f));
    EXPECT_FALSE (strip::inPadZone ({ -3.6f, 10.0f }, 131.0f));
    EXPECT_TRUE (strip::inPadZone ({ 135.4f, 135.4f }, 131.0f));
    EXPECT_FALSE (strip::inPadZone ({ 135.5f, 10.0f }, 131.0f));
    EXPECT_FALSE (strip::inPadZone ({ 10.0f, 135.5f }, 131.0f));

    struct Hit
    {
        float x, y;
        int row;
    };
    // The list starts at x 160, and its rows are 19 high and 21 apart, so row 1 covers 21 up to
    // just below 40. The two units between rows, and anything past the fourth, belong to no row.
    const Hit rows[] = {
        { 160.0f, 0.0f, 0 }, { 159.9f, 0.0f, -1 }, { 200.0f, 18.9f, 0 }, { 200.0f, 19.0f, -1 }, { 200.0f, 21.0f, 1 },
        { 200.0f, 40.0f, -1 }, { 200.0f, 42.0f, 2 },  { 200.0f, 63.0f, 3 },  { 200.0f, 81.9f, 3 }, { 200.0f, 82.0f, -1 },
        { 200.0f, 100.0f, -1 }, { 312.0f, 5.0f, -1 },
    };
    for (const auto& r : rows)
        EXPECT_EQ (strip::cornerRowAt ({ r.x, r.y }, 312.0f), r.row) << r.x << ", " << r.y;

    // The weights come in the order W, X, Y, Z. At a corner one of them has it all, and in the
    // middle each has a quarter.
    const auto w = strip::cornerWeights (0.0f, 0.0f);
    EXPECT_EQ (w, (std::array<float, 4> { 1.0f, 0.0f, 0.0f, 0.0f }));
    const auto centre = strip::cornerWeights (0.5f, 0.5f);
    for (float weight : centre)
        EXPECT_FLOAT_EQ (weight, 0.25f);
}

TEST (StripGeometry, TidePath)
{
    const juce::Point<float> c (0.5f, 0.5f);
    struct Case
    {
        int shape;
        float phase, x, y;
    };
    // RAMP swings 0.3 across once per round and 0.18 upwards twice, which gives 0.68 at an eighth.
    // STEP stands on one corner for each quarter. HOLD rests for the first half of a quarter and
    // eases over in the second: phase 0.2 is 0.6 of the way through the crossing, and 3 * 0.36 - 2
    // * 0.216 = 0.648.
    const Case points[] = {
        { 0, 0.0f, 0.8f, 0.5f },   { 0, 0.25f, 0.5f, 0.8f },   // SINE: a circle of 0.3
        { 9, 0.0f, 0.8f, 0.5f },                                // any other shape is SINE
        { 1, 0.25f, 0.8f, 0.5f },  { 1, 0.125f, 0.5f + 0.3f * std::sin (juce::MathConstants<float>::pi / 4.0f), 0.68f }, // RAMP: a figure 8
        { 2, 0.1f, 0.0f, 0.0f },   { 2, 0.3f, 1.0f, 0.0f },  { 2, 0.6f, 1.0f, 1.0f }, { 2, 0.9f, 0.0f, 1.0f }, // STEP: W X Z Y
        { 3, 0.1f, 0.0f, 0.0f },   { 3, 0.2f, 0.648f, 0.0f }, { 3, 0.8f, 0.0f, 1.0f }, { 3, 0.99f, 0.0f, 0.0182f }, // HOLD: rests, then crosses
    };
    for (const auto& p : points)
    {
        const auto q = strip::tidePoint (p.shape, p.phase, c);
        EXPECT_NEAR (q.x, p.x, 1.0e-4f) << "shape " << p.shape << " phase " << p.phase;
        EXPECT_NEAR (q.y, p.y, 1.0e-3f) << "shape " << p.shape << " phase " << p.phase;
    }

    // The centre follows the hand-set point, held to 0.3 .. 0.7; the path closes.
    const float s = 131.0f;
    // The hand-set point 0, 1 becomes the centre 0.3, 0.7. A radius of 0.3 then reaches from 0 to
    // 0.6 across and from 0.4 to 1 upwards, touching the pad's edges without crossing them.
    const auto sine = strip::tidePath (0, 0.0f, 1.0f, s);
    const auto bounds = sine.getBounds();
    EXPECT_NEAR (bounds.getX(), strip::padPoint (0.0f, 0.0f, s).x, 0.01f);
    EXPECT_NEAR (bounds.getRight(), strip::padPoint (0.6f, 0.0f, s).x, 0.01f);
    EXPECT_NEAR (bounds.getY(), strip::padPoint (0.0f, 1.0f, s).y, 0.01f);
    EXPECT_NEAR (bounds.getBottom(), strip::padPoint (0.0f, 0.4f, s).y, 0.01f);

    // Walks the path and keeps the starting point and the newest one. The path closes by coming
    // back to its start, so the two have to meet at the end.
    juce::Path::Iterator it (sine);
    int count = 0;
    juce::Point<float> first, last;
    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            first = { it.x1, it.y1 };
        last = { it.x1, it.y1 };
        ++count;
    }
    EXPECT_EQ (count, 97);
    EXPECT_NEAR (first.x, last.x, 1.0e-4f);
    EXPECT_NEAR (first.y, last.y, 1.0e-4f);

    // STEP and HOLD run along the edges whatever the centre.
    EXPECT_EQ (strip::tidePath (2, 0.5f, 0.5f, s).getBounds(), juce::Rectangle<float> (0.5f, 0.5f, s, s));
    EXPECT_EQ (strip::tidePath (3, 0.9f, 0.1f, s).getBounds(), juce::Rectangle<float> (0.5f, 0.5f, s, s));
}

//==============================================================================
TEST_F (Strip, FerryDragIsOneNamedStepClosedAtTheRelease)
{
    // The window's press snapshot leaves the strip to name its own steps.
    EXPECT_TRUE ((bool) strip->getProperties()["namesOwnSteps"]);
    setPlain (param::vaivenRoute, 2.0f); // 4 shores: u = 39, the route spans 19.5 .. 136.5
    // Files the route change before the steps are counted. Otherwise it could still be waiting and
    // end up in the drag's step, or be counted as one.
    proc->flushParametersToTree();
    const float before = plain (param::vaivenPos);
    const int steps = stepCount();

    // Below the tabs, where the ferry is dragged. The release at 78 is (78 - 19.5) / 117 = 0.5 of
    // the route.
    mouse::drag (*strip, { 30.0f, 45.0f }, { 78.0f, 45.0f }, mouse::left());

    EXPECT_NEAR (plain (param::vaivenPos), 0.5f, 1.0e-4f);
    EXPECT_FALSE (proc->anyGestureOpen());
    ASSERT_EQ (stepCount(), steps + 1); // filed at the release, not on the state's timer
    // The labels count from 0, so the number of steps before the drag is the index of the new one.
    EXPECT_EQ (stepLabels()[steps], kVaiven + "  THE FERRY");
    EXPECT_EQ (said.joinIntoString ("\n"), kVaiven + " IS OFF  |  TURN IT ON TO HEAR THE CROSSING");

    // A later change never joins the drag's step.
    setPlain (param::edge, 3000.0f);
    proc->flushParametersToTree();
    ASSERT_EQ (stepCount(), steps + 2);
    EXPECT_EQ (stepLabels()[steps + 1], "CHANGE");

    // The first undo takes back the knob alone, which leaves the ferry at 0.5. The second takes
    // back the whole drag in one go, not one mouse move at a time.
    proc->undoManager.undo();
    EXPECT_NEAR (plain (param::vaivenPos), 0.5f, 1.0e-4f);
    proc->undoManager.undo();
    EXPECT_NEAR (plain (param::vaivenPos), before, 1.0e-4f);
}

TEST_F (Strip, PressThatChangesNothingLeavesNoStepAndNoName)
{
    setPlain (param::vaivenRoute, 2.0f);
    mouse::drag (*strip, { 30.0f, 45.0f }, { 78.0f, 45.0f }, mouse::left());
    const int steps = stepCount();

    // The ferry already stands at this spot, so press and release change no value. No step may be
    // filed, and the name prepared for it must not linger.
    mouse::click (*strip, { 78.0f, 45.0f }, mouse::left());
    EXPECT_EQ (stepCount(), steps);

    setPlain (param::edge, 3000.0f);
    proc->flushParametersToTree();
    ASSERT_EQ (stepCount(), steps + 1);
    // Had the click left its name behind, this knob change would be filed as THE FERRY.
    EXPECT_EQ (stepLabels()[steps], "CHANGE");
}

TEST_F (Strip, PuckDragMovesPadXAndYOnly)
{
    showPadFace();
    setPlain (param::vaivenOn, 1.0f);
    proc->flushParametersToTree();
    // A copy of all the values before the drag, compared exactly below: a puck that also moved a
    // knob would change the sound behind the user's back.
    const auto knobs = proc->currentValues();
    const int steps = stepCount();

    // Pressed far from the target, so the result shows that the puck follows the mouse to the
    // release and does not stay at the press.
    mouse::drag (*strip, onPad (0.9f, 0.1f), onPad (0.25f, 0.75f), mouse::left());

    EXPECT_NEAR (plain (param::vaivenPadX), 0.25f, 1.0e-4f);
    EXPECT_NEAR (plain (param::vaivenPadY), 0.75f, 1.0e-4f);
    ASSERT_EQ (stepCount(), steps + 1);
    EXPECT_EQ (stepLabels()[steps], kVaiven + "  THE PUCK");
    EXPECT_TRUE (said.isEmpty()); // VAIVÉN is on: nothing to warn about
    EXPECT_FALSE (proc->anyGestureOpen());

    const auto now = proc->currentValues();
    for (int i = 0; i < kNumParams; ++i)
    {
        if (i != param::vaivenPadX && i != param::vaivenPadY)
        {
            EXPECT_EQ (now[(size_t) i], knobs[(size_t) i]) << getParamSpec (i).id;
        }
    }

    // Past the square the puck stays on it; with VAIVÉN off the release says so.
    setPlain (param::vaivenOn, 0.0f);
    // The release lies to the right of the square and below it. Both values are held to the edges
    // and reach exactly 1 and 0, hence the comparison without a tolerance.
    mouse::drag (*strip, onPad (0.5f, 0.5f), { 150.0f, 300.0f }, mouse::left());
    EXPECT_EQ (plain (param::vaivenPadX), 1.0f);
    EXPECT_EQ (plain (param::vaivenPadY), 0.0f);
    EXPECT_EQ (said.joinIntoString ("\n"), kVaiven + " IS OFF  |  TURN IT ON TO HEAR THE PAD");
}

TEST_F (Strip, DestroyedMidDragEndsItsGesturesAndStep)
{
    // The handlers are called one by one, which leaves the button down with no release to follow.
    // That is the state a strip is in when its window closes during a drag.
    strip->mouseDown (mouse::event (*strip, { 30.0f, 45.0f }, mouse::left(), { 30.0f, 45.0f }));
    strip->mouseDrag (mouse::event (*strip, { 60.0f, 45.0f }, mouse::left(), { 30.0f, 45.0f }, 1, true));
    EXPECT_TRUE (proc->anyGestureOpen());
    const int steps = stepCount();

    // The destructor has to do the work of the release: end the gesture, which a host would
    // otherwise see as held for good, and file the move under its own name.
    strip.reset();
    EXPECT_FALSE (proc->anyGestureOpen());
    EXPECT_EQ (stepCount(), steps + 1);
    EXPECT_EQ (stepLabels()[steps], kVaiven + "  THE FERRY");
}

TEST_F (Strip, ClicksOnEitherFace)
{
    struct Case
    {
        bool pad;
        juce::Point<float> at;
        bool right;
        const char* says;    // nullptr: nothing said
        const char* header;  // nullptr: no menu
    };
    // Each row is one click with what may come of it: a word on the status line, a menu with the
    // given header, or nothing. The first entry of either list speaks and opens no menu, since
    // shore A and corner W are the knobs themselves. Several points lie in the gaps that the
    // geometry tests measure.
    const Case cases[] = {
        { false, { 20.0f, 10.0f }, false, "SHORE A  |  ALWAYS THE KNOBS  |  TURN A KNOB AND SHORE A CHANGES", nullptr },
        { false, { 60.0f, 10.0f }, false, nullptr, "SHORE B" },
        { false, { 300.0f, 10.0f }, false, nullptr, "SHORE H" }, // off the route: dimmed, still a menu
        { false, { 38.0f, 10.0f }, false, nullptr, nullptr },     // gap between tabs
        { false, { 60.0f, 31.0f }, false, nullptr, nullptr },     // the band between tabs and route
        { false, { 60.0f, 10.0f }, true, nullptr, nullptr },      // right-click: nothing on the tab face
        { false, { 60.0f, 45.0f }, true, nullptr, nullptr },
        { true, { 200.0f, 10.0f }, false, "CORNER W  |  ALWAYS THE KNOBS  |  TURN A KNOB AND W CHANGES", nullptr },
        { true, { 200.0f, 30.0f }, false, nullptr, "CORNER X  (SHORE B)" },
        { true, { 200.0f, 50.0f }, false, nullptr, "CORNER Y  (SHORE C)" },
        { true, { 200.0f, 70.0f }, false, nullptr, "CORNER Z  (SHORE D)" },
        { true, { 200.0f, 20.0f }, false, nullptr, nullptr },  // between rows
        { true, { 200.0f, 100.0f }, false, nullptr, nullptr }, // below the list
        { true, { 145.0f, 50.0f }, false, nullptr, nullptr },  // between the pad and the list
        { true, { 50.0f, 50.0f }, true, nullptr, "THE PAD  |  MIDI" },
        { true, { 134.0f, 134.0f }, true, nullptr, "THE PAD  |  MIDI" }, // the widened zone
        { true, { 200.0f, 30.0f }, true, nullptr, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pad ? "pad " : "tabs ") + juce::String (c.at.x) + ", " + juce::String (c.at.y)
                      + (c.right ? " right" : ""));
        setPlain (param::vaivenPad, c.pad ? 1.0f : 0.0f);
        strip->setSize (312, c.pad ? 132 : 52);
        said.clear();
        // Each row gets an empty catcher, connected again, so the number of menus shown is 0 or 1
        // and no header from an earlier row can pass for this one.
        menus = {};
        strip->showMenu = menus.shower();
        // Read after the face was switched, so that this change does not count against the click.
        const auto valuesBefore = proc->currentValues();
        const int steps = stepCount();

        mouse::click (*strip, c.at, c.right ? mouse::right() : mouse::left());

        EXPECT_EQ (said.joinIntoString ("\n"), c.says != nullptr ? juce::String (c.says) : juce::String());
        EXPECT_EQ (menus.shown, c.header != nullptr ? 1 : 0);
        if (c.header != nullptr)
        {
            EXPECT_EQ (menuHeader(), c.header);
        }
        // No click in the table may change a value or file a step; opening a menu alone decides
        // nothing.
        EXPECT_EQ (proc->currentValues(), valuesBefore);
        EXPECT_EQ (stepCount(), steps);
    }
}

TEST_F (Strip, CtrlClickIsAnOrdinaryClick)
{
    // The popup click is the right button only: Ctrl with the left button plays and picks.
    const auto ctrlLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    // JUCE's own test for a popup click also takes Ctrl with the left button on a Mac. The strip
    // must not follow that, or the same click would do different things on different systems. The
    // point lies on tab B, which covers 41 to 76.
    mouse::click (*strip, { 60.0f, 10.0f }, ctrlLeft);
    EXPECT_EQ (menuHeader(), "SHORE B");

    showPadFace();
    menus = {};
    strip->showMenu = menus.shower();
    mouse::click (*strip, onPad (0.25f, 0.75f), ctrlLeft);
    // No menu opens, and the puck jumps to the point, as with a plain click.
    EXPECT_EQ (menus.shown, 0);
    EXPECT_NEAR (plain (param::vaivenPadX), 0.25f, 1.0e-4f);
    EXPECT_NEAR (plain (param::vaivenPadY), 0.75f, 1.0e-4f);
}

TEST_F (Strip, PadLearnMenuLearnsPadXAndY)
{
    showPadFace();
    mouse::click (*strip, { 50.0f, 50.0f }, mouse::right());
    const auto rows = flatten (menus.menu);
    // Asserted before the rows are used, so a missing item ends the test here.
    ASSERT_NE (findId (rows, firstListItem), nullptr);
    EXPECT_TRUE (itemOf (rows, firstListItem).text.startsWith ("MIDI LEARN " + proc->describeMidiTarget (param::vaivenPadX)));
    EXPECT_TRUE (itemOf (rows, firstListItem + 2).text.startsWith ("MIDI LEARN " + proc->describeMidiTarget (param::vaivenPadY)));

    // Choosing the item sets the parameter that the next MIDI message will be tied to. It has to
    // be the upward one, two items after the one for across.
    menus.choose (firstListItem + 2);
    EXPECT_EQ (proc->midiMap->learnTarget.load(), (int) param::vaivenPadY);
    ASSERT_EQ (said.size(), 1);
    EXPECT_TRUE (said[0].startsWith ("MIDI LEARN  |  "));
}

//==============================================================================
TEST_F (Strip, ShoreMenuLists)
{
    // Built directly for slot 2 with no user files, then flattened so that rows in submenus can be
    // searched like the others, each with the path that leads to it.
    const auto rows = flatten (makeShoreMenu (*proc, 2, false, {}));
    ASSERT_FALSE (rows.empty());
    EXPECT_TRUE (rows[0].header);
    EXPECT_EQ (rows[0].text, "SHORE C");
    ASSERT_NE (findId (rows, knobsNowItem), nullptr);
    EXPECT_EQ (itemOf (rows, knobsNowItem).text, "THE KNOBS NOW  (INIT)");
    // With no files to offer, the submenu is left out and not shown empty.
    EXPECT_EQ (findText (rows, "MY PRESETS"), nullptr);
    ASSERT_NE (findId (rows, emptyShoreItem), nullptr);
    // The item for emptying is there even for an empty shore, but greyed; the end of this test
    // stores a shore and finds it enabled.
    EXPECT_FALSE (itemOf (rows, emptyShoreItem).enabled);
    EXPECT_TRUE (rows.back().id == emptyShoreItem && rows[rows.size() - 2].separator);

    // Every factory preset once, by its name, in a submenu of its run of category.
    const auto& presets = getFactoryPresets();
    std::set<int> seen;
    for (const auto& row : rows)
    {
        if (row.submenu || row.header || row.id < firstFactoryItem || row.id >= firstFileItem)
            continue;
        // An item's number is its preset's index added to a fixed start. Choosing relies on the
        // same sum, so a row whose text and index disagree would load another preset than the one
        // shown.
        const auto index = (size_t) (row.id - firstFactoryItem);
        ASSERT_LT (index, presets.size());
        // insert reports false for a number seen before, so a preset listed twice fails here, and
        // one left out fails at the count below.
        EXPECT_TRUE (seen.insert (row.id).second);
        EXPECT_EQ (row.text, presets[index].name);

        const bool glass = presets[index].category.startsWith ("GLASS");
        const auto section = zelvo::mordavel::sectionTitle (presets[index].category);
        EXPECT_EQ (row.path, "A FACTORY PRESET > " + juce::String (glass ? "GLASS  (CALVIRA'S) > " : "") + section);
    }
    EXPECT_EQ (seen.size(), presets.size());

    // One submenu per run of equal categories; the GLASS bank last.
    int runs = 0;
    // A run starts at the first preset and wherever the category differs from the one before it. A
    // category that came back later would count again, just as it would get a second submenu.
    for (size_t j = 0; j < presets.size(); ++j)
        runs += j == 0 || presets[j].category != presets[j - 1].category ? 1 : 0;
    std::vector<juce::String> top;
    int sections = 0;
    for (const auto& row : rows)
    {
        if (row.submenu && row.path == "A FACTORY PRESET")
            top.push_back (row.text);
        // Counts the sections on both levels but not the GLASS submenu itself, which holds runs
        // and is none.
        if (row.submenu && (row.path == "A FACTORY PRESET" || row.path == "A FACTORY PRESET > GLASS  (CALVIRA'S)")
            && row.text != "GLASS  (CALVIRA'S)")
            ++sections;
    }
    EXPECT_EQ (sections, runs);
    ASSERT_FALSE (top.empty());
    EXPECT_EQ (top.front(), "INIT");
    EXPECT_EQ (top.back(), "GLASS  (CALVIRA'S)");
    for (const char* title : { "SPARKS", "CRUSHES" })
        EXPECT_TRUE (std::any_of (rows.begin(), rows.end(), [title] (const auto& row) { return row.submenu && row.text == title; }))
            << title;

    const auto pad = flatten (makeShoreMenu (*proc, 2, true, {}));
    EXPECT_EQ (pad[0].text, "CORNER Y  (SHORE C)");

    storeShore (2, 5);
    EXPECT_TRUE (itemOf (flatten (makeShoreMenu (*proc, 2, false, {})), emptyShoreItem).enabled);
}

TEST_F (Strip, ShoreMenuResultsReachTheFerry)
{
    const auto& presets = getFactoryPresets();
    const int preset = 7;
    const auto& chosen = presets[(size_t) preset];
    const juce::String name = chosen.name;

    // Comes to x 146, inside the fourth tab, which covers 119 to 154.
    mouse::click (*strip, { 4.0f * 39.0f - 10.0f, 10.0f }, mouse::left()); // tab D
    ASSERT_EQ (menuHeader(), "SHORE D");
    const int steps = stepCount();
    menus.choose (firstFactoryItem + preset);

    const auto shores = proc->getShores();
    ASSERT_TRUE (shores[3].has_value());
    EXPECT_EQ (shores[3]->name, name);
    EXPECT_EQ (shores[3]->values, chosen.values);
    // The shore keeps plain values, while the ferry waits with the same ones turned to 0 to 1 by
    // each parameter's own range. Both have to be filled by the one choice.
    ASSERT_TRUE (proc->ferry.pendingOn[3]);
    for (int i = 0; i < kNumParams; ++i)
        ASSERT_FLOAT_EQ (proc->ferry.pending[3][(size_t) i], proc->params[(size_t) i]->convertTo0to1 (chosen.values[(size_t) i]));
    ASSERT_EQ (stepCount(), steps + 1);
    EXPECT_EQ (stepLabels()[steps], "SHORE D  " + name);
    EXPECT_EQ (said.joinIntoString ("\n"), "SHORE D  |  " + name.toUpperCase() + "  |  UNDO TAKES IT BACK");

    // The knobs as they are now, under the held preset's name; the knob's own
    // change is a step of its own, before the shore's.
    setPlain (param::edge, 2500.0f);
    proc->flushParametersToTree();
    ASSERT_EQ (stepCount(), steps + 2);
    said.clear();
    // True means that the shore changed. The name is that of the preset the knobs were loaded
    // from, even though one knob has moved since; the step's label adds that it was the knobs.
    EXPECT_TRUE (applyShoreMenu (*proc, 3, knobsNowItem, {}, sink()));
    EXPECT_EQ (proc->getShores()[3]->values, proc->currentValues());
    EXPECT_EQ (proc->getShores()[3]->name, "INIT");
    ASSERT_EQ (stepCount(), steps + 3);
    EXPECT_EQ (stepLabels()[steps + 2], "SHORE D  INIT (THE KNOBS)");
    EXPECT_EQ (said[0], "SHORE D  |  INIT  |  UNDO TAKES IT BACK");

    EXPECT_TRUE (applyShoreMenu (*proc, 3, emptyShoreItem, {}, sink()));
    EXPECT_FALSE (proc->getShores()[3].has_value());
    // Emptying has to clear the ferry's side too, or it would go on sounding a shore that the
    // strip shows as empty.
    EXPECT_FALSE (proc->ferry.pendingOn[3]);
    ASSERT_EQ (stepCount(), steps + 4);
    EXPECT_EQ (stepLabels()[steps + 3], "SHORE D  EMPTY");

    // Emptying an empty slot or dismissing the menu changes nothing; only the dismissal is silent.
    said.clear();
    EXPECT_FALSE (applyShoreMenu (*proc, 3, emptyShoreItem, {}, sink()));
    // A result of 0 is what JUCE gives for a menu closed without a choice.
    EXPECT_FALSE (applyShoreMenu (*proc, 3, 0, {}, sink()));
    EXPECT_EQ (said.joinIntoString ("\n"), "SHORE D  |  EMPTY  |  UNDO TAKES IT BACK");
    EXPECT_EQ (stepCount(), steps + 4);

    // Each choice was one step: undo walks back through them.
    proc->undoManager.undo();
    EXPECT_EQ (proc->getShores()[3]->name, "INIT");
    // From the shore made of the knobs back to the preset. The knob itself stays at 2500, because
    // its change was an earlier step than this one.
    proc->undoManager.undo();
    EXPECT_EQ (proc->getShores()[3]->name, name);
    EXPECT_NEAR (plain (param::edge), 2500.0f, 0.5f);
    // The third undo takes back the knob and the fourth the first choice, which leaves the slot
    // empty as it was at the start.
    proc->undoManager.undo();
    proc->undoManager.undo();
    EXPECT_FALSE (proc->getShores()[3].has_value());
    EXPECT_FALSE (proc->ferry.pendingOn[3]);
}

TEST_F (Strip, ShoreMenuChoiceAfterTheStripIsGoneDoesNothing)
{
    mouse::click (*strip, { 60.0f, 10.0f }, mouse::left());
    ASSERT_EQ (menus.shown, 1);
    const int steps = stepCount();
    // The menu is still open when the strip goes. Its answer arrives afterwards and must find out
    // that there is nobody left to act for, without touching the strip, the shores or the status
    // line.
    strip.reset();
    menus.choose (firstFactoryItem + 3);
    EXPECT_FALSE (proc->getShores()[1].has_value());
    EXPECT_EQ (stepCount(), steps);
    EXPECT_TRUE (said.isEmpty());
}

TEST_F (Strip, ShoreFromAUserFileIsCleanAndBrokenFilesChangeNothing)
{
    // Numbers that are none, numbers far beyond any range on both sides, and a fraction. Read as
    // they stand, they would reach the ferry's sums.
    writeUserPreset (*proc, "Wild", { { "edge", "nan" }, { "bite", "1e30" }, { "range", "-inf" }, { "stone", "7.5" },
                                     { "rate", "-1e30" }, { "mix", "inf" } });
    const auto broken = ZelvoMordavelProcessor::getUserPresetFolder().getChildFile ("Broken.mordavel");
    ASSERT_TRUE (broken.replaceWithText ("not a state at all"));
    ZelvoMordavelProcessor::getUserPresetFolder().getChildFile ("Other.txt").replaceWithText ("x");

    mouse::click (*strip, { 60.0f, 10.0f }, mouse::left());
    const auto rows = flatten (menus.menu);
    ASSERT_NE (findId (rows, firstFileItem), nullptr);
    // The files are sorted by name, so Broken comes before Wild, and the item numbers count on
    // from a fixed start in that order.
    EXPECT_EQ (itemOf (rows, firstFileItem).text, "Broken");
    EXPECT_EQ (itemOf (rows, firstFileItem).path, "MY PRESETS");
    ASSERT_NE (findId (rows, firstFileItem + 1), nullptr);
    EXPECT_EQ (itemOf (rows, firstFileItem + 1).text, "Wild");
    EXPECT_EQ (findId (rows, firstFileItem + 2), nullptr); // only *.mordavel

    const int steps = stepCount();
    menus.choose (firstFileItem + 1);
    const auto shore = proc->getShores()[1];
    ASSERT_TRUE (shore.has_value());
    EXPECT_EQ (shore->name, "Wild");
    EXPECT_EQ (stepLabels()[steps], "SHORE B  Wild");
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& info = getParamSpec (i);
        const float v = shore->values[(size_t) i];
        ASSERT_TRUE (std::isfinite (v)) << info.id;
        EXPECT_GE (v, info.min) << info.id;
        EXPECT_LE (v, info.max) << info.id;
        // The ferry's copy is checked as well: a value can be finite in plain units and still have
        // been spoilt on the way to 0 to 1.
        ASSERT_TRUE (std::isfinite (proc->ferry.pending[1][(size_t) i])) << info.id;
    }
    // 1e30 is held to the top of the range and not replaced by the default.
    EXPECT_EQ (shore->values[param::bite], getParamSpec (param::bite).max);

    // A file that is not a state leaves the shore as it was; the status still says what it holds.
    said.clear();
    // The item number means a place in the list given with it, so the files are read again in the
    // same order; the first one is Broken.
    EXPECT_FALSE (applyShoreMenu (*proc, 1, firstFileItem, userPresetFiles(), sink()));
    EXPECT_EQ (proc->getShores()[1]->name, "Wild");
    EXPECT_EQ (stepCount(), steps + 1);
    EXPECT_EQ (said.joinIntoString ("\n"), "SHORE B  |  WILD  |  UNDO TAKES IT BACK");
}

//==============================================================================
TEST_F (Strip, PadCornersAreTheFerrysCorners)
{
    // The ferry's own blend: W (0, 0) the knobs, X (1, 0) shore B, Y (0, 1) shore C, Z (1, 1) shore D.
    setPlain (param::edge, 200.0f);
    auto slots = proc->getShores();
    // Shores that are alike except for one knob, so whatever is heard on that knob tells which
    // corner it came from.
    auto shoreWith = [] (float edge) {
        auto values = zelvo::mordavel::getDefaultValues();
        values[param::edge] = edge;
        return ZelvoMordavelProcessor::Shore { "S", values };
    };
    slots[1] = shoreWith (800.0f);
    slots[2] = shoreWith (3200.0f);
    slots[3] = shoreWith (9000.0f);
    proc->putShores (slots);
    // Comes after the shores are put and before the first crossing, so that the ferry works with
    // the new ones.
    proc->ferry.take();

    std::vector<float> norm ((size_t) kNumParams), a ((size_t) kNumParams), b ((size_t) kNumParams);
    // The knobs as the ferry gets them, each from 0 to 1. They are what corner W must sound like,
    // with the one knob at 200.
    for (int i = 0; i < kNumParams; ++i)
        norm[(size_t) i] = proc->params[(size_t) i]->getValue();

    struct Corner
    {
        float x, y;
        int weightIndex;
        float edge;
    };
    const Corner corners[] = { { 0.0f, 0.0f, 0, 200.0f }, { 1.0f, 0.0f, 1, 800.0f }, { 0.0f, 1.0f, 2, 3200.0f }, { 1.0f, 1.0f, 3, 9000.0f } };
    for (const auto& c : corners)
    {
        zelvo::vaiven::Ferry::Step step;
        step.pad = true;
        step.padX = c.x;
        step.padY = c.y;
        step.crossingLength = 0.0; // CUT: straight there
        const float share = proc->ferry.cross (step, norm.data(), a.data(), b.data());
        // The ferry gives two ends and a share between them; the value heard lies that far from
        // the first to the second. With a crossing of length 0 it has to stand at the corner at
        // once.
        const float heard = a[param::edge] + (b[param::edge] - a[param::edge]) * share;
        EXPECT_NEAR (heard, proc->params[param::edge]->convertTo0to1 (c.edge), 1.0e-5f) << c.x << ", " << c.y;
        // The weight that the strip draws for this corner is checked beside the sound, so picture
        // and ferry cannot come to name the corners differently.
        EXPECT_FLOAT_EQ (strip::cornerWeights (c.x, c.y)[(size_t) c.weightIndex], 1.0f);
    }
}

TEST_F (Strip, PadFaceGlowsAtWBottomLeft)
{
    showPadFace();
    setPlain (param::vaivenPadX, 0.0f);
    setPlain (param::vaivenPadY, 0.0f);
    const auto& p = palette();
    // The colour of the pad where nothing glows, to compare both points with.
    const auto bare = p.well.darker (0.4f);

    const auto image = paintAt (*strip, p.panel);
    // Pad points 0.19 from the left edge, away from the grid, letters and puck.
    const auto bottomLeft = onPad (0.19f, 0.19f);
    const auto topLeft = onPad (0.19f, 0.81f);
    // With the puck at 0, 0 the whole weight is on W, so the lower point must stand out clearly
    // while the upper one keeps the bare colour. A pad drawn upside down would fail both checks.
    EXPECT_GT (channelDistance (probe (image, bottomLeft.x, bottomLeft.y), bare), 6);
    EXPECT_TRUE (near (probe (image, topLeft.x, topLeft.y), bare, 1));

    // The glow leans to the accent.
    const auto glow = probe (image, bottomLeft.x, bottomLeft.y);
    EXPECT_LT (channelDistance (glow, p.accent), channelDistance (bare, p.accent));
}
