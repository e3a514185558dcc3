/*
 * Turns mouse events on the step lanes into parameter writes and undo steps, and hands those on
 * the scene above to the zones of the animation pane. Each event measures the layout anew with
 * geometry, and zoneAt names the place under the pointer, which the press keeps in hoverZone for
 * the drag that follows. Lane edits run through openStep, set and endLaneGestures in that order,
 * so one stroke, click or wheel step is one undo step with its host gestures closed. On each tick
 * advance takes over a copy of the engine's state, moves the pulse and the page, and repaints the
 * lanes only when lanesNow differs from what was last shown.
 */
#include "WheelView.h"

#include "Sounding.h"
#include "ZelvoMordavelProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zelvo::mordavel::ui
{
namespace
{
    // The order EDGE, BITE, SHAPE, STRIKES is the lane number used throughout: kLaneWords, the
    // lengths, the steps and the four length zones are all counted in it.
    constexpr int kEdgeBase = kLaneBase[0], kBiteBase = kLaneBase[1], kShapeBase = kLaneBase[2], kStrikesBase = kLaneBase[3];
    constexpr float kHandleReach = 4.0f;

    const char* const kLaneWords[4] { "EDGE", "BITE", "SHAPE", "STRIKES" };

    // The hints hold a middle dot as two UTF-8 bytes, and a juce::String made straight from a char
    // pointer expects plain ASCII.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** The whole part of a plain value, limited to lo..hi; what is not finite counts as lo. */
    int wholePart (float v, int lo, int hi) noexcept
    {
        // This has to come first: std::clamp lets a NaN through, and casting one to int is
        // undefined.
        if (! std::isfinite (v))
            return lo;
        return static_cast<int> (std::clamp (v, static_cast<float> (lo), static_cast<float> (hi)));
    }
} // namespace

//==============================================================================
juce::Rectangle<float> WheelView::Geometry::tab (int t) const noexcept
{
    // Four tabs and the three gaps of 6 between them fill the width U exactly, which is where the
    // 18 in geometry comes from.
    return { 10.0f + static_cast<float> (t) * (Tw + 6.0f), S + 4.0f, Tw, 9.0f };
}

juce::Rectangle<float> WheelView::Geometry::cutRow() const noexcept
{
    return { 10.0f, L, std::max (U, 0.0f), C };
}

int WheelView::Geometry::column (float x) const noexcept
{
    // A lane with no width has one place to draw: column 0.
    if (! (D > 0.0f) || ! std::isfinite (x))
        return 0;
    // Points left or right of the lanes go to the first or last column, so a stroke that leaves
    // the lane sideways stays on this page. With D at 20, an x of 75 gives floor (3.25), column 3.
    return static_cast<int> (std::clamp (std::floor ((x - 10.0f) / D), 0.0f, 15.0f));
}

// Computed from the component's size at each call, with nothing cached. At 340 by 300: S 168, U
// 320, D 20, Tw 75.5, L 188, C 73, B 263, P 274, K 287.
WheelView::Geometry WheelView::geometry() const
{
    Geometry g;
    g.w = static_cast<float> (getWidth());
    g.h = static_cast<float> (getHeight());
    g.S = std::min (g.h, std::round (0.56f * g.h));
    // U is negative below a width of 20, so whoever uses it as a width has to limit it, as cutRow
    // and resRow do.
    g.U = g.w - 20.0f;
    g.D = g.U > 0.0f ? g.U / 16.0f : 0.0f;
    g.Tw = (std::max (g.U, 0.0f) - 18.0f) / 4.0f;
    const float h = std::max (g.h, 0.0f);
    g.L = std::min (h, g.S + 20.0f);
    const float below = h - g.L;
    // The 39 units kept back are the gap of 2 and the rows of 11, 13 and 13 below the cut lane.
    // When less than that is left, C becomes 0 and not negative.
    g.C = below - std::min (below, 39.0f);
    g.B = g.L + g.C + 2.0f;
    g.P = g.B + 11.0f;
    g.K = g.P + 13.0f;
    return g;
}

//==============================================================================
WheelView::WheelView (ZelvoMordavelProcessor& processor)
    : proc (processor), anima (processor, *this), step (processor)
{
    // The painting, the sounding values and the pulse all take their time from this function, so
    // replacing it moves them together.
    millis = [] { return juce::Time::getMillisecondCounter(); };

    // The outer function looks for readout at each call, so the owner may set it after
    // construction.
    anima.readout = [this] { return readout ? readout() : juce::String(); };
    anima.heard = [this] (int index) { return sounding (index); };
    anima.hostState = [this]
    {
        AnimaPane::HostState s;
        s.hint = hoverZone >= pageTab && ! laneDrag ? hint (hoverZone) : juce::String();
        s.status = status;
        s.laneDrag = laneDrag;
        return s;
    };
    // The menu opens at the mouse pointer and this call returns at once; done runs later with the
    // chosen id, or 0 when the menu is dismissed.
    presentMenu = [this] (juce::PopupMenu menu, std::function<void (int)> done)
    {
        const auto at = juce::Desktop::getMousePosition();
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea ({ at.x, at.y, 0, 0 }),
                            std::move (done));
    };
    // The rounded clip in paint leaves the corners untouched, so the parent must be drawn behind
    // them.
    setOpaque (false);
}

WheelView::~WheelView()
{
    // A window closed mid-gesture must not leave a change gesture open.
    endLaneGestures();
    // The pane's gesture is kept apart from the list in gestures, so it needs its own close.
    anima.finishGesture();
}

float WheelView::sounding (int index) const
{
    return soundingValue (proc, index, millis());
}

juce::String WheelView::hint (Zone zone) const
{
    const bool glass = glassFace();
    switch (zone)
    {
        case pageTab: return utf8 ("CLICK: SHOW THAT PAGE OF 16 (A LANE RUNS UP TO 64)  \xc2\xb7  DOUBLE-CLICK: FOLLOW THE PLAYING PAGE");
        case cutLane:
            return glass ? utf8 ("DRAW ACROSS THE SHARDS: EACH ONE'S CUT  \xc2\xb7  WITH ALT: ITS RES")
                         : utf8 ("DRAW ACROSS THE STEPS: EDGE  \xc2\xb7  WITH ALT: BITE");
        case biteLane:
            return glass ? "DRAW ACROSS: RES (HOW EACH SHARD RINGS)" : "DRAW ACROSS: BITE (HOW HARD EACH STEP PRESSES)";
        case shapeLane:
            return glass ? "CLICK: THE SHARD'S SHAPE (LP BP HP NOTCH PEAK, A E I O U)"
                         : "CLICK: THE STEP'S SHAPE (HONE POINT BLADE STROP NICK, A E I O U)";
        case strikesLane: return "CLICK: HOW MANY TIMES THE STEP STRIKES";
        case edgeLength: return "DRAG: EDGE LENGTH";
        case biteLength: return "DRAG: BITE LENGTH";
        case shapeLength: return "DRAG: SHAPE LENGTH";
        case strikesLength: return "DRAG: STRIKES LENGTH";
        case none:
        case scene:
        default: return {};
    }
}

// What index means depends on the zone returned: a tab number for pageTab, a step of 0..63 for the
// lanes and their length handles, and -1 for the scene and outside. A gap below the tabs returns
// none but still carries a step, so callers must look at the zone first.
WheelView::Zone WheelView::zoneAt (juce::Point<float> p, int& index) const
{
    index = -1;
    const auto g = geometry();
    const float x = p.x, y = p.y;
    // The negated form also sends a NaN coordinate to none.
    if (! (x >= 0.0f && y >= 0.0f && x < g.w && y < g.h))
        return none;
    if (y < g.S)
        return scene;

    for (int t = 0; t < 4; ++t)
    {
        // The area that takes a click is 2 units larger than the tab on every side, which leaves 2
        // of the 6 units between tabs dead.
        const float left = 10.0f + static_cast<float> (t) * (g.Tw + 6.0f) - 2.0f;
        if (x >= left && x < left + std::max (0.0f, g.Tw + 4.0f) && y >= g.S + 2.0f && y < g.S + 15.0f)
        {
            index = t;
            return pageTab;
        }
    }

    index = 16 * page + g.column (x);
    const auto nearHandle = [&] (int lane)
    {
        // The handle is placed relative to the shown page, as in paintBrackets: a length of 20
        // lies at column 4 on page 1 and right of the lanes on page 0.
        const float handle = g.columnX (display.lengths[(size_t) lane] - 16 * page);
        return std::abs (x - handle) < kHandleReach;
    };

    // Tested before the left margin is ruled out, so a press beside the cut lane still counts and
    // column sends it to the first or last step.
    if (y >= g.L && y < g.L + g.C)
        return nearHandle (0) ? edgeLength : cutLane;
    if (x < 10.0f)
        return none;
    const float right = 10.0f + std::max (g.U, 0.0f);
    if (y >= g.B && y < g.B + 10.0f && x < right)
        return nearHandle (1) ? biteLength : biteLane;
    if (y >= g.P && y < g.P + 13.0f && x < right)
        return nearHandle (2) ? shapeLength : shapeLane;
    // The band starts 4 units inside the SHAPE row, but the test above has already taken those
    // points. Changing the order of the two would cut into SHAPE.
    if (y >= g.K - 4.0f && y < g.K + 14.0f && x < right)
        return nearHandle (3) ? strikesLength : strikesLane;
    return none;
}

juce::Rectangle<float> WheelView::resRow() const
{
    const auto g = geometry();
    return { 10.0f, g.B, std::max (g.U, 0.0f), 10.0f };
}

juce::Rectangle<float> WheelView::ratchetRow() const
{
    const auto g = geometry();
    return { 10.0f, g.K, std::max (g.U, 0.0f), 10.0f };
}

//==============================================================================
void WheelView::openStep (const juce::String& label)
{
    step.name (label);
}

// The single way by which lane edits reach a parameter. It takes a plain value, tells the undo
// step before anything changes, and converts to 0..1 because that is what setValueNotifyingHost
// expects.
void WheelView::set (int index, float value)
{
    if (index < 0 || index >= kNumParams)
        return;
    auto* p = proc.params[(size_t) index];
    step.aboutToWrite (index, value);
    // A stroke can cross a step many times, but its gesture begins once, so the one
    // endChangeGesture in endLaneGestures matches it.
    if (! gestures.contains (index))
    {
        gestures.add (index);
        p->beginChangeGesture();
    }
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

void WheelView::endLaneGestures()
{
    // Each gesture is ended before the list is emptied and the step closed. With no gesture open
    // the loop does nothing, so a release after a plain click may call this too.
    for (const int index : gestures)
        proc.params[(size_t) index]->endChangeGesture();
    gestures.clearQuick();
    step.close();
}

//==============================================================================
void WheelView::resized()
{
    updateSceneArea();
}

// The pane's area is what the mouse handlers use to tell scene from lanes, so they refresh it
// before they test a point.
void WheelView::updateSceneArea()
{
    const auto g = geometry();
    anima.area = { 0.0f, 0.0f, g.w, g.S };
}

void WheelView::cursorFor (Zone zone)
{
    auto type = juce::MouseCursor::NormalCursor;
    switch (zone)
    {
        case pageTab:
        case shapeLane:
        case strikesLane: type = juce::MouseCursor::PointingHandCursor; break;
        case cutLane:
        case biteLane: type = juce::MouseCursor::CrosshairCursor; break;
        case edgeLength:
        case biteLength:
        case shapeLength:
        case strikesLength: type = juce::MouseCursor::LeftRightResizeCursor; break;
        case none:
        case scene:
        default: break;
    }
    setMouseCursor (type);
}

void WheelView::mouseMove (const juce::MouseEvent& e)
{
    updateSceneArea();
    const auto p = e.position;
    auto& touch = anima.touch;

    // Over the scene hoverZone is set to none, so no lane hint or highlight stays behind while the
    // pane's own zones take over the hover and the cursor.
    if (anima.area.contains (p))
    {
        if (hoverZone != none)
        {
            hoverZone = none;
            hoverPoint = -1;
        }
        auto* zone = touch.zoneAt (p);
        setMouseCursor (zone != nullptr ? static_cast<juce::MouseCursor::StandardCursorType> (zone->cursor)
                                        : juce::MouseCursor::NormalCursor);
        if (zone != touch.hovered)
        {
            touch.hovered = zone;
            repaint();
        }
        return;
    }

    if (touch.active == nullptr && touch.hovered != nullptr)
    {
        touch.hovered = nullptr;
        repaint();
    }
    int index = -1;
    const auto zone = zoneAt (p, index);
    // Zone and index are compared together, since moving between two steps of one lane has to move
    // the highlight as well.
    if (zone != hoverZone || index != hoverPoint)
    {
        hoverZone = zone;
        hoverPoint = index;
        repaint();
    }
    cursorFor (zone);
}

void WheelView::mouseExit (const juce::MouseEvent&)
{
    auto& touch = anima.touch;
    if (touch.active == nullptr && touch.hovered != nullptr)
    {
        touch.hovered = nullptr;
        repaint();
    }
    // During a lane drag the pointer may leave the component, yet mouseDrag and dragLength still
    // read hoverZone to know what is being dragged. Clearing it here would break the drag off.
    if (! laneDrag && hoverZone != none)
    {
        hoverZone = none;
        hoverPoint = -1;
        repaint();
    }
}

void WheelView::mouseDown (const juce::MouseEvent& e)
{
    updateSceneArea();
    if (anima.area.contains (e.position))
        pressScene (e);
    else
        pressLanes (e);
}

void WheelView::pressScene (const juce::MouseEvent& e)
{
    auto& touch = anima.touch;
    const auto p = e.position;
    // Cleared first, so that dragging on from an empty spot of the scene cannot be taken for a
    // lane drag.
    laneDrag = false;
    anima.label.clear();
    auto* zone = touch.zoneAt (p);

    if (e.mods.isPopupMenu())
    {
        // A right click offers the zone's parameter for axis 1 and returns before active is set,
        // so it starts no gesture.
        if (zone != nullptr && zone->param && touch.onPopup)
            touch.onPopup (zone->param (1), e);
        return;
    }

    touch.active = zone;
    touch.hovered = zone;
    touch.moved = false;
    // A fresh drag has axis 0, meaning undecided; mouseDrag picks the axis once the pointer has
    // moved far enough.
    touch.drag = {};
    touch.drag.start = p;
    if (zone == nullptr)
        return;
    if (zone->onDown)
        zone->onDown (p);
    repaint();
}

void WheelView::pressLanes (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        return;

    int index = -1;
    const auto zone = zoneAt (e.position, index);
    // The pressed zone is kept for the whole drag, so a stroke that slips into the next lane goes
    // on writing the one it began in.
    hoverZone = zone;
    hoverPoint = index;
    laneDrag = zone != none;
    // -1 tells drawStroke that there is no earlier point to draw a line from.
    lastStep = -1;
    // Settled at the press: pressing or releasing Alt in mid-stroke does not switch lanes.
    secondLane = zone == biteLane || e.mods.isAltDown();

    switch (zone)
    {
        case pageTab:
            page = juce::jlimit (0, 3, index);
            // Choosing a page holds it: advance moves the page only while follow is set, and a
            // double-click on a tab sets it again.
            follow = false;
            hoverPoint = -1;
            laneDrag = false;
            break;

        case cutLane:
        case biteLane:
            openStep (secondLane ? "STEPS  BITE" : "STEPS  EDGE");
            drawStroke (e.position); // a click alone writes the step under the mouse
            break;

        case shapeLane:
            // The menu answers later and on its own, so the press must not count as a lane drag in
            // the meantime.
            laneDrag = false;
            if (index >= 0)
                showShapeMenu (index);
            break;

        case strikesLane:
        {
            laneDrag = false;
            const int v = wholePart (proc.rawValues[(size_t) (kStrikesBase + index)]->load(), 1, 4);
            // A click counts 1, 2, 3, 4 and back to 1; with Shift it goes the other way. From 1
            // the forward rule gives 2 and the Shift rule gives 3 % 4 + 1, which is 4.
            const int count = e.mods.isShiftDown() ? ((v + 2) % 4) + 1 : (v % 4) + 1;
            openStep ("STRIKES " + juce::String (index + 1) + "  " + juce::String (count));
            set (kStrikesBase + index, static_cast<float> (count));
            // Closed within the press, so each click is an undo step of its own.
            endLaneGestures();
            break;
        }

        case edgeLength:
        case biteLength:
        case shapeLength:
        case strikesLength:
            openStep ("LANE LENGTH");
            break;

        case none:
        case scene:
        default: break;
    }
    repaint();
}

void WheelView::mouseDrag (const juce::MouseEvent& e)
{
    auto& touch = anima.touch;
    // While a zone of the scene is held, all movement belongs to it, even with the pointer over
    // the lanes.
    if (auto* zone = touch.active)
    {
        if (e.mods.isPopupMenu())
            return;

        auto& drag = touch.drag;
        const float f = e.mods.isShiftDown() ? touch.fine : 1.0f;
        // Measured from the press and not from the last event, so f scales the whole way: pressing
        // Shift in mid-drag rescales the distance already covered.
        const juce::Point<float> d (std::round (e.position.x - drag.start.x) * f, std::round (e.position.y - drag.start.y) * f);

        if (drag.axis == 0)
        {
            const float r = std::hypot (d.x, d.y);
            if (zone->axisLock)
            {
                if (r < 5.0f)
                    return;
                // A sideways drag must beat the vertical part by 1.4 to get axis 2. A move of 7 by
                // 4 does, since 1.4 * 4 is 5.6; a move of 5 by 4 does not and becomes axis 1. The
                // choice holds until the release.
                drag.axis = std::abs (d.x) > 1.4f * std::abs (d.y) ? 2 : 1;
            }
            else
            {
                if (r < 2.0f)
                    return;
                drag.axis = 1;
            }
        }

        // The name is given once, and only after the axis is settled, because the label depends on
        // it.
        if (! touch.moved)
        {
            touch.moved = true;
            if (touch.onName && zone->label)
                touch.onName (zone->label (drag.axis));
        }

        drag.delta = d;
        drag.current = drag.start + d;
        drag.fromWheel = false;
        if (zone->onDrag)
            zone->onDrag (drag, touch);
        repaint();
        return;
    }

    // Tabs, shapes and strikes have cleared laneDrag at the press, so moving on from them changes
    // nothing.
    if (! laneDrag || e.mods.isPopupMenu())
        return;

    switch (hoverZone)
    {
        case cutLane:
        case biteLane: drawStroke (e.position); break;
        case edgeLength:
        case biteLength:
        case shapeLength:
        case strikesLength: dragLength (e.position); break;
        case none:
        case scene:
        case pageTab:
        case shapeLane:
        case strikesLane:
        default: break;
    }
    repaint();
}

// Writes the step under the pointer and those skipped since the last event. Fast movement skips
// columns, and without the filling the drawn curve would have holes.
void WheelView::drawStroke (juce::Point<float> p)
{
    const auto g = geometry();
    const int at = 16 * page + g.column (p.x);
    // The height is read against the lane that was pressed, while the target goes by secondLane:
    // with Alt in the cut lane, the tall row sets BITE.
    const auto row = hoverZone == biteLane ? resRow() : g.cutRow();
    // The top of the row is 1 and the bottom 0. A row without height gives infinity or NaN, which
    // the next line turns into 0.
    float v = (row.getBottom() - p.y) / row.getHeight();
    v = std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : 0.0f;

    const int base = secondLane ? kBiteBase : kEdgeBase;
    const int from = lastStep == -1 ? at : lastStep;
    // The line starts from the value stored at the last step, so the first pass of the loop writes
    // that step back unchanged.
    const float fromV = lastStep == -1 ? v : proc.rawValues[(size_t) (base + from)]->load();

    if (from == at)
    {
        set (base + at, v);
    }
    else
    {
        // Every step between the last event and this one, on a straight line.
        for (int s = std::min (from, at); s <= std::max (from, at); ++s)
        {
            // From step 3 at 0.2 to step 7 at 1.0, step 5 has t = 0.5 and gets 0.6. A stroke to
            // the left works too, as both differences are then negative. The branch above has
            // ruled out a division by zero.
            const float t = static_cast<float> (s - from) / static_cast<float> (at - from);
            set (base + s, std::clamp (fromV + t * (v - fromV), 0.0f, 1.0f));
        }
    }

    lastStep = at;
    hoverPoint = at;
    status = juce::String (secondLane ? "BITE " : "EDGE ") + juce::String (at + 1) + "  "
           + juce::String (std::lround (100.0f * v)) + "%";
}

void WheelView::dragLength (juce::Point<float> p)
{
    const auto g = geometry();
    // Relies on the four length zones following each other in lane order.
    const int lane = static_cast<int> (hoverZone) - static_cast<int> (edgeLength);
    // Rounds to the nearest column border, not to the column under the pointer. With D at 20, an x
    // of 95 gives 4, which is a length of 20 on page 1. Dragging left past the lanes gives
    // negative columns and so reaches lengths of the page before.
    const float columns = g.D > 0.0f ? std::round ((p.x - 10.0f) / g.D) : 0.0f;
    const float n = std::clamp ((std::isfinite (columns) ? columns : 0.0f) + 16.0f * static_cast<float> (page), 1.0f, 64.0f);
    set (laneLength (static_cast<Lane> (lane)), n);
    status = juce::String (kLaneWords[lane]) + " LENGTH  " + juce::String (static_cast<int> (n));
}

void WheelView::mouseUp (const juce::MouseEvent& e)
{
    auto& touch = anima.touch;
    int index = -1;

    if (touch.active != nullptr)
    {
        // Finished while active still names the held zone; the hover is then looked up afresh at
        // the release point.
        anima.finishGesture();
        touch.moved = false;
        touch.active = nullptr;
        touch.hovered = touch.zoneAt (e.position);
        anima.label.clear();
        repaint();
        return;
    }

    endLaneGestures();
    laneDrag = false;
    status.clear();
    // The zone kept for the drag is no longer needed, so the hover catches up with where the
    // pointer really is.
    hoverZone = zoneAt (e.position, index);
    hoverPoint = index;
    repaint();
}

void WheelView::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The right button belongs to MIDI learn.
    if (e.mods.isPopupMenu())
        return;

    int index = -1;
    const auto zone = zoneAt (e.position, index);
    if (zone == pageTab)
    {
        // JUCE calls this after the second release, so it has the last word over the hold that
        // both presses set in pressLanes.
        follow = true;
        repaint();
    }
    else if (zone == scene)
    {
        auto& touch = anima.touch;
        if (touch.onDoubleClick && touch.zoneAt (e.position) != nullptr)
            touch.onDoubleClick();
    }
}

void WheelView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A wheel step is a gesture of its own: not in the middle of another.
    if (laneDrag || anima.touch.active != nullptr)
        return;

    updateSceneArea();
    const auto p = e.position;
    if (anima.area.contains (p))
    {
        wheelScene (p, e, wheel.deltaY);
        return;
    }

    int index = -1;
    const auto zone = zoneAt (p, index);
    // Only EDGE and BITE answer to the wheel. Shapes, strikes and the length handles are left
    // alone.
    if ((zone != cutLane && zone != biteLane) || index < 0)
        return;

    const bool bite = zone == biteLane || e.mods.isAltDown();
    const int row = (bite ? kBiteBase : kEdgeBase) + index;
    openStep ((bite ? "BITE " : "EDGE ") + juce::String (index + 1));
    const float g = e.mods.isShiftDown() ? 0.25f : 1.0f;
    // A wheel movement of 0.2 changes the value by 0.05, or by 0.0125 with Shift.
    const float v = proc.rawValues[(size_t) row]->load() + wheel.deltaY * g * 0.25f;
    set (row, std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : 0.0f);
    endLaneGestures();
    repaint();
}

// Plays a wheel step as a complete small drag, with press, name, move and finish in that order, so
// the zones need no separate wheel code. fromWheel lets a zone tell the two apart.
void WheelView::wheelScene (juce::Point<float> p, const juce::MouseEvent& e, float deltaY)
{
    auto& touch = anima.touch;
    auto* zone = touch.zoneAt (p);
    if (zone == nullptr || ! zone->onDrag)
    {
        anima.label.clear();
        return;
    }

    anima::Drag d;
    d.start = p;
    d.current = p;
    // The sign is turned because y grows downwards: wheel up has to act like dragging up.
    d.delta = { 0.0f, -deltaY * touch.wheelStep * (e.mods.isShiftDown() ? touch.fine : 1.0f) };
    d.axis = 1;
    d.fromWheel = true;

    if (zone->onDown)
        zone->onDown (p);
    if (touch.onName && zone->label)
        touch.onName (zone->label (1));
    zone->onDrag (d, touch);

    anima.finishGesture();
    touch.moved = false;
    anima.label.clear();
    repaint();
}

//==============================================================================
juce::StringArray WheelView::shapeNames (bool glass)
{
    // The position in the list is the value of the SHAPE parameter. The vowels are 5 to 9 on both
    // faces, which the painting relies on.
    return glass ? juce::StringArray { "LP", "BP", "HP", "NOTCH", "PEAK", "A", "E", "I", "O", "U" }
                 : juce::StringArray { "HONE", "POINT", "BLADE", "STROP", "NICK", "A", "E", "I", "O", "U" };
}

// Item ids are the value plus 1, as JUCE keeps 0 for a dismissed menu. The submenu for all steps
// uses the value plus 101, so applyShapeMenu can tell the two apart by range.
juce::PopupMenu WheelView::makeShapeMenu (int at, int current, bool glass)
{
    const auto names = shapeNames (glass);
    juce::PopupMenu menu;
    menu.addSectionHeader ((glass ? "SHARD " : "STEP ") + juce::String (at + 1));
    for (int s = 0; s < 5; ++s)
        menu.addItem (s + 1, names[s], true, s == current);
    menu.addSeparator();
    for (int s = 5; s < 10; ++s)
        menu.addItem (s + 1, names[s], true, s == current);
    menu.addSeparator();
    juce::PopupMenu every;
    for (int s = 0; s < 10; ++s)
        every.addItem (101 + s, names[s]);
    menu.addSubMenu ("EVERY STEP", every);
    return menu;
}

void WheelView::showShapeMenu (int at)
{
    if (at < 0 || at > 63)
        return;
    const bool glass = glassFace();
    const auto names = shapeNames (glass);
    const int current = wholePart (proc.rawValues[(size_t) (kShapeBase + at)]->load(), 0, 9);
    // The choice may arrive after the view is gone, and the weak reference then makes it do
    // nothing. names is captured by value, so the undo label uses the words the menu showed even
    // if the face has changed since.
    juce::WeakReference<WheelView> self (this);
    presentMenu (makeShapeMenu (at, current, glass), [self, at, names] (int result)
    {
        if (auto* view = self.get())
            view->applyShapeMenu (at, result, names);
    });
}

void WheelView::applyShapeMenu (int at, int result, const juce::StringArray& names)
{
    if (at < 0 || at > 63 || names.size() < 10)
        return;

    if (result >= 1 && result <= 10)
    {
        openStep ("SHAPE " + juce::String (at + 1) + "  " + names[result - 1]);
        // An id of 7 writes the value 6, the vowel E.
        set (kShapeBase + at, static_cast<float> (result - 1));
    }
    else if (result >= 101 && result <= 110)
    {
        // All 64, also those past the SHAPE length.
        openStep ("EVERY STEP  " + names[result - 101]);
        // All 64 writes fall into the one step opened above, so a single undo brings every shape
        // back.
        for (int i = kShapeBase; i < kShapeBase + 64; ++i)
            set (i, static_cast<float> (result - 101));
    }
    else
    {
        // A dismissed menu ends here, before an undo step has been opened.
        return;
    }
    endLaneGestures();
    repaint();
}

//==============================================================================
void WheelView::advance (const EngineView& copy)
{
    const juce::uint32 now = millis();
    // The first tick has no predecessor and counts as 33 ms. After a long pause the cap of 0.2 s
    // limits the pulse's fall to 0.8. The unsigned subtraction stays right when the counter wraps.
    const float dt = lastTickMs == 0 ? 0.033f : std::min (0.2f, static_cast<float> (now - lastTickMs) / 1000.0f);
    lastTickMs = now;

    if (copy.stepCounter != lastStepCount && ! copy.skipped && copy.freeze < 0.5f)
        pulse = 1.0f;
    // Stored even when the step gave no pulse, so a skipped or frozen step does not flash late.
    lastStepCount = copy.stepCounter;
    display = copy;
    // The pulse fades by 4 per second, from 1 to 0 in a quarter of a second, but never below the
    // engine's kick.
    pulse = std::max (pulse - 4.0f * dt, copy.kick);

    if (follow && copy.running)
        page = std::clamp (copy.steps[0] / 16, 0, 3);

    // Mouse handlers ask for their own repaints; this covers what moves without them. Only the
    // lanes are marked, and paint then skips nothing but what lies outside the clip.
    if (auto shown = lanesNow(); shown != lanesShown)
    {
        lanesShown = shown;
        repaint (lanesArea());
    }
}

// Whatever the lanes draw that can change without a mouse event must be compared here and filled
// in by lanesNow, or its change would not reach the screen.
bool WheelView::LanesShown::operator== (const LanesShown& o) const noexcept
{
    // Bit for bit, so a value that is not a number does not repaint every tick.
    return std::memcmp (heard.data(), o.heard.data(), sizeof (heard)) == 0 && steps == o.steps && lengths == o.lengths
        && fineStep == o.fineStep && page == o.page && std::memcmp (&pulse, &o.pulse, sizeof (pulse)) == 0
        && running == o.running && fine == o.fine && glass == o.glass && follow == o.follow;
}

WheelView::LanesShown WheelView::lanesNow() const
{
    LanesShown s;
    const auto now = millis();
    for (int lane = 0; lane < 4; ++lane)
        for (int i = 0; i < 64; ++i)
            s.heard[(size_t) (64 * lane + i)] = soundingValue (proc, kLaneBase[(size_t) lane] + i, now);
    // The four lanes take the slots 0 to 255, and VOICE goes into the last one.
    s.heard.back() = soundingValue (proc, param::voiceOn, now);
    s.steps = display.steps;
    s.lengths = display.lengths;
    s.fineStep = display.fineSteps[0];
    s.page = page;
    s.pulse = pulse;
    s.running = display.running;
    s.fine = display.fine.active;
    s.glass = glassFace();
    s.follow = follow;
    return s;
}

juce::Rectangle<int> WheelView::sceneArea() const
{
    return juce::Rectangle<float> (0.0f, 0.0f, static_cast<float> (getWidth()), geometry().S).getSmallestIntegerContainer();
}

juce::Rectangle<int> WheelView::opaqueArea() const
{
    // Four units clear the frame's rounded corners; two more keep a pixel
    // that the scene's blit rounds away out of it.
    const int rows = static_cast<int> (std::floor (geometry().S));
    // At a width of 340 and a scene of 168 rows this is 328 by 156, starting at 6, 6.
    const auto inner = juce::Rectangle<int> (0, 0, getWidth(), rows).reduced (6);
    return inner.isEmpty() ? juce::Rectangle<int>() : inner;
}

juce::Rectangle<int> WheelView::lanesArea() const
{
    const int top = static_cast<int> (std::floor (geometry().S));
    return { 0, top, getWidth(), std::max (getHeight() - top, 0) };
}

//==============================================================================
juce::String readoutLine (const ZelvoMordavelProcessor& processor, juce::uint32 nowMs)
{
    const auto heardOf = [&] (int index) { return soundingValue (processor, index, nowMs); };
    const auto choiceText = [] (const juce::StringArray& texts, float v)
    {
        // The cast needs this test: a NaN, a negative value or one past the list gives an empty
        // text. A value of 1.9 picks entry 1.
        if (! std::isfinite (v) || v < 0.0f || v >= static_cast<float> (texts.size()))
            return juce::String();
        return texts[static_cast<int> (v)];
    };

    const float edge = heardOf (param::edge);
    // 2500 reads 2.5 kHz and 640.4 reads 640 Hz. A NaN fails the comparison and ends as 0 Hz.
    const juce::String edgeText = edge >= 1000.0f ? juce::String (edge / 1000.0f, 1) + " kHz"
                                                  : juce::String (std::isfinite (edge) ? std::lround (edge) : 0L) + " Hz";
    const auto rate = choiceText (getParamSpec (param::rate).choices, heardOf (param::rate));
    const auto direction = choiceText (getParamSpec (param::direction).choices, heardOf (param::direction));
    const float bite = heardOf (param::bite);
    const float stone = heardOf (param::stone);
    // The engine comes from the raw value, unlike the others, which are read as they sound.
    const bool glass = processor.rawValues[(size_t) param::engine]->load() >= 0.5f;

    // BITE is shown as a boost of up to 18 dB, so 0.5 reads +9.0 dB. On the other face the same
    // parameter is a percentage and STONE gets words of its own.
    if (! glass)
        return rate + "   " + direction + "   EDGE " + edgeText + "   BITE +"
             + juce::String ((std::isfinite (bite) ? std::clamp (bite, 0.0f, 1.0f) : 0.0f) * 18.0f, 1) + " dB   "
             + choiceText (getParamSpec (param::stone).choices, stone);

    return rate + "   " + direction + "   " + edgeText + "   RES " + juce::String (std::isfinite (bite) ? std::lround (100.0f * bite) : 0L)
         + "%   " + choiceText ({ "12 dB", "24 dB", "SCREAM" }, stone);
}

std::function<juce::String()> makeReadout (const ZelvoMordavelProcessor& processor)
{
    // The processor is held by reference, so it must outlive the returned function.
    return [&processor] { return readoutLine (processor, juce::Time::getMillisecondCounter()); };
}

} // namespace zelvo::mordavel::ui
