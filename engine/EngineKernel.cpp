// The sample loop of Engine::process. A chunk runs in passes of up to 64
// samples; each pass runs these stages in this order (run, below):
//
//   1. the step clock, the strikes, the chop and the crossfade   KernelClock.h
//   2. the input, FOLLOW, the edge offsets, the glides, the
//      blades' coefficients and display records                 KernelCoefficients.h
//   3. KEEP, SPIN, the blade filters, SPARKS, CRUSH, PRESS's
//      envelopes                                                 KernelFilters.h
//   4. PRESS and MATCH, the DC blocker and the cuts, WIDTH, the
//      mix, OUT and the soft clip                                KernelOutput.h
//
// A resting chunk (silent input onto filters that hold zero) takes the same
// passes with stage 3's filters skipped (KernelRest.h).
//
// The loop is compiled twice: for plain x86-64, and, through a target
// attribute on its own entries only, for AVX2, where the coefficient stages
// run eight lanes instead of four. Neither uses FMA, so both play the same
// samples bit for bit. The engine picks the form once (Engine::hasAvx2Path).

#include "KernelRest.h"

namespace zelvo::mordavel
{
using namespace kernel;

struct EngineKernel : kernel::RestStage
{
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

        // Resting, the output stage's filters run while they hold anything.
        bool backRings = ! rest;
        if (rest)
            visitBack (e, chunk, [&backRings] (float v) { backRings = backRings || v != 0.0f; });

        // Resting with nothing to move, the display records stand as the
        // chunk before left them (stillChunk says why that is exact).
        e.still = rest && stillChunk (e, chunk, carry.strikeCount, backRings);
        if (e.still)
        {
            stillRest<VT> (e, chunk, s, io0, io1, stereo);
            return;
        }
        Engine::blankFormants (chunk); // the records keep the formants of the last sample whose bank was on

        // Resting, KEEP runs while it holds anything. The last bits of its
        // decay may turn round in a cycle of two silent samples that rounding
        // keeps alive: then the chunk's parity moves it.
        bool keepRuns = ! rest;
        for (size_t ch = 0; rest && ch < static_cast<size_t> (chunk.channels); ++ch)
            for (float v : e.keepFilters[ch])
                keepRuns = keepRuns || v != 0.0f;
        const bool keepTurning = rest && keepRuns && keepTurns (e, chunk, s);
        const bool keepStands = ! keepRuns || keepTurning;
        keepRuns = keepRuns && ! keepTurning;
        backRings = backRings || keepRuns; // KEEP's low band goes through them
        bool recordsStand = false;

        for (int passStart = 0; passStart < n;)
        {
            // 1. The step clock, the strikes, the chop and the crossfade (KernelClock.h).
            int numEvents = 0, knifeEnd = 0, glassEnd = 0;
            const int length = clockPass (e, values, chunk, s, passStart, std::min (kPass, n - passStart), numEvents, carry.strikeCount,
                                          knifeEnd, glassEnd);
            carry.knifeHeard = knifeEnd == length;
            carry.glassHeard = glassEnd == length;

            // 2. The input, FOLLOW and the edge offsets (KernelCoefficients.h) ...
            inputPass<VT> (e, chunk, s, io0, io1, stereo, passStart, length, rest);
            const bool flatOffsets = ! (m.strikeOn || m.followOn);
            offsetsPass<VT> (e, chunk, s, length);
            if (rest)
                for (int j = 0; j < simd::width<VT>; ++j)
                {
                    s.knifeOct[j] = s.knifeOct[length - 1];
                    s.kickB[j] = s.kickB[length - 1];
                    s.glassOct[j] = s.glassOct[length - 1];
                }

            // ... the glides, the blades' coefficients and display records.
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

            // 3. KEEP, SPIN, the blade filters, SPARKS, CRUSH and PRESS's envelopes
            //    (KernelFilters.h); resting, without the filters (KernelRest.h).
            const float pressSlowStart = e.pressEnv[1];
            if (rest)
                restSpan<VT> (e, chunk, s, carry, keepRuns, length);
            else
                bladePass (e, chunk, s, carry, stereo, knifeEnd, glassEnd);

            // 4. PRESS, MATCH, the DC blocker and the cuts, the mix, OUT and the clip (KernelOutput.h).
            const float* press = pressTargets<VT> (chunk, s, length, rest && ! keepRuns, pressSlowStart);
            output<VT> (e, chunk, s, press, io0, io1, stereo, passStart, length, backRings, rest && ! keepRuns);
            passStart += length;

            // A resting pass that covered the chunk made the records at its
            // last sample from offsets of zero, for each engine heard to the end.
            auto zero = [] (float x) { return x == 0.0f && ! std::signbit (x); };
            recordsStand = rest && length == n && (knifeEnd == 0 || knifeEnd == n) && (glassEnd == 0 || glassEnd == n)
                        && zero (s.knifeOct[n - 1]) && zero (s.kickB[n - 1]) && zero (s.glassOct[n - 1]);
        }
        chunk.stands = recordsStand && keepStands;
        if (rest && backRings)
            settleBack (e, chunk);
        if (keepTurning && (n & 1) != 0)
            keepSilent (e, chunk, s, 1);

        settleUnheard (e, carry.knifeHeard, carry.glassHeard);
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

} // namespace zelvo::mordavel
