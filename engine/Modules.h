#pragma once

// The modules around the blades: their chunk constants and the small filters
// of the sample loop.

#include "ChunkMemo.h"
#include "FastMath.h"
#include "Parameters.h"

#include <array>

namespace zelvo::mordavel::dsp
{

/** Butterworth state-variable filter coefficients: g = tan (pi f / sr),
    h = 1 / (1 + g (g + sqrt 2)), and gh = g h, ggh = g g h, which let a step
    reach its new states in fewer dependent operations. */
struct SvfCoef
{
    float g = 0.0f;
    float h = 1.0f;
    float gh = 0.0f;
    float ggh = 0.0f;

    static SvfCoef make (float g) noexcept
    {
        SvfCoef c;
        c.g = g;
        c.h = 1.0f / (1.0f + g * (g + 1.41421356f));
        c.gh = g * c.h;
        c.ggh = g * c.gh;
        return c;
    }
};

constexpr float kSqrt2 = 1.41421356f;

/** One Butterworth step on states {s[0], s[1]}; writes the low and high outputs.
    band = h (s0 + g (x - s1)), low = s1 + g band, written out so that the
    states' feedback paths stay short. */
ZELVO_INLINE void svf (const SvfCoef& c, float x, float* s, float& low, float& high) noexcept
{
    const float s0 = s[0], s1 = s[1];
    const float v = x - s1;
    const float bp = c.h * s0 + c.gh * v;
    const float lp = (s1 + c.gh * s0) + c.ggh * v;
    s[0] = 2.0f * bp - s0;
    s[1] = 2.0f * lp - s1;
    low = lp;
    high = x - kSqrt2 * bp - lp;
}

/** Left and right in lanes 0 and 1 of one vector register, so that the
    filters that run alike on both channels cost one channel's operations. */
using Pair = float __attribute__ ((vector_size (16)));

ZELVO_INLINE Pair pairOf (float left, float right) noexcept
{
    return Pair { left, right, 0.0f, 0.0f };
}

/** The Butterworth step on both channels at once. */
ZELVO_INLINE void svf (const SvfCoef& c, Pair x, Pair& s0, Pair& s1, Pair& low, Pair& high) noexcept
{
    const Pair v = x - s1;
    const Pair bp = c.h * s0 + c.gh * v;
    const Pair lp = (s1 + c.gh * s0) + c.ggh * v;
    s0 = 2.0f * bp - s0;
    s1 = 2.0f * lp - s1;
    low = lp;
    high = x - kSqrt2 * bp - lp;
}

ZELVO_INLINE float svfLow (const SvfCoef& c, float x, float* s) noexcept
{
    float low, high;
    svf (c, x, s, low, high);
    return low;
}

ZELVO_INLINE float svfHigh (const SvfCoef& c, float x, float* s) noexcept
{
    float low, high;
    svf (c, x, s, low, high);
    return high;
}

/** Everything the modules and the output stage need that stays fixed for a chunk. */
struct ModuleConstants
{
    bool followOn = false, strikeOn = false, sparksOn = false, fineOn = false, dryOn = true, matchOn = true;
    float morphTarget = 0.0f;

    float followAmount = 0.0f;
    float attackCoef = 1.0f, releaseCoef = 1.0f;

    float spinEff = 0.0f, sparksAmount = 0.0f, crushEff = 0.0f;
    float glassDrive = 1.0f, glassNorm = 1.0f;
    float knifeDrive = 1.0f, knifeBias = 0.0f, knifeNorm = 1.0f;
    float crushHold = 1.0f, crushLevels = 65536.0f;

    SvfCoef keep, lowCut, highCut;
    float keepHz = 120.0f;

    float coarseGain = 1.0f, fineGain = 1.0f;
    float cosA = 1.0f, sinA = 0.0f, cosB = 1.0f, sinB = 0.0f;
    float nearGain = 1.0f, farGain = 0.0f;
    int fineRoute = 2;      // 0 SERIES, 1 PARALLEL, 2 STEREO
    int fineModeShown = 2;  // as set, for the display

    float dryTarget = 0.0f, mixTarget = 1.0f;
    float outGain = 1.0f;
    float width = 1.0f;

    bool pressOn = false;
    float pressExponent = 0.0f;

    float chop = 0.0f, gateLength = 0.5f, kick = 0.0f;
    int strikeShape = 0;

    float nyquistLimit = 20000.0f;
    float piOverRate = 0.0f;

    // one-pole smoothers, per sample
    float chopCoef = 1.0f, dryMixCoef = 1.0f, pressSlowCoef = 1.0f, pressGainCoef = 1.0f;
    float powerCoef = 1.0f, matchCoef = 1.0f, pressUpCoef = 1.0f, pressDownCoef = 1.0f, freezeCoef = 1.0f;
};

/** The modules' chunk constants; with a memo, what was made from the same
    settings before is taken from it. */
ModuleConstants makeModuleConstants (const ValueArray& values, double sampleRate, ChunkMemo* memo = nullptr) noexcept;

/** 1 - e^(-1 / (seconds sampleRate)): a one-pole smoother's coefficient. */
float smoothing (double seconds, double sampleRate) noexcept;

/** A cut-off set by a knob: 10 Hz at least (a NaN too), the Nyquist limit at most. */
SvfCoef butterworthAt (float hz, float nyquistLimit, double sampleRate) noexcept;

/** A truncated whole number from any float, without undefined behaviour (NaN gives 0). */
int safeTrunc (float v) noexcept;

} // namespace zelvo::mordavel::dsp
