// The host's transport (tempo, position, time signature, playing) as its
// play head reports it, block after block, through the processor's block, as
// each plug-in format's wrapper and the application make it. A few rows are
// set first so that the clocks it drives run: the steps, the LFOs and
// VAIVÉN's tide; the pad's drive reads it on its timer after each block.
//
// Input: format (byte: % 3 VST3, LV2, application; bit 2 the pad's drive
// on), the drive's rate and shape (byte: low and high half), sample rate
// (byte), row count (byte) and per row its number (two bytes) and 0..1
// position (byte); then blocks: samples (byte), what the play head gives
// (byte: bit 0 a position at all, bit 1 tempo, bit 2 beat, bit 3 sample,
// bit 4 time signature, bit 5 playing, bit 6 silence in), and each field
// given, read by FuzzReader.

#include "FuzzChecks.h"
#include "FuzzReader.h"
#include "FuzzSupport.h"
#include "ZelvoMordavelProcessor.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::setUp();
    return 0;
}

namespace
{
    using namespace zelvo::mordavel;

    constexpr int kMaxBlock = 256;

    struct FuzzPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! given)
                return {};
            return position;
        }

        bool given = false;
        PositionInfo position;
    };

    ZelvoMordavelProcessor& processorFor (juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        return *new ZelvoMordavelProcessor();
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static ZelvoMordavelProcessor* const processors[] { &processorFor (juce::AudioProcessor::wrapperType_VST3),
                                                        &processorFor (juce::AudioProcessor::wrapperType_LV2),
                                                        &processorFor (juce::AudioProcessor::wrapperType_Standalone) };
    static FuzzPlayHead head;
    static juce::AudioBuffer<float> audio (2, kMaxBlock);
    static constexpr double rates[] { 44100.0, 48000.0, 96000.0, 192000.0, 22050.0, 8000.0 };

    static double now = 0.0;

    fuzzing::Reader in (data, size);
    const auto format = in.byte();
    auto& p = *processors[(format & 3) % std::size (processors)];

    // Each input starts from the default values and a fresh clock.
    fuzzing::resetToDefaults (p);
    auto& pad = *p.pad;
    pad.clock = [] { return now; };
    const auto drive = in.byte();
    pad.set ("rate", drive & 15);
    pad.set ("shape", drive >> 4);
    pad.setDrive ((format & 4) != 0);
    pad.timerCallback();
    p.undoManager.clearUndoHistory();
    const double sampleRate = rates[in.byte() % std::size (rates)];
    for (int rows = in.byte(); rows > 0; --rows)
    {
        const int row = in.raw<uint16_t>() % (kNumParams + 4);
        p.getParameters()[row]->setValueNotifyingHost ((float) in.byte() / 255.0f);
    }
    p.setPlayHead (&head);
    p.setRateAndBufferSizeDetails (sampleRate, kMaxBlock);
    p.prepareToPlay (sampleRate, kMaxBlock);
    p.beatClock = 0.0;

    while (! in.empty())
    {
        const int numSamples = in.byte() % (kMaxBlock + 1);
        const auto gives = in.byte();

        head.given = (gives & 1) != 0;
        head.position = {};
        if (gives & 2)
            head.position.setBpm (in.number());
        if (gives & 4)
            head.position.setPpqPosition (in.number());
        if (gives & 8)
            head.position.setTimeInSamples (in.whole64());
        if (gives & 16)
        {
            const int numerator = in.whole32();
            head.position.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, in.whole32() });
        }
        head.position.setIsPlaying ((gives & 32) != 0);

        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                block.setSample (ch, i, (gives & 64) ? 0.0f : 0.25f * std::sin (0.05f * (float) (i + 7 * ch)));

        juce::MidiBuffer midi;
        p.processBlock (block, midi);

        fuzzing::requireFinite (block, 2);

        // The pad's timer, as it runs on the message thread.
        now += (double) zelvo::pad::Engine::kTickMs;
        pad.timerCallback();
        fuzzing::requireHostValuesInRange (p);
    }
    p.setPlayHead (nullptr);
    return 0;
}
