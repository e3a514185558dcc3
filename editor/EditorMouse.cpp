// Presses, releases and keys: every gesture one named undo step, right-click
// MIDI learn, the module menus, Escape and the undo keys.

#include "ZelvoMordavelEditor.h"

#include "Capitals.h"
#include "MidiLearnMenu.h"

using namespace zelvo::mordavel;
using zelvo::mordavel::ui::HistoryNames;

namespace
{
    // Has to spell the same name as the property set in EditorControls.cpp, because Identifiers
    // are equal when their text is.
    const juce::Identifier kMidiTarget ("midiTarget");

    /** The first MIDI target at or above c, -1 for none. */
    int targetAbove (const juce::Component* c)
    {
        // Climbs through the parents because the pressed component may be an inner part of a
        // control, while the property sits on the control itself.
        for (; c != nullptr; c = c->getParentComponent())
            if (c->getProperties().contains (kMidiTarget))
                return (int) c->getProperties()[kMidiTarget];
        return -1;
    }

    /** The first MIDI target of c or its children, depth first; -1 for none. */
    int targetWithin (const juce::Component& c)
    {
        if (c.getProperties().contains (kMidiTarget))
            return (int) c.getProperties()[kMidiTarget];
        // Stops at the first hit, so a component holding several targets counts as just one
        // parameter for its module.
        for (auto* child : c.getChildren())
            if (const int t = targetWithin (*child); t >= 0)
                return t;
        return -1;
    }

    /** A switch's name without its last " ON". */
    juce::String switchName (int index)
    {
        // The name is put in capitals before the search, so an ending written " On" is found as
        // well. A name like "Tide On" gives "TIDE".
        const auto name = zelvo::capitals::upper (getParamSpec (index).name);
        const int at = name.lastIndexOf (" ON");
        return at >= 0 ? name.substring (0, at) : name;
    }
} // namespace

//==============================================================================
bool ZelvoMordavelEditor::namesOwnSteps (const juce::Component* c)
{
    // The mark counts for everything inside the component that carries it. Where the property is
    // missing, JUCE returns an empty var, which reads as false.
    for (; c != nullptr; c = c->getParentComponent())
        if ((bool) c->getProperties()["namesOwnSteps"])
            return true;
    return false;
}

// Opens an undo step for a gesture and keeps the values from before it, which nameGesture compares
// against. The flush comes first, the values second and the new transaction last: with the order
// changed, older changes would be counted in this gesture.
void ZelvoMordavelEditor::takeSnapshot()
{
    const juce::ScopedLock lock (proc.stateLock);
    // Changes not recorded yet (automation, a learned controller) belong to the step before.
    proc.flushParametersToTree();
    pressValues = proc.currentValues();
    ++gestureCount;
    proc.undoManager.beginNewTransaction();
}

// Takes the snapshot ahead of mouseDown. JUCE runs a component's own mouseDown before it tells the
// listeners, and a slider may already move there, so a snapshot in the listener could come too
// late.
void ZelvoMordavelEditor::pressStarting (juce::Component& c)
{
    if (namesOwnSteps (&c))
        return;
    takeSnapshot();
    snapshotOfThisPress = true;
}

// Names the step for a change that is not finished by a mouse release, such as a choice made in a
// combo box's list.
void ZelvoMordavelEditor::changeEnded (juce::Component& c)
{
    if (! namesOwnSteps (&c))
        nameGesture();
}

void ZelvoMordavelEditor::mouseDown (const juce::MouseEvent& e)
{
    auto* c = e.eventComponent;
    // Read and cleared at once, ahead of the early returns. Otherwise a flag left from one press
    // would stop the snapshot of the next.
    const bool ownPress = std::exchange (snapshotOfThisPress, false);
    if (c == nullptr || namesOwnSteps (c))
        return;

    if (e.mods.isPopupMenu())
    {
        // The nearest target wins, be it a parameter or an action, and a module menu is tried only
        // when there is none. No snapshot is taken here, as opening a menu changes no value.
        if (const int target = targetAbove (c); target >= 0)
        {
            ui::showMidiMenu (proc, target, c, statusSink());
            return;
        }
        // Only a press on the bare content opens a module menu; a press on a child without a
        // target goes on to the snapshot below.
        if (c == &content)
        {
            const auto at = e.getEventRelativeTo (&content).getPosition();
            for (const auto& zone : moduleZones())
                if (zone.area.contains (at))
                {
                    showModuleMenu (zone);
                    return;
                }
        }
    }

    if (! ownPress)
        takeSnapshot();
}

void ZelvoMordavelEditor::mouseEnter (const juce::MouseEvent&)
{
    pointerInside = true;
    // The tooltip window is made on the first entry and then kept, so later entries only set the
    // flag.
    if (tooltips == nullptr)
    {
        // Made without a parent and added showing: one that shows already
        // puts up the first tip at once; a hidden one waits its delay.
        tooltips = std::make_unique<juce::TooltipWindow> (nullptr, 650);
        tooltips->setAlwaysOnTop (true);
        addAndMakeVisible (*tooltips);
    }
}

void ZelvoMordavelEditor::mouseExit (const juce::MouseEvent& e)
{
    // The source already names where the pointer went: a child of ours keeps the tips.
    const auto* under = e.source.getComponentUnderMouse();
    // isParentOf is true at any depth, so moving from one nested control to another still counts
    // as inside.
    pointerInside = under != nullptr && (under == this || isParentOf (under));
}

void ZelvoMordavelEditor::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == nullptr || namesOwnSteps (e.eventComponent))
        return;
    nameGesture();
}

void ZelvoMordavelEditor::nameGesture()
{
    const juce::ScopedLock lock (proc.stateLock);
    // The state records parameter changes on a timer of its own: file them now.
    proc.flushParametersToTree();

    auto& um = proc.undoManager;
    // A click that moved nothing has no action to name. A transaction that already has a name
    // belongs to code that named it itself, such as chooseEngine.
    if (um.getNumActionsInCurrentTransaction() < 1 || um.getCurrentTransactionName().isNotEmpty())
        return;

    std::vector<int> changed;
    // Compares in plain units with the values of the press. The small margin keeps float noise
    // from the round trip to 0 to 1 and back out of the list.
    for (int i = 0; i < kNumParams; ++i)
        if (std::abs (plain (i) - pressValues[(size_t) i]) > 0.000001f)
            changed.push_back (i);

    juce::String label = "CHANGE";
    if (changed.size() == 1)
    {
        const int i = changed.front();
        // The label holds the name, the old value and the new one. getText expects 0 to 1, so the
        // plain value kept at the press is converted, while getValue is in that form already.
        auto* p = proc.params[(size_t) i];
        label = zelvo::capitals::upper (getParamSpec (i).name) + "  " + p->getText (p->convertTo0to1 (pressValues[(size_t) i]), 24).trim()
                + " > " + p->getText (p->getValue(), 24).trim();
    }
    else if (changed.size() > 1)
    {
        // The list is in index order, so the parameter named is the one with the lowest index, not
        // the first one moved. Three changes give its name and "+ 2 MORE".
        label = zelvo::capitals::upper (getParamSpec (changed.front()).name) + " + " + juce::String ((int) changed.size() - 1) + " MORE";
    }

    um.setCurrentTransactionName (HistoryNames::name (label));
}

//==============================================================================
bool ZelvoMordavelEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const bool plainKey = ! mods.isAnyModifierKeyDown();
    // The key code may be the capital or the small letter: 'Z' is 90 and lowers to 122, which is
    // 'z'. Codes above 255 are left out of the lowering, as they stand for no Latin-1 letter.
    const auto isLetter = [&key] (char letter) {
        const int code = key.getKeyCode();
        return code == letter || (code <= 255 && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code) == (juce::juce_wchar) letter);
    };

    if (key.getKeyCode() == juce::KeyPress::escapeKey && plainKey)
    {
        escape();
        return true;
    }

    // Command is the Ctrl key on Windows and Linux. Alt is ruled out because AltGr arrives there
    // as Ctrl with Alt, and typing with it must not undo anything.
    const bool command = mods.isCommandDown() && ! mods.isAltDown();
    // The comma makes the return value true whatever the undo did, so the shortcut counts as used
    // even with nothing left to undo. Keys not handled here return false and travel on.
    if (command && ! mods.isShiftDown() && isLetter ('z'))
        return undoOrRedo (false), true;
    if (command && mods.isShiftDown() && isLetter ('z'))
        return undoOrRedo (true), true;
    if (command && ! mods.isShiftDown() && isLetter ('y'))
        return undoOrRedo (true), true;
    return false;
}

// Both directions first file changes still waiting, so the history is complete before it moves.
// The inner braces let go of the lock before the repaint.
void ZelvoMordavelEditor::undoOrRedo (bool redo)
{
    {
        const juce::ScopedLock lock (proc.stateLock);
        proc.flushParametersToTree();
        if (redo)
            proc.undoManager.redo();
        else
            proc.undoManager.undo();
    }
    vaiven.repaint();
}

// One press does one thing, in a fixed order: it stops MIDI learn, else closes an overlay, else
// lets go of the freeze. With all three active it takes three presses.
void ZelvoMordavelEditor::escape()
{
    if (proc.midiMap->isLearning())
    {
        ui::cancelMidiLearn (proc, statusSink());
        return;
    }
    if (closeAnOverlay())
        return;

    if (plain (param::freno) > 0.5f)
    {
        // Reached only while FRENO is on, so the toggle can only release it. The message follows
        // the engine, whose value does not change here.
        proc.toggleFreeze();
        say (plain (param::engine) >= 0.5f ? "ESPEJO  |  LET GO  |  THE SHARDS MOVE AGAIN"
                                           : "FRENO  |  LET GO  |  THE STEPS MOVE AGAIN");
    }
}




//==============================================================================
std::vector<ZelvoMordavelEditor::ModuleZone> ZelvoMordavelEditor::moduleZones() const
{
    using namespace param;
    // The rows are matched to moduleAreas by position alone, so both have to keep the same order,
    // and a new area needs its row here. Titles may hold UTF-8 bytes, hence fromUTF8 below.
    const struct { const char* title; std::vector<int> switches; } table[] {
        { "THE GLASS", {} }, { "FOLLOW", {} }, { "FINE STONE", {} }, { "VOICE", {} }, { "PEDAL", {} },
        { "SPARKS", {} }, { "STRIKE", {} }, { "THE MIXER", { dryOn } }, { "VAIV\xc3\x89N", { vaivenOn, vaivenTide } },
        { "LFO", { lfoBase (0), lfoBase (1), lfoBase (2) } },
    };

    std::vector<ModuleZone> zones;
    for (size_t i = 0; i < moduleAreas.size(); ++i)
        zones.push_back ({ juce::String::fromUTF8 (table[i].title), moduleAreas[i], table[i].switches });
    return zones;
}

// Finds a module's parameters by where the controls stand, not from a list, so a control moved to
// another area in the layout joins that module's reset by itself.
void ZelvoMordavelEditor::collectModule (const ModuleZone& zone, std::vector<int>& params, std::vector<int>& switches) const
{
    params.clear();
    switches.clear();
    for (auto* child : content.getChildren())
    {
        if (! child->isVisible())
            continue;
        const auto b = child->getBounds();
        // The centre decides, so a control that reaches over an edge belongs to the area holding
        // its middle.
        if (! zone.area.contains (b.getX() + b.getWidth() / 2, b.getY() + b.getHeight() / 2))
            continue;

        const int t = targetWithin (*child);
        // Drops components without a target, targets past the parameters such as the header
        // actions, and repeats: the two engine keys share one target and are listed once.
        if (t < 0 || t >= kNumParams || std::find (params.begin(), params.end(), t) != params.end())
            continue;
        params.push_back (t);
        const auto& info = getParamSpec (t);
        if (info.kind == ParamKind::boolean && info.id.endsWith ("On"))
            switches.push_back (t);
    }
    // A list written in the zone's table row replaces the switches found by id, which also fixes
    // their order. The reset relies on that order, as it turns on the first one.
    if (! zone.switches.empty())
        switches = zone.switches;
}

// Item 100 + k stands for switches[k], so applyModuleMenu has to be given the very list used here.
// With a single switch the text leaves out its name, as the header already shows the module.
juce::PopupMenu ZelvoMordavelEditor::makeModuleMenu (const ModuleZone& zone, const std::vector<int>& switches) const
{
    juce::PopupMenu menu;
    menu.addSectionHeader (zone.title);
    for (size_t k = 0; k < switches.size(); ++k)
    {
        const bool on = plain (switches[k]) >= 0.5f;
        auto text = juce::String (on ? "TURN OFF" : "TURN ON");
        if (switches.size() > 1)
            text << " " << switchName (switches[k]);
        if (on)
            text << "  (EVERY SETTING STAYS)";
        menu.addItem (100 + (int) k, text);
    }
    menu.addItem (1, "RESET " + zone.title + "  (back to the start; UNDO takes it back)");
    if (! switches.empty())
    {
        menu.addSeparator();
        menu.addItem (2, juce::String ("MIDI LEARN ...  (its ON key") + (switches.size() > 1 ? "s" : "") + ")");
    }
    return menu;
}

void ZelvoMordavelEditor::applyModuleMenu (const ModuleZone& zone, const std::vector<int>& params,
                                           const std::vector<int>& switches, int result)
{
    // Starts from a full copy of the values and edits just those concerned, so the single
    // setValues call at the end makes one named step.
    auto values = proc.currentValues();
    juce::String label;

    if (result >= 100 && result < 100 + (int) switches.size())
    {
        const int s = switches[(size_t) (result - 100)];
        const bool turningOn = values[(size_t) s] < 0.5f;
        values[(size_t) s] = turningOn ? 1.0f : 0.0f;
        label = (switches.size() == 1 ? zone.title : switchName (s)) + (turningOn ? "  ON" : "  OFF");
    }
    else if (result == 1)
    {
        for (const int i : params)
            values[(size_t) i] = getParamSpec (i).def;
        // The module is left switched on after a reset even where the switch's default is off. Any
        // further switches keep the default set just above.
        if (! switches.empty())
            values[(size_t) switches.front()] = 1.0f;
        label = "RESET  " + zone.title;
    }
    else if (result == 2)
    {
        ui::showMidiMenuFor (proc, switches, zone.title, &content, statusSink());
        // MIDI learn changes no value, so it leaves before setValues and adds no history step.
        return;
    }
    else
    {
        return;
    }

    proc.setValues (values, HistoryNames::name (label));
    say (label + (label.endsWith ("OFF") ? "   (EVERY SETTING STAYS)" : "   (UNDO TAKES IT BACK)"));
}

void ZelvoMordavelEditor::showModuleMenu (const ModuleZone& zone)
{
    std::vector<int> params, switches;
    collectModule (zone, params, switches);
    // An area where no visible control carries a parameter opens no menu, as there would be
    // nothing to reset.
    if (params.empty())
        return;

    makeModuleMenu (zone, switches)
        .showMenuAsync (juce::PopupMenu::Options(),
                        [safe = juce::Component::SafePointer<ZelvoMordavelEditor> (this), zone, params, switches] (int result) {
                            // The zone and both lists are captured by copy, since the originals
                            // are gone by the time the user picks. A result of 0 means the menu
                            // was dismissed.
                            if (safe != nullptr && result > 0)
                                safe->applyModuleMenu (zone, params, switches, result);
                        });
}
