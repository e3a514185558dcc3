/*
 * Turns the parameter values and the sample rate into the ready-made gains, coefficients and
 * switches of ModuleConstants, so that audio code need not call exp, tan or pow for them. Several
 * steps build on earlier ones: the sparks block feeds the knife and crush numbers, and
 * nyquistLimit feeds the three filters. The result holds for one sample rate and must be made
 * again when that changes.
 */
#include "Modules.h"

#include <cmath>

namespace zelvo::mordavel::reference::dsp
{

namespace
{
    // One-pole coefficient that covers about 63 % of a jump in the given time: 2.5 ms at 48 kHz is
    // 120 samples, giving about 0.0083.
    float smoothing (double seconds, double sampleRate) noexcept
    {
        return static_cast<float> (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
    }

    /** Envelope coefficient of a time in ms; 1 (instant) when it is not above 0. */
    float envelopeCoef (float ms, double sampleRate) noexcept
    {
        return ms > 0.0f ? smoothing (static_cast<double> (ms) / 1000.0, sampleRate) : 1.0f;
    }
} // namespace

int safeTrunc (float v) noexcept
{
    // NaN is caught first because clamp lets it through, and converting NaN or an out-of-range
    // float to int is undefined. The rest truncates towards zero: 2.9 gives 2.
    if (std::isnan (v))
        return 0;
    return static_cast<int> (std::clamp (v, -1.0e9f, 1.0e9f));
}

SvfCoef butterworthAt (float hz, float nyquistLimit, double sampleRate) noexcept
{
    // A NaN fails the comparison and lands on 10 Hz.
    const float f = hz >= 10.0f ? std::min (hz, nyquistLimit) : 10.0f;
    return SvfCoef::make (static_cast<float> (std::tan (static_cast<double> (juce::MathConstants<float>::pi) * static_cast<double> (f) / sampleRate)));
}

ModuleConstants makeModuleConstants (const ValueArray& values, double sampleRate) noexcept
{
    const double sr = sampleRate;
    auto v = [&values] (int index) { return values[static_cast<size_t> (index)]; };

    ModuleConstants m;
    m.followOn = isOn (v (param::followOn));
    m.strikeOn = isOn (v (param::strikeOn));
    m.sparksOn = isOn (v (param::sparksOn));
    m.fineOn = isOn (v (param::fineOn));
    m.dryOn = isOn (v (param::dryOn));
    m.matchOn = isOn (v (param::match));
    m.morphTarget = isOn (v (param::engine)) ? 1.0f : 0.0f;

    m.followAmount = v (param::followAmount);
    m.attackCoef = envelopeCoef (v (param::followAttack), sr);
    m.releaseCoef = envelopeCoef (v (param::followRelease), sr);

    // With sparks off these three keep the defaults of ModuleConstants, while glassDrive below
    // reads the spin parameter regardless.
    if (m.sparksOn)
    {
        m.spinEff = v (param::spin);
        m.sparksAmount = 1.6f * v (param::sparks);
        m.crushEff = v (param::crush);
    }

    const double spin = v (param::spin);
    m.glassDrive = static_cast<float> (1.0 + 24.0 * spin * spin);
    // Scales tanh (0.3 * drive) back to 0.3, so that level holds as the drive rises.
    m.glassNorm = static_cast<float> (0.3 / std::tanh (0.3 * static_cast<double> (m.glassDrive)));

    const double spinEff = m.spinEff;
    m.knifeDrive = static_cast<float> (1.0 + 16.0 * spinEff * spinEff);
    m.knifeBias = static_cast<float> (0.15 * spinEff);
    const double bias = m.knifeBias;
    // Subtracting tanh (bias) removes the offset the bias adds at zero input. The fallback of 3000
    // is 0.3 / 0.0001, the value at the threshold.
    const double d = std::tanh (0.3 * static_cast<double> (m.knifeDrive) + bias) - std::tanh (bias);
    m.knifeNorm = d > 0.0001 ? static_cast<float> (0.3 / d) : 3000.0f;

    const double crush = m.crushEff;
    m.crushHold = static_cast<float> (1.0 + 40.0 * crush * crush);
    // From crush 0 to 1 the levels fall from 65536 to 8, by equal ratios for equal steps.
    m.crushLevels = static_cast<float> (std::exp2 (16.0 - 13.0 * crush));

    // Stays below half the rate, where the tangent would blow up: 44.1 kHz gives 19845 Hz, 48 kHz
    // gives 20000.
    m.nyquistLimit = static_cast<float> (std::min (0.45 * sr, 20000.0));
    m.piOverRate = juce::MathConstants<float>::pi / static_cast<float> (sr);
    m.keepHz = v (param::keep);
    m.keep = butterworthAt (m.keepHz, m.nyquistLimit, sr);
    m.lowCut = butterworthAt (v (param::lowCut), m.nyquistLimit, sr);
    m.highCut = butterworthAt (v (param::highCut), m.nyquistLimit, sr);

    m.coarseGain = v (param::coarse) / 0.8f;
    m.fineGain = v (param::fine) / 0.8f;
    const double spread = v (param::fineSpread);
    const double quarterPi = juce::MathConstants<double>::pi / 4.0;
    // Spread 0 puts both blades at 45 degrees, the centre; spread 1 sends coarse fully left and
    // fine fully right. Squared gains sum to 1 throughout.
    const double a = (1.0 - spread) * quarterPi;
    const double b = (1.0 + spread) * quarterPi;
    m.cosA = static_cast<float> (std::cos (a));
    m.sinA = static_cast<float> (std::sin (a));
    m.cosB = static_cast<float> (std::cos (b));
    m.sinB = static_cast<float> (std::sin (b));
    m.nearGain = static_cast<float> (0.5 + 0.5 * spread);
    m.farGain = static_cast<float> (0.5 - 0.5 * spread);
    m.fineModeShown = safeTrunc (v (param::fineMode));
    m.fineRoute = juce::jlimit (0, 2, m.fineModeShown); // the nearest of the three

    const float mix = v (param::mix);
    m.dryTarget = m.dryOn ? 1.0f - mix : 0.0f;
    m.mixTarget = mix;
    const float outDb = v (param::output);
    // -100 dB and below become true silence; -20 dB gives 0.1.
    m.outGain = outDb > -100.0f ? static_cast<float> (std::pow (10.0, static_cast<double> (outDb) / 20.0)) : 0.0f;
    m.width = v (param::width);

    const float press = v (param::press);
    m.pressOn = press > 0.0f;
    m.pressExponent = 0.8f * press;

    m.chop = v (param::pulseDepth);
    m.gateLength = v (param::pulseLength);
    m.kick = v (param::kick);
    m.strikeShape = wholeValue (values, param::strikeShape);

    m.chopCoef = smoothing (0.0025, sr);
    m.dryMixCoef = smoothing (0.020, sr);
    m.pressSlowCoef = smoothing (0.300, sr);
    m.pressGainCoef = smoothing (0.003, sr);
    m.powerCoef = smoothing (0.500, sr);
    m.matchCoef = smoothing (0.250, sr);
    m.pressUpCoef = smoothing (0.002, sr);
    m.pressDownCoef = smoothing (0.070, sr);
    m.freezeCoef = smoothing (0.050, sr);
    return m;
}

} // namespace zelvo::mordavel::reference::dsp
