#pragma once

// Stage 3 of a pass: the filters, sample by sample. The blades of both
// channels and both FINE STONE blades run side by side in the four lanes of
// one vector (a pack). For each sample, in order: FOLLOW's envelope and
// MATCH's input power, the KEEP split, SPIN, the blades inside the FINE
// STONE routing (KNIFE, GLASS or both across the crossfade), then SPARKS,
// CRUSH and PRESS's envelopes (afterBlades), all in one loop (bladeLoop).

#include "KernelCoefficients.h"

namespace zelvo::mordavel::kernel
{
    // Lanes of the blade vector: coarse channel 0, coarse channel 1, fine
    // channel 0, fine channel 1, the order of Engine::knifeBlades.

    /** Four blade states, one per lane; unset until loadPack fills them (a
        pack the routing does not run is never read). */
    struct Pack
    {
        V4 s1a, s1b, s2a, s2b;
        V4 fa[3], fb[3];

        ZELVO_INLINE Pack() noexcept {}
    };

    /** Which blade state each lane holds (-1: none; the lane runs on zeros). */
    using LaneMap = int[4];

    static_assert (sizeof (Engine::Blade) == 10 * sizeof (float), "a blade state is ten floats");
    static_assert (sizeof (std::array<Engine::Blade, 4>) == 40 * sizeof (float), "four blade states are forty floats");

    /** A blade state's floats, read and written only by vector loads and
        stores: stage1, stage2, then the formants' pairs. */
    ZELVO_INLINE const float* floatsOf (const Engine::Blade& s) noexcept { return reinterpret_cast<const float*> (&s); }
    ZELVO_INLINE float* floatsOf (Engine::Blade& s) noexcept { return reinterpret_cast<float*> (&s); }

    // Four blade states, one per row, turned into one state per lane and back;
    // coarse: the map is one blade on two channels, lanes [0, 1, none, none].
    ZELVO_INLINE void loadPack (Pack& p, const std::array<Engine::Blade, 4>& blades, const LaneMap& map, bool coarse) noexcept
    {
        if (coarse)
        {
            // Two rows only: each pair of fields interleaves into two vectors
            // whose upper lanes are zero.
            const float* a = floatsOf (blades[0]);
            const float* b = floatsOf (blades[1]);
            const __m128 zero = _mm_setzero_ps();
            auto split = [zero] (__m128 x, V4& first, V4& second) __attribute__ ((always_inline)) {
                first = (V4) _mm_movelh_ps (x, zero);
                second = (V4) _mm_movehl_ps (zero, x);
            };
            // Four fields of each row at a time: [a k, b k, a k+1, b k+1] and
            // the same two fields on.
            const __m128 a0 = _mm_loadu_ps (a), b0 = _mm_loadu_ps (b), a4 = _mm_loadu_ps (a + 4), b4 = _mm_loadu_ps (b + 4);
            split (_mm_unpacklo_ps (a0, b0), p.s1a, p.s1b);
            split (_mm_unpackhi_ps (a0, b0), p.s2a, p.s2b);
            split (_mm_unpacklo_ps (a4, b4), p.fa[0], p.fb[0]);
            split (_mm_unpackhi_ps (a4, b4), p.fa[1], p.fb[1]);
            split (_mm_unpacklo_ps (_mm_loadl_pi (zero, reinterpret_cast<const __m64*> (a + 8)),
                                    _mm_loadl_pi (zero, reinterpret_cast<const __m64*> (b + 8))),
                   p.fa[2], p.fb[2]);
            return;
        }
        __m128 r[4][3];
        for (int lane = 0; lane < 4; ++lane)
        {
            if (map[lane] < 0)
            {
                r[lane][0] = r[lane][1] = r[lane][2] = _mm_setzero_ps();
                continue;
            }
            const float* x = floatsOf (blades[static_cast<size_t> (map[lane])]);
            r[lane][0] = _mm_loadu_ps (x);
            r[lane][1] = _mm_loadu_ps (x + 4);
            r[lane][2] = _mm_loadl_pi (_mm_setzero_ps(), reinterpret_cast<const __m64*> (x + 8));
        }
        for (int k = 0; k < 3; ++k)
            _MM_TRANSPOSE4_PS (r[0][k], r[1][k], r[2][k], r[3][k]);
        p.s1a = (V4) r[0][0]; p.s1b = (V4) r[1][0]; p.s2a = (V4) r[2][0]; p.s2b = (V4) r[3][0];
        p.fa[0] = (V4) r[0][1]; p.fb[0] = (V4) r[1][1]; p.fa[1] = (V4) r[2][1]; p.fb[1] = (V4) r[3][1];
        p.fa[2] = (V4) r[0][2]; p.fb[2] = (V4) r[1][2];
    }

    /** Clean blade states, in vector stores (a string store costs more to start). */
    ZELVO_INLINE void clearBlades (std::array<Engine::Blade, 4>& blades) noexcept
    {
        float* x = floatsOf (blades[0]);
        simd::store (x, V8 {});
        simd::store (x + 8, V8 {});
        simd::store (x + 16, V8 {});
        simd::store (x + 24, V8 {});
        simd::store (x + 32, V8 {});
    }

    /** N floats copied in vectors of eight, the last one overlapping the one
        before it (a copy of a struct goes by smaller pieces). */
    template <size_t N>
    ZELVO_INLINE void copyFloats (float* to, const float* from) noexcept
    {
        static_assert (N >= 8, "one vector at least");
        V8 last = simd::load<V8> (from + N - 8);
        for (size_t i = 0; i + 8 < N; i += 8)
            simd::store (to + i, simd::load<V8> (from + i));
        simd::store (to + N - 8, last);
    }

    ZELVO_INLINE void storePack (const Pack& p, std::array<Engine::Blade, 4>& blades, const LaneMap& map, bool coarse) noexcept
    {
        if (coarse)
        {
            float* a = floatsOf (blades[0]);
            float* b = floatsOf (blades[1]);
            // Two pairs of fields at a time: a[k .. k + 3] and b[k .. k + 3].
            auto four = [a, b] (int k, V4 f0, V4 f1, V4 f2, V4 f3) __attribute__ ((always_inline)) {
                const __m128 x = _mm_unpacklo_ps ((__m128) f0, (__m128) f1); // a[k], a[k + 1], b[k], b[k + 1]
                const __m128 y = _mm_unpacklo_ps ((__m128) f2, (__m128) f3); // a[k + 2], a[k + 3], b[k + 2], b[k + 3]
                _mm_storeu_ps (a + k, _mm_movelh_ps (x, y));
                _mm_storeu_ps (b + k, _mm_movehl_ps (y, x));
            };
            four (0, p.s1a, p.s1b, p.s2a, p.s2b);
            four (4, p.fa[0], p.fb[0], p.fa[1], p.fb[1]);
            const __m128 x = _mm_unpacklo_ps ((__m128) p.fa[2], (__m128) p.fb[2]);
            _mm_storel_pi (reinterpret_cast<__m64*> (a + 8), x);
            _mm_storeh_pi (reinterpret_cast<__m64*> (b + 8), x);
            return;
        }
        __m128 r[4][3] { { (__m128) p.s1a, (__m128) p.fa[0], (__m128) p.fa[2] },
                         { (__m128) p.s1b, (__m128) p.fb[0], (__m128) p.fb[2] },
                         { (__m128) p.s2a, (__m128) p.fa[1], _mm_setzero_ps() },
                         { (__m128) p.s2b, (__m128) p.fb[1], _mm_setzero_ps() } };
        for (int k = 0; k < 3; ++k)
            _MM_TRANSPOSE4_PS (r[0][k], r[1][k], r[2][k], r[3][k]);
        for (int lane = 0; lane < 4; ++lane)
        {
            if (map[lane] < 0)
                continue;
            float* x = floatsOf (blades[static_cast<size_t> (map[lane])]);
            _mm_storeu_ps (x, r[lane][0]);
            _mm_storeu_ps (x + 4, r[lane][1]);
            _mm_storel_pi (reinterpret_cast<__m64*> (x + 8), r[lane][2]);
        }
    }

    /** Per-sample coefficients of a pack: lanes [C, C, F, F] from two blades'
        series, or one blade's on every lane. */
    template <typename Series>
    struct Coefs
    {
        const Series* c;
        const Series* f; // null: one blade

        template <size_t N>
        ZELVO_INLINE V4 at (const float (Series::*member)[N], int j) const noexcept
        {
            const float a = (c->*member)[j & c->index];
            if (f == nullptr)
                return V4 { a, a, a, a };
            const float b = (f->*member)[j & f->index];
            return V4 { a, a, b, b };
        }

        template <size_t N, size_t M>
        ZELVO_INLINE V4 at (const float (Series::*member)[M][N], int i, int j) const noexcept
        {
            const float a = (c->*member)[i][j & c->index];
            if (f == nullptr)
                return V4 { a, a, a, a };
            const float b = (f->*member)[i][j & f->index];
            return V4 { a, a, b, b };
        }

        template <size_t N>
        ZELVO_INLINE I4 mask (const float (Series::*member)[N], int j) const noexcept
        {
            return (I4) at (member, j) != 0;
        }
    };

    /** One trapezoidal step with limited states, on four lanes. */
    ZELVO_INLINE void limitedStep (V4 g, V4 h, V4 x, V4& s0, V4& s1, V4 m, V4 invM, V4& band, V4& low) noexcept
    {
        band = (s0 + g * (x - s1)) * h;
        low = s1 + g * band;
        s0 = m * simd::tanh ((2.0f * band - s0) * invM);
        s1 = m * simd::tanh ((2.0f * low - s1) * invM);
    }

    ZELVO_INLINE V4 plainStep (V4 g, V4 h, V4 x, V4& s0, V4& s1) noexcept
    {
        const V4 band = (s0 + g * (x - s1)) * h;
        const V4 low = s1 + g * band;
        s0 = 2.0f * band - s0;
        s1 = 2.0f * low - s1;
        return band;
    }

    /** The formant bank on four lanes: the sum of K gain band over F1..F3, or
        for lanes whose bank is off, cleared states. */
    template <typename Series>
    ZELVO_INLINE V4 formantBank (Pack& p, const Coefs<Series>& cf, V4 x, I4 on, int j) noexcept
    {
        V4 sum {};
        for (int i = 0; i < 3; ++i)
        {
            V4 a = p.fa[i], b = p.fb[i];
            const V4 band = plainStep (cf.at (&Series::fg, i, j), cf.at (&Series::fh, i, j), x, a, b);
            sum = sum + cf.at (&Series::fkg, i, j) * band;
            p.fa[i] = on ? a : V4 {};
            p.fb[i] = on ? b : V4 {};
        }
        return sum;
    }

    ZELVO_INLINE void clearFormants (Pack& p) noexcept
    {
        for (int i = 0; i < 3; ++i)
            p.fa[i] = p.fb[i] = V4 {};
    }

    /** One KNIFE sample on a pack. */
    ZELVO_INLINE V4 knifeTick (Pack& p, const Coefs<KnifeSeries>& cf, V4 k, int stone, bool formants, V4 x, int j) noexcept
    {
        const V4 six = simd::splat<V4> (6.0f), sixth = simd::splat<V4> (1.0f / 6.0f);
        const V4 g = cf.at (&KnifeSeries::g, j), h = cf.at (&KnifeSeries::h, j);
        const V4 lowMix = cf.at (&KnifeSeries::lowMix, j), bk = cf.at (&KnifeSeries::bk, j), highMix = cf.at (&KnifeSeries::highMix, j);
        V4 band, low;
        limitedStep (g, h, x, p.s1a, p.s1b, six, sixth, band, low);
        V4 high = x - k * band - low;
        V4 y = lowMix * low + bk * band + highMix * high;

        if (stone == 1)
        {
            const V4 in = y;
            limitedStep (g, h, in, p.s2a, p.s2b, six, sixth, band, low);
            high = in - k * band - low;
            y = lowMix * low + bk * band + highMix * high;
        }
        else if (stone == 2)
        {
            limitedStep (g, cf.at (&KnifeSeries::whistleH, j), x, p.s2a, p.s2b, simd::splat<V4> (1.2f),
                         simd::splat<V4> (1.0f / 1.2f), band, low);
            y = y + cf.at (&KnifeSeries::wl, j) * band;
        }
        // Else the second stage is not read: knifeSettle clears it after the loop.

        if (formants)
        {
            const I4 on = cf.mask (&KnifeSeries::fon, j);
            const V4 sum = formantBank (p, cf, x, on, j);
            const V4 with = y + cf.at (&KnifeSeries::vm, j) * sum;
            y = on ? with : y;
        }
        return y;
    }

    /** What knifeTick leaves unread over a span, cleared once after it as the
        sample-by-sample form would have cleared it. */
    ZELVO_INLINE void knifeSettle (Pack& p, int stone, bool formants) noexcept
    {
        if (stone == 0)
            p.s2a = p.s2b = V4 {};
        if (! formants)
            clearFormants (p);
    }

    /** One GLASS sample on a pack. */
    ZELVO_INLINE V4 glassTick (Pack& p, const Coefs<GlassSeries>& cf, int stone, V4 clip, V4 invClip, bool filter, bool formants,
                               V4 x, int j) noexcept
    {
        V4 y {};
        if (filter)
        {
            const I4 on = cf.mask (&GlassSeries::on, j);
            const V4 g = cf.at (&GlassSeries::g, j);
            const V4 lw = cf.at (&GlassSeries::lw, j), bw2 = cf.at (&GlassSeries::bw2, j), hw = cf.at (&GlassSeries::hw, j);
            const V4 k = cf.at (&GlassSeries::k, j);
            V4 band, low;
            if (stone == 0)
            {
                V4 a = p.s1a, b = p.s1b;
                limitedStep (g, cf.at (&GlassSeries::h, j), x, a, b, clip, invClip, band, low);
                const V4 high = x - k * band - low;
                y = lw * low + bw2 * band + hw * high;
                p.s1a = on ? a : V4 {};
                p.s1b = on ? b : V4 {};
                p.s2a = on ? p.s2a : V4 {};
                p.s2b = on ? p.s2b : V4 {};
            }
            else
            {
                V4 a = p.s1a, b = p.s1b, c = p.s2a, d = p.s2b;
                limitedStep (g, cf.at (&GlassSeries::firstH, j), x, a, b, clip, invClip, band, low);
                V4 high = x - cf.at (&GlassSeries::firstK, j) * band - low;
                V4 mid = lw * low + cf.at (&GlassSeries::bw1, j) * band + hw * high;
                if (stone == 2)
                    mid = 1.6f * simd::tanh (cf.at (&GlassSeries::drive, j) * mid) * cf.at (&GlassSeries::invDrive, j);
                limitedStep (g, cf.at (&GlassSeries::h, j), mid, c, d, clip, invClip, band, low);
                high = mid - k * band - low;
                y = lw * low + bw2 * band + hw * high;
                if (stone == 2)
                    y = y * 0.6f;
                p.s1a = on ? a : V4 {};
                p.s1b = on ? b : V4 {};
                p.s2a = on ? c : V4 {};
                p.s2b = on ? d : V4 {};
            }
            y = on ? y : V4 {};
        }

        if (formants)
        {
            const I4 on = cf.mask (&GlassSeries::fon, j);
            const V4 sum = formantBank (p, cf, x, on, j);
            const V4 with = cf.at (&GlassSeries::dry, j) * y + cf.at (&GlassSeries::wet2, j) * sum;
            y = on ? with : y;
        }
        return y;
    }

    /** glassTick's states left unread over a span, cleared once after it. */
    ZELVO_INLINE void glassSettle (Pack& p, bool filter, bool formants) noexcept
    {
        if (! filter)
            p.s1a = p.s1b = p.s2a = p.s2b = V4 {};
        if (! formants)
            clearFormants (p);
    }

struct FilterStage : CoefficientStage
{
    /** The routing's lane maps: which blade state each lane of each pack holds. */
    struct Routing
    {
        int packs = 1;              // 2 for SERIES: the coarse pack feeds the fine one
        bool coarse = false;        // pack 0 maps lanes [0, 1, none, none]; pack 1 never does
        LaneMap map[2];
    };

    ZELVO_INLINE static Routing routingFor (const dsp::ModuleConstants& m, bool stereo) noexcept
    {
        Routing r;
        if (! m.fineOn)
        {
            r.map[0][0] = 0; r.map[0][1] = stereo ? 1 : -1; r.map[0][2] = -1; r.map[0][3] = -1;
            r.coarse = stereo;
        }
        else if (m.fineRoute == 0)
        {
            r.packs = 2;
            r.map[0][0] = 0; r.map[0][1] = stereo ? 1 : -1; r.map[0][2] = -1; r.map[0][3] = -1;
            r.coarse = stereo;
            r.map[1][0] = 2; r.map[1][1] = stereo ? 3 : -1; r.map[1][2] = -1; r.map[1][3] = -1;
        }
        else if (m.fineRoute == 1 || ! stereo)
        {
            r.map[0][0] = 0; r.map[0][1] = stereo ? 1 : -1; r.map[0][2] = 2; r.map[0][3] = stereo ? 3 : -1;
        }
        else
        {
            r.map[0][0] = 0; r.map[0][1] = -1; r.map[0][2] = -1; r.map[0][3] = 3;
        }
        return r;
    }

    /** One engine's blades inside the FINE STONE routing, a sample at a time. */
    template <typename Series, typename Tick>
    struct Lanes
    {
        Tick tick;
        Routing r;
        Pack p[2];
        Coefs<Series> coarse, fine, both;
        const dsp::ModuleConstants* m;
        bool stereo;
        int mode; // 0 FINE STONE off, 1 SERIES, 2 PARALLEL (or STEREO on one channel), 3 STEREO

        ZELVO_INLINE void load (const std::array<Engine::Blade, 4>& blades) noexcept
        {
            loadPack (p[0], blades, r.map[0], r.coarse);
            if (r.packs == 2)
                loadPack (p[1], blades, r.map[1], false);
        }

        ZELVO_INLINE void store (std::array<Engine::Blade, 4>& blades) noexcept
        {
            storePack (p[0], blades, r.map[0], r.coarse);
            if (r.packs == 2)
                storePack (p[1], blades, r.map[1], false);
        }

        /** One sample through the routing; x1 must be 0 on one channel. */
        template <int Mode>
        ZELVO_INLINE void sampleIn (float x0, float x1, int j, float& y0, float& y1) noexcept
        {
            const auto& mc = *m;
            if constexpr (Mode == 0)
            {
                const V4 y = tick (p[0], coarse, V4 { x0, x1, 0.0f, 0.0f }, j);
                y0 = y[0] * mc.coarseGain;
                y1 = stereo ? y[1] * mc.coarseGain : 0.0f;
            }
            else if constexpr (Mode == 1)
            {
                const V4 a = tick (p[0], coarse, V4 { x0, x1, 0.0f, 0.0f }, j) * mc.coarseGain;
                const V4 y = tick (p[1], fine, V4 { a[0], stereo ? a[1] : 0.0f, 0.0f, 0.0f }, j);
                y0 = y[0] * mc.fineGain;
                y1 = stereo ? y[1] * mc.fineGain : 0.0f;
            }
            else if constexpr (Mode == 2)
            {
                const V4 y = tick (p[0], both, V4 { x0, x1, x0, x1 }, j);
                const float a0 = y[0] * mc.coarseGain, a1 = y[1] * mc.coarseGain;
                const float f0 = y[2] * mc.fineGain, f1 = y[3] * mc.fineGain;
                if (stereo)
                {
                    y0 = a0 * mc.cosA + f0 * mc.cosB;
                    y1 = a1 * mc.sinA + f1 * mc.sinB;
                }
                else
                {
                    y0 = (a0 + f0) * 0.7071f;
                    y1 = 0.0f;
                }
            }
            else
            {
                const V4 y = tick (p[0], both, V4 { x0, 0.0f, 0.0f, x1 }, j);
                const float l = y[0] * mc.coarseGain;
                const float rr = y[3] * mc.fineGain;
                y0 = mc.nearGain * l + mc.farGain * rr;
                y1 = mc.nearGain * rr + mc.farGain * l;
            }
        }
    };

    template <typename Series, typename Tick>
    ZELVO_INLINE static Lanes<Series, Tick> lanesFor (const Series (&series)[2], const dsp::ModuleConstants& m, bool stereo,
                                                      const Routing& routing, Tick tick) noexcept
    {
        const int mode = ! m.fineOn ? 0 : m.fineRoute == 0 ? 1 : (m.fineRoute == 1 || ! stereo) ? 2 : 3;
        return { tick, routing, {}, { &series[0], nullptr }, { &series[1], nullptr }, { &series[0], &series[1] }, &m, stereo, mode };
    }

    /** What a stage left after the loop that the next pass or the caller needs. */
    struct Carry
    {
        bool knifeHeard = true;
        bool glassHeard = true;
        int strikeCount = 1;
        dsp::SvfCoef sparksCoef;
        bool firstPass = true;
        float knifeCut0 = 1000.0f; // the blades' cutoffs at the chunk's first sample
        float glassCut0 = 1000.0f;
    };

    /** The states the blade loop carries from pass to pass, in locals. */
    struct BladeLoopState
    {
        dsp::Pair k0, k1, l0, l1, h0, h1;            // KEEP
        dsp::Pair sp0, sp1, sp2, sp3, sp4, sp5;      // SPARKS
        float crushCount, crushHeld[2];
        float press0, press1, preMax, sparksPeak;
        float env, power;

        ZELVO_INLINE void loadKeep (const std::array<std::array<float, 8>, 2>& k) noexcept
        {
            using dsp::pairOf;
            k0 = pairOf (k[0][0], k[1][0]); k1 = pairOf (k[0][1], k[1][1]);
            l0 = pairOf (k[0][2], k[1][2]); l1 = pairOf (k[0][3], k[1][3]);
            h0 = pairOf (k[0][6], k[1][6]); h1 = pairOf (k[0][7], k[1][7]);
        }

        ZELVO_INLINE void storeKeep (std::array<std::array<float, 8>, 2>& k, int channels) const noexcept
        {
            for (size_t ch = 0; ch < static_cast<size_t> (channels); ++ch)
                k[ch] = { k0[ch], k1[ch], l0[ch], l1[ch], k0[ch], k1[ch], h0[ch], h1[ch] };
        }

        ZELVO_INLINE void load (const Engine& e, const Chunk& chunk) noexcept
        {
            using dsp::pairOf;
            loadKeep (e.keepFilters);
            // SPARKS's states only when afterBlades runs it.
            if (chunk.mods.sparksAmount > 0.0f)
            {
                const auto& sp = e.sparksFilters;
                sp0 = pairOf (sp[0][0], sp[1][0]); sp1 = pairOf (sp[0][1], sp[1][1]);
                sp2 = pairOf (sp[0][2], sp[1][2]); sp3 = pairOf (sp[0][3], sp[1][3]);
                sp4 = pairOf (sp[0][4], sp[1][4]); sp5 = pairOf (sp[0][5], sp[1][5]);
            }
            else
            {
                sp0 = sp1 = sp2 = sp3 = sp4 = sp5 = dsp::Pair {}; // unread, and not stored back
            }
            crushCount = e.crushCount;
            crushHeld[0] = e.crushHeld[0];
            crushHeld[1] = e.crushHeld[1];
            press0 = e.pressEnv[0];
            press1 = e.pressEnv[1];
            preMax = chunk.preMax;
            sparksPeak = chunk.sparksPeak;
            env = e.followEnv;
            power = e.inPower;
        }

        /** FOLLOW's envelope (when FOLLOW is off; else inputPass ran it) and
            MATCH's input power, one sample. */
        ZELVO_INLINE void input (const dsp::ModuleConstants& m, float x0, float x1, bool envHere) noexcept
        {
            if (envHere)
            {
                const float level = std::max (std::abs (x0), std::abs (x1));
                env += (level - env) * (level > env ? m.attackCoef : m.releaseCoef);
            }
            power += (0.5f * (x0 * x0 + x1 * x1) - power) * m.powerCoef;
        }

        /** KEEP's split, one sample: the low band into s.low, the high band returned. */
        ZELVO_INLINE dsp::Pair keepSplit (const dsp::ModuleConstants& m, float x0, float x1, Scratch& s, int j) noexcept
        {
            dsp::Pair low1, high1, lowPair, highPair, unused;
            dsp::svf (m.keep, dsp::pairOf (x0, x1), k0, k1, low1, high1);
            dsp::svf (m.keep, low1, l0, l1, lowPair, unused);
            dsp::svf (m.keep, high1, h0, h1, unused, highPair);
            s.low[0][j] = lowPair[0];
            s.low[1][j] = lowPair[1];
            return highPair;
        }

        ZELVO_INLINE void store (Engine& e, Chunk& chunk) const noexcept
        {
            storeKeep (e.keepFilters, chunk.channels);
            if (chunk.mods.sparksAmount > 0.0f)
                for (size_t ch = 0; ch < static_cast<size_t> (chunk.channels); ++ch)
                    e.sparksFilters[ch] = { sp0[ch], sp1[ch], sp2[ch], sp3[ch], sp4[ch], sp5[ch] };
            if (chunk.mods.crushEff > 0.0f)
            {
                e.crushCount = crushCount;
                e.crushHeld = { crushHeld[0], crushHeld[1] };
            }
            e.pressEnv = { press0, press1 };
            chunk.preMax = preMax;
            chunk.sparksPeak = sparksPeak;
            e.followEnv = env;
            e.inPower = power;
        }
    };

    /** SPARKS, CRUSH and PRESS's envelopes after the blades, one sample; the
        result goes to s.knifeOut. */
    template <bool Filters = true>
    ZELVO_INLINE static void afterBlades (const dsp::ModuleConstants& m, int c, const Carry& carry, BladeLoopState& l, Scratch& s,
                                          float (&out)[2], int j) noexcept
    {
        using dsp::Pair;
        // SPARKS (both channels side by side; a mono buffer's second lane
        // is never kept) and CRUSH.
        if (Filters && m.sparksAmount > 0.0f)
        {
            Pair lowUnused, a, b, added;
            dsp::svf (carry.sparksCoef, dsp::pairOf (out[0], out[1]), l.sp0, l.sp1, lowUnused, a);
            dsp::svf (carry.sparksCoef, a, l.sp2, l.sp3, lowUnused, b);
            const Pair ex = 0.6f * simd::tanh (3.0f * b) + 0.8f * simd::vabs (b);
            dsp::svf (carry.sparksCoef, ex, l.sp4, l.sp5, lowUnused, added);
            added = m.sparksAmount * added;
            for (int ch = 0; ch < c; ++ch)
            {
                out[ch] += added[ch];
                l.sparksPeak = std::max (l.sparksPeak, std::abs (added[ch]));
            }
        }
        if (m.crushEff > 0.0f)
        {
            l.crushCount += 1.0f;
            const bool take = l.crushCount >= m.crushHold;
            for (int ch = 0; ch < c; ++ch)
            {
                if (take)
                {
                    out[ch] = std::round (out[ch] * m.crushLevels) / m.crushLevels;
                    l.crushHeld[ch] = out[ch];
                }
                else
                {
                    out[ch] = l.crushHeld[ch];
                }
            }
            if (take)
                l.crushCount -= m.crushHold;
        }

        // PRESS's envelopes; its target is worked out across the pass.
        const float peak = std::max (std::abs (out[0]), std::abs (out[c - 1]));
        l.preMax = std::max (l.preMax, peak);
        l.press0 += (peak - l.press0) * (peak > l.press0 ? m.pressUpCoef : m.pressDownCoef);
        l.press1 += (peak - l.press1) * m.pressSlowCoef;
        s.pressFast[j] = l.press0;
        s.pressSlow[j] = l.press1;
        s.knifeOut[0][j] = out[0];
        s.knifeOut[1][j] = out[1];
    }

    /** KEEP, SPIN, the blades, the engine crossfade, SPARKS, CRUSH and
        PRESS's envelopes over samples [from, to). Which: 0 KNIFE alone, 1
        GLASS alone, 2 both; Mode: the routing.
        The output stage's smoothers ride along in the shadow of the blades'
        state limiters, which bound the loop. */
    template <int Which, int Mode, typename KnifeLanes, typename GlassLanes>
    __attribute__ ((always_inline)) static inline void bladeLoop (Engine& e, Chunk& chunk, Scratch& s, const Carry& carry,
                                                                  KnifeLanes& knifeLanes, GlassLanes& glassLanes, bool stereo, int from,
                                                                  int to) noexcept
    {
        // Local copies, so that the blade states stay in registers.
        KnifeLanes knife = knifeLanes;
        GlassLanes glass = glassLanes;
        using dsp::Pair;
        const auto& m = chunk.mods;
        const int c = chunk.channels;
        const bool spun = m.spinEff > 0.0f;
        const float knifeBiasLevel = spun ? fast::tanh (m.knifeBias) : 0.0f; // read only with SPIN
        BladeLoopState l;
        l.load (e, chunk);

        const bool envHere = ! m.followOn;
        for (int j = from; j < to; ++j)
        {
            l.input (m, s.in[0][j], s.in[1][j], envHere);

            const Pair highPair = l.keepSplit (m, s.in[0][j], s.in[1][j], s, j);

            float knifeOut[2] { 0.0f, 0.0f }, glassOut[2] { 0.0f, 0.0f };
            if constexpr (Which != 1)
            {
                const Pair x = spun ? (simd::tanh (m.knifeDrive * highPair + m.knifeBias) - knifeBiasLevel) * m.knifeNorm : highPair;
                knife.template sampleIn<Mode> (x[0], stereo ? x[1] : 0.0f, j, knifeOut[0], knifeOut[1]);
            }
            if constexpr (Which != 0)
            {
                const Pair x = spun ? simd::tanh (m.glassDrive * highPair) * m.glassNorm : highPair;
                glass.template sampleIn<Mode> (x[0], stereo ? x[1] : 0.0f, j, glassOut[0], glassOut[1]);
            }

            // The engine heard, or both across the crossfade.
            const float morph = s.morph[j];
            float out[2];
            for (int ch = 0; ch < 2; ++ch)
                out[ch] = Which == 0 ? knifeOut[ch] : Which == 1 ? glassOut[ch] : knifeOut[ch] * (1.0f - morph) + glassOut[ch] * morph;

            afterBlades (m, c, carry, l, s, out, j);
        }

        // Only the packs the loop ran go back (a second pack only for SERIES),
        // with the states their ticks left unread cleared.
        constexpr int kPacks = Mode == 1 ? 2 : 1;
        const int stone = chunk.blades.stone;
        for (int k = 0; k < kPacks; ++k)
        {
            if constexpr (Which != 1)
            {
                knifeSettle (knife.p[k], stone, s.knife[0].anyFormants || s.knife[1].anyFormants);
                knifeLanes.p[k] = knife.p[k];
            }
            if constexpr (Which != 0)
            {
                glassSettle (glass.p[k], s.glass[0].anyFilter || s.glass[1].anyFilter, s.glass[0].anyFormants || s.glass[1].anyFormants);
                glassLanes.p[k] = glass.p[k];
            }
        }
        l.store (e, chunk);
    }

    /** The blade loop for samples [from, to), picked for the engines heard and the routing. */
    template <typename KnifeLanes, typename GlassLanes>
    ZELVO_INLINE static void bladeSpan (Engine& e, Chunk& chunk, Scratch& s, const Carry& carry, KnifeLanes& knife, GlassLanes& glass,
                                        bool knifeHeard, bool glassHeard, bool stereo, int from, int to) noexcept
    {
        if (from >= to)
            return;
        // One loop per engine (or both) and routing, so that the routing's branches leave the loop.
        auto loop = [&] (auto which) __attribute__ ((always_inline)) {
            constexpr int w = decltype (which)::value;
            switch (w == 0 ? knife.mode : glass.mode)
            {
                case 0: bladeLoop<w, 0> (e, chunk, s, carry, knife, glass, stereo, from, to); break;
                case 1: bladeLoop<w, 1> (e, chunk, s, carry, knife, glass, stereo, from, to); break;
                case 2: bladeLoop<w, 2> (e, chunk, s, carry, knife, glass, stereo, from, to); break;
                default: bladeLoop<w, 3> (e, chunk, s, carry, knife, glass, stereo, from, to); break;
            }
        };
        if (knifeHeard && glassHeard)
            loop (std::integral_constant<int, 2> {});
        else if (knifeHeard)
            loop (std::integral_constant<int, 0> {});
        else
            loop (std::integral_constant<int, 1> {});
    }

    /** The blade filters of one pass: each engine is heard over a prefix of
        it, and each span takes the states from the engine and puts them back. */
    ZELVO_INLINE static void bladePass (Engine& e, Chunk& chunk, Scratch& s, Carry& carry, bool stereo, int knifeEnd, int glassEnd) noexcept
    {
        const auto& m = chunk.mods;
        const auto& bc = chunk.blades;
        const V4 k = simd::splat<V4> (bc.knifeDamping);
        const int stone = bc.stone;
        const bool knifeFormants = s.knife[0].anyFormants || s.knife[1].anyFormants;
        auto knifeTicker = [k, stone, knifeFormants] (Pack& p, const Coefs<KnifeSeries>& cf, V4 x, int j) __attribute__ ((always_inline)) {
            return knifeTick (p, cf, k, stone, knifeFormants, x, j);
        };
        // GLASS's ticker runs only in a pass that hears it: what it reads
        // is made there, not on every pass.
        const bool glassFilter = glassEnd > 0 && (s.glass[0].anyFilter || s.glass[1].anyFilter);
        const bool glassFormants = glassEnd > 0 && (s.glass[0].anyFormants || s.glass[1].anyFormants);
        auto glassTicker = [stone, glassFilter, glassFormants] (Pack& p, const Coefs<GlassSeries>& cf, V4 x, int j)
            __attribute__ ((always_inline)) {
                const V4 clip = simd::splat<V4> (stone == 2 ? 2.5f : 4.0f), invClip = simd::splat<V4> (stone == 2 ? 0.4f : 0.25f);
                return glassTick (p, cf, stone, clip, invClip, glassFilter, glassFormants, x, j);
            };

        const Routing routing = routingFor (m, stereo);
        auto knife = lanesFor (s.knife, m, stereo, routing, knifeTicker);
        auto glass = lanesFor (s.glass, m, stereo, routing, glassTicker);
        if (knifeEnd > 0)
            knife.load (e.knifeBlades);
        if (glassEnd > 0)
            glass.load (e.glassBlades);
        const int both = std::min (knifeEnd, glassEnd);
        bladeSpan (e, chunk, s, carry, knife, glass, both > 0, both > 0, stereo, 0, both);
        bladeSpan (e, chunk, s, carry, knife, glass, knifeEnd > both, glassEnd > both, stereo, both, std::max (knifeEnd, glassEnd));
        if (knifeEnd > 0)
            knife.store (e.knifeBlades);
        if (glassEnd > 0)
            glass.store (e.glassBlades);
    }

};
} // namespace zelvo::mordavel::kernel
