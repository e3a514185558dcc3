#pragma once

// Stage 4 of a pass: the output stage. In order: PRESS's target across the
// pass (pressTargets); PRESS's gain on the blades' output with KEEP's low
// band added back, and MATCH's wet power (pressAndPower); MATCH's target
// (matchTargets); MATCH's gain and the chop, the DC blocker and the low and
// high cuts (BackStage), and their settling after silence (settleBack);
// WIDTH, the mix, OUT and the soft clip, written to the output (outputLoop).

#include "KernelFilters.h"

namespace zelvo::mordavel::kernel
{
struct OutputStage : FilterStage
{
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

    /** PRESS's targets over the pass, or null for a target of one all
        through: PRESS off, or a resting pass (falling: both envelopes only
        fall) whose slow envelope starts below the threshold. */
    template <typename VT>
    ZELVO_INLINE static const float* pressTargets (const Chunk& chunk, Scratch& s, int length, bool falling, float slowStart) noexcept
    {
        const auto& m = chunk.mods;
        if (! m.pressOn || (falling && ! (slowStart > 0.0001f)))
            return nullptr;
        // Falling, each sample's ratio of the envelopes is at least the slow
        // one's last over the fast one's first: with that ratio's exponent a
        // clear margin past 1 (far beyond the fast power's error), every
        // target is clamped at 2.
        const float slowLast = s.pressSlow[length - 1];
        if (falling && slowLast > 0.0001f && m.pressDownCoef > 0.0f && m.pressDownCoef < 1.0f && m.pressSlowCoef > 0.0f
            && m.pressSlowCoef < 1.0f && m.pressExponent * fast::log2 ((slowLast + 0.00001f) / (s.pressFast[0] + 0.00001f)) >= 1.001f)
        {
            std::fill_n (s.pressTarget, length, 2.0f);
            return s.pressTarget;
        }
       #if defined(__x86_64__) || defined(__i386__)
        if constexpr (simd::width<VT> == 8)
            pressTargetsAvx2 (chunk, s, length);
        else
       #endif
            pressTargetsPlain (chunk, s, length);
        return s.pressTarget;
    }

    /** PRESS's gain (toward targets, or one where null) on the blades'
        output, the KEEP split's low band added back, and MATCH's wet power
        sample by sample into s.pressFast. */
    ZELVO_INLINE static void pressAndPower (Engine& e, const dsp::ModuleConstants& m, Scratch& s, const float* targets, bool stereo,
                                            int length) noexcept
    {
        float press = e.pressGain, wetPow = e.wetPower;
        // Smoothers that rest where a step leaves them are skipped.
        const bool pressMoves = targets != nullptr || press + (1.0f - press) * m.pressGainCoef != press;
        for (int j = 0; j < length; ++j)
        {
            if (pressMoves)
                press += ((targets != nullptr ? targets[j] : 1.0f) - press) * m.pressGainCoef;
            const float left = s.knifeOut[0][j] * press + s.low[0][j];
            const float right = stereo ? s.knifeOut[1][j] * press + s.low[1][j] : 0.0f;
            const float rightPower = stereo ? right : left;
            wetPow += (0.5f * (left * left + rightPower * rightPower) - wetPow) * m.powerCoef;
            s.knifeOut[0][j] = left;
            s.knifeOut[1][j] = right;
            s.pressFast[j] = wetPow;
        }
        e.pressGain = press;
        e.wetPower = wetPow;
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
        pad (s.pressFast, length);
        const VT in = simd::splat<VT> (inPow);
        for (int j = 0; j < length; j += simd::width<VT>)
        {
            const VT wet = simd::load<VT> (s.pressFast + j);
            const auto active = wet > 1.0e-8f;
            const VT t = simd::vclamp (simd::sqrt (in / (active ? wet : simd::splat<VT> (1.0f))), simd::splat<VT> (0.1f),
                                       simd::splat<VT> (2.0f));
            simd::store (s.pressTarget + j, active ? t : simd::splat<VT> (1.0f));
        }
        return true;
    }

    /** The output stage's filters after MATCH, both channels side by side:
        the DC blocker and the low and high cuts. */
    struct BackStage
    {
        dsp::Pair dcIn, dcOut, lc0, lc1, hc0, hc1;

        ZELVO_INLINE explicit BackStage (const Engine& e) noexcept
        {
            using dsp::pairOf;
            dcIn = pairOf (e.dcIn[0], e.dcIn[1]);
            dcOut = pairOf (e.dcOut[0], e.dcOut[1]);
            lc0 = pairOf (e.lowCutState[0][0], e.lowCutState[1][0]);
            lc1 = pairOf (e.lowCutState[0][1], e.lowCutState[1][1]);
            hc0 = pairOf (e.highCutState[0][0], e.highCutState[1][0]);
            hc1 = pairOf (e.highCutState[0][1], e.highCutState[1][1]);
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
            for (size_t ch = 0; ch < static_cast<size_t> (channels); ++ch)
            {
                e.dcIn[ch] = dcIn[ch];
                e.dcOut[ch] = dcOut[ch];
                e.lowCutState[ch] = { lc0[ch], lc1[ch] };
                e.highCutState[ch] = { hc0[ch], hc1[ch] };
            }
        }
    };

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

    /** The output stage's states: what they still hold passes the last
        filters and OUT (at most +12 dB) only, so -140 dBFS leaves a tail
        below -128 dBFS. */
    static constexpr float kBackSettled = 1.0e-7f;

    /** After a silent chunk: the output stage's states, once all have died
        away below hearing, set to zero. */
    static void settleBack (Engine& e, const Chunk& chunk) noexcept
    {
        bool back = true;
        visitBack (e, chunk, [&back] (float v) { back = back && std::abs (v) <= kBackSettled; });
        if (back)
            visitBack (e, chunk, [] (float& v) { v = 0.0f; });
    }

    /** True when every gain of the output stage is a number: resting with
        its filters at zero, zeros in then give zeros out. */
    ZELVO_INLINE static bool gainsFinite (const Engine& e, const dsp::ModuleConstants& m) noexcept
    {
        return std::isfinite (e.pressGain) && std::isfinite (e.matchGain) && std::isfinite (e.dryMix[0]) && std::isfinite (e.dryMix[1])
            && std::isfinite (m.outGain) && std::isfinite (m.width);
    }

    template <typename VT>
    ZELVO_INLINE static void outputLoop (Engine& e, Chunk& chunk, Scratch& s, const float* pressTargets, float* io0, float* io1,
                                         bool stereo, int passStart, int length, bool filters, bool wetZero) noexcept
    {
        using dsp::Pair;
        const auto& m = chunk.mods;
        const int c = chunk.channels;

        // Resting with the output stage's filters at zero, the wet path holds
        // zeros (unless a gain is not a number): the wet power falls (sample
        // by sample only for MATCH's targets), and the gains take only the
        // steps that move them. With the mix and OUT numbers too, zeros come
        // out and no sample of the wet path is read.
        const bool quiet = ! filters && std::isfinite (e.pressGain) && std::isfinite (e.matchGain);
        const float width = m.width, dryTarget = m.dryTarget, mixTarget = m.mixTarget, mixCoef = m.dryMixCoef, outGain = m.outGain;
        const bool zerosOut = ! filters && gainsFinite (e, m);
        if (wetZero && ! zerosOut)
            for (auto* x : { s.knifeOut[0], s.knifeOut[1], s.low[0], s.low[1] })
                std::fill_n (x, length, 0.0f); // what a resting pass without KEEP leaves
        bool matchAtTop = false;
        if (quiet)
        {
            e.pressGain = glideThrough<VT> (e.pressGain, pressTargets, 1.0f, m.pressGainCoef, length);
            // The wet power only falls here (left only shrinks) and the input's
            // stands, so MATCH's targets only grow across the pass: clamped at
            // 2 at the first sample, with the wet power above the threshold at
            // the last, they are 2 all through.
            const float* left = e.memo.fallsFor (1, m.powerCoef);
            const float wet0 = e.wetPower * left[0], wetLast = e.wetPower * left[length - 1], in = e.inPower;
            matchAtTop = m.matchOn && in > 1.0e-8f && m.powerCoef > 0.0f && m.powerCoef < 1.0f && wetLast > 1.0e-8f
                      && std::sqrt (in / wet0) >= 2.0f;
            e.wetPower = fallFrom<VT> (e.wetPower, left, m.matchOn && in > 1.0e-8f && ! matchAtTop ? s.pressFast : nullptr, length);
        }
        else
        {
            pressAndPower (e, m, s, pressTargets, stereo, length);
        }

        const bool matching = ! matchAtTop && matchTargets<VT> (e, m, s, length);

        // MATCH, the DC blocker, the cuts, WIDTH, the mix, OUT and the soft clip.
        float match = e.matchGain;
        BackStage back (e);
        float dry = e.dryMix[0], mix = e.dryMix[1];
        float wetMax = chunk.wetMax, outputSum = chunk.outputSum;
        const bool matchMoves = matching || match + (1.0f - match) * m.matchCoef != match;
        const bool mixMoves = dry + (m.dryTarget - dry) * m.dryMixCoef != dry || mix + (m.mixTarget - mix) * m.dryMixCoef != mix;
        if (quiet)
            match = glideThrough<VT> (match, matching ? s.pressTarget : nullptr, matchAtTop ? 2.0f : 1.0f, m.matchCoef, length);
        else
            back.run (m, s, match, matching, matchMoves, filters, length);

        // WIDTH, the mix, OUT and the soft clip, in a loop of their own so
        // that the filters above keep their states in registers.
        if (zerosOut)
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
    __attribute__ ((noinline)) static void outputPlain (Engine& e, Chunk& chunk, Scratch& s, const float* pressTargets, float* io0,
                                                        float* io1, bool stereo, int passStart, int length, bool filters, bool wetZero) noexcept
    {
        outputLoop<V4> (e, chunk, s, pressTargets, io0, io1, stereo, passStart, length, filters, wetZero);
    }

   #if defined(__x86_64__) || defined(__i386__)
    __attribute__ ((noinline, target ("avx2"), ZELVO_NO_SLP)) static void outputAvx2 (Engine& e, Chunk& chunk, Scratch& s,
                                                                        const float* pressTargets, float* io0, float* io1,
                                                                        bool stereo, int passStart, int length, bool filters,
                                                                        bool wetZero) noexcept
    {
        outputLoop<V8> (e, chunk, s, pressTargets, io0, io1, stereo, passStart, length, filters, wetZero);
    }
   #endif

    /** The output stage in the form VT's loop runs. */
    template <typename VT>
    ZELVO_INLINE static void output (Engine& e, Chunk& chunk, Scratch& s, const float* pressTargets, float* io0, float* io1, bool stereo,
                                     int passStart, int length, bool filters, bool wetZero) noexcept
    {
       #if defined(__x86_64__) || defined(__i386__)
        if constexpr (simd::width<VT> == 8)
            outputAvx2 (e, chunk, s, pressTargets, io0, io1, stereo, passStart, length, filters, wetZero);
        else
       #endif
            outputPlain (e, chunk, s, pressTargets, io0, io1, stereo, passStart, length, filters, wetZero);
    }

};
} // namespace zelvo::mordavel::kernel
