// The sample loop of Engine::process, compiled twice: for plain x86-64 and,
// through a target attribute on its own entry only, for AVX2 with FMA. The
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
// loop did, in the same order of operations, so the plain form plays the
// same samples; the AVX2 form differs only by fused multiply-adds.

#include "BladeDsp.h"
#include "Engine.h"
#include "EngineChunk.h"
#include "Simd.h"

#include <cmath>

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
        const float last = n > 0 ? x[n - 1] : 0.0f;
        for (int j = n; j < roundUp8 (n) && j < kPad; ++j)
            x[j] = last;
    }

    ZELVO_INLINE V8 sqrt8 (V8 x) noexcept
    {
        V4 lo, hi;
        std::memcpy (&lo, &x, sizeof lo);
        std::memcpy (&hi, reinterpret_cast<const char*> (&x) + sizeof lo, sizeof hi);
        lo = (V4) _mm_sqrt_ps ((__m128) lo);
        hi = (V4) _mm_sqrt_ps ((__m128) hi);
        V8 r;
        std::memcpy (&r, &lo, sizeof lo);
        std::memcpy (reinterpret_cast<char*> (&r) + sizeof lo, &hi, sizeof hi);
        return r;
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

    /** One blade's smoothed parameters over a pass. Edge and bite (fields 0
        and 1), and the rest, are each either fixed for the whole pass or held
        sample by sample. */
    struct Track
    {
        bool edgeVaries;
        bool shapesVary;
        float fixed[kKnifeFields];
        alignas (32) float field[kKnifeFields][kPad];
    };

    /** A blade's per-sample KNIFE coefficients over a pass. */
    struct KnifeSeries
    {
        alignas (32) float cut[kPad], g[kPad], h[kPad];
        alignas (32) float lowMix[kPad], bandMix[kPad], bk[kPad], highMix[kPad];
        alignas (32) float whistleH[kPad], wl[kPad], vm[kPad], fon[kPad];
        alignas (32) float fg[3][kPad], fh[3][kPad], fkg[3][kPad];
        bool anyFormants;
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
        StepEvent events[kMaxEvents];
        float startKnife[2][kKnifeFields];
        float startGlass[2][kGlassFields];
        Track tracks[2];
        union
        {
            KnifeSeries knife[2];
            GlassSeries glass[2];
        };

        Scratch() noexcept {}
    };

    //==========================================================================
    // Lanes of the blade vector: coarse channel 0, coarse channel 1, fine
    // channel 0, fine channel 1, the order of Engine::knifeBlades.

    /** Four blade states, one per lane. */
    struct Pack
    {
        V4 s1a {}, s1b {}, s2a {}, s2b {};
        V4 fa[3] {}, fb[3] {};
    };

    /** Which blade state each lane holds (-1: none; the lane runs on zeros). */
    using LaneMap = int[4];

    ZELVO_INLINE void loadPack (Pack& p, const std::array<Engine::Blade, 4>& blades, const LaneMap& map) noexcept
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            if (map[lane] < 0)
                continue;
            const auto& s = blades[static_cast<size_t> (map[lane])];
            p.s1a[lane] = s.stage1[0];
            p.s1b[lane] = s.stage1[1];
            p.s2a[lane] = s.stage2[0];
            p.s2b[lane] = s.stage2[1];
            for (int f = 0; f < 3; ++f)
            {
                p.fa[f][lane] = s.formantState[static_cast<size_t> (f)][0];
                p.fb[f][lane] = s.formantState[static_cast<size_t> (f)][1];
            }
        }
    }

    ZELVO_INLINE void storePack (const Pack& p, std::array<Engine::Blade, 4>& blades, const LaneMap& map) noexcept
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            if (map[lane] < 0)
                continue;
            auto& s = blades[static_cast<size_t> (map[lane])];
            s.stage1 = { p.s1a[lane], p.s1b[lane] };
            s.stage2 = { p.s2a[lane], p.s2b[lane] };
            for (int f = 0; f < 3; ++f)
                s.formantState[static_cast<size_t> (f)] = { p.fa[f][lane], p.fb[f][lane] };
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
            const float a = (c->*member)[j];
            if (f == nullptr)
                return V4 { a, a, a, a };
            const float b = (f->*member)[j];
            return V4 { a, a, b, b };
        }

        template <size_t N, size_t M>
        ZELVO_INLINE V4 at (const float (Series::*member)[M][N], int i, int j) const noexcept
        {
            const float a = (c->*member)[i][j];
            if (f == nullptr)
                return V4 { a, a, a, a };
            const float b = (f->*member)[i][j];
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
        else
        {
            p.s2a = p.s2b = V4 {};
        }

        if (formants)
        {
            const I4 on = cf.mask (&KnifeSeries::fon, j);
            const V4 sum = formantBank (p, cf, x, on, j);
            const V4 with = y + cf.at (&KnifeSeries::vm, j) * sum;
            y = on ? with : y;
        }
        else
        {
            clearFormants (p);
        }
        return y;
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
        else
        {
            p.s1a = p.s1b = p.s2a = p.s2b = V4 {};
        }

        if (formants)
        {
            const I4 on = cf.mask (&GlassSeries::fon, j);
            const V4 sum = formantBank (p, cf, x, on, j);
            const V4 with = cf.at (&GlassSeries::dry, j) * y + cf.at (&GlassSeries::wet2, j) * sum;
            y = on ? with : y;
        }
        else
        {
            clearFormants (p);
        }
        return y;
    }
} // namespace

//==============================================================================
struct EngineKernel
{
    using Chunk = Engine::Chunk;

    //--------------------------------------------------------------------------
    /** The step clock, the strikes, FRENO, STRIKE's chop and the kick's
        exponent, and the engine crossfade, for samples [passStart, passStart +
        length) of the chunk. Returns how many samples it covered: fewer when
        more steps begin than the event list holds. Never inlined, so both
        forms share its plain code: what decides a step, a strike or a
        threshold must not move by a fused multiply-add's rounding. */
    __attribute__ ((noinline)) static int clockPass (Engine& e, const ValueArray& values, Chunk& chunk, Scratch& s, int passStart, int length,
                                       int& numEvents, int& strikeCount, int& knifeHeardEnd, int& glassHeardEnd) noexcept
    {
        const auto& m = chunk.mods;
        const auto& bc = chunk.blades;
        const double secondsPerSample = 1.0 / e.sampleRate;
        const double start = chunk.start;
        const double bps = chunk.beatsPerSample;
        const double restartBeats = chunk.restartBeats;
        const double pairBeats = chunk.pairBeats;
        const double first = chunk.first;
        const double second = chunk.second;
        const bool freno = chunk.freno;
        const float frenoTarget = freno ? 1.0f : 0.0f;
        const bool clockRuns = e.running;
        const float morphTarget = m.morphTarget;

        double timeInStrike = e.strikeTime;
        float flash = e.strikeFlash, frozen = e.freeze, chop = e.chopGain;
        float morphNow = e.engineMorph;
        numEvents = 0;
        knifeHeardEnd = 0;
        glassHeardEnd = 0;

        int j = 0;
        for (; j < length; ++j)
        {
            const int i = passStart + j;

            double beat = start + i * bps;
            if (restartBeats > 0.0)
            {
                beat = std::fmod (beat, restartBeats);
                if (beat < 0.0)
                    beat += restartBeats;
            }
            double pair = wholePairs (beat, pairBeats);
            if (! (std::abs (pair) < kMaxPairs))
            {
                beat = 0.0;
                pair = 0.0;
            }
            const double into = beat - pair * pairBeats;
            const bool secondHalf = into >= first;

            if (! freno)
            {
                const std::int64_t number = 2 * static_cast<std::int64_t> (pair) + (secondHalf ? 1 : 0);
                if (number != e.stepCounter)
                {
                    if (numEvents == kMaxEvents)
                        break; // the next pass begins with this step

                    if (chunk.pedal)
                        e.skipped = stepDice (number, dice::chance) >= chunk.chance;
                    else
                        e.skipped = false;

                    if (! e.skipped)
                    {
                        moveLanes (e, number, chunk.shift, chunk.direction, chunk.lengths);
                        e.jitterOctaves = chunk.pedal ? 2.0f * chunk.jitter * (2.0f * stepDice (number, dice::jitter) - 1.0f) : 0.0f;
                    }
                    e.ringIndex = (e.ringIndex + 1) % 32;
                    e.laneRing[static_cast<size_t> (e.ringIndex)] = e.steps;
                    e.stepCounter = number;
                    e.strikeIndex = -1;
                    e.computeTargets (values, 0, e.steps);
                    e.computeTargets (values, 1, fineEntry (e, chunk.lag));
                    strikeCount = wholeValue (values, kLaneBase[3] + e.steps[3]);

                    auto& ev = s.events[numEvents++];
                    ev.sample = j;
                    std::memcpy (ev.knife, e.knifeTarget.data(), sizeof ev.knife);
                    std::memcpy (ev.glass, e.glassTarget.data(), sizeof ev.glass);
                }
            }

            // Strikes: count of them at phases 0, 1/count, ...
            {
                int k = 0;
                if (strikeCount > 1)
                {
                    const float phase = static_cast<float> (secondHalf ? (into - first) / second : into / first);
                    k = static_cast<int> (std::clamp (static_cast<float> (strikeCount) * phase, 0.0f, static_cast<float> (strikeCount - 1)));
                }
                if (k != e.strikeIndex)
                {
                    e.strikeIndex = k;
                    if (! freno && ! e.skipped)
                    {
                        const double stepLen = secondHalf ? second : first;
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
            if (! m.strikeOn || ! clockRuns)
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

            // Engine crossfade. Each engine is heard over a prefix of the
            // pass: the crossfade only moves toward its target.
            float morph = morphNow + (morphTarget - morphNow) * bc.morphCoef;
            if (std::abs (morph - morphTarget) < 0.0001f)
                morph = morphTarget;
            morphNow = morph;
            s.morph[j] = morph;
            if (morph < 1.0f)
                knifeHeardEnd = j + 1;
            if (morph > 0.0f)
                glassHeardEnd = j + 1;
        }

        e.strikeTime = timeInStrike;
        e.strikeFlash = flash;
        e.freeze = frozen;
        e.chopGain = chop;
        e.engineMorph = morphNow;
        return j;
    }

    //--------------------------------------------------------------------------
    /** Input, FOLLOW's envelope and offset, MATCH's input power and the KEEP split. */
    ZELVO_INLINE static void inputPass (Engine& e, Chunk& chunk, Scratch& s, const float* io0, const float* io1, bool stereo,
                                        int passStart, int length) noexcept
    {
        const auto& m = chunk.mods;
        float env = e.followEnv, power = e.inPower, inMax = chunk.inMax;
        for (int j = 0; j < length; ++j)
        {
            const float x0 = io0[passStart + j];
            const float x1 = stereo ? io1[passStart + j] : x0;
            s.in[0][j] = x0;
            s.in[1][j] = x1;

            const float level = std::max (std::abs (x0), std::abs (x1));
            env += (level - env) * (level > env ? m.attackCoef : m.releaseCoef);
            inMax = std::max (inMax, level);
            s.env[j] = env;
            power += (0.5f * (x0 * x0 + x1 * x1) - power) * m.powerCoef;
        }
        e.followEnv = env;
        e.inPower = power;
        chunk.inMax = inMax;
        pad (s.env, length);

        // FOLLOW's offset, min (3 env, 1)^0.6 times the amount, eight at a time.
        if (m.followOn)
        {
            const V8 amount = simd::splat<V8> (m.followAmount);
            for (int j = 0; j < length; j += 8)
            {
                const V8 x = simd::vmin (3.0f * simd::load<V8> (s.env + j), simd::splat<V8> (1.0f));
                const auto positive = x > 0.0f;
                const V8 p = simd::pow (positive ? x : simd::splat<V8> (1.0f), simd::splat<V8> (0.6f));
                simd::store (s.follow + j, (positive ? p : V8 {}) * amount);
            }
        }
        else
        {
            for (int j = 0; j < length; j += 8)
                simd::store (s.follow + j, V8 {});
        }

        // The low-pass and high-pass first stages filter the same input with
        // the same coefficients, so their states are always equal: run one and
        // copy it to the other.
        using dsp::Pair;
        const auto& kl = e.keepFilters[0];
        const auto& kr = e.keepFilters[1];
        Pair s0 = dsp::pairOf (kl[0], kr[0]), s1 = dsp::pairOf (kl[1], kr[1]);
        Pair l0 = dsp::pairOf (kl[2], kr[2]), l1 = dsp::pairOf (kl[3], kr[3]);
        Pair h0 = dsp::pairOf (kl[6], kr[6]), h1 = dsp::pairOf (kl[7], kr[7]);
        for (int j = 0; j < length; ++j)
        {
            Pair low1, high1, low2, high2, unused;
            dsp::svf (m.keep, dsp::pairOf (s.in[0][j], s.in[1][j]), s0, s1, low1, high1);
            dsp::svf (m.keep, low1, l0, l1, low2, unused);
            dsp::svf (m.keep, high1, h0, h1, unused, high2);
            s.low[0][j] = low2[0];
            s.low[1][j] = low2[1];
            s.high[0][j] = high2[0];
            s.high[1][j] = high2[1];
        }
        for (size_t ch = 0; ch < static_cast<size_t> (chunk.channels); ++ch)
            e.keepFilters[ch] = { s0[ch], s1[ch], l0[ch], l1[ch], s0[ch], s1[ch], h0[ch], h1[ch] };
        pad (s.high[0], length);
        pad (s.high[1], length);
    }

    //--------------------------------------------------------------------------
    /** The kick envelope and the edge offsets of both engines, eight at a time. */
    ZELVO_INLINE static void offsetsPass (Engine& e, const Chunk& chunk, Scratch& s, int length) noexcept
    {
        const auto& m = chunk.mods;
        pad (s.kickArg, length);
        const V8 kick3 = simd::splat<V8> (3.0f * m.kick);
        const V8 kickHalf = simd::splat<V8> (0.5f * std::abs (m.kick));
        const V8 kick4 = simd::splat<V8> (4.0f * m.kick);
        for (int j = 0; j < length; j += 8)
        {
            const V8 env = simd::exp2 (simd::load<V8> (s.kickArg + j));
            const auto kicked = env > 0.0f;
            const V8 follow = simd::load<V8> (s.follow + j);
            const V8 kickOct = kicked ? kick3 * env : V8 {};
            const V8 kickB = kicked ? kickHalf * env : V8 {};
            simd::store (s.knifeOct + j, 4.0f * follow + kickOct);
            simd::store (s.kickB + j, kickB);
            simd::store (s.glassOct + j, 5.0f * follow + (kicked ? kick4 * env : V8 {}));
            if (j + 8 >= length)
            {
                const int last = length - 1 - j;
                e.kickOctaves = kickOct[last];
                e.kickBite = kickB[last];
            }
        }
    }

    //--------------------------------------------------------------------------
    /** Glides an engine's smoothed records over its heard samples [0, heard),
        taking up the targets of the steps that begin in the pass. Shared plain
        code too: the vowel weight's thresholds switch filters on and off. */
    template <typename Params, int Fields>
    __attribute__ ((noinline)) static void glidePass (std::array<Params, 2>& now, const float (&startTargets)[2][Fields], const Scratch& s,
                                        int numEvents, float (StepEvent::*eventTargets)[2][Fields], const Engine::BladeConstants& bc,
                                        int blades, int heard, Track (&tracks)[2]) noexcept
    {
        float n[2][Fields], t[2][Fields];
        const bool events = numEvents > 0 && s.events[0].sample < heard;
        bool anyVaries = false;
        for (int b = 0; b < blades; ++b)
        {
            std::memcpy (n[b], &now[static_cast<size_t> (b)], sizeof (Params));
            std::memcpy (t[b], startTargets[b], sizeof (Params));
            auto& tr = tracks[b];
            const bool edgeSettled = n[b][0] == t[b][0] && n[b][1] == t[b][1];
            bool shapesSettled = true;
            for (int f = 2; f < Fields; ++f)
                shapesSettled = shapesSettled && n[b][f] == t[b][f];
            tr.edgeVaries = ! edgeSettled || events;
            tr.shapesVary = ! shapesSettled || events;
            std::memcpy (tr.fixed, n[b], sizeof (Params));
            anyVaries = anyVaries || tr.edgeVaries || tr.shapesVary;
        }
        if (! anyVaries)
            return;

        const float glide = bc.glideCoef, shape = bc.shapeCoef;
        int ev = 0;
        for (int j = 0; j < heard; ++j)
        {
            if (ev < numEvents && s.events[ev].sample == j)
            {
                for (int b = 0; b < blades; ++b)
                    std::memcpy (t[b], (s.events[ev].*eventTargets)[b], sizeof (Params));
                ++ev;
            }
            for (int b = 0; b < blades; ++b)
            {
                auto& tr = tracks[b];
                if (tr.edgeVaries)
                {
                    for (int f = 0; f < 2; ++f)
                    {
                        n[b][f] = n[b][f] + (t[b][f] - n[b][f]) * glide;
                        tr.field[f][j] = n[b][f];
                    }
                }
                if (tr.shapesVary)
                {
                    // A settled field glides onto itself, so every field glides.
                    for (int f = 2; f < Fields; ++f)
                    {
                        n[b][f] = n[b][f] + (t[b][f] - n[b][f]) * shape;
                        tr.field[f][j] = n[b][f];
                    }
                }
            }
        }
        for (int b = 0; b < blades; ++b)
        {
            std::memcpy (&now[static_cast<size_t> (b)], n[b], sizeof (Params));
            auto& tr = tracks[b];
            for (int f = 0; f < Fields; ++f)
                if (f < 2 ? tr.edgeVaries : tr.shapesVary)
                    pad (tr.field[f], heard);
        }
    }

    /** A track's field, eight samples from j. */
    ZELVO_INLINE static V8 fieldAt (const Track& tr, int f, int j) noexcept
    {
        const bool varies = f < 2 ? tr.edgeVaries : tr.shapesVary;
        return varies ? simd::load<V8> (tr.field[f] + j) : simd::splat<V8> (tr.fixed[f]);
    }

    /** Coefficients of the three formants, eight samples from j. */
    template <typename Series>
    ZELVO_INLINE static void formantsAt (const Track& tr, int freq0, V8 octaves, const Engine::BladeConstants& bc, Series& out, int j) noexcept
    {
        const V8 nyquist = simd::splat<V8> (bc.nyquistLimit);
        for (int i = 0; i < 3; ++i)
        {
            const V8 arg = fieldAt (tr, freq0 + i, j) + 0.3f * octaves;
            const V8 q = fieldAt (tr, freq0 + 6 + i, j);
            const V8 f = simd::exp2 (arg);
            const V8 hz = f < 40.0f ? simd::splat<V8> (40.0f) : simd::vmin (f, nyquist);
            const V8 g = simd::tanHalfPi (bc.piOverRate * hz);
            const V8 damping = q > 0.5f ? 1.0f / q : simd::splat<V8> (2.0f);
            simd::store (out.fg[i] + j, g);
            simd::store (out.fh[i] + j, 1.0f / (1.0f + g * (g + damping)));
            simd::store (out.fkg[i] + j, damping * fieldAt (tr, freq0 + 3 + i, j));
        }
    }

    /** KNIFE coefficients of one blade over [0, heard). */
    ZELVO_INLINE static void knifeSeries (const Track& tr, const Scratch& s, const Engine::BladeConstants& bc, KnifeSeries& out,
                                          int heard) noexcept
    {
        const float k = bc.stone == 1 ? bc.sharpDamping * 0.7f : bc.sharpDamping;
        const V8 nyquist = simd::splat<V8> (bc.nyquistLimit);
        const float peakScale = bc.stone == 0 ? 18.0f : 9.0f;
        const bool whistle = bc.stone == 2;
        bool anyFormants = false;

        for (int j = 0; j < heard; j += 8)
        {
            const V8 octaves = simd::load<V8> (s.knifeOct + j);
            const V8 f = simd::exp2 (fieldAt (tr, 0, j) + octaves);
            const V8 cut = f < 30.0f ? simd::splat<V8> (30.0f) : simd::vmin (f, nyquist);
            const V8 g = simd::tanHalfPi (bc.piOverRate * cut);
            simd::store (out.cut + j, cut);
            simd::store (out.g + j, g);
            simd::store (out.h + j, 1.0f / (1.0f + g * (g + k)));

            const V8 bite = simd::vclamp (fieldAt (tr, 1, j) + simd::load<V8> (s.kickB + j), V8 {}, simd::splat<V8> (1.0f));
            const V8 peak = simd::exp2 (peakScale * bite * dsp::kDbToLog2);
            const V8 root = sqrt8 (peak);
            const V8 level = whistle ? bite * bite : V8 {};
            const V8 wK = 0.5f * (1.0f - bite) * (1.0f - bite) + 0.004f;
            simd::store (out.whistleH + j, 1.0f / (1.0f + g * (g + wK)));
            simd::store (out.wl + j, 0.5f * level);

            const V8 vowel = fieldAt (tr, 2, j);
            const V8 hone = fieldAt (tr, 3, j), point = fieldAt (tr, 4, j), blade = fieldAt (tr, 5, j);
            const V8 strop = fieldAt (tr, 6, j), nick = fieldAt (tr, 7, j);
            V8 lowMix {}, bandMix {}, highMix {};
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

            const V8 makeup = 1.6f * (peak - 1.0f) + 0.6f;
            simd::store (out.vm + j, vowel * makeup);
            const auto on = vowel > 0.001f;
            simd::store (out.fon + j, (V8) on);
            if (simd::any (on))
            {
                anyFormants = true;
                formantsAt (tr, 8, octaves, bc, out, j);
            }
        }
        out.anyFormants = anyFormants;
    }

    /** GLASS coefficients of one blade over [0, heard). */
    ZELVO_INLINE static void glassSeries (const Track& tr, const Scratch& s, const Engine::BladeConstants& bc, GlassSeries& out,
                                          int heard) noexcept
    {
        const V8 nyquist = simd::splat<V8> (bc.nyquistLimit);
        const bool scream = bc.stone == 2;
        bool anyFilter = false, anyFormants = false;

        for (int j = 0; j < heard; j += 8)
        {
            const V8 octaves = simd::load<V8> (s.glassOct + j);
            const V8 f = simd::exp2 (fieldAt (tr, 0, j) + octaves);
            const V8 cut = f < 16.0f ? simd::splat<V8> (16.0f) : simd::vmin (f, nyquist);
            const V8 g = simd::tanHalfPi (bc.piOverRate * cut);
            simd::store (out.cut + j, cut);
            simd::store (out.g + j, g);

            const V8 bite = fieldAt (tr, 1, j);
            const V8 biteGain = 1.0f + bite;
            const V8 firstK = scream ? 1.2f - 0.5f * bite : simd::splat<V8> (1.414f);
            const V8 k = scream ? 2.0f - 2.08f * bite : 2.0f - 1.96f * bite;
            const V8 drive = 1.0f + 3.0f * bite;
            simd::store (out.k + j, k);
            simd::store (out.firstK + j, firstK);
            simd::store (out.drive + j, drive);
            simd::store (out.invDrive + j, 1.0f / drive);
            simd::store (out.h + j, 1.0f / (1.0f + g * (g + k)));
            simd::store (out.firstH + j, 1.0f / (1.0f + g * (g + firstK)));

            const V8 low = fieldAt (tr, 2, j), band = fieldAt (tr, 3, j), high = fieldAt (tr, 4, j);
            const V8 vowel = fieldAt (tr, 5, j);
            simd::store (out.lw + j, low);
            simd::store (out.hw + j, high);
            simd::store (out.bw1 + j, simd::vmax (firstK, simd::splat<V8> (0.05f)) * band);
            simd::store (out.bw2 + j, simd::vmax (k, simd::splat<V8> (0.05f)) * biteGain * band);
            simd::store (out.dry + j, 1.0f - vowel);
            simd::store (out.wet2 + j, 2.0f * vowel);
            const auto filterOn = vowel < 0.999f;
            const auto on = vowel > 0.001f;
            simd::store (out.on + j, (V8) filterOn);
            simd::store (out.fon + j, (V8) on);
            anyFilter = anyFilter || simd::any (filterOn);
            if (simd::any (on))
            {
                anyFormants = true;
                formantsAt (tr, 6, octaves, bc, out, j);
            }
        }
        out.anyFilter = anyFilter;
        out.anyFormants = anyFormants;
    }

    //--------------------------------------------------------------------------
    /** The display record of a KNIFE blade as its maker left it at sample last. */
    ZELVO_INLINE static void knifeRecord (const Track& tr, const Scratch& s, const Engine::BladeConstants& bc, const KnifeSeries& ks,
                                          Engine::Coef& out, float& cut, int heard) noexcept
    {
        const int last = heard - 1;
        auto field = [&tr] (int f, int j) { return (f < 2 ? tr.edgeVaries : tr.shapesVary) ? tr.field[f][j] : tr.fixed[f]; };
        out.k = bc.stone == 1 ? bc.sharpDamping * 0.7f : bc.sharpDamping;
        out.stages = bc.stone == 1 ? 2 : 1;
        out.whistle = bc.stone == 2;
        out.g = ks.g[last];
        out.h = ks.h[last];
        cut = ks.cut[last];
        out.lowMix = ks.lowMix[last];
        out.bandMix = ks.bandMix[last];
        out.highMix = ks.highMix[last];
        const float vowel = field (2, last);
        const float bite = std::clamp (field (1, last) + s.kickB[last], 0.0f, 1.0f);
        const float peak = fast::exp2 ((bc.stone == 0 ? 18.0f : 9.0f) * bite * dsp::kDbToLog2);
        out.vowel = vowel;
        out.formantMakeup = 1.6f * (peak - 1.0f) + 0.6f;
        out.whistleLevel = bc.stone == 2 ? bite * bite : 0.0f;
        out.formantsOn = vowel > 0.001f;

        // The formant fields keep the values of the last sample whose bank was on.
        for (int j = last; j >= 0; --j)
        {
            if (ks.fon[j] == 0.0f)
                continue;
            for (size_t i = 0; i < 3; ++i)
            {
                const float q = field (14 + static_cast<int> (i), j);
                out.formantG[i] = ks.fg[i][j];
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
        auto field = [&tr] (int f, int j) { return (f < 2 ? tr.edgeVaries : tr.shapesVary) ? tr.field[f][j] : tr.fixed[f]; };
        const bool scream = bc.stone == 2;
        out.scream = scream;
        out.stages = bc.stone == 0 ? 1 : 2;
        out.g = gs.g[last];
        out.h = gs.h[last];
        out.firstH = gs.firstH[last];
        cut = gs.cut[last];
        const float bite = field (1, last);
        out.biteGain = 1.0f + bite;
        out.firstK = gs.firstK[last];
        out.k = gs.k[last];
        out.clip = scream ? 2.5f : 4.0f;
        out.invClip = scream ? 0.4f : 0.25f;
        out.drive = gs.drive[last];
        out.invDrive = gs.invDrive[last];
        out.low = field (2, last);
        out.band = field (3, last);
        out.high = field (4, last);
        out.vowel = field (5, last);
        out.filterOn = out.vowel < 0.999f;
        out.formantsOn = out.vowel > 0.001f;

        for (int j = last; j >= 0; --j)
        {
            if (gs.fon[j] == 0.0f)
                continue;
            for (size_t i = 0; i < 3; ++i)
            {
                const float q = field (12 + static_cast<int> (i), j);
                out.formantG[i] = gs.fg[i][j];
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

    /** One engine's blades over [0, heard) inside the FINE STONE routing;
        Tick (pack, coefs, input, j) runs one sample of one pack. */
    template <typename Series, typename Tick>
    ZELVO_INLINE static void routePass (std::array<Engine::Blade, 4>& blades, const Series (&series)[2], const Scratch& s,
                                        const float (&input)[2][kPad], float (&out)[2][kPad], const dsp::ModuleConstants& m,
                                        bool stereo, int heard, Tick tick) noexcept
    {
        const Routing r = routingFor (m, stereo);
        Pack p[2];
        loadPack (p[0], blades, r.map[0]);
        if (r.packs == 2)
            loadPack (p[1], blades, r.map[1]);
        (void) s;

        if (! m.fineOn)
        {
            const Coefs<Series> cf { &series[0], nullptr };
            for (int j = 0; j < heard; ++j)
            {
                const V4 y = tick (p[0], cf, V4 { input[0][j], stereo ? input[1][j] : 0.0f, 0.0f, 0.0f }, j);
                out[0][j] = y[0] * m.coarseGain;
                out[1][j] = stereo ? y[1] * m.coarseGain : 0.0f;
            }
        }
        else if (m.fineRoute == 0) // SERIES
        {
            const Coefs<Series> cc { &series[0], nullptr }, cfine { &series[1], nullptr };
            for (int j = 0; j < heard; ++j)
            {
                const V4 a = tick (p[0], cc, V4 { input[0][j], stereo ? input[1][j] : 0.0f, 0.0f, 0.0f }, j) * m.coarseGain;
                const V4 y = tick (p[1], cfine, V4 { a[0], stereo ? a[1] : 0.0f, 0.0f, 0.0f }, j);
                out[0][j] = y[0] * m.fineGain;
                out[1][j] = stereo ? y[1] * m.fineGain : 0.0f;
            }
        }
        else if (m.fineRoute == 1 || ! stereo) // PARALLEL, or STEREO on one channel
        {
            const Coefs<Series> cf { &series[0], &series[1] };
            for (int j = 0; j < heard; ++j)
            {
                const float x0 = input[0][j], x1 = stereo ? input[1][j] : 0.0f;
                const V4 y = tick (p[0], cf, V4 { x0, x1, x0, x1 }, j);
                const float a0 = y[0] * m.coarseGain, a1 = y[1] * m.coarseGain;
                const float f0 = y[2] * m.fineGain, f1 = y[3] * m.fineGain;
                if (stereo)
                {
                    out[0][j] = a0 * m.cosA + f0 * m.cosB;
                    out[1][j] = a1 * m.sinA + f1 * m.sinB;
                }
                else
                {
                    out[0][j] = (a0 + f0) * 0.7071f;
                    out[1][j] = 0.0f;
                }
            }
        }
        else // STEREO: the coarse blade edges the left, the fine blade the right
        {
            const Coefs<Series> cf { &series[0], &series[1] };
            for (int j = 0; j < heard; ++j)
            {
                const V4 y = tick (p[0], cf, V4 { input[0][j], 0.0f, 0.0f, input[1][j] }, j);
                const float l = y[0] * m.coarseGain;
                const float rr = y[3] * m.fineGain;
                out[0][j] = m.nearGain * l + m.farGain * rr;
                out[1][j] = m.nearGain * rr + m.farGain * l;
            }
        }

        storePack (p[0], blades, r.map[0]);
        if (r.packs == 2)
            storePack (p[1], blades, r.map[1]);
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
    /** One engine over a pass: glides, coefficients, SPIN and the blades. */
    ZELVO_INLINE static void knifePass (Engine& e, Chunk& chunk, Scratch& s, int numEvents, int heard, bool stereo) noexcept
    {
        const auto& m = chunk.mods;
        const auto& bc = chunk.blades;
        const int blades = m.fineOn ? 2 : 1;
        glidePass<Engine::KnifeParams, kKnifeFields> (e.knifeNow, s.startKnife, s, numEvents, &StepEvent::knife, bc, blades, heard,
                                                       s.tracks);
        for (int b = 0; b < blades; ++b)
        {
            knifeSeries (s.tracks[b], s, bc, s.knife[b], heard);
            knifeRecord (s.tracks[b], s, bc, s.knife[b], chunk.knife[b], chunk.knifeCut[b], heard);
        }

        // SPIN, eight at a time.
        const bool spun = m.spinEff > 0.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            if (! spun)
            {
                std::memcpy (s.spun[ch], s.high[ch], sizeof (float) * static_cast<size_t> (roundUp8 (heard)));
                continue;
            }
            const float biasLevel = fast::tanh (m.knifeBias);
            for (int j = 0; j < heard; j += 8)
            {
                const V8 x = simd::load<V8> (s.high[ch] + j);
                simd::store (s.spun[ch] + j, (simd::tanh (m.knifeDrive * x + m.knifeBias) - biasLevel) * m.knifeNorm);
            }
        }

        const V4 k = simd::splat<V4> (bc.stone == 1 ? bc.sharpDamping * 0.7f : bc.sharpDamping);
        const int stone = bc.stone;
        const bool formants = s.knife[0].anyFormants || (blades == 2 && s.knife[1].anyFormants);
        auto tick = [k, stone, formants] (Pack& p, const Coefs<KnifeSeries>& cf, V4 x, int j) __attribute__ ((always_inline)) {
            return knifeTick (p, cf, k, stone, formants, x, j);
        };
        routePass (e.knifeBlades, s.knife, s, s.spun, s.knifeOut, m, stereo, heard, tick);
    }

    ZELVO_INLINE static void glassPass (Engine& e, Chunk& chunk, Scratch& s, int numEvents, int heard, bool stereo) noexcept
    {
        const auto& m = chunk.mods;
        const auto& bc = chunk.blades;
        const int blades = m.fineOn ? 2 : 1;
        glidePass<Engine::GlassParams, kGlassFields> (e.glassNow, s.startGlass, s, numEvents, &StepEvent::glass, bc, blades, heard,
                                                       s.tracks);
        for (int b = 0; b < blades; ++b)
        {
            glassSeries (s.tracks[b], s, bc, s.glass[b], heard);
            glassRecord (s.tracks[b], bc, s.glass[b], chunk.glass[b], chunk.glassCut[b], heard);
        }

        const bool spun = m.spinEff > 0.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            if (! spun)
            {
                std::memcpy (s.spun[ch], s.high[ch], sizeof (float) * static_cast<size_t> (roundUp8 (heard)));
                continue;
            }
            for (int j = 0; j < heard; j += 8)
            {
                const V8 x = simd::load<V8> (s.high[ch] + j);
                simd::store (s.spun[ch] + j, simd::tanh (m.glassDrive * x) * m.glassNorm);
            }
        }

        const int stone = bc.stone;
        const V4 clip = simd::splat<V4> (stone == 2 ? 2.5f : 4.0f), invClip = simd::splat<V4> (stone == 2 ? 0.4f : 0.25f);
        const bool filter = s.glass[0].anyFilter || (blades == 2 && s.glass[1].anyFilter);
        const bool formants = s.glass[0].anyFormants || (blades == 2 && s.glass[1].anyFormants);
        auto tick = [stone, clip, invClip, filter, formants] (Pack& p, const Coefs<GlassSeries>& cf, V4 x, int j) __attribute__ ((always_inline)) {
            return glassTick (p, cf, stone, clip, invClip, filter, formants, x, j);
        };
        routePass (e.glassBlades, s.glass, s, s.spun, s.glassOut, m, stereo, heard, tick);
    }

    //--------------------------------------------------------------------------
    /** SPARKS, CRUSH, PRESS, KEEP back, MATCH, the DC blocker, the cuts,
        WIDTH, the mix, OUT and the soft clip; the output written to io. */
    ZELVO_INLINE static void outputPass (Engine& e, Chunk& chunk, Scratch& s, Carry& carry, float* io0, float* io1, bool stereo,
                                         int passStart, int length) noexcept
    {
        const auto& m = chunk.mods;
        const int c = chunk.channels;
        float (&blade)[2][kPad] = s.knifeOut; // the crossfaded blades, in place

        // SPARKS, CRUSH and PRESS's envelopes.
        {
            float press0 = e.pressEnv[0], press1 = e.pressEnv[1], preMax = chunk.preMax;
            for (int j = 0; j < length; ++j)
            {
                float out[2] { blade[0][j], blade[1][j] };

                if (m.sparksAmount > 0.0f)
                {
                    for (int ch = 0; ch < c; ++ch)
                    {
                        auto& sf = e.sparksFilters[static_cast<size_t> (ch)];
                        const float hp = dsp::svfHigh (carry.sparksCoef, dsp::svfHigh (carry.sparksCoef, out[ch], &sf[0]), &sf[2]);
                        const float ex = 0.6f * fast::tanh (3.0f * hp) + 0.8f * std::abs (hp);
                        const float added = m.sparksAmount * dsp::svfHigh (carry.sparksCoef, ex, &sf[4]);
                        out[ch] += added;
                        chunk.sparksPeak = std::max (chunk.sparksPeak, std::abs (added));
                    }
                }
                if (m.crushEff > 0.0f)
                {
                    e.crushCount += 1.0f;
                    const bool take = e.crushCount >= m.crushHold;
                    for (int ch = 0; ch < c; ++ch)
                    {
                        if (take)
                        {
                            out[ch] = std::round (out[ch] * m.crushLevels) / m.crushLevels;
                            e.crushHeld[static_cast<size_t> (ch)] = out[ch];
                        }
                        else
                        {
                            out[ch] = e.crushHeld[static_cast<size_t> (ch)];
                        }
                    }
                    if (take)
                        e.crushCount -= m.crushHold;
                }

                const float peak = std::max (std::abs (out[0]), std::abs (out[c - 1]));
                preMax = std::max (preMax, peak);
                press0 += (peak - press0) * (peak > press0 ? m.pressUpCoef : m.pressDownCoef);
                press1 += (peak - press1) * m.pressSlowCoef;
                s.pressFast[j] = press0;
                s.pressSlow[j] = press1;
                blade[0][j] = out[0];
                blade[1][j] = out[1];
            }
            e.pressEnv = { press0, press1 };
            chunk.preMax = preMax;
        }

        // PRESS's target, eight at a time.
        pad (s.pressFast, length);
        pad (s.pressSlow, length);
        if (m.pressOn)
        {
            const V8 exponent = simd::splat<V8> (m.pressExponent);
            for (int j = 0; j < length; j += 8)
            {
                const V8 slow = simd::load<V8> (s.pressSlow + j), fast = simd::load<V8> (s.pressFast + j);
                const auto active = slow > 0.0001f;
                const V8 ratio = (slow + 0.00001f) / (fast + 0.00001f);
                const V8 t = simd::vclamp (simd::pow (active ? ratio : simd::splat<V8> (1.0f), exponent), simd::splat<V8> (0.5f),
                                           simd::splat<V8> (2.0f));
                simd::store (s.pressTarget + j, active ? t : simd::splat<V8> (1.0f));
            }
        }

        // PRESS's gain, KEEP back and MATCH.
        {
            float press = e.pressGain, wetPow = e.wetPower, match = e.matchGain;
            const float inPow = e.inPower;
            for (int j = 0; j < length; ++j)
            {
                const float pressTarget = m.pressOn ? s.pressTarget[j] : 1.0f;
                press += (pressTarget - press) * m.pressGainCoef;

                const float left = blade[0][j] * press + s.low[0][j];
                const float right = stereo ? blade[1][j] * press + s.low[1][j] : 0.0f;
                const float rightPower = stereo ? right : left;
                wetPow += (0.5f * (left * left + rightPower * rightPower) - wetPow) * m.powerCoef;
                float matchTarget = 1.0f;
                if (m.matchOn && inPow > 1.0e-8f && wetPow > 1.0e-8f)
                    matchTarget = std::clamp (std::sqrt (inPow / wetPow), 0.1f, 2.0f);
                match += (matchTarget - match) * m.matchCoef;

                blade[0][j] = left;
                blade[1][j] = right;
                s.level[j] = match * s.chop[j];
            }
            e.pressGain = press;
            e.wetPower = wetPow;
            e.matchGain = match;
        }

        // The DC blocker, the cuts, WIDTH, the mix, OUT and the soft clip.
        {
            using dsp::Pair;
            Pair dcInPair = dsp::pairOf (e.dcIn[0], e.dcIn[1]), dcOutPair = dsp::pairOf (e.dcOut[0], e.dcOut[1]);
            Pair low0 = dsp::pairOf (e.lowCutState[0][0], e.lowCutState[1][0]), low1 = dsp::pairOf (e.lowCutState[0][1], e.lowCutState[1][1]);
            Pair high0 = dsp::pairOf (e.highCutState[0][0], e.highCutState[1][0]), high1 = dsp::pairOf (e.highCutState[0][1], e.highCutState[1][1]);
            float dry = e.dryMix[0], mix = e.dryMix[1];
            float wetMax = chunk.wetMax, outputSum = chunk.outputSum;

            for (int j = 0; j < length; ++j)
            {
                const Pair y = dsp::pairOf (blade[0][j], blade[1][j]) * s.level[j];
                const Pair d = y - dcInPair + 0.9995f * dcOutPair;
                dcInPair = y;
                dcOutPair = d;
                Pair cut, wetPair, unused;
                dsp::svf (m.lowCut, d, low0, low1, unused, cut);
                dsp::svf (m.highCut, cut, high0, high1, wetPair, unused);

                float wet[2] { wetPair[0], wetPair[1] };
                if (stereo)
                {
                    const float mid = (wet[0] + wet[1]) * 0.5f;
                    const float side = (wet[0] - wet[1]) * 0.5f * m.width;
                    wet[0] = mid + side;
                    wet[1] = mid - side;
                }

                dry += (m.dryTarget - dry) * m.dryMixCoef;
                mix += (m.mixTarget - mix) * m.dryMixCoef;
                for (int ch = 0; ch < c; ++ch)
                {
                    float out = (dry * s.in[ch][j] + mix * wet[ch]) * m.outGain;
                    outputSum += out; // before the clip, which would turn an infinity into 2
                    if (std::abs (out) > 1.0f)
                        out = std::copysign (1.0f + fast::tanh (std::abs (out) - 1.0f), out);
                    (ch == 0 ? io0 : io1)[passStart + j] = out;
                    wetMax = std::max (wetMax, std::abs (wet[ch]));
                }
            }

            for (size_t ch = 0; ch < static_cast<size_t> (c); ++ch)
            {
                e.dcIn[ch] = dcInPair[ch];
                e.dcOut[ch] = dcOutPair[ch];
                e.lowCutState[ch] = { low0[ch], low1[ch] };
                e.highCutState[ch] = { high0[ch], high1[ch] };
            }
            e.dryMix = { dry, mix };
            chunk.wetMax = wetMax;
            chunk.outputSum = outputSum;
        }
    }

    //--------------------------------------------------------------------------
    ZELVO_INLINE static void run (Engine& e, const ValueArray& values, juce::AudioBuffer<float>& io, Chunk& chunk) noexcept
    {
        const int n = chunk.samples;
        const bool stereo = chunk.channels > 1;
        const auto& m = chunk.mods;

        float* const io0 = io.getWritePointer (0);
        float* const io1 = stereo ? io.getWritePointer (1) : io0;

        Scratch s;
        Carry carry;
        carry.knifeHeard = e.engineMorph < 1.0f;
        carry.glassHeard = e.engineMorph > 0.0f;
        carry.strikeCount = wholeValue (values, kLaneBase[3] + e.steps[3]);

        for (int passStart = 0; passStart < n;)
        {
            std::memcpy (s.startKnife, e.knifeTarget.data(), sizeof s.startKnife);
            std::memcpy (s.startGlass, e.glassTarget.data(), sizeof s.startGlass);
            int numEvents = 0, knifeEnd = 0, glassEnd = 0;
            const int length = clockPass (e, values, chunk, s, passStart, std::min (kPass, n - passStart), numEvents, carry.strikeCount,
                                          knifeEnd, glassEnd);
            carry.knifeHeard = knifeEnd == length;
            carry.glassHeard = glassEnd == length;

            inputPass (e, chunk, s, io0, io1, stereo, passStart, length);
            offsetsPass (e, chunk, s, length);

            if (knifeEnd > 0)
            {
                knifePass (e, chunk, s, numEvents, knifeEnd, stereo);
                if (carry.firstPass)
                    carry.knifeCut0 = s.knife[0].cut[0];
            }
            if (glassEnd > 0)
            {
                glassPass (e, chunk, s, numEvents, glassEnd, stereo);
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

            // The engine crossfade.
            for (int j = 0; j < length; ++j)
            {
                const bool knifeHeard = j < knifeEnd, glassHeard = j < glassEnd;
                const float morph = s.morph[j];
                for (int ch = 0; ch < 2; ++ch)
                {
                    const float knifeOut = knifeHeard ? s.knifeOut[ch][j] : 0.0f;
                    const float glassOut = glassHeard ? s.glassOut[ch][j] : 0.0f;
                    if (! glassHeard)
                        s.knifeOut[ch][j] = knifeOut;
                    else if (! knifeHeard)
                        s.knifeOut[ch][j] = glassOut;
                    else
                        s.knifeOut[ch][j] = knifeOut * (1.0f - morph) + glassOut * morph;
                }
            }

            outputPass (e, chunk, s, carry, io0, io1, stereo, passStart, length);
            passStart += length;
        }

        // An engine that is not heard sits at its targets with clean states.
        if (! carry.knifeHeard)
        {
            e.knifeNow = e.knifeTarget;
            e.knifeBlades = {};
        }
        if (! carry.glassHeard)
        {
            e.glassNow = e.glassTarget;
            e.glassBlades = {};
        }
    }

    static void runPlain (Engine& e, const ValueArray& values, juce::AudioBuffer<float>& io, Chunk& chunk) noexcept
    {
        run (e, values, io, chunk);
    }

   #if defined(__x86_64__) || defined(__i386__)
    __attribute__ ((target ("avx2,fma"))) static void runAvx2 (Engine& e, const ValueArray& values, juce::AudioBuffer<float>& io,
                                                                Chunk& chunk) noexcept
    {
        run (e, values, io, chunk);
    }
   #endif
};

//==============================================================================
void Engine::runChunk (const ValueArray& values, juce::AudioBuffer<float>& io, Chunk& chunk, Path path) noexcept
{
   #if defined(__x86_64__) || defined(__i386__)
    if (path != Path::generic && hasAvx2Path())
    {
        EngineKernel::runAvx2 (*this, values, io, chunk);
        return;
    }
   #endif
    (void) path;
    EngineKernel::runPlain (*this, values, io, chunk);
}

} // namespace zelvo::mordavel
