/*
 * Draws and edits a row of shores and the ferry that travels between them, on one of two faces
 * chosen by a parameter: tabs above a route line, or a square pad beside four corner rows. The
 * geometry helpers in strip serve both painting and hit testing. A press can start a drag, which
 * runs through beginDrag, moveDrag and endDrag as one undo step, or open a menu whose answer
 * applyShoreMenu writes into the processor. follow compares a snapshot of the state with the last
 * one and repaints when they differ.
 */
#include "VaivenStrip.h"

#include "Capitals.h"
#include "Legible.h"
#include "LookAndFeel.h"
#include "Palette.h"
#include "Sounding.h"
#include "XmlFile.h"
#include "ZelvoMordavelProcessor.h"

#include <cmath>
#include <cstring>

namespace zelvo::mordavel::ui
{
namespace
{
    using juce::uint8;

    const juce::String& vaivenWord()
    {
        static const juce::String word (juce::CharPointer_UTF8 ("VAIV\xc3\x89N"));
        return word;
    }

    /** A published or raw float as a safe 0..1 value (NaN counts as 0). */
    float unit (float v) noexcept
    {
        return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f;
    }

    /** A raw value read as a whole number without an out-of-range conversion. */
    int whole (float v) noexcept
    {
        return std::isfinite (v) ? static_cast<int> (juce::jlimit (-1.0e6f, 1.0e6f, v)) : 0;
    }

    // Out-of-range slots are clamped, not refused, so slot -1 reads as A.
    juce::juce_wchar slotLetter (int index) noexcept
    {
        return static_cast<juce::juce_wchar> ('A' + juce::jlimit (0, strip::kSlots - 1, index));
    }

    const char* cornerLetter (int slot) noexcept
    {
        static const char* const letters[4] { "W", "X", "Y", "Z" };
        return letters[juce::jlimit (0, 3, slot)];
    }

    /** The dim colour kept readable on the panel. */
    juce::Colour dimmed (const Palette& p)
    {
        return legible::reach (p.dim.interpolatedWith (p.panel, 0.35f), p.panel, 3.0f);
    }

    /** The factory presets in submenus by runs of equal category; the GLASS
        bank's runs go into a submenu of their own, last. */
    juce::PopupMenu factoryMenu()
    {
        const auto& presets = getFactoryPresets();
        juce::PopupMenu knife, glass, run;
        juce::String runCategory;
        bool runIsGlass = false;

        // Files the collected run under its bank and empties it for the next one. An empty run is
        // skipped, which covers the first call, made before anything has been collected.
        auto closeRun = [&] {
            if (run.getNumItems() == 0)
                return;
            (runIsGlass ? glass : knife).addSubMenu (sectionTitle (runCategory), run);
            run = {};
        };

        for (size_t j = 0; j < presets.size(); ++j)
        {
            const auto& preset = presets[j];
            if (j == 0 || preset.category != presets[j - 1].category)
            {
                // The old run is filed before its category and bank are overwritten; the other way
                // round it would land under the next run's title. Only neighbours are compared, so
                // a category that comes back later in the list gets a second submenu.
                closeRun();
                runIsGlass = preset.category.startsWith ("GLASS");
                runCategory = preset.category;
            }
            // The id counts through the whole preset list, not within a submenu, so applyShoreMenu
            // gets the preset back by subtracting firstFactoryItem.
            run.addItem (firstFactoryItem + (int) j, preset.name);
        }
        // No change of category follows the last run, so it has to be filed here.
        closeRun();

        if (glass.getNumItems() > 0)
            knife.addSubMenu ("GLASS  (CALVIRA'S)", glass);
        return knife;
    }
} // namespace

//==============================================================================
namespace strip
{
    // Route 0 joins two shores, route 1 joins three, and so on up to kSlots. NaN turns into 0 in
    // whole and so gives two.
    int shoresOnRoute (float route) noexcept
    {
        return juce::jlimit (2, kSlots, whole (route) + 2);
    }

    float slotWidth (float w) noexcept
    {
        return w / (float) kSlots;
    }

    // The box leaves 2 pixels free on either side of its slot; tabAt refuses clicks in that gap
    // with the same numbers.
    juce::Rectangle<float> tabBox (int slot, float w) noexcept
    {
        const float u = slotWidth (w);
        return { (float) slot * u + 2.0f, 0.0f, u - 4.0f, kTabHeight };
    }

    // Position 0 is the centre of the first tab and 1 the centre of the last shore on the route.
    // With slots 50 wide and 3 shores, 0.5 gives 25 + 0.5 * 2 * 50 = 75, the middle of the second
    // tab.
    float routeX (float position, int shores, float w) noexcept
    {
        const float u = slotWidth (w);
        return u / 2.0f + unit (position) * (float) (shores - 1) * u;
    }

    // Inverse of routeX: with slots 50 wide and 3 shores, x = 75 gives (75 - 25) / 100 = 0.5.
    // Points beyond the end shores clamp to 0 or 1, and the floor of 1 on the divisor avoids a
    // division by zero while the strip has no width.
    float positionAt (float x, int shores, float w) noexcept
    {
        const float u = slotWidth (w);
        return unit ((x - u / 2.0f) / juce::jmax ((float) (shores - 1) * u, 1.0f));
    }

    int tabAt (juce::Point<float> p, float w) noexcept
    {
        const float u = slotWidth (w);
        // Written as a negated "inside" test so that NaN coordinates fail it too, and so that a
        // zero slot width is turned away before the division below.
        if (! (p.y >= 0.0f && p.y < kTabHeight && u > 0.0f && p.x >= 0.0f))
            return -1;
        const int i = (int) std::floor (p.x / u);
        if (i < 0 || i >= kSlots)
            return -1;
        const float left = (float) i * u;
        // With slots 50 wide, x = 51 falls in slot 1 but before its left edge at 52, so it hits no
        // tab.
        return p.x >= left + 2.0f && p.x < left + u - 2.0f ? i : -1;
    }

    // One pixel less than the height, since padPoint starts the square at 0.5 and its outline
    // needs half a pixel at both ends. Never negative, even for a strip without height.
    float padSide (float h) noexcept
    {
        return juce::jmax (0.0f, juce::jmin (h, kPadLimit) - 1.0f);
    }

    // The value's y grows upwards while the screen's grows downwards: y = 0 lands on the bottom
    // edge at side + 0.5, y = 1 on the top edge at 0.5.
    juce::Point<float> padPoint (float x, float y, float side) noexcept
    {
        return { 0.5f + x * side, 0.5f + side - y * side };
    }

    juce::Point<float> padValueAt (juce::Point<float> p, float side) noexcept
    {
        // A strip too low to hold a square still maps into 0..1, never NaN.
        const float s = juce::jmax (side, 1.0f);
        return { unit ((p.x - 0.5f) / s), unit ((side + 0.5f - p.y) / s) };
    }

    // The square runs from 0.5 to side + 0.5, and the zone reaches 4 pixels past it all round.
    // padValueAt clamps such points to the edge, which makes the exact corners easy to grab.
    bool inPadZone (juce::Point<float> p, float side) noexcept
    {
        auto inside = [side] (float v) { return v >= -3.5f && v < side + 4.5f; };
        return inside (p.x) && inside (p.y);
    }

    juce::Rectangle<float> cornerRow (int r, float w) noexcept
    {
        return { kListLeft, kRowPitch * (float) r, w - kListLeft, kRowHeight };
    }

    // Rows are found by pitch but are only kRowHeight tall, so a click in the gap beneath a row
    // returns -1, as does one left of the list.
    int cornerRowAt (juce::Point<float> p, float w) noexcept
    {
        if (! (p.x >= kListLeft && p.x < w && p.y >= 0.0f))
            return -1;
        const int r = (int) std::floor (p.y / kRowPitch);
        if (r < 0 || r > 3)
            return -1;
        return p.y < kRowPitch * (float) r + kRowHeight ? r : -1;
    }

    // Bilinear shares of W, X, Y and Z, in that order. For x and y within 0..1 they add up to 1: x
    // = 0.25, y = 0.5 gives 0.375, 0.125, 0.375 and 0.125.
    std::array<float, 4> cornerWeights (float x, float y) noexcept
    {
        return { (1.0f - x) * (1.0f - y), x * (1.0f - y), (1.0f - x) * y, x * y };
    }

    // Where the tide stands at a phase of 0..1. Shape 1 is a figure of eight around the centre, 2
    // jumps from corner to corner, 3 glides between the corners with rests, and other numbers give
    // a circle. Shapes 2 and 3 ignore the centre.
    juce::Point<float> tidePoint (int shape, float phase, juce::Point<float> centre) noexcept
    {
        // W, X, Z, Y: the square's edges in turn.
        static constexpr float corner[4][2] { { 0.0f, 0.0f }, { 1.0f, 0.0f }, { 1.0f, 1.0f }, { 0.0f, 1.0f } };
        const float a = juce::MathConstants<float>::twoPi * phase;
        juce::Point<float> q;

        switch (shape)
        {
            case 1:
                q = { centre.x + 0.3f * std::sin (a), centre.y + 0.18f * std::sin (2.0f * a) };
                break;
            case 2:
            {
                const int i = juce::jlimit (0, 3, (int) std::floor (4.0f * phase));
                q = { corner[i][0], corner[i][1] };
                break;
            }
            case 3:
            {
                // A quarter of the phase belongs to each corner: the first half rests there, the
                // second eases to the next. Phase 0.1875 gives 4 * 0.1875 = 0.75, corner 0, f =
                // 0.5 and e = 0.5, so the point is midway between W and X.
                const int i = juce::jlimit (0, 3, (int) std::floor (4.0f * phase));
                const float f = juce::jlimit (0.0f, 1.0f, 2.0f * (4.0f * phase - (float) i - 0.5f));
                const float e = f * f * (3.0f - 2.0f * f);
                const int next = (i + 1) % 4;
                q = { corner[i][0] + e * (corner[next][0] - corner[i][0]),
                      corner[i][1] + e * (corner[next][1] - corner[i][1]) };
                break;
            }
            default:
                q = { centre.x + 0.3f * std::cos (a), centre.y + 0.3f * std::sin (a) };
                break;
        }
        return { unit (q.x), unit (q.y) };
    }

    juce::Path tidePath (int shape, float padX, float padY, float side)
    {
        // Keeping the centre within 0.3..0.7 lets the circle's radius of 0.3 fit in the square, so
        // it is not flattened against an edge by the clamp in tidePoint.
        const juce::Point<float> centre (juce::jlimit (0.3f, 0.7f, unit (padX)), juce::jlimit (0.3f, 0.7f, unit (padY)));
        juce::Path path;
        for (int k = 0; k <= 96; ++k)
        {
            // The last step wraps to phase 0 and so closes the outline. Phase 1 would not do for
            // shape 2: its corner index is clamped to 3, which would leave the left edge undrawn.
            const float phase = (float) (k % 96) / 96.0f;
            const auto q = tidePoint (shape, phase, centre);
            const auto at = padPoint (q.x, q.y, side);
            if (k == 0)
                path.startNewSubPath (at);
            else
                path.lineTo (at);
        }
        return path;
    }
} // namespace strip

//==============================================================================
juce::Array<juce::File> userPresetFiles()
{
    const auto files = listUserFiles (ZelvoMordavelProcessor::getUserPresetFolder(), "mordavel");
    return { files.data(), static_cast<int> (files.size()) };
}

// Builds the choices for one shore. Item ids carry offsets into the factory list and into files,
// so applyShoreMenu must receive the same files array, in the same order, for an answer to mean
// what the user saw.
juce::PopupMenu makeShoreMenu (const ZelvoMordavelProcessor& proc, int index, bool padFace,
                               const juce::Array<juce::File>& files)
{
    const juce::String letter = juce::String::charToString (slotLetter (index));
    const auto shores = proc.getShores();
    // The range test comes first because it guards the array access. An empty shore leaves the
    // EMPTY item visible but disabled.
    const bool held = index >= 0 && index < strip::kSlots && shores[(size_t) index].has_value();

    juce::PopupMenu menu;
    menu.addSectionHeader (padFace ? "CORNER " + juce::String (cornerLetter (index)) + "  (SHORE " + letter + ")"
                                   : "SHORE " + letter);
    menu.addItem (knobsNowItem, "THE KNOBS NOW  (" + zelvo::capitals::upper (proc.getHeldNames().presetName) + ")");
    menu.addSubMenu ("A FACTORY PRESET", factoryMenu());

    if (! files.isEmpty())
    {
        juce::PopupMenu mine;
        for (int k = 0; k < files.size(); ++k)
            mine.addItem (firstFileItem + k, files[k].getFileNameWithoutExtension());
        menu.addSubMenu ("MY PRESETS", mine);
    }

    menu.addSeparator();
    menu.addItem (emptyShoreItem, "EMPTY", held);
    return menu;
}

// Turns a menu answer into a stored shore and returns whether changeShores was called. A result of
// 0 is a menu closed without a choice. Index 0 is never written, since shore A stands for the
// knobs; it gets a status line and false.
bool applyShoreMenu (ZelvoMordavelProcessor& proc, int index, int result, const juce::Array<juce::File>& files,
                     const StatusSink& say)
{
    if (result == 0)
        return false;

    const juce::String letter = juce::String::charToString (slotLetter (index));
    bool changed = false;

    if (index >= 1 && index < strip::kSlots)
    {
        // Held from reading the shores to writing them back, because the whole array is replaced:
        // a change made in between by another holder of the lock would be lost. It is released
        // before say is called.
        const juce::ScopedLock lock (proc.stateLock);
        auto slots = proc.getShores();
        auto& slot = slots[(size_t) index];
        const auto& presets = getFactoryPresets();
        // Doubles as the sign that something was chosen. It stays empty when an empty shore is
        // emptied again, when a preset file yields no values, or when the id matches no item, and
        // then no undo step is opened.
        juce::String label;

        if (result == knobsNowItem)
        {
            const auto name = proc.getHeldNames().presetName;
            slot = ZelvoMordavelProcessor::Shore { name, proc.currentValues() };
            label = "SHORE " + letter + "  " + name + " (THE KNOBS)";
        }
        else if (result == emptyShoreItem)
        {
            // Emptying a shore that is already empty must not leave a step in the history that
            // undoes nothing.
            if (slot.has_value())
            {
                slot.reset();
                label = "SHORE " + letter + "  EMPTY";
            }
        }
        else if (result >= firstFactoryItem && result - firstFactoryItem < (int) presets.size() && result < firstFileItem)
        {
            const auto& preset = presets[(size_t) (result - firstFactoryItem)];
            slot = ZelvoMordavelProcessor::Shore { preset.name, preset.values };
            label = "SHORE " + letter + "  " + preset.name;
        }
        else if (result >= firstFileItem && result - firstFileItem < files.size())
        {
            const auto file = files[result - firstFileItem];
            if (const auto values = proc.filePresetValues (file))
            {
                const auto name = file.getFileNameWithoutExtension();
                slot = ZelvoMordavelProcessor::Shore { name, *values };
                label = "SHORE " + letter + "  " + name;
            }
        }

        if (label.isNotEmpty())
        {
            // changeShores is the one door for shore values (finite, in range)
            // and opens the named step; nothing later may join it.
            proc.changeShores (slots, label);
            proc.undoManager.beginNewTransaction();
            changed = true;
        }
    }

    if (say)
    {
        // Read again after the edit, so the line reports what the processor now holds and not what
        // was asked for.
        const auto shores = proc.getShores();
        const bool held = index >= 0 && index < strip::kSlots && shores[(size_t) index].has_value();
        say ("SHORE " + letter + "  |  " + (held ? zelvo::capitals::upper (shores[(size_t) index]->name) : juce::String ("EMPTY"))
             + "  |  UNDO TAKES IT BACK");
    }
    return changed;
}

//==============================================================================
VaivenStrip::VaivenStrip (ZelvoMordavelProcessor& p) : proc (p)
{
    setTooltip ("THE SHORES. A is always the knobs. Click B .. H to take a preset (or the knobs as they are now) "
                "as a shore. Drag along the line to send the ferry between them: the sound crosses, the knobs "
                "never move. Shores live in the song, not in presets");
    // Every strip gesture and menu choice opens and names its own step: the
    // window's press snapshot leaves the strip alone.
    getProperties().set ("namesOwnSteps", true);
}

VaivenStrip::~VaivenStrip()
{
    // A strip taken away in the middle of a drag still ends its gestures and its step.
    endDrag();
}

float VaivenStrip::raw (int index) const noexcept
{
    return proc.rawValues[(size_t) index]->load();
}

bool VaivenStrip::padFace() const noexcept
{
    return raw (param::vaivenPad) > 0.5f;
}

void VaivenStrip::tell (const juce::String& text) const
{
    if (say)
        say (text);
}

// The menu answers later, after this call has returned, so done must own or safely track whatever
// it uses. A showMenu callback, when set, takes the place of the real popup. The const menu is
// copied because showing it is not a const operation.
void VaivenStrip::show (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options, std::function<void (int)> done)
{
    if (showMenu)
        showMenu (menu, options, std::move (done));
    else
        juce::PopupMenu (menu).showMenuAsync (options, std::move (done));
}

// Takes a value in the parameter's own units and converts it, since the host is notified in 0..1.
// Its calls come from moveDrag, between the begin and the end of a change gesture.
void VaivenStrip::setPlain (int index, float value)
{
    auto* p = proc.params[(size_t) index];
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// Reads puckDrag to choose which parameters get a gesture, so the caller sets the drag flag first.
// endDrag reads the same flag to close the matching ones.
void VaivenStrip::beginDrag (const juce::String& label)
{
    const juce::ScopedLock lock (proc.stateLock);
    // Changes not yet filed belong to the step before this one.
    proc.flushParametersToTree();
    proc.undoManager.beginNewTransaction (HistoryNames::name (vaivenWord() + label));

    if (puckDrag)
    {
        proc.params[param::vaivenPadX]->beginChangeGesture();
        proc.params[param::vaivenPadY]->beginChangeGesture();
    }
    else
    {
        proc.params[param::vaivenPos]->beginChangeGesture();
    }
}

// Does not test whether the pointer is still inside: the mapping clamps, so a drag that leaves the
// strip holds at the nearest end or edge. The route is read anew on each move, so a change of
// route during a drag takes effect at once.
void VaivenStrip::moveDrag (juce::Point<float> at)
{
    if (puckDrag)
    {
        const auto value = strip::padValueAt (at, strip::padSide ((float) getHeight()));
        setPlain (param::vaivenPadX, value.x);
        setPlain (param::vaivenPadY, value.y);
    }
    else if (ferryDrag)
    {
        setPlain (param::vaivenPos, strip::positionAt (at.x, strip::shoresOnRoute (raw (param::vaivenRoute)), (float) getWidth()));
    }
    repaint();
}

// Does nothing without a drag, so the destructor can call it after mouseUp has already done so and
// no stray undo step appears. The flags are cleared after the gestures end, because they tell
// which gestures are open.
void VaivenStrip::endDrag()
{
    if (! puckDrag && ! ferryDrag)
        return;

    if (puckDrag)
    {
        proc.params[param::vaivenPadX]->endChangeGesture();
        proc.params[param::vaivenPadY]->endChangeGesture();
    }
    else
    {
        proc.params[param::vaivenPos]->endChangeGesture();
    }
    puckDrag = ferryDrag = false;

    // The drag's changes go into its own step now, not on the state's timer;
    // then the step is closed, so nothing that comes later joins it (and a
    // press that changed nothing leaves no name behind for later changes).
    const juce::ScopedLock lock (proc.stateLock);
    proc.flushParametersToTree();
    proc.undoManager.beginNewTransaction();
}

void VaivenStrip::showPadLearn()
{
    const std::vector<int> targets { param::vaivenPadX, param::vaivenPadY };
    // The answer may arrive after the strip is gone, so the callback holds the processor, the
    // targets and a copy of the status sink, but not this. The processor itself has to outlive the
    // menu.
    auto& processor = proc;
    show (makeMidiMenuFor (proc, targets, "THE PAD"), juce::PopupMenu::Options().withTargetComponent (this),
          [&processor, targets, sink = say] (int result) { applyMidiMenuFor (processor, targets, result, sink); });
}

// Sorts a press in a fixed order: popup click, drag already running, pad face, route line, tabs.
// The popup test comes first so that a right click never moves the ferry or opens a shore menu;
// off the pad it does nothing.
void VaivenStrip::mouseDown (const juce::MouseEvent& e)
{
    const auto at = e.position;
    const float w = (float) getWidth();
    const bool pad = padFace();
    const float side = strip::padSide ((float) getHeight());

    if (e.mods.isPopupMenu())
    {
        if (pad && strip::inPadZone (at, side))
            showPadLearn();
        return;
    }

    // A second press during a drag would begin another gesture and undo step before the first had
    // ended.
    if (puckDrag || ferryDrag)
        return;

    if (pad)
    {
        if (strip::inPadZone (at, side))
        {
            // The flag is set before beginDrag and moveDrag since both branch on it. The puck then
            // moves to the pressed point at once, so a plain click counts as an edit.
            puckDrag = true;
            beginDrag ("  THE PUCK");
            moveDrag (at);
            return;
        }

        // The row number is also the shore's index: W, X, Y and Z stand for A, B, C and D. Row 0
        // has no menu because it is the knobs.
        switch (strip::cornerRowAt (at, w))
        {
            case 0: tell ("CORNER W  |  ALWAYS THE KNOBS  |  TURN A KNOB AND W CHANGES"); break;
            case 1: showShoreMenu (1); break;
            case 2: showShoreMenu (2); break;
            case 3: showShoreMenu (3); break;
            default: break;
        }
        return;
    }

    if (at.y >= strip::kDragTop)
    {
        // As with the puck, the flag precedes the two calls, and a click without movement already
        // sends the ferry there.
        ferryDrag = true;
        beginDrag ("  THE FERRY");
        moveDrag (at);
        return;
    }

    const int tab = strip::tabAt (at, w);
    if (tab == 0)
        tell ("SHORE A  |  ALWAYS THE KNOBS  |  TURN A KNOB AND SHORE A CHANGES");
    else if (tab > 0)
        showShoreMenu (tab);
}

void VaivenStrip::mouseDrag (const juce::MouseEvent& e)
{
    if (puckDrag || ferryDrag)
        moveDrag (e.position);
}

void VaivenStrip::mouseUp (const juce::MouseEvent&)
{
    if (! puckDrag && ! ferryDrag)
        return;

    // Kept aside because endDrag clears the flag, and the message below still depends on it.
    const bool wasPuck = puckDrag;
    endDrag();
    if (raw (param::vaivenOn) < 0.5f)
        tell (vaivenWord() + (wasPuck ? " IS OFF  |  TURN IT ON TO HEAR THE PAD"
                                      : " IS OFF  |  TURN IT ON TO HEAR THE CROSSING"));
}

void VaivenStrip::showShoreMenu (int index)
{
    // This list is captured by the callback, so an answer picks the file that was shown even if
    // the folder changes while the menu is open.
    const auto files = userPresetFiles();
    const float u = strip::slotWidth ((float) getWidth());
    const juce::Rectangle<int> box (juce::roundToInt ((float) index * u + 2.0f), 0, juce::roundToInt (u - 4.0f), 30);

    // Becomes null if the strip is deleted while the menu is open; the callback then drops the
    // answer instead of touching a dead component.
    juce::Component::SafePointer<VaivenStrip> self (this);
    show (makeShoreMenu (proc, index, padFace(), files),
          juce::PopupMenu::Options().withTargetScreenArea (localAreaToGlobal (box)),
          [self, index, files] (int result) {
              if (self == nullptr || result == 0)
                  return;
              applyShoreMenu (self->proc, index, result, files, self->say);
              self->repaint();
          });
}

//==============================================================================
bool VaivenStrip::Shown::operator== (const Shown& o) const noexcept
{
    // Bit for bit, so a value that is not a number does not repaint every tick.
    return std::memcmp (values.data(), o.values.data(), sizeof (values)) == 0 && shores == o.shores;
}

// Gathers what the paint methods depend on: the switches and positions as set, the ferry's
// published positions, and the shores' names. Something new that is painted from changing state
// belongs here too, or follow will not notice it.
VaivenStrip::Shown VaivenStrip::shownNow() const
{
    using namespace param;
    Shown now;
    now.values = { raw (vaivenOn), raw (vaivenPad), raw (vaivenRoute), raw (vaivenPos), raw (vaivenPadX),
                   raw (vaivenPadY), raw (vaivenTide), raw (vaivenTideShape), proc.ferry.posOut.load(),
                   proc.ferry.xyOut[0].load(), proc.ferry.xyOut[1].load() };
    const auto shores = proc.getShores();
    for (size_t i = 0; i < now.shores.size() && i < shores.size(); ++i)
        if (shores[i].has_value())
            now.shores[i] = shores[i]->name;
    return now;
}

// Compares first, so an unchanged strip costs a snapshot but no painting.
void VaivenStrip::follow()
{
    if (auto now = shownNow(); now != shown)
    {
        shown = std::move (now);
        repaint();
    }
}

void VaivenStrip::paint (juce::Graphics& g)
{
    if (padFace())
        paintPad (g);
    else
        paintTabs (g);
}

// Draws the tabs first, then the route line with its stops, then the two ferry marks on top. The
// hollow ring shows where the ferry is sent and the solid dot where it sounds, so the two part
// while it is crossing.
void VaivenStrip::paintTabs (juce::Graphics& g)
{
    const auto& p = getPalette (currentSkin());
    const auto shores = proc.getShores();
    const float w = (float) getWidth();
    const float u = strip::slotWidth (w);
    const int n = strip::shoresOnRoute (raw (param::vaivenRoute));
    const bool on = raw (param::vaivenOn) > 0.5f;
    const auto dim = dimmed (p);

    for (int i = 0; i < strip::kSlots; ++i)
    {
        // Shore A counts as filled whether or not its slot holds anything, because it stands for
        // the knobs.
        const bool filled = i == 0 || shores[(size_t) i].has_value();
        const bool onRoute = i < n;
        const auto box = strip::tabBox (i, w);

        g.setColour (p.well);
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (p.outline);
        g.drawRoundedRectangle (box, 3.0f, 1.0f);

        if (on && onRoute && filled)
        {
            g.setColour (p.accent.withAlpha ((uint8) 0x2e));
            g.fillRoundedRectangle ((float) i * u + 3.0f, 1.0f, juce::jmax (u - 6.0f, 0.0f), 28.0f, 3.0f);
        }

        g.setColour (onRoute ? p.text : dim);
        g.setFont (LookAndFeel::heading (11.0f));
        g.drawText (juce::String::charToString (slotLetter (i)), juce::Rectangle<float> ((float) i * u + 2.0f, 2.0f, u - 4.0f, 14.0f),
                    juce::Justification::centred, false);

        // The test for slot 0 must stay first: filled is true there even when the slot is empty,
        // and reading a name from it would then be invalid.
        const juce::String caption = i == 0 ? juce::String ("KNOBS")
                                   : filled ? zelvo::capitals::upper (shores[(size_t) i]->name)
                                            : juce::String ("+");
        g.setColour (filled && onRoute ? p.text.withAlpha ((uint8) 0xcc) : dim);
        g.setFont (LookAndFeel::data (8.5f));
        g.drawFittedText (caption, juce::roundToInt ((float) i * u + 5.0f), 15, juce::roundToInt (juce::jmax (u - 10.0f, 0.0f)), 15,
                          juce::Justification::centred, 1, 0.6f);
    }

    // The line joins the centres of the first and last shores on the route: with slots 50 wide and
    // 3 shores it runs from 25 to 2.5 * 50 = 125.
    g.setColour (p.rule.brighter (0.3f));
    g.drawLine (u / 2.0f, strip::kRouteY, ((float) n - 0.5f) * u, strip::kRouteY, 1.0f);
    for (int k = 0; k < n; ++k)
        g.fillEllipse ((float) k * u + u / 2.0f - 2.0f, 41.0f, 4.0f, 4.0f);

    // The ring has radius 5 and the dot radius 4, so tops of 38 and 39 put both centres at y = 43,
    // in line with the stops.
    const float handSet = raw (param::vaivenPos);
    g.setColour (p.dim);
    g.drawEllipse (strip::routeX (handSet, n, w) - 5.0f, 38.0f, 10.0f, 10.0f, 1.0f);

    // While switched off the dot stays inside the ring, whatever the ferry last published.
    const float sounding = on ? soundingFerryPosition (proc, juce::Time::getMillisecondCounter()) : handSet;
    g.setColour (on ? p.accent : p.dim);
    g.fillEllipse (strip::routeX (sounding, n, w) - 4.0f, 39.0f, 8.0f, 8.0f);
}

// Draws back to front: square and grid, corner glows, tide path, crosshair, ring and dot, then the
// rows. One set of corner weights drives both the glows and the bars in the rows, so they agree
// about how much of each shore sounds.
void VaivenStrip::paintPad (juce::Graphics& g)
{
    const auto& p = getPalette (currentSkin());
    const auto shores = proc.getShores();
    const float w = (float) getWidth();
    const float s = strip::padSide ((float) getHeight());
    const juce::Rectangle<float> square (0.5f, 0.5f, s, s);
    const bool on = raw (param::vaivenOn) > 0.5f;
    const float handX = unit (raw (param::vaivenPadX)), handY = unit (raw (param::vaivenPadY));

    g.setColour (p.well.darker (0.4f));
    g.fillRect (square);

    g.setColour (p.text.withAlpha ((uint8) 0x12));
    for (int k = 1; k <= 7; ++k)
    {
        const float at = (float) k * s / 8.0f + 0.5f;
        g.fillRect (at, 0.5f, 0.6f, s);
        g.fillRect (0.5f, at, s, 0.6f);
    }
    g.setColour (p.text.withAlpha ((uint8) 0x59));
    g.drawRect (square, 0.8f);

    // Clamped through unit before use, so the weights below stay within 0..1 even if a published
    // value is NaN. Switched off, the point falls back to the set one and the glows are drawn at
    // 0.4 of their strength.
    const auto ferry = soundingPadPoint (proc, juce::Time::getMillisecondCounter());
    const float x = on ? unit (ferry[0]) : handX;
    const float y = on ? unit (ferry[1]) : handY;
    const float glow = on ? 1.0f : 0.4f;
    const auto weights = strip::cornerWeights (x, y);

    // W, X, Y, Z: the corners in the ferry's order, W bottom left.
    const juce::Point<float> corners[4] { strip::padPoint (0, 0, s), strip::padPoint (1, 0, s),
                                          strip::padPoint (0, 1, s), strip::padPoint (1, 1, s) };
    // Letters are pushed from their corners towards the middle; the bottom pair moves up and the
    // top pair down, as screen y grows downwards.
    const juce::Point<float> inward[4] { { 10.0f, -9.0f }, { -10.0f, -9.0f }, { 10.0f, 9.0f }, { -10.0f, 9.0f } };

    for (int c = 0; c < 4; ++c)
    {
        const float strength = weights[(size_t) c] * glow;
        // Faint corners are skipped, and so is a square under one pixel, where the gradient's
        // radius of 0.6 * s would shrink towards nothing. At full weight the alpha is 255 * 0.55,
        // about 140.
        if (strength > 0.01f && s >= 1.0f)
        {
            const auto centre = corners[c];
            const auto colour = p.accent.withAlpha ((uint8) juce::roundToInt (255.0f * juce::jmin (strength * 0.55f, 1.0f)));
            g.setGradientFill (juce::ColourGradient (colour, centre, colour.withAlpha ((uint8) 0), centre.translated (0.6f * s, 0.0f), true));
            g.fillRect (square);
        }

        const bool stored = c == 0 || shores[(size_t) c].has_value();
        g.setColour (stored ? p.text : legible::reach (p.dim, p.panel, 5.0f));
        g.setFont (LookAndFeel::heading (11.0f));
        g.drawText (cornerLetter (c), juce::Rectangle<float> (16.0f, 14.0f).withCentre (corners[c] + inward[c]),
                    juce::Justification::centred, false);
    }

    // Drawn around the set point, not the sounding one, so the path stays put while the dot
    // travels along it.
    if (raw (param::vaivenTide) > 0.5f)
    {
        g.setColour (p.accent.withAlpha ((uint8) 0x59));
        g.strokePath (strip::tidePath (whole (raw (param::vaivenTideShape)), handX, handY, s),
                      juce::PathStrokeType (0.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    const auto sounding = strip::padPoint (x, y, s);
    g.setColour (p.text.withAlpha ((uint8) 0x40));
    g.fillRect (0.5f, sounding.y, s, 0.6f);
    g.fillRect (sounding.x, 0.5f, 0.6f, s);

    g.setColour (p.dim);
    g.drawEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre (strip::padPoint (handX, handY, s)), 1.0f);

    g.setColour (on ? p.accent : p.dim);
    g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (sounding));

    const auto dim = dimmed (p);
    for (int r = 0; r < 4; ++r)
    {
        const auto row = strip::cornerRow (r, w);
        const bool filled = r == 0 || shores[(size_t) r].has_value();
        const float weight = weights[(size_t) r];

        g.setColour (p.well);
        g.fillRoundedRectangle (row, 3.0f);
        g.setColour (p.outline);
        g.drawRoundedRectangle (row, 3.0f, 1.0f);

        // A share of 0 still leaves a faint sliver: the bar spans 0.08 of the room at weight 0,
        // 0.54 at weight 0.5 and all of it at 1. Empty shores get no bar even if their corner has
        // weight.
        if (on && filled)
        {
            g.setColour (p.accent.withAlpha ((uint8) juce::roundToInt (255.0f * juce::jlimit (0.0f, 1.0f, 0.35f * weight + 0.1f))));
            g.fillRect (161.0f, row.getY() + 1.0f, juce::jmax ((w - 162.0f) * (0.92f * weight + 0.08f), 0.0f), 17.0f);
        }

        g.setColour (p.text);
        g.setFont (LookAndFeel::heading (10.5f));
        g.drawText (cornerLetter (r), juce::Rectangle<float> (strip::kListLeft, row.getY(), 20.0f, strip::kRowHeight),
                    juce::Justification::centred, false);

        // As on the tabs, row 0 is settled before a name is read, because its slot may be empty
        // although filled is true.
        const juce::String text = r == 0 ? juce::String ("THE KNOBS")
                                : filled ? zelvo::capitals::upper (shores[(size_t) r]->name)
                                         : juce::String ("+  A PRESET");
        g.setColour (filled ? p.text.withAlpha ((uint8) 0xcc) : dim);
        g.setFont (LookAndFeel::data (8.5f));
        g.drawFittedText (text, 184, 21 * r, juce::roundToInt (juce::jmax (w - 186.0f, 0.0f)), 19,
                          juce::Justification::centredLeft, 1, 0.7f);
    }
}

} // namespace zelvo::mordavel::ui
