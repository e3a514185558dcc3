/*
 * Runs an X/Y pad with four target slots, buttons and menus, and draws it over an Engine that
 * holds the settings. Setting changes go to the engine, and refresh reads them back into the
 * controls; a timer does the same when the engine's change count moves, so changes made elsewhere
 * show too. Mouse input writes the pad parameters while engine.padGesture marks an open gesture,
 * which letGo closes. Target, shape, rate and template choices run between openStep and closeStep,
 * which give them a labelled undo step. Menu and dialog answers may come after the panel is gone,
 * so they go through a SafePointer.
 */
#include "PadPanel.h"

#include "Capitals.h"
#include "HistoryNames.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zelvo::pad
{
namespace
{
    using juce::uint8;

    constexpr int kTimerMs = 33;
    constexpr float kTrailFade = 0.04f; // gone in 25 ticks, about 0.8 s

    /** c with its alpha replaced by a fraction (rounded, limited to 0..255; NaN gives 0). */
    juce::Colour alpha (juce::Colour c, float a) noexcept
    {
        // The finite test comes before the limit because NaN fails the comparisons in jlimit and
        // would reach the integer rounding. Infinity also ends at 0 here, not at 1.
        const float v = std::isfinite (a) ? juce::jlimit (0.0f, 1.0f, a) : 0.0f;
        return c.withAlpha ((uint8) juce::roundToInt (v * 255.0f));
    }

    // Builds the engine's setting names from a prefix and a slot number, so key ("d", 2) is "d2".
    // The prefixes used here are t for axis targets, c for corner targets and d for a corner's
    // direction.
    juce::String key (const char* prefix, int k)
    {
        return juce::String (prefix) + juce::String (k);
    }

    // Indexed by corner, in the same order as kCornerPlaces, the result of cornerWeights and the
    // corner points in paintPad. A new order has to be made in all four, or letters, weights and
    // lines no longer belong together.
    const char* const kCornerLetters[4] { "W", "X", "Y", "Z" };

    /** Where each corner sits: W top left, X top right, Y bottom left, Z bottom right. */
    const juce::Justification kCornerPlaces[4] { juce::Justification::topLeft, juce::Justification::topRight,
                                                 juce::Justification::bottomLeft, juce::Justification::bottomRight };

    // The 8 pixel margin leaves room for the dot, whose radius is 6, at the edge of the pad.
    // pointAt and paintPad both start from this rectangle, which keeps the drawn dot under the
    // mouse.
    juce::Rectangle<float> innerOf (juce::Rectangle<int> pad)
    {
        return pad.toFloat().reduced (8.0f);
    }

    /** A pad point (0..1, Y upwards) on the surface. */
    juce::Point<float> surfacePoint (juce::Rectangle<float> inner, float x, float y) noexcept
    {
        // Screen coordinates grow downwards, so y is taken off the bottom edge: y = 1 lands on the
        // top edge.
        return { inner.getX() + x * inner.getWidth(), inner.getBottom() - y * inner.getHeight() };
    }

    /** Corner weights of the pad point: W (top left), X (top right), Y (bottom left), Z (bottom right). */
    std::array<float, 4> cornerWeights (float x, float y) noexcept
    {
        // For x and y in 0..1 the weights add up to 1. With x = 0.25 and y = 0.75 they are W
        // 0.5625, X and Y 0.1875 each, and Z 0.0625; in the middle all four are 0.25.
        return { (1.0f - x) * y, x * y, (1.0f - x) * (1.0f - y), x * (1.0f - y) };
    }

    // Strokes a faint track over the whole sweep, then the value's share of it on top. Angles are
    // radians clockwise from the top, and a negative sweep runs anticlockwise. At value 0 the
    // track stands alone.
    void drawDial (juce::Graphics& g, const Style& style, juce::Point<float> centre, float value, float start, float sweep,
                   const char* letter, juce::Rectangle<float> letterBox)
    {
        constexpr float radius = 16.0f;
        juce::Path track;
        track.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, start, start + sweep, true);
        g.setColour (style.text.withAlpha ((uint8) 0x4c));
        g.strokePath (track, juce::PathStrokeType (2.5f));

        const float v = limit01 (value);
        if (v > 0.0f)
        {
            juce::Path arc;
            arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, start, start + v * sweep, true);
            g.setColour (style.text);
            g.strokePath (arc, juce::PathStrokeType (3.5f));
        }

        g.setColour (style.text);
        g.drawText (letter, letterBox, juce::Justification::centred, false);
    }
} // namespace

juce::Font Style::makeFont (float height) const
{
    // Without a font callback in the style, the panel falls back to JUCE's default font at that
    // height.
    return font ? font (height) : juce::Font (height);
}

//==============================================================================
Panel::Panel (Engine& engineToUse, Style styleToUse, Learn learnToUse, Say sayToUse)
    : engine (engineToUse), style (std::move (styleToUse)), learn (std::move (learnToUse)), say (std::move (sayToUse))
{
    for (int i = 0; i < 4; ++i)
    {
        auto& slot = slots[(size_t) i];
        addAndMakeVisible (slot);
        // i is captured by value because the click comes long after this loop has ended.
        slot.onClick = [this, i] { showTargetMenu (i); };

        auto& sign = signs[(size_t) i];
        // Added hidden: the signs belong to the corner mode, and refresh shows or hides them with
        // it.
        addChildComponent (sign);
        sign.setTooltip ("+ pulls this corner's control up as the dot comes near, - pulls it down");
        sign.onClick = [this, i] {
            // Read before anything is written, so that the click stores the opposite of the
            // direction it found.
            const bool down = engine.cornerDown (i);
            engine.dropTouch();
            engine.set (key ("d", i), ! down);
            clearTemplate();
            refresh();
        };
    }

    onButton.setTooltip ("The pad ON / OFF (OFF: moving it changes nothing; every setting stays)");
    onButton.onClick = [this] {
        // The touch is dropped before a setting changes that decides what the pad moves. ON / OFF,
        // the mode, the corner signs and the targets follow this order; HOLD, shape and rate do
        // without it.
        engine.dropTouch();
        engine.set ("on", ! engine.isOn());
        refresh();
    };
    modeButton.setTooltip ("AXES: X, Y, Z and W each move one control.  CORNERS: W X Y Z are four corners; the dot blends them");
    modeButton.onClick = [this] {
        engine.dropTouch();
        engine.set ("corners", ! engine.isCorners());
        refresh();
    };
    holdButton.setTooltip ("HOLD off: let go and the controls spring back.  On: they stay where you leave them");
    holdButton.onClick = [this] {
        engine.set ("hold", ! engine.isHold());
        refresh();
    };
    resetButton.setTooltip ("RESET: the dot back to the middle, Z and W to 0, DRIVE off (the targets stay; UNDO takes it back)");
    resetButton.onClick = [this] {
        pressReset();
        refresh();
    };
    templatesButton.setTooltip ("TEMPLATES: ready-made pad setups, and yours (SAVE THIS PAD AS A TEMPLATE)");
    templatesButton.onClick = [this] { showTemplates(); };
    randomButton.setTooltip ("RANDOM: four new targets for the pad (UNDO takes them back)");
    randomButton.onClick = [this] {
        pressRandom();
        refresh();
    };
    closeButton.setTooltip ("Close the pad (ESC). It keeps working: MIDI and the DAW still move it");
    closeButton.onClick = [this] {
        // The panel does not hide or delete itself; closing is left to whoever set onClose.
        if (onClose)
            onClose();
    };
    driveButton.setTooltip ("DRIVE: the dot moves by itself in a shape, in time with the song. Touch the pad: your hand "
                            "takes over; let go and the drive carries on from there");
    driveButton.onClick = [this] {
        engine.setDrive (! engine.isDriveOn());
        refresh();
    };
    shapeButton.setTooltip ("The shape the dot draws: CIRCLE, FIGURE 8, SWEEP, BOUNCE, SQUARE (corner to corner), DRIFT (wanders)");
    shapeButton.onClick = [this] {
        showChoice (shapeButton, "DRIVE SHAPE", 6, engine.driveShape(), [] (int k) { return juce::String (driveShapeName (k)); },
                    [this] (int k) {
                        // The step is opened before the setting changes, otherwise the change
                        // would join the undo step before it. k is the zero-based choice, already
                        // checked by showChoice.
                        openStep ("PAD  DRIVE SHAPE  " + juce::String (driveShapeName (k)));
                        engine.set ("shape", k);
                        closeStep();
                        refresh();
                    });
    };
    rateButton.setTooltip ("How long one turn of the shape takes, in time with the tempo: 1/4 note .. 8 bars");
    rateButton.onClick = [this] {
        showChoice (rateButton, "ONE TURN TAKES", 6, engine.driveRate(), [] (int k) { return juce::String (driveRateName (k)); },
                    [this] (int k) {
                        openStep ("PAD  ONE TURN TAKES  " + juce::String (driveRateName (k)));
                        engine.set ("rate", k);
                        closeStep();
                        refresh();
                    });
    };
    sizeSlider.setTooltip ("DRIVE SIZE: how far the shape reaches from where the dot was");
    sizeSlider.setRange (0.1, 1.0, 0.0);
    sizeSlider.onValueChange = [this] {
        engine.set ("size", (double) juce::jlimit (0.1f, 1.0f, (float) sizeSlider.getValue()));
        // A repaint is enough: the slider already shows its new value, while the SIZE caption and
        // the drive path are painted from the engine's size.
        repaint();
    };

    for (auto* c : { &onButton, &modeButton, &holdButton, &resetButton, &templatesButton, &closeButton, &driveButton,
                     &shapeButton, &rateButton })
        addAndMakeVisible (c);
    addAndMakeVisible (sizeSlider);
    addChildComponent (randomButton);
    // Follows the same flag that pressRandom checks and that makes resized share a row between
    // TEMPLATES and RANDOM.
    randomButton.setVisible (engine.setup.extraButtons);

    setWantsKeyboardFocus (true);
    // Fills in texts and toggle states before the first tick of the timer.
    refresh();
    startTimer (kTimerMs);
}

Panel::~Panel()
{
    stopTimer();
    // Closed in the middle of a drag: the drag's gestures and touch end here,
    // as the release would have ended them.
    letGo();
}

//==============================================================================
float Panel::padValue (int axis) const
{
    // An axis may have no parameter. It then reads as 0 and setPad ignores writes to it, so
    // callers need no null check of their own.
    const auto* p = engine.padParams[(size_t) axis];
    return p != nullptr ? p->getValue() : 0.0f;
}

void Panel::setPad (int axis, float value)
{
    // Takes the normalised value, 0..1. The callers pass constants in that range or put the value
    // through limit01 first.
    if (auto* p = engine.padParams[(size_t) axis])
        p->setValueNotifyingHost (value);
}

void Panel::tell (const juce::String& text) const
{
    if (say)
        say (text);
}

void Panel::show (const juce::PopupMenu& menu, juce::Component& anchor, std::function<void (int)> done)
{
    const auto options = juce::PopupMenu::Options().withTargetComponent (&anchor);
    // showMenu, when set, takes the place of the JUCE menu and gets the same options and callback.
    // The JUCE menu returns at once and calls done later, with the chosen item's id or 0 when it
    // was dismissed. The menu is copied because showMenuAsync is not const.
    if (showMenu)
        showMenu (menu, options, std::move (done));
    else
        juce::PopupMenu (menu).showMenuAsync (options, std::move (done));
}

// Starts a labelled undo transaction for the changes that follow; closeStep ends it. Without an
// undo manager both do nothing, so callers need not ask whether there is one.
void Panel::openStep (const juce::String& label)
{
    auto* undo = engine.apvts.undoManager;
    if (undo == nullptr)
        return;

    // Used when the setup names no lock, so that one ScopedLock line serves both cases. Being
    // local, it is free whenever it is taken and shuts nobody out.
    juce::CriticalSection own;
    const juce::ScopedLock lock (engine.setup.stateLock != nullptr ? *engine.setup.stateLock : own);
    // The state files parameter changes on its own timer; those pending now
    // belong to the step before.
    [[maybe_unused]] const auto flushed = engine.apvts.copyState();
    // JUCE creates the transaction with the first action performed after this call, so a step in
    // which nothing changes leaves no entry in the history.
    undo->beginNewTransaction (zelvo::mordavel::ui::HistoryNames::name (label));
}

// Begins a transaction without a label, so that actions performed later do not join the step just
// made.
void Panel::closeStep()
{
    auto* undo = engine.apvts.undoManager;
    if (undo == nullptr)
        return;

    juce::CriticalSection own;
    const juce::ScopedLock lock (engine.setup.stateLock != nullptr ? *engine.setup.stateLock : own);
    undo->beginNewTransaction();
}

juce::String Panel::targetName (int index) const
{
    const auto& targets = engine.setup.targets;
    // Gives "-" for an empty slot (-1), an index past the end or a null entry, which lets menus
    // and labels pass an index unchecked.
    if (index < 0 || index >= (int) targets.size() || targets[(size_t) index] == nullptr)
        return "-";
    return zelvo::capitals::upper (targets[(size_t) index]->getName (40));
}

juce::String Panel::slotLetter (int slot) const
{
    // The same slot has a different letter in the two modes: slot 0 is corner W with CORNERS, but
    // the left / right axis with AXES.
    return engine.isCorners() ? kCornerLetters[juce::jlimit (0, 3, slot)] : axisLetter (slot);
}

// Called after a change to a target or a corner's direction, when the pad no longer matches the
// template it was named after. RESET, HOLD and the drive settings keep the name.
void Panel::clearTemplate()
{
    engine.set ("template", juce::String());
}

//==============================================================================
void Panel::refresh()
{
    // Copies the engine's state into the controls. The toggles and the slider are set with
    // dontSendNotification; for the slider, a notification would run onValueChange and write the
    // size straight back to the engine.
    const bool corners = engine.isCorners();

    for (int i = 0; i < 4; ++i)
    {
        const auto letter = slotLetter (i);
        auto& slot = slots[(size_t) i];
        slot.setButtonText (letter + "   " + targetName (engine.target (i)));
        const auto tip = "What " + letter + " moves (click to choose; MIDI LEARN is in the same menu)";
        if (slot.getTooltip() != tip)
            slot.setTooltip (tip);

        auto& sign = signs[(size_t) i];
        sign.setVisible (corners);
        sign.setButtonText (engine.cornerDown (i) ? "-" : "+");
    }

    const bool on = engine.isOn();
    onButton.setButtonText (on ? "ON" : "OFF");
    onButton.setToggleState (on, juce::dontSendNotification);
    modeButton.setButtonText (corners ? "CORNERS" : "AXES");
    holdButton.setToggleState (engine.isHold(), juce::dontSendNotification);
    const bool drive = engine.isDriveOn();
    driveButton.setButtonText (drive ? "DRIVE ON" : "DRIVE");
    driveButton.setToggleState (drive, juce::dontSendNotification);
    shapeButton.setButtonText (driveShapeName (engine.driveShape()));
    rateButton.setButtonText (driveRateName (engine.driveRate()));
    sizeSlider.setValue (engine.driveSize(), juce::dontSendNotification);

    if (corners != lastCorners)
    {
        // Stored before the call because resized reads lastCorners to decide whether a slot gives
        // up 28 pixels to its sign button. refresh also runs for changes that leave the layout
        // alone, hence the comparison.
        lastCorners = corners;
        resized();
    }
    repaint();
}

void Panel::resized()
{
    // Strips are cut off this rectangle one after the other, so the order of the calls is the
    // layout. A panel 700 wide has 676 left inside the margin; less 196 on the left, 128 on the
    // right and 10 on both sides of the pad, the pad is 332 wide.
    auto r = getLocalBounds().reduced (12);

    auto header = r.removeFromTop (24);
    closeButton.setBounds (header.removeFromRight (64).reduced (0, 1));
    r.removeFromTop (6);

    auto left = r.removeFromLeft (196);
    for (int i = 0; i < 4; ++i)
    {
        auto row = left.removeFromTop (28);
        if (lastCorners)
            signs[(size_t) i].setBounds (row.removeFromRight (28).withTrimmedLeft (3).reduced (0, 2));
        slots[(size_t) i].setBounds (row.reduced (0, 2));
    }
    left.removeFromTop (8);

    auto keys = left.removeFromTop (26);
    const int quarter = keys.getWidth() / 4;
    onButton.setBounds (keys.removeFromLeft (quarter).reduced (1, 2));
    modeButton.setBounds (keys.removeFromLeft (quarter).reduced (1, 2));
    holdButton.setBounds (keys.removeFromLeft (quarter).reduced (1, 2));
    // Takes what the three quarters left over, including the pixels lost to the integer division.
    resetButton.setBounds (keys.reduced (1, 2));

    auto more = left.removeFromTop (26);
    if (engine.setup.extraButtons)
    {
        templatesButton.setBounds (more.removeFromLeft (more.getWidth() / 2).reduced (1, 2));
        randomButton.setBounds (more.reduced (1, 2));
    }
    else
    {
        templatesButton.setBounds (more.reduced (1, 2));
    }

    auto right = r.removeFromRight (128);
    driveButton.setBounds (right.removeFromTop (30));
    right.removeFromTop (6);
    shapeButton.setBounds (right.removeFromTop (24));
    right.removeFromTop (4);
    rateButton.setBounds (right.removeFromTop (24));
    // paint draws the caption into this gap, starting 16 pixels above the slider and 14 high.
    right.removeFromTop (22); // the SIZE caption
    sizeSlider.setBounds (right.removeFromTop (22));

    // What remains is the pad. The mouse handlers test against this rectangle and the timer
    // repaints around it.
    padArea = r.reduced (10, 0);
}

void Panel::timerCallback()
{
    const float x = padValue (0), y = padValue (1);
    // Compares with the last tick instead of listening to the mouse, so moves by the host, MIDI or
    // the drive leave a trail too. A dot at rest adds no points.
    if (x != lastPoint[0] || y != lastPoint[1])
    {
        lastPoint = { x, y };
        // The trail is a ring: trailHead is the slot written next, and once it has wrapped around,
        // the oldest point is overwritten.
        trail[(size_t) trailHead] = { x, y, 0.0f };
        trailHead = (trailHead + 1) % (int) trail.size();
    }

    // Runs after the new point is stored, so that one already has age 0.04 when it is first
    // painted. Ages stop at 1, where paintPad skips the point.
    for (auto& point : trail)
        point.age = juce::jmin (1.0f, point.age + kTrailFade);

    // A changed count needs the whole refresh, which repaints everything. Otherwise just the pad
    // and a 4 pixel rim are redrawn, which keeps the trail fading and the dot moving at little
    // cost.
    if (engine.changeCount != lastChangeCount)
    {
        lastChangeCount = engine.changeCount;
        refresh();
    }
    else
    {
        repaint (padArea.expanded (4).getIntersection (getLocalBounds()));
    }
}

bool Panel::keyPressed (const juce::KeyPress& k)
{
    // Takes plain Escape, and just when there is an onClose to call. Other keys return false and
    // so stay available to the parent components.
    const auto mods = k.getModifiers();
    if (k.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
        && ! mods.isAltDown() && ! mods.isCommandDown() && onClose)
    {
        onClose();
        return true;
    }
    return false;
}

void Panel::visibilityChanged()
{
    // Hidden in the middle of a drag, the panel can't count on the release reaching it, so the
    // gesture is ended here.
    if (! isVisible())
        letGo();
}

//==============================================================================
void Panel::pressReset()
{
    // The drive goes off first, since a running drive would carry the dot away from the middle
    // again. Targets, directions, mode and template name are left as they are.
    engine.setDrive (false);
    engine.dropTouch();
    setPad (0, 0.5f);
    setPad (1, 0.5f);
    setPad (2, 0.0f);
    setPad (3, 0.0f);
    engine.dropTouch();
    tell ("PAD  |  RESET  |  THE DOT IN THE MIDDLE, Z / W AT 0, DRIVE OFF");
}

void Panel::pressRandom()
{
    if (! engine.setup.extraButtons)
        return;

    const auto& targets = engine.setup.targets;
    std::vector<int> candidates;
    // Asks for at least 17 steps, which leaves out switches and short choice lists. A continuous
    // JUCE parameter reports a very large number of steps and passes.
    for (size_t i = 0; i < targets.size(); ++i)
        if (targets[i] != nullptr && targets[i]->getNumSteps() >= 17)
            candidates.push_back ((int) i);

    // The four slots get four different targets, so with fewer candidates nothing is changed and
    // no message is sent.
    if (candidates.size() < 4)
        return;

    // Fisher-Yates shuffle: place k is swapped with a random place from 0 to k, itself included.
    // The first four entries are then a random choice without repeats.
    for (int k = (int) candidates.size() - 1; k >= 1; --k)
        std::swap (candidates[(size_t) k], candidates[(size_t) random.nextInt (k + 1)]);

    engine.dropTouch();
    const bool corners = engine.isCorners();
    juce::StringArray names;
    for (int k = 0; k < 4; ++k)
    {
        const int t = candidates[(size_t) k];
        // The parameter's ID is stored, not its place in the list. The targets go to the current
        // mode's own settings, so those of the other mode stay as they were; a random direction is
        // added with corners, the mode that uses one.
        engine.set (key (corners ? "c" : "t", k), targets[(size_t) t]->paramID);
        if (corners)
            engine.set (key ("d", k), random.nextBool());
        names.add (targetName (t));
    }
    clearTemplate();
    tell ("PAD  |  RANDOM  |  " + names.joinIntoString (" / "));
}

//==============================================================================
juce::PopupMenu Panel::makeChoiceMenu (const juce::String& title, int count, int current,
                                       const std::function<juce::String (int)>& nameOf)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (title);
    // Item ids start at 1 because JUCE reports a dismissed menu as 0. showChoice takes the 1 off
    // again, so choice 0 has id 1 and comes back as 0.
    for (int k = 0; k < count; ++k)
        menu.addItem (k + 1, nameOf (k), true, k == current);
    return menu;
}

void Panel::showChoice (juce::Button& anchor, const juce::String& title, int count, int current,
                        std::function<juce::String (int)> nameOf, std::function<void (int)> chosen)
{
    juce::Component::SafePointer<Panel> self (this);
    // nameOf is used up while the menu is built and is not kept. chosen may hold a plain pointer
    // to the panel, so self is tested before it is called. The range test also drops the 0 of a
    // dismissed menu.
    show (makeChoiceMenu (title, count, current, nameOf), anchor, [self, count, chosen = std::move (chosen)] (int result) {
        if (self == nullptr || result < 1 || result > count)
            return;
        chosen (result - 1);
    });
}

// Builds the menu for one slot; applyTargetMenu decodes the result. Target i has the id i + 1, so
// learnTargetItem and noTargetItem must stay outside 1 to the number of targets.
juce::PopupMenu Panel::makeTargetMenu (int slot) const
{
    slot = juce::jlimit (0, 3, slot);
    const bool corners = engine.isCorners();
    const auto letter = slotLetter (slot);
    const int current = engine.target (slot);

    juce::PopupMenu menu;
    if (corners)
    {
        menu.addSectionHeader ("CORNER " + letter);
    }
    else
    {
        static const char* const hints[4] { " (left / right)", " (down / up)", " (scroll, Alt-drag)", " (Shift+scroll, Shift-drag)" };
        menu.addSectionHeader (letter + hints[slot]);
        // Offered with AXES, where a slot stands for one pad axis that can be learned. A corner is
        // a blend of X and Y and has no axis of its own.
        menu.addItem (learnTargetItem, "MIDI LEARN " + letter + "  -  right-click the pad for all four");
    }
    menu.addItem (noTargetItem, "NOTHING", true, current < 0);
    menu.addSeparator();

    // Groups by module word, in the order first seen.
    std::vector<std::pair<juce::String, juce::PopupMenu>> groups;
    const auto& targets = engine.setup.targets;
    for (int i = 0; i < (int) targets.size(); ++i)
    {
        // Without a moduleName callback the word is empty for all targets, which puts them into
        // one unnamed group.
        const auto word = engine.setup.moduleName ? engine.setup.moduleName (i) : juce::String();
        auto found = std::find_if (groups.begin(), groups.end(), [&word] (const auto& g) { return g.first == word; });
        if (found == groups.end())
        {
            groups.emplace_back (word, juce::PopupMenu());
            // Set again because emplace_back may move the vector's storage, which would leave the
            // old iterator dangling.
            found = groups.end() - 1;
        }
        // A null target is listed as "-" to keep the ids in step with the indices; applyTargetMenu
        // ignores a click on it.
        found->second.addItem (i + 1, targetName (i), true, i == current);
    }

    // One group without a name would be a pointless submenu, so its items go straight into the
    // menu. In a mixed list the unnamed group appears as OTHER.
    if (groups.size() == 1 && groups.front().first.isEmpty())
    {
        for (juce::PopupMenu::MenuItemIterator it (groups.front().second); it.next();)
            menu.addItem (it.getItem());
        return menu;
    }

    for (auto& [word, items] : groups)
        menu.addSubMenu (word.isEmpty() ? juce::String ("OTHER") : word, items);
    return menu;
}

void Panel::applyTargetMenu (int slot, int result)
{
    // 0 means the menu was dismissed; no step is opened and nothing is refreshed.
    if (result == 0)
        return;
    slot = juce::jlimit (0, 3, slot);

    if (result == learnTargetItem)
    {
        if (learn)
            learn ({ slot }, "PAD " + juce::String (axisLetter (slot)), &slots[(size_t) slot]);
        return;
    }

    const auto& targets = engine.setup.targets;
    // Stays -1 for NOTHING. Otherwise id 5 means targets[4], and an index out of range or a null
    // entry ends the call before an undo step is opened.
    int target = -1;
    if (result != noTargetItem)
    {
        target = result - 1;
        if (target < 0 || target >= (int) targets.size() || targets[(size_t) target] == nullptr)
            return;
    }

    const bool corners = engine.isCorners();
    openStep ("PAD  " + slotLetter (slot) + "  " + (target >= 0 ? targetName (target) : juce::String ("NOTHING")));
    engine.dropTouch();
    // Writes to the setting of the current mode, as pressRandom does. NOTHING stores an empty
    // string in place of a parameter ID.
    engine.set (key (corners ? "c" : "t", slot), target >= 0 ? targets[(size_t) target]->paramID : juce::String());
    clearTemplate();
    closeStep();
    refresh();
}

void Panel::showTargetMenu (int slot)
{
    // Limited before the lambda captures it, so the menu, its anchor and the later answer all use
    // the same slot.
    slot = juce::jlimit (0, 3, slot);
    juce::Component::SafePointer<Panel> self (this);
    show (makeTargetMenu (slot), slots[(size_t) slot], [self, slot] (int result) {
        if (self != nullptr)
            self->applyTargetMenu (slot, result);
    });
}

// Ids come in blocks: built-in templates from 1, the user's from firstUserTemplate, their deletion
// from firstDeleteTemplate, then saveTemplateItem. applyTemplatesMenu tells them apart by
// comparing upwards, so the constants have to keep this order and a block must not grow into the
// next.
juce::PopupMenu Panel::makeTemplatesMenu (const std::vector<Template>& users) const
{
    const auto current = engine.templateName();
    juce::PopupMenu menu;
    menu.addSectionHeader ("PAD TEMPLATES");
    const auto& builtIns = engine.setup.builtIns;
    for (size_t i = 0; i < builtIns.size(); ++i)
    {
        const auto& t = builtIns[i];
        // The tick goes by name alone, so a user template with a built-in's name is ticked
        // together with it.
        menu.addItem ((int) i + 1, t.name + (t.corners ? "   (CORNERS)" : ""), true, t.name == current);
    }

    if (! users.empty())
    {
        menu.addSectionHeader ("YOURS");
        juce::PopupMenu remove;
        for (size_t j = 0; j < users.size(); ++j)
        {
            menu.addItem (firstUserTemplate + (int) j, users[j].name, true, users[j].name == current);
            remove.addItem (firstDeleteTemplate + (int) j, users[j].name);
        }
        menu.addSubMenu ("DELETE ONE OF YOURS", remove);
    }

    menu.addSeparator();
    menu.addItem (saveTemplateItem, "SAVE THIS PAD AS A TEMPLATE...");
    return menu;
}

// users has to be the list the menu was built from, as the ids are places in it. Indices past the
// end of either list are ignored.
void Panel::applyTemplatesMenu (int result, const std::vector<Template>& users)
{
    if (result <= 0)
        return;

    auto apply = [this] (const Template& t) {
        openStep ("PAD  TEMPLATE  " + t.name);
        engine.applyTemplate (t, true);
        closeStep();
        // Asks the engine for the name after applying, so the message shows what the engine now
        // holds.
        tell ("PAD  |  " + engine.templateName());
    };

    const auto& builtIns = engine.setup.builtIns;
    if (result < firstUserTemplate)
    {
        if (result - 1 < (int) builtIns.size())
            apply (builtIns[(size_t) (result - 1)]);
    }
    else if (result < firstDeleteTemplate)
    {
        if (result - firstUserTemplate < (int) users.size())
            apply (users[(size_t) (result - firstUserTemplate)]);
    }
    else if (result < saveTemplateItem)
    {
        if (result - firstDeleteTemplate < (int) users.size())
        {
            // Deletes by name, not by place, and opens no undo step. The result decides which
            // message the user sees.
            const bool written = engine.deleteUserTemplate (users[(size_t) (result - firstDeleteTemplate)].name);
            tell (written ? "PAD  |  TEMPLATE DELETED" : "PAD  |  NOT DELETED  |  PAD TEMPLATES.XML CANNOT BE WRITTEN");
        }
    }
    else
    {
        // The naming window answers later, so the refresh below does not wait for it;
        // saveTemplateNamed does its own once the name is in.
        askTemplateName();
    }
    refresh();
}

void Panel::showTemplates()
{
    const auto users = engine.userTemplates();
    juce::Component::SafePointer<Panel> self (this);
    // The list is captured by value, which keeps the ids valid if the stored templates change
    // while the menu is open.
    show (makeTemplatesMenu (users), templatesButton, [self, users] (int result) {
        if (self != nullptr)
            self->applyTemplatesMenu (result, users);
    });
}

void Panel::askTemplateName()
{
    juce::Component::SafePointer<Panel> self (this);
    // Shared by nameDialog and the built-in window. Result 1 is SAVE; CANCEL and Escape give 0 and
    // save nothing.
    auto answered = [self] (int result, juce::String text) {
        if (self != nullptr && result == 1)
            self->saveTemplateNamed (text);
    };

    // nameDialog, when set, replaces the alert window and must report its result in the same way:
    // 1 and the text to save.
    if (nameDialog)
    {
        nameDialog ("MY PAD", std::move (answered));
        return;
    }

    auto* window = new juce::AlertWindow ("SAVE THE PAD", "A name for this pad template", juce::MessageBoxIconType::NoIcon, this);
    window->addTextEditor ("name", "MY PAD");
    window->addButton ("SAVE", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("CANCEL", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The window is deleted after this callback has read it.
    window->enterModalState (true, juce::ModalCallbackFunction::create ([window, answered] (int result) {
                                 answered (result, window->getTextEditorContents ("name"));
                             }),
                             true);
}

void Panel::saveTemplateNamed (const juce::String& typed)
{
    const auto name = zelvo::capitals::upper (typed.trim());
    // A name of nothing but spaces is empty after the trim, and is dropped without a message or an
    // undo step.
    if (name.isEmpty())
        return;

    openStep ("PAD  TEMPLATE SAVED  " + name);
    const bool saved = engine.saveUserTemplate (name);
    // Reached whether or not the file could be written, so a failed save does not leave the
    // labelled step open for later changes.
    closeStep();
    tell (saved ? "PAD  |  SAVED AS " + name : juce::String ("PAD  |  NOT SAVED  |  PAD TEMPLATES.XML CANNOT BE WRITTEN"));
    refresh();
}

//==============================================================================
void Panel::pointAt (juce::Point<float> at)
{
    // Turns a mouse position into X and Y. With the inner area starting at 100 and 200 wide, a
    // mouse at 150 gives X = 0.25. Positions outside stop at the edge, and the minimum of 1
    // prevents a division by zero while the panel has no size.
    const auto inner = innerOf (padArea);
    setPad (0, limit01 ((at.x - inner.getX()) / juce::jmax (inner.getWidth(), 1.0f)));
    setPad (1, limit01 ((inner.getBottom() - at.y) / juce::jmax (inner.getHeight(), 1.0f)));
}

zelvo::mordavel::ui::PressWatcher* Panel::watcher()
{
    // Null when no parent is a PressWatcher, so the callers test it before use.
    return findParentComponentOfClass<zelvo::mordavel::ui::PressWatcher>();
}

void Panel::letGo()
{
    // Can be called repeatedly: the release, hiding and the destructor all come here, and once the
    // gesture is over the engine is left alone.
    dragAxis = -1;
    // The engine's release clears padGesture itself, ends the pad parameters'
    // gestures and springs back; clearing padGesture first would skip all of it.
    if (engine.padGesture)
        engine.endTouch();
}

void Panel::mouseDown (const juce::MouseEvent& e)
{
    if (! padArea.contains (e.getPosition()))
        return;

    // Tested before ON / OFF, so MIDI learn can be reached while the pad is off.
    if (e.mods.isPopupMenu())
    {
        if (learn)
            learn ({ 0, 1, 2, 3 }, "THE PAD", this);
        return;
    }

    if (! engine.isOn())
    {
        tell ("PAD IS OFF  |  PRESS ON");
        return;
    }

    if (! engine.padGesture)
    {
        // The dot jumps under the mouse right here, before any listener of the
        // press: the window opens its step first.
        if (auto* w = watcher())
            w->pressStarting (*this);
        // Gestures open on all four parameters, whichever axis this drag moves, and stay open
        // until letGo. The test around this block keeps a second press from opening them twice.
        engine.padGesture = true;
        engine.beginTouch();
        for (auto* p : engine.padParams)
            if (p != nullptr)
                p->beginChangeGesture();
    }

    const bool axes = ! engine.isCorners();
    // Alt gives axis 2 and Shift axis 3; with both held, Alt wins. -1 means the dot itself is
    // dragged, which is also the case in corner mode whatever keys are held.
    dragAxis = axes && e.mods.isAltDown() ? 2 : axes && e.mods.isShiftDown() ? 3 : -1;
    if (dragAxis < 0)
    {
        pointAt (e.position);
    }
    else
    {
        // Z and W move relative to the press, so they do not jump when the mouse goes down. Value
        // and height are kept here for mouseDrag.
        dragStartValue = padValue (dragAxis);
        dragStartY = e.getPosition().y;
    }
    repaint();
}

void Panel::mouseDrag (const juce::MouseEvent& e)
{
    // Presses that opened no gesture, such as one beside the pad or while it is off, move nothing
    // here.
    if (! engine.padGesture)
        return;

    // For Z and W, a drag over the pad's full height is worth 1, and upwards raises the value.
    // Starting from 0.5 on a pad 300 high, 60 pixels up gives 0.7.
    if (dragAxis < 0)
        pointAt (e.position);
    else
        setPad (dragAxis, limit01 (dragStartValue + (float) (dragStartY - e.getPosition().y) / (float) juce::jmax (1, padArea.getHeight())));
    repaint();
}

void Panel::mouseUp (const juce::MouseEvent&)
{
    letGo();
    repaint();
}

void Panel::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The wheel moves Z and W, which the corner mode does not use.
    if (! padArea.contains (e.getPosition()) || engine.isCorners())
        return;

    const int axis = e.mods.isShiftDown() ? 3 : 2;
    // The larger movement counts, because some systems turn a wheel movement with Shift held into
    // a horizontal one, and Shift is what selects W here.
    const float delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? wheel.deltaX : wheel.deltaY;
    if (! std::isfinite (delta))
        return;

    auto* w = watcher();
    // Reported before the value changes and ended right after it, so that one wheel movement is a
    // complete change for the watcher. A delta of 0.2 moves the value by 0.1.
    if (w != nullptr)
        w->pressStarting (*this);
    setPad (axis, limit01 (padValue (axis) + 0.5f * delta));
    if (w != nullptr)
        w->changeEnded (*this);
}

//==============================================================================
void Panel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (style.background.withAlpha ((uint8) 0xf5));
    g.fillRoundedRectangle (bounds, 3.0f);

    // The host's drawing includes the title; without it a plain frame and title are drawn here.
    if (style.drawPanel)
    {
        style.drawPanel (g, bounds, style.title);
    }
    else
    {
        g.setColour (style.rule);
        g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (bounds.getWidth() - 1.0f, 0.0f),
                                juce::jmax (bounds.getHeight() - 1.0f, 0.0f), 3.0f, 1.0f);
        g.setColour (style.text);
        g.setFont (style.makeFont (14.0f));
        g.drawText (style.title, juce::Rectangle<int> (14, 12, 200, 24), juce::Justification::centredLeft, false);
    }

    const auto name = engine.templateName();
    g.setColour (style.dim);
    g.setFont (style.makeFont (11.0f));
    // The line starts at 64, right of the title, and ends at the width less 86, which is 10 pixels
    // short of the close button.
    g.drawText ((name.isNotEmpty() ? name + "   " : juce::String())
                    + "DRAG X / Y   ALT-DRAG Z   SHIFT-DRAG W   RIGHT-CLICK: MIDI LEARN",
                juce::Rectangle<int> (64, 12, juce::jmax (getWidth() - 150, 0), 24), juce::Justification::centredLeft, true);

    const auto slider = sizeSlider.getBounds();
    g.drawText ("SIZE  " + juce::String (juce::roundToInt (engine.driveSize() * 100.0f)) + "%",
                juce::Rectangle<int> (slider.getX(), slider.getY() - 16, slider.getWidth(), 14),
                juce::Justification::centredLeft, false);

    paintPad (g);
}

// Paints from back to front: surface, grid, trail, drive path, the mode's own lines and labels,
// then the dot. The OFF veil comes last so that it dims everything below it.
void Panel::paintPad (juce::Graphics& g)
{
    const auto p = padArea.toFloat();
    const auto inner = innerOf (padArea);
    const auto labels = inner.reduced (4.0f).toNearestInt();
    const auto& targets = engine.setup.targets;

    g.setColour (style.well);
    g.fillRoundedRectangle (p, 3.0f);
    g.setColour (style.rule);
    g.drawRoundedRectangle (p.getX() + 0.5f, p.getY() + 0.5f, juce::jmax (p.getWidth() - 1.0f, 0.0f),
                            juce::jmax (p.getHeight() - 1.0f, 0.0f), 3.0f, 1.0f);

    g.setColour (style.rule.withAlpha ((uint8) 0x80));
    for (int i = 1; i <= 3; ++i)
    {
        // The cast to int puts the one pixel line on a whole pixel, where it stays sharp instead
        // of blurring over two.
        if (inner.getHeight() > 0.0f)
            g.fillRect ((float) (int) (inner.getX() + (float) i * inner.getWidth() / 4.0f), inner.getY(), 1.0f, inner.getHeight());
        if (inner.getWidth() > 0.0f)
            g.fillRect (inner.getX(), (float) (int) (inner.getY() + (float) i * inner.getHeight() / 4.0f), inner.getWidth(), 1.0f);
    }

    const float x = padValue (0), y = padValue (1);
    const auto d = surfacePoint (inner, x, y);

    for (const auto& point : trail)
    {
        if (point.age >= 1.0f)
            continue;
        // Fades from 0.35 towards nothing with age: a point of age 0.5 is drawn at 0.175.
        g.setColour (alpha (style.accent, (1.0f - point.age) * 0.35f));
        g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (surfacePoint (inner, point.x, point.y)));
    }

    if (engine.isDriveOn())
    {
        // Shape 5 is drawn with the path of shape 0; the others are drawn as themselves.
        const int shape = engine.driveShape() == 5 ? 0 : engine.driveShape();
        const float size = engine.driveSize();
        juce::Path path;
        // 97 points make 96 segments, and the last one lies at the end of the turn, so the whole
        // turn is drawn. Points beyond the pad are held at its edge.
        for (int k = 0; k <= 96; ++k)
        {
            const auto q = drivePoint (shape, (double) k / 96.0, size, engine.driveCentre[0], engine.driveCentre[1]);
            const auto at = surfacePoint (inner, limit01 (q.x), limit01 (q.y));
            if (k == 0)
                path.startNewSubPath (at);
            else
                path.lineTo (at);
        }
        g.setColour (style.accent.withAlpha ((uint8) 0x40));
        g.strokePath (path, juce::PathStrokeType (1.0f));
    }

    g.setFont (style.makeFont (10.5f));

    if (engine.isCorners())
    {
        const auto weights = cornerWeights (x, y);
        const juce::Point<float> corners[4] { inner.getTopLeft(), inner.getTopRight(), inner.getBottomLeft(), inner.getBottomRight() };
        for (int k = 0; k < 4; ++k)
        {
            const float wk = weights[(size_t) k];
            // The more a corner counts, the stronger its line. In the middle, with weight 0.25,
            // the opacity is 0.23 and the width 1.5; at full weight they are 0.68 and 3.
            g.setColour (alpha (style.accent, 0.08f + 0.6f * wk));
            g.drawLine (juce::Line<float> (d, corners[k]), 1.0f + 2.0f * wk);

            g.setColour (alpha (style.text, 0.4f + 0.6f * wk));
            g.drawText (juce::String (kCornerLetters[k]) + (engine.cornerDown (k) ? " - " : " + ") + targetName (engine.cornerTarget (k)),
                        labels, kCornerPlaces[k], true);
        }
    }
    else
    {
        g.setColour (style.text.withAlpha ((uint8) 0x2e));
        if (inner.getHeight() > 0.0f)
            g.fillRect ((float) (int) d.x, inner.getY(), 1.0f, inner.getHeight());
        if (inner.getWidth() > 0.0f)
            g.fillRect (inner.getX(), (float) (int) d.y, inner.getWidth(), 1.0f);

        const int xTarget = engine.axisTarget (0), yTarget = engine.axisTarget (1);
        g.setColour (style.dim);
        g.drawText ("X  " + targetName (xTarget), labels, juce::Justification::bottomRight, true);
        g.drawText ("Y  " + targetName (yTarget), labels, juce::Justification::topLeft, true);

        const float pi = juce::MathConstants<float>::pi;
        // The dials mirror each other around the dot. Z starts at the lower right and sweeps
        // anticlockwise, W starts at the lower left and sweeps clockwise, so both fill upwards.
        // The letters sit 25 pixels to either side, outside the radius of 16.
        drawDial (g, style, d, padValue (2), 0.85f * pi, -0.7f * pi, "Z", { d.x + 25.0f - 5.0f, d.y - 6.0f, 10.0f, 12.0f });
        drawDial (g, style, d, padValue (3), 1.15f * pi, 0.7f * pi, "W", { d.x - 25.0f - 5.0f, d.y - 6.0f, 10.0f, 12.0f });

        auto part = [this, &targets] (int t) {
            if (t < 0 || t >= (int) targets.size())
                return juce::String();
            return targetName (t) + " " + engine.valueText (t, targets[(size_t) t]->getValue());
        };
        const auto xPart = part (xTarget);
        const auto yPart = part (yTarget);
        const auto readout = xPart + (yPart.isNotEmpty() ? "   " + yPart : juce::String());

        // Sits 34 pixels above the dot but stays inside the pad. With the inner top at 100 and the
        // dot at 110, 76 becomes 114. The upper limit is applied last, so it wins on a very low
        // pad.
        const float top = juce::jmax (inner.getY() + 14.0f, juce::jmin (inner.getBottom() - 30.0f, d.y - 34.0f));
        const bool rightHalf = d.x > inner.getCentreX();
        // The text goes to the side with more room, 26 pixels clear of the dot. With the dot at
        // 300 in the right half, the box runs from 38 to 274 and is aligned right, towards the
        // dot.
        const juce::Rectangle<float> box (rightHalf ? d.x - 26.0f - 236.0f : d.x + 26.0f, top, 236.0f, 12.0f);
        g.setColour (style.text);
        g.drawText (readout, box.toNearestInt(), rightHalf ? juce::Justification::centredRight : juce::Justification::centredLeft, false);
    }

    g.setColour (engine.padGesture ? style.accent : style.text);
    g.fillEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre (d));

    if (! engine.isOn())
    {
        // About 70 percent opaque, so the pad's state can still be made out below the message.
        g.setColour (style.background.withAlpha ((uint8) 0xb2));
        g.fillRoundedRectangle (p, 3.0f);
        g.setColour (style.dim);
        g.setFont (style.makeFont (14.0f));
        g.drawText ("PAD OFF  |  press ON", padArea, juce::Justification::centred, false);
    }
}

} // namespace zelvo::pad
