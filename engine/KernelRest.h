#pragma once

// Rest: silent input onto filters that hold zero. The engine checks before a
// chunk whether its filters have died away (frontAtRest); after a silent
// chunk that did not rest, it zeroes the states that have (settle). A resting
// chunk runs the same passes without the blade filters: the clock, the glides
// and the display records go on, the envelopes fall (fallFrom), the gains
// take the steps that move them (glideThrough), KEEP and the output stage's
// filters run while they hold anything (restSpan); the output is zeros.

#include "KernelOutput.h"

namespace zelvo::mordavel::kernel
{
struct RestStage : OutputStage
{
    /** The blade loop of a resting pass: the blades and SPARKS (and KEEP once
        it holds zero) are skipped, the envelopes fall, CRUSH counts on. */
    template <typename VT>
    ZELVO_INLINE static void restSpan (Engine& e, Chunk& chunk, Scratch& s, const Carry& carry, bool keepRuns, int length) noexcept
    {
        const auto& m = chunk.mods;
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
        // Without KEEP the wet path holds zeros, written only where the output stage reads it (outputLoop).
        fallEnvelopes<VT> (e, m, m.pressOn ? &s : nullptr, length);
    }

    /** The envelopes' falls over a resting pass (PRESS's samples into s when
        given), and CRUSH's count. */
    template <typename VT>
    ZELVO_INLINE static void fallEnvelopes (Engine& e, const dsp::ModuleConstants& m, Scratch* s, int length) noexcept
    {
        auto& memo = e.memo;
        if (! m.followOn)
            e.followEnv = fallFrom<VT> (e.followEnv, memo.fallsFor (0, m.releaseCoef), nullptr, length);
        e.inPower = fallFrom<VT> (e.inPower, memo.fallsFor (1, m.powerCoef), nullptr, length);
        e.pressEnv[0] = fallFrom<VT> (e.pressEnv[0], memo.fallsFor (2, m.pressDownCoef), s ? s->pressFast : nullptr, length);
        e.pressEnv[1] = fallFrom<VT> (e.pressEnv[1], memo.fallsFor (3, m.pressSlowCoef), s ? s->pressSlow : nullptr, length);
        if (m.crushEff > 0.0f)
            for (int j = 0; j < length; ++j)
            {
                e.crushCount += 1.0f;
                if (e.crushCount >= m.crushHold)
                    e.crushCount -= m.crushHold;
            }
    }

    /** True when a resting chunk may be still: a resting pass whose blade
        coefficients and display records stand. The chunk before left the
        records and KEEP standing (chunk.stands: made at its last sample
        from offsets of zero; KEEP at zero or turning), and here no step or
        strike begins, FOLLOW is off (the offsets stay zero), no blade field
        glides, and the output stage's filters hold zero with every gain a
        number (it takes its branch of zeros, reading no input). An even
        length leaves a turning KEEP where it stands. */
    static bool stillChunk (const Engine& e, Chunk& chunk, int strikeCount, bool backRings) noexcept
    {
        const auto& m = chunk.mods;
        const int n = chunk.samples;
        if (! chunk.stands || backRings || n > kPass || (n & 1) != 0 || m.followOn || ! quietSpan (e, chunk, 0, n - 1, strikeCount)
            || ! clockSettled (e, chunk))
            return false;
        for (int b = 0; b < (m.fineOn ? 2 : 1); ++b)
            if ((e.engineMorph < 1.0f && fieldsMoving<kKnifeFields> (&e.knifeNow[b].edge, &e.knifeTarget[b].edge, chunk.blades) != 0)
                || (e.engineMorph > 0.0f && fieldsMoving<kGlassFields> (&e.glassNow[b].edge, &e.glassTarget[b].edge, chunk.blades) != 0))
                return false;
        return std::isfinite (e.pressGain) && std::isfinite (e.matchGain) && std::isfinite (e.dryMix[0]) && std::isfinite (e.dryMix[1])
            && std::isfinite (m.outGain) && std::isfinite (m.width);
    }

    /** A still chunk: the resting pass without the input's copy, the edge
        offsets, the blades' coefficients and records and KEEP's test. */
    template <typename VT>
    static void stillRest (Engine& e, Chunk& chunk, Scratch& s, float* io0, float* io1, bool stereo) noexcept
    {
        const auto& m = chunk.mods;
        const int n = chunk.samples;
        clockRests (e, n);
        e.kickOctaves = e.kickBite = 0.0f;
        const float pressSlowStart = e.pressEnv[1];
        fallEnvelopes<VT> (e, m, m.pressOn ? &s : nullptr, n);
        const float* press = pressTargets<VT> (chunk, s, n, ! (pressSlowStart > 0.0001f));
        output<VT> (e, chunk, s, press, io0, io1, stereo, 0, n, false, true);
        settleUnheard (e, e.engineMorph < 1.0f, e.engineMorph > 0.0f);
    }

    /** An engine that is not heard sits at its targets with clean states. */
    ZELVO_INLINE static void settleUnheard (Engine& e, bool knifeHeard, bool glassHeard) noexcept
    {
        if (! knifeHeard)
        {
            e.knifeNow = e.knifeTarget;
            clearBlades (e.knifeBlades);
        }
        if (! glassHeard)
        {
            copyFloats<sizeof (e.glassNow) / sizeof (float)> (&e.glassNow[0].edge, &e.glassTarget[0].edge);
            clearBlades (e.glassBlades);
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

    /** True when two silent samples of KEEP's split alone bring it back
        where it stands, bit for bit. */
    static bool keepTurns (const Engine& e, const Chunk& chunk, Scratch& s) noexcept
    {
        BladeLoopState l;
        l.loadKeep (e.keepFilters);
        l.keepSplit (chunk.mods, 0.0f, 0.0f, s, 0);
        l.keepSplit (chunk.mods, 0.0f, 0.0f, s, 1);
        auto after = e.keepFilters;
        l.storeKeep (after, chunk.channels);
        return std::memcmp (&after, &e.keepFilters, sizeof after) == 0;
    }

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

    /** True when the KEEP split holds only a remainder far below hearing
        (its first stage is kept twice: both copies must agree). */
    static bool keepSmall (const Engine& e, const Chunk& chunk) noexcept
    {
        for (size_t ch = 0; ch < static_cast<size_t> (chunk.channels); ++ch)
        {
            const auto& k = e.keepFilters[ch];
            for (float v : k)
                if (! (std::abs (v) <= kSettled))
                    return false;
            if (! (k[0] == k[4] && k[1] == k[5]))
                return false;
        }
        return true;
    }

    /** True when every blade and SPARKS state is zero (of either sign). */
    static bool bladesAndSparksZero (const Engine& e) noexcept
    {
        __m128i bits = orBits<sizeof (e.knifeBlades)> (_mm_setzero_si128(), &e.knifeBlades);
        bits = orBits<sizeof (e.glassBlades)> (bits, &e.glassBlades);
        bits = orBits<sizeof (e.sparksFilters)> (bits, &e.sparksFilters);
        return noBits (_mm_and_si128 (bits, _mm_set1_epi32 (0x7fffffff)));
    }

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

};
} // namespace zelvo::mordavel::kernel
