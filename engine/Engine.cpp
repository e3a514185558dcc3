#include "Engine.h"

#include "BladeDsp.h"
#include "EngineChunk.h"
#include "SameBits.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace zelvo::mordavel
{

namespace
{
    double finiteOr (double v, double fallback) noexcept
    {
        return std::isfinite (v) ? v : fallback;
    }

    // The chunk setup reads the rows around the lanes' steps, never a step,
    // and never the VAIVÉN and LFO rows, which only the processor reads.
    constexpr int kFirstStepRow = kLaneBase[0];
    constexpr int kAfterStepRows = kLaneBase[kNumLanes - 1] + kLaneSteps;
    constexpr int kFirstProcessorRow = param::vaivenOn;
    constexpr int kAfterProcessorRows = param::lfo3Depth + 1;
    static_assert (kLaneBase[1] == kLaneBase[0] + kLaneSteps && kLaneBase[2] == kLaneBase[1] + kLaneSteps
                       && kLaneBase[3] == kLaneBase[2] + kLaneSteps,
                   "the lanes' steps are one block of rows");
    static_assert (kAfterStepRows <= kFirstProcessorRow && kAfterProcessorRows == param::engine,
                   "the processor's rows are one block of rows before ENGINE");

    /** Zero into a record's three formant fields, which lie side by side. */
    template <typename Record>
    void blankRecordFormants (Record& r) noexcept
    {
        static_assert (std::is_standard_layout_v<Record>
                           && offsetof (Record, formantK) == offsetof (Record, formantG) + sizeof (r.formantG)
                           && offsetof (Record, formantGain) == offsetof (Record, formantK) + sizeof (r.formantK),
                       "the formant fields lie side by side");
        std::memset (reinterpret_cast<unsigned char*> (&r) + offsetof (Record, formantG), 0,
                     sizeof (r.formantG) + sizeof (r.formantK) + sizeof (r.formantGain));
    }

    void keepSetupRows (ValueArray& kept, const ValueArray& values) noexcept
    {
        std::memcpy (kept.data(), values.data(), sizeof (float) * kFirstStepRow);
        std::memcpy (kept.data() + kAfterStepRows, values.data() + kAfterStepRows, sizeof (float) * (kFirstProcessorRow - kAfterStepRows));
        std::memcpy (kept.data() + kAfterProcessorRows, values.data() + kAfterProcessorRows, sizeof (float) * (kNumParams - kAfterProcessorRows));
    }

} // namespace

/** The chunk's checks of whole blocks of bits, each in the plain and the
    AVX2 form (the same answers; the wide one where it runs). */
struct ChunkChecks
{
    static constexpr size_t kLeadBytes = sizeof (float) * kFirstStepRow;
    static constexpr size_t kMidBytes = sizeof (float) * (kFirstProcessorRow - kAfterStepRows);
    static constexpr size_t kTailBytes = sizeof (float) * (kNumParams - kAfterProcessorRows);
    static_assert (kLeadBytes >= 32 && kMidBytes >= 32, "whole vectors of rows");

    /** True when every row the chunk setup reads is the same, bit for bit. */
    static bool sameSetupRows (const Engine& e, const ValueArray& a, const ValueArray& b) noexcept
    {
       #if defined(ZELVO_HAS_AVX2_CHECKS)
        if (e.checksWide)
            return sameSetupRowsAvx2 (a, b);
       #endif
        (void) e;
       #if defined(__SSE2__)
        __m128i d = orDiff<kLeadBytes> (_mm_setzero_si128(), a.data(), b.data());
        d = orDiff<kMidBytes> (d, a.data() + kAfterStepRows, b.data() + kAfterStepRows);
        return noBits (d) && sameBits (a.data() + kAfterProcessorRows, b.data() + kAfterProcessorRows, kTailBytes);
       #else
        return sameBits (a.data(), b.data(), kLeadBytes) && sameBits (a.data() + kAfterStepRows, b.data() + kAfterStepRows, kMidBytes)
            && sameBits (a.data() + kAfterProcessorRows, b.data() + kAfterProcessorRows, kTailBytes);
       #endif
    }

    /** True when the first c channels hold only zeros (a NaN is not silence). */
    static bool allZero (const Engine& e, const juce::AudioBuffer<float>& io, int c, int n) noexcept
    {
       #if defined(ZELVO_HAS_AVX2_CHECKS)
        if (e.checksWide)
            return allZeroAvx2 (io, c, n);
       #endif
        (void) e;
        return allZeroPlain (io, c, n);
    }

    static bool allZeroPlain (const juce::AudioBuffer<float>& io, int c, int n) noexcept
    {
        std::uint32_t bits = 0;
        for (int ch = 0; ch < c; ++ch)
        {
            const float* x = io.getReadPointer (ch);
            int i = 0;
           #if defined(__SSE2__)
            // Sixteen at a time, and out at the first sound: every chunk asks
            // this, most often of music.
            const __m128i magnitude = _mm_set1_epi32 (0x7fffffff); // -0 is silence too
            for (; i + 16 <= n; i += 16)
            {
                auto load = [x, i] (int k) { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (x + i + k)); };
                const __m128i any = _mm_and_si128 (_mm_or_si128 (_mm_or_si128 (load (0), load (4)), _mm_or_si128 (load (8), load (12))),
                                                   magnitude);
                if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (any, _mm_setzero_si128())) != 0xffff)
                    return false;
            }
           #endif
            for (; i < n; ++i)
            {
                std::uint32_t b;
                std::memcpy (&b, x + i, sizeof b);
                bits |= b & 0x7fffffffu;
            }
        }
        return bits == 0;
    }

    /** The OR of the 32-bit words of a block of float states. */
    template <typename States>
    static std::uint32_t wordBits (const States& states) noexcept
    {
        static_assert (sizeof (States) % 4 == 0, "whole words");
        const auto* bytes = reinterpret_cast<const unsigned char*> (&states);
        std::uint32_t any = 0;
        for (size_t i = 0; i < sizeof (states); i += 4)
        {
            std::uint32_t word;
            std::memcpy (&word, bytes + i, sizeof word);
            any |= word;
        }
        return any;
    }

    /** True when no state word the guard reads reaches 2 in size (bit 30
        clear): then none is infinite or not a number, nor can a sum of them
        overflow. */
    static bool statesSmall (const Engine& e) noexcept
    {
       #if defined(ZELVO_HAS_AVX2_CHECKS)
        if (e.checksWide)
            return statesSmallAvx2 (e);
       #endif
        std::uint32_t any = scalarStateBits (e);
       #if defined(__SSE2__)
        __m128i w = orBits<sizeof (e.knifeBlades)> (_mm_setzero_si128(), &e.knifeBlades);
        w = orBits<sizeof (e.glassBlades)> (w, &e.glassBlades);
        w = orBits<sizeof (e.keepFilters)> (w, &e.keepFilters);
        w = orBits<sizeof (e.sparksFilters)> (w, &e.sparksFilters);
        w = orBits<sizeof (e.lowCutState)> (w, &e.lowCutState);
        w = orBits<sizeof (e.highCutState)> (w, &e.highCutState);
        // Bit 30 of each lane to its sign, then any of the four signs.
        if (_mm_movemask_ps (_mm_castsi128_ps (_mm_slli_epi32 (w, 1))) != 0)
            any |= 0x40000000u;
       #else
        auto gather = [&any] (const auto& states) { any |= wordBits (states); };
        gather (e.knifeBlades);
        gather (e.glassBlades);
        gather (e.keepFilters);
        gather (e.sparksFilters);
        gather (e.lowCutState);
        gather (e.highCutState);
       #endif
        return (any & 0x40000000u) == 0;
    }

    /** statesSmall without the blade and SPARKS states, for a chunk that
        left them zero. */
    static bool restStatesSmall (const Engine& e) noexcept
    {
       #if defined(ZELVO_HAS_AVX2_CHECKS)
        if (e.checksWide)
            return restStatesSmallAvx2 (e);
       #endif
        std::uint32_t any = scalarStateBits (e);
        auto gather = [&any] (const auto& states) { any |= wordBits (states); };
        gather (e.keepFilters);
        gather (e.lowCutState);
        gather (e.highCutState);
        return (any & 0x40000000u) == 0;
    }

    /** The guard's states held in words of their own. */
    static std::uint32_t scalarStateBits (const Engine& e) noexcept
    {
        auto bits = [] (const float& f) {
            std::uint32_t w;
            std::memcpy (&w, &f, sizeof w);
            return w;
        };
        return bits (e.dcOut[0]) | bits (e.dcOut[1]) | bits (e.wetPower) | bits (e.pressEnv[0]) | bits (e.matchGain);
    }

   #if defined(ZELVO_HAS_AVX2_CHECKS)
    __attribute__ ((target ("avx2"), noinline)) static bool sameSetupRowsAvx2 (const ValueArray& a, const ValueArray& b) noexcept
    {
        __m256i d = orDiffAvx2<kLeadBytes> (_mm256_setzero_si256(), a.data(), b.data());
        d = orDiffAvx2<kMidBytes> (d, a.data() + kAfterStepRows, b.data() + kAfterStepRows);
        return _mm256_testz_si256 (d, d) != 0
            && sameBits (a.data() + kAfterProcessorRows, b.data() + kAfterProcessorRows, kTailBytes);
    }

    __attribute__ ((target ("avx2"), noinline)) static bool allZeroAvx2 (const juce::AudioBuffer<float>& io, int c, int n) noexcept
    {
        const __m256i magnitude = _mm256_set1_epi32 (0x7fffffff); // -0 is silence too
        if (n == 64)
        {
            // Music is most often out at its first eight samples; silence
            // has every sample of the chunk ORed, one test, in the same call.
            const auto* v0 = reinterpret_cast<const __m256i*> (io.getReadPointer (0));
            const __m256i first = _mm256_loadu_si256 (v0);
            if (! _mm256_testz_si256 (first, magnitude))
                return false;
            __m256i any = first;
            for (int ch = 0; ch < c; ++ch)
            {
                const auto* v = reinterpret_cast<const __m256i*> (io.getReadPointer (ch));
                const __m256i a = _mm256_or_si256 (_mm256_loadu_si256 (v), _mm256_loadu_si256 (v + 1));
                const __m256i b = _mm256_or_si256 (_mm256_loadu_si256 (v + 2), _mm256_loadu_si256 (v + 3));
                const __m256i c4 = _mm256_or_si256 (_mm256_loadu_si256 (v + 4), _mm256_loadu_si256 (v + 5));
                const __m256i d = _mm256_or_si256 (_mm256_loadu_si256 (v + 6), _mm256_loadu_si256 (v + 7));
                any = _mm256_or_si256 (any, _mm256_or_si256 (_mm256_or_si256 (a, b), _mm256_or_si256 (c4, d)));
            }
            return _mm256_testz_si256 (any, magnitude) != 0;
        }
        if (n >= 8 && ! _mm256_testz_si256 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (io.getReadPointer (0))), magnitude))
            return false;
        return allZeroWideAvx2 (io, c, n);
    }

    __attribute__ ((target ("avx2"), noinline)) static bool allZeroWideAvx2 (const juce::AudioBuffer<float>& io, int c, int n) noexcept
    {
        const __m256i magnitude = _mm256_set1_epi32 (0x7fffffff); // -0 is silence too
        std::uint32_t bits = 0;
        for (int ch = 0; ch < c; ++ch)
        {
            const float* x = io.getReadPointer (ch);
            int i = 0;
            for (; i + 8 <= n; i += 8)
                if (! _mm256_testz_si256 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (x + i)), magnitude))
                    return false;
            for (; i < n; ++i)
            {
                std::uint32_t b;
                std::memcpy (&b, x + i, sizeof b);
                bits |= b & 0x7fffffffu;
            }
        }
        return bits == 0;
    }

    __attribute__ ((target ("avx2"), noinline)) static bool statesSmallAvx2 (const Engine& e) noexcept
    {
        __m256i w = orBitsAvx2<sizeof (e.knifeBlades)> (_mm256_setzero_si256(), &e.knifeBlades);
        w = orBitsAvx2<sizeof (e.glassBlades)> (w, &e.glassBlades);
        w = orBitsAvx2<sizeof (e.keepFilters)> (w, &e.keepFilters);
        w = orBitsAvx2<sizeof (e.sparksFilters)> (w, &e.sparksFilters);
        static_assert (sizeof (e.lowCutState) == 16 && sizeof (e.highCutState) == 16, "a vector each");
        const __m128i cuts = _mm_or_si128 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (&e.lowCutState)),
                                           _mm_loadu_si128 (reinterpret_cast<const __m128i*> (&e.highCutState)));
        const __m128i bit30 = _mm_set1_epi32 (0x40000000);
        return _mm256_testz_si256 (w, _mm256_set1_epi32 (0x40000000)) != 0 && _mm_testz_si128 (cuts, bit30) != 0
            && (scalarStateBits (e) & 0x40000000u) == 0;
    }

    __attribute__ ((target ("avx2"), noinline)) static bool restStatesSmallAvx2 (const Engine& e) noexcept
    {
        static_assert (sizeof (e.keepFilters) == 64 && sizeof (e.lowCutState) == 16 && sizeof (e.highCutState) == 16,
                       "two vectors and two halves");
        const auto* keep = reinterpret_cast<const __m256i*> (e.keepFilters.data());
        const __m256i cuts = _mm256_inserti128_si256 (
            _mm256_castsi128_si256 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (&e.lowCutState))),
            _mm_loadu_si128 (reinterpret_cast<const __m128i*> (&e.highCutState)), 1);
        const __m256i w = _mm256_or_si256 (_mm256_or_si256 (_mm256_loadu_si256 (keep), _mm256_loadu_si256 (keep + 1)), cuts);
        return _mm256_testz_si256 (w, _mm256_set1_epi32 (0x40000000)) != 0 && (scalarStateBits (e) & 0x40000000u) == 0;
    }
   #endif
};

Engine::Engine() noexcept
{
    reset (48000.0);
}

void Engine::reset (double newSampleRate) noexcept
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    steps = {};
    running = false;
    wideChecks = hasAvx2Path();
    clearState();
}

EngineView Engine::copyView() const noexcept
{
    const DisplayLock::ScopedLockType sl (lock);
    return view;
}

bool Engine::hasAvx2Path() noexcept
{
   #if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports ("avx2");
    return has;
   #else
    return false;
   #endif
}

//==============================================================================
void Engine::process (const ValueArray& values, juce::AudioBuffer<float>& io, const Transport& transport) noexcept
{
    process (values, io, transport, Path::automatic);
}

void Engine::process (const ValueArray& values, juce::AudioBuffer<float>& io, const Transport& transport, Path path) noexcept
{
    const int n = io.getNumSamples();
    const int c = std::min (io.getNumChannels(), 2);
    if (n < 1 || c < 1)
        return;
    checksWide = path != Path::generic && wideChecks;

    // Tempo; a NaN or infinite one counts as 120 like one of 1 or less.
    const double bpm = (std::isfinite (transport.bpm) && transport.bpm > 1.0) ? transport.bpm : 120.0;
    const int beatsPerBar = transport.beatsPerBar >= 2 ? transport.beatsPerBar : 1;
    if (! (setupValid && setupRate == sampleRate && setupBpm == bpm && setupBeatsPerBar == beatsPerBar
           && ChunkChecks::sameSetupRows (*this, setupValues, values)))
    {
        makeSetup (values, bpm, beatsPerBar);
        workValid = false;
    }

    // The chunk's record starts from the setup. While the setup stands, the
    // part before the display records still holds it: the sample loop never
    // writes there, and of what this function writes there only the clock's
    // rate is not set again every chunk. The sample loop writes (or, in a
    // still chunk, keeps) every record field the display reads; the peaks
    // and the output's sum start at zero.
    static_assert (std::is_standard_layout_v<Chunk> && std::is_trivially_copyable_v<Chunk>, "the chunk is copied whole");
    if (! workValid)
    {
        work = setup;
        workValid = true;
    }
    else
    {
        work.beatsPerSample = setup.beatsPerSample;
        work.inMax = work.wetMax = work.sparksPeak = work.preMax = work.outputSum = 0.0f;
    }
    Chunk& chunk = work;
    chunk.samples = n;
    chunk.channels = c;
    chunk.wasCleared = io.hasBeenCleared();

    // The clock.
    const bool wasRunning = running;
    bool run;
    if (transport.hostSync)
    {
        run = transport.playing;
    }
    else
    {
        double peak = 0.0;
        if (! chunk.wasCleared)
            for (int ch = 0; ch < c; ++ch)
            {
                const auto r = io.findMinMax (ch, 0, n);
                peak = std::max (peak, (double) std::max (-r.getStart(), r.getEnd()));
            }
        if (peak > 0.001)
            silence = 0.0;
        else
            silence += n / sampleRate;
        run = silence < 2.0;
    }

    const double hostStart = finiteOr (transport.ppqPosition, 0.0);
    double start = 0.0;
    if (run)
    {
        if (! wasRunning)
            stepCounter = kNoStep;
        start = transport.hostSync ? hostStart : (wasRunning ? finiteOr (beatPosition, 0.0) : 0.0);
    }
    else if (wasRunning)
    {
        stepCounter = kNoStep;
    }
    running = run;
    chunk.start = start;
    if (! run)
        chunk.beatsPerSample = 0.0;
    beatPosition = start + n * chunk.beatsPerSample;

    // Targets follow knob changes even when no step begins.
    chunkTargets (values, steps, fineEntry (*this, chunk.lag));

    if (fresh)
    {
        knifeNow = knifeTarget;
        glassNow = glassTarget;
        engineMorph = chunk.mods.morphTarget;
        dryMix = { chunk.mods.dryTarget, chunk.mods.mixTarget };
        fresh = false;
    }

    // Silence onto filters that have died away skips the filters.
    chunk.silentInput = chunk.wasCleared || ChunkChecks::allZero (*this, io, c, n);
    chunk.rest = chunk.silentInput && filtersAtRest (chunk);
    resting = chunk.rest;

    runChunk (values, io, chunk, path);

    // Guard: a state (or a written sample) that is not finite silences the
    // chunk and starts the engine over, keeping its clock.
    // A resting chunk leaves the blade and SPARKS states as the front check
    // found them, or clears them: found zero, they need no second look.
    const bool small = chunk.rest && chunk.frontZero ? ChunkChecks::restStatesSmall (*this) : ChunkChecks::statesSmall (*this);
    if (! (small || stateIsFinite (c)) || ! std::isfinite (chunk.outputSum))
    {
        recover (io);
        chunk.wasCleared = true;
    }
    else if (chunk.silentInput && ! chunk.rest)
    {
        settle (chunk);
    }

    const float fresh4[4] { chunk.inMax, chunk.wetMax, chunk.sparksPeak, chunk.preMax };
    static constexpr float decay[4] { 0.85f, 0.85f, 0.8f, 0.85f };
    for (size_t i = 0; i < 4; ++i)
    {
        const float v = std::isfinite (fresh4[i]) ? fresh4[i] : 0.0f;
        meters[i] = std::max (v, meters[i] * decay[i]);
    }

    publish (values, chunk);
}

//==============================================================================
void Engine::blankFormants (Chunk& chunk) noexcept
{
    for (auto& k : chunk.knife)
        blankRecordFormants (k);
    for (auto& g : chunk.glass)
        blankRecordFormants (g);
}

void Engine::makeSetup (const ValueArray& values, double bpm, int beatsPerBar) noexcept
{
    // Every field below is set; the rest of the record (what a chunk's
    // sample loop writes into its copy) stays as it was made, blank.
    Chunk& chunk = setup;
    chunk.bpm = bpm;
    chunk.beatsPerSample = bpm / 60.0 / sampleRate; // while the clock runs

    // Step lengths.
    chunk.beatsPerBar = beatsPerBar;
    chunk.stepBeats = getRateBeats (wholeValue (values, param::rate), chunk.beatsPerBar);
    const double stepSeconds = 60.0 * chunk.stepBeats / chunk.bpm;
    chunk.pedal = isOn (values[param::pedalOn]);
    chunk.restartBeats = chunk.pedal ? getRestartBeats (wholeValue (values, param::restart), chunk.beatsPerBar) : 0.0;
    chunk.lag = wholeValue (values, param::fineLag);

    chunk.blades = makeBladeConstants (values, stepSeconds);
    chunk.mods = dsp::makeModuleConstants (values, sampleRate, &memo);

    const double swing = static_cast<double> (std::clamp (values[param::swing], 0.0f, 0.75f));
    const double s = std::max (chunk.stepBeats, 0.0001);
    chunk.pairBeats = 2.0 * s;
    chunk.first = (1.0 + (std::isnan (swing) ? 0.0 : swing)) * s;
    chunk.second = chunk.pairBeats - chunk.first;

    chunk.freno = isOn (values[param::freno]);
    chunk.chance = values[param::chance];
    chunk.jitter = values[param::jitter];
    chunk.shift = chunk.pedal ? wholeValue (values, param::shift) : 0;
    chunk.direction = wholeValue (values, param::direction);
    for (size_t k = 0; k < 4; ++k)
        chunk.lengths[k] = wholeValue (values, laneLength (static_cast<Lane> (k)));

    keepSetupRows (setupValues, values);
    ++setupCount;
    setupRate = sampleRate;
    setupBpm = bpm;
    setupBeatsPerBar = beatsPerBar;
    setupValid = true;
}

//==============================================================================
bool Engine::stateIsFinite (int channels) const noexcept
{
    // Below 2 in size, no sum below can overflow, and nothing that is not a
    // number is: the states' bits, ORed together, tell it at once.
    if (ChunkChecks::statesSmall (*this))
        return true;

    float sum = wetPower + pressEnv[0] + matchGain;
    auto bladeSum = [] (const Blade& b) {
        return b.stage1[0] + b.stage1[1] + b.stage2[0] + b.stage2[1]
             + b.formantState[0][0] + b.formantState[1][0] + b.formantState[2][0];
    };
    bool finite = std::isfinite (sum);
    for (const auto& b : knifeBlades)
        finite = finite && std::isfinite (bladeSum (b));
    for (const auto& b : glassBlades)
        finite = finite && std::isfinite (bladeSum (b));

    for (size_t ch = 0; ch < static_cast<size_t> (channels); ++ch)
    {
        sum = dcOut[ch] + lowCutState[ch][0] + highCutState[ch][0];
        for (float v : keepFilters[ch])
            sum += v;
        for (float v : sparksFilters[ch])
            sum += v;
        finite = finite && std::isfinite (sum);
    }
    return finite;
}

void Engine::recover (juce::AudioBuffer<float>& io) noexcept
{
    // The clock's position and the lanes stay, so the sequence goes on.
    clearState();
    io.clear(); // does nothing when the buffer is already marked cleared
}

void Engine::clearState() noexcept
{
    workValid = false;
    knifeBlades = {};
    glassBlades = {};
    keepFilters = {};
    sparksFilters = {};
    pressEnv = {};
    crushHeld = {};
    crushCount = 0.0f;
    lowCutState = {};
    highCutState = {};
    dcIn = {};
    dcOut = {};
    pressGain = 1.0f;
    inPower = 0.0f;
    wetPower = 0.0f;
    matchGain = 1.0f;
    strikeFlash = 0.0f;
    followEnv = 0.0f;
    chopGain = 1.0f;
    kickOctaves = 0.0f;
    kickBite = 0.0f;
    freeze = 0.0f;

    stepCounter = kNoStep;
    strikeIndex = -1;
    drunkWalk = {};
    laneRing = {};
    ringIndex = 0;
    jitterOctaves = 0.0f;
    skipped = false;
    silence = 3.0;
    strikeTime = 10.0;
    strikePeriod = 1.0;
    fresh = true;
    resting = false;
}

} // namespace zelvo::mordavel
