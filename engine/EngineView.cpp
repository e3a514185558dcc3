/*
 * Copies the engine's running state into a view for the display, and works out from a blade's part
 * of it how strongly its filters pass a given frequency. publish holds the display lock
 * throughout, picks one engine's coefficients for both blades, turns formant coefficients back
 * into hertz and finds the place within the current step. magnitudeAt needs nothing but the blade
 * record filled there, so a curve can be evaluated without touching the engine.
 */
#include "EngineView.h"

#include "EngineChunk.h"

#include <cmath>
#include <complex>
#include <cstdint>

namespace zelvo::mordavel
{

namespace
{
    using Complex = std::complex<float>;

    // Gives s = j hz / centre, so 2000 Hz against a centre of 1000 is 2j. The floor of 1 keeps a
    // zero centre from dividing by zero.
    Complex normalised (float hz, float centre) noexcept
    {
        return { 0.0f, hz / std::max (centre, 1.0f) };
    }

    // Multiplies h by itself, eight factors at most; a stages of 1 or less returns h unchanged.
    Complex power (Complex h, int stages) noexcept
    {
        Complex r = h;
        for (int i = 1; i < std::min (stages, 8); ++i)
            r *= h;
        return r;
    }

    /** Sum of the formant band-passes at hz, each k * s / (s^2 + k s + 1) times its gain. */
    Complex formantSum (const BladeView& b, float hz) noexcept
    {
        Complex sum {};
        for (size_t i = 0; i < 3; ++i)
        {
            const auto s = normalised (hz, b.formantHz[i]);
            sum += b.formantGain[i] * b.formantK[i] * s / (s * s + b.formantK[i] * s + 1.0f);
        }
        return sum;
    }

    /** std::floor, in fewer steps where it is not one instruction: the
        truncation, one less where that rounded up, with q's sign (floor's
        result always has it, -0 included). From 2^52 up, and for what is not
        a number, floor gives q itself. */
    double floorOf (double q) noexcept
    {
        // Negated so that a NaN also leaves here: converting it, or a huge value, to an integer
        // below would be undefined.
        if (! (std::abs (q) < 4503599627370496.0))
            return q;
        double t = static_cast<double> (static_cast<std::int64_t> (q));
        // Truncation rounds negatives up: -2.5 becomes -2, which is above q, so the result is -3.
        if (t > q)
            t -= 1.0;
        return std::copysign (t, q);
    }

    // Inverts g = tan (pi hz / sampleRate): g = 1 at 48000 gives 12000 Hz.
    float formantCentre (float g, double sampleRate) noexcept
    {
        return static_cast<float> (std::atan (static_cast<double> (g)) * sampleRate
                                   / static_cast<double> (juce::MathConstants<float>::pi));
    }

    // Both coefficient records carry their formants the same way; the
    // centres are remembered with the coefficients they come from (an atan
    // each, for a display).
    template <typename Coefficients>
    void formantsFrom (BladeView& v, const Coefficients& c, double sampleRate, Remembered<3, 3>& centres) noexcept
    {
        if (c.formantsOn)
        {
            const float* hz = centres.get ({ c.formantG[0], c.formantG[1], c.formantG[2] }, [&c, sampleRate] (float* out) {
                for (size_t i = 0; i < 3; ++i)
                    out[i] = formantCentre (c.formantG[i], sampleRate);
            });
            v.formantHz = { hz[0], hz[1], hz[2] };
        }
        else
        {
            // The centres stay usable divisors, since magnitudeAt decides by vowel alone whether
            // to read them.
            v.formantHz = { 1000.0f, 1000.0f, 1000.0f };
        }
        v.formantK = c.formantK;
        v.formantGain = c.formantGain;
    }

    // Leaves the glass-only fields as they were, as fromGlass does the knife's mixes, so v.glass
    // must match the function called.
    void fromKnife (BladeView& v, const Engine::Coef& c, double sampleRate, Remembered<3, 3>& centres) noexcept
    {
        v.k = c.k;
        v.lowMix = c.lowMix;
        v.bandMix = c.bandMix;
        v.highMix = c.highMix;
        v.stages = c.stages;
        v.vowel = c.vowel;
        v.formantMakeup = c.formantMakeup;
        formantsFrom (v, c, sampleRate, centres);
    }

    void fromGlass (BladeView& v, const Engine::GlassCoef& c, double sampleRate, Remembered<3, 3>& centres) noexcept
    {
        v.k = c.k;
        v.stages = c.stages;
        v.vowel = c.vowel;
        v.glassLow = c.low;
        v.glassBand = c.band;
        v.glassHigh = c.high;
        v.biteGain = c.biteGain;
        formantsFrom (v, c, sampleRate, centres);
    }
} // namespace

float BladeView::magnitudeAt (float hz) const noexcept
{
    const auto s = normalised (hz, cutoffHz);
    // At the cutoff s * s is -1 and only k * s remains, so a smaller k gives a higher peak.
    const auto d = s * s + k * s + 1.0f;
    Complex e;

    if (! glass)
    {
        const auto h = (lowMix + bandMix * k * s + highMix * s * s) / d;
        e = stages >= 2 ? power (h, stages) : h;
        if (vowel > 0.001f)
            e = (1.0f - vowel) * e + vowel * (1.0f + formantMakeup * formantSum (*this, hz));
    }
    else
    {
        Complex p {};
        // Either path is skipped when its share of the blend is about a thousandth or less.
        if (vowel < 0.999f)
        {
            const auto h = (glassLow + std::max (k, 0.05f) * glassBand * biteGain * s + glassHigh * s * s) / d;
            p = stages >= 2 ? power (h, stages) : h;
        }
        const Complex g = vowel > 0.001f ? 2.0f * formantSum (*this, hz) : Complex {};
        e = (1.0f - vowel) * p + vowel * g;
    }

    // The fourth-order crossover at KEEP: the band below passes untouched.
    const auto u = normalised (hz, keepHz);
    // At keepHz, u is j and b2 is -2, so both bands weigh -0.5; with e = 1 they add up to
    // magnitude 1.
    const auto b = u * u + juce::MathConstants<float>::sqrt2 * u + 1.0f;
    const auto b2 = b * b;
    const auto u2 = u * u;
    return std::abs (1.0f / b2 + (u2 * u2 / b2) * e);
}

//==============================================================================
void Engine::publish (const ValueArray& values, const Chunk& chunk) noexcept
{
    const DisplayLock::ScopedLockType sl (lock);

    // The display shows one engine, never a blend, switching halfway through the crossfade.
    const bool glass = engineMorph >= 0.5f;
    const float keepHz = values[param::keep];
    const bool fineOn = chunk.mods.fineOn;

    auto fill = [&] (BladeView& v, int blade, bool active) {
        v.active = active;
        v.glass = glass;
        v.keepHz = keepHz;
        auto& centres = memo.formantCentres[blade];
        if (glass)
        {
            v.cutoffHz = chunk.glassCut[blade];
            fromGlass (v, chunk.glass[blade], sampleRate, centres);
        }
        else
        {
            v.cutoffHz = chunk.knifeCut[blade];
            fromKnife (v, chunk.knife[blade], sampleRate, centres);
        }
    };
    // A still chunk keeps the records, and with them the blades' views.
    if (! still)
    {
        fill (view.coarse, 0, true);
        if (fineOn)
        {
            fill (view.fine, 1, true);
        }
        else
        {
            // The copy brings coarse's active flag along, so it has to be cleared afterwards.
            view.fine = view.coarse;
            view.fine.active = false;
        }
    }

    view.steps = steps;
    // Adding 32 keeps the index positive before the mask wraps it: ringIndex 3 with lag 5 reads
    // entry 30.
    view.fineSteps = laneRing[static_cast<size_t> ((ringIndex - chunk.lag + 32) & 31)]; // the lag is 0..15
    view.lengths = chunk.lengths;

    double beat = beatPosition;
    if (chunk.restartBeats > 0.0)
    {
        // fmod keeps the sign of beat: -1 in a period of 4 stays -1 and is lifted to 3.
        beat = std::fmod (beat, chunk.restartBeats);
        if (beat < 0.0)
            beat += chunk.restartBeats;
    }
    double pair = floorOf (beat / chunk.pairBeats);
    // A NaN or a pair number too large for exact fractions falls back to the start of a pair.
    if (! (std::abs (pair) < 4503599627370496.0))
    {
        beat = 0.0;
        pair = 0.0;
    }
    const double into = beat - pair * chunk.pairBeats;
    // Each step of a pair has its own length. With first 0.75, second 0.25 and pairBeats 1, beat
    // 2.875 leaves into at 0.875, a phase of 0.5.
    view.stepPhase = static_cast<float> (into < chunk.first ? into / chunk.first : (into - chunk.first) / chunk.second);

    view.kick = strikeFlash;
    view.stepCounter = stepCounter;
    view.skipped = skipped;
    view.chop = chopGain;
    // Reaches full scale once followEnv is a third.
    view.follow = std::min (3.0f * followEnv, 1.0f);
    view.kickOctaves = kickOctaves;
    view.inputMeter = meters[0];
    view.wetMeter = meters[1];
    view.freeze = freeze;
    view.spin = chunk.mods.sparksOn ? values[param::spin] : 0.0f;
    view.crush = chunk.mods.sparksOn ? values[param::crush] : 0.0f;
    view.bite = glass ? glassNow[0].bite : knifeNow[0].bite;
    view.sparksMeter = meters[2];
    view.pressMeter = meters[3];
    // Shows the distance from unity gain either way: 0.7 and 1.3 both read 0.3.
    view.press = std::min (1.0f, std::abs (1.0f - pressGain));
    view.stone = chunk.blades.stone;
    view.fineMode = chunk.mods.fineModeShown;
    view.morph = engineMorph;
    view.running = running;
    view.bpm = chunk.bpm;
}

} // namespace zelvo::mordavel
