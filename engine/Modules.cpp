/*
 * Turns the plain parameter values into the constants that the sample loop uses for one chunk.
 * makeModuleConstants first ties the memo to the sample rate, then fetches each costly group (exp,
 * tan, tanh, pow) from a memo slot keyed by the settings it depends on, and copies the results
 * into a ModuleConstants by value. Cheap values are worked out afresh. The order matters: the
 * effective spark settings and the Nyquist limit must be set before the groups that read them.
 */
#include "Modules.h"

#include <cmath>

namespace zelvo::mordavel::dsp
{

float smoothing (double seconds, double sampleRate) noexcept
{
    // The smoother covers about 63 % of a step in the given time: 0.020 s at 48000 Hz is 960
    // samples, which gives about 0.00104.
    return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

namespace
{

    /** Envelope coefficient of a time in ms; 1 (instant) when it is not above 0. */
    float envelopeCoef (float ms, double sampleRate) noexcept
    {
        // A negative time would give a negative coefficient. A NaN fails the comparison too and so
        // counts as instant.
        return ms > 0.0f ? smoothing (static_cast<double> (ms) / 1000.0, sampleRate) : 1.0f;
    }
} // namespace

} // namespace zelvo::mordavel::dsp

namespace zelvo::mordavel
{
void ChunkMemo::forRate (double sampleRate) noexcept
{
    // The slots' keys hold settings but no sample rate, so a change of rate has to empty them all.
    if (rate == sampleRate)
        return;
    *this = ChunkMemo {};
    rate = sampleRate;
    // In seconds. The positions are fixed by the end of makeModuleConstants, which reads
    // smoothers[0] to smoothers[8] by number.
    const double times[9] { 0.0025, 0.020, 0.300, 0.003, 0.500, 0.250, 0.002, 0.070, 0.050 };
    for (int i = 0; i < 9; ++i)
        smoothers[i] = dsp::smoothing (times[i], sampleRate);
    morphCoef = dsp::smoothing (0.006, sampleRate);
}
} // namespace zelvo::mordavel

namespace zelvo::mordavel::dsp
{

int safeTrunc (float v) noexcept
{
    if (std::isnan (v))
        return 0;
    // Both limits fit an int, so infinities and huge values convert without overflow. The clamp
    // would let a NaN through, hence the test before it.
    return static_cast<int> (std::clamp (v, -1.0e9f, 1.0e9f));
}

SvfCoef butterworthAt (float hz, float nyquistLimit, double sampleRate) noexcept
{
    // The limit keeps the angle below pi / 2, where the tangent runs to infinity. At 0.45 of the
    // rate the tangent is about 6.3.
    const float f = hz >= 10.0f ? std::min (hz, nyquistLimit) : 10.0f;
    return SvfCoef::make (static_cast<float> (std::tan (static_cast<double> (juce::MathConstants<float>::pi) * static_cast<double> (f) / sampleRate)));
}

ModuleConstants makeModuleConstants (const ValueArray& values, double sampleRate, ChunkMemo* memo) noexcept
{
    if (memo == nullptr)
    {
        ChunkMemo scratch; // a kilobyte to clear: only for callers without a memo
        // Recurses once only, as the memo is now non-null. The result holds copies, so it outlives
        // scratch.
        return makeModuleConstants (values, sampleRate, &scratch);
    }
    auto& k = *memo;
    const double sr = sampleRate;
    auto v = [&values] (int index) { return values[static_cast<size_t> (index)]; };

    // Must come before the first slot is read, or coefficients made for another rate could be
    // returned.
    k.forRate (sr);

    ModuleConstants m;
    m.followOn = isOn (v (param::followOn));
    m.strikeOn = isOn (v (param::strikeOn));
    m.sparksOn = isOn (v (param::sparksOn));
    m.fineOn = isOn (v (param::fineOn));
    m.dryOn = isOn (v (param::dryOn));
    m.matchOn = isOn (v (param::match));
    m.morphTarget = isOn (v (param::engine)) ? 1.0f : 0.0f;

    m.followAmount = v (param::followAmount);
    {
        // The function may depend only on the key and the sample rate. A setting read here but
        // left out of the key could change without the slot being refilled.
        const float* c = k.follow.get ({ v (param::followAttack), v (param::followRelease) }, [&] (float* out) {
            out[0] = envelopeCoef (v (param::followAttack), sr);
            out[1] = envelopeCoef (v (param::followRelease), sr);
        });
        m.attackCoef = c[0];
        m.releaseCoef = c[1];
    }

    // With sparks off these stay 0, and the groups below turn neutral: knife drive 1 without bias,
    // crush hold 1 and 65536 levels.
    if (m.sparksOn)
    {
        m.spinEff = v (param::spin);
        m.sparksAmount = 1.6f * v (param::sparks);
        m.crushEff = v (param::crush);
    }

    {
        // Uses the raw spin, whatever the sparks switch says. The norm makes tanh (drive * 0.3) *
        // norm equal 0.3: spin 0.35 gives drive 3.94 and norm about 0.36.
        const float* c = k.glassDrive.get ({ v (param::spin) }, [&] (float* out) {
            const double spin = v (param::spin);
            out[0] = static_cast<float> (1.0 + 24.0 * spin * spin);
            out[1] = static_cast<float> (0.3 / std::tanh (0.3 * static_cast<double> (out[0])));
        });
        m.glassDrive = c[0];
        m.glassNorm = c[1];
    }

    {
        const float* c = k.knifeDrive.get ({ m.spinEff }, [&] (float* out) {
            const double spinEff = m.spinEff;
            out[0] = static_cast<float> (1.0 + 16.0 * spinEff * spinEff);
            out[1] = static_cast<float> (0.15 * spinEff);
            const double bias = out[1];
            const double d = std::tanh (0.3 * static_cast<double> (out[0]) + bias) - std::tanh (bias);
            // 3000 is 0.3 / 0.0001, so the gain has a ceiling that it meets without a jump.
            out[2] = d > 0.0001 ? static_cast<float> (0.3 / d) : 3000.0f;
        });
        m.knifeDrive = c[0];
        m.knifeBias = c[1];
        m.knifeNorm = c[2];
    }

    {
        const float* c = k.crush.get ({ m.crushEff }, [&] (float* out) {
            const double crush = m.crushEff;
            out[0] = static_cast<float> (1.0 + 40.0 * crush * crush);
            // Crush 0.5 gives a hold of 11 and 2^9.5, about 724 levels; crush 1 gives 41 and 8.
            out[1] = static_cast<float> (std::exp2 (16.0 - 13.0 * crush));
        });
        m.crushHold = c[0];
        m.crushLevels = c[1];
    }

    // At 44100 Hz the limit is 19845 Hz, at 48000 Hz it is 20000 Hz. The butterworth lambda reads
    // it from m, so it must be set first.
    m.nyquistLimit = static_cast<float> (std::min (0.45 * sr, 20000.0));
    m.piOverRate = juce::MathConstants<float>::pi / static_cast<float> (sr);
    m.keepHz = v (param::keep);
    auto butterworth = [&] (Remembered<1, 4>& slot, float hz) {
        const float* c = slot.get ({ hz }, [&] (float* out) {
            const auto b = butterworthAt (hz, m.nyquistLimit, sr);
            out[0] = b.g;
            out[1] = b.h;
            out[2] = b.gh;
            out[3] = b.ggh;
        });
        SvfCoef b;
        b.g = c[0];
        b.h = c[1];
        b.gh = c[2];
        b.ggh = c[3];
        return b;
    };
    m.keep = butterworth (k.keep, m.keepHz);
    m.lowCut = butterworth (k.lowCut, v (param::lowCut));
    m.highCut = butterworth (k.highCut, v (param::highCut));

    // The default of 0.8 is unity gain; a full knob gives 1.25.
    m.coarseGain = v (param::coarse) / 0.8f;
    m.fineGain = v (param::fine) / 0.8f;
    {
        const float* c = k.spread.get ({ v (param::fineSpread) }, [&] (float* out) {
            // Each cosine and sine pair keeps constant power. Spread 0 puts both angles at 45
            // degrees and both gains at 0.5; spread 1 gives 0 and 90 degrees with gains 1 and 0;
            // 0.6 gives 18 and 72 degrees with 0.8 and 0.2.
            const double spread = v (param::fineSpread);
            const double quarterPi = juce::MathConstants<double>::pi / 4.0;
            const double a = (1.0 - spread) * quarterPi;
            const double b = (1.0 + spread) * quarterPi;
            out[0] = static_cast<float> (std::cos (a));
            out[1] = static_cast<float> (std::sin (a));
            out[2] = static_cast<float> (std::cos (b));
            out[3] = static_cast<float> (std::sin (b));
            out[4] = static_cast<float> (0.5 + 0.5 * spread);
            out[5] = static_cast<float> (0.5 - 0.5 * spread);
        });
        m.cosA = c[0];
        m.sinA = c[1];
        m.cosB = c[2];
        m.sinB = c[3];
        m.nearGain = c[4];
        m.farGain = c[5];
    }
    m.fineModeShown = safeTrunc (v (param::fineMode));
    m.fineRoute = juce::jlimit (0, 2, m.fineModeShown); // the nearest of the three

    const float mix = v (param::mix);
    m.dryTarget = m.dryOn ? 1.0f - mix : 0.0f;
    m.mixTarget = mix;
    m.outGain = k.output.get ({ v (param::output) }, [&] (float* out) {
        const float outDb = v (param::output);
        // -100 dB and below is full silence rather than a tiny gain; a NaN ends up there too.
        out[0] = outDb > -100.0f ? static_cast<float> (std::pow (10.0, static_cast<double> (outDb) / 20.0)) : 0.0f;
    })[0];
    m.width = v (param::width);

    const float press = v (param::press);
    m.pressOn = press > 0.0f;
    m.pressExponent = 0.8f * press;

    m.chop = v (param::pulseDepth);
    m.gateLength = v (param::pulseLength);
    m.kick = v (param::kick);
    m.strikeShape = wholeValue (values, param::strikeShape);

    m.chopCoef = k.smoothers[0];
    m.dryMixCoef = k.smoothers[1];
    m.pressSlowCoef = k.smoothers[2];
    m.pressGainCoef = k.smoothers[3];
    m.powerCoef = k.smoothers[4];
    m.matchCoef = k.smoothers[5];
    m.pressUpCoef = k.smoothers[6];
    m.pressDownCoef = k.smoothers[7];
    m.freezeCoef = k.smoothers[8];
    return m;
}

} // namespace zelvo::mordavel::dsp
