#include "Engine.h"

#include "BladeDsp.h"
#include "EngineChunk.h"

#include <cmath>

namespace zelvo::mordavel
{

namespace
{
    /** Pairs of steps beyond this restart the count, so a step number never
        overflows and stays exact in a double. */
    constexpr double kMaxPairs = 4503599627370496.0; // 2^52

    /** Largest samples handled in one pass of the sample loop. */
    constexpr int kPass = 64;

    /** The ring entry the fine blade plays, lag steps back. */
    std::array<int, 4>& fineEntry (Engine& e, int lag) noexcept
    {
        return e.laneRing[static_cast<size_t> ((e.ringIndex - lag + 32) % 32)];
    }

    double finiteOr (double v, double fallback) noexcept
    {
        return std::isfinite (v) ? v : fallback;
    }

    /** floor (beat / pairBeats); a quotient out of step-number range comes
        back unchanged for the caller to restart the count. */
    inline double wholePairs (double beat, double pairBeats) noexcept
    {
        const double q = beat / pairBeats;
        if (! (std::abs (q) < kMaxPairs))
            return q;
        const auto whole = static_cast<std::int64_t> (q);
        return static_cast<double> (whole) > q ? static_cast<double> (whole - 1) : static_cast<double> (whole);
    }
} // namespace

Engine::Engine() noexcept
{
    reset (48000.0);
}

void Engine::reset (double newSampleRate) noexcept
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    steps = {};
    running = false;
    clearState();
}

EngineView Engine::copyView() const noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return view;
}

bool Engine::hasAvx2Path() noexcept
{
   #if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return has;
   #else
    return false;
   #endif
}

//==============================================================================
void Engine::process (const ValueArray& values, juce::AudioBuffer<float>& io, const Transport& transport) noexcept
{
    process (values, io, transport, Path::automatic);
}

void Engine::process (const ValueArray& values, juce::AudioBuffer<float>& io, const Transport& transport, Path path) noexcept
{
    (void) path;
    const int n = io.getNumSamples();
    const int c = std::min (io.getNumChannels(), 2);
    if (n < 1 || c < 1)
        return;

    Chunk chunk;
    chunk.samples = n;
    chunk.channels = c;
    chunk.wasCleared = io.hasBeenCleared();

    // Tempo; a NaN or infinite one counts as 120 like one of 1 or less.
    chunk.bpm = (std::isfinite (transport.bpm) && transport.bpm > 1.0) ? transport.bpm : 120.0;

    // The clock.
    const bool wasRunning = running;
    bool run;
    if (transport.hostSync)
    {
        run = transport.playing;
    }
    else
    {
        double peak = 0.0;
        if (! chunk.wasCleared)
            for (int ch = 0; ch < c; ++ch)
            {
                const auto r = io.findMinMax (ch, 0, n);
                peak = std::max (peak, (double) std::max (-r.getStart(), r.getEnd()));
            }
        if (peak > 0.001)
            silence = 0.0;
        else
            silence += n / sampleRate;
        run = silence < 2.0;
    }

    const double hostStart = finiteOr (transport.ppqPosition, 0.0);
    double start = 0.0;
    if (run)
    {
        if (! wasRunning)
            stepCounter = kNoStep;
        start = transport.hostSync ? hostStart : (wasRunning ? finiteOr (beatPosition, 0.0) : 0.0);
    }
    else if (wasRunning)
    {
        stepCounter = kNoStep;
    }
    running = run;
    chunk.start = start;
    chunk.beatsPerSample = run ? chunk.bpm / 60.0 / sampleRate : 0.0;
    beatPosition = start + n * chunk.beatsPerSample;

    // Step lengths.
    chunk.beatsPerBar = transport.beatsPerBar >= 2 ? transport.beatsPerBar : 1;
    chunk.stepBeats = getRateBeats (wholeValue (values, param::rate), chunk.beatsPerBar);
    const double stepSeconds = 60.0 * chunk.stepBeats / chunk.bpm;
    chunk.pedal = isOn (values[param::pedalOn]);
    chunk.restartBeats = chunk.pedal ? getRestartBeats (wholeValue (values, param::restart), chunk.beatsPerBar) : 0.0;

    // Targets follow knob changes even when no step begins.
    chunk.lag = wholeValue (values, param::fineLag);
    computeTargets (values, 0, steps);
    computeTargets (values, 1, fineEntry (*this, chunk.lag));

    chunk.blades = makeBladeConstants (values, stepSeconds);
    chunk.mods = dsp::makeModuleConstants (values, sampleRate);

    if (fresh)
    {
        knifeNow = knifeTarget;
        glassNow = glassTarget;
        engineMorph = chunk.mods.morphTarget;
        dryMix = { chunk.mods.dryTarget, chunk.mods.mixTarget };
        fresh = false;
    }

    const double swing = static_cast<double> (std::clamp (values[param::swing], 0.0f, 0.75f));
    const double s = std::max (chunk.stepBeats, 0.0001);
    chunk.pairBeats = 2.0 * s;
    chunk.first = (1.0 + (std::isnan (swing) ? 0.0 : swing)) * s;
    chunk.second = chunk.pairBeats - chunk.first;

    chunk.freno = isOn (values[param::freno]);
    chunk.chance = values[param::chance];
    chunk.jitter = values[param::jitter];
    chunk.shift = chunk.pedal ? wholeValue (values, param::shift) : 0;
    chunk.direction = wholeValue (values, param::direction);
    for (size_t k = 0; k < 4; ++k)
        chunk.lengths[k] = wholeValue (values, laneLength (static_cast<Lane> (k)));

    runChunk (values, io, chunk);

    // Guard: a state (or a written sample) that is not finite silences the
    // chunk and starts the engine over, keeping its clock.
    if (! stateIsFinite (c) || ! std::isfinite (chunk.outputSum))
    {
        recover (io);
        chunk.wasCleared = true;
    }

    const float fresh4[4] { chunk.inMax, chunk.wetMax, chunk.sparksPeak, chunk.preMax };
    static constexpr float decay[4] { 0.85f, 0.85f, 0.8f, 0.85f };
    for (size_t i = 0; i < 4; ++i)
    {
        const float v = std::isfinite (fresh4[i]) ? fresh4[i] : 0.0f;
        meters[i] = std::max (v, meters[i] * decay[i]);
    }

    publish (values, chunk);
}

//==============================================================================
void Engine::runChunk (const ValueArray& values, juce::AudioBuffer<float>& io, Chunk& chunk) noexcept
{
    const int n = chunk.samples;
    const int c = chunk.channels;
    const bool stereo = c > 1;
    const auto& m = chunk.mods;
    const auto& bc = chunk.blades;
    const double secondsPerSample = 1.0 / sampleRate;

    // Step clock constants.
    const double start = chunk.start;
    const double bps = chunk.beatsPerSample;
    const double restartBeats = chunk.restartBeats;
    const double pairBeats = chunk.pairBeats;
    const double first = chunk.first;
    const double second = chunk.second;
    const bool freno = chunk.freno;
    const float frenoTarget = freno ? 1.0f : 0.0f;
    const bool clockRuns = running;

    const bool fineOn = m.fineOn;
    const float morphTarget = m.morphTarget;
    const bool spun = m.spinEff > 0.0f;
    const float knifeBiasLevel = fast::tanh (m.knifeBias);

    float sparksHz = 2500.0f;
    dsp::SvfCoef sparksCoef;

    float* const io0 = io.getWritePointer (0);
    float* const io1 = stereo ? io.getWritePointer (1) : io0;

    // The sample loop runs in three stages over passes of up to 64 samples:
    // what depends on the input alone, then the clock and the blades, then the
    // output stage. No stage feeds an earlier one, and the buffers keep the
    // loops from thinking that writing audio could change the engine's fields.
    float inBuf[2][kPass], lowBuf[2][kPass], highBuf[2][kPass], bladeBuf[2][kPass];
    float followBuf[kPass], chopBuf[kPass];

    bool knifeHeard = engineMorph < 1.0f;
    bool glassHeard = engineMorph > 0.0f;
    int strikeCount = wholeValue (values, kLaneBase[3] + steps[3]);

    for (int passStart = 0; passStart < n; passStart += kPass)
    {
        const int passLength = std::min (kPass, n - passStart);

        //----------------------------------------------------------------------
        // Input, FOLLOW, MATCH's input power and the KEEP split.
        {
            float env = followEnv, power = inPower, inMax = chunk.inMax;
            for (int j = 0; j < passLength; ++j)
            {
                const float x0 = io0[passStart + j];
                const float x1 = stereo ? io1[passStart + j] : x0;
                inBuf[0][j] = x0;
                inBuf[1][j] = x1;

                const float level = std::max (std::abs (x0), std::abs (x1));
                env += (level - env) * (level > env ? m.attackCoef : m.releaseCoef);
                inMax = std::max (inMax, level);
                float offset = 0.0f;
                if (m.followOn)
                {
                    const float x = std::min (3.0f * env, 1.0f);
                    offset = (x > 0.0f ? fast::pow (x, 0.6f) : 0.0f) * m.followAmount;
                }
                followBuf[j] = offset;
                power += (0.5f * (x0 * x0 + x1 * x1) - power) * m.powerCoef;
            }
            followEnv = env;
            inPower = power;
            chunk.inMax = inMax;

            // The low-pass and high-pass first stages filter the same input
            // with the same coefficients, so their states are always equal:
            // run one and copy it to the other.
            using dsp::Pair;
            const auto& kl = keepFilters[0];
            const auto& kr = keepFilters[1];
            Pair s0 = dsp::pairOf (kl[0], kr[0]), s1 = dsp::pairOf (kl[1], kr[1]);
            Pair l0 = dsp::pairOf (kl[2], kr[2]), l1 = dsp::pairOf (kl[3], kr[3]);
            Pair h0 = dsp::pairOf (kl[6], kr[6]), h1 = dsp::pairOf (kl[7], kr[7]);
            for (int j = 0; j < passLength; ++j)
            {
                Pair low1, high1, low2, high2, unused;
                dsp::svf (m.keep, dsp::pairOf (inBuf[0][j], inBuf[1][j]), s0, s1, low1, high1);
                dsp::svf (m.keep, low1, l0, l1, low2, unused);
                dsp::svf (m.keep, high1, h0, h1, unused, high2);
                lowBuf[0][j] = low2[0];
                lowBuf[1][j] = low2[1];
                highBuf[0][j] = high2[0];
                highBuf[1][j] = high2[1];
            }
            for (size_t ch = 0; ch < static_cast<size_t> (c); ++ch)
                keepFilters[ch] = { s0[ch], s1[ch], l0[ch], l1[ch], s0[ch], s1[ch], h0[ch], h1[ch] };
        }

        //----------------------------------------------------------------------
        // Step clock, strikes, STRIKE, the engine crossfade and the blades.
        // The per-sample fields live in locals for the pass.
        double timeInStrike = strikeTime;
        float flash = strikeFlash, frozen = freeze, chop = chopGain, kickOct = kickOctaves, kickB = kickBite;
        float morphNow = engineMorph;
        for (int j = 0; j < passLength; ++j)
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
                if (number != stepCounter)
                {
                    if (chunk.pedal)
                        skipped = stepDice (number, dice::chance) >= chunk.chance;
                    else
                        skipped = false;

                    if (! skipped)
                    {
                        moveLanes (*this, number, chunk.shift, chunk.direction, chunk.lengths);
                        jitterOctaves = chunk.pedal ? 2.0f * chunk.jitter * (2.0f * stepDice (number, dice::jitter) - 1.0f) : 0.0f;
                    }
                    ringIndex = (ringIndex + 1) % 32;
                    laneRing[static_cast<size_t> (ringIndex)] = steps;
                    stepCounter = number;
                    strikeIndex = -1;
                    computeTargets (values, 0, steps);
                    computeTargets (values, 1, fineEntry (*this, chunk.lag));
                    strikeCount = wholeValue (values, kLaneBase[3] + steps[3]);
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
                if (k != strikeIndex)
                {
                    strikeIndex = k;
                    if (! freno && ! skipped)
                    {
                        const double stepLen = secondHalf ? second : first;
                        timeInStrike = 0.0;
                        strikePeriod = std::max (stepLen * 60.0 / chunk.bpm / strikeCount, 0.002);
                        flash = 1.0f;
                    }
                }
            }
            timeInStrike += secondsPerSample;
            flash *= 0.9995f;
            frozen += (frenoTarget - frozen) * m.freezeCoef;

            // STRIKE: the chop and the kick.
            float kickEnvelope = 0.0f;
            if (! m.strikeOn || ! clockRuns)
            {
                chop += (1.0f - chop) * m.chopCoef;
            }
            else
            {
                const double gate = std::max (static_cast<double> (m.gateLength) * strikePeriod, 0.001);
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
                kickEnvelope = fast::exp2 (static_cast<float> (-timeInStrike / (0.4 * gate + 0.0001)) * 1.44269504f);
            }
            chopBuf[j] = chop;
            if (kickEnvelope > 0.0f)
            {
                kickOct = 3.0f * m.kick * kickEnvelope;
                kickB = 0.5f * std::abs (m.kick) * kickEnvelope;
            }
            else
            {
                kickOct = 0.0f;
                kickB = 0.0f;
            }

            // Engine crossfade.
            {
                float morph = morphNow + (morphTarget - morphNow) * bc.morphCoef;
                if (std::abs (morph - morphTarget) < 0.0001f)
                    morph = morphTarget;
                morphNow = morph;
                knifeHeard = morph < 1.0f;
                glassHeard = morph > 0.0f;
            }

            // Blade coefficients.
            if (knifeHeard)
            {
                const float offset = 4.0f * followBuf[j] + kickOct;
                chunk.knifeCut[0] = dsp::knifeCoef (knifeNow[0], knifeTarget[0], offset, kickB, chunk.knife[0], bc);
                if (fineOn)
                    chunk.knifeCut[1] = dsp::knifeCoef (knifeNow[1], knifeTarget[1], offset, kickB, chunk.knife[1], bc);
            }
            if (glassHeard)
            {
                const float glassKick = kickEnvelope > 0.0f ? 4.0f * m.kick * kickEnvelope : 0.0f;
                const float offset = 5.0f * followBuf[j] + glassKick;
                chunk.glassCut[0] = dsp::glassCoef (glassNow[0], glassTarget[0], offset, chunk.glass[0], bc);
                if (fineOn)
                    chunk.glassCut[1] = dsp::glassCoef (glassNow[1], glassTarget[1], offset, chunk.glass[1], bc);
            }

            // SPARKS band, once per chunk; the 2500 Hz floor stays below Nyquist too.
            if (i == 0 && m.sparksAmount > 0.0f)
            {
                const float cut = 1.5f * (morphTarget > 0.5f ? chunk.glassCut[0] : chunk.knifeCut[0]);
                sparksHz = cut >= 2500.0f ? std::min ({ cut, m.nyquistLimit, 12000.0f }) : 2500.0f;
                sparksHz = std::min (sparksHz, m.nyquistLimit);
                sparksCoef = dsp::SvfCoef::make (fast::tanHalfPi (m.piOverRate * sparksHz));
            }

            // SPIN.
            float knifeIn[2] { 0.0f, 0.0f };
            float glassIn[2] { 0.0f, 0.0f };
            for (int ch = 0; ch < c; ++ch)
            {
                const float high = highBuf[ch][j];
                if (glassHeard)
                    glassIn[ch] = spun ? fast::tanh (m.glassDrive * high) * m.glassNorm : high;
                if (knifeHeard)
                    knifeIn[ch] = spun ? (fast::tanh (m.knifeDrive * high + m.knifeBias) - knifeBiasLevel) * m.knifeNorm : high;
            }

            // Blades inside the FINE STONE routing, then the crossfade.
            float knifeOut[2] { 0.0f, 0.0f };
            float glassOut[2] { 0.0f, 0.0f };
            if (knifeHeard)
                dsp::routeBlades (knifeBlades, chunk.knife[0], chunk.knife[1], knifeIn, knifeOut, c, m, dsp::KnifeTicker {});
            if (glassHeard)
                dsp::routeBlades (glassBlades, chunk.glass[0], chunk.glass[1], glassIn, glassOut, c, m, dsp::GlassTicker {});

            for (int ch = 0; ch < 2; ++ch)
            {
                if (! glassHeard)
                    bladeBuf[ch][j] = knifeOut[ch];
                else if (! knifeHeard)
                    bladeBuf[ch][j] = glassOut[ch];
                else
                    bladeBuf[ch][j] = knifeOut[ch] * (1.0f - morphNow) + glassOut[ch] * morphNow;
            }
        }
        strikeTime = timeInStrike;
        strikeFlash = flash;
        freeze = frozen;
        chopGain = chop;
        kickOctaves = kickOct;
        kickBite = kickB;
        engineMorph = morphNow;

        //----------------------------------------------------------------------
        // SPARKS, CRUSH, PRESS, KEEP back and MATCH.
        float levelBuf[kPass];
        {
            float press0 = pressEnv[0], press1 = pressEnv[1], press = pressGain;
            float wetPow = wetPower, match = matchGain, preMax = chunk.preMax;
            const float inPow = inPower;
            for (int j = 0; j < passLength; ++j)
            {
                float out[2] { bladeBuf[0][j], bladeBuf[1][j] };

                if (m.sparksAmount > 0.0f)
                {
                    for (int ch = 0; ch < c; ++ch)
                    {
                        auto& sf = sparksFilters[static_cast<size_t> (ch)];
                        const float hp = dsp::svfHigh (sparksCoef, dsp::svfHigh (sparksCoef, out[ch], &sf[0]), &sf[2]);
                        const float e = 0.6f * fast::tanh (3.0f * hp) + 0.8f * std::abs (hp);
                        const float added = m.sparksAmount * dsp::svfHigh (sparksCoef, e, &sf[4]);
                        out[ch] += added;
                        chunk.sparksPeak = std::max (chunk.sparksPeak, std::abs (added));
                    }
                }
                if (m.crushEff > 0.0f)
                {
                    crushCount += 1.0f;
                    const bool take = crushCount >= m.crushHold;
                    for (int ch = 0; ch < c; ++ch)
                    {
                        if (take)
                        {
                            out[ch] = std::round (out[ch] * m.crushLevels) / m.crushLevels;
                            crushHeld[static_cast<size_t> (ch)] = out[ch];
                        }
                        else
                        {
                            out[ch] = crushHeld[static_cast<size_t> (ch)];
                        }
                    }
                    if (take)
                        crushCount -= m.crushHold;
                }

                // PRESS.
                const float peak = std::max (std::abs (out[0]), std::abs (out[c - 1]));
                preMax = std::max (preMax, peak);
                press0 += (peak - press0) * (peak > press0 ? m.pressUpCoef : m.pressDownCoef);
                press1 += (peak - press1) * m.pressSlowCoef;
                float pressTarget = 1.0f;
                if (m.pressOn && press1 > 0.0001f)
                    pressTarget = std::clamp (fast::pow ((press1 + 0.00001f) / (press0 + 0.00001f), m.pressExponent), 0.5f, 2.0f);
                press += (pressTarget - press) * m.pressGainCoef;

                // KEEP back and MATCH.
                const float left = out[0] * press + lowBuf[0][j];
                const float right = stereo ? out[1] * press + lowBuf[1][j] : 0.0f;
                const float rightPower = stereo ? right : left;
                wetPow += (0.5f * (left * left + rightPower * rightPower) - wetPow) * m.powerCoef;
                float matchTarget = 1.0f;
                if (m.matchOn && inPow > 1.0e-8f && wetPow > 1.0e-8f)
                    matchTarget = std::clamp (std::sqrt (inPow / wetPow), 0.1f, 2.0f);
                match += (matchTarget - match) * m.matchCoef;

                bladeBuf[0][j] = left;
                bladeBuf[1][j] = right;
                levelBuf[j] = match * chopBuf[j];
            }
            pressEnv = { press0, press1 };
            pressGain = press;
            wetPower = wetPow;
            matchGain = match;
            chunk.preMax = preMax;
        }

        //----------------------------------------------------------------------
        // The DC blocker, the cuts, WIDTH, the mix, OUT and the soft clip.
        {
            using dsp::Pair;
            Pair dcInPair = dsp::pairOf (dcIn[0], dcIn[1]), dcOutPair = dsp::pairOf (dcOut[0], dcOut[1]);
            Pair low0 = dsp::pairOf (lowCutState[0][0], lowCutState[1][0]), low1 = dsp::pairOf (lowCutState[0][1], lowCutState[1][1]);
            Pair high0 = dsp::pairOf (highCutState[0][0], highCutState[1][0]), high1 = dsp::pairOf (highCutState[0][1], highCutState[1][1]);
            float dry = dryMix[0], mix = dryMix[1];
            float wetMax = chunk.wetMax, outputSum = chunk.outputSum;

            for (int j = 0; j < passLength; ++j)
            {
                const Pair y = dsp::pairOf (bladeBuf[0][j], bladeBuf[1][j]) * levelBuf[j];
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
                    float out = (dry * inBuf[ch][j] + mix * wet[ch]) * m.outGain;
                    outputSum += out; // before the clip, which would turn an infinity into 2
                    if (std::abs (out) > 1.0f)
                        out = std::copysign (1.0f + fast::tanh (std::abs (out) - 1.0f), out);
                    inBuf[ch][j] = out; // the input is no longer needed: it holds the output now
                    wetMax = std::max (wetMax, std::abs (wet[ch]));
                }
            }

            for (size_t ch = 0; ch < static_cast<size_t> (c); ++ch)
            {
                dcIn[ch] = dcInPair[ch];
                dcOut[ch] = dcOutPair[ch];
                lowCutState[ch] = { low0[ch], low1[ch] };
                highCutState[ch] = { high0[ch], high1[ch] };
            }
            dryMix = { dry, mix };
            chunk.wetMax = wetMax;
            chunk.outputSum = outputSum;
        }

        for (int j = 0; j < passLength; ++j)
            io0[passStart + j] = inBuf[0][j];
        if (stereo)
            for (int j = 0; j < passLength; ++j)
                io1[passStart + j] = inBuf[1][j];
    }

    // An engine that is not heard sits at its targets with clean states.
    if (! knifeHeard)
    {
        knifeNow = knifeTarget;
        knifeBlades = {};
    }
    if (! glassHeard)
    {
        glassNow = glassTarget;
        glassBlades = {};
    }
}

//==============================================================================
bool Engine::stateIsFinite (int channels) const noexcept
{
    float sum = wetPower + pressEnv[0] + matchGain;
    auto bladeSum = [] (const Blade& b) {
        return b.stage1[0] + b.stage1[1] + b.stage2[0] + b.stage2[1]
             + b.formantState[0][0] + b.formantState[1][0] + b.formantState[2][0];
    };
    bool finite = std::isfinite (sum);
    for (const auto& b : knifeBlades)
        finite = finite && std::isfinite (bladeSum (b));
    for (const auto& b : glassBlades)
        finite = finite && std::isfinite (bladeSum (b));

    for (size_t ch = 0; ch < static_cast<size_t> (channels); ++ch)
    {
        sum = dcOut[ch] + lowCutState[ch][0] + highCutState[ch][0];
        for (float v : keepFilters[ch])
            sum += v;
        for (float v : sparksFilters[ch])
            sum += v;
        finite = finite && std::isfinite (sum);
    }
    return finite;
}

void Engine::recover (juce::AudioBuffer<float>& io) noexcept
{
    // The clock's position and the lanes stay, so the sequence goes on.
    clearState();
    io.clear(); // does nothing when the buffer is already marked cleared
}

void Engine::clearState() noexcept
{
    knifeBlades = {};
    glassBlades = {};
    keepFilters = {};
    sparksFilters = {};
    pressEnv = {};
    crushHeld = {};
    crushCount = 0.0f;
    lowCutState = {};
    highCutState = {};
    dcIn = {};
    dcOut = {};
    pressGain = 1.0f;
    inPower = 0.0f;
    wetPower = 0.0f;
    matchGain = 1.0f;
    strikeFlash = 0.0f;
    followEnv = 0.0f;
    chopGain = 1.0f;
    kickOctaves = 0.0f;
    kickBite = 0.0f;
    freeze = 0.0f;

    stepCounter = kNoStep;
    strikeIndex = -1;
    drunkWalk = {};
    laneRing = {};
    ringIndex = 0;
    jitterOctaves = 0.0f;
    skipped = false;
    silence = 3.0;
    strikeTime = 10.0;
    strikePeriod = 1.0;
    fresh = true;
}

} // namespace zelvo::mordavel
