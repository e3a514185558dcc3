#pragma once

#include "ChunkMemo.h"
#include "EngineView.h"
#include "Modules.h"
#include "Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

namespace zelvo::mordavel
{

/** What the engine is told of time for one chunk. */
struct Transport
{
    bool hostSync = false;      // a host drives the clock
    bool playing = false;       // read only with hostSync
    double bpm = 120.0;         // 120 is used when not above 1 or not finite
    double ppqPosition = 0.0;   // beat of the chunk's first sample; read only with hostSync
    int beatsPerBar = 4;        // 1 is used below 2
};

/** Beats per step of a RATE choice (0..12, clamped); "1 BAR" is beatsPerBar beats. */
double getRateBeats (int rate, int beatsPerBar) noexcept;

/** Beats per RESTART period (0..4, clamped); "NEVER" gives 0. */
double getRestartBeats (int restart, int beatsPerBar) noexcept;

/** Three formants of a vowel (0..4: A E I O U) for a VOICE KIND (0..3), both clamped. */
struct Formants
{
    std::array<float, 3> freq;  // Hz
    std::array<float, 3> gain;
    std::array<float, 3> width; // resonance before THROAT and SHARP
};

Formants getFormants (int vowel, int kind) noexcept;

/** The stages of the sample loop (EngineKernel.cpp and the Kernel*.h it reads). */
namespace kernel
{
    struct ClockStage;
    struct CoefficientStage;
    struct FilterStage;
    struct OutputStage;
    struct RestStage;
}

/** Stream constants of the step dice. */
namespace dice
{
    constexpr std::uint64_t chance = 0x3d2c7579833387b6ULL;
    constexpr std::uint64_t jitter = 0xfacbfb4af9221a85ULL;
    constexpr std::array<std::uint64_t, 4> random { 0x1e963abcc199c3dbULL, 0xddee8229de7ea994ULL,
                                                    0x9d46c996fb638f4dULL, 0x5c9f110418487506ULL };
    constexpr std::array<std::uint64_t, 4> drunk { 0x3c5014abafb85e41ULL, 0xfba85c18cc9d43faULL,
                                                   0xbb00a385e98229b3ULL, 0x7a58eaf306670f6cULL };
}

/** Stateless die of a step: a float in [0, 1) from the step number and a stream. */
float stepDice (std::int64_t step, std::uint64_t stream) noexcept;

/** The sound engine: turns a chunk of stereo (or mono) audio, the plain
    parameter values and the transport into the filtered chunk, in place.

    A plain value of fixed size: no pointers, no allocation. Copying an engine
    copies its whole state except the display lock, so a second engine can take
    over from exactly where the first one is. */
class Engine
{
public:
    //==========================================================================
    /** Smoothed or target parameters of a KNIFE blade; frequencies in log2 Hz. */
    struct KnifeParams
    {
        float edge = 0.0f;
        float bite = 0.0f;
        float vowel = 0.0f;
        float hone = 0.0f;
        float point = 1.0f;
        float blade = 0.0f;
        float strop = 0.0f;
        float nick = 0.0f;
        std::array<float, 3> formantFreq {};
        std::array<float, 3> formantGain {};
        std::array<float, 3> formantQ { 6.0f, 9.0f, 12.0f };
    };

    /** Smoothed or target parameters of a GLASS blade. */
    struct GlassParams
    {
        float edge = 0.0f;
        float bite = 0.0f;
        float low = 1.0f;
        float band = 0.0f;
        float high = 0.0f;
        float vowel = 0.0f;
        std::array<float, 3> formantFreq {};
        std::array<float, 3> formantGain {};
        std::array<float, 3> formantQ { 6.0f, 9.0f, 12.0f };
    };

    /** One sample's KNIFE coefficients of one blade. */
    struct Coef
    {
        float g = 0.1f;
        float k = 1.0f;
        float whistleK = 1.0f;
        float lowMix = 1.0f;
        float bandMix = 1.0f;
        float highMix = 1.0f;
        int stages = 1;
        bool whistle = false;
        bool formantsOn = false;
        float whistleLevel = 0.0f;
        float vowel = 0.0f;
        float formantMakeup = 0.0f;
        std::array<float, 3> formantG {};
        std::array<float, 3> formantK {};
        std::array<float, 3> formantGain {};

        // Made by makeKnifeCoef from the fields above, so the ticks need no
        // division.
        float h = 1.0f / 1.11f;                       // 1 / (1 + g (g + k))
        float whistleH = 1.0f / 1.11f;                // 1 / (1 + g (g + whistleK))
        std::array<float, 3> formantH { 1.0f, 1.0f, 1.0f };
    };

    /** One sample's GLASS coefficients of one blade. */
    struct GlassCoef
    {
        float g = 0.1f;
        float firstK = 1.414f;
        float k = 1.414f;
        float low = 1.0f;
        float band = 0.0f;
        float high = 0.0f;
        float vowel = 0.0f;
        float biteGain = 1.0f;
        int stages = 1;
        bool scream = false;
        bool filterOn = true;
        bool formantsOn = false;
        float clip = 4.0f;
        float drive = 1.0f;
        float invDrive = 1.0f;
        std::array<float, 3> formantG {};
        std::array<float, 3> formantK {};
        std::array<float, 3> formantGain {};

        // Made by makeGlassCoef (see Coef).
        float h = 1.0f / (1.0f + 0.1f * 1.514f);      // 1 / (1 + g (g + k))
        float firstH = 1.0f / (1.0f + 0.1f * 1.514f); // 1 / (1 + g (g + firstK))
        float invClip = 0.25f;
        std::array<float, 3> formantH { 1.0f, 1.0f, 1.0f };
    };

    /** State of one blade filter on one channel. */
    struct Blade
    {
        std::array<float, 2> stage1 {};                       // band, low
        std::array<float, 2> stage2 {};                       // second stage or whistle
        std::array<std::array<float, 2>, 3> formantState {};  // F1..F3: band, low
    };

    /** The blades' constants of one chunk. */
    struct BladeConstants
    {
        float glideCoef = 1.0f;     // edge and bite
        float shapeCoef = 1.0f;     // shape weights and formants
        float nyquistLimit = 20000.0f;
        int stone = 0;              // 0..2
        float knifeDamping = 1.0f;  // 1 / Q of the KNIFE edge: SHARP's, 0.7 of it for two stages
        float morphCoef = 1.0f;     // engine crossfade per sample
        float piOverRate = 0.0f;    // pi / sampleRate, for tan (pi f / sr)
    };

    /** The display lock: a spin lock, as juce::SpinLock, but let go with a
        release store rather than a full fence, which the audio thread would
        otherwise pay at the end of every chunk. A copy of an engine gets a
        fresh, unlocked one. */
    class DisplayLock
    {
    public:
        DisplayLock() noexcept = default;
        DisplayLock (const DisplayLock&) noexcept {}
        DisplayLock& operator= (const DisplayLock&) noexcept { return *this; }

        bool tryEnter() const noexcept
        {
            bool free = false;
            return held.compare_exchange_strong (free, true, std::memory_order_acquire, std::memory_order_relaxed);
        }

        void enter() const noexcept
        {
            // Held only for one copy: try a few times, then give the holder the core.
            for (int tries = 0; tries < 20; ++tries)
                if (tryEnter())
                    return;
            while (! tryEnter())
                std::this_thread::yield();
        }

        void exit() const noexcept { held.store (false, std::memory_order_release); }

        using ScopedLockType = juce::GenericScopedLock<DisplayLock>;

    private:
        mutable std::atomic<bool> held { false };
    };

    /** The compiled forms of the sample loop: plain x86-64, and AVX2 (eight
        lanes where the plain form has four; no FMA, so both play the same
        samples bit for bit). Automatic takes AVX2 when the processor has it. */
    enum class Path : int
    {
        automatic = 0,
        generic = 1,
        avx2 = 2
    };

    /** Whether this processor can run the AVX2 form. */
    static bool hasAvx2Path() noexcept;

    //==========================================================================
    Engine() noexcept;

    /** Back to a standing clock and clean filters. Allocates nothing.
        A rate that is not above 0 (or not finite) counts as 48000. */
    void reset (double newSampleRate) noexcept;

    /** Processes the first two channels of io in place (any length; the
        processor passes at most 64 samples). Audio thread; never allocates,
        takes only `lock`, once, at the end. */
    void process (const ValueArray& values, juce::AudioBuffer<float>& io, const Transport& transport) noexcept;

    /** The same in a chosen form (tests and benchmarks compare them); a form
        the processor cannot run falls back to the plain one. */
    void process (const ValueArray& values, juce::AudioBuffer<float>& io, const Transport& transport, Path path) noexcept;

    /** Writes blade b's KNIFE and GLASS targets from the lane positions. */
    void computeTargets (const ValueArray& values, int blade, const std::array<int, 4>& laneSteps) noexcept;

    /** The blades' chunk constants for the given values and step length. */
    BladeConstants makeBladeConstants (const ValueArray& values, double stepSeconds) const noexcept;

    /** Moves knifeNow[blade] one sample toward its target and makes this
        sample's KNIFE coefficients; returns the blade's cutoff in Hz. */
    float makeKnifeCoef (int blade, float octaves, float biteOffset, Coef& out, const BladeConstants& constants) noexcept;

    /** The same for GLASS; there is no bite offset. */
    float makeGlassCoef (int blade, float octaves, GlassCoef& out, const BladeConstants& constants) noexcept;

    /** One KNIFE output sample; c must come from makeKnifeCoef. */
    static float tickKnife (Blade& state, const Coef& c, float x) noexcept;

    /** One GLASS output sample; c must come from makeGlassCoef. */
    static float tickGlass (Blade& state, const GlassCoef& c, float x) noexcept;

    /** A copy of `view` taken under `lock` (for the editor). */
    EngineView copyView() const noexcept;

    /** True when the last chunk came in silent onto filters that had died
        away, so their work was skipped (the clock, the glides and the meters
        went on). */
    bool isResting() const noexcept { return resting; }

    /** True when the last chunk was still: resting with nothing left to
        move, it advanced the clock, let the envelopes fall and wrote zeros
        while the display records stood. */
    bool isStill() const noexcept { return still; }

    /** For tests: the next chunk takes the resting passes in full, even
        where it could be still. */
    void runNextInFull() noexcept { work.stands = false; }

    /** A blade's display records as a chunk left them (the view is made
        from these), with their cutoffs in Hz. */
    struct Records
    {
        Coef knife;
        float knifeCut;
        GlassCoef glass;
        float glassCut;
    };

    /** For tests: the records of blade b (0 coarse, 1 fine). */
    Records lastRecords (int b) const noexcept
    {
        const auto i = static_cast<size_t> (juce::jlimit (0, 1, b));
        return { work.knife[i], work.knifeCut[i], work.glass[i], work.glassCut[i] };
    }

    //==========================================================================
    double sampleRate = 48000.0;
    std::array<Blade, 4> knifeBlades {};        // coarse ch 0, coarse ch 1, fine ch 0, fine ch 1
    std::array<Blade, 4> glassBlades {};
    std::array<KnifeParams, 2> knifeNow {};     // coarse, fine
    std::array<KnifeParams, 2> knifeTarget {};
    std::array<GlassParams, 2> glassNow {};
    std::array<GlassParams, 2> glassTarget {};
    float engineMorph = 0.0f;                   // 0 KNIFE .. 1 GLASS
    bool fresh = true;                          // next chunk snaps smoothed values to targets
    std::array<std::array<float, 8>, 2> keepFilters {};
    std::array<std::array<float, 6>, 2> sparksFilters {};
    std::array<float, 2> pressEnv {};           // fast, slow
    float pressGain = 1.0f;
    float inPower = 0.0f;
    float wetPower = 0.0f;
    float matchGain = 1.0f;
    std::int64_t stepCounter = kNoStep;
    int strikeIndex = -1;
    std::array<int, 4> steps {};                // EDGE, BITE, SHAPE, STRIKES
    std::array<int, 4> drunkWalk {};
    std::array<std::array<int, 4>, 32> laneRing {};
    int ringIndex = 0;
    float jitterOctaves = 0.0f;
    bool skipped = false;
    double beatPosition = 0.0;                  // beat after the last chunk; 0 while standing
    bool running = false;
    double silence = 3.0;                       // seconds of quiet input (own clock)
    double strikeTime = 10.0;
    double strikePeriod = 1.0;
    float strikeFlash = 0.0f;
    float followEnv = 0.0f;
    float chopGain = 1.0f;
    float kickOctaves = 0.0f;
    float kickBite = 0.0f;
    float freeze = 0.0f;
    std::array<float, 2> crushHeld {};
    float crushCount = 0.0f;
    std::array<std::array<float, 2>, 2> lowCutState {};
    std::array<std::array<float, 2>, 2> highCutState {};
    std::array<float, 2> dcIn {};
    std::array<float, 2> dcOut {};
    std::array<float, 2> dryMix { 0.0f, 1.0f }; // dry gain, mix gain
    DisplayLock lock;                           // guards view
    EngineView view;
    std::array<float, 4> meters {};             // input, wet, sparks, before PRESS

private:
    friend struct EngineKernel;
    friend struct EngineRest;
    friend struct kernel::ClockStage;
    friend struct kernel::CoefficientStage;
    friend struct kernel::FilterStage;
    friend struct kernel::OutputStage;
    friend struct kernel::RestStage;
    friend struct ChunkChecks;
    friend struct TargetChecks;

    /** What one process call works out before its sample loop. */
    struct Chunk
    {
        int samples = 0;
        int channels = 0;
        bool wasCleared = false;
        bool silentInput = false; // every sample read is exactly zero
        bool rest = false;        // silent input onto filters at rest: they are skipped
        bool frontZero = false;   // the rest check found every blade and SPARKS state zero

        double bpm = 120.0;
        double start = 0.0;
        double beatsPerSample = 0.0; // 0 while the clock stands
        int beatsPerBar = 1;
        double stepBeats = 0.25;
        double restartBeats = 0.0;
        double pairBeats = 0.5;
        double first = 0.25;
        double second = 0.25;
        int lag = 0;

        bool freno = false;
        bool pedal = false;
        float chance = 1.0f;
        float jitter = 0.0f;
        int shift = 0;
        int direction = 0;
        std::array<int, 4> lengths { 16, 16, 16, 16 };

        BladeConstants blades;
        dsp::ModuleConstants mods;

        Coef knife[2];
        GlassCoef glass[2];
        float knifeCut[2] { 1000.0f, 1000.0f };
        float glassCut[2] { 1000.0f, 1000.0f };

        float inMax = 0.0f, wetMax = 0.0f, sparksPeak = 0.0f, preMax = 0.0f;
        float outputSum = 0.0f; // not finite when a sample before the clip was not

        /** Set by the sample loop: this chunk rested and left the display
            records and KEEP standing, so the next may be still. */
        bool stands = false;
    };

    /** What computeTargets reads: EDGE, RANGE, BITE and SHARP, VOICE on,
        kind, size and throat, FINE OFFSET (fine blade only), then what moves
        without the setup: the three lanes' values at their steps and the
        jitter. */
    using TargetInputs = float[13];
    static constexpr int kMovingInputs = 9; // the lanes and the jitter from here on

    /** computeTargets' work for blade b. */
    void writeTargets (const ValueArray& values, size_t b, float e, float laneBite, float laneShape) noexcept;

    /** computeTargets for both blades from the chunk, once its setup stands
        for these values: the knobs among the inputs are the setup's rows, so
        for targets last made or checked under the same setup only the lanes,
        the jitter and the targets themselves are compared. */
    void chunkTargets (const ValueArray& values, const std::array<int, 4>& coarseSteps,
                       const std::array<int, 4>& fineSteps) noexcept;

    /** Makes blade b's targets from in and remembers them with in. */
    void remakeTargets (const ValueArray& values, size_t b, const TargetInputs& in) noexcept;

    /** Zero into the formant fields of a chunk's display records. */
    static void blankFormants (Chunk& chunk) noexcept;

    /** Works out what a chunk takes from the values, the tempo, the bar and
        the rate alone into `setup`. */
    void makeSetup (const ValueArray& values, double bpm, int beatsPerBar) noexcept;
    void runChunk (const ValueArray& values, juce::AudioBuffer<float>& io, Chunk& chunk, Path path) noexcept;
    bool stateIsFinite (int channels) const noexcept;
    void recover (juce::AudioBuffer<float>& io) noexcept;
    /** Filters, envelopes and the step state back to their start; the clock's
        position, the lanes and the sample rate stay. */
    void clearState() noexcept;
    void publish (const ValueArray& values, const Chunk& chunk) noexcept;
    /** True when the filters this chunk runs hold zero (the KEEP split, at
        most a remainder far below hearing, and exactly zero where GLASS may
        take it), so that silent input would leave them so. */
    bool filtersAtRest (Chunk& chunk) const noexcept;
    /** After a silent chunk: filter states that have died away below any
        hearing are set to zero, so that the next silent chunks can rest. */
    void settle (const Chunk& chunk) noexcept;

    bool resting = false; // the last chunk skipped its filters
    bool still = false;   // ... and everything else that could move

    /** Chunk constants remembered with their settings (a cache of pure
        results, so copying or keeping it never changes a sound). */
    mutable ChunkMemo memo;

    /** The last chunk's record as its settings left it before the sample
        loop, with those settings: a chunk with the same values (bit for bit,
        the lanes' steps and the VAIVÉN and LFO rows aside: the setup reads
        none), tempo, bar and rate
        starts from a copy instead of working them out again. Pure like
        `memo`. */
    Chunk setup;

    /** The chunk being run: a copy of `setup` with the sample loop's records. */
    Chunk work;
    bool workValid = false;

    /** Per blade: the inputs of the last targets computeTargets wrote, and
        those targets (if anything else wrote them since, they are made
        again). */
    struct TargetsMade
    {
        TargetInputs inputs {};
        KnifeParams knife;
        GlassParams glass;
        bool valid = false;
        std::uint64_t setupMade = 0; // the setup (setupCount) its knobs are known to match; 0: none
    };
    std::array<TargetsMade, 2> targetsMade {};
    ValueArray setupValues {};
    double setupRate = 0.0, setupBpm = 0.0;
    int setupBeatsPerBar = 0;
    bool setupValid = false;
    std::uint64_t setupCount = 0; // setups made so far: names the one standing

    /** hasAvx2Path() as reset found it. */
    bool wideChecks = false;
    /** This chunk runs the AVX2 forms, of the sample loop and of the chunk's
        checks (which give the same answers in fewer steps). */
    bool checksWide = false;
};

} // namespace zelvo::mordavel
