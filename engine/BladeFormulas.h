#pragma once

// The blades' coefficient formulas, each written once over a vector of
// samples (simd::V4 or V8): the sample loop makes its series with them
// eight or four samples at a time, and the scalar makers
// (Engine::makeKnifeCoef, makeGlassCoef) take lane 0 of one sample spread
// over four. Every lane does the same operations, so all of them give the
// same bits for the same inputs.
//
// To change a formula, change it here; the series (KernelCoefficients.h)
// and the display record only store what these return. A formula's
// constants come from Engine::BladeConstants alone: the memo of a fixed
// series keys on every bit of it, so reading another of its fields needs
// nothing more, and a new field is a compile error until ChunkMemo's
// kBladeConstantFloats counts it.

#include "Engine.h"
#include "Simd.h"

namespace zelvo::mordavel::dsp
{

/** log2 (10) / 20: dB to the exponent of 2. */
constexpr float kDbToLog2 = 0.166096404744368f;

/** A KNIFE blade's coefficients. */
template <typename VT>
struct KnifeFormula
{
    VT cut, g, h;                     // cutoff (Hz), tan (pi f / sr), 1 / (1 + g (g + k))
    VT whistleK, whistleH, level;     // STONE "WHISTLE": its damping, its h and its level
    VT lowMix, bandMix, highMix;      // the shape weights' mix, the vowel weight added
    VT makeup;                        // the formant bank's gain against the peak
};

/** edgeArg: log2 of the cutoff (edge plus offsets); bite within [0, 1]. */
template <typename VT>
ZELVO_INLINE KnifeFormula<VT> knifeFormula (VT edgeArg, VT bite, VT vowel, VT hone, VT point, VT blade, VT strop, VT nick,
                                            const Engine::BladeConstants& bc) noexcept
{
    const float k = bc.knifeDamping;
    KnifeFormula<VT> o;
    const VT f = simd::exp2 (edgeArg);
    o.cut = f < 30.0f ? simd::splat<VT> (30.0f) : simd::vmin (f, simd::splat<VT> (bc.nyquistLimit));
    o.g = simd::tanHalfPi (bc.piOverRate * o.cut);
    o.h = 1.0f / (1.0f + o.g * (o.g + k));

    const VT peak = simd::exp2 ((bc.stone == 0 ? 18.0f : 9.0f) * bite * kDbToLog2);
    const VT root = simd::sqrt (peak);
    o.level = bc.stone == 2 ? bite * bite : VT {};
    o.whistleK = 0.5f * (1.0f - bite) * (1.0f - bite) + 0.004f;
    o.whistleH = 1.0f / (1.0f + o.g * (o.g + o.whistleK));

    // Each shape weight adds its mix of low, band and high where it is on.
    VT lowMix {}, bandMix {}, highMix {};
    const auto honeOn = hone >= 0.0001f;
    lowMix = honeOn ? lowMix + hone : lowMix;
    bandMix = honeOn ? bandMix + hone * root : bandMix;
    highMix = honeOn ? highMix + hone * peak : highMix;
    const auto pointOn = point >= 0.0001f;
    lowMix = pointOn ? lowMix + point : lowMix;
    bandMix = pointOn ? bandMix + point * peak : bandMix;
    highMix = pointOn ? highMix + point : highMix;
    const auto bladeOn = blade >= 0.0001f;
    bandMix = bladeOn ? bandMix + blade * peak : bandMix;
    const auto stropOn = strop >= 0.0001f;
    lowMix = stropOn ? lowMix + strop : lowMix;
    bandMix = stropOn ? bandMix + strop * (root - 1.0f) : bandMix;
    const auto nickOn = nick >= 0.0001f;
    lowMix = nickOn ? lowMix + nick : lowMix;
    bandMix = nickOn ? bandMix + nick * (1.0f / peak) : bandMix;
    highMix = nickOn ? highMix + nick : highMix;
    o.lowMix = lowMix + vowel;
    o.bandMix = bandMix + vowel;
    o.highMix = highMix + vowel;
    o.makeup = 1.6f * (peak - 1.0f) + 0.6f;
    return o;
}

/** A GLASS blade's coefficients. */
template <typename VT>
struct GlassFormula
{
    VT cut, g;
    VT k, firstK, h, firstH; // the resonant stage's damping and h, and the first stage's
    VT drive, invDrive;      // SCREAM's drive between the stages
};

template <typename VT>
ZELVO_INLINE GlassFormula<VT> glassFormula (VT edgeArg, VT bite, const Engine::BladeConstants& bc) noexcept
{
    const bool scream = bc.stone == 2;
    GlassFormula<VT> o;
    const VT f = simd::exp2 (edgeArg);
    o.cut = f < 16.0f ? simd::splat<VT> (16.0f) : simd::vmin (f, simd::splat<VT> (bc.nyquistLimit));
    o.g = simd::tanHalfPi (bc.piOverRate * o.cut);
    o.firstK = scream ? 1.2f - 0.5f * bite : simd::splat<VT> (1.414f);
    o.k = scream ? 2.0f - 2.08f * bite : 2.0f - 1.96f * bite;
    o.drive = 1.0f + 3.0f * bite;
    o.invDrive = 1.0f / o.drive;
    o.h = 1.0f / (1.0f + o.g * (o.g + o.k));
    o.firstH = 1.0f / (1.0f + o.g * (o.g + o.firstK));
    return o;
}

/** One formant of the bank. */
template <typename VT>
struct FormantFormula
{
    VT g, h, damping;
};

/** arg: log2 of the formant's frequency (offsets in); q its resonance. */
template <typename VT>
ZELVO_INLINE FormantFormula<VT> formantFormula (VT arg, VT q, const Engine::BladeConstants& bc) noexcept
{
    FormantFormula<VT> o;
    const VT f = simd::exp2 (arg);
    const VT hz = f < 40.0f ? simd::splat<VT> (40.0f) : simd::vmin (f, simd::splat<VT> (bc.nyquistLimit));
    o.g = simd::tanHalfPi (bc.piOverRate * hz);
    o.damping = q > 0.5f ? 1.0f / q : simd::splat<VT> (2.0f);
    o.h = 1.0f / (1.0f + o.g * (o.g + o.damping));
    return o;
}

} // namespace zelvo::mordavel::dsp
