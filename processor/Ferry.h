#pragma once

#include "Parameters.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <vector>

namespace zelvo::vaiven
{

/** Shore slots: 0 is never heard (route position 0 is the knobs), 1..7 are B..H. */
constexpr int kNumSlots = 8;

/** What the ferry does with a parameter. */
enum Carry : int
{
    notCarried = 0,
    continuous = 1,
    discrete = 2
};

/** Carry kind of every table row: THE MIXER, the LFOs, VAIVÉN's own controls,
    TEMPO, MIX LOCK and FRENO stay on their knobs; the rest is carried, blended
    when real and switched whole otherwise. */
std::vector<int> carriedKinds();

/** Beats of a TIDE RATE choice (clamped to 0..8); bars are 4 beats here. */
double tideBeats (int index) noexcept;

/** Beats of one crossing for a CROSSING choice (clamped to 0..8); CUT is 0. */
double crossingBeats (int index) noexcept;

/** Tide shapes (TIDE SHAPE). */
enum TideShape : int
{
    tideSine = 0,
    tideRamp = 1,
    tideStep = 2,
    tideHold = 3
};

/** Pad corners as engine slots and blend weights name them. */
enum Corner : int
{
    cornerA = 0,
    cornerB = 1,
    cornerC = 2,
    cornerD = 3
};

/** Brings a shore's plain values into their rows' ranges and kinds: a value
    that is not finite falls back to the row's default, the rest is clamped,
    switches become 0 or 1 and whole-number rows are rounded. */
void cleanShoreValues (zelvo::mordavel::ValueArray& values) noexcept;

/** The VAIVÉN crossing state and the hand-over of the shores from the message
    thread to the audio thread.

    The message thread writes `pending` under `lock` (waiting for it); the audio
    thread only tries the lock and, when it is busy, keeps its last `live`
    copies. Every vector is sized once by the constructor, so the audio thread
    copies without allocating. */
struct Ferry
{
    /** What one ferry step reads from the block's values and transport. */
    struct Step
    {
        float position = 0.0f;      // VAIVÉN POSITION
        int shores = 2;             // route length, 2..8
        bool tide = false;
        double tideLength = 16.0;   // beats
        int tideShape = tideSine;
        double crossingLength = 4.0; // beats; 0 = CUT
        bool pad = false;
        float padX = 0.0f;
        float padY = 0.0f;
        double beats = 0.0;         // beats this block lasts
        bool synced = false;        // the host plays and gives a position
        double ppq = 0.0;
    };

    explicit Ferry (std::vector<int> carryKinds);
    ~Ferry();

    /** Message thread: hands slot (1..7) to the audio thread; normalised holds
        `count` values, or is null for an empty slot. Waits for the lock. */
    void hand (int slot, const float* normalised);

    /** Audio thread: takes the pending slots when they changed and the lock is
        free. Never waits; returns whether it copied. */
    bool take() noexcept;

    /** Audio thread, VAIVÉN off: the ferry stands on the knobs, so switching
        VAIVÉN on starts from there. Values that are not finite keep the ferry
        where it is. */
    void followKnobs (float position, float padX, float padY) noexcept;

    /** Audio thread: moves the ferry for one block and blends the normalised
        block values `norm` with the live shores into blendA and blendB (all
        `count` long). Returns the share of engine B, 0..1.

        normMoved false says norm holds what it held at the last call, so a
        blend of the same arrays writes only the rows it changes: then
        `wroteAll` is false and `changed` lists them (`numChanged` long).
        With writeChanged false those rows' blends are left in changedBlend
        only, for the caller to put into blendA and blendB (both the same). */
    float cross (const Step& step, const float* norm, float* blendA, float* blendB, bool normMoved = true,
                 bool writeChanged = true) noexcept;

    //==========================================================================
    std::vector<int> kinds;
    int count = 0;
    juce::SpinLock lock;
    std::array<std::vector<float>, kNumSlots> pending;
    bool pendingOn[kNumSlots] {};
    int pendingVersion = 0;
    std::array<std::vector<float>, kNumSlots> live;
    bool liveOn[kNumSlots] {};
    int liveVersion = 0;
    float pos = 0.0f;
    float xy[2] { 0.0f, 0.0f };
    int pair[2] { cornerA, cornerB };
    double tidePhase = 0.0;
    std::atomic<float> posOut { 0.0f };
    std::atomic<float> xyOut[2] { { 0.0f }, { 0.0f } };

    bool wroteAll = true;
    std::vector<int> changed;
    std::vector<float> changedBlend; // the blend of each changed row, in the same order
    int numChanged = 0;
    /** Counts the lists of moving rows: while it stands, `changed` lists the
        same rows in the same order whenever it is not empty. */
    int movingList = 0;

    /** Makes the next cross blend every row again. */
    void forgetBlend() noexcept { made.known = false; }

private:
    /** What the last blend was made from. A line blend of the same sources
        and segment changes only in its continuous rows whose two shores
        differ (the others are from + u x 0, whatever u is); a pad blend with
        the same weights and pair does not change at all. */
    struct Made
    {
        bool known = false;
        bool pad = false;
        const float* norm = nullptr;
        const float* from = nullptr;
        const float* to = nullptr;
        float* blendA = nullptr;
        float* blendB = nullptr;
        int seg = 0;
        int liveVersion = 0;
        float u = 0.0f;
        float w[4] {};
        int pair[2] {};
    };
    Made made;
    // The knobs followKnobs last stood the ferry on; a cross moves it off them.
    bool standing = false;
    float stoodOn[3] {};
    std::vector<int> moving; // line mode: continuous rows whose shores differ
    // Their two shores' values, in list order, so a block's blend is one pass
    // over packed arrays (valid while the sources are the same).
    std::vector<float> movingFrom, movingTo;
    bool wide = false; // the CPU runs the AVX2 forms
    int numMoving = 0;

    bool sameSources (bool pad, const float* norm, float* blendA, float* blendB, bool normMoved) const noexcept;
    void remember (bool pad, const float* norm, float* blendA, float* blendB) noexcept;

    float crossLine (const Step& step, const float* norm, float* blendA, float* blendB, bool same, bool writeChanged) noexcept;
    float crossPad (const Step& step, const float* norm, float* blendA, float* blendB, bool same) noexcept;
    double advanceTide (const Step& step) noexcept;
    const float* source (int slot, const float* norm) const noexcept;

    JUCE_DECLARE_NON_COPYABLE (Ferry)
};

} // namespace zelvo::vaiven
