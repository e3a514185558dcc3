#pragma once

#include "RandomDock.h"

#include <functional>
#include <memory>
#include <vector>

class ZelvoMordavelProcessor;

namespace zelvo::mordavel::ui
{

/** The two docks the editor opens: the RANDOM dock, which rolls ticked parts
    of the sound, and the RESET panel, which puts ticked parts back to their
    defaults. Each is a RandomDock with its chips, quick choices and words,
    and with its action wired to the processor. Message thread only; the
    handlers change the sound only through the processor's operations, each
    of which is one named undo step. */

/** The hover help of a part chip; the part word itself for an unknown part. */
juce::String partTip (const juce::String& part);

std::vector<RandomDock::Chip> randomChips();
std::vector<RandomDock::Chip> resetChips();
std::vector<RandomDock::Quick> randomQuicks();
std::vector<RandomDock::Quick> resetQuicks();
RandomDock::Words resetWords();

/** The RANDOM dock with STEPS ticked, its roll and ORIGINAL wired to proc and
    its ORIGINAL toggle set from the processor's roll memory. onClose, the
    saved state and the bounds are the owner's. */
std::unique_ptr<RandomDock> makeRandomDock (ZelvoMordavelProcessor& proc);

/** The RESET panel with STEPS ticked, its action wired to proc. afterReset
    (may be empty) runs after every reset, for the owner's repaints. */
std::unique_ptr<RandomDock> makeResetPanel (ZelvoMordavelProcessor& proc, std::function<void()> afterReset);

/** The handlers the two makers install, for an owner that builds its own dock. */
void rollFromDock (RandomDock&, ZelvoMordavelProcessor&, const juce::StringArray& parts, float amount);
void originalFromDock (RandomDock&, ZelvoMordavelProcessor&);
void resetFromPanel (RandomDock&, ZelvoMordavelProcessor&, const juce::StringArray& parts);

/** Brings the dock's ORIGINAL toggle in line with the processor's roll
    memory; the editor's timer calls it every tick while the RANDOM dock is open. */
void followRollMemory (RandomDock&, const ZelvoMordavelProcessor&);

} // namespace zelvo::mordavel::ui
