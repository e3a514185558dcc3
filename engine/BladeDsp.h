/*
 * Moves a blade's smoothed parameters one step towards their targets, then turns them into the
 * coefficient record for a single sample. Each coefficient maker glides edge and bite at one rate
 * and the shape fields at another, runs the vector formulas and copies lane 0 out. The glided
 * values in the first argument are the state that carries over, so a call is one sample of time
 * and a second call for the same sample would glide twice. Modulation offsets join after the glide
 * and are not stored in that state.
 */
#pragma once

// The blades one sample at a time, for Engine::makeKnifeCoef and friends:
// each glide step, then the coefficients from BladeFormulas.h (lane 0). The
// filters' ticks are the sample loop's own (KernelFilters.h).

#include "BladeFormulas.h"
#include "Engine.h"
#include "FastMath.h"
#include "Modules.h"

#include <algorithm>
#include <cmath>

namespace zelvo::mordavel::dsp
{

using Coef = Engine::Coef;
using GlassCoef = Engine::GlassCoef;
using BladeConstants = Engine::BladeConstants;

// Covers the fraction coef of the remaining distance: from 0 towards 1 at 0.25 it gives 0.25, then
// 0.4375.
ZELVO_INLINE float smoothStep (float now, float target, float coef) noexcept
{
    return now + (target - now) * coef;
}

/** Lane 0 of a vector: the scalar makers run the formulas on one sample
    spread over four lanes. */
ZELVO_INLINE simd::V4 spread (float x) noexcept
{
    return simd::splat<simd::V4> (x);
}

// Three tenths of the octave offset reaches the formants: an offset of 1 moves the cutoff by an
// octave but a formant by 0.3. The gains are already glided and pass straight through.
template <typename Params, typename Record>
ZELVO_INLINE void makeFormants (const Params& n, float octaves, Record& out, const BladeConstants& k) noexcept
{
    for (size_t i = 0; i < 3; ++i)
    {
        const auto f = formantFormula (spread (n.formantFreq[i] + 0.3f * octaves), spread (n.formantQ[i]), k);
        out.formantG[i] = f.g[0];
        out.formantK[i] = f.damping[0];
        out.formantH[i] = f.h[0];
        out.formantGain[i] = n.formantGain[i];
    }
}

// Edge and bite are left out because the callers glide them first, on every sample and at their
// own rate.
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
    // Exact equality is needed: a field that is merely close still has to glide. A NaN equals
    // nothing, so a NaN field keeps the glide running.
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
    n.edge = smoothStep (n.edge, t.edge, k.glideCoef);
    n.bite = smoothStep (n.bite, t.bite, k.glideCoef);
    if (! shapesSettled (n, t))
        glideShapes (n, t, k.shapeCoef);

    out.k = k.knifeDamping;
    out.whistle = k.stone == 2;
    out.stages = k.stone == 1 ? 2 : 1;

    // knifeFormula needs bite within 0 to 1 and the offset can push it out: 0.9 plus 0.3 becomes
    // 1.
    const float bite = std::clamp (n.bite + biteOffset, 0.0f, 1.0f);
    const auto c = knifeFormula (spread (n.edge + octaves), spread (bite), spread (n.vowel), spread (n.hone), spread (n.point),
                                 spread (n.blade), spread (n.strop), spread (n.nick), k);
    out.g = c.g[0];
    out.h = c.h[0];
    out.whistleK = c.whistleK[0];
    out.whistleH = c.whistleH[0];
    out.whistleLevel = c.level[0];
    out.formantMakeup = c.makeup[0];
    out.lowMix = c.lowMix[0];
    out.bandMix = c.bandMix[0];
    out.highMix = c.highMix[0];
    out.vowel = n.vowel;
    // At or below 0.001 the bank is off and its fields in out keep their old contents, so they
    // mean something only together with formantsOn.
    out.formantsOn = n.vowel > 0.001f;
    if (out.formantsOn)
        makeFormants (n, octaves, out, k);
    return c.cut[0];
}

// Bite takes no offset and no clamp here, unlike the knife's; it stays within 0 to 1 because its
// target does.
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
    // invClip has to stay the reciprocal of clip: 1 / 2.5 is 0.4 and 1 / 4 is 0.25.
    out.clip = scream ? 2.5f : 4.0f;
    out.invClip = scream ? 0.4f : 0.25f;

    const auto c = glassFormula (spread (n.edge + octaves), spread (n.bite), k);
    out.g = c.g[0];
    out.biteGain = 1.0f + n.bite;
    out.firstK = c.firstK[0];
    out.k = c.k[0];
    out.drive = c.drive[0];
    out.invDrive = c.invDrive[0];
    out.h = c.h[0];
    out.firstH = c.firstH[0];

    out.low = n.low;
    out.band = n.band;
    out.high = n.high;
    out.vowel = n.vowel;
    // Between 0.001 and 0.999 both flags are on and the filter and the formant bank blend; at
    // either end one of them is dropped.
    out.filterOn = n.vowel < 0.999f;
    out.formantsOn = n.vowel > 0.001f;
    if (out.formantsOn)
        makeFormants (n, octaves, out, k);
    return c.cut[0];
}

} // namespace zelvo::mordavel::dsp
