/*
 * Two filter models, KNIFE and GLASS, share one state-variable step that solves its feedback loop
 * in closed form. knifeCoef or glassCoef glides the live parameters towards their targets and
 * refreshes the coefficients, redoing the costly ones when edge, bite or formant inputs have
 * moved. knifeTick or glassTick then runs one sample of one channel through a blade, so
 * coefficients must be made before the first tick. Filter memory lives in Blade, while the memos
 * sit beside the coefficients. routeBlades ticks the coarse and fine blades and mixes them by
 * ModuleConstants.
 */
#pragma once

// The blades' per-sample work, inline so that the engine's sample loop can
// keep it in registers. Engine::makeKnifeCoef and friends wrap these.

#include "Engine.h"
#include "FastMath.h"
#include "Modules.h"

#include <algorithm>
#include <cmath>

namespace zelvo::mordavel::reference::dsp
{

using Blade = Engine::Blade;
using Coef = Engine::Coef;
using GlassCoef = Engine::GlassCoef;
using BladeConstants = Engine::BladeConstants;

/** log2 (10) / 20: dB to the exponent of 2. */
constexpr float kDbToLog2 = 0.166096404744368f;

/** One trapezoidal state-variable step, states limited to +-m. */
ZELVO_INLINE void limitedStep (float g, float h, float x, std::array<float, 2>& s, float m, float invM,
                         float& band, float& low) noexcept
{
    // h must be 1 / (1 + g * (g + damping)) for the damping in use. It solves the loop for this
    // sample's band, so the feedback has no extra sample of delay.
    band = (s[0] + g * (x - s[1])) * h;
    low = s[1] + g * band;
    // The limiter acts on the stored states; this sample's band and low leave unlimited. invM must
    // be 1 / m, so that small states pass almost unchanged.
    s[0] = m * fast::tanh ((2.0f * band - s[0]) * invM);
    s[1] = m * fast::tanh ((2.0f * low - s[1]) * invM);
}

/** The same without a limiter; returns the band output. */
ZELVO_INLINE float plainStep (float g, float h, float x, std::array<float, 2>& s) noexcept
{
    const float band = (s[0] + g * (x - s[1])) * h;
    const float low = s[1] + g * band;
    // The output lies midway between the old and the new state, so the new one is twice the output
    // minus the old: 0.5 from 0.2 gives 0.8.
    s[0] = 2.0f * band - s[0];
    s[1] = 2.0f * low - s[1];
    return band;
}

ZELVO_INLINE float smoothStep (float now, float target, float coef) noexcept
{
    // Covers the fraction coef of the remaining distance: from 0 to 1 with 0.25 gives 0.25, then
    // 0.4375.
    return now + (target - now) * coef;
}

/** A cutoff from log2 Hz, floored at lowest and limited to the Nyquist limit. */
ZELVO_INLINE float cutoffFrom (float octaves, float lowest, float nyquistLimit) noexcept
{
    const float f = fast::exp2 (octaves);
    // The floor is tested first, so it wins if nyquistLimit lies below it.
    return f < lowest ? lowest : std::min (f, nyquistLimit);
}

template <typename Params, typename Record>
ZELVO_INLINE void makeFormants (const Params& n, float octaves, Record& out, const BladeConstants& k) noexcept
{
    for (size_t i = 0; i < 3; ++i)
    {
        // Formants follow 0.3 of the cutoff's modulation: 2 octaves up moves them 0.6 octave.
        const float arg = n.formantFreq[i] + 0.3f * octaves;
        const float q = n.formantQ[i];
        // The tangent and divisions are skipped while pitch and Q repeat. piOverRate and
        // nyquistLimit are not compared, so a new sample rate needs these memos invalidated.
        if (arg != out.memoFormantFreq[i] || q != out.memoFormantQ[i])
        {
            const float f = cutoffFrom (arg, 40.0f, k.nyquistLimit);
            const float g = fast::tanHalfPi (k.piOverRate * f);
            // Damping is 1 / Q with Q held at 0.5 or more: 4 gives 0.25, 0.2 gives 2.
            const float damping = q > 0.5f ? 1.0f / q : 2.0f;
            out.formantG[i] = g;
            out.formantK[i] = damping;
            out.formantH[i] = 1.0f / (1.0f + g * (g + damping));
            out.memoFormantFreq[i] = arg;
            out.memoFormantQ[i] = q;
        }
        // No other coefficient depends on the gain, so it can glide while the memo holds.
        out.formantGain[i] = n.formantGain[i];
    }
}

// edge and bite are absent because the coefficient functions glide them with glideCoef. Formant
// frequencies are in log2 Hz, so they glide evenly in pitch.
ZELVO_INLINE void glideShapes (Engine::KnifeParams& n, const Engine::KnifeParams& t, float c) noexcept
{
    n.vowel = smoothStep (n.vowel, t.vowel, c);
    n.hone = smoothStep (n.hone, t.hone, c);
    n.point = smoothStep (n.point, t.point, c);
    n.blade = smoothStep (n.blade, t.blade, c);
    n.strop = smoothStep (n.strop, t.strop, c);
    n.nick = smoothStep (n.nick, t.nick, c);
    for (size_t i = 0; i < 3; ++i)
    {
        n.formantFreq[i] = smoothStep (n.formantFreq[i], t.formantFreq[i], c);
        n.formantGain[i] = smoothStep (n.formantGain[i], t.formantGain[i], c);
        n.formantQ[i] = smoothStep (n.formantQ[i], t.formantQ[i], c);
    }
}

ZELVO_INLINE void glideShapes (Engine::GlassParams& n, const Engine::GlassParams& t, float c) noexcept
{
    n.low = smoothStep (n.low, t.low, c);
    n.band = smoothStep (n.band, t.band, c);
    n.high = smoothStep (n.high, t.high, c);
    n.vowel = smoothStep (n.vowel, t.vowel, c);
    for (size_t i = 0; i < 3; ++i)
    {
        n.formantFreq[i] = smoothStep (n.formantFreq[i], t.formantFreq[i], c);
        n.formantGain[i] = smoothStep (n.formantGain[i], t.formantGain[i], c);
        n.formantQ[i] = smoothStep (n.formantQ[i], t.formantQ[i], c);
    }
}

/** True when the smoothed shape fields (everything but edge and bite) already
    sit on their targets, so a glide step would leave them as they are. */
ZELVO_INLINE bool shapesSettled (const Engine::KnifeParams& n, const Engine::KnifeParams& t) noexcept
{
    // The comparison is exact: a value that is merely close still counts as moving.
    return n.vowel == t.vowel && n.hone == t.hone && n.point == t.point && n.blade == t.blade && n.strop == t.strop
        && n.nick == t.nick && n.formantFreq == t.formantFreq && n.formantGain == t.formantGain && n.formantQ == t.formantQ;
}

ZELVO_INLINE bool shapesSettled (const Engine::GlassParams& n, const Engine::GlassParams& t) noexcept
{
    return n.low == t.low && n.band == t.band && n.high == t.high && n.vowel == t.vowel && n.formantFreq == t.formantFreq
        && n.formantGain == t.formantGain && n.formantQ == t.formantQ;
}

//==============================================================================
ZELVO_INLINE float knifeCoef (Engine::KnifeParams& n, const Engine::KnifeParams& t, float octaves, float biteOffset,
                        Coef& out, const BladeConstants& k) noexcept
{
    // n carries the glide from call to call, so glide time is counted in calls and depends on how
    // often this runs.
    n.edge = smoothStep (n.edge, t.edge, k.glideCoef);
    n.bite = smoothStep (n.bite, t.bite, k.glideCoef);
    // Taken before the glide, so the step that lands on the targets still counts as movement and
    // the mixes below get the final values.
    const bool shapesMove = ! shapesSettled (n, t);
    if (shapesMove)
        glideShapes (n, t, k.shapeCoef);

    out.k = k.stone == 1 ? k.sharpDamping * 0.7f : k.sharpDamping;
    out.whistle = k.stone == 2;
    out.stages = k.stone == 1 ? 2 : 1;

    const float edgeArg = n.edge + octaves;
    const bool newEdge = edgeArg != out.memoEdge; // a NaN never matches
    // Only edge movement refreshes g and h. After a change of stone, sharpDamping or rate they
    // hold until the edge moves or memoEdge is set to NaN.
    if (newEdge)
    {
        out.memoCutoff = cutoffFrom (edgeArg, 30.0f, k.nyquistLimit);
        out.memoEdge = edgeArg;
        out.g = fast::tanHalfPi (k.piOverRate * out.memoCutoff);
        out.h = 1.0f / (1.0f + out.g * (out.g + out.k));
    }

    // The offset stays in a local, so n.bite glides on undisturbed. The lower clamp keeps the peak
    // at about 1 or more, which the nick mix divides by.
    const float bite = std::clamp (n.bite + biteOffset, 0.0f, 1.0f);
    const bool newBite = bite != out.memoBite;
    if (newBite)
    {
        // At full bite stone 0 reaches 18 dB, a peak of about 7.94 with root 2.82; the other
        // stones reach 9 dB, about 2.82.
        const float peakDb = (k.stone == 0 ? 18.0f : 9.0f) * bite;
        out.memoPeak = fast::exp2 (peakDb * kDbToLog2);
        out.memoRootPeak = std::sqrt (out.memoPeak);
        out.memoBite = bite;
        out.whistleLevel = k.stone == 2 ? bite * bite : 0.0f;
        // Damping falls from 0.504 at bite 0 to 0.004 at bite 1; the added 0.004 keeps it above
        // zero.
        out.whistleK = 0.5f * (1.0f - bite) * (1.0f - bite) + 0.004f;
        out.formantMakeup = 1.6f * (out.memoPeak - 1.0f) + 0.6f;
    }
    // whistleH needs both the new g and the new whistleK, so it comes after both blocks.
    if (newEdge || newBite)
        out.whistleH = 1.0f / (1.0f + out.g * (out.g + out.whistleK));

    // The mixes change only with the shape weights and the bite.
    if (! shapesMove && ! newBite && out.memoMixed)
    {
        if (out.formantsOn)
            makeFormants (n, octaves, out, k);
        return out.memoCutoff;
    }
    out.memoMixed = true;

    // knifeTick multiplies bandMix by k, and low + k * band + high equals the stage's input. With
    // peak at 1, hone, point and nick therefore leave the signal as it was.
    const float peak = out.memoPeak;
    const float root = out.memoRootPeak;
    float lowMix = 0.0f, bandMix = 0.0f, highMix = 0.0f;
    if (n.hone >= 0.0001f)
    {
        // Unity below the cutoff and peak above it make a high shelf, with root as the middle
        // step.
        lowMix += n.hone;
        bandMix += n.hone * root;
        highMix += n.hone * peak;
    }
    if (n.point >= 0.0001f)
    {
        // At the cutoff low and high cancel and k * band has unit gain, so the bell rises to peak
        // there and returns to unity on both sides.
        lowMix += n.point;
        bandMix += n.point * peak;
        highMix += n.point;
    }
    if (n.blade >= 0.0001f)
        bandMix += n.blade * peak;
    if (n.strop >= 0.0001f)
    {
        lowMix += n.strop;
        bandMix += n.strop * (root - 1.0f);
    }
    if (n.nick >= 0.0001f)
    {
        // The bell inverted: a peak of 7.94 leaves about 0.126 at the cutoff.
        lowMix += n.nick;
        bandMix += n.nick * (1.0f / peak);
        highMix += n.nick;
    }
    // Equal shares in all three mixes add the stage's unfiltered input, scaled by vowel, under the
    // formants.
    out.lowMix = lowMix + n.vowel;
    out.bandMix = bandMix + n.vowel;
    out.highMix = highMix + n.vowel;

    out.vowel = n.vowel;
    out.formantsOn = n.vowel > 0.001f;
    if (out.formantsOn)
        makeFormants (n, octaves, out, k);

    return out.memoCutoff;
}

ZELVO_INLINE float glassCoef (Engine::GlassParams& n, const Engine::GlassParams& t, float octaves,
                        GlassCoef& out, const BladeConstants& k) noexcept
{
    n.edge = smoothStep (n.edge, t.edge, k.glideCoef);
    n.bite = smoothStep (n.bite, t.bite, k.glideCoef);
    if (! shapesSettled (n, t))
        glideShapes (n, t, k.shapeCoef);

    const bool scream = k.stone == 2;
    out.scream = scream;
    out.stages = k.stone == 0 ? 1 : 2;

    const float edgeArg = n.edge + octaves;
    const bool newEdge = edgeArg != out.memoEdge;
    if (newEdge)
    {
        out.memoCutoff = cutoffFrom (edgeArg, 16.0f, k.nyquistLimit);
        out.memoEdge = edgeArg;
        out.g = fast::tanHalfPi (k.piOverRate * out.memoCutoff);
    }

    const float bite = n.bite;
    const bool newBite = bite != out.memoBite;
    if (newBite)
    {
        out.biteGain = 1.0f + bite;
        out.firstK = scream ? 1.2f - 0.5f * bite : 1.414f;
        // Full bite gives 0.04, or -0.08 with scream. Negative damping makes the stage ring by
        // itself, and the limited states hold its level.
        out.k = scream ? 2.0f - 2.08f * bite : 2.0f - 1.96f * bite;
        out.clip = scream ? 2.5f : 4.0f;
        out.invClip = scream ? 0.4f : 0.25f;
        out.drive = 1.0f + 3.0f * bite;
        out.invDrive = 1.0f / out.drive;
        out.memoBite = bite;
    }
    // Both factors contain g and a damping set by bite, so either change makes them stale.
    if (newEdge || newBite)
    {
        out.h = 1.0f / (1.0f + out.g * (out.g + out.k));
        out.firstH = 1.0f / (1.0f + out.g * (out.g + out.firstK));
    }

    out.low = n.low;
    out.band = n.band;
    out.high = n.high;
    out.vowel = n.vowel;
    // The two vowel ranges overlap, so at 0.999 and above, where the filter stops, the formants
    // are already running.
    out.filterOn = n.vowel < 0.999f;
    out.formantsOn = n.vowel > 0.001f;
    if (out.formantsOn)
        makeFormants (n, octaves, out, k);

    return out.memoCutoff;
}

//==============================================================================
ZELVO_INLINE float knifeTick (Blade& s, const Coef& c, float x) noexcept
{
    constexpr float m = 6.0f, invM = 1.0f / 6.0f;
    float band, low;
    limitedStep (c.g, c.h, x, s.stage1, m, invM, band, low);
    float high = x - c.k * band - low;
    float y = c.lowMix * low + c.bandMix * c.k * band + c.highMix * high;

    if (c.stages == 2)
    {
        const float in = y;
        limitedStep (c.g, c.h, in, s.stage2, m, invM, band, low);
        high = in - c.k * band - low;
        y = c.lowMix * low + c.bandMix * c.k * band + c.highMix * high;
    }
    else if (c.whistle)
    {
        // The whistle listens to the raw input and reuses stage2, which is free with one stage. It
        // needs whistleH to match its own damping, and the tighter limit of 1.2 holds its ringing
        // down.
        limitedStep (c.g, c.whistleH, x, s.stage2, 1.2f, 1.0f / 1.2f, band, low);
        y += 0.5f * c.whistleLevel * band;
    }
    else
    {
        // Clearing the unused state keeps an old tail from sounding when the second stage or
        // whistle returns.
        s.stage2 = {};
    }

    if (c.formantsOn)
    {
        // Each band is scaled by its damping, so formantGain is the gain at the formant's centre
        // whatever its Q.
        float sum = 0.0f;
        for (size_t i = 0; i < 3; ++i)
            sum += c.formantK[i] * c.formantGain[i] * plainStep (c.formantG[i], c.formantH[i], x, s.formantState[i]);
        y += c.vowel * c.formantMakeup * sum;
    }
    else
    {
        s.formantState = {};
    }
    return y;
}

ZELVO_INLINE float glassTick (Blade& s, const GlassCoef& c, float x) noexcept
{
    float y = 0.0f;
    if (c.filterOn)
    {
        float band, low;
        if (c.stages == 1)
        {
            limitedStep (c.g, c.h, x, s.stage1, c.clip, c.invClip, band, low);
            const float high = x - c.k * band - low;
            // The 0.05 floor applies to the output mix alone, so the band neither vanishes nor
            // flips sign when k nears or passes zero; high still uses the true k.
            y = c.low * low + std::max (c.k, 0.05f) * c.biteGain * c.band * band + c.high * high;
        }
        else
        {
            limitedStep (c.g, c.firstH, x, s.stage1, c.clip, c.invClip, band, low);
            float high = x - c.firstK * band - low;
            float a = c.low * low + std::max (c.firstK, 0.05f) * c.band * band + c.high * high;
            // Small signals gain 1.6, since drive and invDrive cancel; loud ones level off near
            // 1.6 / drive, which is 0.4 at full bite.
            if (c.scream)
                a = 1.6f * fast::tanh (c.drive * a) * c.invDrive;

            limitedStep (c.g, c.h, a, s.stage2, c.clip, c.invClip, band, low);
            high = a - c.k * band - low;
            y = c.low * low + std::max (c.k, 0.05f) * c.biteGain * c.band * band + c.high * high;
            if (c.scream)
                y *= 0.6f;
        }
    }
    else
    {
        s.stage1 = {};
        s.stage2 = {};
    }

    if (c.formantsOn)
    {
        float sum = 0.0f;
        for (size_t i = 0; i < 3; ++i)
            sum += c.formantK[i] * c.formantGain[i] * plainStep (c.formantG[i], c.formantH[i], x, s.formantState[i]);
        // Here vowel crossfades from filter to formants, whereas knifeTick adds the formants on
        // top.
        return (1.0f - c.vowel) * y + 2.0f * c.vowel * sum;
    }

    s.formantState = {};
    return y;
}

//==============================================================================
struct KnifeTicker
{
    // Passing the tick as a type lets the compiler inline it into routeBlades' loops.
    ZELVO_INLINE float operator() (Engine::Blade& b, const Engine::Coef& k, float x) const noexcept
    {
        return knifeTick (b, k, x);
    }
};

struct GlassTicker
{
    ZELVO_INLINE float operator() (Engine::Blade& b, const Engine::GlassCoef& k, float x) const noexcept
    {
        return glassTick (b, k, x);
    }
};

/** One engine's coarse and fine blades inside the FINE STONE routing. */
template <typename Tick, typename CoefType>
ZELVO_INLINE void routeBlades (std::array<Engine::Blade, 4>& blades, const CoefType& c0, const CoefType& c1,
                               const float* x, float* y, int channels, const ModuleConstants& m, Tick tick) noexcept
{
    // Blades 0 and 1 are the coarse pair, 2 and 3 the fine pair, indexed by channel, so channels
    // must not exceed 2. Inputs are read before the outputs that would replace them, so x and y
    // may be the same buffer.
    const bool stereo = channels > 1;
    if (! m.fineOn)
    {
        for (int ch = 0; ch < channels; ++ch)
            y[ch] = tick (blades[static_cast<size_t> (ch)], c0, x[ch]) * m.coarseGain;
    }
    else if (m.fineRoute == 0) // SERIES
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            const float a = tick (blades[static_cast<size_t> (ch)], c0, x[ch]) * m.coarseGain;
            y[ch] = tick (blades[static_cast<size_t> (2 + ch)], c1, a) * m.fineGain;
        }
    }
    else if (m.fineRoute == 1 || ! stereo) // PARALLEL, or STEREO on one channel
    {
        float a[2] { 0.0f, 0.0f }, f[2] { 0.0f, 0.0f };
        for (int ch = 0; ch < channels; ++ch)
        {
            a[ch] = tick (blades[static_cast<size_t> (ch)], c0, x[ch]) * m.coarseGain;
            f[ch] = tick (blades[static_cast<size_t> (2 + ch)], c1, x[ch]) * m.fineGain;
        }
        if (stereo)
        {
            // At spread 0 the four pan gains are 0.7071, the same factor as the mono sum below.
            y[0] = a[0] * m.cosA + f[0] * m.cosB;
            y[1] = a[1] * m.sinA + f[1] * m.sinB;
        }
        else
        {
            y[0] = (a[0] + f[0]) * 0.7071f;
        }
    }
    else // STEREO: the coarse blade edges the left, the fine blade the right
    {
        // Blade 3 is the fine blade of the right channel; blades 1 and 2 do not run in this route.
        const float l = tick (blades[0], c0, x[0]) * m.coarseGain;
        const float r = tick (blades[3], c1, x[1]) * m.fineGain;
        y[0] = m.nearGain * l + m.farGain * r;
        y[1] = m.nearGain * r + m.farGain * l;
    }
}

} // namespace zelvo::mordavel::reference::dsp
