#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class ZelvoMordavelProcessor;

namespace zelvo::mordavel::ui
{

/** Where a menu or widget reports: the editor's status line. May be empty. */
using StatusSink = std::function<void (const juce::String&)>;

/** The MIDI-learn menus: link a target to the next controller that moves,
    forget its link, or cancel a learn that waits. They touch no parameter:
    only the processor's MIDI map, atomically. Message thread.

    Each menu is built by a plain function and its result applied by another,
    so both can be checked without showing a menu. */

/** Menu ids of the one-target menu. */
enum MidiMenuItem
{
    learnItem = 1,
    forgetItem = 2,
    cancelItem = 3,
    firstListItem = 100 // list menus: 100 + 2k learns target k, 101 + 2k forgets it
};

juce::PopupMenu makeMidiMenu (const ZelvoMordavelProcessor&, int target);
void applyMidiMenu (ZelvoMordavelProcessor&, int target, const juce::String& description, int result, const StatusSink&);

juce::PopupMenu makeMidiMenuFor (const ZelvoMordavelProcessor&, const std::vector<int>& targets, const juce::String& title);
void applyMidiMenuFor (ZelvoMordavelProcessor&, const std::vector<int>& targets, int result, const StatusSink&);

/** Shows the one-target menu asynchronously, attached to the component. */
void showMidiMenu (ZelvoMordavelProcessor&, int target, juce::Component* attachTo, StatusSink say);

/** Shows the menu of a list of targets under a title, asynchronously. */
void showMidiMenuFor (ZelvoMordavelProcessor&, std::vector<int> targets, const juce::String& title,
                      juce::Component* attachTo, StatusSink say);

/** The status line of a cancelled learn. */
inline const char* const kLearnCancelled = "MIDI LEARN  |  CANCELLED";

/** Ends a waiting learn and says kLearnCancelled: the one cancel behind the
    learn menus, the MIDI links menu and the editor's Escape, so all read alike. */
void cancelMidiLearn (ZelvoMordavelProcessor&, const StatusSink&);

} // namespace zelvo::mordavel::ui
