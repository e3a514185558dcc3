#pragma once

// The blades one sample at a time, for Engine::makeKnifeCoef and friends:
// each glide step, then the coefficients from BladeFormulas.h (lane 0), and
// the filters' ticks.

#include "BladeFormulas.h"
#include "Engine.h"
#include "FastMath.h"
#include "Modules.h"

#include <algorithm>
#include <cmath>

namespace zelvo::mordavel::dsp
{

using Blade = Engine::Blade;
using Coef = Engine::Coef;
using GlassCoef = Engine::GlassCoef;
using BladeConstants = Engine::BladeConstants;

/** One trapezoidal state-variable step, states limited to +-m. */
ZELVO_INLINE void limitedStep (float g, float h, float x, std::array<float, 2>& s, float m, float invM,
                         float& band, float& low) noexcept
{
    band = (s[0] + g * (x - s[1])) * h;
    low = s[1] + g * band;
    s[0] = m * fast::tanh ((2.0f * band - s[0]) * invM);
    s[1] = m * fast::tanh ((2.0f * low - s[1]) * invM);
}

/** The same without a limiter; returns the band output. */
ZELVO_INLINE float plainStep (float g, float h, float x, std::array<float, 2>& s) noexcept
{
    const float band = (s[0] + g * (x - s[1])) * h;
    const float low = s[1] + g * band;
    s[0] = 2.0f * band - s[0];
    s[1] = 2.0f * low - s[1];
    return band;
}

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

    out.k = k.stone == 1 ? k.sharpDamping * 0.7f : k.sharpDamping;
    out.whistle = k.stone == 2;
    out.stages = k.stone == 1 ? 2 : 1;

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
    out.formantsOn = n.vowel > 0.001f;
    if (out.formantsOn)
        makeFormants (n, octaves, out, k);
    return c.cut[0];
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
    out.filterOn = n.vowel < 0.999f;
    out.formantsOn = n.vowel > 0.001f;
    if (out.formantsOn)
        makeFormants (n, octaves, out, k);
    return c.cut[0];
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
        limitedStep (c.g, c.whistleH, x, s.stage2, 1.2f, 1.0f / 1.2f, band, low);
        y += 0.5f * c.whistleLevel * band;
    }
    else
    {
        s.stage2 = {};
    }

    if (c.formantsOn)
    {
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
            y = c.low * low + std::max (c.k, 0.05f) * c.biteGain * c.band * band + c.high * high;
        }
        else
        {
            limitedStep (c.g, c.firstH, x, s.stage1, c.clip, c.invClip, band, low);
            float high = x - c.firstK * band - low;
            float a = c.low * low + std::max (c.firstK, 0.05f) * c.band * band + c.high * high;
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
        return (1.0f - c.vowel) * y + 2.0f * c.vowel * sum;
    }

    s.formantState = {};
    return y;
}

//==============================================================================
struct KnifeTicker
{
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
        const float l = tick (blades[0], c0, x[0]) * m.coarseGain;
        const float r = tick (blades[3], c1, x[1]) * m.fineGain;
        y[0] = m.nearGain * l + m.farGain * r;
        y[1] = m.nearGain * r + m.farGain * l;
    }
}

} // namespace zelvo::mordavel::dsp
