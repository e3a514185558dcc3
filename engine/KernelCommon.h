#pragma once

// What every stage of the sample loop shares: the pass length, the step
// events, the blades' tracks and coefficient series, and the scratch memory
// of one call. Read by EngineKernel.cpp alone, through the stage headers.

#include "BladeDsp.h"
#include "BladeFormulas.h"
#include "Engine.h"
#include "EngineChunk.h"
#include "Simd.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace zelvo::mordavel::kernel
{
    using simd::I4;
    using simd::V4;
    using simd::V8;

    constexpr int kPass = 64;
    constexpr int kPad = kPass + 8;     // room for eight-sample loops past the end
    constexpr int kMaxEvents = 4;       // steps beginning in one pass; more end the pass early
    constexpr double kMaxPairs = 4503599627370496.0; // 2^52

    /** floor (beat / pairBeats); a quotient out of step-number range comes
        back unchanged for the caller to restart the count. */
    ZELVO_INLINE double wholePairs (double beat, double pairBeats) noexcept
    {
        const double q = beat / pairBeats;
        if (! (std::abs (q) < kMaxPairs))
            return q;
        const auto whole = static_cast<std::int64_t> (q);
        return static_cast<double> (whole) > q ? static_cast<double> (whole - 1) : static_cast<double> (whole);
    }

    /** Copies the last of the first n values into the padding, so that the
        eight-sample loops never read anything uninitialised. */
    ZELVO_INLINE void pad (float* x, int n) noexcept
    {
        if ((n & 7) == 0)
            return; // whole vectors (the usual pass): nothing to fill
        const float last = n > 0 ? x[n - 1] : 0.0f;
        for (int j = n; j < ((n + 7) & ~7) && j < kPad; ++j)
            x[j] = last;
    }

    /** The blade targets as a step left them, from its first sample on. */
    constexpr int kKnifeFields = 17;
    constexpr int kGlassFields = 15;

    struct StepEvent
    {
        int sample;
        float knife[2][kKnifeFields];
        float glass[2][kGlassFields];
    };
    static_assert (sizeof (Engine::KnifeParams) == kKnifeFields * sizeof (float), "KnifeParams is 17 floats");
    static_assert (sizeof (Engine::GlassParams) == kGlassFields * sizeof (float), "GlassParams is 15 floats");

    /** One blade's smoothed parameters over a pass: each field either fixed
        for the whole pass or held sample by sample. */
    struct Track
    {
        unsigned varies; // bit f: field f is held sample by sample
        float fixed[kKnifeFields];
        alignas (32) float field[kKnifeFields][kPad];

        ZELVO_INLINE bool moves (int f) const noexcept { return ((varies >> f) & 1u) != 0; }
        ZELVO_INLINE float at (int f, int j) const noexcept { return moves (f) ? field[f][j] : fixed[f]; }
    };

    /** A blade's per-sample KNIFE coefficients over a pass. */
    struct KnifeSeries
    {
        alignas (32) float cut[kPad], g[kPad], h[kPad];
        alignas (32) float lowMix[kPad], bandMix[kPad], bk[kPad], highMix[kPad];
        alignas (32) float whistleH[kPad], wl[kPad], makeup[kPad], vm[kPad], fon[kPad];
        alignas (32) float fg[3][kPad], fh[3][kPad], fk[3][kPad], fkg[3][kPad];
        bool anyFormants;
        int index; // ~0, or 0 when one sample's coefficients serve the whole pass
    };

    /** A blade's per-sample GLASS coefficients over a pass. */
    struct GlassSeries
    {
        alignas (32) float cut[kPad], g[kPad], h[kPad], firstH[kPad];
        alignas (32) float k[kPad], firstK[kPad], lw[kPad], bw1[kPad], bw2[kPad], hw[kPad];
        alignas (32) float drive[kPad], invDrive[kPad], on[kPad];
        alignas (32) float dry[kPad], wet2[kPad], fon[kPad];
        alignas (32) float fg[3][kPad], fh[3][kPad], fk[3][kPad], fkg[3][kPad];
        bool anyFilter;
        bool anyFormants;
        int index; // ~0, or 0 when one sample's coefficients serve the whole pass
    };

    /** The working memory of one call, on the stack. */
    struct Scratch
    {
        alignas (32) float in[2][kPad], low[2][kPad];
        alignas (32) float env[kPad], follow[kPad], chop[kPad], morph[kPad];
        alignas (32) float kickArg[kPad], knifeOct[kPad], glassOct[kPad], kickB[kPad];
        alignas (32) float knifeOut[2][kPad], glassOut[2][kPad];
        alignas (32) float pressFast[kPad], pressSlow[kPad], pressTarget[kPad];
        StepEvent events[kMaxEvents];
        float startKnife[2 * kKnifeFields]; // the targets before a pass's first step, once it has one
        float startGlass[2 * kGlassFields];
        Track tracks[2];
        KnifeSeries knife[2];
        GlassSeries glass[2];
    };

    /** An envelope taking zero all through a resting pass: each sample is its
        start times what the steps before it leave (ChunkMemo::Falls), which
        rounds apart from the steps by parts in a million and frees the pass
        from a chain of serial steps. Samples into out (when given); the last
        returned. */
    template <typename VT>
    ZELVO_INLINE static float fallFrom (float y, const float* left, float* out, int length) noexcept
    {
        if (out != nullptr)
            for (int j = 0; j < length; j += simd::width<VT>)
                simd::store (out + j, y * simd::load<VT> (left + j));
        return y * left[length - 1];
    }

    /** A smoother's steps toward targets (one for all when targets is null), only where a step moves it. */
    template <typename VT>
    ZELVO_INLINE static float glideThrough (float y, const float* targets, float target, float c, int length) noexcept
    {
        if (targets == nullptr && y + (target - y) * c == y)
            return y; // one target, and a step leaves it where it is
        for (int j = 0; j < length; j += simd::width<VT>)
        {
            const VT t = targets != nullptr ? simd::load<VT> (targets + j) : simd::splat<VT> (target);
            const VT at = simd::splat<VT> (y);
            if (! simd::any (at + (t - at) * c != at))
                continue;
            for (int l = j; l < std::min (j + simd::width<VT>, length); ++l)
                y += ((targets != nullptr ? targets[l] : target) - y) * c;
        }
        return y;
    }

} // namespace zelvo::mordavel::kernel
