#include "ZelvoMordavelProcessor.h"

#include "Lfo.h"

#include <cmath>

using namespace zelvo::mordavel;

namespace
{
    constexpr int kChunk = 64;

    double finiteOr (double value, double fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }
} // namespace

ZelvoMordavelProcessor::BlockTransport ZelvoMordavelProcessor::readTransport() const
{
    BlockTransport t;
    t.standalone = wrapperType == wrapperType_Standalone;

    if (auto* head = getPlayHead())
    {
        if (const auto position = head->getPosition())
        {
            if (const auto bpm = position->getBpm())
                t.bpm = *bpm;
            if (const auto sig = position->getTimeSignature())
                t.beatsPerBar = sig->numerator < 2 ? 1 : sig->numerator;
            if (const auto ppq = position->getPpqPosition())
            {
                t.ppq = finiteOr (*ppq, 0.0);
                t.hasPpq = true;
            }
            t.playing = position->getIsPlaying();
        }
    }

    if (t.standalone)
        t.bpm = rawValues[param::tempo]->load (std::memory_order_relaxed);

    t.safeBpm = (std::isfinite (t.bpm) && t.bpm > 1.0) ? t.bpm : 120.0;
    return t;
}

void ZelvoMordavelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    for (int i = 0; i < kNumParams; ++i)
        values[(size_t) i] = rawValues[(size_t) i]->load (std::memory_order_relaxed);

    // Controllers moved in this block are heard from the next one: the
    // snapshot above is already taken.
    midiMap->handleBlock (midi, midiScratch, channelsOwnedByHost ? 0 : midiChannel.load (std::memory_order_relaxed),
                          programChange.load (std::memory_order_relaxed));

    const auto transport = readTransport();
    pad->bpm.store (transport.safeBpm, std::memory_order_relaxed);
    pad->ppq.store (transport.ppq, std::memory_order_relaxed);
    pad->playing.store (transport.playing && transport.hasPpq && ! transport.standalone, std::memory_order_relaxed);
    const double sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 48000.0;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    const int numInputs = juce::jmin (getTotalNumInputChannels(), numChannels);

    // VAIVÉN: the ferry replaces set A and fills set B; off, it stands on the knobs.
    bool twoEngines = false;
    float crossTarget = 0.0f;
    if (isOn (values[param::vaivenOn]))
        twoEngines = ferryStep (transport, numSamples, numChannels, sampleRate, crossTarget);
    else
        ferry.followKnobs (values[param::vaivenPos], values[param::vaivenPadX], values[param::vaivenPadY]);

    if (! buffer.hasBeenCleared())
        for (int ch = numInputs; ch < numChannels; ++ch)
            buffer.clear (ch, 0, numSamples);

    for (int ch = 0; ch < numInputs; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
    }

    if (! inputSeen.load (std::memory_order_relaxed) && numChannels > 0 && ! buffer.hasBeenCleared())
        if (buffer.getMagnitude (0, numSamples) > 0.0001f)
            inputSeen.store (true, std::memory_order_relaxed);

    bool anyLfo = false;
    for (int k = 0; k < kNumLfos; ++k)
        anyLfo = anyLfo || isOn (values[(size_t) param::lfoBase (k)]);

    const bool hostPlaying = ! transport.standalone && transport.playing;
    if (hostPlaying)
        beatClock = transport.ppq;

    const ValueArray setA = values;
    const ValueArray setB = valuesB;
    if (twoEngines)
        startEngineB (buffer, crossTarget);
    else
        bInSync = false;

    for (int offset = 0; offset < numSamples; offset += kChunk)
    {
        const int n = juce::jmin (kChunk, numSamples - offset);
        values = setA;
        if (twoEngines)
            valuesB = setB;

        if (anyLfo)
            applyLfos (setA, twoEngines ? &setB : nullptr, transport.beatsPerBar);

        Transport chunkTransport;
        chunkTransport.hostSync = ! transport.standalone;
        chunkTransport.playing = transport.playing;
        chunkTransport.bpm = transport.bpm;
        chunkTransport.ppqPosition = transport.ppq + offset * transport.safeBpm / 60.0 / sampleRate;
        chunkTransport.beatsPerBar = transport.beatsPerBar;

        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), numChannels, offset, n);
        engineA.process (values, chunk, chunkTransport);

        if (twoEngines)
        {
            juce::AudioBuffer<float> chunkB (scratch.getArrayOfWritePointers(), numChannels, offset, n);
            engineB.process (valuesB, chunkB, chunkTransport);
        }

        if (hostPlaying)
            beatClock += n * transport.safeBpm / 60.0 / sampleRate;
        else if (transport.standalone)
            beatClock = engineA.beatPosition;
    }

    if (numSamples > 0 && numChannels > 0)
        buffer.setNotClear();

    if (twoEngines)
        crossfadeEngines (buffer, crossTarget);

    for (int i = 0; i < kNumParams; ++i)
        liveValues[(size_t) i].store (values[(size_t) i], std::memory_order_relaxed);
    lastProcessMs.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);

    midi.clear();
}

void ZelvoMordavelProcessor::applyLfos (const ValueArray& setA, const ValueArray* setB, int beatsPerBar) noexcept
{
    std::array<float, kNumParams> offsets {};
    std::array<int, kNumLfos> touched {};
    int numTouched = 0;

    for (int k = 0; k < kNumLfos; ++k)
    {
        const int base = param::lfoBase (k);
        const double cycle = getLfoRateBeats (wholeValue (setA, base + 2), beatsPerBar);
        const float out = lfoValue (wholeValue (setA, base + 1), beatClock / cycle, lfoSeed (k));
        lfoOutputs[(size_t) k].store (out, std::memory_order_relaxed);

        if (isOn (setA[(size_t) base]))
        {
            const int target = kLfoTargets[(size_t) wholeValue (setA, base + 3)].index;
            const float depth = setA[(size_t) base + 4];
            if (std::isfinite (depth))
            {
                offsets[(size_t) target] += out * 0.5f * depth;
                touched[(size_t) numTouched++] = target;
            }
        }
    }

    for (int t = 0; t < numTouched; ++t)
    {
        const auto i = (size_t) touched[(size_t) t];
        const float offset = offsets[i];
        if (offset == 0.0f)
            continue;

        auto* p = params[i];
        const bool whole = getParamSpec ((int) i).isDiscrete();
        const auto modulate = [p, offset, whole] (float plain)
        {
            const float v = p->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, p->convertTo0to1 (plain) + offset));
            return whole ? std::round (v) : v;
        };

        values[i] = modulate (setA[i]);
        if (setB != nullptr)
            valuesB[i] = modulate ((*setB)[i]);
    }
}
