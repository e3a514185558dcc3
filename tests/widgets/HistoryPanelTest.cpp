// The history list: rows from the undo manager's descriptions, the NOW row,
// walking the history by clicking a row, the 200 ms follow-up.
#include "HistoryPanel.h"

#include "ZelvoMordavelProcessor.h"

#include "../look/LookTestSupport.h"
#include "MouseSupport.h"
#include "WidgetTestSupport.h"

#include <memory>

using zelvo::mordavel::ui::HistoryNames;
using zelvo::mordavel::ui::HistoryPanel;

namespace
{
    /** One undoable step: adds to a counter. */
    struct Add : juce::UndoableAction
    {
        // Keeps a reference to the counter, so the counter must outlive the history. Redo runs
        // perform() again, so the counter is the sum of the deltas now in force: with steps of 1,
        // 10 and 100, a value of 11 means the first two are done and the third is not.
        Add (int& v, int d) : value (v), delta (d) {}
        bool perform() override { value += delta; return true; }
        bool undo() override { value -= delta; return true; }
        int& value;
        int delta;
    };

    // The separator as a string, so the tests can build stamped names by hand, including malformed
    // ones.
    const juce::String sep = juce::String::charToString (HistoryNames::stepStampSeparator);

    // Asks for one row more than past and future hold together, for the OPENED row at the bottom.
    // The prefix shows how the row is marked; a row marked now is never shown as redo.
    juce::StringArray labels (const HistoryPanel& panel)
    {
        juce::StringArray rows;
        for (int r = 0; r < panel.past.size() + panel.future.size() + 1; ++r)
        {
            const auto row = panel.rowAt (r);
            rows.add ((row.now ? "NOW " : row.redo ? "redo " : "") + row.label);
        }
        return rows;
    }
} // namespace

class History : public looktest::LookTest
{
protected:
    // The size has to be set before any click, since the list makes row components just for the
    // rows in view. At 320 x 400 about 13 rows of 24 fit.
    void SetUp() override
    {
        LookTest::SetUp();
        panel = std::make_unique<HistoryPanel> (undo, lock);
        panel->setSize (320, 400);
        panel->say = [this] (const juce::String& s) { said.add (s); };
    }

    // The panel has to go first: its say callback writes to said, which is declared after it and
    // would otherwise be destroyed before it.
    void TearDown() override
    {
        panel.reset();
        LookTest::TearDown();
    }

    // Opens a new transaction so that consecutive steps don't merge into one. The undo manager
    // owns the action from perform() on. The panel is not told; it needs reload() or its timer.
    void step (const juce::String& stepName, int delta = 1)
    {
        undo.beginNewTransaction (stepName);
        undo.perform (new Add (value, delta));
    }

    /** A click on a row through the list, as the mouse makes it. */
    void clickRow (int row)
    {
        // The list's own row component (the list makes no custom ones).
        auto* content = panel->list.getViewport()->getViewedComponent();
        // A failed ASSERT leaves just this helper, not the test that called it.
        ASSERT_NE (content, nullptr);
        // Row 3 is looked up at y = 3 * 24 + 10 = 82, inside its band of 72 to 96. Where no row
        // component lies, the lookup can return the content itself, hence the second check below.
        auto* c = content->getComponentAt (20, row * HistoryPanel::kRowHeight + 10);
        ASSERT_NE (c, nullptr) << "row " << row << " is not on screen";
        ASSERT_NE (c, content) << "row " << row << " has no component";
        mouse::click (*c, { 20.0f, 10.0f }, mouse::left());
    }

    // Keeps at least 50 transactions whatever their size, more than any test here makes, so no row
    // drops off the end.
    juce::UndoManager undo { 30000, 50 };
    juce::CriticalSection lock;
    int value = 0;
    std::unique_ptr<HistoryPanel> panel;
    juce::StringArray said;
};

TEST_F (History, EmptyHistoryIsOneNowRow)
{
    EXPECT_EQ (panel->getNumRows(), 1);
    const auto row = panel->rowAt (0);
    EXPECT_TRUE (row.now);
    EXPECT_EQ (row.label, "OPENED");
    EXPECT_EQ (row.time, "");

    // A click on the NOW row walks no steps, so there is nothing to say; goTo() answers the same
    // case with an empty string.
    clickRow (0);
    EXPECT_TRUE (said.isEmpty());
    EXPECT_EQ (panel->goTo (0), "");
}

TEST_F (History, RowsAroundNowAndClicksWalkToThem)
{
    step (HistoryNames::name ("A"), 1);
    step (HistoryNames::name ("B"), 10);
    step (HistoryNames::name ("C"), 100);
    undo.undo();
    panel->reload();

    // Top to bottom: steps to redo, the step now in force, older steps, then the state at opening.
    // past holds A and B, so it includes the NOW step but not OPENED.
    EXPECT_EQ (labels (*panel), (juce::StringArray { "redo C", "NOW B", "A", "OPENED" }));
    EXPECT_EQ (panel->past.size(), 2);
    EXPECT_EQ (panel->future.size(), 1);

    // A row's distance from the NOW row is the number of steps to walk. NOW is row 1 here, so row
    // 0 is one redo: 11 + 100 = 111.
    clickRow (0);
    EXPECT_EQ (value, 111);
    EXPECT_EQ (said, juce::StringArray { "REDO  |  FORWARD 1 STEP" });
    EXPECT_EQ (labels (*panel), (juce::StringArray { "NOW C", "B", "A", "OPENED" })) << "reloaded after the click";

    // NOW is row 0 after the redo, so row 3, OPENED, undoes all three steps.
    clickRow (3);
    EXPECT_EQ (value, 0);
    EXPECT_EQ (said[1], "UNDO  |  BACK 3 STEPS");
    EXPECT_EQ (labels (*panel), (juce::StringArray { "redo C", "redo B", "redo A", "NOW OPENED" })) << "farthest first";

    // With three steps to redo NOW is row 3, so row 1 is two forward: A and B, 1 + 10 = 11.
    clickRow (1);
    EXPECT_EQ (value, 11);
    EXPECT_EQ (said[2], "REDO  |  FORWARD 2 STEPS");

    // NOW is row 1 again, so row 2 undoes B and leaves 1.
    clickRow (2);
    EXPECT_EQ (value, 1);
    EXPECT_EQ (said[3], "UNDO  |  BACK 1 STEP");

    // The NOW row does nothing and says nothing.
    clickRow (panel->future.size());
    EXPECT_EQ (value, 1);
    EXPECT_EQ (said.size(), 4);
}

TEST_F (History, LabelsAndTimes)
{
    // Milliseconds since 1970, as juce::Time takes them.
    const juce::int64 stamp = 1700000000123;
    step ("");                                                   // a gesture not named yet
    step ("lower case");                                         // no stamp
    step (sep + juce::String (stamp));                           // stamp, empty label
    step ("KNOB  EDGE" + sep + juce::String (stamp));
    step ("HUGE" + sep + "99999999999999999999999999999");      // saturates, must not overflow
    step ("ZERO" + sep + "0");
    step ("JUNK" + sep + "-12");
    step ("TWO" + sep + "5" + sep + "6");
    panel->reload();

    struct Case
    {
        int row;
        const char* label;
        bool timed;
    };
    // The newest step is row 0, so the cases run in reverse order of the steps above. An empty
    // label reads CHANGE and lower case is shown in capitals. A zero, negative or absent stamp
    // gives no time, and a label ends at its first separator.
    const Case cases[] = {
        { 0, "TWO", true },   { 1, "JUNK", false },  { 2, "ZERO", false },   { 3, "HUGE", true },
        { 4, "KNOB  EDGE", true }, { 5, "CHANGE", true }, { 6, "LOWER CASE", false }, { 7, "CHANGE", false },
        { 8, "OPENED", false },
    };
    for (const auto& c : cases)
    {
        const auto row = panel->rowAt (c.row);
        EXPECT_EQ (row.label, c.label) << c.row;
        EXPECT_EQ (row.time.isNotEmpty(), c.timed) << c.row << " " << row.time;
    }
    // Formatted by juce::Time on both sides, so the check holds in any time zone.
    EXPECT_EQ (panel->rowAt (4).time, juce::Time (stamp).formatted ("%H:%M:%S"));

    // Every row paints, whatever its name.
    juce::Image image (juce::Image::ARGB, 320, 400, true);
    juce::Graphics g (image);
    panel->paintEntireComponent (g, true);
}

TEST_F (History, SameLabelsStayTwoRows)
{
    // Rows stand for transactions, not names, so equal names must not be folded together.
    step (HistoryNames::name ("EDGE"));
    step (HistoryNames::name ("EDGE"));
    panel->reload();
    EXPECT_EQ (labels (*panel), (juce::StringArray { "NOW EDGE", "EDGE", "OPENED" }));
}

TEST_F (History, TimerFollowsStepsMadeElsewhere)
{
    EXPECT_TRUE (panel->isTimerRunning());
    EXPECT_EQ (panel->getTimerInterval(), 200);

    // Forty steps, then back to the first: the NOW row must come into view.
    for (int i = 0; i < 40; ++i)
        step (HistoryNames::name ("STEP " + juce::String (i)));
    // Called directly, so the test need not wait for the interval. Forty steps and OPENED make 41
    // rows, with NOW at the top and the list unscrolled.
    panel->timerCallback();
    EXPECT_EQ (panel->getNumRows(), 41);
    EXPECT_EQ (panel->list.getViewport()->getViewPositionY(), 0);

    for (int i = 0; i < 35; ++i)
        undo.undo();
    // The panel keeps its own copy of the descriptions, which stays as it was until the next
    // reload.
    EXPECT_EQ (panel->future.size(), 0) << "not before the timer";
    panel->timerCallback();
    const int f = panel->future.size();
    EXPECT_EQ (f, 35);
    const int top = panel->list.getViewport()->getViewPositionY();
    const int height = panel->list.getViewport()->getViewHeight();
    // Row 35 lies from 840 to 864. With the list 316 high, the view must start between 548 and 840
    // to show the whole row.
    EXPECT_LE (top, f * HistoryPanel::kRowHeight);
    EXPECT_GE (top + height, (f + 1) * HistoryPanel::kRowHeight);

    // A transaction renamed later (a gesture named at its release) shows its new name.
    step ("");
    // A new step discards the 35 steps that could be redone, so NOW is row 0 again.
    panel->timerCallback();
    EXPECT_EQ (panel->rowAt (0).label, "CHANGE");
    // Renaming adds no step and leaves the number of rows alone, so a follow-up that compared
    // counts would miss it.
    undo.setCurrentTransactionName (HistoryNames::name ("EDGE  1 > 2"));
    panel->timerCallback();
    EXPECT_EQ (panel->rowAt (0).label, "EDGE  1 > 2");

    // And it runs on its own: a step shows up after the message loop turns.
    step (HistoryNames::name ("LATE"));
    // Long enough for two 200 ms intervals and a little slack.
    JuceEnvironment::pump (450);
    EXPECT_EQ (panel->rowAt (0).label, "LATE");
}

TEST_F (History, KeysLayoutAndClose)
{
    int closes = 0;
    panel->onClose = [&closes] { ++closes; };

    // ESC with a modifier and RETURN are refused, so they can go on to whatever else handles keys.
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (closes, 0);
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 1);
    mouse::click (panel->closeButton, { 10.0f, 10.0f }, mouse::left());
    EXPECT_EQ (closes, 2);
    // With no callback set, ESC still counts as handled.
    panel->onClose = nullptr;
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

    // The list is 320 - 2 * 12 = 296 wide and starts 40 down. The button ends 16 from the right
    // edge and 12 from the bottom.
    EXPECT_EQ (panel->list.getBounds(), juce::Rectangle<int> (12, 40, 296, 316));
    EXPECT_EQ (panel->closeButton.getBounds(), juce::Rectangle<int> (228, 364, 76, 24));
    EXPECT_EQ (panel->closeButton.getButtonText(), "CLOSE");
    EXPECT_EQ (panel->closeButton.getTooltip(), "Close HISTORY (ESC)");
    EXPECT_EQ (panel->list.getRowHeight(), 24);
    EXPECT_TRUE (panel->getWantsKeyboardFocus());
    // The button takes no focus, so clicking it leaves the keys with the panel.
    EXPECT_FALSE (panel->closeButton.getWantsKeyboardFocus());

    // Too small to hold anything: nothing turns negative.
    panel->setSize (10, 20);
    // The margins alone would give 10 - 24 = -14 wide, which has to become 0.
    EXPECT_EQ (panel->list.getWidth(), 0);
    EXPECT_EQ (panel->list.getHeight(), 0);
    juce::Image image (juce::Image::ARGB, 10, 20, true);
    juce::Graphics g (image);
    panel->paintEntireComponent (g, true);
    // Called directly, because a list without height has no rows to paint.
    panel->paintListBoxItem (0, g, 1, 1, false);
}

TEST_F (History, NamesAreTheProcessorsOwn)
{
    // HistoryPanel::name and labelOf are HistoryNames', not a second copy.
    EXPECT_EQ (&HistoryPanel::labelOf, &HistoryNames::labelOf);
    // Equal addresses prove one shared function; comparing results could not tell a copy apart.
    EXPECT_EQ (&HistoryPanel::name, &HistoryNames::name);
    EXPECT_EQ (HistoryPanel::labelOf (HistoryPanel::name ("X")), "X");
}

TEST_F (History, FollowsTheProcessor)
{
    // Uses a real processor with a panel of its own; the fixture's panel watches another undo
    // manager. The panel is declared later, so it goes before the processor.
    ZelvoMordavelProcessor proc;
    proc.undoManager.clearUndoHistory();
    HistoryPanel onProc (proc);
    onProc.setSize (320, 400);

    auto v = proc.currentValues();
    v[zelvo::mordavel::param::edge] = 2500.0f;
    proc.setValues (v, HistoryNames::name ("EDGE  1800 Hz > 2500 Hz"));
    proc.toggleFreeze();
    onProc.reload();
    // toggleFreeze() names its own step, and setValues() records under the name given to it, shown
    // here in capitals.
    EXPECT_EQ (labels (onProc), (juce::StringArray { "NOW FRENO  ON", "EDGE  1800 HZ > 2500 HZ", "OPENED" }));

    EXPECT_EQ (onProc.goTo (2), "UNDO  |  BACK 2 STEPS");
    // getDefaultValue() is in 0..1, so it is converted to the parameter's own range before
    // comparing.
    EXPECT_NEAR (proc.currentValues()[zelvo::mordavel::param::edge], proc.params[zelvo::mordavel::param::edge]
                     ->convertFrom0to1 (proc.params[zelvo::mordavel::param::edge]->getDefaultValue()), 0.5f);
    // Both steps now lie ahead, so row 0 is the farthest redo and brings back EDGE and FRENO
    // together.
    EXPECT_EQ (onProc.goTo (0), "REDO  |  FORWARD 2 STEPS");
    EXPECT_NEAR (proc.currentValues()[zelvo::mordavel::param::edge], 2500.0f, 0.5f);
    EXPECT_EQ (proc.currentValues()[zelvo::mordavel::param::freno], 1.0f);
}
