#include "ZelvoMordavelProcessor.h"

#include "InputGuard.h"
#include "Lfo.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
 #include <xmmintrin.h>
#endif

using namespace zelvo::mordavel;

namespace
{
    constexpr int kChunk = 64;

    /** Denormals flushed for the block, as juce::ScopedNoDenormals does, but
        the status register is written only when the flags are not set
        already (its two writes a block cost about half a percent at
        32-sample blocks); the sticky exception flags are not put back. */
    class BlockNoDenormals
    {
    public:
       #if defined(__x86_64__) || defined(__i386__)
        BlockNoDenormals() noexcept : before (_mm_getcsr())
        {
            if ((before & kMask) != kMask)
                _mm_setcsr (before | kMask);
        }

        ~BlockNoDenormals()
        {
            if ((before & kMask) != kMask)
                _mm_setcsr (before);
        }

    private:
        static constexpr unsigned kMask = 0x8040; // flush to zero, denormals are zero
        const unsigned before;
       #else
    private:
        const juce::ScopedNoDenormals noDenormals;
       #endif
        JUCE_DECLARE_NON_COPYABLE (BlockNoDenormals)
    };

    double finiteOr (double value, double fallback) noexcept
    {
        return std::isfinite (value) ? value : fallback;
    }

    juce::uint32 bitsOf (float value) noexcept
    {
        juce::uint32 bits;
        std::memcpy (&bits, &value, sizeof bits);
        return bits;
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
            t.heard = true;
            if (const auto bpm = position->getBpm())
                t.bpm = *bpm;
            if (const auto sig = position->getTimeSignature())
                t.beatsPerBar = sig->numerator < 2 ? 1 : sig->numerator;
            if (const auto ppq = position->getPpqPosition())
            {
                t.ppq = finiteOr (*ppq, 0.0);
                t.hasPpq = true;
            }
            else if (const auto samples = position->getTimeInSamples(); samples.hasValue() && t.bpm > 1.0 && getSampleRate() > 0.0)
            {
                // Some LV2 hosts give the bar and the sample but no beat: at a
                // steady tempo the beat follows from the sample.
                t.ppq = finiteOr ((double) *samples / getSampleRate() * t.bpm / 60.0, 0.0);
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

ZelvoMordavelProcessor::BlockTransport ZelvoMordavelProcessor::blockTransport (int numSamples, double sampleRate) noexcept
{
    auto t = readTransport();
    if (wrapperType != wrapperType_LV2)
        return t;

    if (t.heard)
    {
        carriedTransport = t;
        hasCarriedTransport = true;
    }
    else if (hasCarriedTransport)
    {
        t = carriedTransport;
        t.heard = false;
    }

    if (hasCarriedTransport && carriedTransport.playing)
        carriedTransport.ppq += numSamples * carriedTransport.safeBpm / 60.0 / sampleRate;
    return t;
}

float ZelvoMordavelProcessor::normalisedOf (int i, float plain) const noexcept
{
    const auto& range = *ranges[(size_t) i];
    return range.convertTo0to1 (range.snapToLegalValue (plain));
}

void ZelvoMordavelProcessor::readKnobs() noexcept
{
    // The LFOs' rows of the last block go back to their knobs (the ferry
    // step puts them back in valuesB).
    for (int t = 0; t < numLfoRows; ++t)
    {
        values[(size_t) lfoRows[(size_t) t]] = knobs[(size_t) lfoRows[(size_t) t]];
        markPublish (lfoRows[(size_t) t]);
    }
    valuesTouched = valuesTouched || numLfoRows > 0;

    const bool anyMarks = anyMoved.load (std::memory_order_relaxed)
                       && anyMoved.exchange (false, std::memory_order_acquire);
    for (int w = 0; w < kRowWords && anyMarks; ++w)
    {
        auto& word = movedRows[(size_t) w];
        if (word.load (std::memory_order_relaxed) == 0)
            continue;

        auto bits = word.exchange (0, std::memory_order_acquire);
        valuesTouched = valuesTouched || bits != 0;
        lfoSetupsKnown = lfoSetupsKnown && bits == 0;
        normStale[(size_t) w] |= bits;
        publishRows[(size_t) w] |= bits;
        while (bits != 0)
        {
            const int i = 32 * w + __builtin_ctz (bits);
            bits &= bits - 1;
            knobs[(size_t) i] = rawValues[(size_t) i]->load (std::memory_order_relaxed);
            values[(size_t) i] = knobs[(size_t) i];
        }
    }

    // After a ferry block the carried rows hold the ferry's values. A ferry
    // step writes every row again; otherwise they go back to the knobs.
    if (! valuesAreKnobs && ! isOn (knobs[param::vaivenOn]))
    {
        values = knobs;
        publishScan = true;
        valuesAreKnobs = true;
        ferryHeld = false;
        valuesTouched = true;
    }
}

void ZelvoMordavelProcessor::forgetBlockMemory() noexcept
{
    const auto all = everyRow();
    for (size_t w = 0; w < movedRows.size(); ++w)
        movedRows[w].fetch_or (all[w], std::memory_order_relaxed);
    anyMoved.exchange (true, std::memory_order_release);
    valuesAreKnobs = false;
    ferryHeld = false;
    carriedKnown = false;
    publishAll = true;
    ferry.forgetBlend();
}

void ZelvoMordavelProcessor::publishValues() noexcept
{
    // Nothing wrote values since the last block: liveValues holds them already.
    if (! valuesTouched && ! publishAll)
        return;
    valuesTouched = false;

    const bool scan = publishScan;
    const int numMoving = publishMoving;
    publishScan = false;
    publishMoving = 0;

    if (publishAll)
    {
        for (size_t i = 0; i < (size_t) kNumParams; ++i)
            liveValues[i].store (values[i], std::memory_order_relaxed);
        published = values;
        publishAll = false;
        publishRows = {};
        return;
    }

    if (! scan)
    {
        // Only the rows written since the last block can differ. The ferry's
        // moving rows nearly always do, so they are stored without a look.
        const int* rows = ferry.changed.data();
       #pragma GCC unroll 4
        for (int k = 0; k < numMoving; ++k)
        {
            const auto i = (size_t) rows[k];
            published[i] = values[i];
            liveValues[i].store (values[i], std::memory_order_relaxed);
        }

        for (size_t w = 0; w < publishRows.size(); ++w)
        {
            for (auto bits = publishRows[w]; bits != 0; bits &= bits - 1)
            {
                const auto i = 32 * w + (size_t) __builtin_ctz (bits);
                if (bitsOf (values[i]) != bitsOf (published[i]))
                {
                    published[i] = values[i];
                    liveValues[i].store (values[i], std::memory_order_relaxed);
                }
            }
            publishRows[w] = 0;
        }
        return;
    }

    publishRows = {};

    // liveValues has this one writer; published mirrors it, so rows that
    // already hold the value are found sixteen at a time and left alone.
    constexpr size_t group = 16;
    static_assert (kNumParams % group == 0, "whole groups");
    for (size_t g = 0; g < (size_t) kNumParams; g += group)
    {
        juce::uint32 differ = 0;
        for (size_t i = g; i < g + group; ++i)
            differ |= bitsOf (values[i]) ^ bitsOf (published[i]);
        if (differ == 0)
            continue;

        for (size_t i = g; i < g + group; ++i)
        {
            if (bitsOf (values[i]) != bitsOf (published[i]))
            {
                published[i] = values[i];
                liveValues[i].store (values[i], std::memory_order_relaxed);
            }
        }
    }
}

void ZelvoMordavelProcessor::settleHostValues()
{
    // What the wrapper holds now reaches the host after this block.
    programAwaitsBlock.store (false, std::memory_order_relaxed);
    if (announceInNextBlock.load (std::memory_order_relaxed)
        && announceInNextBlock.exchange (false, std::memory_order_acquire))
        announceHostValues();
}

void ZelvoMordavelProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    settleHostValues();
    juce::AudioProcessor::processBlockBypassed (buffer, midi);
}

void ZelvoMordavelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const BlockNoDenormals noDenormals;

    settleHostValues();
    readKnobs();

    // Controllers moved in this block are heard from the next one: the
    // snapshot above is already taken.
    if (! midi.isEmpty())
        midiMap->handleBlock (midi, midiScratch, channelsOwnedByHost ? 0 : midiChannel.load (std::memory_order_relaxed),
                              programChange.load (std::memory_order_relaxed));

    const double sampleRate = getSampleRate() > 0.0 ? getSampleRate() : 48000.0;
    const int numSamples = buffer.getNumSamples();
    const auto transport = blockTransport (numSamples, sampleRate);
    pad->bpm.store (transport.safeBpm, std::memory_order_relaxed);
    pad->ppq.store (transport.ppq, std::memory_order_relaxed);
    pad->playing.store (transport.playing && transport.hasPpq && ! transport.standalone, std::memory_order_relaxed);

    const int numChannels = buffer.getNumChannels();
    const int numInputs = juce::jmin (getTotalNumInputChannels(), numChannels);

    // VAIVÉN: the ferry replaces set A and fills set B; off, it stands on the knobs.
    bool twoEngines = false;
    float crossTarget = 0.0f;
    if (isOn (knobs[param::vaivenOn]))
        twoEngines = ferryStep (transport, numSamples, numChannels, sampleRate, crossTarget);
    else
        ferry.followKnobs (values[param::vaivenPos], values[param::vaivenPadX], values[param::vaivenPadY]);

    if (! buffer.hasBeenCleared())
        for (int ch = numInputs; ch < numChannels; ++ch)
            buffer.clear (ch, 0, numSamples);

    if (numInputs > 0)
        zelvo::zeroNonFinite (buffer.getArrayOfWritePointers(), numInputs, numSamples, wideBlocks);

    if (! inputSeen.load (std::memory_order_relaxed) && numChannels > 0 && ! buffer.hasBeenCleared())
        if (buffer.getMagnitude (0, numSamples) > 0.0001f)
            inputSeen.store (true, std::memory_order_relaxed);

    bool anyLfo = false;
    for (int k = 0; k < kNumLfos; ++k)
        anyLfo = anyLfo || isOn (values[(size_t) param::lfoBase (k)]);

    const bool hostPlaying = ! transport.standalone && transport.playing;
    if (hostPlaying)
        beatClock = transport.ppq;

    if (twoEngines)
        startEngineB (buffer, crossTarget);
    else
        bInSync = false;
    numLfoRows = 0;

    // Every chunk starts from the block's sets: applyLfos puts back the rows
    // the last chunk moved, so offsets never build up.
    for (int offset = 0; offset < numSamples; offset += kChunk)
    {
        const int n = juce::jmin (kChunk, numSamples - offset);

        if (anyLfo)
            applyLfos (twoEngines, transport.beatsPerBar);

        Transport chunkTransport;
        chunkTransport.hostSync = ! transport.standalone;
        chunkTransport.playing = transport.playing;
        chunkTransport.bpm = transport.bpm;
        chunkTransport.ppqPosition = transport.ppq + offset * transport.safeBpm / 60.0 / sampleRate;
        chunkTransport.beatsPerBar = transport.beatsPerBar;

        // A block of one chunk goes to the engine as it is (unless marked
        // cleared: a chunk's view of it never is); a view costs a set-up.
        if (n == numSamples && ! buffer.hasBeenCleared())
        {
            engineA.process (values, buffer, chunkTransport);
        }
        else
        {
            juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), numChannels, offset, n);
            engineA.process (values, chunk, chunkTransport);
        }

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

    publishValues();
    // The editor asks only whether audio ran in the last few hundred ms:
    // the clock is read once per 10 ms of audio, not per block.
    samplesSinceStamp += numSamples;
    if (samplesSinceStamp >= 0.01 * sampleRate)
    {
        lastProcessMs.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
        samplesSinceStamp = 0.0;
    }

    midi.clear();
}

void ZelvoMordavelProcessor::applyLfos (bool withB, int beatsPerBar) noexcept
{
    // Back to the block's sets first. The LFOs' own rows (on, wave, rate,
    // target, depth) are never moved, by the LFOs or by the ferry, so they
    // read as the block's.
    for (int t = numLfoRows; --t >= 0;)
    {
        const auto i = (size_t) lfoRows[(size_t) t];
        markPublish (lfoRows[(size_t) t]);
        values[i] = lfoBeforeA[(size_t) t];
        if (withB)
            valuesB[i] = lfoBeforeB[(size_t) t];
    }
    numLfoRows = 0;

    // What the LFOs' own rows say changes only when a knob moves.
    if (! lfoSetupsKnown || lfoSetupsBar != beatsPerBar)
    {
        for (int k = 0; k < kNumLfos; ++k)
        {
            const int base = param::lfoBase (k);
            auto& setup = lfoSetups[(size_t) k];
            setup.cycle = getLfoRateBeats (wholeValue (values, base + 2), beatsPerBar);
            setup.wave = wholeValue (values, base + 1);
            setup.depth = values[(size_t) base + 4];
            setup.moves = isOn (values[(size_t) base]) && std::isfinite (setup.depth);
            setup.target = setup.moves ? kLfoTargets[(size_t) wholeValue (values, base + 3)].index : 0;
            setup.whole = setup.moves && getParamSpec (setup.target).isDiscrete();
        }
        lfoSetupsKnown = true;
        lfoSetupsBar = beatsPerBar;
    }

    // The offset of each target row, summed in LFO order.
    std::array<int, kNumLfos> touched {};
    std::array<bool, kNumLfos> wholes {};
    std::array<float, kNumLfos> offsets {};
    int numTouched = 0;

    for (int k = 0; k < kNumLfos; ++k)
    {
        const auto& setup = lfoSetups[(size_t) k];
        const float out = lfoValue (setup.wave, beatClock / setup.cycle, lfoSeed (k));
        lfoOutputs[(size_t) k].store (out, std::memory_order_relaxed);

        if (setup.moves)
        {
            const int target = setup.target;
            int t = 0;
            while (t < numTouched && touched[(size_t) t] != target)
                ++t;
            if (t == numTouched)
            {
                touched[(size_t) t] = target;
                wholes[(size_t) t] = setup.whole;
                offsets[(size_t) t] = 0.0f;
                ++numTouched;
            }
            offsets[(size_t) t] += out * 0.5f * setup.depth;
        }
    }

    for (int t = 0; t < numTouched; ++t)
    {
        const int row = touched[(size_t) t];
        const auto i = (size_t) row;
        const float offset = offsets[(size_t) t];
        if (offset == 0.0f)
            continue;

        const bool whole = wholes[(size_t) t];
        const auto modulate = [this, row, offset, whole] (float plain)
        {
            const float v = plainOf (row, juce::jlimit (0.0f, 1.0f, normalisedOf (row, plain) + offset));
            return whole ? std::round (v) : v;
        };

        valuesTouched = true;
        markPublish (row);
        lfoRows[(size_t) numLfoRows] = row;
        lfoBeforeA[(size_t) numLfoRows] = values[i];
        lfoBeforeB[(size_t) numLfoRows] = valuesB[i];
        ++numLfoRows;

        values[i] = modulate (values[i]);
        if (withB)
            valuesB[i] = modulate (valuesB[i]);
    }
}
