#pragma once

// Helpers shared by the engine tests: value arrays, buffers and transports.

#include "Engine.h"
#include "Parameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>

namespace zelvo::mordavel::test
{

constexpr double kRate = 48000.0;

inline ValueArray defaults()
{
    return getDefaultValues();
}

inline void set (ValueArray& v, int index, float value)
{
    v[static_cast<size_t> (index)] = value;
}

/** Sets every step of a lane to value. */
inline void fillLane (ValueArray& v, Lane lane, float value)
{
    for (int s = 0; s < kLaneSteps; ++s)
        set (v, laneStep (lane, s), value);
}

/** A host that plays at bpm from ppq. */
inline Transport hostAt (double ppq, double bpm = 120.0, int beatsPerBar = 4, bool playing = true)
{
    Transport t;
    t.hostSync = true;
    t.playing = playing;
    t.bpm = bpm;
    t.ppqPosition = ppq;
    t.beatsPerBar = beatsPerBar;
    return t;
}

/** The standalone's own clock. */
inline Transport ownClock (double bpm = 120.0)
{
    Transport t;
    t.hostSync = false;
    t.bpm = bpm;
    return t;
}

/** Fills every channel with f(channel, sample). */
inline void fill (juce::AudioBuffer<float>& b, const std::function<float (int, int)>& f)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (ch, i, f (ch, i));
}

/** A sine of amplitude a at hz, phase continuous from sample offset. */
inline std::function<float (int, int)> sine (double hz, float a, long offset = 0)
{
    return [=] (int, int i) {
        return a * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * hz * static_cast<double> (offset + i) / kRate));
    };
}

inline float peakOf (const juce::AudioBuffer<float>& b, int channel)
{
    return b.getMagnitude (channel, 0, b.getNumSamples());
}

/** Runs a one-sample chunk at host position ppq (silent input). */
inline void tickAt (Engine& e, const ValueArray& v, double ppq, double bpm = 120.0, int beatsPerBar = 4)
{
    juce::AudioBuffer<float> b (2, 1);
    b.clear();
    e.process (v, b, hostAt (ppq, bpm, beatsPerBar));
}

} // namespace zelvo::mordavel::test
