#pragma once

// Rest: silent input onto filters that hold zero (the Engine checks for it
// and settles the filters, in EngineRest.cpp). A resting chunk runs the same
// passes without the blade filters: the clock, the glides and the display
// records go on, the envelopes fall (fallFrom), the gains take the steps that
// move them (glideThrough), KEEP and the output stage's filters run while
// they hold anything (restSpan); the output is zeros. A still chunk (stillChunk) is a
// resting pass whose blade coefficients and records stand.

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
        if (! chunk.stands || backRings || n > kPass || (n & 1) != 0 || m.followOn)
            return false;
        for (int b = 0; b < (m.fineOn ? 2 : 1); ++b)
            if ((e.engineMorph < 1.0f && fieldsMoving<kKnifeFields> (&e.knifeNow[b].edge, &e.knifeTarget[b].edge, chunk.blades) != 0)
                || (e.engineMorph > 0.0f && fieldsMoving<kGlassFields> (&e.glassNow[b].edge, &e.glassTarget[b].edge, chunk.blades) != 0))
                return false;
        return quietSpan (e, chunk, 0, n - 1, strikeCount) && clockSettled (e, chunk) && gainsFinite (e, m);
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
        const float* press = pressTargets<VT> (chunk, s, n, true, pressSlowStart);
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
};
} // namespace zelvo::mordavel::kernel
