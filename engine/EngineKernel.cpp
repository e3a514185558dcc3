// The sample loop of Engine::process, compiled twice: for plain x86-64 and,
// through a target attribute on its own entry only, for AVX2 (without FMA). The
// engine picks the form once (Engine::hasAvx2Path), so the plug-in still loads
// and runs on any x86-64.
//
// A pass of up to 64 samples runs in stages. The step clock, the strikes, the
// chop and the engine crossfade run first, sample by sample, and note where
// steps begin. Then, per engine that is heard: the smoothed blade parameters
// glide sample by sample; what the coefficient makers work out from them
// (2^x, tan, the divisions) is done eight samples at a time; and the blade
// filters run with the coarse and fine blades of both channels side by side
// in one vector. The output stage follows, with PRESS's power worked out
// eight samples at a time. Every stage does what the one-sample-at-a-time
// loop did, in the same order of operations, so both forms play the same
// samples bit for bit: the AVX2 form only runs eight lanes where the plain one
// runs four. It is compiled without FMA on purpose, since a fused
// multiply-add rounds once where the plain form rounds twice.

#include "BladeDsp.h"
#include "Engine.h"
#include "EngineChunk.h"
#include "Simd.h"

#include <cmath>
#include <cstddef>
#include <type_traits>

namespace zelvo::mordavel
{

namespace
{
    using simd::I4;
    using simd::I8;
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

    ZELVO_INLINE std::array<int, 4>& fineEntry (Engine& e, int lag) noexcept
    {
        return e.laneRing[static_cast<size_t> ((e.ringIndex - lag + 32) % 32)];
    }

    ZELVO_INLINE int roundUp8 (int n) noexcept
    {
        return (n + 7) & ~7;
    }

    /** Copies the last of the first n values into the padding, so that the
        eight-sample loops never read anything uninitialised. */
    ZELVO_INLINE void pad (float* x, int n) noexcept
    {
        if ((n & 7) == 0)
            return; // whole vectors (the usual pass): nothing to fill
        const float last = n > 0 ? x[n - 1] : 0.0f;
        for (int j = n; j < roundUp8 (n) && j < kPad; ++j)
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
        alignas (32) float whistleH[kPad], wl[kPad], vm[kPad], fon[kPad];
        alignas (32) float fg[3][kPad], fh[3][kPad], fkg[3][kPad];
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
        alignas (32) float fg[3][kPad], fh[3][kPad], fkg[3][kPad];
        bool anyFilter;
        bool anyFormants;
        int index; // ~0, or 0 when one sample's coefficients serve the whole pass
    };

    /** The working memory of one call, on the stack. */
    struct Scratch
    {
        alignas (32) float in[2][kPad], low[2][kPad], high[2][kPad];
        alignas (32) float env[kPad], follow[kPad], chop[kPad], morph[kPad];
        alignas (32) float kickArg[kPad], knifeOct[kPad], glassOct[kPad], kickB[kPad];
        alignas (32) float spun[2][kPad];
        alignas (32) float knifeOut[2][kPad], glassOut[2][kPad];
        alignas (32) float pressFast[kPad], pressSlow[kPad], pressTarget[kPad], level[kPad];
        alignas (32) float wetPower[kPad]; // MATCH's wet power over a resting pass, stepped beside the envelopes
        V4 lanesIn[kPad], lanesMid[kPad], lanesOut[kPad], lanesIn2[kPad], lanesOut2[kPad];
        StepEvent events[kMaxEvents];
        float startKnife[2 * kKnifeFields]; // the targets before a pass's first step, once it has one
        float startGlass[2 * kGlassFields];
        Track tracks[2];
        KnifeSeries knife[2];
        GlassSeries glass[2];
    };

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

    //==========================================================================
    // The same filters a stage at a time over a span of samples: each loop
    // carries one recurrence, so the processor overlaps many samples of it.

    template <bool Branchy>
    ZELVO_INLINE V4 limiter (V4 x) noexcept
    {
        if constexpr (Branchy)
            return simd::tanh (x);
        else
            return simd::tanhBoth (x);
    }

    template <bool Branchy>
    ZELVO_INLINE void limitedStepOf (V4 g, V4 h, V4 x, V4& s0, V4& s1, V4 m, V4 invM, V4& band, V4& low) noexcept
    {
        band = (s0 + g * (x - s1)) * h;
        low = s1 + g * band;
        s0 = m * limiter<Branchy> ((2.0f * band - s0) * invM);
        s1 = m * limiter<Branchy> ((2.0f * low - s1) * invM);
    }

    /** Runs first (j) for every sample and second (j) one sample behind it,
        so that each loop pass holds two independent recurrences (a filter
        and the one it feeds) that the processor runs side by side. */
    template <typename First, typename Second>
    ZELVO_INLINE void pipeline (int from, int to, First first, Second second) noexcept
    {
        if (from >= to)
            return;
        first (from);
        for (int j = from + 1; j < to; ++j)
        {
            first (j);
            second (j - 1);
        }
        second (to - 1);
    }

    /** The formant bank for one sample: states updated, or cleared where it is off. */
    template <typename Series>
    struct FormantBank
    {
        V4 fa0, fb0, fa1, fb1, fa2, fb2;

        ZELVO_INLINE void load (const Pack& p) noexcept
        {
            fa0 = p.fa[0]; fb0 = p.fb[0]; fa1 = p.fa[1]; fb1 = p.fb[1]; fa2 = p.fa[2]; fb2 = p.fb[2];
        }

        ZELVO_INLINE void store (Pack& p) const noexcept
        {
            p.fa[0] = fa0; p.fb[0] = fb0; p.fa[1] = fa1; p.fb[1] = fb1; p.fa[2] = fa2; p.fb[2] = fb2;
        }

        ZELVO_INLINE V4 sample (const Coefs<Series>& cf, V4 x, I4 on, int j) noexcept
        {
            V4 a = fa0, b = fb0;
            V4 sum = V4 {} + cf.at (&Series::fkg, 0, j) * plainStep (cf.at (&Series::fg, 0, j), cf.at (&Series::fh, 0, j), x, a, b);
            fa0 = on ? a : V4 {};
            fb0 = on ? b : V4 {};
            a = fa1, b = fb1;
            sum = sum + cf.at (&Series::fkg, 1, j) * plainStep (cf.at (&Series::fg, 1, j), cf.at (&Series::fh, 1, j), x, a, b);
            fa1 = on ? a : V4 {};
            fb1 = on ? b : V4 {};
            a = fa2, b = fb2;
            sum = sum + cf.at (&Series::fkg, 2, j) * plainStep (cf.at (&Series::fg, 2, j), cf.at (&Series::fh, 2, j), x, a, b);
            fa2 = on ? a : V4 {};
            fb2 = on ? b : V4 {};
            return sum;
        }
    };

    /** A KNIFE pack over [from, to): in[j] -> y[j]. */
    ZELVO_INLINE void knifeStages (Pack& p, const Coefs<KnifeSeries>& cf, V4 k, int stone, bool formants, const V4* in, V4* y,
                                   int from, int to) noexcept
    {
        const V4 six = simd::splat<V4> (6.0f), sixth = simd::splat<V4> (1.0f / 6.0f);
        const V4 whistleM = simd::splat<V4> (1.2f), whistleInv = simd::splat<V4> (1.0f / 1.2f);
        V4 a = p.s1a, b = p.s1b, c = p.s2a, d = p.s2b;
        FormantBank<KnifeSeries> bank;
        bank.load (p);

        auto mix = [&cf, k] (V4 x, V4 band, V4 low, int j) __attribute__ ((always_inline)) {
            const V4 high = x - k * band - low;
            return cf.at (&KnifeSeries::lowMix, j) * low + cf.at (&KnifeSeries::bk, j) * band + cf.at (&KnifeSeries::highMix, j) * high;
        };
        auto first = [&] (int j) __attribute__ ((always_inline)) {
            V4 band, low;
            limitedStepOf<true> (cf.at (&KnifeSeries::g, j), cf.at (&KnifeSeries::h, j), in[j], a, b, six, sixth, band, low);
            y[j] = mix (in[j], band, low, j);
        };
        auto second = [&] (int j) __attribute__ ((always_inline)) {
            V4 out = y[j];
            if (stone == 1)
            {
                V4 band, low;
                limitedStepOf<true> (cf.at (&KnifeSeries::g, j), cf.at (&KnifeSeries::h, j), out, c, d, six, sixth, band, low);
                out = mix (out, band, low, j);
            }
            else if (stone == 2)
            {
                V4 band, low;
                limitedStepOf<false> (cf.at (&KnifeSeries::g, j), cf.at (&KnifeSeries::whistleH, j), in[j], c, d, whistleM, whistleInv,
                                      band, low);
                out = out + cf.at (&KnifeSeries::wl, j) * band;
            }
            if (formants)
            {
                const I4 on = cf.mask (&KnifeSeries::fon, j);
                const V4 sum = bank.sample (cf, in[j], on, j);
                const V4 with = out + cf.at (&KnifeSeries::vm, j) * sum;
                out = on ? with : out;
            }
            y[j] = out;
        };
        pipeline (from, to, first, second);

        p.s1a = a;
        p.s1b = b;
        p.s2a = stone == 0 ? V4 {} : c;
        p.s2b = stone == 0 ? V4 {} : d;
        if (formants)
            bank.store (p);
        else
            clearFormants (p);
    }

    /** A GLASS pack over [from, to): in[j] -> y[j], through mid[] between its stages. */
    ZELVO_INLINE void glassStages (Pack& p, const Coefs<GlassSeries>& cf, int stone, V4 clip, V4 invClip, bool filter, bool formants,
                                   const V4* in, V4* mid, V4* y, int from, int to) noexcept
    {
        V4 a = p.s1a, b = p.s1b, c = p.s2a, d = p.s2b;
        FormantBank<GlassSeries> bank;
        bank.load (p);
        const bool scream = stone == 2;

        // The first stage: the whole filter for "12 dB", else the stage that
        // feeds the resonant one.
        auto first = [&] (int j) __attribute__ ((always_inline)) {
            if (! filter)
                return;
            const I4 on = cf.mask (&GlassSeries::on, j);
            const V4 x = in[j];
            V4 na = a, nb = b, band, low;
            const V4 h = stone == 0 ? cf.at (&GlassSeries::h, j) : cf.at (&GlassSeries::firstH, j);
            limitedStepOf<false> (cf.at (&GlassSeries::g, j), h, x, na, nb, clip, invClip, band, low);
            a = on ? na : V4 {};
            b = on ? nb : V4 {};
            if (stone == 0)
            {
                const V4 high = x - cf.at (&GlassSeries::k, j) * band - low;
                const V4 yy = cf.at (&GlassSeries::lw, j) * low + cf.at (&GlassSeries::bw2, j) * band + cf.at (&GlassSeries::hw, j) * high;
                c = on ? c : V4 {};
                d = on ? d : V4 {};
                mid[j] = on ? yy : V4 {};
            }
            else
            {
                const V4 high = x - cf.at (&GlassSeries::firstK, j) * band - low;
                V4 m = cf.at (&GlassSeries::lw, j) * low + cf.at (&GlassSeries::bw1, j) * band + cf.at (&GlassSeries::hw, j) * high;
                if (scream)
                    m = 1.6f * simd::tanhBoth (cf.at (&GlassSeries::drive, j) * m) * cf.at (&GlassSeries::invDrive, j);
                mid[j] = m;
            }
        };
        auto second = [&] (int j) __attribute__ ((always_inline)) {
            V4 out {};
            if (filter)
            {
                if (stone == 0)
                {
                    out = mid[j];
                }
                else
                {
                    const I4 on = cf.mask (&GlassSeries::on, j);
                    const V4 x = mid[j];
                    V4 nc = c, nd = d, band, low;
                    limitedStepOf<false> (cf.at (&GlassSeries::g, j), cf.at (&GlassSeries::h, j), x, nc, nd, clip, invClip, band, low);
                    const V4 high = x - cf.at (&GlassSeries::k, j) * band - low;
                    V4 yy = cf.at (&GlassSeries::lw, j) * low + cf.at (&GlassSeries::bw2, j) * band + cf.at (&GlassSeries::hw, j) * high;
                    if (scream)
                        yy = yy * 0.6f;
                    c = on ? nc : V4 {};
                    d = on ? nd : V4 {};
                    out = on ? yy : V4 {};
                }
            }
            if (formants)
            {
                const I4 on = cf.mask (&GlassSeries::fon, j);
                const V4 sum = bank.sample (cf, in[j], on, j);
                const V4 with = cf.at (&GlassSeries::dry, j) * out + cf.at (&GlassSeries::wet2, j) * sum;
                out = on ? with : out;
            }
            y[j] = out;
        };
        pipeline (from, to, first, second);

        if (filter)
        {
            p.s1a = a; p.s1b = b; p.s2a = c; p.s2b = d;
        }
        else
        {
            p.s1a = p.s1b = p.s2a = p.s2b = V4 {};
        }
        if (formants)
            bank.store (p);
        else
            clearFormants (p);
    }
} // namespace

//==============================================================================
struct EngineKernel
{
    using Chunk = Engine::Chunk;

    //--------------------------------------------------------------------------
    /** Where the step clock stands at one sample of the chunk. */
    struct Position
    {
        bool inRange = true;   // the beat's step number is exact
        double beat = 0.0;     // within the RESTART period
        std::int64_t number = 0;
        bool secondHalf = false;
        double into = 0.0;
        int strike = 0;        // strike index at this sample
    };

    ZELVO_INLINE static Position positionAt (const Chunk& chunk, int i, int strikeCount) noexcept
    {
        Position p;
        double beat = chunk.start + i * chunk.beatsPerSample;
        if (chunk.restartBeats > 0.0)
        {
            beat = std::fmod (beat, chunk.restartBeats);
            if (beat < 0.0)
                beat += chunk.restartBeats;
        }
        double pair = wholePairs (beat, chunk.pairBeats);
        if (! (std::abs (pair) < kMaxPairs))
        {
            p.inRange = false;
            beat = 0.0;
            pair = 0.0;
        }
        p.beat = beat;
        p.into = beat - pair * chunk.pairBeats;
        p.secondHalf = p.into >= chunk.first;
        p.number = 2 * static_cast<std::int64_t> (pair) + (p.secondHalf ? 1 : 0);
        if (strikeCount > 1)
        {
            const float phase = static_cast<float> (p.secondHalf ? (p.into - chunk.first) / chunk.second : p.into / chunk.first);
            p.strike = static_cast<int> (std::clamp (static_cast<float> (strikeCount) * phase, 0.0f, static_cast<float> (strikeCount - 1)));
        }
        return p;
    }

    /** True when no step and no strike begins in samples [a, b] of the chunk:
        the step number and the strike index only ever grow between two
        RESTART wraps, so equal ends with no wrap between mean equal all
        through. */
    ZELVO_INLINE static bool quietSpan (const Engine& e, const Chunk& chunk, int a, int b, int strikeCount) noexcept
    {
        if (! (chunk.beatsPerSample >= 0.0))
            return false;
        const Position first = positionAt (chunk, a, strikeCount);
        const Position last = positionAt (chunk, b, strikeCount);
        if (! first.inRange || ! last.inRange || last.beat < first.beat)
            return false;
        if (chunk.restartBeats > 0.0 && ! ((b - a) * chunk.beatsPerSample < 0.5 * chunk.restartBeats))
            return false;
        const bool stepsStay = chunk.freno || (first.number == e.stepCounter && last.number == e.stepCounter);
        return stepsStay && first.number == last.number && first.strike == e.strikeIndex && last.strike == e.strikeIndex;
    }

    /** The step clock, the strikes, FRENO, STRIKE's chop and the kick's
        exponent, and the engine crossfade, for samples [passStart, passStart +
        length) of the chunk. Returns how many samples it covered: fewer when
        more steps begin than the event list holds. Never inlined, so both
        forms share its plain code. */
    __attribute__ ((noinline)) static int clockPass (Engine& e, const ValueArray& values, Chunk& chunk, Scratch& s, int passStart, int length,
                                                     int& numEvents, int& strikeCount, int& knifeHeardEnd, int& glassHeardEnd) noexcept
    {
        const auto& m = chunk.mods;
        const auto& bc = chunk.blades;
        const double secondsPerSample = 1.0 / e.sampleRate;
        const bool freno = chunk.freno;
        const float frenoTarget = freno ? 1.0f : 0.0f;
        const bool clockRuns = e.running;
        const bool striking = m.strikeOn && clockRuns;
        const float morphTarget = m.morphTarget;

        // Most passes see no step and no strike begin: then only the
        // smoothers below run, sample by sample.
        const bool quiet = quietSpan (e, chunk, passStart, passStart + length - 1, strikeCount);

        double timeInStrike = e.strikeTime;
        float flash = e.strikeFlash, frozen = e.freeze, chop = e.chopGain;
        float morphNow = e.engineMorph;
        numEvents = 0;

        // Quieter still: FRENO's glide, the chop and the crossfade sit where a
        // step of their smoothing leaves them, so only the strike's clock and
        // its flash move.
        if (quiet && ! striking && frozen + (frenoTarget - frozen) * m.freezeCoef == frozen
            && chop + (1.0f - chop) * m.chopCoef == chop && morphNow == morphTarget)
        {
            // The strike's clock is read only from its next strike on, or
            // once STRIKE is switched on: it moves by the pass's length in
            // one step. The flash falls until a step leaves it where it is.
            timeInStrike += length * secondsPerSample;
            int j = 0;
            for (; j < length && flash * 0.9995f != flash; ++j)
                flash *= 0.9995f;
            // Four at a time; past the end only the padding, which later
            // stages fill with the last value anyway.
            const __m128 chop4 = _mm_set1_ps (chop), kick4 = _mm_set1_ps (-1000.0f), morph4 = _mm_set1_ps (morphNow);
            for (j = 0; j < length; j += 4)
            {
                _mm_storeu_ps (s.chop + j, chop4);
                _mm_storeu_ps (s.kickArg + j, kick4);
                _mm_storeu_ps (s.morph + j, morph4);
            }
            knifeHeardEnd = morphNow < 1.0f ? length : 0;
            glassHeardEnd = morphNow > 0.0f ? length : 0;
            e.strikeTime = timeInStrike;
            e.strikeFlash = flash;
            return length;
        }

        int j = 0;
        for (; j < length; ++j)
        {
            if (! quiet)
            {
                const int i = passStart + j;
                Position p = positionAt (chunk, i, strikeCount);

                if (! freno && p.number != e.stepCounter)
                {
                    if (numEvents == kMaxEvents)
                        break; // the next pass begins with this step

                    const std::int64_t number = p.number;
                    if (chunk.pedal)
                        e.skipped = stepDice (number, dice::chance) >= chunk.chance;
                    else
                        e.skipped = false;

                    if (! e.skipped)
                    {
                        moveLanes (e, number, chunk.shift, chunk.direction, chunk.lengths);
                        e.jitterOctaves = chunk.pedal ? 2.0f * chunk.jitter * (2.0f * stepDice (number, dice::jitter) - 1.0f) : 0.0f;
                    }
                    if (numEvents == 0)
                    {
                        std::memcpy (s.startKnife, e.knifeTarget.data(), sizeof s.startKnife);
                        std::memcpy (s.startGlass, e.glassTarget.data(), sizeof s.startGlass);
                    }
                    e.ringIndex = (e.ringIndex + 1) % 32;
                    e.laneRing[static_cast<size_t> (e.ringIndex)] = e.steps;
                    e.stepCounter = number;
                    e.strikeIndex = -1;
                    e.computeTargets (values, 0, e.steps);
                    e.computeTargets (values, 1, fineEntry (e, chunk.lag));
                    strikeCount = wholeValue (values, kLaneBase[3] + e.steps[3]);
                    p = positionAt (chunk, i, strikeCount); // the strike index with the new count

                    auto& ev = s.events[numEvents++];
                    ev.sample = j;
                    std::memcpy (ev.knife, e.knifeTarget.data(), sizeof ev.knife);
                    std::memcpy (ev.glass, e.glassTarget.data(), sizeof ev.glass);
                }

                // Strikes: count of them at phases 0, 1/count, ...
                if (p.strike != e.strikeIndex)
                {
                    e.strikeIndex = p.strike;
                    if (! freno && ! e.skipped)
                    {
                        const double stepLen = p.secondHalf ? chunk.second : chunk.first;
                        timeInStrike = 0.0;
                        e.strikePeriod = std::max (stepLen * 60.0 / chunk.bpm / strikeCount, 0.002);
                        flash = 1.0f;
                    }
                }
            }
            timeInStrike += secondsPerSample;
            flash *= 0.9995f;
            frozen += (frenoTarget - frozen) * m.freezeCoef;

            // STRIKE: the chop, and the exponent of the kick (2^x comes later).
            float kickArg = -1000.0f; // 2^-1000 is 0: no kick
            if (! striking)
            {
                chop += (1.0f - chop) * m.chopCoef;
            }
            else
            {
                const double gate = std::max (static_cast<double> (m.gateLength) * e.strikePeriod, 0.001);
                if (frozen >= 0.5f)
                {
                    chop += (1.0f - chop) * m.chopCoef;
                }
                else
                {
                    const float x = static_cast<float> (std::min (timeInStrike / gate, 1.0));
                    float target;
                    switch (m.strikeShape)
                    {
                        case 1: target = 1.0f - m.chop * x; break;
                        case 2: target = 1.0f - m.chop + m.chop * x; break;
                        default: target = timeInStrike < gate ? 1.0f : 1.0f - m.chop; break;
                    }
                    chop += (target - chop) * m.chopCoef;
                }
                kickArg = static_cast<float> (-timeInStrike / (0.4 * gate + 0.0001)) * 1.44269504f;
            }
            s.chop[j] = chop;
            s.kickArg[j] = kickArg;

            // Engine crossfade.
            float morph = morphNow + (morphTarget - morphNow) * bc.morphCoef;
            if (std::abs (morph - morphTarget) < 0.0001f)
                morph = morphTarget;
            morphNow = morph;
            s.morph[j] = morph;
        }

        // Each engine is heard over a prefix of the pass: the crossfade only
        // moves toward its target.
        knifeHeardEnd = 0;
        glassHeardEnd = 0;
        for (int k = 0; k < j; ++k)
        {
            if (s.morph[k] < 1.0f)
                knifeHeardEnd = k + 1;
            if (s.morph[k] > 0.0f)
                glassHeardEnd = k + 1;
        }

        e.strikeTime = timeInStrike;
        e.strikeFlash = flash;
        e.freeze = frozen;
        e.chopGain = chop;
        e.engineMorph = morphNow;
        return j;
    }

    //--------------------------------------------------------------------------
    // Resting, the envelopes take zero all through a pass, and each sample of
    // one is its start times what the steps before it leave (ChunkMemo::Falls;
    // that product rounds apart from the steps by parts in a million, far
    // below hearing, and frees the pass from a chain of serial steps). The
    // smoothers that glide toward a target take their own steps, where a
    // step moves them.

    /** y over a resting pass, sample by sample into out (when given); its last value returned. */
    template <typename VT>
    ZELVO_INLINE static float fallFrom (float y, const float* left, float* out, int length) noexcept
    {
        if (out != nullptr)
            for (int j = 0; j < length; j += simd::width<VT>)
                simd::store (out + j, y * simd::load<VT> (left + j));
        return y * left[length - 1];
    }

    /** A smoother's steps toward targets (one for all when targets is null)
        over [0, length), taken only in the groups of samples where a step
        moves it: a step that leaves it where it is leaves it there for the
        next. */
    template <typename VT>
    ZELVO_INLINE static float glideThrough (float y, const float* targets, float target, float c, int length) noexcept
    {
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

    //--------------------------------------------------------------------------
    /** Input, FOLLOW's envelope and offset, and MATCH's input power. */
    template <typename VT>
    ZELVO_INLINE static void inputPass (Engine& e, Chunk& chunk, Scratch& s, const float* io0, const float* io1, bool stereo,
                                        int passStart, int length, bool rest) noexcept
    {
        const auto& m = chunk.mods;
        {
            // The input copied in, and its level's peak on the way (a level
            // that is not a number never wins).
            const float* x0 = io0 + passStart;
            const float* x1 = (stereo ? io1 : io0) + passStart;
            VT peak = simd::splat<VT> (chunk.inMax);
            int j = 0;
            for (; j + simd::width<VT> <= length; j += simd::width<VT>)
            {
                const VT a = simd::load<VT> (x0 + j), b = simd::load<VT> (x1 + j);
                simd::store (s.in[0] + j, a);
                simd::store (s.in[1] + j, b);
                const VT level = simd::vmax (simd::vabs (a), simd::vabs (b));
                peak = simd::vmax (peak, level);
            }
            // The lanes hold levels that are numbers and not below zero, so
            // any order of taking the largest gives the same bits.
            V4 top;
            if constexpr (simd::width<VT> == 8)
                top = simd::vmax (__builtin_shufflevector (peak, peak, 0, 1, 2, 3), __builtin_shufflevector (peak, peak, 4, 5, 6, 7));
            else
                top = peak;
            top = simd::vmax (top, __builtin_shufflevector (top, top, 2, 3, 2, 3));
            top = simd::vmax (top, __builtin_shufflevector (top, top, 1, 1, 1, 1));
            float inMax = std::max (chunk.inMax, top[0]);
            for (; j < length; ++j)
            {
                s.in[0][j] = x0[j];
                s.in[1][j] = x1[j];
                inMax = std::max (inMax, std::max (std::abs (s.in[0][j]), std::abs (s.in[1][j])));
            }
            chunk.inMax = inMax;
        }
        if (! m.followOn)
            return; // the envelope runs in the blade loop, where it costs nothing

        if (rest)
        {
            e.followEnv = fallFrom<VT> (e.followEnv, e.memo.fallsFor (0, m.releaseCoef), s.env, length);
        }
        else
        {
            float env = e.followEnv;
            for (int j = 0; j < length; ++j)
            {
                const float level = std::max (std::abs (s.in[0][j]), std::abs (s.in[1][j]));
                env += (level - env) * (level > env ? m.attackCoef : m.releaseCoef);
                s.env[j] = env;
            }
            e.followEnv = env;
        }
        pad (s.env, length);

        // FOLLOW's offset, min (3 env, 1)^0.6 times the amount, eight at a time.
        if (m.followOn)
        {
            const VT amount = simd::splat<VT> (m.followAmount);
            for (int j = 0; j < length; j += simd::width<VT>)
            {
                const VT x = simd::vmin (3.0f * simd::load<VT> (s.env + j), simd::splat<VT> (1.0f));
                const auto positive = x > 0.0f;
                const VT p = simd::pow (positive ? x : simd::splat<VT> (1.0f), simd::splat<VT> (0.6f));
                simd::store (s.follow + j, (positive ? p : VT {}) * amount);
            }
        }
    }

    //--------------------------------------------------------------------------
    /** The kick envelope and the edge offsets of both engines, eight at a time. */
    template <typename VT>
    ZELVO_INLINE static void offsetsPass (Engine& e, const Chunk& chunk, Scratch& s, int length) noexcept
    {
        const auto& m = chunk.mods;
        if (! m.strikeOn)
        {
            // No strike: every kick exponent is -1000, whose 2^x is 0, so no
            // sample is kicked.
            for (int j = 0; j < length; j += simd::width<VT>)
            {
                const VT follow = m.followOn ? simd::load<VT> (s.follow + j) : VT {};
                simd::store (s.knifeOct + j, 4.0f * follow + VT {});
                simd::store (s.kickB + j, VT {});
                simd::store (s.glassOct + j, 5.0f * follow + VT {});
            }
            e.kickOctaves = 0.0f;
            e.kickBite = 0.0f;
            return;
        }
        pad (s.kickArg, length);
        const VT kick3 = simd::splat<VT> (3.0f * m.kick);
        const VT kickHalf = simd::splat<VT> (0.5f * std::abs (m.kick));
        const VT kick4 = simd::splat<VT> (4.0f * m.kick);
        for (int j = 0; j < length; j += simd::width<VT>)
        {
            const VT env = simd::exp2 (simd::load<VT> (s.kickArg + j));
            const auto kicked = env > 0.0f;
            const VT follow = chunk.mods.followOn ? simd::load<VT> (s.follow + j) : VT {};
            const VT kickOct = kicked ? kick3 * env : VT {};
            const VT kickB = kicked ? kickHalf * env : VT {};
            simd::store (s.knifeOct + j, 4.0f * follow + kickOct);
            simd::store (s.kickB + j, kickB);
            simd::store (s.glassOct + j, 5.0f * follow + (kicked ? kick4 * env : VT {}));
            if (j + simd::width<VT> >= length)
            {
                const int last = length - 1 - j;
                e.kickOctaves = kickOct[last];
                e.kickBite = kickB[last];
            }
        }
    }

    /** offsetsPass with neither STRIKE nor FOLLOW: every offset is zero. The
        zero is hidden from the compiler, which would make each store loop a
        call to memset. */
    template <typename VT>
    ZELVO_INLINE static void zeroOffsets (Engine& e, Scratch& s, int length) noexcept
    {
        VT zero {};
       #if defined(__GNUC__) && ! defined(__clang__)
        asm ("" : "+x" (zero));
       #endif
        for (int j = 0; j < length; j += simd::width<VT>)
        {
            simd::store (s.knifeOct + j, zero);
            simd::store (s.kickB + j, zero);
            simd::store (s.glassOct + j, zero);
        }
        e.kickOctaves = 0.0f;
        e.kickBite = 0.0f;
    }

    //--------------------------------------------------------------------------
    /** N vectors of gliding fields over samples [from, to), held in registers. */
    template <int N, bool Rows>
    ZELVO_INLINE static void glideRun (float* nv, const float* tv, const float* cv, float (*rows)[2 * kKnifeFields + 8], int from,
                                       int to) noexcept
    {
        V8 x[N], target[N], coef[N];
        for (int v = 0; v < N; ++v)
        {
            x[v] = simd::load<V8> (nv + 8 * v);
            target[v] = simd::load<V8> (tv + 8 * v);
            coef[v] = simd::load<V8> (cv + 8 * v);
        }
        for (int j = from; j < to; ++j)
            for (int v = 0; v < N; ++v)
            {
                x[v] = x[v] + (target[v] - x[v]) * coef[v];
                if constexpr (Rows)
                    simd::store (rows[j] + 8 * v, x[v]);
            }
        for (int v = 0; v < N; ++v)
            simd::store (nv + 8 * v, x[v]);
    }

    /** Glides an engine's smoothed records over its heard samples [0, heard),
        taking up the targets of the steps that begin in the pass. Inlined:
        the test of which fields move is one sum of a product per field,
        compared, which neither form fuses; the glides themselves, whose
        vowel weight's thresholds switch filters on and off, stay in
        glideMoving, shared plain code. */
    template <typename Params, int Fields>
    ZELVO_INLINE static void glidePass (std::array<Params, 2>& now, const void* startTargets, const Scratch& s,
                                        int numEvents, float (StepEvent::*eventTargets)[2][Fields], const Engine::BladeConstants& bc,
                                        int blades, int heard, Track (&tracks)[2], bool tracksToo) noexcept
    {
        // A field moves when a glide step would change it or a step gives it
        // a new target; the others stay as they are. The step test runs on
        // four fields at a time (the same operations per field).
        constexpr int kGroups = (Fields + 3) / 4;
        static_assert (Fields > 4 && Fields % 4 != 0, "the last group overlaps the one before it");
        unsigned moving[2] { 0, 0 };
        int lastEvent = 0;
        while (lastEvent < numEvents && s.events[lastEvent].sample < heard)
            ++lastEvent;
        // Both feed only the test below, which reads 0 and -0 alike.
        const V4 firstCoef { bc.glideCoef, bc.glideCoef, bc.shapeCoef, bc.shapeCoef };
        const V4 restCoef { bc.shapeCoef, bc.shapeCoef, bc.shapeCoef, bc.shapeCoef };
        for (int b = 0; b < blades; ++b)
        {
            const float* x0 = reinterpret_cast<const float*> (&now[static_cast<size_t> (b)]);
            const float* t0 = reinterpret_cast<const float*> (static_cast<const char*> (startTargets) + b * sizeof (Params));
            auto& tr = tracks[b];
            std::memcpy (tr.fixed, x0, sizeof (Params));
            unsigned mask = 0;
            for (int g = 0; g < kGroups; ++g)
            {
                // A glide stops for good once a step of it leaves the value
                // as it is (often a few steps of rounding short of the target).
                // The last group ends at the last field, overlapping the one
                // before it.
                const int at = g < kGroups - 1 ? 4 * g : Fields - 4;
                const V4 x = simd::load<V4> (x0 + at), target = simd::load<V4> (t0 + at);
                const V4 coef = g == 0 ? firstCoef : restCoef;
                const auto step = x + (target - x) * coef != x;
                mask |= static_cast<unsigned> (_mm_movemask_ps ((__m128) step)) << at;
            }
            for (int e = 0; e < lastEvent; ++e)
                for (int f = 0; f < Fields; ++f)
                    if (! ((mask >> f) & 1u))
                    {
                        const float prev = e == 0 ? t0[f] : (s.events[e - 1].*eventTargets)[b][f];
                        if (! ((s.events[e].*eventTargets)[b][f] == prev))
                            mask |= 1u << f;
                    }
            tr.varies = mask;
            moving[b] = mask;
        }
        if ((moving[0] | moving[1]) != 0)
            glideMoving<Params, Fields> (now, startTargets, s, lastEvent, eventTargets, bc, blades, heard, tracks, moving, tracksToo);
    }

    /** glidePass's moving fields, in a function of its own: the usual pass
        has none, and then the frame the rows need is not set up. */
    template <typename Params, int Fields>
    __attribute__ ((noinline)) static void glideMoving (std::array<Params, 2>& now, const void* startTargets, const Scratch& s,
                                                        int lastEvent, float (StepEvent::*eventTargets)[2][Fields],
                                                        const Engine::BladeConstants& bc, int blades, int heard, Track (&tracks)[2],
                                                        const unsigned (&moving)[2], bool tracksToo) noexcept
    {
        // The records' fields where they stand: the values glide from and
        // back into now, toward the start targets.
        float* n[2] { reinterpret_cast<float*> (&now[0]), reinterpret_cast<float*> (&now[1]) };
        const float* t[2] { static_cast<const float*> (startTargets),
                            reinterpret_cast<const float*> (static_cast<const char*> (startTargets) + sizeof (Params)) };

        // The moving fields of both blades glide side by side in vectors of
        // eight, one row per sample, then go to their tracks.
        constexpr int kMaxMoving = 2 * kKnifeFields;
        alignas (32) float nv[kMaxMoving + 8], tv[kMaxMoving + 8], cv[kMaxMoving + 8];
        int fieldOf[kMaxMoving], bladeOf[kMaxMoving];
        int count = 0;
        for (int b = 0; b < blades; ++b)
            for (unsigned rest = moving[b]; rest != 0; rest &= rest - 1u)
            {
                const int f = __builtin_ctz (rest);
                nv[count] = n[b][f];
                tv[count] = t[b][f];
                cv[count] = f < 2 ? bc.glideCoef : bc.shapeCoef;
                fieldOf[count] = f;
                bladeOf[count] = b;
                ++count;
            }
        const int vectors = (count + 7) / 8;
        // Lanes past the fields glide too, unread.
        simd::store (nv + count, V8 {});
        simd::store (tv + count, V8 {});
        simd::store (cv + count, V8 {});
        alignas (32) float rows[kPass + 4][kMaxMoving + 8];

        int j = 0;
        for (int ev = 0; ev <= lastEvent; ++ev)
        {
            const int end = ev < lastEvent ? s.events[ev].sample : heard;
            switch (vectors)
            {
                case 1: tracksToo ? glideRun<1, true> (nv, tv, cv, rows, j, end) : glideRun<1, false> (nv, tv, cv, rows, j, end); break;
                case 2: tracksToo ? glideRun<2, true> (nv, tv, cv, rows, j, end) : glideRun<2, false> (nv, tv, cv, rows, j, end); break;
                case 3: tracksToo ? glideRun<3, true> (nv, tv, cv, rows, j, end) : glideRun<3, false> (nv, tv, cv, rows, j, end); break;
                case 4: tracksToo ? glideRun<4, true> (nv, tv, cv, rows, j, end) : glideRun<4, false> (nv, tv, cv, rows, j, end); break;
                default: tracksToo ? glideRun<5, true> (nv, tv, cv, rows, j, end) : glideRun<5, false> (nv, tv, cv, rows, j, end); break;
            }
            j = end;
            if (ev < lastEvent)
                for (int k = 0; k < count; ++k)
                    tv[k] = (s.events[ev].*eventTargets)[bladeOf[k]][fieldOf[k]];
        }

        // Rows to fields, four samples by four fields at a time (resting,
        // only where the glides end is read).
        for (int j0 = 0; tracksToo && j0 < heard; j0 += 4)
        {
            for (int k = j0 + 4 > heard ? heard : j0 + 4; k < j0 + 4; ++k)
                std::memcpy (rows[k], rows[heard - 1], sizeof rows[k]); // the padding repeats the last sample
            for (int k0 = 0; k0 < count; k0 += 4)
            {
                __m128 r0 = _mm_loadu_ps (rows[j0] + k0), r1 = _mm_loadu_ps (rows[j0 + 1] + k0);
                __m128 r2 = _mm_loadu_ps (rows[j0 + 2] + k0), r3 = _mm_loadu_ps (rows[j0 + 3] + k0);
                _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
                const __m128 cols[4] { r0, r1, r2, r3 };
                for (int k = k0; k < k0 + 4 && k < count; ++k)
                    _mm_storeu_ps (tracks[bladeOf[k]].field[fieldOf[k]] + j0, cols[k - k0]);
            }
        }
        if (tracksToo && (heard & 7) != 0)
            for (int k = 0; k < count; ++k)
                pad (tracks[bladeOf[k]].field[fieldOf[k]], heard);
        for (int k = 0; k < count; ++k)
            n[bladeOf[k]][fieldOf[k]] = nv[k];
    }

    /** True when nothing a blade's coefficients come from moves over the
        pass: then one sample's coefficients serve the whole pass. */
    template <typename VT>
    ZELVO_INLINE static bool fixedInputs (const Track& tr, const float* a, const float* b, int heard, bool flat = false) noexcept
    {
        if (tr.varies != 0)
            return false;
        if (flat)
            return true; // the offsets were written as one value all through
        // Compared only, so a plain broadcast serves (0 and -0 compare equal either way).
        const float a00 = a[0], b00 = b[0];
        VT a0, b0;
        for (int l = 0; l < simd::width<VT>; ++l)
        {
            a0[l] = a00;
            b0[l] = b00;
        }
        int j = 0;
        for (; j + simd::width<VT> <= heard; j += simd::width<VT>)
            if (simd::any ((simd::load<VT> (a + j) != a0) | (simd::load<VT> (b + j) != b0)))
                return false;
        for (; j < heard; ++j)
            if (! (a[j] == a[0] && b[j] == b[0]))
                return false;
        return true;
    }

    /** Copies the first vector of a series over the rest of the pass. */
    template <typename VT>
    ZELVO_INLINE static void replicate (float* x, int heard) noexcept
    {
        const VT v = simd::load<VT> (x);
        for (int j = simd::width<VT>; j < heard; j += simd::width<VT>)
            simd::store (x + j, v);
    }

    /** A track's field, eight samples from j. */
    template <typename VT, bool AllFixed = false>
    ZELVO_INLINE static VT fieldAt (const Track& tr, int f, int j) noexcept
    {
        if constexpr (AllFixed)
            return simd::splat<VT> (tr.fixed[f]);
        else
            return tr.moves (f) ? simd::load<VT> (tr.field[f] + j) : simd::splat<VT> (tr.fixed[f]);
    }

    /** Coefficients of the three formants, eight samples from j. */
    template <typename VT, bool AllFixed, typename Series>
    ZELVO_INLINE static void formantsAt (const Track& tr, int freq0, VT octaves, const Engine::BladeConstants& bc, Series& out, int j) noexcept
    {
        const VT nyquist = simd::splat<VT> (bc.nyquistLimit);
        for (int i = 0; i < 3; ++i)
        {
            const VT arg = fieldAt<VT, AllFixed> (tr, freq0 + i, j) + 0.3f * octaves;
            const VT q = fieldAt<VT, AllFixed> (tr, freq0 + 6 + i, j);
            const VT f = simd::exp2 (arg);
            const VT hz = f < 40.0f ? simd::splat<VT> (40.0f) : simd::vmin (f, nyquist);
            const VT g = simd::tanHalfPi (bc.piOverRate * hz);
            const VT damping = q > 0.5f ? 1.0f / q : simd::splat<VT> (2.0f);
            simd::store (out.fg[i] + j, g);
            simd::store (out.fh[i] + j, 1.0f / (1.0f + g * (g + damping)));
            simd::store (out.fkg[i] + j, damping * fieldAt<VT, AllFixed> (tr, freq0 + 3 + i, j));
        }
    }

    /** KNIFE coefficients of one blade over [0, heard); fixed: fixedInputs
        held, and one sample's coefficients serve the whole pass. */
    template <typename VT>
    ZELVO_INLINE static void knifeSeriesIn (const Track& tr, const Scratch& s, const Engine::BladeConstants& bc, KnifeSeries& out,
                                            int heard, bool fixed) noexcept
    {
        const float k = bc.stone == 1 ? bc.sharpDamping * 0.7f : bc.sharpDamping;
        const VT nyquist = simd::splat<VT> (bc.nyquistLimit);
        const float peakScale = bc.stone == 0 ? 18.0f : 9.0f;
        const bool whistle = bc.stone == 2;
        bool anyFormants = false;

        // A fixed pass reads every field as its one value.
        auto pass = [&] (auto allFixed, int j) __attribute__ ((always_inline)) {
            constexpr bool kFixed = decltype (allFixed)::value;
            const VT octaves = simd::load<VT> (s.knifeOct + j);
            const VT f = simd::exp2 (fieldAt<VT, kFixed> (tr, 0, j) + octaves);
            const VT cut = f < 30.0f ? simd::splat<VT> (30.0f) : simd::vmin (f, nyquist);
            const VT g = simd::tanHalfPi (bc.piOverRate * cut);
            simd::store (out.cut + j, cut);
            simd::store (out.g + j, g);
            simd::store (out.h + j, 1.0f / (1.0f + g * (g + k)));

            const VT bite = simd::vclamp (fieldAt<VT, kFixed> (tr, 1, j) + simd::load<VT> (s.kickB + j), VT {},
                                          simd::splat<VT> (1.0f));
            const VT peak = simd::exp2 (peakScale * bite * dsp::kDbToLog2);
            const VT root = simd::sqrt (peak);
            const VT level = whistle ? bite * bite : VT {};
            const VT wK = 0.5f * (1.0f - bite) * (1.0f - bite) + 0.004f;
            simd::store (out.whistleH + j, 1.0f / (1.0f + g * (g + wK)));
            simd::store (out.wl + j, 0.5f * level);

            const VT vowel = fieldAt<VT, kFixed> (tr, 2, j);
            const VT hone = fieldAt<VT, kFixed> (tr, 3, j), point = fieldAt<VT, kFixed> (tr, 4, j);
            const VT blade = fieldAt<VT, kFixed> (tr, 5, j);
            const VT strop = fieldAt<VT, kFixed> (tr, 6, j), nick = fieldAt<VT, kFixed> (tr, 7, j);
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
            simd::store (out.lowMix + j, lowMix + vowel);
            simd::store (out.bandMix + j, bandMix + vowel);
            simd::store (out.bk + j, (bandMix + vowel) * k);
            simd::store (out.highMix + j, highMix + vowel);

            const VT makeup = 1.6f * (peak - 1.0f) + 0.6f;
            simd::store (out.vm + j, vowel * makeup);
            const auto on = vowel > 0.001f;
            simd::store (out.fon + j, (VT) on);
            if (simd::any (on))
            {
                anyFormants = true;
                formantsAt<VT, kFixed> (tr, 8, octaves, bc, out, j);
            }
        };
        if (fixed)
            pass (std::true_type {}, 0);
        else
            for (int j = 0; j < heard; j += simd::width<VT>)
                pass (std::false_type {}, j);
        out.anyFormants = anyFormants;
        out.index = fixed ? 0 : ~0;
    }

    template <typename VT>
    ZELVO_INLINE static void knifeSeries (const Track& tr, const Scratch& s, const Engine::BladeConstants& bc, KnifeSeries& out,
                                          int heard) noexcept
    {
        knifeSeriesIn<VT> (tr, s, bc, out, heard, fixedInputs<VT> (tr, s.knifeOct, s.kickB, heard));
    }

    /** GLASS coefficients of one blade over [0, heard) (fixed as for KNIFE). */
    template <typename VT>
    ZELVO_INLINE static void glassSeriesIn (const Track& tr, const Scratch& s, const Engine::BladeConstants& bc, GlassSeries& out,
                                            int heard, bool fixed) noexcept
    {
        const VT nyquist = simd::splat<VT> (bc.nyquistLimit);
        const bool scream = bc.stone == 2;
        bool anyFilter = false, anyFormants = false;

        // A fixed pass reads every field as its one value.
        auto pass = [&] (auto allFixed, int j) __attribute__ ((always_inline)) {
            constexpr bool kFixed = decltype (allFixed)::value;
            const VT octaves = simd::load<VT> (s.glassOct + j);
            const VT f = simd::exp2 (fieldAt<VT, kFixed> (tr, 0, j) + octaves);
            const VT cut = f < 16.0f ? simd::splat<VT> (16.0f) : simd::vmin (f, nyquist);
            const VT g = simd::tanHalfPi (bc.piOverRate * cut);
            simd::store (out.cut + j, cut);
            simd::store (out.g + j, g);

            const VT bite = fieldAt<VT, kFixed> (tr, 1, j);
            const VT biteGain = 1.0f + bite;
            const VT firstK = scream ? 1.2f - 0.5f * bite : simd::splat<VT> (1.414f);
            const VT k = scream ? 2.0f - 2.08f * bite : 2.0f - 1.96f * bite;
            const VT drive = 1.0f + 3.0f * bite;
            simd::store (out.k + j, k);
            simd::store (out.firstK + j, firstK);
            simd::store (out.drive + j, drive);
            simd::store (out.invDrive + j, 1.0f / drive);
            simd::store (out.h + j, 1.0f / (1.0f + g * (g + k)));
            simd::store (out.firstH + j, 1.0f / (1.0f + g * (g + firstK)));

            const VT low = fieldAt<VT, kFixed> (tr, 2, j), band = fieldAt<VT, kFixed> (tr, 3, j);
            const VT high = fieldAt<VT, kFixed> (tr, 4, j);
            const VT vowel = fieldAt<VT, kFixed> (tr, 5, j);
            simd::store (out.lw + j, low);
            simd::store (out.hw + j, high);
            simd::store (out.bw1 + j, simd::vmax (firstK, simd::splat<VT> (0.05f)) * band);
            simd::store (out.bw2 + j, simd::vmax (k, simd::splat<VT> (0.05f)) * biteGain * band);
            simd::store (out.dry + j, 1.0f - vowel);
            simd::store (out.wet2 + j, 2.0f * vowel);
            const auto filterOn = vowel < 0.999f;
            const auto on = vowel > 0.001f;
            simd::store (out.on + j, (VT) filterOn);
            simd::store (out.fon + j, (VT) on);
            anyFilter = anyFilter || simd::any (filterOn);
            if (simd::any (on))
            {
                anyFormants = true;
                formantsAt<VT, kFixed> (tr, 6, octaves, bc, out, j);
            }
        };
        if (fixed)
            pass (std::true_type {}, 0);
        else
            for (int j = 0; j < heard; j += simd::width<VT>)
                pass (std::false_type {}, j);
        out.anyFilter = anyFilter;
        out.anyFormants = anyFormants;
        out.index = fixed ? 0 : ~0;
    }

    template <typename VT>
    ZELVO_INLINE static void glassSeries (const Track& tr, const Scratch& s, const Engine::BladeConstants& bc, GlassSeries& out,
                                          int heard) noexcept
    {
        glassSeriesIn<VT> (tr, s, bc, out, heard, fixedInputs<VT> (tr, s.glassOct, s.glassOct, heard));
    }

    //--------------------------------------------------------------------------
    /** The display record of a KNIFE blade as its maker left it at sample last. */
    ZELVO_INLINE static void knifeRecord (const Track& tr, const Scratch& s, const Engine::BladeConstants& bc, const KnifeSeries& ks,
                                          Engine::Coef& out, float& cut, int heard) noexcept
    {
        const int last = heard - 1;
        const int at = last & ks.index; // a fixed series holds one sample
        auto field = [&tr] (int f, int j) { return tr.at (f, j); };
        out.k = bc.stone == 1 ? bc.sharpDamping * 0.7f : bc.sharpDamping;
        out.stages = bc.stone == 1 ? 2 : 1;
        out.whistle = bc.stone == 2;
        out.g = ks.g[at];
        out.h = ks.h[at];
        cut = ks.cut[at];
        out.lowMix = ks.lowMix[at];
        out.bandMix = ks.bandMix[at];
        out.highMix = ks.highMix[at];
        const float vowel = field (2, last);
        const float bite = std::clamp (field (1, last) + s.kickB[last], 0.0f, 1.0f);
        const float peak = fast::exp2 ((bc.stone == 0 ? 18.0f : 9.0f) * bite * dsp::kDbToLog2);
        out.vowel = vowel;
        out.formantMakeup = 1.6f * (peak - 1.0f) + 0.6f;
        out.whistleLevel = bc.stone == 2 ? bite * bite : 0.0f;
        out.formantsOn = vowel > 0.001f;

        // The formant fields keep the values of the last sample whose bank was on.
        for (int j = ks.anyFormants ? last : -1; j >= 0; --j)
        {
            if (ks.fon[j & ks.index] == 0.0f)
                continue;
            for (size_t i = 0; i < 3; ++i)
            {
                const float q = field (14 + static_cast<int> (i), j);
                out.formantG[i] = ks.fg[i][j & ks.index];
                out.formantK[i] = q > 0.5f ? 1.0f / q : 2.0f;
                out.formantGain[i] = field (11 + static_cast<int> (i), j);
            }
            break;
        }
    }

    ZELVO_INLINE static void glassRecord (const Track& tr, const Engine::BladeConstants& bc, const GlassSeries& gs,
                                          Engine::GlassCoef& out, float& cut, int heard) noexcept
    {
        const int last = heard - 1;
        const int at = last & gs.index;
        auto field = [&tr] (int f, int j) { return tr.at (f, j); };
        const bool scream = bc.stone == 2;
        out.scream = scream;
        out.stages = bc.stone == 0 ? 1 : 2;
        out.g = gs.g[at];
        out.h = gs.h[at];
        out.firstH = gs.firstH[at];
        cut = gs.cut[at];
        const float bite = field (1, last);
        out.biteGain = 1.0f + bite;
        out.firstK = gs.firstK[at];
        out.k = gs.k[at];
        out.clip = scream ? 2.5f : 4.0f;
        out.invClip = scream ? 0.4f : 0.25f;
        out.drive = gs.drive[at];
        out.invDrive = gs.invDrive[at];
        out.low = field (2, last);
        out.band = field (3, last);
        out.high = field (4, last);
        out.vowel = field (5, last);
        out.filterOn = out.vowel < 0.999f;
        out.formantsOn = out.vowel > 0.001f;

        for (int j = gs.anyFormants ? last : -1; j >= 0; --j)
        {
            if (gs.fon[j & gs.index] == 0.0f)
                continue;
            for (size_t i = 0; i < 3; ++i)
            {
                const float q = field (12 + static_cast<int> (i), j);
                out.formantG[i] = gs.fg[i][j & gs.index];
                out.formantK[i] = q > 0.5f ? 1.0f / q : 2.0f;
                out.formantGain[i] = field (9 + static_cast<int> (i), j);
            }
            break;
        }
    }

    //--------------------------------------------------------------------------
    /** The routing's lane maps: which blade state each lane of each pack holds. */
    struct Routing
    {
        int packs = 1;              // 2 for SERIES: the coarse pack feeds the fine one
        bool twoBlades = false;     // pack 0 holds both blades [C, C, F, F]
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
            loadPack (p[0], blades, r.map[0], r.coarse);
            if (r.packs == 2)
                loadPack (p[1], blades, r.map[1], false);
        }

        ZELVO_INLINE void store (std::array<Engine::Blade, 4>& blades) const noexcept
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
    // The coefficient makers out of line per form: inlined, their many
    // constants were set up on every pass, even on one the memo serves.
    __attribute__ ((noinline)) static void seriesPlain (const Track& tr, const Scratch& s, const Engine::BladeConstants& bc,
                                                        KnifeSeries& out, int heard, bool fixed) noexcept
    {
        knifeSeriesIn<V4> (tr, s, bc, out, heard, fixed);
    }

    __attribute__ ((noinline)) static void seriesPlain (const Track& tr, const Scratch& s, const Engine::BladeConstants& bc,
                                                        GlassSeries& out, int heard, bool fixed) noexcept
    {
        glassSeriesIn<V4> (tr, s, bc, out, heard, fixed);
    }

   #if defined(__x86_64__) || defined(__i386__)
    __attribute__ ((noinline, target ("avx2"), ZELVO_NO_SLP)) static void seriesAvx2 (
        const Track& tr, const Scratch& s, const Engine::BladeConstants& bc, KnifeSeries& out, int heard, bool fixed) noexcept
    {
        knifeSeriesIn<V8> (tr, s, bc, out, heard, fixed);
    }

    __attribute__ ((noinline, target ("avx2"), ZELVO_NO_SLP)) static void seriesAvx2 (
        const Track& tr, const Scratch& s, const Engine::BladeConstants& bc, GlassSeries& out, int heard, bool fixed) noexcept
    {
        glassSeriesIn<V8> (tr, s, bc, out, heard, fixed);
    }
   #endif

    /** A blade's coefficient series in the form VT's loop runs. */
    template <typename VT, typename Series>
    ZELVO_INLINE static void seriesOut (const Track& tr, const Scratch& s, const Engine::BladeConstants& bc, Series& out, int heard,
                                        bool fixed) noexcept
    {
       #if defined(__x86_64__) || defined(__i386__)
        if constexpr (simd::width<VT> == 8)
            seriesAvx2 (tr, s, bc, out, heard, fixed);
        else
       #endif
            seriesPlain (tr, s, bc, out, heard, fixed);
    }

    /** An engine's glides, coefficients and display records over its heard
        samples [0, heard). Resting, the blades are not run, so the series
        and the records are made for the pass's last sample alone, from where
        the glides left the fields (the caller put that sample's offsets
        first). */
    template <typename VT, typename Params, int Fields, typename Series, typename MakeRecord>
    ZELVO_INLINE static void coefficients (std::array<Params, 2>& now, const std::array<Params, 2>& targets, const void* startTargets,
                                           Scratch& s, int numEvents, float (StepEvent::*eventTargets)[2][Fields],
                                           const Engine::BladeConstants& bc, int blades, int heard, bool rest, const float* octaves,
                                           const float* bites, bool flatOffsets, Series (&series)[2], MakeRecord&& makeRecord) noexcept
    {
        const void* start = numEvents > 0 ? startTargets : static_cast<const void*> (targets.data());
        glidePass<Params, Fields> (now, start, s, numEvents, eventTargets, bc, blades, heard, s.tracks, ! rest);
        for (int b = 0; b < blades; ++b)
        {
            Track& tr = s.tracks[b];
            if (rest)
            {
                tr.varies = 0;
                std::memcpy (tr.fixed, &now[static_cast<size_t> (b)], sizeof (Params));
                seriesOut<VT> (tr, s, bc, series[b], 1, true);
                makeRecord (b, 1);
                continue;
            }
            seriesOut<VT> (tr, s, bc, series[b], heard, fixedInputs<VT> (tr, octaves, bites, heard, flatOffsets));
            makeRecord (b, heard);
        }
    }

    template <typename VT>
    ZELVO_INLINE static void knifeCoefficients (Engine& e, Chunk& chunk, Scratch& s, int numEvents, int heard, bool flatOffsets,
                                                bool rest) noexcept
    {
        const auto& bc = chunk.blades;
        const int blades = chunk.mods.fineOn ? 2 : 1;
        coefficients<VT, Engine::KnifeParams, kKnifeFields> (
            e.knifeNow, e.knifeTarget, s.startKnife, s, numEvents, &StepEvent::knife, bc, blades, heard, rest, s.knifeOct, s.kickB,
            flatOffsets, s.knife, [&] (int b, int n) {
                knifeRecord (s.tracks[b], s, bc, s.knife[b], chunk.knife[b], chunk.knifeCut[b], n);
            });
        if (blades == 1)
            s.knife[1].anyFormants = false;
    }

    template <typename VT>
    ZELVO_INLINE static void glassCoefficients (Engine& e, Chunk& chunk, Scratch& s, int numEvents, int heard, bool flatOffsets,
                                                bool rest) noexcept
    {
        const auto& bc = chunk.blades;
        const int blades = chunk.mods.fineOn ? 2 : 1;
        coefficients<VT, Engine::GlassParams, kGlassFields> (
            e.glassNow, e.glassTarget, s.startGlass, s, numEvents, &StepEvent::glass, bc, blades, heard, rest, s.glassOct, s.glassOct,
            flatOffsets, s.glass, [&] (int b, int n) {
                glassRecord (s.tracks[b], bc, s.glass[b], chunk.glass[b], chunk.glassCut[b], n);
            });
        if (blades == 1)
            s.glass[1].anyFilter = s.glass[1].anyFormants = false;
    }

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

    /** One engine over samples [from, to) a stage at a time, for blades with
        more than one filter in a row (the single-loop form cannot overlap
        their samples): KEEP and SPIN, then each filter stage of each pack, then
        the routing, SPARKS, CRUSH and PRESS's envelopes. Stages (pack, coefs,
        in, out, from, to) runs one pack's filters. */
    template <bool Glass, typename Lanes, typename Stages>
    ZELVO_INLINE static void stagedSpan (Engine& e, Chunk& chunk, Scratch& s, const Carry& carry, Lanes& lanes, bool stereo, int from,
                                         int to, Stages stages) noexcept
    {
        using dsp::Pair;
        const auto& m = chunk.mods;
        const int c = chunk.channels;
        const bool spun = m.spinEff > 0.0f;
        const float knifeBiasLevel = spun ? fast::tanh (m.knifeBias) : 0.0f; // read only with SPIN
        BladeLoopState l;
        l.load (e, chunk);
        const bool envHere = ! m.followOn;

        // FOLLOW's envelope, MATCH's input power, KEEP and SPIN.
        for (int j = from; j < to; ++j)
        {
            const float x0 = s.in[0][j], x1 = s.in[1][j];
            l.input (m, x0, x1, envHere);

            const Pair highPair = l.keepSplit (m, x0, x1, s, j);
            Pair x = highPair;
            if (spun)
                x = Glass ? simd::tanh (m.glassDrive * highPair) * m.glassNorm
                          : (simd::tanh (m.knifeDrive * highPair + m.knifeBias) - knifeBiasLevel) * m.knifeNorm;
            s.spun[0][j] = x[0];
            s.spun[1][j] = stereo ? x[1] : 0.0f;
        }

        // The packs' filters, stage by stage, inside the routing.
        float (&out)[2][kPad] = s.knifeOut;
        const auto& mc = m;
        switch (lanes.mode)
        {
            case 0:
                for (int j = from; j < to; ++j)
                    s.lanesIn[j] = V4 { s.spun[0][j], s.spun[1][j], 0.0f, 0.0f };
                stages (lanes.p[0], lanes.coarse, s.lanesIn, s.lanesOut, from, to);
                for (int j = from; j < to; ++j)
                {
                    out[0][j] = s.lanesOut[j][0] * mc.coarseGain;
                    out[1][j] = stereo ? s.lanesOut[j][1] * mc.coarseGain : 0.0f;
                }
                break;
            case 1:
                for (int j = from; j < to; ++j)
                    s.lanesIn[j] = V4 { s.spun[0][j], s.spun[1][j], 0.0f, 0.0f };
                stages (lanes.p[0], lanes.coarse, s.lanesIn, s.lanesOut, from, to);
                for (int j = from; j < to; ++j)
                {
                    const V4 a = s.lanesOut[j] * mc.coarseGain;
                    s.lanesIn2[j] = V4 { a[0], stereo ? a[1] : 0.0f, 0.0f, 0.0f };
                }
                stages (lanes.p[1], lanes.fine, s.lanesIn2, s.lanesOut2, from, to);
                for (int j = from; j < to; ++j)
                {
                    out[0][j] = s.lanesOut2[j][0] * mc.fineGain;
                    out[1][j] = stereo ? s.lanesOut2[j][1] * mc.fineGain : 0.0f;
                }
                break;
            case 2:
                for (int j = from; j < to; ++j)
                {
                    const float x0 = s.spun[0][j], x1 = s.spun[1][j];
                    s.lanesIn[j] = V4 { x0, x1, x0, x1 };
                }
                stages (lanes.p[0], lanes.both, s.lanesIn, s.lanesOut, from, to);
                for (int j = from; j < to; ++j)
                {
                    const V4 y = s.lanesOut[j];
                    const float a0 = y[0] * mc.coarseGain, a1 = y[1] * mc.coarseGain;
                    const float f0 = y[2] * mc.fineGain, f1 = y[3] * mc.fineGain;
                    if (stereo)
                    {
                        out[0][j] = a0 * mc.cosA + f0 * mc.cosB;
                        out[1][j] = a1 * mc.sinA + f1 * mc.sinB;
                    }
                    else
                    {
                        out[0][j] = (a0 + f0) * 0.7071f;
                        out[1][j] = 0.0f;
                    }
                }
                break;
            default:
                for (int j = from; j < to; ++j)
                    s.lanesIn[j] = V4 { s.spun[0][j], 0.0f, 0.0f, s.spun[1][j] };
                stages (lanes.p[0], lanes.both, s.lanesIn, s.lanesOut, from, to);
                for (int j = from; j < to; ++j)
                {
                    const float left = s.lanesOut[j][0] * mc.coarseGain;
                    const float right = s.lanesOut[j][3] * mc.fineGain;
                    out[0][j] = mc.nearGain * left + mc.farGain * right;
                    out[1][j] = mc.nearGain * right + mc.farGain * left;
                }
                break;
        }

        // SPARKS, CRUSH and PRESS's envelopes.
        for (int j = from; j < to; ++j)
        {
            float o[2] { out[0][j], out[1][j] };
            afterBlades (m, c, carry, l, s, o, j);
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
        const int mode = knifeHeard ? knife.mode : glass.mode;
        const int stone = chunk.blades.stone;
        if (knifeHeard && (stone != 0 || mode == 1 || s.knife[0].anyFormants || s.knife[1].anyFormants))
        {
            const V4 k = simd::splat<V4> (stone == 1 ? chunk.blades.sharpDamping * 0.7f : chunk.blades.sharpDamping);
            const bool formants = s.knife[0].anyFormants || s.knife[1].anyFormants;
            stagedSpan<false> (e, chunk, s, carry, knife, stereo, from, to,
                               [k, stone, formants] (Pack& p, const Coefs<KnifeSeries>& cf, const V4* in, V4* y, int a, int b)
                                   __attribute__ ((always_inline)) {
                                   knifeStages (p, cf, k, stone, formants, in, y, a, b);
                               });
            return;
        }
        if (glassHeard && (stone != 0 || mode == 1 || s.glass[0].anyFormants || s.glass[1].anyFormants))
        {
            const V4 clip = simd::splat<V4> (stone == 2 ? 2.5f : 4.0f), invClip = simd::splat<V4> (stone == 2 ? 0.4f : 0.25f);
            const bool filter = s.glass[0].anyFilter || s.glass[1].anyFilter;
            const bool formants = s.glass[0].anyFormants || s.glass[1].anyFormants;
            V4* mid = s.lanesMid;
            stagedSpan<true> (e, chunk, s, carry, glass, stereo, from, to,
                              [stone, clip, invClip, filter, formants, mid] (Pack& p, const Coefs<GlassSeries>& cf, const V4* in, V4* y,
                                                                              int a, int b) __attribute__ ((always_inline)) {
                                  glassStages (p, cf, stone, clip, invClip, filter, formants, in, mid, y, a, b);
                              });
            return;
        }
        if (knifeHeard)
        {
            switch (mode)
            {
                case 0: bladeLoop<0, 0> (e, chunk, s, carry, knife, glass, stereo, from, to); break;
                case 1: bladeLoop<0, 1> (e, chunk, s, carry, knife, glass, stereo, from, to); break;
                case 2: bladeLoop<0, 2> (e, chunk, s, carry, knife, glass, stereo, from, to); break;
                default: bladeLoop<0, 3> (e, chunk, s, carry, knife, glass, stereo, from, to); break;
            }
        }
        else
        {
            switch (mode)
            {
                case 0: bladeLoop<1, 0> (e, chunk, s, carry, knife, glass, stereo, from, to); break;
                case 1: bladeLoop<1, 1> (e, chunk, s, carry, knife, glass, stereo, from, to); break;
                case 2: bladeLoop<1, 2> (e, chunk, s, carry, knife, glass, stereo, from, to); break;
                default: bladeLoop<1, 3> (e, chunk, s, carry, knife, glass, stereo, from, to); break;
            }
        }
    }

    /** The blade loop of a resting pass: the filters (the blades, SPARKS)
        hold zero and take zero, so they are skipped, and so is KEEP once it
        holds zero. The envelopes fall; CRUSH counts on. While KEEP runs, the
        blade loop's own steps. */
    template <typename VT>
    ZELVO_INLINE static void restSpan (Engine& e, Chunk& chunk, Scratch& s, const Carry& carry, bool keepRuns, int length) noexcept
    {
        const auto& m = chunk.mods;
        std::fill_n (s.knifeOut[0], length, 0.0f);
        std::fill_n (s.knifeOut[1], length, 0.0f);
        if (keepRuns)
        {
            BladeLoopState l;
            l.load (e, chunk);
            const bool envHere = ! m.followOn;
            for (int j = 0; j < length; ++j)
            {
                l.input (m, s.in[0][j], s.in[1][j], envHere);
                l.keepSplit (m, s.in[0][j], s.in[1][j], s, j);
                float out[2] { 0.0f, 0.0f };
                afterBlades<false> (m, chunk.channels, carry, l, s, out, j);
            }
            l.store (e, chunk);
            return;
        }
        std::fill_n (s.low[0], length, 0.0f);
        std::fill_n (s.low[1], length, 0.0f);
        auto& memo = e.memo;
        if (! m.followOn)
            e.followEnv = fallFrom<VT> (e.followEnv, memo.fallsFor (0, m.releaseCoef), nullptr, length);
        e.inPower = fallFrom<VT> (e.inPower, memo.fallsFor (1, m.powerCoef), nullptr, length);
        e.pressEnv[0] = fallFrom<VT> (e.pressEnv[0], memo.fallsFor (2, m.pressDownCoef), m.pressOn ? s.pressFast : nullptr, length);
        e.pressEnv[1] = fallFrom<VT> (e.pressEnv[1], memo.fallsFor (3, m.pressSlowCoef), m.pressOn ? s.pressSlow : nullptr, length);
        if (m.crushEff > 0.0f)
            for (int j = 0; j < length; ++j)
            {
                e.crushCount += 1.0f;
                if (e.crushCount >= m.crushHold)
                    e.crushCount -= m.crushHold;
            }
    }

    /** n silent samples of KEEP's split alone, with the blade loop's step. */
    static void keepSilent (Engine& e, Chunk& chunk, Scratch& s, int n) noexcept
    {
        BladeLoopState l;
        l.load (e, chunk);
        for (int j = 0; j < n; ++j)
            l.keepSplit (chunk.mods, 0.0f, 0.0f, s, j);
        l.store (e, chunk);
    }

    /** PRESS's target across the pass. */
    template <typename VT>
    ZELVO_INLINE static void pressTargetsOf (const Chunk& chunk, Scratch& s, int length) noexcept
    {
        const auto& m = chunk.mods;
        pad (s.pressFast, length);
        pad (s.pressSlow, length);
        const VT exponent = simd::splat<VT> (m.pressExponent);
        const auto* masks = &simd::kPowBits<typename simd::Traits<VT>::U>;
        for (int j = 0; j < length; j += simd::width<VT>)
        {
            asm ("" : "+r" (masks)); // read in the loop, not set up before it
            const VT slow = simd::load<VT> (s.pressSlow + j), fast = simd::load<VT> (s.pressFast + j);
            const auto active = slow > 0.0001f;
            const VT ratio = (slow + 0.00001f) / (fast + 0.00001f);
            const VT t = simd::vclamp (simd::pow (active ? ratio : simd::splat<VT> (1.0f), exponent, *masks), simd::splat<VT> (0.5f),
                                       simd::splat<VT> (2.0f));
            simd::store (s.pressTarget + j, active ? t : simd::splat<VT> (1.0f));
        }
    }

    // PRESS's target in a function of its own per form: inlined, its power's
    // many constants were set up and parked on the stack on every pass.
    __attribute__ ((noinline)) static void pressTargetsPlain (const Chunk& chunk, Scratch& s, int length) noexcept
    {
        pressTargetsOf<V4> (chunk, s, length);
    }

   #if defined(__x86_64__) || defined(__i386__)
    __attribute__ ((noinline, target ("avx2"))) static void pressTargetsAvx2 (const Chunk& chunk, Scratch& s, int length) noexcept
    {
        pressTargetsOf<V8> (chunk, s, length);
    }
   #endif

    template <typename VT>
    ZELVO_INLINE static void pressTargets (const Chunk& chunk, Scratch& s, int length, bool allOne) noexcept
    {
        if (! chunk.mods.pressOn)
            return;
        if (allOne)
        {
            // The slow envelope only falls, and it starts below the threshold.
            std::fill_n (s.pressTarget, length, 1.0f);
            return;
        }
       #if defined(__x86_64__) || defined(__i386__)
        if constexpr (simd::width<VT> == 8)
            pressTargetsAvx2 (chunk, s, length);
        else
       #endif
            pressTargetsPlain (chunk, s, length);
    }

    /** PRESS's gain, KEEP back, MATCH, the DC blocker, the cuts, WIDTH, the
        mix, OUT and the soft clip; the output written to io. MATCH's target
        (a division and a square root per sample) is worked out across the
        pass between two loops that each carry only short chains. */
    /** PRESS's gain on the blades' output, the KEEP split's low band added
        back, and MATCH's wet power sample by sample into s.pressFast. On a
        silent path the blades gave zero, and the low band is read only
        while the split runs. */
    template <bool Silent>
    ZELVO_INLINE static void pressAndPower (Engine& e, const dsp::ModuleConstants& m, Scratch& s, bool stereo, bool keepRuns,
                                            int length) noexcept
    {
        float press = e.pressGain, wetPow = e.wetPower;
        // Smoothers that rest where a step leaves them are skipped.
        const bool pressMoves = m.pressOn || press + (1.0f - press) * m.pressGainCoef != press;
        for (int j = 0; j < length; ++j)
        {
            if (pressMoves)
            {
                const float pressTarget = m.pressOn ? s.pressTarget[j] : 1.0f;
                press += (pressTarget - press) * m.pressGainCoef;
            }
            float left, right;
            if constexpr (Silent)
            {
                left = 0.0f * press + (keepRuns ? s.low[0][j] : 0.0f);
                right = stereo ? 0.0f * press + (keepRuns ? s.low[1][j] : 0.0f) : 0.0f;
            }
            else
            {
                left = s.knifeOut[0][j] * press + s.low[0][j];
                right = stereo ? s.knifeOut[1][j] * press + s.low[1][j] : 0.0f;
            }
            const float rightPower = stereo ? right : left;
            wetPow += (0.5f * (left * left + rightPower * rightPower) - wetPow) * m.powerCoef;
            s.knifeOut[0][j] = left;
            s.knifeOut[1][j] = right;
            s.pressFast[j] = wetPow;
        }
        e.pressGain = press;
        e.wetPower = wetPow;
    }

    /** MATCH's target for each sample from the wet power, into target. */
    template <typename VT>
    ZELVO_INLINE static void matchTargetsOf (float inPow, float* wetPower, float* target, int length) noexcept
    {
        pad (wetPower, length);
        const VT in = simd::splat<VT> (inPow);
        for (int j = 0; j < length; j += simd::width<VT>)
        {
            const VT wet = simd::load<VT> (wetPower + j);
            const auto active = wet > 1.0e-8f;
            const VT t = simd::vclamp (simd::sqrt (in / (active ? wet : simd::splat<VT> (1.0f))), simd::splat<VT> (0.1f),
                                       simd::splat<VT> (2.0f));
            simd::store (target + j, active ? t : simd::splat<VT> (1.0f));
        }
    }

    /** MATCH's target for each sample of a pass from the wet power in
        s.pressFast, into s.pressTarget; false when MATCH is off or the input
        is too quiet to match, and then nothing is written. */
    template <typename VT>
    ZELVO_INLINE static bool matchTargets (const Engine& e, const dsp::ModuleConstants& m, Scratch& s, int length) noexcept
    {
        const float inPow = e.inPower;
        if (! (m.matchOn && inPow > 1.0e-8f))
            return false;
        matchTargetsOf<VT> (inPow, s.pressFast, s.pressTarget, length);
        return true;
    }

    /** The output stage's filters after MATCH, both channels side by side:
        the DC blocker and the low and high cuts. */
    struct BackStage
    {
        dsp::Pair dcIn, dcOut, lc0, lc1, hc0, hc1;

        ZELVO_INLINE explicit BackStage (const Engine& e) noexcept
        {
            static_assert (sizeof (e.lowCutState) == 4 * sizeof (float) && sizeof (e.highCutState) == 4 * sizeof (float),
                           "each cut's states are four floats in a row");
            // In vector loads: a cut's [left 0, left 1, right 0, right 1]
            // shuffled into its two pairs, zero above.
            const __m128 zero = _mm_setzero_ps();
            dcIn = (dsp::Pair) _mm_loadl_pi (zero, reinterpret_cast<const __m64*> (e.dcIn.data()));
            dcOut = (dsp::Pair) _mm_loadl_pi (zero, reinterpret_cast<const __m64*> (e.dcOut.data()));
            const __m128 lc = _mm_loadu_ps (e.lowCutState[0].data()), hc = _mm_loadu_ps (e.highCutState[0].data());
            lc0 = (dsp::Pair) _mm_shuffle_ps (lc, zero, _MM_SHUFFLE (0, 0, 2, 0));
            lc1 = (dsp::Pair) _mm_shuffle_ps (lc, zero, _MM_SHUFFLE (0, 0, 3, 1));
            hc0 = (dsp::Pair) _mm_shuffle_ps (hc, zero, _MM_SHUFFLE (0, 0, 2, 0));
            hc1 = (dsp::Pair) _mm_shuffle_ps (hc, zero, _MM_SHUFFLE (0, 0, 3, 1));
        }

        /** MATCH's gain and the filters over s.knifeOut, in place; without
            filters (states and input all zero, resting) only the gain. */
        ZELVO_INLINE void run (const dsp::ModuleConstants& m, Scratch& s, float& match, bool matching, bool matchMoves, bool filters,
                               int length) noexcept
        {
            using dsp::Pair;
            for (int j = 0; j < length; ++j)
            {
                if (matchMoves)
                {
                    const float matchTarget = matching ? s.pressTarget[j] : 1.0f;
                    match += (matchTarget - match) * m.matchCoef;
                }

                const Pair y = dsp::pairOf (s.knifeOut[0][j], s.knifeOut[1][j]) * (match * s.chop[j]);
                if (! filters)
                {
                    // Zero through filters holding zero is zero; a gain that is not a number still shows.
                    s.knifeOut[0][j] = y[0];
                    s.knifeOut[1][j] = y[1];
                    continue;
                }
                const Pair d = y - dcIn + 0.9995f * dcOut;
                dcIn = y;
                dcOut = d;
                Pair cut, wetPair, unused;
                dsp::svf (m.lowCut, d, lc0, lc1, unused, cut);
                dsp::svf (m.highCut, cut, hc0, hc1, wetPair, unused);
                s.knifeOut[0][j] = wetPair[0];
                s.knifeOut[1][j] = wetPair[1];
            }
        }

        ZELVO_INLINE void store (Engine& e, int channels) const noexcept
        {
            // In vector stores: a pair's low half is the left channel's.
            if (channels > 1)
            {
                _mm_storel_pi (reinterpret_cast<__m64*> (e.dcIn.data()), (__m128) dcIn);
                _mm_storel_pi (reinterpret_cast<__m64*> (e.dcOut.data()), (__m128) dcOut);
                _mm_storeu_ps (e.lowCutState[0].data(), _mm_unpacklo_ps ((__m128) lc0, (__m128) lc1));
                _mm_storeu_ps (e.highCutState[0].data(), _mm_unpacklo_ps ((__m128) hc0, (__m128) hc1));
                return;
            }
            for (size_t ch = 0; ch < static_cast<size_t> (channels); ++ch)
            {
                e.dcIn[ch] = dcIn[ch];
                e.dcOut[ch] = dcOut[ch];
                e.lowCutState[ch] = { lc0[ch], lc1[ch] };
                e.highCutState[ch] = { hc0[ch], hc1[ch] };
            }
        }
    };

    template <typename VT>
    ZELVO_INLINE static void outputLoop (Engine& e, Chunk& chunk, Scratch& s, float* io0, float* io1, bool stereo, int passStart,
                                         int length, bool filters) noexcept
    {
        using dsp::Pair;
        const auto& m = chunk.mods;
        const int c = chunk.channels;

        // Resting with the output stage's filters at zero, the wet path holds
        // zeros (unless a gain is not a number): the wet power falls, and
        // the gains take only the steps that move them.
        const bool quiet = ! filters && std::isfinite (e.pressGain) && std::isfinite (e.matchGain);
        if (quiet)
        {
            e.pressGain = glideThrough<VT> (e.pressGain, m.pressOn ? s.pressTarget : nullptr, 1.0f, m.pressGainCoef, length);
            e.wetPower = fallFrom<VT> (e.wetPower, e.memo.fallsFor (1, m.powerCoef), s.pressFast, length);
        }
        else
        {
            pressAndPower<false> (e, m, s, stereo, true, length);
        }

        const bool matching = matchTargets<VT> (e, m, s, length);

        // MATCH, the DC blocker, the cuts, WIDTH, the mix, OUT and the soft clip.
        float match = e.matchGain;
        BackStage back (e);
        float dry = e.dryMix[0], mix = e.dryMix[1];
        float wetMax = chunk.wetMax, outputSum = chunk.outputSum;
        const bool matchMoves = matching || match + (1.0f - match) * m.matchCoef != match;
        const bool mixMoves = dry + (m.dryTarget - dry) * m.dryMixCoef != dry || mix + (m.mixTarget - mix) * m.dryMixCoef != mix;
        if (quiet)
            match = glideThrough<VT> (match, matching ? s.pressTarget : nullptr, 1.0f, m.matchCoef, length);
        else
            back.run (m, s, match, matching, matchMoves, filters, length);

        // WIDTH, the mix, OUT and the soft clip, in a loop of their own so
        // that the filters above keep their states in registers.
        const float width = m.width, dryTarget = m.dryTarget, mixTarget = m.mixTarget, mixCoef = m.dryMixCoef, outGain = m.outGain;
        if (quiet && std::isfinite (dry) && std::isfinite (mix) && std::isfinite (outGain) && std::isfinite (width))
        {
            // Zeros in, zeros out: only the mix's glide moves.
            dry = glideThrough<VT> (dry, nullptr, dryTarget, mixCoef, length);
            mix = glideThrough<VT> (mix, nullptr, mixTarget, mixCoef, length);
            std::fill_n (io0 + passStart, length, 0.0f);
            if (stereo)
                std::fill_n (io1 + passStart, length, 0.0f);
            length = 0;
        }
        for (int j = 0; j < length; ++j)
        {
            Pair wet = dsp::pairOf (s.knifeOut[0][j], s.knifeOut[1][j]);
            if (stereo)
            {
                const float mid = (wet[0] + wet[1]) * 0.5f;
                const float side = (wet[0] - wet[1]) * 0.5f * width;
                wet = dsp::pairOf (mid + side, mid - side);
            }

            if (mixMoves)
            {
                dry += (dryTarget - dry) * mixCoef;
                mix += (mixTarget - mix) * mixCoef;
            }
            Pair o = (dry * dsp::pairOf (s.in[0][j], s.in[1][j]) + mix * wet) * outGain;
            outputSum += o[0]; // before the clip, which would turn an infinity into 2
            if (stereo)
                outputSum += o[1];
            const Pair size = simd::vabs (o);
            if (simd::any (size > 1.0f))
            {
                const Pair clipped = 1.0f + simd::tanh (size - 1.0f);
                const Pair sign = (Pair) ((simd::U4) o & 0x80000000u);
                o = size > 1.0f ? (Pair) ((simd::U4) clipped | (simd::U4) sign) : o;
            }
            io0[passStart + j] = o[0];
            if (stereo)
                io1[passStart + j] = o[1];
            const Pair wetSize = simd::vabs (wet);
            wetMax = std::max (wetMax, wetSize[0]);
            if (stereo)
                wetMax = std::max (wetMax, wetSize[1]);
        }

        back.store (e, c);
        e.matchGain = match;
        e.dryMix = { dry, mix };
        chunk.wetMax = wetMax;
        chunk.outputSum = outputSum;
    }

    // The output stage in a function of its own per form: inside the whole
    // sample loop's one big function its smoothers would not all get registers.
    __attribute__ ((noinline)) static void outputPlain (Engine& e, Chunk& chunk, Scratch& s, float* io0, float* io1, bool stereo,
                                                        int passStart, int length, bool filters) noexcept
    {
        outputLoop<V4> (e, chunk, s, io0, io1, stereo, passStart, length, filters);
    }

   #if defined(__x86_64__) || defined(__i386__)
    __attribute__ ((noinline, target ("avx2"), ZELVO_NO_SLP)) static void outputAvx2 (Engine& e, Chunk& chunk, Scratch& s, float* io0, float* io1,
                                                                        bool stereo, int passStart, int length, bool filters) noexcept
    {
        outputLoop<V8> (e, chunk, s, io0, io1, stereo, passStart, length, filters);
    }
   #endif

    //--------------------------------------------------------------------------
    template <typename VT>
    ZELVO_INLINE static void run (Engine& e, const ValueArray& values, juce::AudioBuffer<float>& io, Chunk& chunk) noexcept
    {
        const int n = chunk.samples;
        const bool stereo = chunk.channels > 1;
        const auto& m = chunk.mods;
        const bool rest = chunk.rest;

        float* const io0 = io.getWritePointer (0);
        float* const io1 = stereo ? io.getWritePointer (1) : io0;

        Scratch s;
        // GLASS's flags are read only in a pass that heard GLASS, which sets them.
        for (auto& k : s.knife)
            k.anyFormants = false;
        Carry carry;
        carry.knifeHeard = e.engineMorph < 1.0f;
        carry.glassHeard = e.engineMorph > 0.0f;
        carry.strikeCount = wholeValue (values, kLaneBase[3] + e.steps[3]);

        // Resting, KEEP (which holds at most a remainder far below hearing)
        // and the output stage's filters run only while they are not zero.
        bool backRings = true, keepRuns = true;
        if (rest)
        {
            backRings = keepRuns = false;
            visitBack (e, chunk, [&backRings] (float v) { backRings = backRings || v != 0.0f; });
            for (size_t ch = 0; ch < static_cast<size_t> (chunk.channels); ++ch)
                for (float v : e.keepFilters[ch])
                    keepRuns = keepRuns || v != 0.0f;
        }
        // The last bits of KEEP's decay may turn round in a cycle of two
        // silent samples that rounding keeps alive: then only the chunk's
        // parity moves it.
        bool keepTurns = false;
        if (rest && keepRuns)
        {
            const auto before = e.keepFilters;
            keepSilent (e, chunk, s, 2);
            keepTurns = std::memcmp (&before, &e.keepFilters, sizeof before) == 0;
            e.keepFilters = before;
            keepRuns = ! keepTurns;
        }
        backRings = backRings || keepRuns; // KEEP's low band goes through them

        for (int passStart = 0; passStart < n;)
        {
            // 1. The step clock, the strikes, the chop and the crossfade.
            int numEvents = 0, knifeEnd = 0, glassEnd = 0;
            const int length = clockPass (e, values, chunk, s, passStart, std::min (kPass, n - passStart), numEvents, carry.strikeCount,
                                          knifeEnd, glassEnd);
            carry.knifeHeard = knifeEnd == length;
            carry.glassHeard = glassEnd == length;

            // 2. The input, FOLLOW and the edge offsets.
            inputPass<VT> (e, chunk, s, io0, io1, stereo, passStart, length, rest);
            const bool flatOffsets = ! (m.strikeOn || m.followOn);
            if (! flatOffsets)
                offsetsPass<VT> (e, chunk, s, length);
            else
                zeroOffsets<VT> (e, s, length);
            if (rest)
                for (int j = 0; j < simd::width<VT>; ++j)
                {
                    s.knifeOct[j] = s.knifeOct[length - 1];
                    s.kickB[j] = s.kickB[length - 1];
                    s.glassOct[j] = s.glassOct[length - 1];
                }

            // 3. The glides and the blades' coefficients.
            if (knifeEnd > 0)
            {
                knifeCoefficients<VT> (e, chunk, s, numEvents, knifeEnd, flatOffsets, rest);
                if (carry.firstPass)
                    carry.knifeCut0 = s.knife[0].cut[0];
            }
            if (glassEnd > 0)
            {
                glassCoefficients<VT> (e, chunk, s, numEvents, glassEnd, flatOffsets, rest);
                if (carry.firstPass)
                    carry.glassCut0 = s.glass[0].cut[0];
            }

            // SPARKS band, once per chunk; the 2500 Hz floor stays below Nyquist too.
            if (carry.firstPass && m.sparksAmount > 0.0f)
            {
                const float cut = 1.5f * (m.morphTarget > 0.5f ? carry.glassCut0 : carry.knifeCut0);
                float sparksHz = cut >= 2500.0f ? std::min ({ cut, m.nyquistLimit, 12000.0f }) : 2500.0f;
                sparksHz = std::min (sparksHz, m.nyquistLimit);
                carry.sparksCoef = dsp::SvfCoef::make (fast::tanHalfPi (m.piOverRate * sparksHz));
            }
            carry.firstPass = false;

            // 4. KEEP, SPIN, the blade filters, SPARKS, CRUSH and PRESS's envelopes.
            const float pressSlowStart = e.pressEnv[1];
            if (rest)
                restSpan<VT> (e, chunk, s, carry, keepRuns, length);
            else
                bladePass (e, chunk, s, carry, stereo, knifeEnd, glassEnd);

            // 5. The output stage.
            pressTargets<VT> (chunk, s, length, rest && ! keepRuns && ! (pressSlowStart > 0.0001f));
           #if defined(__x86_64__) || defined(__i386__)
            if constexpr (simd::width<VT> == 8)
                outputAvx2 (e, chunk, s, io0, io1, stereo, passStart, length, backRings);
            else
           #endif
                outputPlain (e, chunk, s, io0, io1, stereo, passStart, length, backRings);
            passStart += length;
        }
        if (rest && backRings)
            settleBack (e, chunk);
        if (keepTurns && (n & 1) != 0)
            keepSilent (e, chunk, s, 1);

        // An engine that is not heard sits at its targets with clean states.
        if (! carry.knifeHeard)
        {
            e.knifeNow = e.knifeTarget;
            clearBlades (e.knifeBlades);
        }
        if (! carry.glassHeard)
        {
            e.glassNow = e.glassTarget;
            clearBlades (e.glassBlades);
        }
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

    //--------------------------------------------------------------------------
    // Rest: silent input onto filters that hold exactly zero. The filters
    // would turn zeros into zeros, so they are skipped and the chunk stays
    // silent; what moves without input goes on as the sample loop would move
    // it, with the loop's own operations: the step clock, the strikes, the
    // chop, the crossfade, the glides and the display records, the envelopes
    // and powers that decay, PRESS's and MATCH's gains, the mix's glide and
    // CRUSH's count. While the DC blocker and the cuts still ring, the output
    // stage runs as it would.

    /** Which blade states the routing runs: bit b for blade b. */
    ZELVO_INLINE static unsigned bladesRun (const dsp::ModuleConstants& m, bool stereo) noexcept
    {
        const Routing r = routingFor (m, stereo);
        unsigned mask = 0;
        for (int p = 0; p < r.packs; ++p)
            for (int lane = 0; lane < 4; ++lane)
                if (r.map[p][lane] >= 0)
                    mask |= 1u << r.map[p][lane];
        return mask;
    }

    /** The filter states that may be set to zero once they have died away:
        the KNIFE blades and the formant banks of the routing, and SPARKS.
        None of them can ring by itself. The KEEP split and the GLASS stages
        are left as they are, however small: a GLASS SCREAM past its
        threshold grows whatever they hold into a tone, as the sample loop
        would. */
    template <typename E, typename Visit>
    ZELVO_INLINE static void visitSettling (E& e, const Chunk& chunk, Visit&& visit) noexcept
    {
        const auto c = static_cast<size_t> (chunk.channels);
        for (size_t ch = 0; ch < c; ++ch)
            for (auto& v : e.sparksFilters[ch])
                visit (v);
        const unsigned mask = bladesRun (chunk.mods, c > 1);
        for (size_t b = 0; b < 4; ++b)
        {
            if ((mask & (1u << b)) == 0)
                continue;
            auto& k = e.knifeBlades[b];
            for (size_t i = 0; i < 2; ++i)
            {
                visit (k.stage1[i]);
                visit (k.stage2[i]);
            }
            for (size_t f = 0; f < 3; ++f)
                for (size_t i = 0; i < 2; ++i)
                {
                    visit (k.formantState[f][i]);
                    visit (e.glassBlades[b].formantState[f][i]);
                }
        }
    }

    /** The GLASS filter stages of the routing ("12 dB" leaves its second stage alone). */
    template <typename Visit>
    ZELVO_INLINE static void visitGlassStages (const Engine& e, const Chunk& chunk, Visit&& visit) noexcept
    {
        const unsigned mask = bladesRun (chunk.mods, chunk.channels > 1);
        for (size_t b = 0; b < 4; ++b)
        {
            if ((mask & (1u << b)) == 0)
                continue;
            const auto& g = e.glassBlades[b];
            for (size_t i = 0; i < 2; ++i)
            {
                visit (g.stage1[i]);
                if (chunk.blades.stone != 0)
                    visit (g.stage2[i]);
            }
        }
    }

    /** The states of the output stage: the DC blocker and the cuts. */
    template <typename E, typename Visit>
    ZELVO_INLINE static void visitBack (E& e, const Chunk& chunk, Visit&& visit) noexcept
    {
        for (size_t ch = 0; ch < static_cast<size_t> (chunk.channels); ++ch)
        {
            visit (e.dcIn[ch]);
            visit (e.dcOut[ch]);
            for (auto& v : e.lowCutState[ch])
                visit (v);
            for (auto& v : e.highCutState[ch])
                visit (v);
        }
    }

    /** Far below anything that can be heard (-180 dBFS): a state this small
        could add at most a -130 dBFS tail through every gain of the engine. */
    static constexpr float kSettled = 1.0e-9f;

    /** True when the KEEP split holds only a remainder far below hearing. */
    static bool keepSmall (const Engine& e, const Chunk& chunk) noexcept
    {
       #if defined(ZELVO_HAS_AVX2_CHECKS)
        if (e.checksWide)
            return keepSmallAvx2 (e, chunk.channels);
       #endif
        bool small = true;
        for (size_t ch = 0; ch < static_cast<size_t> (chunk.channels); ++ch)
        {
            // The first stage is kept twice; both copies must agree.
            const auto& k = e.keepFilters[ch];
            const V4 a = simd::load<V4> (k.data()), b = simd::load<V4> (k.data() + 4);
            const V4 settled = simd::splat<V4> (kSettled);
            small = small && simd::all ((simd::vabs (a) <= settled) & (simd::vabs (b) <= settled))
                 && simd::all (__builtin_shufflevector (a, a, 0, 1, 0, 1) == __builtin_shufflevector (b, b, 0, 1, 0, 1));
        }
        return small;
    }

   #if defined(ZELVO_HAS_AVX2_CHECKS)
    /** keepSmall with a channel's eight states in one vector. */
    __attribute__ ((target ("avx2"), noinline)) static bool keepSmallAvx2 (const Engine& e, int channels) noexcept
    {
        const __m256 settled = _mm256_set1_ps (kSettled);
        const __m256 magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        if (channels > 1)
        {
            // Both channels at once: the first stage's copies of both side by side.
            const __m256 k0 = _mm256_loadu_ps (e.keepFilters[0].data()), k1 = _mm256_loadu_ps (e.keepFilters[1].data());
            const int within = _mm256_movemask_ps (_mm256_and_ps (_mm256_cmp_ps (_mm256_and_ps (k0, magnitude), settled, _CMP_LE_OQ),
                                                                  _mm256_cmp_ps (_mm256_and_ps (k1, magnitude), settled, _CMP_LE_OQ)));
            const int agree = _mm256_movemask_ps (_mm256_cmp_ps (_mm256_permute2f128_ps (k0, k1, 0x20), _mm256_permute2f128_ps (k0, k1, 0x31),
                                                                 _CMP_EQ_OQ));
            return within == 0xff && (agree & 0x33) == 0x33;
        }
        bool small = true;
        for (size_t ch = 0; ch < static_cast<size_t> (channels); ++ch)
        {
            const __m256 k = _mm256_loadu_ps (e.keepFilters[ch].data());
            const int within = _mm256_movemask_ps (_mm256_cmp_ps (_mm256_and_ps (k, magnitude), settled, _CMP_LE_OQ));
            // The first stage is kept twice (0, 1 and 4, 5); both copies must agree.
            const int agree = _mm256_movemask_ps (_mm256_cmp_ps (k, _mm256_permute2f128_ps (k, k, 1), _CMP_EQ_OQ));
            small = small && within == 0xff && (agree & 3) == 3;
        }
        return small;
    }
   #endif

    /** The OR of every bit but the sign of N floats from p: zero when all of them are zero. */
    template <size_t N>
    ZELVO_INLINE static std::uint64_t magnitudeBits (const void* p) noexcept
    {
        static_assert (N % 2 == 0, "whole pairs of floats");
        std::uint64_t bits = 0;
        for (size_t i = 0; i < N / 2; ++i)
        {
            std::uint64_t w;
            std::memcpy (&w, static_cast<const char*> (p) + 8 * i, sizeof w);
            bits |= w;
        }
        return bits & 0x7fffffff7fffffffULL;
    }


    /** True when every blade and SPARKS state is zero (of either sign). */
    static bool bladesAndSparksZero (const Engine& e) noexcept
    {
       #if defined(ZELVO_HAS_AVX2_CHECKS)
        if (e.checksWide)
            return bladesAndSparksZeroAvx2 (e);
       #endif
       #if defined(__SSE2__)
        __m128i bits = orBits<sizeof (e.knifeBlades)> (_mm_setzero_si128(), &e.knifeBlades);
        bits = orBits<sizeof (e.glassBlades)> (bits, &e.glassBlades);
        bits = orBits<sizeof (e.sparksFilters)> (bits, &e.sparksFilters);
        return noBits (_mm_and_si128 (bits, _mm_set1_epi32 (0x7fffffff)));
       #else
        return (magnitudeBits<sizeof (e.knifeBlades) / sizeof (float)> (&e.knifeBlades)
                | magnitudeBits<sizeof (e.glassBlades) / sizeof (float)> (&e.glassBlades)
                | magnitudeBits<sizeof (e.sparksFilters) / sizeof (float)> (&e.sparksFilters)) == 0;
       #endif
    }

   #if defined(ZELVO_HAS_AVX2_CHECKS)
    __attribute__ ((target ("avx2"), noinline)) static bool bladesAndSparksZeroAvx2 (const Engine& e) noexcept
    {
        __m256i bits = orBitsAvx2<sizeof (e.knifeBlades)> (_mm256_setzero_si256(), &e.knifeBlades);
        bits = orBitsAvx2<sizeof (e.glassBlades)> (bits, &e.glassBlades);
        bits = orBitsAvx2<sizeof (e.sparksFilters)> (bits, &e.sparksFilters);
        return _mm256_testz_si256 (bits, _mm256_set1_epi32 (0x7fffffff)) != 0;
    }
   #endif

    static bool frontAtRest (const Engine& e, Chunk& chunk) noexcept
    {
        const auto& m = chunk.mods;
        chunk.frontZero = false;
        // A held CRUSH value would sound until the next one is taken.
        if (m.crushEff > 0.0f)
            for (size_t ch = 0; ch < static_cast<size_t> (chunk.channels); ++ch)
                if (e.crushHeld[ch] != 0.0f)
                    return false;
        // Most often every blade and SPARKS state is zero, those the routing
        // leaves alone too; else only those it runs must be.
        bool zero = bladesAndSparksZero (e);
        chunk.frontZero = zero;
        if (! zero)
        {
            zero = true;
            auto isZero = [&zero] (float v) { zero = zero && v == 0.0f; };
            visitSettling (e, chunk, isZero);
            visitGlassStages (e, chunk, isZero);
            if (! zero)
                return false;
        }

        // GLASS, when it may be heard, would take whatever the KEEP split
        // still holds; without GLASS, a remainder there far below hearing
        // only reaches KNIFE, which cannot ring by itself (resting keeps the
        // split itself running until it stands).
        if (e.engineMorph > 0.0f || m.morphTarget > 0.0f)
        {
            for (size_t ch = 0; ch < static_cast<size_t> (chunk.channels); ++ch)
                for (float v : e.keepFilters[ch])
                    zero = zero && v == 0.0f;
            return zero;
        }
        return keepSmall (e, chunk);
    }

    /** The output stage's states: what they still hold passes the last
        filters and OUT (at most +12 dB) only, so -140 dBFS leaves a tail
        below -128 dBFS. */
    static constexpr float kBackSettled = 1.0e-7f;

    static void settleBack (Engine& e, const Chunk& chunk) noexcept
    {
        bool back = true;
        visitBack (e, chunk, [&back] (float v) { back = back && std::abs (v) <= kBackSettled; });
        if (back)
            visitBack (e, chunk, [] (float& v) { v = 0.0f; });
    }

    static void settle (Engine& e, const Chunk& chunk) noexcept
    {
        bool front = true;
        visitSettling (e, chunk, [&front] (float v) { front = front && std::abs (v) <= kSettled; });
        if (front)
            visitSettling (e, chunk, [] (float& v) { v = 0.0f; });
        settleBack (e, chunk);
    }

    static void runPlain (Engine& e, const ValueArray& values, juce::AudioBuffer<float>& io, Chunk& chunk) noexcept
    {
        run<V4> (e, values, io, chunk);
    }

   #if defined(__x86_64__) || defined(__i386__)
    __attribute__ ((target ("avx2"), ZELVO_NO_SLP)) static void runAvx2 (Engine& e, const ValueArray& values, juce::AudioBuffer<float>& io,
                                                                Chunk& chunk) noexcept
    {
        run<V8> (e, values, io, chunk);
    }
   #endif
};

//==============================================================================
void Engine::runChunk (const ValueArray& values, juce::AudioBuffer<float>& io, Chunk& chunk, Path path) noexcept
{
   #if defined(__x86_64__) || defined(__i386__)
    if (path != Path::generic && wideChecks)
    {
        EngineKernel::runAvx2 (*this, values, io, chunk);
        return;
    }
   #endif
    (void) path;
    EngineKernel::runPlain (*this, values, io, chunk);
}

bool Engine::filtersAtRest (Chunk& chunk) const noexcept
{
    return EngineKernel::frontAtRest (*this, chunk);
}

void Engine::settle (const Chunk& chunk) noexcept
{
    EngineKernel::settle (*this, chunk);
}

} // namespace zelvo::mordavel
