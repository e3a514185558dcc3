#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace zelvo::pad
{

/** One pad set-up: the mode, the four axis targets, the four corner targets
    and the corners' directions. Targets are parameter IDs; empty = none. */
struct Template
{
    juce::String name;
    bool corners = false;
    std::array<juce::String, 4> t;
    std::array<juce::String, 4> c;
    std::array<bool, 4> d { false, false, false, false }; // true: toward 0

    bool operator== (const Template& o) const
    {
        return name == o.name && corners == o.corners && t == o.t && c == o.c && d == o.d;
    }
    bool operator!= (const Template& o) const { return ! (*this == o); }
};

/** Most user templates read from one file: far more than anyone keeps, few
    enough that a hostile file costs nothing. */
constexpr int kMaxTemplates = 1000;

/** The templates of a "Pad Templates.xml" file, in file order, at most
    kMaxTemplates (dropped counts the rest); empty when the file is missing or
    does not parse. Any root and child tags are read. */
std::vector<Template> readTemplates (const juce::File& file, int* dropped = nullptr);

/** Replaces the file with the list (creating its folder). False when the
    folder or the file could not be written; the old file then stays. */
bool writeTemplates (const juce::File& file, const std::vector<Template>& list);

//==============================================================================
inline const char* axisLetter (int axis) noexcept
{
    static const char* const letters[4] { "X", "Y", "Z", "W" };
    return letters[juce::jlimit (0, 3, axis)];
}

inline const char* driveShapeName (int shape) noexcept
{
    static const char* const names[6] { "CIRCLE", "FIGURE 8", "SWEEP", "BOUNCE", "SQUARE", "DRIFT" };
    return names[juce::jlimit (0, 5, shape)];
}

inline const char* driveRateName (int rate) noexcept
{
    static const char* const names[6] { "1/4", "1/2", "1 BAR", "2 BARS", "4 BARS", "8 BARS" };
    return names[juce::jlimit (0, 5, rate)];
}

/** Beats per drive cycle of a rate (limited to 0..5): 1, 2, 4, 8, 16, 32. */
inline double driveBeats (int rate) noexcept
{
    return static_cast<double> (1 << juce::jlimit (0, 5, rate));
}

/** v limited to 0..1; NaN gives 0. */
inline float limit01 (float v) noexcept
{
    return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f;
}

/** A phase kept where whole quarter cycles still fit an int; its fractional
    position is unchanged. Non-finite phases count as 0. */
inline double safePhase (double phase) noexcept
{
    if (! std::isfinite (phase))
        return 0.0;
    return std::abs (phase) < 1.0e8 ? phase : phase - std::floor (phase);
}

/** The drive's point of shape 0..4 at phase (in cycles) around (cx, cy),
    reaching size / 2 on each side; each coordinate limited to 0..1. Shapes
    other than 1..4 (DRIFT included) give the circle. Y grows upwards. */
inline juce::Point<float> drivePoint (int shape, double phase, float size, float cx, float cy) noexcept
{
    phase = safePhase (phase);
    const double a = juce::MathConstants<double>::twoPi * phase;
    double wx = std::cos (a), wy = std::sin (a);

    auto tri = [] (double u) { return u < 0.5 ? 4.0 * u - 1.0 : 3.0 - 4.0 * u; };

    switch (shape)
    {
        case 1: wx = std::sin (a); wy = 0.5 * std::sin (2.0 * a); break;
        case 2: wx = std::sin (a); wy = 0.0; break;
        case 3:
        {
            const double g = 1.5 * phase + 0.25;
            wx = tri (phase - std::floor (phase));
            wy = tri (g - std::floor (g));
            break;
        }
        case 4:
        {
            static constexpr double corner[4][2] { { -1.0, 1.0 }, { 1.0, 1.0 }, { 1.0, -1.0 }, { -1.0, -1.0 } };
            const double quarters = std::floor (4.0 * phase);
            const int q = static_cast<int> (quarters);
            const int current = ((q % 4) + 4) % 4;
            const int previous = (current + 3) % 4;
            const double z = juce::jlimit (0.0, 1.0, (4.0 * phase - quarters) / 0.2);
            const double e = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * z);
            wx = corner[previous][0] + (corner[current][0] - corner[previous][0]) * e;
            wy = corner[previous][1] + (corner[current][1] - corner[previous][1]) * e;
            break;
        }
        default: break;
    }

    const double half = 0.5 * static_cast<double> (size);
    return { limit01 (static_cast<float> (static_cast<double> (cx) + half * wx)),
             limit01 (static_cast<float> (static_cast<double> (cy) + half * wy)) };
}

//==============================================================================
/** The XYZW pad: four host parameters that move other parameters, directly
    (axes) or by closeness to four corners, with spring-back or hold on
    release and a tempo-locked drive. Its set-up lives in the "PAD" child of
    the parameter state, so it is saved, restored and undone with it.

    Message thread only, except parameterChanged (any thread) and the audio
    block's writes of bpm, ppq and playing.

    Its 16 ms timer runs only while it has work (a change of the pad's
    parameters or set-up still to apply, a touch, a held pad, a drive that
    runs) and stops itself after the tick that finds none. Changes on the
    message thread start it at once; changes from other threads (host
    automation, learned MIDI) only raise flags, and the owner's message-thread
    timer calls wake() to start it. */
class Engine : public juce::Timer,
               public juce::AudioProcessorValueTreeState::Listener,
               public juce::ValueTree::Listener
{
public:
    struct Setup
    {
        std::vector<juce::RangedAudioParameter*> targets; // what a slot may drive
        std::function<juce::String (int)> moduleName;     // module word of a target index
        std::vector<Template> builtIns;                   // the first is the initial set-up
        juce::String templatesFile;                       // full path of the user's template file
        bool extraButtons = true;
        juce::String prefix = "pad";
        std::function<void (const juce::String&)> report; // the status line, when there is one
        /** Held while the set-up is read or written, against a state save or
            restore on another thread; the engine's own when none is given. */
        juce::CriticalSection* stateLock = nullptr;
    };

    Engine (juce::AudioProcessorValueTreeState& state, Setup setupToUse);
    ~Engine() override;

    //==============================================================================
    void ensureSetup();

    bool isOn() const;
    bool isDriveOn() const;
    bool isCorners() const;
    bool isHold() const;
    int driveRate() const;  // as stored
    int driveShape() const; // as stored
    float driveSize() const;
    juce::String templateName() const;
    bool cornerDown (int corner) const;
    int cornerTarget (int i) const; // index into targets, -1 for none
    int axisTarget (int i) const;
    int target (int slot) const;

    /** Writes a PAD property through the undo manager (joining the current
        transaction). */
    void set (const juce::String& key, const juce::var& value);
    void setDrive (bool on);

    void beginTouch();
    /** The pad panel's release: clears padGesture itself and ends the pad
        parameters' gestures, so the panel must not clear padGesture first.
        Without HOLD (and with the drive off) the targets and X/Y spring back. */
    void endTouch();
    void dropTouch();

    juce::String valueText (int targetIndex, float normalised) const;

    //==============================================================================
    // Templates
    void applyTemplate (const Template& t, bool undoable);
    std::vector<Template> userTemplates() const;
    /** False when the file could not be written. A file there that could not
        be read is first kept beside it (keptCopy). */
    bool writeUserTemplates (const std::vector<Template>& list);

    /** Where the last write kept an unreadable template file of the user's; a
        default File when it kept none. */
    juce::File keptCopy;

    /** The current set-up as a template of that name. */
    Template currentTemplate (const juce::String& name) const;
    /** Saves the current set-up under name (trimmed, in capitals), replacing a
        template of that name and moving it to the end; on success "template"
        takes the name. False for an empty name or a failed write. */
    bool saveUserTemplate (const juce::String& name);
    /** Renames the user template from (to trimmed, in capitals), dropping any
        other template already called so. False when from is not there, the
        new name is empty or the write failed. */
    bool renameUserTemplate (const juce::String& from, const juce::String& to);
    /** Removes every user template of that name. False when the write failed. */
    bool deleteUserTemplate (const juce::String& name);

    /** Starts the timer when there is work for it. Message thread. */
    void wake();
    /** Whether a tick would do anything now. */
    bool hasWork() const;

    static constexpr int kTickMs = 16;

    //==============================================================================
    void timerCallback() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    juce::AudioProcessorValueTreeState& apvts;
    Setup setup;
    std::array<juce::RangedAudioParameter*, 4> padParams {};
    std::array<std::atomic<bool>, 4> changed;
    std::array<float, 4> lastPad {};
    bool touching = false;
    bool padGesture = false; // the panel holds the pad
    std::atomic<bool> muted { false };
    std::atomic<bool> stateReplaced { false };
    std::array<float, 2> rest { 0.5f, 0.5f };
    std::vector<std::pair<int, float>> touches;
    juce::uint32 lastMoveMs = 0;
    int changeCount = 0;
    std::atomic<double> bpm { 120.0 };
    std::atomic<double> ppq { 0.0 };
    std::atomic<bool> playing { false };
    std::array<float, 2> driveCentre { 0.5f, 0.5f };
    double drivePhase = 0.0;
    double driveTickMs = 0.0;
    int driveQuarter = -1;
    std::array<float, 2> walkFrom { 0.0f, 0.0f };
    std::array<float, 2> walkTo { 0.0f, 0.0f };
    juce::Random walkRandom;

    /** Millisecond clock of the timer; empty: the system's high-resolution
        counter. Tests set it to step time by hand. */
    std::function<double()> clock;

private:
    juce::CriticalSection ownLock;
    const juce::CriticalSection& setupLock() const noexcept;
    juce::var padProperty (const juce::Identifier& name, const juce::var& fallback) const;
    juce::ValueTree padTree() const;
    float padValue (int axis) const;
    int findTarget (const juce::String& id) const;
    juce::RangedAudioParameter* targetParam (int index) const;
    double nowMs() const;
    void endTouchGestures();
    void blendCorners();
    void driveStep (double dt);
    /** Starts the timer if it stands; called where the message thread may have given it work. */
    void run();

    std::array<juce::String, 4> axisIds; // prefix + letter, compared without building strings
};

} // namespace zelvo::pad
