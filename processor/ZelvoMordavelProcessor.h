#pragma once

#include "ControlSetup.h"
#include "Engine.h"
#include "FactoryPresets.h"
#include "Ferry.h"
#include "HistoryNames.h"
#include "Lfo.h"
#include "MidiMap.h"
#include "PadEngine.h"
#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <optional>

/** The plug-in's audio processor: owns the parameters, the undo history, the
    engines and every operation on the sound. Members are public: the editor
    reads and writes them directly. */
class ZelvoMordavelProcessor : public juce::AudioProcessor,
                               public juce::Timer
{
public:
    using ValueArray = zelvo::mordavel::ValueArray;
    static constexpr int kNumParams = zelvo::mordavel::kNumParams;

    /** The names that go with the sound; swapped as one undoable step. */
    struct Held
    {
        juce::String presetName { "INIT" };
        int factory = 0;
        juce::String soundName;
        juce::String sequenceName;

        bool operator== (const Held& o) const
        {
            return presetName == o.presetName && factory == o.factory
                && soundName == o.soundName && sequenceName == o.sequenceName;
        }
        bool operator!= (const Held& o) const { return ! operator== (o); }
    };

    /** A named value array captured as a VAIVÉN shore. */
    struct Shore
    {
        juce::String name;
        ValueArray values {};
    };

    /** The shore slots: 0 is never heard, 1..7 are shores B..H. */
    using Shores = std::array<std::optional<Shore>, zelvo::vaiven::kNumSlots>;

    ZelvoMordavelProcessor();
    ~ZelvoMordavelProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "ZELVO MORDAVEL"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 2.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override { return heldNames.factory; }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;
    void timerCallback() override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** Text of a real row's plain value, chosen by the row's unit word. */
    static juce::String valueText (const zelvo::mordavel::ParamSpec& info, float value);
    /** Reads a typed text back to a plain value (the inverse of valueText). */
    static float textValue (const zelvo::mordavel::ParamSpec& info, const juce::String& text);

    //==============================================================================
    // Undoable edits: each is one named step of undoManager.

    /** Writes every parameter that differs from values by more than 1e-6, as
        the step stepName. Opens no step when nothing differs. Returns whether
        anything changed. */
    bool setValues (const ValueArray& values, const juce::String& stepName);
    void toggleFreeze();
    void loadFactoryPreset (int index);
    void applySound (const ValueArray& values, const juce::String& name);
    void applySequence (const ValueArray& values, const juce::String& name);
    /** Files the names change (before -> heldNames now) into the step that the
        last setValues named. */
    void addHeldStep (const Held& before);
    void forgetRoll();

    /** Stores the shores and hands them to the audio thread. A value that is
        not finite falls back to its row's default; the rest is brought into
        its row's range and kind. No undo step. */
    void putShores (const Shores& newShores);
    /** Replaces the shores as an undoable step named label; an empty label
        joins the step that is open. */
    void changeShores (const Shores& newShores, const juce::String& label);

    /** Puts the parts named (partOf words, and "SHORES" for the stored shores)
        back to their defaults as one step. Returns the words that were reset. */
    juce::StringArray applyReset (const juce::StringArray& parts);

    /** Rolls the named parts (partOf words and "VAIVEN") toward new random
        values by amount (0..1), as one step. */
    void roll (const juce::StringArray& groups, float amount);
    /** The ORIGINAL toggle: between the values and names from before rolling
        and those after it, one step each way. Does nothing and returns false
        when there was no roll to go back from. */
    bool toggleOriginal();

    /** The plain values that the host parameters hold now. */
    ValueArray currentValues() const;

    /** Files the parameter changes the state has not recorded yet into the
        undo step open now (the state records them on its own timer). */
    void flushParametersToTree();

    //==============================================================================
    // State and user files.

    /** The parameter state's tree with the names and the version: what a user
        preset, sound or sequence file holds. */
    juce::ValueTree makeStateTree();

    /** The parameter values of a user preset, sound or sequence file: table
        defaults overlaid with every PARAM it holds, each made finite and
        brought into its row's range and kind. Empty when the file cannot be
        read or is not a state of ours. */
    std::optional<ValueArray> filePresetValues (const juce::File& file) const;

    /** Loads a user file as a preset, a sound or a sequence, as one named
        step; reports on the status line, also when the file cannot be read
        (and then changes nothing). */
    bool loadUserPreset (const juce::File& file);
    bool loadUserSound (const juce::File& file);
    bool loadUserSequence (const juce::File& file);

    static juce::File getUserPresetFolder();
    static juce::File getUserSoundFolder();
    static juce::File getUserSequenceFolder();

    //==============================================================================
    // MIDI: the message-thread half of MIDI handling, run by the 100 ms timer.

    /** Saves a learned link, loads a program change's preset and carries out a
        learned action, reporting each on the status line. */
    void runMidi();
    juce::String describeMidiTarget (int target) const { return zelvo::MidiMap::describeMidiTarget (target); }
    static juce::String getMidiActionName (int action) { return zelvo::MidiMap::getMidiActionName (action); }

    /** Undo steps that no user gesture closes (automation, learned controllers,
        the pad's drive) are cut after this many actions, so one step cannot grow
        without bound. A step is never cut while a gesture is open. */
    static constexpr int kMaxActionsPerStep = 256;

    /** Whether a change gesture is open on any host parameter (a drag on a
        control or on the pad), so the step it fills must not be cut. */
    bool anyGestureOpen() const noexcept;

    //==============================================================================
    /** Taken by saving and restoring the state (which a host may call on any
        thread) and by every message-thread operation that writes what they
        read: the held names, the shores, the roll memory, the pad set-up and
        the undo history. Never taken by the audio thread. The editor holds it
        around its own direct reads and writes of those members and around
        undo, redo and the steps it opens. */
    juce::CriticalSection stateLock;

    /** The held names, read under stateLock. */
    Held getHeldNames() const;
    /** A copy of the shore slots, read under stateLock. */
    Shores getShores() const;

    //==============================================================================
    std::function<void (const juce::String&)> onStatus;
    juce::UndoManager undoManager { 30000, 50 };
    juce::AudioProcessorValueTreeState apvts;
    std::array<juce::RangedAudioParameter*, kNumParams> params {};
    std::array<std::atomic<float>*, kNumParams> rawValues {};
    ValueArray values {};
    std::array<std::atomic<float>, kNumParams> liveValues;
    std::array<std::atomic<float>, zelvo::mordavel::kNumLfos> lfoOutputs;
    std::atomic<juce::uint32> lastProcessMs { 0 };
    double samplesSinceStamp = 1.0e9; // audio since lastProcessMs was last set; the first block sets it
    double beatClock = 0.0;
    zelvo::mordavel::Engine engineA;
    std::atomic<bool> inputSeen { false };
    zelvo::vaiven::Ferry ferry { zelvo::vaiven::carriedKinds() };
    Shores shores;
    std::array<float, kNumParams> norm {};
    std::array<float, kNumParams> blendA {};
    std::array<float, kNumParams> blendB {};
    zelvo::mordavel::Engine engineB;
    juce::AudioBuffer<float> scratch;
    ValueArray valuesB {};
    float lastCrossfade = 0.0f;
    bool bInSync = false;
    std::optional<std::array<ValueArray, 4>> dockSnapshots;
    Held heldNames;
    std::optional<ValueArray> beforeRollValues;
    std::optional<Held> beforeRollNames;
    ValueArray afterRollValues {};
    Held afterRollNames;
    bool showingOriginal = false;
    juce::Random random;
    std::unique_ptr<zelvo::MidiMap> midiMap;
    bool midiOutAvailable = false;
    bool channelsOwnedByHost = false;
    std::atomic<int> midiChannel { 0 };
    std::atomic<int> outChannel { 1 };
    std::atomic<bool> programChange { true };
    std::atomic<bool> thru { false };
    juce::MidiBuffer midiScratch;
    std::unique_ptr<zelvo::pad::Engine> pad;
    bool randomRequested = false;

    /** The plain values behind rawValues as the audio thread last read them.
        A block reloads only the rows whose host parameter moved since. */
    ValueArray knobs {};

    /** Makes the next block read and work out every row again, as the first
        block does, instead of only what changed. What it plays is the same
        either way; tests compare the two. Audio thread, or while no block runs. */
    void forgetBlockMemory() noexcept;

    /** Plain value of row i for a 0..1 position, as its host parameter's
        convertFrom0to1 gives it, without the virtual calls. */
    float plainOf (int i, float normalised) const noexcept;
    /** Row i's plain value as a 0..1 position, as convertTo0to1 gives it. */
    float normalisedOf (int i, float plain) const noexcept;

private:
    static constexpr int kRowWords = (kNumParams + 31) / 32;
    using RowBits = std::array<juce::uint32, kRowWords>;

    static constexpr bool hasRow (const RowBits& bits, int row) noexcept { return (bits[(size_t) row / 32] & (1u << (row % 32))) != 0; }
    static constexpr void markRow (RowBits& bits, int row) noexcept { bits[(size_t) row / 32] |= 1u << (row % 32); }
    static constexpr void clearRow (RowBits& bits, int row) noexcept { bits[(size_t) row / 32] &= ~(1u << (row % 32)); }

    static constexpr RowBits everyRow() noexcept
    {
        RowBits bits {};
        for (int i = 0; i < kNumParams; ++i)
            markRow (bits, i);
        return bits;
    }

    /** Marks its row as moved. The parameter state calls it after storing the
        row's raw value, so the audio thread, seeing the mark, reads that value
        or a newer one. */
    struct RowWatch : juce::AudioProcessorValueTreeState::Listener
    {
        std::atomic<juce::uint32>* word = nullptr;
        juce::uint32 bit = 0;
        std::atomic<bool>* any = nullptr;
        void parameterChanged (const juce::String&, float) override;
    };

    /** A block's share of the knobs: reloads the moved rows into knobs and
        makes values equal knobs again, touching only rows that differ. */
    void readKnobs() noexcept;
    struct BlockTransport
    {
        bool standalone = false;
        double bpm = 120.0;
        double safeBpm = 120.0;
        int beatsPerBar = 4;
        double ppq = 0.0;
        bool playing = false;
        bool hasPpq = false;
        /** The play head gave a position for this block. */
        bool heard = false;
    };

    BlockTransport readTransport() const;
    /** readTransport, with the LV2 wrapper's gaps filled: it hands over the
        host's position only in blocks where the host sent one (when it jumps
        or the speed changes), so between those the position goes on from the
        last one. Audio thread. */
    BlockTransport blockTransport (int numSamples, double sampleRate) noexcept;
    BlockTransport carriedTransport;
    bool hasCarriedTransport = false;
    /** Puts back the rows the last chunk's LFOs moved, then moves this
        chunk's targets in values (and in valuesB when withB). */
    void applyLfos (bool withB, int beatsPerBar) noexcept;
    bool ferryStep (const BlockTransport& transport, int numSamples, int numChannels,
                    double sampleRate, float& crossTarget) noexcept;
    void startEngineB (const juce::AudioBuffer<float>& buffer, float crossTarget) noexcept;
    void crossfadeEngines (juce::AudioBuffer<float>& buffer, float crossTarget) noexcept;
    void openPendingStep();
    void publishValues() noexcept;
    void report (const juce::String& line);
    /** The state tree of a restored blob with only what the state format
        holds: the known root attributes, one PARAM per host parameter (id and
        value), one of each other part with its own attributes. Invalid when
        the root is not ours. */
    juce::ValueTree readStateTree (const juce::XmlElement& xml) const;
    /** filePresetValues, reporting on the status line when it fails. */
    std::optional<ValueArray> readUserFile (const juce::File& file, const juce::String& topic);
    void splitRunawayStep();

    /** The step name that the last setValues was given, and whether it opened
        that step; addHeldStep opens it when only the names changed. */
    juce::String pendingStepName;
    bool pendingStepOpened = false;

    /** Counts the open change gestures of every host parameter, on whatever
        thread begins or ends them. */
    struct GestureWatch : juce::AudioProcessorListener
    {
        std::array<std::atomic<int>, kNumParams + 4> open {};
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    };
    GestureWatch gestures;

    /** Tells every listener, the format wrapper among them, each host
        parameter's value again, as though each had just changed. */
    void announceHostValues();
    /** The audio thread's part of the above, at the start of every block. */
    void settleHostValues();
    /** A VST3 host that sets a program and then restores a state (as a
        session reopens) would otherwise hear the preset's values last: the
        wrapper keeps what a program change told it off the message thread
        until the next block, and drops what a restore tells it. So a program
        change marks programAwaitsBlock, a restore that follows it asks the
        audio thread to announce every value again before that block ends,
        and each block takes the mark off. */
    std::atomic<bool> programAwaitsBlock { false };
    std::atomic<bool> announceInNextBlock { false };

    /** Tells a VST3 host the values a program change set on its UI thread
        (see setCurrentProgram): on the message thread, under stateLock, the
        current value of each row in rows, which it clears. After a restore,
        a row that holds again what it was told before the restore gets the
        restored value back first. */
    void tellRows (RowBits& rows, bool afterRestore);
    /** The timer's share: tells what is due. */
    void tellWhenDue();
    /** A restore's share, under stateLock, after its values are set: the
        program's rows not told yet never are; rows told a moment ago are
        told again after it. */
    void tellAfterRestore();

    std::array<std::atomic<juce::uint32>, kRowWords> movedRows {};
    /** Set after any mark in movedRows, so a block with none looks at one word. */
    std::atomic<bool> anyMoved { false };
    std::array<RowWatch, kNumParams> rowWatches;
    std::array<const juce::NormalisableRange<float>*, kNumParams> ranges {};
    /** A range that is a plain straight line (no skew, no steps) converts inline. */
    struct Line
    {
        bool straight = false;
        float start = 0.0f, end = 1.0f;
    };
    std::array<Line, kNumParams> lines {};

    /** What a VST3 host has yet to be told, and what it was told, from the
        message thread. Under stateLock. */
    struct HostTelling
    {
        RowBits program {};        // rows a program change set
        int programTicks = 0;      // timer ticks before they are told
        RowBits told {};           // rows told since the last restore
        juce::uint32 lastTold = 0; // when last told: juce::Time::getMillisecondCounter()
        RowBits again {};          // rows to tell again after a restore
        int againTicks = 0;        // timer ticks before they are told
        std::array<float, kNumParams> toldValues {}; // 0..1, as last told
        std::array<float, kNumParams> restored {};   // 0..1, as the restore set them
    };
    HostTelling telling;

    // Audio thread only.
    RowBits normStale {};        // rows of norm the ferry must work out again
    bool valuesAreKnobs = false; // false: values must be copied whole from knobs
    bool ferryHeld = false;      // values and valuesB hold the last ferry step's sets (LFO rows aside)
    ValueArray published {};     // what liveValues holds
    bool publishAll = false;
    bool valuesTouched = true;   // values may differ from published
    // The rows the LFOs moved in the last chunk, with their values before.
    std::array<int, zelvo::mordavel::kNumLfos> lfoRows {};
    std::array<float, zelvo::mordavel::kNumLfos> lfoBeforeA {}, lfoBeforeB {};
    int numLfoRows = 0;
    // The ferry's last conversion of each carried row back to plain units.
    ValueArray carriedInA {}, carriedOutA {}, carriedInB {}, carriedOutB {};
    bool carriedKnown = false;
    std::array<bool, kNumParams> carriedRows {};
    // What each LFO's own rows say, made again after any knob moved or when
    // the bar's length changes.
    struct LfoSetup
    {
        double cycle = 1.0; // beats
        int wave = 0;
        bool moves = false; // on, with a finite depth
        int target = 0;
        float depth = 0.0f;
        bool whole = false; // the target row takes whole values
    };
    std::array<LfoSetup, zelvo::mordavel::kNumLfos> lfoSetups {};
    bool lfoSetupsKnown = false;
    int lfoSetupsBar = 0;
    // The ferry step's knob fields, made again whenever a knob moved (every
    // row counts as moved after construction, prepareToPlay and forgetBlockMemory).
    zelvo::vaiven::Ferry::Step ferryKnobs;
    // The ranges of the ferry's moving rows, in its order, for one straight pass.
    std::array<float, kNumParams> movingStart {}, movingEnd {}, movingPlain {};
    std::array<int, kNumParams> bentMoving {}; // list places of the rows that are not straight
    bool wideBlocks = false;                    // the CPU runs the AVX2 forms
    int numBent = 0;
    int movingList = -1;
    // What publishValues looks at besides publishAll: every row (publishScan),
    // else the marked rows and the first publishMoving rows of ferry.changed.
    // Every write to values outside a whole-set copy marks its row.
    bool publishScan = false;
    RowBits publishRows {};
    int publishMoving = 0;
    void markPublish (int row) noexcept { markRow (publishRows, row); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvoMordavelProcessor)
};

//==============================================================================
inline float ZelvoMordavelProcessor::plainOf (int i, float normalised) const noexcept
{
    // RangedAudioParameter::convertFrom0to1, on the range it would fetch. The
    // host parameters' ranges have no conversion functions of their own; a
    // straight one reduces to the same arithmetic written out.
    // Written as selects, without jumps: the rows' values fall anywhere.
    const auto& line = lines[(size_t) i];
    if (line.straight)
    {
        float p = normalised < 0.0f ? 0.0f : normalised; // juce::jlimit (0, 1, normalised)
        p = 1.0f < p ? 1.0f : p;
        const float v = line.start + (line.end - line.start) * p;
        const float high = v >= line.end ? line.end : v;
        return ((v <= line.start) | (line.end <= line.start)) ? line.start : high;
    }

    const auto& range = *ranges[(size_t) i];
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
}
