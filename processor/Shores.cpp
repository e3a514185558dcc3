#include "ZelvoMordavelProcessor.h"

#include <cmath>
#include <cstring>

using namespace zelvo::mordavel;
using zelvo::mordavel::ui::HistoryNames;

namespace
{
    /** Swaps all eight shore slots. */
    class ShoresSwap : public juce::UndoableAction
    {
    public:
        using Shores = ZelvoMordavelProcessor::Shores;

        ShoresSwap (ZelvoMordavelProcessor& p, Shores b, Shores a)
            : processor (p), before (std::move (b)), after (std::move (a)) {}

        bool perform() override
        {
            processor.putShores (after);
            return true;
        }

        bool undo() override
        {
            processor.putShores (before);
            return true;
        }

    private:
        ZelvoMordavelProcessor& processor;
        Shores before, after;
    };

    /** The tempo the ferry travels at: 120 for none (or not a number),
        clamped to 20..999. */
    double ferryTempo (double bpm) noexcept
    {
        return bpm > 0.0 ? juce::jlimit (20.0, 999.0, bpm) : 120.0;
    }

    bool sameBits (float a, float b) noexcept
    {
        return std::memcmp (&a, &b, sizeof a) == 0;
    }

    /** plainOf's straight form over packed arrays. No fused multiply-add in
        either form, so both give the scalar arithmetic's bits. */
    [[gnu::always_inline]] inline void straightPass (const float* blend, const float* starts, const float* ends,
                                                     float* plain, int n) noexcept
    {
        for (int k = 0; k < n; ++k)
        {
            const float start = starts[k], end = ends[k];
            float p = blend[k] < 0.0f ? 0.0f : blend[k];
            p = 1.0f < p ? 1.0f : p;
            const float v = start + (end - start) * p;
            const float high = v >= end ? end : v;
            plain[k] = ((v <= start) | (end <= start)) ? start : high;
        }
    }

    void straightPassPlain (const float* blend, const float* starts, const float* ends, float* plain, int n) noexcept
    {
        straightPass (blend, starts, ends, plain, n);
    }

   #if defined(__x86_64__) || defined(__i386__)
    [[gnu::target ("avx2")]] void straightPassAvx2 (const float* blend, const float* starts, const float* ends,
                                                   float* plain, int n) noexcept
    {
        straightPass (blend, starts, ends, plain, n);
    }
   #endif
} // namespace

//==============================================================================
void ZelvoMordavelProcessor::putShores (const Shores& newShores)
{
    const juce::ScopedLock lock (stateLock);
    shores = newShores;
    for (auto& slot : shores)
        if (slot.has_value())
            zelvo::vaiven::cleanShoreValues (slot->values);

    std::array<float, kNumParams> normalised {};

    for (int k = 1; k < zelvo::vaiven::kNumSlots; ++k)
    {
        const auto& slot = shores[(size_t) k];
        if (! slot.has_value())
        {
            ferry.hand (k, nullptr);
            continue;
        }

        for (int i = 0; i < kNumParams; ++i)
            normalised[(size_t) i] = params[(size_t) i]->convertTo0to1 (slot->values[(size_t) i]);
        ferry.hand (k, normalised.data());
    }
}

void ZelvoMordavelProcessor::changeShores (const Shores& newShores, const juce::String& label)
{
    const juce::ScopedLock lock (stateLock);
    if (label.isNotEmpty())
    {
        flushParametersToTree();
        undoManager.beginNewTransaction (HistoryNames::name (label));
    }

    undoManager.perform (new ShoresSwap (*this, shores, newShores));
}

//==============================================================================
bool ZelvoMordavelProcessor::ferryStep (const BlockTransport& transport, int numSamples, int numChannels,
                                        double sampleRate, float& crossTarget) noexcept
{
    // Only rows that moved since the last ferry step are normalised again.
    bool normMoved = false;
    for (size_t w = 0; w < normStale.size(); ++w)
    {
        normMoved = normMoved || normStale[w] != 0;
        for (auto bits = normStale[w]; bits != 0; bits &= bits - 1)
        {
            const int i = 32 * (int) w + __builtin_ctz (bits);
            const float n = normalisedOf (i, knobs[(size_t) i]);
            norm[(size_t) i] = std::isfinite (n) ? n : params[(size_t) i]->getDefaultValue();
        }
        normStale[w] = 0;
    }

    // What the step reads from the knobs changes only when a knob moves.
    auto& step = ferryKnobs;
    if (normMoved)
    {
        step.position = knobs[param::vaivenPos];
        step.shores = wholeValue (knobs, param::vaivenRoute) + 2;
        step.tide = isOn (knobs[param::vaivenTide]);
        step.tideLength = zelvo::vaiven::tideBeats (wholeValue (knobs, param::vaivenTideRate));
        step.tideShape = wholeValue (knobs, param::vaivenTideShape);
        step.crossingLength = zelvo::vaiven::crossingBeats (wholeValue (knobs, param::vaivenCrossing));
        step.pad = isOn (knobs[param::vaivenPad]);
        step.padX = knobs[param::vaivenPadX];
        step.padY = knobs[param::vaivenPadY];
    }
    step.beats = (double) numSamples / sampleRate * ferryTempo (transport.bpm) / 60.0;
    step.synced = ! transport.standalone && transport.hasPpq && transport.playing;
    step.ppq = transport.ppq;

    ferry.take();
    crossTarget = ferry.cross (step, norm.data(), blendA.data(), blendB.data(), normMoved, false);

    // The host parameter's conversion snaps whole-number kinds back to whole
    // values. It is a pure function of its input, so a row whose blend did not
    // move since the last block keeps the last result.
    if (ferryHeld && ! ferry.wroteAll && ! normMoved)
    {
        // The sets still hold the last step's and no knob moved since: only
        // the rows the LFOs moved and the rows the ferry changed are written.
        // The LFOs' rows go back to what they held before the last chunk moved them.
        for (int t = 0; t < numLfoRows; ++t)
        {
            const auto r = (size_t) lfoRows[(size_t) t];
            values[r] = lfoBeforeA[(size_t) t];
            valuesB[r] = lfoBeforeB[(size_t) t];
            markPublish (lfoRows[(size_t) t]);
        }

        // Changed rows are continuous ones: one blend for both sets. The
        // conversions are left out of the memory, so it is made anew next time.
        const int n = ferry.numChanged;
        if (n > 0)
        {
            carriedKnown = false;
            if (movingList != ferry.movingList)
            {
                // A bent row gets the straight line of 0..1 in the packed pass,
                // then its own conversion over the top.
                movingList = ferry.movingList;
                numBent = 0;
                for (int k = 0; k < n; ++k)
                {
                    const auto& line = lines[(size_t) ferry.changed[(size_t) k]];
                    movingStart[(size_t) k] = line.straight ? line.start : 0.0f;
                    movingEnd[(size_t) k] = line.straight ? line.end : 1.0f;
                    if (! line.straight)
                        bentMoving[(size_t) numBent++] = k;
                }
            }

            // plainOf, with its straight form written out over packed arrays.
            const float* blend = ferry.changedBlend.data();
            float* plain = movingPlain.data();
           #if defined(__x86_64__) || defined(__i386__)
            if (wideBlocks)
                straightPassAvx2 (blend, movingStart.data(), movingEnd.data(), plain, n);
            else
           #endif
                straightPassPlain (blend, movingStart.data(), movingEnd.data(), plain, n);
            for (int j = 0; j < numBent; ++j)
            {
                const int k = bentMoving[(size_t) j];
                plain[k] = plainOf (ferry.changed[(size_t) k], blend[k]);
            }

            // The blends too: the ferry leaves them to this pass.
            const int* rows = ferry.changed.data();
           #pragma GCC unroll 4
            for (int k = 0; k < n; ++k)
            {
                const auto r = (size_t) rows[k];
                const float b = blend[k], v = plain[k];
                blendA[r] = blendB[r] = b;
                values[r] = valuesB[r] = v;
            }
            publishMoving = n;
        }
    }
    else
    {
        if (! ferry.wroteAll)
            for (int k = 0; k < ferry.numChanged; ++k)
                blendA[(size_t) ferry.changed[(size_t) k]] = blendB[(size_t) ferry.changed[(size_t) k]]
                    = ferry.changedBlend[(size_t) k];

        const auto convert = [this] (int i)
        {
            const auto r = (size_t) i;
            const float a = blendA[r];
            if (! carriedKnown || ! sameBits (a, carriedInA[r]))
            {
                carriedInA[r] = a;
                carriedOutA[r] = plainOf (i, a);
            }

            const float b = blendB[r];
            if (! carriedKnown || ! sameBits (b, carriedInB[r]))
            {
                carriedInB[r] = b;
                carriedOutB[r] = sameBits (b, a) ? carriedOutA[r] : plainOf (i, b);
            }
        };

        if (ferry.wroteAll || ! carriedKnown)
        {
            for (int i = 0; i < kNumParams; ++i)
                if (carriedRows[(size_t) i])
                    convert (i);
            carriedKnown = true;
        }
        else
        {
            for (int k = 0; k < ferry.numChanged; ++k)
                convert (ferry.changed[(size_t) k]);
        }

        // Carried rows from the ferry, the rest from the knobs, in both sets.
        for (size_t i = 0; i < (size_t) kNumParams; ++i)
        {
            values[i] = carriedRows[i] ? carriedOutA[i] : knobs[i];
            valuesB[i] = carriedRows[i] ? carriedOutB[i] : knobs[i];
        }
        publishScan = true;
    }
    valuesAreKnobs = false;
    ferryHeld = true;
    valuesTouched = true;

    return numSamples <= scratch.getNumSamples() && numChannels <= scratch.getNumChannels();
}

void ZelvoMordavelProcessor::startEngineB (const juce::AudioBuffer<float>& buffer, float crossTarget) noexcept
{
    if (! bInSync)
    {
        // Engine B joins exactly where engine A is, and the first block has no ramp.
        engineB = engineA;
        lastCrossfade = crossTarget;
        bInSync = true;
    }

    const int numSamples = buffer.getNumSamples();
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        if (buffer.hasBeenCleared())
            scratch.clear (ch, 0, numSamples);
        else
            scratch.copyFrom (ch, 0, buffer, ch, 0, numSamples);
    }
}

void ZelvoMordavelProcessor::crossfadeEngines (juce::AudioBuffer<float>& buffer, float crossTarget) noexcept
{
    const int numSamples = buffer.getNumSamples();
    const float start = lastCrossfade;
    const float delta = (crossTarget - start) / (float) juce::jmax (numSamples, 1);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* a = buffer.getWritePointer (ch);
        const auto* b = scratch.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
        {
            const float g = i == numSamples - 1 ? crossTarget : start + (float) (i + 1) * delta;
            a[i] += (b[i] - a[i]) * g;
        }
    }

    lastCrossfade = crossTarget;
}
