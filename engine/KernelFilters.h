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
    //==========================================================================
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

    /** A blade state's floats: stage1, stage2, then the formants' pairs. */
    ZELVO_INLINE const float* floatsOf (const Engine::Blade& s) noexcept { return reinterpret_cast<const float*> (&s); }
    ZELVO_INLINE float* floatsOf (Engine::Blade& s) noexcept { return reinterpret_cast<float*> (&s); }

    /** The pack's vectors in the order of a blade state's floats. */
    ZELVO_INLINE std::array<V4*, 10> vectorsOf (Pack& p) noexcept
    {
        return { &p.s1a, &p.s1b, &p.s2a, &p.s2b, &p.fa[0], &p.fb[0], &p.fa[1], &p.fb[1], &p.fa[2], &p.fb[2] };
    }

    /** Four blade states, one per row, into one state per lane (the map says
        which blade each lane holds; a lane without one runs on zeros). */
    ZELVO_INLINE void loadPack (Pack& p, const std::array<Engine::Blade, 4>& blades, const LaneMap& map) noexcept
    {
        const auto v = vectorsOf (p);
        for (size_t f = 0; f < 10; ++f)
            for (int lane = 0; lane < 4; ++lane)
                (*v[f])[lane] = map[lane] < 0 ? 0.0f : floatsOf (blades[static_cast<size_t> (map[lane])])[f];
    }

    ZELVO_INLINE void storePack (Pack& p, std::array<Engine::Blade, 4>& blades, const LaneMap& map) noexcept
    {
        const auto v = vectorsOf (p);
        for (int lane = 0; lane < 4; ++lane)
            if (map[lane] >= 0)
                for (size_t f = 0; f < 10; ++f)
                    floatsOf (blades[static_cast<size_t> (map[lane])])[f] = (*v[f])[lane];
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
    //--------------------------------------------------------------------------
    /** The routing's lane maps: which blade state each lane of each pack holds. */
    struct Routing
    {
        int packs = 1;              // 2 for SERIES: the coarse pack feeds the fine one
        bool twoBlades = false;     // pack 0 holds both blades [C, C, F, F]
        LaneMap map[2];
    };

    ZELVO_INLINE static Routing routingFor (const dsp::ModuleConstants& m, bool stereo) noexcept
    {
        Routing r;
        if (! m.fineOn)
        {
            r.map[0][0] = 0; r.map[0][1] = stereo ? 1 : -1; r.map[0][2] = -1; r.map[0][3] = -1;
        }
        else if (m.fineRoute == 0)
        {
            r.packs = 2;
            r.map[0][0] = 0; r.map[0][1] = stereo ? 1 : -1; r.map[0][2] = -1; r.map[0][3] = -1;
            r.map[1][0] = 2; r.map[1][1] = stereo ? 3 : -1; r.map[1][2] = -1; r.map[1][3] = -1;
        }
        else if (m.fineRoute == 1 || ! stereo)
        {
            r.twoBlades = true;
            r.map[0][0] = 0; r.map[0][1] = stereo ? 1 : -1; r.map[0][2] = 2; r.map[0][3] = stereo ? 3 : -1;
        }
        else
        {
            r.twoBlades = true;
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
            loadPack (p[0], blades, r.map[0]);
            if (r.packs == 2)
                loadPack (p[1], blades, r.map[1]);
        }

        ZELVO_INLINE void store (std::array<Engine::Blade, 4>& blades) noexcept
        {
            storePack (p[0], blades, r.map[0]);
            if (r.packs == 2)
                storePack (p[1], blades, r.map[1]);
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

        ZELVO_INLINE void sample (float x0, float x1, int j, float& y0, float& y1) noexcept
        {
            switch (mode)
            {
                case 0: sampleIn<0> (x0, x1, j, y0, y1); break;
                case 1: sampleIn<1> (x0, x1, j, y0, y1); break;
                case 2: sampleIn<2> (x0, x1, j, y0, y1); break;
                default: sampleIn<3> (x0, x1, j, y0, y1); break;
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

    //--------------------------------------------------------------------------
    /** The states the blade loop carries from pass to pass, in locals. */
    struct BladeLoopState
    {
        dsp::Pair k0, k1, l0, l1, h0, h1;            // KEEP
        dsp::Pair sp0, sp1, sp2, sp3, sp4, sp5;      // SPARKS
        float crushCount, crushHeld[2];
        float press0, press1, preMax, sparksPeak;
        float env, power;

        ZELVO_INLINE void load (const Engine& e, const Chunk& chunk) noexcept
        {
            using dsp::pairOf;
            // KEEP's states in vector loads: both channels' rows interleaved
            // give the pairs two at a time, zero above.
            {
                const float* kl = e.keepFilters[0].data();
                const float* kr = e.keepFilters[1].data();
                const __m128 zero = _mm_setzero_ps();
                const __m128 a = _mm_unpacklo_ps (_mm_loadu_ps (kl), _mm_loadu_ps (kr));     // kl0 kr0 kl1 kr1
                const __m128 b = _mm_unpackhi_ps (_mm_loadu_ps (kl), _mm_loadu_ps (kr));     // kl2 kr2 kl3 kr3
                const __m128 c = _mm_unpackhi_ps (_mm_loadu_ps (kl + 4), _mm_loadu_ps (kr + 4)); // kl6 kr6 kl7 kr7
                k0 = (dsp::Pair) _mm_movelh_ps (a, zero); k1 = (dsp::Pair) _mm_movehl_ps (zero, a);
                l0 = (dsp::Pair) _mm_movelh_ps (b, zero); l1 = (dsp::Pair) _mm_movehl_ps (zero, b);
                h0 = (dsp::Pair) _mm_movelh_ps (c, zero); h1 = (dsp::Pair) _mm_movehl_ps (zero, c);
            }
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
            // Two pairs interleaved give both channels' values side by side:
            // the low half goes to the left channel, the high half to the right.
            const bool two = chunk.channels > 1;
            auto put = [two] (dsp::Pair a, dsp::Pair b, float* left, float* right) __attribute__ ((always_inline)) {
                const __m128 x = _mm_unpacklo_ps ((__m128) a, (__m128) b);
                _mm_storel_pi (reinterpret_cast<__m64*> (left), x);
                if (two)
                    _mm_storeh_pi (reinterpret_cast<__m64*> (right), x);
            };
            {
                // KEEP's rows [k0 k1 l0 l1 k0 k1 h0 h1] in four-float stores.
                float* kl = e.keepFilters[0].data();
                float* kr = e.keepFilters[1].data();
                const __m128 k = _mm_unpacklo_ps ((__m128) k0, (__m128) k1); // left k0 k1, right k0 k1
                const __m128 lo = _mm_unpacklo_ps ((__m128) l0, (__m128) l1);
                const __m128 hi = _mm_unpacklo_ps ((__m128) h0, (__m128) h1);
                _mm_storeu_ps (kl, _mm_movelh_ps (k, lo));
                _mm_storeu_ps (kl + 4, _mm_movelh_ps (k, hi));
                if (two)
                {
                    _mm_storeu_ps (kr, _mm_movehl_ps (lo, k));
                    _mm_storeu_ps (kr + 4, _mm_movehl_ps (hi, k));
                }
            }
            if (chunk.mods.sparksAmount > 0.0f)
            {
                float* sl = e.sparksFilters[0].data();
                float* sr = e.sparksFilters[1].data();
                put (sp0, sp1, sl, sr);
                put (sp2, sp3, sl + 2, sr + 2);
                put (sp4, sp5, sl + 4, sr + 4);
            }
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
        GLASS alone, 2 both; Mode: the routing, or -1 to read it per sample.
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

            float out[2] { 0.0f, 0.0f };
            float knifeOut[2] { 0.0f, 0.0f }, glassOut[2] { 0.0f, 0.0f };
            if constexpr (Which != 1)
            {
                const Pair x = spun ? (simd::tanh (m.knifeDrive * highPair + m.knifeBias) - knifeBiasLevel) * m.knifeNorm : highPair;
                if constexpr (Mode < 0)
                    knife.sample (x[0], stereo ? x[1] : 0.0f, j, knifeOut[0], knifeOut[1]);
                else
                    knife.template sampleIn<Mode> (x[0], stereo ? x[1] : 0.0f, j, knifeOut[0], knifeOut[1]);
            }
            if constexpr (Which != 0)
            {
                const Pair x = spun ? simd::tanh (m.glassDrive * highPair) * m.glassNorm : highPair;
                if constexpr (Mode < 0)
                    glass.sample (x[0], stereo ? x[1] : 0.0f, j, glassOut[0], glassOut[1]);
                else
                    glass.template sampleIn<Mode> (x[0], stereo ? x[1] : 0.0f, j, glassOut[0], glassOut[1]);
            }

            if constexpr (Which == 0)
            {
                out[0] = knifeOut[0];
                out[1] = knifeOut[1];
            }
            else if constexpr (Which == 1)
            {
                out[0] = glassOut[0];
                out[1] = glassOut[1];
            }
            else
            {
                const float morph = s.morph[j];
                for (int ch = 0; ch < 2; ++ch)
                    out[ch] = knifeOut[ch] * (1.0f - morph) + glassOut[ch] * morph;
            }

            afterBlades (m, c, carry, l, s, out, j);
        }

        // Only the packs the loop ran go back (a second pack only for SERIES),
        // with the states their ticks left unread cleared.
        constexpr int kPacks = Mode == 1 || Mode < 0 ? 2 : 1;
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
        if (knifeHeard && glassHeard)
        {
            bladeLoop<2, -1> (e, chunk, s, carry, knife, glass, stereo, from, to);
            return;
        }
        // One loop per engine and routing, so that the routing's branches leave the loop.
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
        if (knifeHeard)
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
        const V4 k = simd::splat<V4> (bc.stone == 1 ? bc.sharpDamping * 0.7f : bc.sharpDamping);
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
