// The step lanes: geometry, zones, strokes, strikes, shapes, lengths, pages,
// the wheel, the scene's gestures through the widget, and the per-tick update.

#include "WheelFixture.h"

#include <cmath>

using namespace wheeltest;

namespace
{
    // Registered before main runs; the pointer belongs to GoogleTest from then on.
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    // Turns a zone into text so that a failed comparison can be read. The names are indexed by the
    // enum's value without a bounds check, so they must keep the enum's order and grow with it.
    const char* zoneName (WheelView::Zone z)
    {
        static const char* const names[] { "none", "scene", "pageTab", "cutLane", "biteLane", "shapeLane",
                                           "strikesLane", "edgeLength", "biteLength", "shapeLength", "strikesLength" };
        return names[(int) z];
    }

    // The braces zero the other fields, so each test event is a plain vertical notch with no
    // sideways movement and no inertia.
    juce::MouseWheelDetails wheelBy (float deltaY)
    {
        juce::MouseWheelDetails d {};
        d.deltaY = deltaY;
        return d;
    }
} // namespace

//==============================================================================
TEST_F (WheelTest, GeometryTable)
{
    struct Case
    {
        int w, h;
        float S, U, D, Tw, L, C, B, P, K;
    };
    // At the design size U = 576 - 20 = 556, D = 556 / 16 = 34.75 and Tw = (556 - 3 * 6) / 4 =
    // 134.5. Downwards, L = 147 + 20 = 167, B = 167 + 56 + 2 = 225, P = B + 11 and K = P + 13. U
    // may go negative at small widths, but D stops at 0, and Tw stops at -18 / 4 = -4.5.
    const Case cases[] {
        { 576, 262, 147, 556, 34.75f, 134.5f, 167, 56, 225, 236, 249 }, // the design size
        { 576, 180, 101, 556, 34.75f, 134.5f, 121, 20, 143, 154, 167 },
        { 576, 100, 56, 556, 34.75f, 134.5f, 76, 0, 78, 89, 102 },      // no room for the cut lane
        { 576, 10, 6, 556, 34.75f, 134.5f, 10, 0, 12, 23, 36 },
        { 20, 262, 147, 0, 0, -4.5f, 167, 56, 225, 236, 249 },          // no inner width: no step width
        { 10, 262, 147, -10, 0, -4.5f, 167, 56, 225, 236, 249 },
        { 0, 0, 0, -20, 0, -4.5f, 0, 0, 2, 13, 26 },
    };
    for (const auto& c : cases)
    {
        wheel.setSize (c.w, c.h);
        const auto g = geo();
        const juce::String where = juce::String (c.w) + " x " + juce::String (c.h);
        EXPECT_FLOAT_EQ (g.S, c.S) << where;
        EXPECT_FLOAT_EQ (g.U, c.U) << where;
        EXPECT_FLOAT_EQ (g.D, c.D) << where;
        EXPECT_FLOAT_EQ (g.Tw, c.Tw) << where;
        EXPECT_FLOAT_EQ (g.L, c.L) << where;
        EXPECT_FLOAT_EQ (g.C, c.C) << where;
        EXPECT_FLOAT_EQ (g.B, c.B) << where;
        EXPECT_FLOAT_EQ (g.P, c.P) << where;
        EXPECT_FLOAT_EQ (g.K, c.K) << where;
        EXPECT_EQ (wheel.anima.area, juce::Rectangle<float> (0, 0, (float) c.w, c.S)) << "resized hands the scene area over";
        // The row rectangles clamp the width that U leaves negative, so a widget 10 wide gets rows
        // of width 0.
        EXPECT_EQ (wheel.resRow(), juce::Rectangle<float> (10, c.B, std::max (c.U, 0.0f), 10)) << where;
        EXPECT_EQ (wheel.ratchetRow(), juce::Rectangle<float> (10, c.K, std::max (c.U, 0.0f), 10)) << where;
    }
}

TEST_F (WheelTest, ZoneTable)
{
    struct Case
    {
        int w, page;
        std::array<int, 4> lengths;
        juce::Point<float> p;
        WheelView::Zone zone;
        int index;
    };
    using Z = WheelView;
    const std::array<int, 4> plain { 16, 16, 16, 16 };
    // A handle stands at 10 + (length - 16 * page) * D and wins over the lane within 4 units: for
    // a length of 16 on page 0 that is 566, so x = 563 hits it and 561 does not. A length of 5
    // puts it at 183.75, and x = 185 grabs it from the column after the lane's end. The index
    // counts steps over all pages, so column 2 on page 2 is step 34; for a page tab it is the
    // tab's number.
    const Case cases[] {
        { 576, 0, plain, { 300, 50 }, Z::scene, -1 },
        { 576, 0, plain, { 300, 146.9f }, Z::scene, -1 },
        { 576, 0, plain, { -1, 200 }, Z::none, -1 },
        { 576, 0, plain, { 576, 200 }, Z::none, -1 },
        { 576, 0, plain, { 300, 262 }, Z::none, -1 },
        { 576, 0, plain, { 8, 149 }, Z::pageTab, 0 },          // tabs grow by 2 on every side
        { 576, 0, plain, { 146.4f, 161.9f }, Z::pageTab, 0 },
        { 576, 0, plain, { 147, 155 }, Z::none, 3 },            // between two tabs: the step under it, no zone
        { 576, 0, plain, { 560, 155 }, Z::pageTab, 3 },
        { 576, 2, plain, { 300, 155 }, Z::pageTab, 2 },
        { 576, 0, plain, { 100, 200 }, Z::cutLane, 2 },
        { 576, 2, plain, { 100, 200 }, Z::cutLane, 34 },
        { 576, 0, plain, { 5, 200 }, Z::cutLane, 0 },           // the cut lane reaches the edge
        { 576, 0, plain, { 563, 200 }, Z::edgeLength, 15 },     // within 4 of the handle at 566
        { 576, 0, plain, { 561, 200 }, Z::cutLane, 15 },
        { 576, 0, plain, { 5, 230 }, Z::none, 0 },
        { 576, 0, plain, { 100, 230 }, Z::biteLane, 2 },
        { 576, 0, plain, { 564, 230 }, Z::biteLength, 15 },
        { 576, 0, plain, { 567, 230 }, Z::none, 15 },           // past the rows' right end
        { 576, 0, { 16, 5, 16, 16 }, { 185, 230 }, Z::biteLength, 5 },
        { 576, 0, plain, { 100, 240 }, Z::shapeLane, 2 },
        { 576, 0, plain, { 100, 248.9f }, Z::shapeLane, 2 },
        { 576, 0, { 16, 16, 3, 16 }, { 113, 240 }, Z::shapeLength, 2 },
        { 576, 0, plain, { 100, 249 }, Z::strikesLane, 2 },
        { 576, 0, plain, { 100, 261 }, Z::strikesLane, 2 },
        { 576, 0, { 16, 16, 16, 9 }, { 322, 255 }, Z::strikesLength, 8 },
        { 576, 1, plain, { 12, 200 }, Z::edgeLength, 16 },      // a length of 16 ends at the left of page 1
        { 576, 1, { 64, 16, 16, 16 }, { 12, 200 }, Z::cutLane, 16 },
        { 20, 0, plain, { 15, 200 }, Z::cutLane, 0 },            // no step width: every point is column 0
        { 20, 3, plain, { 19, 200 }, Z::cutLane, 48 },
        { 20, 0, plain, { 12, 200 }, Z::edgeLength, 0 },         // every handle at x = 10
        { 20, 0, plain, { 9, 155 }, Z::none, 0 },                // no tab can be hit
        { 20, 0, plain, { 15, 230 }, Z::none, 0 },
    };
    for (const auto& c : cases)
    {
        wheel.setSize (c.w, 262);
        wheel.page = c.page;
        wheel.display.lengths = c.lengths;
        // A value no case expects, so a path through zoneAt that leaves the index unwritten fails
        // the comparison.
        int index = 99;
        const auto zone = wheel.zoneAt (c.p, index);
        const auto where = c.p.toString() + " on page " + juce::String (c.page) + " at width " + juce::String (c.w);
        EXPECT_STREQ (zoneName (zone), zoneName (c.zone)) << where;
        EXPECT_EQ (index, c.index) << where;
    }
}

//==============================================================================
TEST_F (WheelTest, AClickWritesOneStepAndAFastStrokeFillsTheGap)
{
    const auto defaults = getDefaultValues();
    // The value comes from the height alone: 0.2 lies at 167 + 56 * 0.8 = 211.8. The press already
    // writes the step, before any drag. Status texts count steps from 1, so step 3 reads as 4.
    wheel.mouseDown (mouse::event (wheel, at (3, cutY (0.2f)), mouse::left(), at (3, cutY (0.2f))));
    EXPECT_NEAR (raw (kLaneBase[0] + 3), 0.2f, 1.0e-5f);
    EXPECT_TRUE (wheel.laneDrag);
    EXPECT_EQ (wheel.status, "EDGE 4  20%");
    // Step 3 is compared with itself here because it was checked above; the loop is about the
    // other 63, which must still hold their defaults.
    for (int s = 0; s < 64; ++s)
        EXPECT_EQ (raw (kLaneBase[0] + s), s == 3 ? raw (kLaneBase[0] + 3) : defaults[(size_t) (kLaneBase[0] + s)]) << s;

    // One drag event from step 3 to step 9: a straight line from the value at 3.
    wheel.mouseDrag (mouse::event (wheel, at (9, cutY (0.8f)), mouse::left(), at (3, cutY (0.2f)), 1, true));
    // The gap of six steps is filled in equal parts: (0.8 - 0.2) / 6 = 0.1 each, so step 6 gets
    // 0.5 although the mouse was never reported over it.
    for (int s = 3; s <= 9; ++s)
        EXPECT_NEAR (raw (kLaneBase[0] + s), 0.2f + 0.1f * (float) (s - 3), 1.0e-5f) << s;
    EXPECT_EQ (raw (kLaneBase[0] + 10), defaults[(size_t) (kLaneBase[0] + 10)]);
    EXPECT_EQ (wheel.status, "EDGE 10  80%");

    wheel.mouseUp (mouse::event (wheel, at (9, cutY (0.8f)), mouse::left(), at (3, cutY (0.2f)), 1, true));
    EXPECT_FALSE (wheel.laneDrag);
    EXPECT_TRUE (wheel.status.isEmpty());
    // Read without flushing the parameters first: the release itself has to file the stroke, and
    // under one name for both events.
    EXPECT_EQ (labels(), juce::StringArray ("STEPS  EDGE"));
    EXPECT_FALSE (proc.anyGestureOpen());
}

TEST_F (WheelTest, AStrokeAcrossAPageIsOneStepThatWritesEachStepOnce)
{
    // Page 2, drawn from its first column to its last in eight drag events.
    wheel.page = 2;
    wheel.follow = false;
    const auto before = proc.currentValues();
    const auto from = at (0, cutY (0.1f)), to = at (15, cutY (0.9f));
    wheel.mouseDown (mouse::event (wheel, from, mouse::left(), from));
    // Each event moves 15 / 8 = 1.875 columns, so some columns are jumped over and have to be
    // filled in. The first event goes from column 0 to column 2, leaving column 1 between them.
    for (int i = 1; i <= 8; ++i)
        wheel.mouseDrag (mouse::event (wheel, from + (to - from) * ((float) i / 8.0f), mouse::left(), from, 1, true));
    proc.flushParametersToTree(); // as the state's own timer would, mid-stroke
    // Has to be read before the release, while the stroke's transaction is still the current one.
    // A step touched by two neighbouring events must not be filed twice.
    EXPECT_EQ (proc.undoManager.getNumActionsInCurrentTransaction(), 16) << "one change filed per step";
    wheel.mouseUp (mouse::event (wheel, to, mouse::left(), from, 1, true));

    ASSERT_EQ (labels(), juce::StringArray ("STEPS  EDGE"));
    for (int s = 32; s < 48; ++s)
    {
        const int row = kLaneBase[0] + s;
        // One begin and one end for each step, even where two drag events meet in the same column.
        // A host recording automation would otherwise see the step grabbed several times in one
        // stroke.
        EXPECT_EQ (gestures.begins[row], 1) << "step " << s;
        EXPECT_EQ (gestures.ends[row], 1) << "step " << s;
        EXPECT_NE (raw (row), before[(size_t) row]) << "step " << s;
    }
    // Indexing the maps above inserts missing rows, but only rows of this page. A size of 16
    // therefore shows that no other parameter had a gesture.
    EXPECT_EQ (gestures.begins.size(), 16u) << "nothing but the page's EDGE steps";
    EXPECT_NEAR (raw (kLaneBase[0] + 32), 0.1f, 1.0e-5f);
    EXPECT_NEAR (raw (kLaneBase[0] + 47), 0.9f, 1.0e-5f);

    proc.undoManager.undo();
    // An exact comparison over all parameters, not a tolerance: undo has to bring back the stored
    // values themselves.
    EXPECT_EQ (proc.currentValues(), before) << "undo restores exactly";
    proc.undoManager.redo();
    EXPECT_NEAR (raw (kLaneBase[0] + 47), 0.9f, 1.0e-5f);
}

TEST_F (WheelTest, StrokesNameTheirLane)
{
    struct Case
    {
        int modifiers;
        float y; // in the cut lane, or the BITE row
        float value;
        const char* label;
        int written;
    };
    const auto g = geo();
    // The modifier selects the lane that is written, while the place of the press selects the
    // scale. With Alt in the cut lane, 0.3 is still measured over its 56 units; in the BITE row, 3
    // units down a row of 10 gives 1 - 3 / 10 = 0.7.
    const Case cases[] {
        { kLeft, cutY (0.5f), 0.5f, "STEPS  EDGE", kLaneBase[0] },
        { kLeft | kAlt, cutY (0.3f), 0.3f, "STEPS  BITE", kLaneBase[1] }, // the cut lane's height, written to BITE
        { kLeft, g.B + 3.0f, 0.7f, "STEPS  BITE", kLaneBase[1] },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        settle();
        const auto before = proc.currentValues();
        mouse::drag (wheel, at (1, c.y), at (4, c.y), mods (c.modifiers));
        EXPECT_EQ (labels(), juce::StringArray (c.label)) << n;
        for (int s = 1; s <= 4; ++s)
            EXPECT_NEAR (raw (c.written + s), c.value, 1.0e-5f) << n << ", step " << s;
        // The lane that was not drawn in must keep all 64 values, which catches a stroke written
        // to both.
        const int other = c.written == kLaneBase[0] ? kLaneBase[1] : kLaneBase[0];
        for (int s = 0; s < 64; ++s)
            EXPECT_EQ (raw (other + s), before[(size_t) (other + s)]) << n << ", step " << s;
        ++n;
    }
}

TEST_F (WheelTest, AStrokeThatChangesNothingLeavesNoStep)
{
    mouse::click (wheel, at (6, cutY (0.3f)), mouse::left());
    ASSERT_EQ (steps().size(), 1);
    // The same height gives the same value again, so the second gesture opens and closes with
    // nothing to file.
    mouse::click (wheel, at (6, cutY (0.3f)), mouse::left());
    EXPECT_EQ (steps().size(), 1) << labels().joinIntoString (", ");

    // A later unnamed change does not take the lanes' name.
    setPlain (param::sharp, 0.9f);
    proc.flushParametersToTree();
    // The newest step comes first. The name set for the second, empty stroke must be gone by now,
    // or this change would be listed as a lane stroke.
    EXPECT_EQ (labels()[0], "CHANGE");
}

TEST_F (WheelTest, ZeroWidthLanesDrawIntoColumnZero)
{
    wheel.setSize (20, 262);
    // With a step width of 0 both ends of the drag are in column 0, so the later value overwrites
    // the earlier one and 0.75 remains.
    mouse::drag (wheel, { 15, cutY (0.25f) }, { 19, cutY (0.75f) }, mouse::left());
    EXPECT_NEAR (raw (kLaneBase[0]), 0.75f, 1.0e-5f);
    EXPECT_EQ (labels(), juce::StringArray ("STEPS  EDGE"));

    wheel.display.lengths = { 16, 16, 16, 16 };
    settle();
    // Handles all stand at x = 10 here, and a press at 12 is within their reach of 4. With no step
    // width to divide by, the drag ends at the shortest length, 1.
    mouse::drag (wheel, { 12, 200 }, { 19, 200 }, mouse::left()); // the EDGE handle: no columns to move to
    EXPECT_EQ (raw (param::edgeLength), 1.0f);
}

//==============================================================================
TEST_F (WheelTest, StrikesCycle)
{
    struct Case
    {
        int start;
        bool shift;
        int expected;
    };
    // A click adds one and Shift takes one away; both wrap within 1 to 4, so 4 goes on to 1 and,
    // with Shift, 1 goes back to 4. There is no 0.
    const Case cases[] { { 1, false, 2 }, { 2, false, 3 }, { 3, false, 4 }, { 4, false, 1 },
                         { 1, true, 4 }, { 4, true, 3 }, { 3, true, 2 }, { 2, true, 1 } };
    const int step = 5, row = kLaneBase[3] + step;
    for (const auto& c : cases)
    {
        setPlain (row, (float) c.start);
        settle();
        mouse::click (wheel, at (step, geo().K + 5.0f), mods (kLeft | (c.shift ? kShift : 0)));
        EXPECT_EQ (raw (row), (float) c.expected) << c.start << (c.shift ? " with Shift" : "");
        // The label carries the step counted from 1 and the new number of strikes, not the old
        // one.
        EXPECT_EQ (labels(), juce::StringArray ("STRIKES 6  " + juce::String (c.expected)));
        EXPECT_EQ (gestures.begins[row], 1);
        EXPECT_EQ (gestures.ends[row], 1);
        // A strike is finished on the press. If the lane drag stayed open, moving the mouse
        // afterwards would draw values.
        EXPECT_FALSE (wheel.laneDrag);
    }
}

TEST_F (WheelTest, ShapeMenuItems)
{
    struct Item
    {
        int id;
        juce::String text;
        bool ticked, header, separator, sub;
    };
    // Copies what the checks need out of the menu. The iterator does not descend into sub-menus,
    // so EVERY STEP counts as a single item.
    const auto read = [] (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& i = it.getItem();
            items.push_back ({ i.itemID, i.text, i.isTicked, i.isSectionHeader, i.isSeparator, i.subMenu != nullptr });
        }
        return items;
    };

    for (const bool glass : { false, true })
    {
        const auto names = WheelView::shapeNames (glass);
        const auto items = read (WheelView::makeShapeMenu (2, 7, glass));
        ASSERT_EQ (items.size(), 14u);
        EXPECT_TRUE (items[0].header);
        EXPECT_EQ (items[0].text, glass ? "SHARD 3" : "STEP 3");
        for (int s = 0; s < 10; ++s)
        {
            // The first five shapes are at positions 1 to 5, after the header. The separator at 6
            // pushes the other five on by one, so shape 5 is at position 7.
            const auto& item = items[(size_t) (s < 5 ? 1 + s : 2 + s)];
            // Ids are the shape plus 1, because JUCE reports 0 when a menu is closed without a
            // choice.
            EXPECT_EQ (item.id, s + 1);
            EXPECT_EQ (item.text, names[s]);
            EXPECT_EQ (item.ticked, s == 7) << "only the current shape is ticked";
        }
        EXPECT_TRUE (items[6].separator);
        EXPECT_TRUE (items[12].separator);
        EXPECT_TRUE (items[13].sub);
        EXPECT_EQ (items[13].text, "EVERY STEP");

    }
    EXPECT_EQ (WheelView::shapeNames (false), juce::StringArray ({ "HONE", "POINT", "BLADE", "STROP", "NICK", "A", "E", "I", "O", "U" }));
    EXPECT_EQ (WheelView::shapeNames (true), juce::StringArray ({ "LP", "BP", "HP", "NOTCH", "PEAK", "A", "E", "I", "O", "U" }));

    // The sub-menu: every shape, none ticked.
    const auto menu = WheelView::makeShapeMenu (0, 0, false);
    juce::PopupMenu::MenuItemIterator it (menu);
    const juce::PopupMenu* every = nullptr;
    while (it.next())
        if (it.getItem().subMenu != nullptr)
            every = it.getItem().subMenu.get();
    ASSERT_NE (every, nullptr);
    // Ids in the sub-menu start at 101, which tells one step's choice from the choice for every
    // step. Ending at 111 shows that there are exactly ten.
    int id = 101;
    for (juce::PopupMenu::MenuItemIterator sub (*every); sub.next(); ++id)
    {
        EXPECT_EQ (sub.getItem().itemID, id);
        EXPECT_FALSE (sub.getItem().isTicked);
    }
    EXPECT_EQ (id, 111);
}

TEST_F (WheelTest, ShapeClickOpensTheMenuAndItsResultIsOneStep)
{
    const int step = 2, row = kLaneBase[2] + step;
    mouse::click (wheel, at (step, geo().P + 6.0f), mouse::left());
    ASSERT_EQ (menusShown, 1);
    EXPECT_FALSE (wheel.laneDrag);
    EXPECT_TRUE (steps().isEmpty()) << "opening the menu changes nothing";

    // Id 7 means shape 6, the E in the list of names. The undo step is made here, in the menu's
    // answer, not by the click.
    menuDone (7);
    EXPECT_EQ (raw (row), 6.0f);
    EXPECT_EQ (labels(), juce::StringArray ("SHAPE 3  E"));
    EXPECT_FALSE (proc.anyGestureOpen());

    // EVERY STEP writes all 64, past the SHAPE length too.
    wheel.display.morph = 1.0f;
    mouse::click (wheel, at (step, geo().P + 6.0f), mouse::left());
    menuDone (103);
    for (int s = 0; s < 64; ++s)
        EXPECT_EQ (raw (kLaneBase[2] + s), 2.0f) << s;
    EXPECT_EQ (labels()[0], "EVERY STEP  HP");
    EXPECT_EQ (steps().size(), 2);

    // Nothing chosen: nothing happens.
    mouse::click (wheel, at (step, geo().P + 6.0f), mouse::left());
    menuDone (0);
    EXPECT_EQ (steps().size(), 2);
}

TEST_F (WheelTest, AShapeResultAfterTheWidgetIsGoneDoesNothing)
{
    // Declared outside the block so that the callback outlives the widget it came from. A real
    // menu can do the same when an editor is closed while the menu is still open.
    std::function<void (int)> done;
    {
        WheelView other (proc);
        other.setSize (576, 262);
        other.presentMenu = [&] (juce::PopupMenu, std::function<void (int)> d) { done = std::move (d); };
        other.showShapeMenu (4);
    }
    ASSERT_TRUE (done);
    done (1);
    EXPECT_TRUE (steps().isEmpty());
    // The step still has its default, so the late answer reached neither the history nor the
    // processor.
    EXPECT_EQ (raw (kLaneBase[2] + 4), getParamSpec (kLaneBase[2] + 4).def);
}

TEST_F (WheelTest, LengthDragsFollowTheMouseAndStopAtTheEnds)
{
    struct Case
    {
        int page, length;
        float from, to;
        int expected;
    };
    const float D = geo().D;
    // The target is rounded to a column edge: 3 units past edge 12 is less than a tenth of a
    // column, so 12. On page 1 the sixteen steps before it are added, 16 + 5 = 21. Results are
    // kept within 1 to 64: x = -100 would be about three columns before the lane, and gives 1.
    const Case cases[] {
        { 0, 16, 10 + 16 * D, 10 + 12 * D + 3, 12 },   // to the nearest column edge
        { 0, 16, 10 + 16 * D, -100, 1 },               // past the left edge of page 0
        { 0, 16, 10 + 16 * D, 10 + 28 * D, 28 },       // beyond the shown page, once grabbed
        { 3, 50, 10 + 2 * D, 2000, 64 },               // past the right edge of page 3
        { 1, 16, 11, 10 + 5 * D, 21 },                 // a length of 16 is grabbed at the left of page 1
    };
    for (const auto& c : cases)
    {
        // The length is set twice on purpose. The drag writes the parameter, but the handle is
        // looked for at the length in the display block, which only a tick would update.
        setPlain (param::edgeLength, (float) c.length);
        settle();
        wheel.page = c.page;
        wheel.display.lengths = { c.length, 16, 16, 16 };
        const float y = cutY (0.5f);
        int index = 0;
        // Checks the grab first, so a handle that moved fails here and not as a wrong length after
        // a drag that drew values instead.
        ASSERT_EQ (wheel.zoneAt ({ c.from, y }, index), WheelView::edgeLength) << c.from;
        mouse::drag (wheel, { c.from, y }, { c.to, y }, mouse::left());
        EXPECT_EQ (raw (param::edgeLength), (float) c.expected) << c.length << " to " << c.to;
        EXPECT_EQ (labels(), juce::StringArray ("LANE LENGTH"));
        // One gesture for the whole drag, however many lengths it passes through.
        EXPECT_EQ (gestures.begins[param::edgeLength], 1);
    }

    // The other lanes' handles move their own lengths.
    setPlain (param::strikesLength, 9.0f);
    settle();
    wheel.page = 0;
    wheel.display.lengths = { 16, 16, 16, 9 };
    const float y = geo().K + 5.0f;
    // Sent as separate events and not through the drag helper, because the status text exists only
    // between the press and the release.
    wheel.mouseDown (mouse::event (wheel, { 10 + 9 * D, y }, mouse::left(), { 10 + 9 * D, y }));
    wheel.mouseDrag (mouse::event (wheel, { 10 + 4 * D, y }, mouse::left(), { 10 + 9 * D, y }, 1, true));
    EXPECT_EQ (wheel.status, "STRIKES LENGTH  4");
    wheel.mouseUp (mouse::event (wheel, { 10 + 4 * D, y }, mouse::left(), { 10 + 9 * D, y }, 1, true));
    EXPECT_EQ (raw (param::strikesLength), 4.0f);
    EXPECT_EQ (raw (param::edgeLength), 21.0f) << "left as the last case put it";
}

TEST_F (WheelTest, PagesFollowThePlayingStepUntilATabHoldsThem)
{
    EngineView v;
    v.running = true;
    // Step 37 is on page 37 / 16 = 2, rounded down. Only the first lane's step is set here, and it
    // is the one that turns the page.
    v.steps[0] = 37;
    tick (v);
    EXPECT_EQ (wheel.page, 2);

    mouse::click (wheel, geo().tab (0).getCentre(), mouse::left());
    EXPECT_EQ (wheel.page, 0);
    EXPECT_FALSE (wheel.follow);
    EXPECT_EQ (wheel.hoverPoint, 0) << "the release finds the tab under the mouse";
    tick (v);
    EXPECT_EQ (wheel.page, 0) << "held";

    // A double-click follows again, from the next tick on while the clock runs.
    v.running = false;
    // Sent without the presses that come before it in real use, so the page is still 0 and any
    // change of page has to come from the tick.
    wheel.mouseDoubleClick (mouse::event (wheel, geo().tab (1).getCentre(), mouse::left(), geo().tab (1).getCentre(), 2));
    EXPECT_TRUE (wheel.follow);
    tick (v);
    EXPECT_EQ (wheel.page, 0) << "the clock is stopped";
    v.running = true;
    v.steps[0] = 63;
    tick (v);
    EXPECT_EQ (wheel.page, 3);
    // With no step playing yet, the index is -1, and that has to end on page 0 rather than on a
    // page before the first.
    v.steps[0] = -1;
    tick (v);
    EXPECT_EQ (wheel.page, 0);

    // A right-button double-click is MIDI learn's.
    wheel.follow = false;
    wheel.mouseDoubleClick (mouse::event (wheel, geo().tab (1).getCentre(), mouse::right(), geo().tab (1).getCentre(), 2));
    EXPECT_FALSE (wheel.follow);
}

TEST_F (WheelTest, TheWheelOverTheLanesIsOneStepPerNotch)
{
    struct Case
    {
        WheelView::Zone zone;
        int modifiers;
        float start, delta, expected;
        const char* label;
        int base;
    };
    // A notch moves the value by a quarter of its delta, 0.5 / 4 = 0.125, and with Shift by a
    // quarter of that, 0.03125. The sums are clamped to 0 to 1, so 0.9 with a delta of 10 stops at
    // 1. Alt over the cut lane turns to BITE, as it does when drawing.
    const Case cases[] {
        { WheelView::cutLane, 0, 0.5f, 0.5f, 0.625f, "EDGE 4", kLaneBase[0] },
        { WheelView::cutLane, kShift, 0.5f, 0.5f, 0.53125f, "EDGE 4", kLaneBase[0] },
        { WheelView::cutLane, kAlt, 0.5f, -0.5f, 0.375f, "BITE 4", kLaneBase[1] },
        { WheelView::biteLane, 0, 0.5f, 0.5f, 0.625f, "BITE 4", kLaneBase[1] },
        { WheelView::cutLane, 0, 0.9f, 10.0f, 1.0f, "EDGE 4", kLaneBase[0] },
        { WheelView::cutLane, 0, 0.1f, -10.0f, 0.0f, "EDGE 4", kLaneBase[0] },
    };
    for (const auto& c : cases)
    {
        setPlain (c.base + 3, c.start);
        settle();
        const auto p = at (3, c.zone == WheelView::biteLane ? geo().B + 5.0f : cutY (0.5f));
        wheel.mouseWheelMove (mouse::event (wheel, p, mods (c.modifiers), p), wheelBy (c.delta));
        EXPECT_NEAR (raw (c.base + 3), c.expected, 1.0e-6f) << c.label << " by " << c.delta;
        EXPECT_EQ (labels(), juce::StringArray (c.label));
        // The wheel has no release to wait for, so each notch must close its own gesture.
        EXPECT_FALSE (proc.anyGestureOpen());
    }

    // Elsewhere in the lanes the wheel does nothing.
    settle();
    const auto p = at (3, geo().P + 6.0f);
    wheel.mouseWheelMove (mouse::event (wheel, p, mouse::left(), p), wheelBy (1.0f));
    EXPECT_TRUE (steps().isEmpty());
}

//==============================================================================
TEST_F (WheelTest, SceneDragsMoveEdgeBiteAndRate)
{
    EngineView v;
    tick (v);
    // Taken once, after a tick has placed the cut point. No later tick runs in this test, so
    // presses at this point rely on its zone staying there while EDGE changes.
    const auto cut = wheel.anima.cutPoint();
    const float w = wheel.anima.area.getWidth();

    // EDGE: sideways from the cut point; nothing before 5 units.
    setPlain (param::edge, 1000.0f);
    settle();
    wheel.mouseDown (mouse::event (wheel, cut, mouse::left(), cut));
    EXPECT_EQ (wheel.anima.touch.active, &wheel.anima.touch.zones[0]);
    const float edgeAtPress = raw (param::edge);
    wheel.mouseDrag (mouse::event (wheel, cut + juce::Point<float> (4, 0), mouse::left(), cut, 1, true));
    EXPECT_EQ (raw (param::edge), edgeAtPress);
    // Axis 0 means undecided, because 4 units are still under the threshold; 2 means sideways.
    EXPECT_EQ (wheel.anima.touch.drag.axis, 0);
    // A third of the width is one decade of frequency, so 1000 Hz becomes 10000 Hz. The 2 units
    // downwards are too few to make this a BITE drag.
    wheel.mouseDrag (mouse::event (wheel, cut + juce::Point<float> (w / 3.0f, 2), mouse::left(), cut, 1, true));
    EXPECT_EQ (wheel.anima.touch.drag.axis, 2);
    EXPECT_NEAR (raw (param::edge), 10000.0f, 20.0f);
    // The position is measured from the press and not from the last event: sideways it is 0 again,
    // so EDGE returns to 1000 Hz. The 60 units down are ignored once the axis is chosen, and BITE
    // keeps its default.
    wheel.mouseDrag (mouse::event (wheel, cut + juce::Point<float> (0, 60), mouse::left(), cut, 1, true));
    EXPECT_NEAR (raw (param::edge), 1000.0f, 2.0f) << "the axis holds for the whole drag";
    EXPECT_EQ (raw (param::bite), getParamSpec (param::bite).def);
    wheel.mouseUp (mouse::event (wheel, cut + juce::Point<float> (0, 60), mouse::left(), cut, 1, true));
    EXPECT_TRUE (steps().isEmpty()) << "back where it started: no step";
    EXPECT_EQ (wheel.anima.touch.active, nullptr);
    EXPECT_TRUE (wheel.anima.label.isEmpty());
    EXPECT_FALSE (proc.anyGestureOpen());

    mouse::drag (wheel, cut, cut + juce::Point<float> (w / 3.0f, 0), mouse::left());
    EXPECT_NEAR (raw (param::edge), 10000.0f, 20.0f);
    EXPECT_EQ (labels(), juce::StringArray ("EDGE"));

    // BITE: down from the cut point.
    settle();
    setPlain (param::bite, 0.0f);
    settle();
    const float h = wheel.anima.area.getHeight();
    // The full range of BITE takes 0.9 of the scene's height, so 0.45 of it moves 0 to 0.5.
    mouse::drag (wheel, cut, cut + juce::Point<float> (1, 0.45f * h), mouse::left());
    EXPECT_NEAR (raw (param::bite), 0.5f, 0.01f);
    EXPECT_EQ (labels(), juce::StringArray ("BITE"));

    // RATE: anywhere else; with Shift the hand travels four times as far.
    setPlain (param::rate, 4.0f);
    settle();
    const juce::Point<float> far (20, 120);
    // 27 units down raise the rate by two entries, 4 to 6. The Shift drag below needs 108 units,
    // four times as many, to bring it back.
    mouse::drag (wheel, far, far + juce::Point<float> (0, 27), mouse::left());
    EXPECT_EQ (raw (param::rate), 6.0f);
    settle();
    mouse::drag (wheel, far, far + juce::Point<float> (0, -108), mods (kLeft | kShift));
    EXPECT_EQ (raw (param::rate), 4.0f);
    EXPECT_EQ (labels(), juce::StringArray ("RATE"));
}

TEST_F (WheelTest, TheWheelOverTheSceneMovesBiteOrRate)
{
    EngineView v;
    tick (v);
    const auto cut = wheel.anima.cutPoint();

    setPlain (param::bite, 0.5f);
    setPlain (param::edge, 1000.0f);
    settle();
    wheel.mouseWheelMove (mouse::event (wheel, cut, mouse::left(), cut), wheelBy (0.2f));
    // A delta of 0.2 counts as a drag of 12 units. At a scene height of 147 that is 12 / 132.3, so
    // BITE goes from 0.5 to about 0.59.
    EXPECT_NEAR (raw (param::bite), 0.5f + 12.0f / (0.9f * wheel.anima.area.getHeight()), 1.0e-4f) << "up presses in";
    EXPECT_EQ (raw (param::edge), 1000.0f) << "the wheel never moves EDGE";
    EXPECT_EQ (labels(), juce::StringArray ("BITE"));
    wheel.mouseWheelMove (mouse::event (wheel, cut, mouse::left(), cut), wheelBy (0.2f));
    // Two notches in direct succession must not be merged into one undo step.
    EXPECT_EQ (steps().size(), 2) << "one step per notch";

    setPlain (param::rate, 4.0f);
    settle();
    const juce::Point<float> far (20, 120);
    wheel.mouseWheelMove (mouse::event (wheel, far, mouse::left(), far), wheelBy (0.2f));
    // Up lowers the index, and lower indices are the shorter note values.
    EXPECT_EQ (raw (param::rate), 3.0f) << "up is faster";
    EXPECT_EQ (labels(), juce::StringArray ("RATE"));
    EXPECT_FALSE (proc.anyGestureOpen());
    EXPECT_TRUE (wheel.anima.touch.text.isEmpty());
}

TEST_F (WheelTest, TheRightButtonOpensMidiLearnAndNothingElse)
{
    EngineView v;
    tick (v);
    const auto cut = wheel.anima.cutPoint();
    std::vector<juce::RangedAudioParameter*> asked;
    // Stands in for the learn menu and records which parameter was asked for: the cut zone answers
    // with BITE, the rest of the scene with RATE.
    wheel.anima.touch.onPopup = [&] (juce::RangedAudioParameter* p, const juce::MouseEvent&) { asked.push_back (p); };

    mouse::click (wheel, cut, mouse::right());
    mouse::click (wheel, { 20, 120 }, mouse::right());
    ASSERT_EQ (asked.size(), 2u);
    EXPECT_EQ (asked[0], proc.params[param::bite]);
    EXPECT_EQ (asked[1], proc.params[param::rate]);
    EXPECT_EQ (wheel.anima.touch.active, nullptr);

    // A right-button drag moves nothing; a right click in the lanes does nothing.
    const auto before = proc.currentValues();
    mouse::drag (wheel, { 20, 120 }, { 20, 40 }, mouse::right());
    mouse::drag (wheel, at (2, cutY (0.1f)), at (9, cutY (0.9f)), mouse::right());
    mouse::click (wheel, at (2, geo().K + 5.0f), mouse::right());
    mouse::click (wheel, at (2, geo().P + 5.0f), mouse::right());
    EXPECT_EQ (proc.currentValues(), before);
    EXPECT_EQ (menusShown, 0);
    EXPECT_TRUE (steps().isEmpty());

    // Ctrl with the left button is a plain press here, not a popup click.
    const auto popups = asked.size();
    // Ends at y = 146, the last row of the scene, and 26 units are enough to change the rate.
    mouse::drag (wheel, { 20, 120 }, { 20, 147 - 1 }, mods (kLeft | kCtrl));
    EXPECT_EQ (asked.size(), popups);
    EXPECT_NE (raw (param::rate), before[param::rate]);
}

TEST_F (WheelTest, DoubleClickOnTheSceneTogglesFreno)
{
    EngineView v;
    tick (v);
    wheel.mouseDoubleClick (mouse::event (wheel, { 20, 120 }, mouse::left(), { 20, 120 }, 2));
    EXPECT_EQ (raw (param::freno), 1.0f);
    EXPECT_EQ (labels(), juce::StringArray ("FRENO  ON"));
    // The same double-click over a step must leave FRENO on; a second toggle would show as 0.
    wheel.mouseDoubleClick (mouse::event (wheel, at (3, cutY (0.5f)), mouse::left(), at (3, cutY (0.5f)), 2));
    EXPECT_EQ (raw (param::freno), 1.0f) << "not in the lanes";
}

//==============================================================================
TEST_F (WheelTest, HoverNamesTheZoneAndHandsItsHelpToTheScene)
{
    // The middle dot is two bytes in UTF-8, so it has to go through fromUTF8; a plain juce::String
    // literal is expected to be ASCII.
    const juce::String dot = juce::String::fromUTF8 ("  \xc2\xb7  ");
    wheel.mouseMove (mouse::event (wheel, at (3, cutY (0.5f)), {}, at (3, cutY (0.5f))));
    EXPECT_EQ (wheel.hoverZone, WheelView::cutLane);
    EXPECT_EQ (wheel.hoverPoint, 3);
    EXPECT_EQ (wheel.hint (wheel.hoverZone), "DRAW ACROSS THE STEPS: EDGE" + dot + "WITH ALT: BITE");
    EngineView v;
    // The tick carries the hint across. Moving the mouse only stores the zone and the step.
    tick (v);
    EXPECT_EQ (wheel.anima.hint, wheel.hint (WheelView::cutLane));

    v.morph = 1.0f;
    tick (v);
    EXPECT_EQ (wheel.anima.hint, "DRAW ACROSS THE SHARDS: EACH ONE'S CUT" + dot + "WITH ALT: ITS RES");

    struct Case
    {
        WheelView::Zone zone;
        const char* knife;
        const char* glass;
    };
    const Case cases[] {
        { WheelView::none, "", "" },
        { WheelView::scene, "", "" },
        { WheelView::biteLane, "DRAW ACROSS: BITE (HOW HARD EACH STEP PRESSES)", "DRAW ACROSS: RES (HOW EACH SHARD RINGS)" },
        { WheelView::shapeLane, "CLICK: THE STEP'S SHAPE (HONE POINT BLADE STROP NICK, A E I O U)",
          "CLICK: THE SHARD'S SHAPE (LP BP HP NOTCH PEAK, A E I O U)" },
        { WheelView::strikesLane, "CLICK: HOW MANY TIMES THE STEP STRIKES", "CLICK: HOW MANY TIMES THE STEP STRIKES" },
        { WheelView::edgeLength, "DRAG: EDGE LENGTH", "DRAG: EDGE LENGTH" },
        { WheelView::strikesLength, "DRAG: STRIKES LENGTH", "DRAG: STRIKES LENGTH" },
    };
    // Sets the morph directly and asks for the text, with no tick, so only the choice of words is
    // tested: 0 is the knife's, 1 the glass's.
    for (const auto& c : cases)
    {
        wheel.display.morph = 0.0f;
        EXPECT_EQ (wheel.hint (c.zone), c.knife);
        wheel.display.morph = 1.0f;
        EXPECT_EQ (wheel.hint (c.zone), c.glass);
    }
    EXPECT_EQ (wheel.hint (WheelView::pageTab),
               "CLICK: SHOW THAT PAGE OF 16 (A LANE RUNS UP TO 64)" + dot + "DOUBLE-CLICK: FOLLOW THE PLAYING PAGE");

    // No help while a lane gesture runs; the gesture's text instead.
    wheel.mouseDown (mouse::event (wheel, at (3, cutY (0.5f)), mouse::left(), at (3, cutY (0.5f))));
    tick (v);
    EXPECT_TRUE (wheel.anima.hint.isEmpty());
    EXPECT_EQ (wheel.anima.status, "EDGE 4  50%");
    wheel.mouseUp (mouse::event (wheel, at (3, cutY (0.5f)), mouse::left(), at (3, cutY (0.5f))));

    // Over the scene: the lane zone is let go and the scene's zone is hovered.
    wheel.mouseMove (mouse::event (wheel, { 20, 120 }, {}, { 20, 120 }));
    // The two kinds of hover exclude each other. Entering the scene clears the lane zone, and
    // going back to the lanes below clears the scene's, or two helps would compete for one corner.
    EXPECT_EQ (wheel.hoverZone, WheelView::none);
    ASSERT_NE (wheel.anima.touch.hovered, nullptr);
    EXPECT_EQ (wheel.anima.touch.hovered->id, "glass");
    wheel.mouseMove (mouse::event (wheel, at (3, cutY (0.5f)), {}, at (3, cutY (0.5f))));
    EXPECT_EQ (wheel.anima.touch.hovered, nullptr);
    // A point outside the widget: both the zone and the step are reset, the latter to -1 because 0
    // is a real step.
    wheel.mouseExit (mouse::event (wheel, { 600, 600 }, {}, { 600, 600 }));
    EXPECT_EQ (wheel.hoverZone, WheelView::none);
    EXPECT_EQ (wheel.hoverPoint, -1);
}

TEST_F (WheelTest, AdvanceFlashesOnNewStepsAndTheKickHoldsIt)
{
    EngineView v;
    v.running = true;
    v.stepCounter = 1;
    ms += 33;
    wheel.advance (v);
    // The flash starts at 1 and fades by 4 per second within the same call: 1 - 4 * 0.033 = 0.868.
    // There is no earlier tick to measure from, so a fixed time is used.
    EXPECT_NEAR (wheel.pulse, 1.0f - 4.0f * 0.033f, 1.0e-5f) << "the first tick counts 33 ms";
    ms += 50;
    wheel.advance (v);
    // The counter has not changed, so the flash is not renewed and only fades: 33 + 50 = 83 ms
    // gives 0.668.
    EXPECT_NEAR (wheel.pulse, 1.0f - 4.0f * 0.083f, 1.0e-5f);
    ms += 5000;
    wheel.advance (v);
    EXPECT_EQ (wheel.pulse, 0.0f) << "a long pause counts 0.2 s at most, and the flash is out";

    struct Case
    {
        bool skipped;
        float freeze;
        bool running;
        bool flashes;
    };
    // A skipped step and a frozen picture suppress the flash. A stopped clock does not: a new
    // counter value is enough.
    const Case cases[] { { true, 0.0f, true, false }, { false, 0.6f, true, false }, { false, 0.0f, false, true },
                         { false, 0.0f, true, true } };
    // Starts at 2 because 1 was used above, and goes up for each case, since an unchanged counter
    // would never flash.
    std::int64_t counter = 2;
    for (const auto& c : cases)
    {
        wheel.pulse = 0.0f;
        v.stepCounter = counter++;
        v.skipped = c.skipped;
        v.freeze = c.freeze;
        v.running = c.running;
        // One millisecond costs the flash only 0.004, so a value above 0.5 can only mean a new
        // flash.
        ms += 1;
        wheel.advance (v);
        EXPECT_EQ (wheel.pulse > 0.5f, c.flashes) << c.skipped << ", " << c.freeze << ", " << c.running;
    }

    // The counter stays as it was, so nothing but the kick can lift the pulse from 0.
    v.kick = 0.7f;
    wheel.pulse = 0.0f;
    ms += 33;
    wheel.advance (v);
    EXPECT_FLOAT_EQ (wheel.pulse, 0.7f);
    EXPECT_EQ (wheel.display.kick, 0.7f) << "the copy is kept";
}

TEST_F (WheelTest, ReadoutLine)
{
    using zelvo::mordavel::ui::readoutLine;
    // Passed in instead of read from a clock, so the test decides whether the last audio block is
    // recent. So far none has run, and the raw parameters are shown.
    const juce::uint32 now = 100000;
    EXPECT_EQ (readoutLine (proc, now), "1/16   FORWARD   EDGE 1.8 kHz   BITE +9.0 dB   SOFT");

    setPlain (param::edge, 440.4f);
    setPlain (param::rate, 12.0f);
    setPlain (param::direction, 4.0f);
    setPlain (param::bite, 0.25f);
    setPlain (param::stone, 2.0f);
    // BITE is shown as up to 18 dB: 0.25 gives +4.5. Below 1 kHz the frequency loses its decimals,
    // so 440.4 reads 440 Hz.
    EXPECT_EQ (readoutLine (proc, now), "1 BAR   DRUNK   EDGE 440 Hz   BITE +4.5 dB   WHISTLE");

    // The same values in the other engine's words: EDGE loses its name, BITE becomes RES in per
    // cent, and stone 2 is SCREAM instead of WHISTLE.
    setPlain (param::engine, 1.0f);
    EXPECT_EQ (readoutLine (proc, now), "1 BAR   DRUNK   440 Hz   RES 25%   SCREAM");

    // While audio runs, what was heard.
    proc.lastProcessMs = now - 100;
    proc.liveValues[param::edge] = 250.0f;
    proc.liveValues[param::rate] = 0.0f;
    proc.liveValues[param::direction] = 0.0f;
    proc.liveValues[param::bite] = 0.5f;
    proc.liveValues[param::stone] = 0.0f;
    // Deliberately the opposite of the raw value. If ENGINE were read live, the line below would
    // use the knife's words.
    proc.liveValues[param::engine] = 0.0f; // ENGINE is read raw
    EXPECT_EQ (readoutLine (proc, now), "1/64   FORWARD   250 Hz   RES 50%   12 dB");

    wheel.readout = zelvo::mordavel::ui::makeReadout (proc);
    EXPECT_TRUE (wheel.anima.readout().isNotEmpty()) << "the scene reads the widget's readout";
    // The scene looks the function up through the widget each time, and an unset one has to give
    // an empty line instead of being called.
    wheel.readout = nullptr;
    EXPECT_TRUE (wheel.anima.readout().isEmpty());
}

TEST_F (WheelTest, ClosingMidGestureLeavesNoGestureOpen)
{
    {
        // A second widget on the same processor, in a block of its own so that it is destroyed
        // while the button is still down. No release is ever sent.
        WheelView other (proc);
        other.setSize (576, 262);
        const auto p = juce::Point<float> (10 + 3 * other.geometry().D + 5, other.geometry().L + 10);
        other.mouseDown (mouse::event (other, p, mouse::left(), p));
        EXPECT_TRUE (proc.anyGestureOpen());
    }
    EXPECT_FALSE (proc.anyGestureOpen());
    // Destroying the widget ends the gesture and files the value already written, under the
    // stroke's own name, so it can still be undone.
    EXPECT_EQ (labels(), juce::StringArray ("STEPS  EDGE"));
}
