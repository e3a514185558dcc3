#pragma once

// Stage 1 of a pass: the step clock and what moves with it, sample by
// sample. Where the clock stands (positionAt); whether a pass sees no step
// and no strike begin (quietSpan); then clockPass, which for each sample
// begins the steps (the lanes move, the blades' targets are made and noted
// as step events for the glides), starts the strikes, glides FRENO and
// STRIKE's chop, notes the kick's exponent and glides the engine crossfade.

#include "KernelCommon.h"

namespace zelvo::mordavel::kernel
{
struct ClockStage
{
    using Chunk = Engine::Chunk;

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

    /** True when no step and no strike begins in samples [a, b] of the chunk
        (both only grow between two RESTART wraps: equal ends mean equal all through). */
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

    /** True when no strike runs, and FRENO's glide, the chop and the
        crossfade sit where a step of their smoothing leaves them. */
    ZELVO_INLINE static bool clockSettled (const Engine& e, const Chunk& chunk) noexcept
    {
        const auto& m = chunk.mods;
        const float frenoTarget = chunk.freno ? 1.0f : 0.0f;
        return ! (m.strikeOn && e.running) && e.freeze + (frenoTarget - e.freeze) * m.freezeCoef == e.freeze
            && e.chopGain + (1.0f - e.chopGain) * m.chopCoef == e.chopGain && e.engineMorph == m.morphTarget;
    }

    /** A settled pass without steps: the strike's clock is read only from
        its next strike on, or once STRIKE is switched on, and the flash only
        by the display, so both move by the pass's length in one step. */
    ZELVO_INLINE static void clockRests (Engine& e, int length) noexcept
    {
        e.strikeTime += length * (1.0 / e.sampleRate);
        e.strikeFlash = fallFrom<V4> (e.strikeFlash, e.memo.fallsFor (4, 1.0f - 0.9995f), nullptr, length);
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
        const bool striking = m.strikeOn && e.running;
        const float morphTarget = m.morphTarget;

        // Most passes see no step and no strike begin: then only the
        // smoothers below run, sample by sample.
        const bool quiet = quietSpan (e, chunk, passStart, passStart + length - 1, strikeCount);

        double timeInStrike = e.strikeTime;
        float flash = e.strikeFlash, frozen = e.freeze, chop = e.chopGain;
        float morphNow = e.engineMorph;
        numEvents = 0;

        // Quieter still: only the strike's clock and its flash move.
        if (quiet && clockSettled (e, chunk))
        {
            clockRests (e, length);
            // Four at a time (past the end only the padding, filled later anyway).
            const __m128 chop4 = _mm_set1_ps (chop), kick4 = _mm_set1_ps (-1000.0f), morph4 = _mm_set1_ps (morphNow);
            for (int j = 0; j < length; j += 4)
            {
                _mm_storeu_ps (s.chop + j, chop4);
                _mm_storeu_ps (s.kickArg + j, kick4);
                _mm_storeu_ps (s.morph + j, morph4);
            }
            knifeHeardEnd = morphNow < 1.0f ? length : 0;
            glassHeardEnd = morphNow > 0.0f ? length : 0;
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
                    e.skipped = chunk.pedal && stepDice (number, dice::chance) >= chunk.chance;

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

            // STRIKE: the chop, and the exponent of the kick (2^x comes later);
            // unstruck, or frozen, the chop glides open.
            float kickArg = -1000.0f; // 2^-1000 is 0: no kick
            float target = 1.0f;
            if (striking)
            {
                const double gate = std::max (static_cast<double> (m.gateLength) * e.strikePeriod, 0.001);
                if (! (frozen >= 0.5f))
                {
                    const float x = static_cast<float> (std::min (timeInStrike / gate, 1.0));
                    switch (m.strikeShape)
                    {
                        case 1: target = 1.0f - m.chop * x; break;
                        case 2: target = 1.0f - m.chop + m.chop * x; break;
                        default: target = timeInStrike < gate ? 1.0f : 1.0f - m.chop; break;
                    }
                }
                kickArg = static_cast<float> (-timeInStrike / (0.4 * gate + 0.0001)) * 1.44269504f;
            }
            chop += (target - chop) * m.chopCoef;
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

};
} // namespace zelvo::mordavel::kernel
