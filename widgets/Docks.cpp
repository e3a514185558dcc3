/*
 * Supplies RandomDock with two sets of parts, words and handlers, one for rolling the sound and
 * one for resetting it. A handler passes the ticked parts to the processor first, then writes the
 * outcome into the dock's message and repaints. The ORIGINAL toggle mirrors two processor fields
 * that are read together under stateLock. The installed handlers keep a plain pointer to their
 * dock and a reference to the processor, so the processor must outlive both docks.
 */
#include "Docks.h"

#include "ZelvoMordavelProcessor.h"

namespace zelvo::mordavel::ui
{
namespace
{
    // The parts that can be both rolled and reset, in chip order. The same words go to the
    // processor and serve as keys in partTip, so a new part needs a row there too, or its tip is
    // just its own name. The id lists below copy this one on their first call, which must not
    // happen before this global is constructed.
    const juce::StringArray kSoundParts { "WHEEL", "STEPS", "FOLLOW", "FINE", "VOICE", "PEDAL", "SPARKS", "STRIKE" };

    // Takes words by value, so the shared list passed in stays as it was. Duplicates are not
    // removed; the callers pass lists that do not overlap.
    juce::StringArray plus (juce::StringArray words, const juce::StringArray& more)
    {
        words.addArray (more);
        return words;
    }

    std::vector<RandomDock::Chip> chipsFor (const juce::StringArray& ids)
    {
        std::vector<RandomDock::Chip> chips;
        for (const auto& id : ids)
            chips.push_back ({ id, partTip (id) });
        return chips;
    }

    const juce::StringArray& randomIds()
    {
        static const auto ids = plus (kSoundParts, { "MIXER", "LFO", "VAIVEN" });
        return ids;
    }

    // Differs from randomIds in its last entry alone: a roll can make new shores through VAIVEN,
    // while a reset empties them through SHORES.
    const juce::StringArray& resetIds()
    {
        static const auto ids = plus (kSoundParts, { "MIXER", "LFO", "SHORES" });
        return ids;
    }

    // Returns whether there is a roll to go back from and puts the side now heard into showing.
    // One lock covers both reads, so the pair cannot mix the states before and after a change.
    bool holdsRollMemory (const ZelvoMordavelProcessor& proc, bool& showing)
    {
        const juce::ScopedLock lock (proc.stateLock);
        showing = proc.showingOriginal;
        return proc.beforeRollValues.has_value();
    }
} // namespace

juce::String partTip (const juce::String& part)
{
    struct Row
    {
        const char* part;
        const char* tip;
    };
    // The tips are UTF-8 and must go through CharPointer_UTF8 below. A hex escape runs on through
    // every hex digit after it: the N ends it here, but a letter from A to F would be swallowed
    // and would need a split literal.
    static const Row rows[] = {
        { "WHEEL", "WHEEL: RATE, DIRECTION, SWING, GLIDE, EDGE, RANGE, BITE, SHARP, STONE (RESET also lets go of FRENO)" },
        { "STEPS", "STEPS: the 16 steps of EDGE, BITE, SHAPE and STRIKES, and each lane's LENGTH" },
        { "FOLLOW", "FOLLOW: its light, AMOUNT, ATTACK, RELEASE" },
        { "FINE", "FINE STONE: its light, OFFSET, MODE, LAG, SPREAD" },
        { "VOICE", "VOICE: its light, KIND, MOUTH, THROAT" },
        { "PEDAL", "PEDAL: its light, CHANCE, JITTER, SHIFT, RESTART" },
        { "SPARKS", "SPARKS: its light, SPIN, SPARKS, CRUSH" },
        { "STRIKE", "STRIKE: its light, CHOP, LENGTH, KICK, SHAPE" },
        { "MIXER", "MIXER: COARSE, FINE, KEEP, PRESS, LOW / HIGH CUT, WIDTH, MATCH (RESET also puts back MIX, DRY and OUT)" },
        { "LFO", "LFO: the three LFOs: their lights, WAVE, RATE, TARGET, DEPTH" },
        { "VAIVEN", "VAIVEN: new shores from the factory presets and a route (wilder: the tide too); VAIV\xc3\x89N turns on" },
        { "SHORES", "SHORES: VAIV\xc3\x89N's shores B .. H, emptied (A is always the knobs)" },
    };
    for (const auto& row : rows)
        if (part == row.part)
            return juce::String (juce::CharPointer_UTF8 (row.tip));
    return part;
}

std::vector<RandomDock::Chip> randomChips() { return chipsFor (randomIds()); }
std::vector<RandomDock::Chip> resetChips() { return chipsFor (resetIds()); }

std::vector<RandomDock::Quick> randomQuicks()
{
    // ALL stops short of VAIVEN, which leaves ten parts; EVERYTHING adds it and ticks all eleven
    // chips.
    const auto all = plus (kSoundParts, { "MIXER", "LFO" });
    return {
        { "THE SEQUENCE", { "STEPS" } },
        { "THE WHEEL", { "WHEEL", "STEPS" } },
        { "THE MODULES", { "FOLLOW", "FINE", "VOICE", "PEDAL", "SPARKS", "STRIKE", "LFO" } },
        { "ALL", all },
        { "EVERYTHING", randomIds() },
    };
}

std::vector<RandomDock::Quick> resetQuicks()
{
    // From narrow to wide: nine parts without MIXER and SHORES, then ten with MIXER, then all
    // eleven.
    return {
        { "SOUND ONLY", plus (kSoundParts, { "LFO" }) },
        { "ALL BUT THE SHORES", plus (kSoundParts, { "MIXER", "LFO" }) },
        { "EVERYTHING", resetIds() },
    };
}

RandomDock::Words resetWords()
{
    RandomDock::Words words;
    words.title = "RESET";
    words.rollLabel = "RESET";
    words.closeLabel = "CANCEL";
    words.rollTip = "RESET (RETURN): what is ticked goes back to the start, as one undo step";
    words.closeTip = "CANCEL (ESC): nothing changes. The RESET key opens it again";
    words.hint = "EVERYTHING ELSE STAYS. UNDO TAKES IT BACK.";
    words.hasAmount = false;
    return words;
}

//==============================================================================
void rollFromDock (RandomDock& dock, ZelvoMordavelProcessor& proc, const juce::StringArray& parts, float amount)
{
    proc.roll (parts, amount);
    dock.message = "RANDOM  " + parts.joinIntoString (" ") + "   (MIX, DRY, OUT, MATCH, FRENO, TEMPO AND VAIVEN NEVER CHANGE)";
    dock.repaint();
    // Set directly after the roll, with the rolled side showing. followRollMemory later takes the
    // state from the processor.
    dock.setOriginal (true, false);
}

void originalFromDock (RandomDock& dock, ZelvoMordavelProcessor& proc)
{
    // Without a roll to go back from, nothing changes and the toggle is only brought in line.
    proc.toggleOriginal();

    // Read back after the toggle instead of being worked out here, since the call may have changed
    // nothing.
    bool showing = false;
    const bool held = holdsRollMemory (proc, showing);
    dock.setOriginal (held, showing);
    dock.message = showing ? "ORIGINAL: WHAT YOU HAD BEFORE YOU ROLLED" : "BACK TO THE ROLL";
    dock.repaint();
}

void resetFromPanel (RandomDock& panel, ZelvoMordavelProcessor& proc, const juce::StringArray& parts)
{
    if (parts.isEmpty())
        panel.message = "NOTHING TICKED";
    else
    {
        // The processor works the list out before anything changes.
        const auto applied = proc.applyReset (parts);
        // Names the parts the processor reports as reset, not the ones ticked, so the message
        // stays true when the two lists differ.
        panel.message = applied.isEmpty() ? juce::String ("NOTHING TO RESET")
                                          : "RESET  " + applied.joinIntoString (" ") + "  (UNDO takes it back)";
    }
    panel.repaint();
}

void followRollMemory (RandomDock& dock, const ZelvoMordavelProcessor& proc)
{
    bool showing = false;
    const bool held = holdsRollMemory (proc, showing);
    dock.setOriginal (held, showing);
}

//==============================================================================
std::unique_ptr<RandomDock> makeRandomDock (ZelvoMordavelProcessor& proc)
{
    auto dock = std::make_unique<RandomDock> (randomChips(), randomQuicks(), juce::StringArray { "STEPS" });
    // The handlers need the dock after the unique_ptr has moved to the owner. Moving it leaves the
    // dock at the same address, and the handlers are stored in the dock itself, so d lives as long
    // as they do.
    auto* d = dock.get();
    dock->onRoll = [d, &proc] (const juce::StringArray& parts, float amount) { rollFromDock (*d, proc, parts, amount); };
    dock->onOriginal = [d, &proc] { originalFromDock (*d, proc); };
    followRollMemory (*dock, proc);
    return dock;
}

std::unique_ptr<RandomDock> makeResetPanel (ZelvoMordavelProcessor& proc, std::function<void()> afterReset)
{
    auto panel = std::make_unique<RandomDock> (resetChips(), resetQuicks(), juce::StringArray { "STEPS" }, resetWords());
    auto* p = panel.get();
    // The amount is ignored, in line with hasAmount being false in resetWords. after also runs
    // when nothing was ticked or nothing was reset.
    panel->onRoll = [p, &proc, after = std::move (afterReset)] (const juce::StringArray& parts, float) {
        resetFromPanel (*p, proc, parts);
        if (after)
            after();
    };
    return panel;
}

} // namespace zelvo::mordavel::ui
