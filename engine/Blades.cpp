/*
 * Turns knob and lane values into each blade's target parameters, makes the constants its glide
 * needs, and runs single blades one sample at a time. Targets are kept with a bitwise copy of the
 * inputs that made them, so a chunk that changes nothing only pays for a comparison. The targets
 * must be current before makeKnifeCoef or makeGlassCoef, which glide the present values towards
 * them and fill a coefficient record; tickKnife and tickGlass then read that record. Logarithms
 * and powers go through memos keyed on their inputs.
 */
#include "BladeDsp.h"
#include "Engine.h"
#include "KernelFilters.h"
#include "SameBits.h"

#include <cmath>
#include <cstring>


namespace zelvo::mordavel
{

namespace
{
    /** v limited to lo .. hi, with a NaN read as lo. */
    float clampOrLow (float v, float lo, float hi) noexcept
    {
        // A NaN fails the comparison and so falls to lo.
        return v >= lo ? std::min (v, hi) : lo;
    }

    // One-pole coefficient for a time constant in seconds: after that time about 63 % of the
    // distance is covered. At 48000 Hz, 0.003 s is 144 samples and gives about 0.0069. A time of
    // zero would give 1, a jump straight to the target.
    double coefFor (double seconds, double sampleRate) noexcept
    {
        return 1.0 - std::exp (-1.0 / (seconds * sampleRate));
    }
} // namespace

// Gives three formants as frequencies in Hz, gains and widths. Both arguments are clamped, so an
// index out of range picks the nearest row or kind. The width ends up as a factor of the resonance
// in writeTargets, so a larger one makes a narrower peak.
Formants getFormants (int vowel, int kind) noexcept
{
    struct Row
    {
        float f1, f2, f3, g1, g2, g3;
    };
    static constexpr Row table[5] {
        { 730.0f, 1090.0f, 2440.0f, 1.0f, 0.5f, 0.25f },  // A
        { 530.0f, 1840.0f, 2480.0f, 1.0f, 0.45f, 0.3f },  // E
        { 270.0f, 2290.0f, 3010.0f, 1.0f, 0.3f, 0.25f },  // I
        { 570.0f, 840.0f, 2410.0f, 1.0f, 0.55f, 0.15f },  // O
        { 300.0f, 870.0f, 2240.0f, 1.0f, 0.35f, 0.1f },   // U
    };

    const auto& r = table[juce::jlimit (0, 4, vowel)];
    Formants f { { r.f1, r.f2, r.f3 }, { r.g1, r.g2, r.g3 }, { 6.0f, 9.0f, 12.0f } };

    switch (juce::jlimit (0, 3, kind))
    {
        case 1: // METAL
            // The third formant is lifted but held to 1: for A, 2.6 * 0.25 gives 0.65. The widths
            // are three times the default ones.
            f.gain[2] = std::min (2.6f * r.g3, 1.0f);
            f.width = { 18.0f, 27.0f, 36.0f };
            break;
        case 2: // ALIEN
            // The first formant goes down while the other two go up: A becomes 511, 1635 and 3660
            // Hz.
            f.freq = { r.f1 * 0.7f, r.f2 * 1.5f, r.f3 * 1.5f };
            f.width = { 6.0f, 14.4f, 12.0f };
            break;
        case 3: // GIANT
            f.freq = { r.f1 * 0.62f, r.f2 * 0.62f, r.f3 * 0.62f };
            break;
        default: // HUMAN
            break;
    }
    return f;
}

namespace
{
    /** The inputs that move without the setup: the three lanes' values at
        their steps, then the jitter. */
    void movingInputs (const ValueArray& values, const std::array<int, 4>& laneSteps, float jitter, float* out) noexcept
    {
        // The OR below is at least as large as each of the three steps, and one negative step
        // makes it negative, which is huge as unsigned. Passing the test therefore proves all
        // three in range. Steps in range whose OR is too large merely take the clamped path, which
        // reads the same values.
        const int e = laneSteps[0], b = laneSteps[1], s = laneSteps[2];
        // The lanes keep their steps in range; a step out of it is clamped.
        if (static_cast<unsigned> (e | b | s) < static_cast<unsigned> (kLaneSteps))
        {
            out[0] = values[static_cast<size_t> (kLaneBase[0] + e)];
            out[1] = values[static_cast<size_t> (kLaneBase[1] + b)];
            out[2] = values[static_cast<size_t> (kLaneBase[2] + s)];
        }
        else
        {
            auto laneValue = [&values] (size_t k, int step) {
                return values[static_cast<size_t> (kLaneBase[k] + juce::jlimit (0, kLaneSteps - 1, step))];
            };
            out[0] = laneValue (0, e);
            out[1] = laneValue (1, b);
            out[2] = laneValue (2, s);
        }
        out[3] = jitter;
    }
} // namespace

// Remakes one blade's targets unless its record shows that the same inputs already made them. It
// compares the knobs too, so it can be called without any knowledge of the setup.
void Engine::computeTargets (const ValueArray& values, int blade, const std::array<int, 4>& laneSteps) noexcept
{
    const auto b = static_cast<size_t> (juce::jlimit (0, 1, blade));

    // Every chunk asks again, mostly of the same step and knobs: when the
    // targets still hold what these inputs made, they stay. The knobs come
    // in two runs of four rows, copied whole.
    static_assert (param::range == param::edge + 1 && param::bite == param::edge + 2 && param::sharp == param::edge + 3
                       && param::voiceKind == param::voiceOn + 1 && param::voiceSize == param::voiceOn + 2
                       && param::voiceThroat == param::voiceOn + 3,
                   "the target knobs are two runs of four rows");
    // Layout: edge, range, bite and sharp, then the four voice knobs, the fine offset, and the
    // moving inputs from kMovingInputs on. An input that writeTargets starts to read must be added
    // here, or a change of it would leave old targets standing.
    TargetInputs in;
    std::memcpy (in, values.data() + param::edge, 4 * sizeof (float));
    std::memcpy (in + 4, values.data() + param::voiceOn, 4 * sizeof (float));
    // Blade 0 does not use the fine offset, so it records 0 and moving that knob does not remake
    // its targets.
    in[8] = b == 1 ? values[param::fineOffset] : 0.0f;
    movingInputs (values, laneSteps, jitterOctaves, in + kMovingInputs);
    auto& made = targetsMade[b];
    // The targets are compared with their saved copies as well, so a target written from elsewhere
    // is also remade. Comparing bits lets a NaN input match itself instead of forcing a remake on
    // every call.
    if (made.valid && sameBits (made.inputs, in, sizeof in) && sameBits (&made.knife, &knifeTarget[b], sizeof made.knife)
        && sameBits (&made.glass, &glassTarget[b], sizeof made.glass))
        return;

    remakeTargets (values, b, in);
    made.setupMade = 0; // the knobs read may not be the setup's
}

/** The chunk's check that both blades' targets stand, in the plain and the
    AVX2 form: the lanes and the jitter as they were made from, and the
    targets as they were made. */
struct TargetChecks
{
    static constexpr size_t kKnifeBytes = sizeof (Engine::KnifeParams);
    static constexpr size_t kGlassBytes = sizeof (Engine::GlassParams);
    static_assert (kKnifeBytes >= 32 && kGlassBytes >= 32 && kKnifeBytes % 4 == 0 && kGlassBytes % 4 == 0, "whole floats");

   #if defined(__SSE2__)
    // Collects the differing bits of all the comparisons in d and tests them once at the end,
    // without branching on the way. The first four floats of moving belong to blade 0 and the next
    // four to blade 1.
    static bool standPlain (const Engine& e, const float* moving) noexcept
    {
        __m128i d = orDiff<16> (_mm_setzero_si128(), e.targetsMade[0].inputs + Engine::kMovingInputs, moving);
        d = orDiff<16> (d, e.targetsMade[1].inputs + Engine::kMovingInputs, moving + 4);
        for (size_t b = 0; b < 2; ++b)
        {
            d = orDiff<kKnifeBytes> (d, &e.targetsMade[b].knife, &e.knifeTarget[b]);
            d = orDiff<kGlassBytes> (d, &e.targetsMade[b].glass, &e.glassTarget[b]);
        }
        return noBits (d);
    }
   #else
    // Without SSE2 the comparisons run in turn and stop at the first difference; the answer is the
    // same.
    static bool standPlain (const Engine& e, const float* moving) noexcept
    {
        bool same = true;
        for (size_t b = 0; b < 2; ++b)
            same = same && sameBits (e.targetsMade[b].inputs + Engine::kMovingInputs, moving + 4 * b, 4 * sizeof (float))
                && sameBits (&e.targetsMade[b].knife, &e.knifeTarget[b], kKnifeBytes)
                && sameBits (&e.targetsMade[b].glass, &e.glassTarget[b], kGlassBytes);
        return same;
    }
   #endif

   #if defined(ZELVO_HAS_AVX2_CHECKS)
    // The attribute lets this function alone use AVX2 instructions, so it may run only where the
    // processor has them; stand() asks checksWide first.
    __attribute__ ((target ("avx2"), noinline)) static bool standAvx2 (const Engine& e, const float* moving) noexcept
    {
        // Joins the two blades' saved moving inputs, blade 0 in the low half, to match the order
        // of the eight floats in moving.
        const __m256i made = _mm256_inserti128_si256 (
            _mm256_castsi128_si256 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (e.targetsMade[0].inputs + Engine::kMovingInputs))),
            _mm_loadu_si128 (reinterpret_cast<const __m128i*> (e.targetsMade[1].inputs + Engine::kMovingInputs)), 1);
        __m256i d = _mm256_xor_si256 (made, _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (moving)));
        for (size_t b = 0; b < 2; ++b)
        {
            d = orDiffAvx2<kKnifeBytes> (d, &e.targetsMade[b].knife, &e.knifeTarget[b]);
            d = orDiffAvx2<kGlassBytes> (d, &e.targetsMade[b].glass, &e.glassTarget[b]);
        }
        // testz gives 1 when d has no bit set, which means nothing differed.
        return _mm256_testz_si256 (d, d) != 0;
    }
   #endif

    static bool stand (const Engine& e, const float* moving) noexcept
    {
       #if defined(ZELVO_HAS_AVX2_CHECKS)
        if (e.checksWide)
            return standAvx2 (e, moving);
       #endif
        return standPlain (e, moving);
    }
};

// Blade 0 follows the coarse steps and blade 1 the fine ones. The quick check compares the moving
// inputs and the targets; when it fails, computeTargets checks each blade in full, so one changed
// lane need not remake both.
void Engine::chunkTargets (const ValueArray& values, const std::array<int, 4>& coarseSteps,
                           const std::array<int, 4>& fineSteps) noexcept
{
    static_assert (kMovingInputs + 4 == sizeof (TargetInputs) / sizeof (float), "the moving inputs close the record");
    float moving[8];
    movingInputs (values, coarseSteps, jitterOctaves, moving);
    movingInputs (values, fineSteps, jitterOctaves, moving + 4);

    // Made under this setup: their knobs are the setup's rows, which these
    // values still hold.
    const bool known = targetsMade[0].valid && targetsMade[1].valid
                    && targetsMade[0].setupMade == setupCount && targetsMade[1].setupMade == setupCount;
    if (known && TargetChecks::stand (*this, moving))
        return;

    computeTargets (values, 0, coarseSteps);
    computeTargets (values, 1, fineSteps);
    // This has to follow both calls, because a remake sets setupMade to 0. Where computeTargets
    // returned early, it had just found the knobs equal, so the stamp is true there too.
    targetsMade[0].setupMade = targetsMade[1].setupMade = setupCount;
}

// Writes the targets first and copies them afterwards, so the record holds what was really made.
// writeTargets reads the knobs and jitterOctaves itself, so in must have been gathered from the
// same values.
void Engine::remakeTargets (const ValueArray& values, size_t b, const TargetInputs& in) noexcept
{
    writeTargets (values, b, in[kMovingInputs], in[kMovingInputs + 1], in[kMovingInputs + 2]);
    auto& made = targetsMade[b];
    std::memcpy (made.inputs, in, sizeof in);
    made.knife = knifeTarget[b];
    made.glass = glassTarget[b];
    made.valid = true;
}

void Engine::writeTargets (const ValueArray& values, size_t b, float e, float laneBite, float laneShape) noexcept
{
    const int stepShape = wholeValueOf (laneShape, kLaneBase[2]);

    // Keeps the logarithm's argument at 20 Hz or above; a NaN fails the comparison and also
    // becomes 20.
    const float edgeHz = values[param::edge] > 20.0f ? values[param::edge] : 20.0f;
    const float base = memo.edgeOctaves.get ({ edgeHz }, [edgeHz] (float* out) { out[0] = std::log2 (edgeHz); })[0];
    const float range = values[param::range];
    const float biteKnob = values[param::bite];
    const float fineOffset = b == 1 ? values[param::fineOffset] : 0.0f;
    const float jitter = jitterOctaves;
    // Shapes from 5 up are vowels. With the voice off they fall back to shape 1, the band-pass
    // row.
    const int shape = (stepShape < 5 || isOn (values[param::voiceOn])) ? stepShape : 1;
    const bool isVowel = shape >= 5;

    auto& kt = knifeTarget[b];
    // The lane swings the knife's edge around the knob, in octaves. With a range of 4 and a lane
    // value of 0.75 it adds 1 octave, so 1000 Hz becomes 2000 Hz.
    kt.edge = range * (e - 0.5f) + base + jitter + fineOffset;
    // The lane scales the knob down, so a knob at 0 stays at 0 whatever the lane holds.
    kt.bite = std::clamp (biteKnob * laneBite, 0.0f, 1.0f);
    // One weight is 1 and the rest are 0; the later glide turns a change of shape into a
    // crossfade.
    kt.hone = shape == 0 ? 1.0f : 0.0f;
    kt.point = shape == 1 ? 1.0f : 0.0f;
    kt.blade = shape == 2 ? 1.0f : 0.0f;
    kt.strop = shape == 3 ? 1.0f : 0.0f;
    kt.nick = shape == 4 ? 1.0f : 0.0f;
    kt.vowel = isVowel ? 1.0f : 0.0f;

    auto& gt = glassTarget[b];
    // Here the lane only raises the edge above the knob: the same range of 4 and lane value of
    // 0.75 add 3 octaves, from 1000 to 8000 Hz.
    gt.edge = range * e + base + jitter + fineOffset;
    // The lane opens the bite from the knob's value towards 1. With knob and lane both at 0.5 the
    // glass gets 0.75, where the knife gets 0.25.
    gt.bite = std::clamp (biteKnob + (1.0f - biteKnob) * laneBite, 0.0f, 1.0f);
    static constexpr float weights[6][3] {
        { 1.0f, 0.0f, 0.0f },  // LP
        { 0.0f, 1.0f, 0.0f },  // BP
        { 0.0f, 0.0f, 1.0f },  // HP
        { 1.0f, 0.0f, 1.0f },  // NOTCH
        { 1.0f, 0.0f, -1.0f }, // PEAK
        { 0.0f, 1.0f, 0.0f },  // vowel
    };
    // All vowels share the last row.
    const auto& w = weights[std::min (shape, 5)];
    gt.low = w[0];
    gt.band = w[1];
    gt.high = w[2];
    gt.vowel = kt.vowel;

    // Off a vowel the formant targets keep their last values, so the formants do not slide away
    // while the vowel weight fades out.
    if (! isVowel)
        return;

    const int kind = wholeValue (values, param::voiceKind);
    const auto f = getFormants (shape - 5, kind);
    // Shape and kind fully determine the frequencies in f, so they suffice as the key.
    const float* formantOctaves = memo.formantOctaves[b].get ({ static_cast<float> (shape), static_cast<float> (kind) }, [&f] (float* out) {
        for (size_t i = 0; i < 3; ++i)
            out[i] = std::log2 (f.freq[i]);
    });
    // The formants follow the edge only in part: a range of 4 and a lane value of 0.75 shift them
    // by 0.15 octave. The size knob counts in full, in octaves.
    const float shift = 0.15f * range * (e - 0.5f) + values[param::voiceSize] + 0.3f * jitter + 0.25f * fineOffset;
    const float throat = values[param::voiceThroat];
    const float sharp = values[param::sharp];
    // Rises exponentially with the knob: 0.45 at 0, 1.35 at 0.5 and 4.05 at 1.
    const float sharpQ = memo.sharpQ.get ({ sharp }, [sharp] (float* out) {
        out[0] = 0.45f * std::pow (9.0f, clampOrLow (sharp, 0.0f, 1.0f));
    })[0];
    // With throat and sharp at 0.5 this is about 1.006, so a width of 6 gives a resonance near
    // 6.04.
    const float knifeResonance = 0.5f * (1.5f * throat + 0.5f) * (0.6f * sharpQ + 0.8f);
    // Uses the glass bite set above, so it must come after it. With throat and bite at 0.5 it is
    // 1.75.
    const float glassResonance = (1.2f * throat + 0.4f) * (1.5f * gt.bite + 1.0f);

    for (size_t i = 0; i < 3; ++i)
    {
        const float octaves = formantOctaves[i] + shift;
        kt.formantFreq[i] = octaves;
        gt.formantFreq[i] = octaves;
        kt.formantGain[i] = f.gain[i];
        gt.formantGain[i] = f.gain[i];
        kt.formantQ[i] = f.width[i] * knifeResonance;
        gt.formantQ[i] = f.width[i] * glassResonance;
    }
}

Engine::BladeConstants Engine::makeBladeConstants (const ValueArray& values, double stepSeconds) const noexcept
{
    const double sr = sampleRate;
    // The glide key below does not contain the sample rate, although its coefficients depend on
    // it, so the memo has to learn the rate before any lookup.
    memo.forRate (sr);

    BladeConstants k;
    // The double is split by its bits into two floats for the key, so no precision is lost. The
    // halves mean nothing as numbers.
    float stepHalves[2];
    std::memcpy (stepHalves, &stepSeconds, sizeof stepHalves);
    const float* coefs = memo.glide.get ({ values[param::glide], stepHalves[0], stepHalves[1] }, [&] (float* out) {
        const double glide = values[param::glide];
        // A glide of 0.25 with steps of 0.1 s gives 0.125 * 0.1, or 0.0125 s. Shapes take at least
        // 0.003 s, twice the shortest edge glide.
        double glideTime = std::pow (glide, 1.5) * stepSeconds;
        glideTime = glideTime > 0.0015 ? glideTime : 0.0015; // a NaN glides fastest
        const double shapeTime = std::max (glideTime, 0.003);
        out[0] = static_cast<float> (coefFor (glideTime, sr));
        out[1] = static_cast<float> (coefFor (shapeTime, sr));
    });
    k.glideCoef = coefs[0];
    k.shapeCoef = coefs[1];
    // At 44100 Hz the limit is 19845 Hz; at 48000 Hz, 0.45 of the rate is 21600, so 20000 applies.
    k.nyquistLimit = static_cast<float> (std::min (0.45 * sr, 20000.0));
    k.stone = wholeValue (values, param::stone);
    const float sharp = values[param::sharp];
    // The reciprocal of the sharpQ curve in writeTargets: about 2.22 at 0 and 0.247 at 1.
    const float sharpDamping = memo.sharpDamping.get ({ sharp }, [sharp] (float* out) {
        out[0] = static_cast<float> (1.0 / (0.45 * std::pow (9.0, (double) clampOrLow (sharp, 0.0f, 1.0f))));
    })[0];
    k.knifeDamping = k.stone == 1 ? sharpDamping * 0.7f : sharpDamping;
    k.morphCoef = memo.morphCoef;
    k.piOverRate = juce::MathConstants<float>::pi / static_cast<float> (sr);
    return k;
}

// Advances the blade's glide by one sample and returns the limited cutoff in Hz, so call it once
// per sample.
float Engine::makeKnifeCoef (int blade, float octaves, float biteOffset, Coef& out, const BladeConstants& constants) noexcept
{
    const auto b = static_cast<size_t> (juce::jlimit (0, 1, blade));
    work.stands = false; // the glide moves on without the records
    return dsp::knifeCoef (knifeNow[b], knifeTarget[b], octaves, biteOffset, out, constants);
}

float Engine::makeGlassCoef (int blade, float octaves, GlassCoef& out, const BladeConstants& constants) noexcept
{
    const auto b = static_cast<size_t> (juce::jlimit (0, 1, blade));
    // As for the knife, glassNow moves here without the records knowing.
    work.stands = false;
    return dsp::glassCoef (glassNow[b], glassTarget[b], octaves, out, constants);
}

// A blade alone runs the sample loop's own tick on lane 0 of a pack, so the
// blade tests hear what plays. The series hold one sample (index 0), filled
// from the record as the loop fills them from the formulas.
namespace
{
    template <typename Tick>
    float onLaneZero (Engine::Blade& state, Tick tick) noexcept
    {
        // The tick works on a copy of the state, which is why it is copied back at the end;
        // otherwise the filter memory would be lost between samples.
        std::array<Engine::Blade, 4> blades { state };
        const kernel::LaneMap map { 0, -1, -1, -1 };
        kernel::Pack p;
        kernel::loadPack (p, blades, map, false);
        const float y = tick (p);
        kernel::storePack (p, blades, map, false);
        state = blades[0];
        return y;
    }

    template <typename Series, typename Record>
    void formantsOf (const Record& c, Series& s) noexcept
    {
        // The coefficients are copied even with the bank off, when they may be left from an
        // earlier sample; a fon of 0 marks that case.
        s.fon[0] = c.formantsOn ? 1.0f : 0.0f;
        for (size_t i = 0; i < 3; ++i)
        {
            s.fg[i][0] = c.formantG[i];
            s.fh[i][0] = c.formantH[i];
            // Damping and gain are multiplied ahead, as one weight for the band output.
            s.fkg[i][0] = c.formantK[i] * c.formantGain[i];
        }
    }
} // namespace

float Engine::tickKnife (Blade& state, const Coef& c, float x) noexcept
{
    using namespace kernel;
    KnifeSeries s;
    s.index = 0;
    s.g[0] = c.g;
    s.h[0] = c.h;
    s.lowMix[0] = c.lowMix;
    s.bk[0] = c.bandMix * c.k;
    s.highMix[0] = c.highMix;
    s.whistleH[0] = c.whistleH;
    s.wl[0] = 0.5f * c.whistleLevel;
    s.vm[0] = c.vowel * c.formantMakeup;
    formantsOf (c, s);
    // The record does not store STONE itself, so it is recovered from what knifeCoef derived: two
    // stages mean 1, the whistle means 2, neither means 0.
    const int stone = c.stages == 2 ? 1 : (c.whistle ? 2 : 0);
    return onLaneZero (state, [&] (Pack& p) {
        const V4 y = knifeTick (p, Coefs<KnifeSeries> { &s, nullptr }, simd::splat<V4> (c.k), stone, c.formantsOn,
                                simd::splat<V4> (x), 0);
        // Settling runs before onLaneZero stores the pack, so its effect reaches the saved state.
        knifeSettle (p, stone, c.formantsOn);
        return y[0];
    });
}

float Engine::tickGlass (Blade& state, const GlassCoef& c, float x) noexcept
{
    using namespace kernel;
    GlassSeries s;
    s.index = 0;
    s.g[0] = c.g;
    s.h[0] = c.h;
    s.firstH[0] = c.firstH;
    s.k[0] = c.k;
    s.firstK[0] = c.firstK;
    s.lw[0] = c.low;
    s.hw[0] = c.high;
    s.bw1[0] = std::max (c.firstK, 0.05f) * c.band;
    // At full bite k falls to 0.04, or to -0.08 with SCREAM; the floor of 0.05 keeps the band
    // weight from vanishing or changing sign.
    s.bw2[0] = std::max (c.k, 0.05f) * c.biteGain * c.band;
    s.drive[0] = c.drive;
    s.invDrive[0] = c.invDrive;
    s.on[0] = c.filterOn ? 1.0f : 0.0f;
    // The vowel weight fades the filter out as the formants come in: at 0.25, dry is 0.75 and wet2
    // is 0.5.
    s.dry[0] = 1.0f - c.vowel;
    s.wet2[0] = 2.0f * c.vowel;
    formantsOf (c, s);
    // One stage means STONE 0; of the two-stage cases, scream tells 2 from 1.
    const int stone = c.stages == 1 ? 0 : (c.scream ? 2 : 1);
    return onLaneZero (state, [&] (Pack& p) {
        const V4 y = glassTick (p, Coefs<GlassSeries> { &s, nullptr }, stone, simd::splat<V4> (c.clip), simd::splat<V4> (c.invClip),
                                c.filterOn, c.formantsOn, simd::splat<V4> (x), 0);
        glassSettle (p, c.filterOn, c.formantsOn);
        return y[0];
    });
}

} // namespace zelvo::mordavel
