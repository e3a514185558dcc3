#pragma once

#include "XmlFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

namespace zelvo
{

/** Targets 0..335 are table rows, 336..339 the pad axes X, Y, Z, W. */
constexpr int kFirstPadTarget = 336;

/** Targets from here up are actions: kMidiActionBase + MidiAction. */
constexpr int kMidiActionBase = 100000;

enum class MidiAction : int
{
    random = 0,
    nextPreset = 1,
    previousPreset = 2,
    freno = 3,
    tide = 4
};

constexpr int kNumMidiActions = 5;

/** Learned controller links (16 channels x 128 controllers) and the mailboxes
    that carry MIDI work from the audio thread to the message thread.

    Every field shared between the threads is an atomic int. The audio thread
    calls handleBlock once per block; everything else runs on the message
    thread. */
class MidiMap
{
public:
    static constexpr int kNumChannels = 16;
    static constexpr int kNumControllers = 128;
    static constexpr int kNumSlots = kNumChannels * kNumControllers;

    /** Bytes the caller reserves in the scratch buffer handed to handleBlock
        (see prepareScratch). The filter never puts more than this into it. */
    static constexpr int kScratchBytes = 8192;

    struct Link
    {
        int channel = 1; // 1..16
        int cc = 0;      // 0..127
        int target = -1;
    };

    /** params: the host parameter of each target number 0..339 (null entries
        are allowed and never moved). productFolder: the product's folder name
        inside the user's music folder / "Halvenor". */
    explicit MidiMap (std::vector<juce::RangedAudioParameter*> params,
                      juce::String productFolder = "ZELVO MORDAVEL");

    std::vector<juce::RangedAudioParameter*> params;
    juce::String productFolder;

    /** 0 = free, otherwise target + 1. Slot = (channel - 1) * 128 + cc. */
    std::array<std::atomic<int>, kNumSlots> links;

    /** Last value of each slot; audio thread only. */
    std::array<std::uint8_t, kNumSlots> lastCcValues {};

    std::atomic<int> learnTarget { -1 };    // -1: no learn waiting
    std::atomic<int> lastLearned { 0 };     // slot + 1 learned and not yet reported
    std::atomic<int> pendingAction { -1 };  // MidiAction waiting, -1: none
    std::atomic<int> pendingProgram { -1 }; // program change 0..127 waiting, -1: none

    //==============================================================================
    // Files and trees (message thread)

    /** The user's music folder / "Halvenor" / productFolder / "MIDI Map.xml". */
    juce::File defaultFile() const;

    /** Writes toTree() to defaultFile(), creating its folder. False when the
        folder or the file could not be written; the old file then stays. A
        file there that could not be read is first kept beside it (keptCopy). */
    bool saveDefault() const;

    /** Where the last save kept an unreadable "MIDI Map.xml" of the user's;
        a default File when it kept none. Message thread. */
    mutable juce::File keptCopy;

    /** The last save found a "MIDI Map.xml" it could neither read nor keep a
        copy of, and left it as it was (the links still hold for the session). */
    mutable bool fileLeftAlone = false;

    /** Adds the map's elements and attributes (MIDI_MAP and its LINKs) to the
        rules of a format that holds a map. */
    static void addKnownElements (KnownElements& known);

    /** Reads defaultFile() into the links without writing anything back. False
        (and no change) when the file is missing or is not a MIDI map. */
    bool loadDefault();

    juce::ValueTree toTree() const;

    /** Replaces every link from a MIDI_MAP tree. Entries with an unknown
        parameter, an action outside 0..4, a channel outside 1..16 or a
        controller outside 0..127 are skipped. A tree of another type changes
        nothing. With save, the map is then written to its file. */
    void fromTree (const juce::ValueTree& tree, bool save);

    /** Every used slot, in slot order. */
    std::vector<Link> getLinks() const;

    //==============================================================================
    // Editor operations (message thread)

    /** The next controller that moves (and passes the filter) takes target. */
    void startLearn (int target) noexcept;
    void cancelLearn() noexcept;
    bool isLearning() const noexcept;

    /** First slot, in slot order, linked to target; -1 when none. */
    int findSlot (int target) const noexcept;

    /** Frees every slot linked to target, leaving alone any slot that a learn
        changed meanwhile, then saves the map. Returns saveDefault()'s result. */
    bool forgetTarget (int target);

    /** Frees every slot (each only if no learn changed it meanwhile), then
        saves the map. Returns saveDefault()'s result. */
    bool forgetAll();

    //==============================================================================
    // Mailboxes (message thread): each take empties its box.

    /** Slot of the link learned last and not yet reported; -1 when none. */
    int takeLearnedSlot() noexcept;
    /** A MidiAction number waiting; -1 when none. */
    int takeAction() noexcept;
    /** A program change number 0..127 waiting; -1 when none. */
    int takeProgram() noexcept;

    /** Status line for a learned slot: "MIDI  |  <target>  <  CC n, CHANNEL c".
        A slot freed again since shows an empty target. */
    juce::String learnedReport (int slot) const;

    //==============================================================================
    // Audio thread

    /** Reserves the scratch buffer that handleBlock needs (message thread,
        before audio runs). */
    static void prepareScratch (juce::MidiBuffer& scratch);

    /** The MIDI step of one block. channelFilter: 0 = every channel, 1..16 =
        only that one (system messages always pass); programChanges false drops
        program changes. The filter leaves in midi only what passes, copying
        through scratch (prepared with prepareScratch); no buffer changes hands
        and nothing is allocated. Then: a waiting learn takes the first
        controller change; linked controllers move their parameters (switches
        and two-step parameters toggle on rising edges through 64), actions on
        rising edges and program changes go to the mailboxes. */
    void handleBlock (juce::MidiBuffer& midi, juce::MidiBuffer& scratch,
                      int channelFilter, bool programChanges) noexcept;

    //==============================================================================
    /** "RANDOM", "NEXT PRESET", "PREVIOUS PRESET", "FRENO", "TIDE"; "" otherwise. */
    static const char* getMidiActionName (int action) noexcept;

    /** The text of a target: row name, "WXYZ X".."WXYZ W", action name, or "". */
    static juce::String describeMidiTarget (int target);

    static constexpr int slotOf (int channel, int cc) noexcept { return (channel - 1) * kNumControllers + cc; }
    static constexpr int channelOf (int slot) noexcept { return slot / kNumControllers + 1; }
    static constexpr int ccOf (int slot) noexcept { return slot % kNumControllers; }

private:
    std::map<juce::String, int> targetOfId;

    void learn (int slot, int target) noexcept;
    void controllerMoved (int slot, int value) noexcept;
};

} // namespace zelvo
