/*
 * Builds the MIDI-learn popup menus and turns the id a menu returns into a change of the
 * processor's MIDI map plus a line for the status sink. The show functions build a menu, open it
 * asynchronously and hand the chosen id to the matching apply function once it closes. Builder and
 * applier share nothing but the id scheme, so a change to the ids in one must be made in the
 * other. Learn, forget and cancel each end in one helper, which keeps both menus' wording alike.
 */
#include "MidiLearnMenu.h"

#include "ZelvoMordavelProcessor.h"

namespace zelvo::mordavel::ui
{
namespace
{
    // Precondition: the target has a slot. Both builders test findSlot (target) >= 0 before
    // calling, as the slot is not checked again here.
    juce::String linkText (const zelvo::MidiMap& map, int target)
    {
        const int slot = map.findSlot (target);
        return "(CC " + juce::String (zelvo::MidiMap::ccOf (slot)) + ", channel "
               + juce::String (zelvo::MidiMap::channelOf (slot)) + ")";
    }

    void say (const StatusSink& sink, const juce::String& text)
    {
        // Calling an empty std::function throws, and a sink may be empty.
        if (sink)
            sink (text);
    }

    void learn (ZelvoMordavelProcessor& proc, int target, const juce::String& description, const StatusSink& sink)
    {
        proc.midiMap->startLearn (target);
        say (sink, "MIDI LEARN  |  " + description + "  |  MOVE A KNOB OR FADER ON YOUR CONTROLLER");
    }

    void forget (ZelvoMordavelProcessor& proc, int target, const juce::String& description, const StatusSink& sink)
    {
        // Frees only the slots that still hold this target, then saves the map.
        const bool saved = proc.midiMap->forgetTarget (target);
        say (sink, "MIDI  |  " + description + "  |  FORGOTTEN" + (saved ? "" : "  |  NOT SAVED: MIDI MAP.XML CANNOT BE WRITTEN"));
    }

    constexpr const char* kMoveHint = "  -  then move a knob or fader on your controller";
} // namespace

void cancelMidiLearn (ZelvoMordavelProcessor& proc, const StatusSink& sink)
{
    proc.midiMap->cancelLearn();
    say (sink, kLearnCancelled);
}

juce::PopupMenu makeMidiMenu (const ZelvoMordavelProcessor& proc, int target)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (proc.describeMidiTarget (target) + "  |  MIDI");
    menu.addItem (learnItem, juce::String ("MIDI LEARN") + kMoveHint);
    if (proc.midiMap->findSlot (target) >= 0)
        menu.addItem (forgetItem, "FORGET MIDI  " + linkText (*proc.midiMap, target));
    if (proc.midiMap->isLearning())
        menu.addItem (cancelItem, "CANCEL MIDI LEARN");
    return menu;
}

void applyMidiMenu (ZelvoMordavelProcessor& proc, int target, const juce::String& description, int result,
                    const StatusSink& sink)
{
    // A menu dismissed without a choice returns 0, which falls to default and changes nothing.
    switch (result)
    {
        case learnItem:  learn (proc, target, description, sink); break;
        case forgetItem: forget (proc, target, description, sink); break;
        case cancelItem: cancelMidiLearn (proc, sink); break;
        default: break;
    }
}

juce::PopupMenu makeMidiMenuFor (const ZelvoMordavelProcessor& proc, const std::vector<int>& targets,
                                 const juce::String& title)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (title + "  |  MIDI");
    for (size_t k = 0; k < targets.size(); ++k)
    {
        const int target = targets[k];
        const auto description = proc.describeMidiTarget (target);
        // Target k = 2 gets 104 for learn and 105 for forget. An unlinked target leaves its odd id
        // unused, so ids depend on the position in the list alone.
        const int id = firstListItem + 2 * (int) k;
        menu.addItem (id, "MIDI LEARN " + description + kMoveHint);
        if (proc.midiMap->findSlot (target) >= 0)
            menu.addItem (id + 1, "FORGET MIDI " + description + "  " + linkText (*proc.midiMap, target));
    }
    if (proc.midiMap->isLearning())
        menu.addItem (cancelItem, "CANCEL MIDI LEARN");
    return menu;
}

void applyMidiMenuFor (ZelvoMordavelProcessor& proc, const std::vector<int>& targets, int result, const StatusSink& sink)
{
    // Tested first because cancelItem (3) lies below firstListItem and the next check would drop
    // it.
    if (result == cancelItem)
    {
        cancelMidiLearn (proc, sink);
        return;
    }

    if (result < firstListItem)
        return;
    // Undoes the numbering of makeMidiMenuFor: 103 gives (103 - 100) / 2 = 1 with remainder 1, so
    // it forgets targets[1]; 102 learns it.
    const auto index = (size_t) ((result - firstListItem) / 2);
    if (index >= targets.size())
        return;

    const int target = targets[index];
    const auto description = proc.describeMidiTarget (target);
    if ((result - firstListItem) % 2 == 1)
        forget (proc, target, description, sink);
    else
        learn (proc, target, description, sink);
}

void showMidiMenu (ZelvoMordavelProcessor& proc, int target, juce::Component* attachTo, StatusSink say)
{
    const auto description = proc.describeMidiTarget (target);
    makeMidiMenu (proc, target)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (attachTo),
                        [&proc, target, description, say = std::move (say)] (int result) {
                            applyMidiMenu (proc, target, description, result, say);
                        });
}

void showMidiMenuFor (ZelvoMordavelProcessor& proc, std::vector<int> targets, const juce::String& title,
                      juce::Component* attachTo, StatusSink say)
{
    makeMidiMenuFor (proc, targets, title)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (attachTo),
                        [&proc, targets = std::move (targets), say = std::move (say)] (int result) {
                            applyMidiMenuFor (proc, targets, result, say);
                        });
}

} // namespace zelvo::mordavel::ui
