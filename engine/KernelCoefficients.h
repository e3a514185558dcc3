#pragma once

// Stage 2 of a pass: what the blade filters read, eight samples at a time
// where it can. In order: the input copied in with its peak, FOLLOW's
// envelope and offset (inputPass); the kick and the edge offsets of both
// engines (offsetsPass); the blades' smoothed parameters gliding toward the
// steps' targets (glidePass); from them each blade's coefficient series over
// the pass (seriesIn: the formulas of Engine::makeKnifeCoef and
// makeGlassCoef, lane by lane) and its display record at the pass's last
// sample (knifeRecord, glassRecord).

#include "KernelClock.h"

namespace zelvo::mordavel::kernel
{
struct CoefficientStage : ClockStage
{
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
        const VT amount = simd::splat<VT> (m.followAmount);
        for (int j = 0; j < length; j += simd::width<VT>)
        {
            const VT x = simd::vmin (3.0f * simd::load<VT> (s.env + j), simd::splat<VT> (1.0f));
            const auto positive = x > 0.0f;
            const VT p = simd::pow (positive ? x : simd::splat<VT> (1.0f), simd::splat<VT> (0.6f));
            simd::store (s.follow + j, (positive ? p : VT {}) * amount);
        }
    }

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

    /** N vectors of eight gliding fields over samples [from, to), in registers as four-lane
        halves, out of line: each sample waits for the one before, through memory twice as long. */
    template <int N, bool Rows>
    __attribute__ ((noinline)) static void glideRun (float* nv, const float* tv, const float* cv, float (*rows)[2 * kKnifeFields + 8],
                                                     int from, int to) noexcept
    {
        V4 x[2 * N];
        for (int v = 0; v < 2 * N; ++v)
            x[v] = simd::load<V4> (nv + 4 * v);
        for (int j = from; j < to; ++j)
        {
            asm ("" : "+r" (tv), "+r" (cv)); // read in the loop: the registers go to the fields
            for (int v = 0; v < 2 * N; ++v)
            {
                x[v] = x[v] + (simd::load<V4> (tv + 4 * v) - x[v]) * simd::load<V4> (cv + 4 * v);
                if constexpr (Rows)
                    simd::store (rows[j] + 4 * v, x[v]);
            }
        }
        for (int v = 0; v < 2 * N; ++v)
            simd::store (nv + 4 * v, x[v]);
    }

    /** The fields of a blade that a glide step toward target would change:
        bit f for field f. A glide stops for good once a step of it leaves
        the value as it is (often a few steps of rounding short of the
        target). The test runs on four fields at a time (the same operations
        per field); the last group ends at the last field, overlapping the
        one before it. */
    template <int Fields>
    ZELVO_INLINE static unsigned fieldsMoving (const float* x0, const float* t0, const Engine::BladeConstants& bc) noexcept
    {
        constexpr int kGroups = (Fields + 3) / 4;
        static_assert (Fields > 4 && Fields % 4 != 0, "the last group overlaps the one before it");
        // Both feed only the test, which reads 0 and -0 alike.
        const V4 firstCoef { bc.glideCoef, bc.glideCoef, bc.shapeCoef, bc.shapeCoef };
        const V4 restCoef { bc.shapeCoef, bc.shapeCoef, bc.shapeCoef, bc.shapeCoef };
        unsigned mask = 0;
        for (int g = 0; g < kGroups; ++g)
        {
            const int at = g < kGroups - 1 ? 4 * g : Fields - 4;
            const V4 x = simd::load<V4> (x0 + at), target = simd::load<V4> (t0 + at);
            const auto step = x + (target - x) * (g == 0 ? firstCoef : restCoef) != x;
            mask |= static_cast<unsigned> (_mm_movemask_ps ((__m128) step)) << at;
        }
        return mask;
    }

    /** Glides an engine's smoothed records over its heard samples [0, heard),
        taking up the targets of the steps that begin in the pass. */
    template <typename Params, int Fields>
    ZELVO_INLINE static void glidePass (std::array<Params, 2>& now, const void* startTargets, const Scratch& s,
                                        int numEvents, float (StepEvent::*eventTargets)[2][Fields], const Engine::BladeConstants& bc,
                                        int blades, int heard, Track (&tracks)[2], bool tracksToo) noexcept
    {
        // A field moves when a glide step would change it or a step gives it
        // a new target; the others stay as they are.
        unsigned moving[2] { 0, 0 };
        int lastEvent = 0;
        while (lastEvent < numEvents && s.events[lastEvent].sample < heard)
            ++lastEvent;
        for (int b = 0; b < blades; ++b)
        {
            const float* x0 = reinterpret_cast<const float*> (&now[static_cast<size_t> (b)]);
            const float* t0 = reinterpret_cast<const float*> (static_cast<const char*> (startTargets) + b * sizeof (Params));
            auto& tr = tracks[b];
            std::memcpy (tr.fixed, x0, sizeof (Params));
            unsigned mask = fieldsMoving<Fields> (x0, t0, bc);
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
        for (int i = 0; i < 3; ++i)
        {
            const auto f = dsp::formantFormula (fieldAt<VT, AllFixed> (tr, freq0 + i, j) + 0.3f * octaves,
                                                fieldAt<VT, AllFixed> (tr, freq0 + 6 + i, j), bc);
            simd::store (out.fg[i] + j, f.g);
            simd::store (out.fh[i] + j, f.h);
            simd::store (out.fk[i] + j, f.damping);
            simd::store (out.fkg[i] + j, f.damping * fieldAt<VT, AllFixed> (tr, freq0 + 3 + i, j));
        }
    }

    /** KNIFE coefficients of one blade over [0, heard); fixed: fixedInputs
        held, and one sample's coefficients serve the whole pass. */
    template <typename VT>
    ZELVO_INLINE static void seriesIn (const Track& tr, const Scratch& s, const Engine::BladeConstants& bc, KnifeSeries& out,
                                       int heard, bool fixed) noexcept
    {
        const float k = bc.knifeDamping;
        bool anyFormants = false;

        // A fixed pass reads every field as its one value.
        auto pass = [&] (auto allFixed, int j) __attribute__ ((always_inline)) {
            constexpr bool kFixed = decltype (allFixed)::value;
            auto field = [&tr, j] (int f) __attribute__ ((always_inline)) { return fieldAt<VT, kFixed> (tr, f, j); };
            const VT octaves = simd::load<VT> (s.knifeOct + j);
            const VT bite = simd::vclamp (field (1) + simd::load<VT> (s.kickB + j), VT {}, simd::splat<VT> (1.0f));
            const VT vowel = field (2);
            const auto c = dsp::knifeFormula (field (0) + octaves, bite, vowel, field (3), field (4), field (5), field (6), field (7), bc);
            simd::store (out.cut + j, c.cut);
            simd::store (out.g + j, c.g);
            simd::store (out.h + j, c.h);
            simd::store (out.whistleH + j, c.whistleH);
            simd::store (out.wl + j, 0.5f * c.level);
            simd::store (out.lowMix + j, c.lowMix);
            simd::store (out.bandMix + j, c.bandMix);
            simd::store (out.bk + j, c.bandMix * k);
            simd::store (out.highMix + j, c.highMix);
            simd::store (out.makeup + j, c.makeup);
            simd::store (out.vm + j, vowel * c.makeup);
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

    /** GLASS coefficients of one blade over [0, heard) (fixed as for KNIFE). */
    template <typename VT>
    ZELVO_INLINE static void seriesIn (const Track& tr, const Scratch& s, const Engine::BladeConstants& bc, GlassSeries& out,
                                       int heard, bool fixed) noexcept
    {
        bool anyFilter = false, anyFormants = false;

        // A fixed pass reads every field as its one value.
        auto pass = [&] (auto allFixed, int j) __attribute__ ((always_inline)) {
            constexpr bool kFixed = decltype (allFixed)::value;
            auto field = [&tr, j] (int f) __attribute__ ((always_inline)) { return fieldAt<VT, kFixed> (tr, f, j); };
            const VT octaves = simd::load<VT> (s.glassOct + j);
            const VT bite = field (1);
            const auto c = dsp::glassFormula (field (0) + octaves, bite, bc);
            simd::store (out.cut + j, c.cut);
            simd::store (out.g + j, c.g);
            simd::store (out.k + j, c.k);
            simd::store (out.firstK + j, c.firstK);
            simd::store (out.drive + j, c.drive);
            simd::store (out.invDrive + j, c.invDrive);
            simd::store (out.h + j, c.h);
            simd::store (out.firstH + j, c.firstH);

            const VT band = field (3), vowel = field (5);
            simd::store (out.lw + j, field (2));
            simd::store (out.hw + j, field (4));
            simd::store (out.bw1 + j, simd::vmax (c.firstK, simd::splat<VT> (0.05f)) * band);
            simd::store (out.bw2 + j, simd::vmax (c.k, simd::splat<VT> (0.05f)) * (1.0f + bite) * band);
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

    /** A record's formant fields keep the values of the last sample up to
        last whose bank was on (gains from fields gain0 on). */
    template <typename Series, typename Record>
    ZELVO_INLINE static void formantRecord (const Track& tr, int gain0, const Series& series, Record& out, int last) noexcept
    {
        for (int j = series.anyFormants ? last : -1; j >= 0; --j)
        {
            if (series.fon[j & series.index] == 0.0f)
                continue;
            for (size_t i = 0; i < 3; ++i)
            {
                out.formantG[i] = series.fg[i][j & series.index];
                out.formantK[i] = series.fk[i][j & series.index];
                out.formantGain[i] = tr.at (gain0 + static_cast<int> (i), j);
            }
            break;
        }
    }

    /** The display record of a KNIFE blade as its maker left it at sample last. */
    ZELVO_INLINE static void knifeRecord (const Track& tr, const Engine::BladeConstants& bc, const KnifeSeries& ks,
                                          Engine::Coef& out, float& cut, int heard) noexcept
    {
        const int last = heard - 1;
        const int at = last & ks.index; // a fixed series holds one sample
        out.k = bc.knifeDamping;
        out.stages = bc.stone == 1 ? 2 : 1;
        out.whistle = bc.stone == 2;
        out.g = ks.g[at];
        out.h = ks.h[at];
        cut = ks.cut[at];
        out.lowMix = ks.lowMix[at];
        out.bandMix = ks.bandMix[at];
        out.highMix = ks.highMix[at];
        const float vowel = tr.at (2, last);
        out.vowel = vowel;
        out.formantMakeup = ks.makeup[at];
        out.whistleLevel = 2.0f * ks.wl[at];
        out.formantsOn = vowel > 0.001f;
        formantRecord (tr, 11, ks, out, last);
    }

    /** The display record of a GLASS blade, as for KNIFE. */
    ZELVO_INLINE static void glassRecord (const Track& tr, const Engine::BladeConstants& bc, const GlassSeries& gs,
                                          Engine::GlassCoef& out, float& cut, int heard) noexcept
    {
        const int last = heard - 1;
        const int at = last & gs.index;
        const bool scream = bc.stone == 2;
        out.scream = scream;
        out.stages = bc.stone == 0 ? 1 : 2;
        out.g = gs.g[at];
        out.h = gs.h[at];
        out.firstH = gs.firstH[at];
        cut = gs.cut[at];
        const float bite = tr.at (1, last);
        out.biteGain = 1.0f + bite;
        out.firstK = gs.firstK[at];
        out.k = gs.k[at];
        out.clip = scream ? 2.5f : 4.0f;
        out.invClip = scream ? 0.4f : 0.25f;
        out.drive = gs.drive[at];
        out.invDrive = gs.invDrive[at];
        out.low = tr.at (2, last);
        out.band = tr.at (3, last);
        out.high = tr.at (4, last);
        out.vowel = tr.at (5, last);
        out.filterOn = out.vowel < 0.999f;
        out.formantsOn = out.vowel > 0.001f;
        formantRecord (tr, 9, gs, out, last);
    }

    // The coefficient makers out of line per form: inlined, their many
    // constants were set up on every pass.
    template <typename Series>
    __attribute__ ((noinline)) static void seriesPlain (const Track& tr, const Scratch& s, const Engine::BladeConstants& bc,
                                                        Series& out, int heard, bool fixed) noexcept
    {
        seriesIn<V4> (tr, s, bc, out, heard, fixed);
    }

   #if defined(__x86_64__) || defined(__i386__)
    template <typename Series>
    __attribute__ ((noinline, target ("avx2"), ZELVO_NO_SLP)) static void seriesAvx2 (
        const Track& tr, const Scratch& s, const Engine::BladeConstants& bc, Series& out, int heard, bool fixed) noexcept
    {
        seriesIn<V8> (tr, s, bc, out, heard, fixed);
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

    /** A series that one sample serves, made again only when what it is made
        of moved since the blade's last such series (ChunkMemo::knifeSeries):
        most passes of a held note. */
    template <typename VT, int Fields, int In, int Rows, typename Series>
    ZELVO_INLINE static void fixedSeries (Remembered<In, Rows>& memo, const Track& tr, const Scratch& s, const Engine::BladeConstants& bc,
                                          Series& series, float octaves, float bites) noexcept
    {
        // The key holds the whole of the constants, not a choice of them: a
        // formula that starts reading another one cannot be served a series
        // made before that one moved.
        using Constants = Engine::BladeConstants;
        static_assert (std::is_trivially_copyable_v<Constants> && sizeof (Constants) % sizeof (float) == 0
                           && In == Fields + 2 + static_cast<int> (sizeof (Constants) / sizeof (float)),
                       "the key: the fields, the two offsets and every bit of the blade constants");
        static_assert (offsetof (Series, fkg) + sizeof (Series::fkg) == Rows * sizeof (float[kPad]), "the rows: every array of the series");
        float key[In];
        std::memcpy (key, tr.fixed, Fields * sizeof (float));
        key[Fields] = octaves;
        key[Fields + 1] = bites;
        std::memcpy (key + Fields + 2, &bc, sizeof bc); // compared bit by bit, never as numbers
        auto* rows = reinterpret_cast<float*> (&series);
        const float* first = memo.get (key, [&] (float* out) {
            seriesOut<VT> (tr, s, bc, series, 1, true);
            for (int r = 0; r < Rows; ++r)
                out[r] = rows[r * kPad];
        });
        for (int r = 0; r < Rows; ++r)
            rows[r * kPad] = first[r];
        // Every lane of the one sample is alike, so its flags are those of the series.
        series.index = 0;
        series.anyFormants = series.fon[0] != 0.0f;
        if constexpr (std::is_same_v<Series, GlassSeries>)
            series.anyFilter = series.on[0] != 0.0f;
    }

    /** An engine's glides, coefficients and display records over its heard
        samples [0, heard). Resting, the blades are not run, so the series
        and the records are made for the pass's last sample alone, from where
        the glides left the fields (the caller put that sample's offsets
        first). */
    template <typename VT, typename Params, int Fields, typename Series, typename Memo, typename MakeRecord>
    ZELVO_INLINE static void coefficients (std::array<Params, 2>& now, const std::array<Params, 2>& targets, const void* startTargets,
                                           Scratch& s, int numEvents, float (StepEvent::*eventTargets)[2][Fields],
                                           const Engine::BladeConstants& bc, int blades, int heard, bool rest, const float* octaves,
                                           const float* bites, bool flatOffsets, Series (&series)[2], Memo (&memo)[2],
                                           MakeRecord&& makeRecord) noexcept
    {
        const void* start = numEvents > 0 ? startTargets : static_cast<const void*> (targets.data());
        glidePass<Params, Fields> (now, start, s, numEvents, eventTargets, bc, blades, heard, s.tracks, ! rest);
        for (int b = 0; b < blades; ++b)
        {
            Track& tr = s.tracks[b];
            const bool glides = tr.varies != 0; // then its series is new: the memo would only be compared and filled
            if (rest)
            {
                tr.varies = 0;
                std::memcpy (tr.fixed, &now[static_cast<size_t> (b)], sizeof (Params));
            }
            if (rest && glides)
                seriesOut<VT> (tr, s, bc, series[b], 1, true);
            else if (rest || fixedInputs<VT> (tr, octaves, bites, heard, flatOffsets))
                fixedSeries<VT, Fields> (memo[b], tr, s, bc, series[b], octaves[0], bites[0]);
            else
                seriesOut<VT> (tr, s, bc, series[b], heard, false);
            makeRecord (b, rest ? 1 : heard);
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
            flatOffsets, s.knife, e.memo.knifeSeries, [&] (int b, int n) {
                knifeRecord (s.tracks[b], bc, s.knife[b], chunk.knife[b], chunk.knifeCut[b], n);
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
            flatOffsets, s.glass, e.memo.glassSeries, [&] (int b, int n) {
                glassRecord (s.tracks[b], bc, s.glass[b], chunk.glass[b], chunk.glassCut[b], n);
            });
        if (blades == 1)
            s.glass[1].anyFilter = s.glass[1].anyFormants = false;
    }

};
} // namespace zelvo::mordavel::kernel
