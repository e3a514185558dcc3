// MIDI bytes from the host, block after block, through the processor's block
// (its channel filter and learned controllers), each block followed by the
// message thread's half of MIDI handling as the processor's timer runs it.
//
// Input: channel filter, flags (bit 0 program changes, bit 1 channels owned
// by the host), then blocks: samples (byte), learn target (two bytes: 0 none,
// t - 1 a row or from 340 on an action), event count (byte), and per event
// its sample position (two bytes, signed), length (byte) and bytes.

#include "FuzzChecks.h"
#include "FuzzReader.h"
#include "FuzzSupport.h"
#include "ZelvoMordavelProcessor.h"

#include <initializer_list>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::setUp();
    return 0;
}

namespace
{
    using namespace zelvo::mordavel;

    constexpr int kMaxBlock = 256;
    constexpr int kNumTargets = zelvo::kFirstPadTarget + 4; // the rows, then the pad's axes

    /** Links of every kind a user may learn: a real row, switches, a choice,
        a pad axis and each action, two of them on the highest channel. */
    juce::ValueTree someLinks()
    {
        juce::ValueTree map ("MIDI_MAP");
        const auto link = [&map] (int channel, int cc, const char* key, const juce::var& value) {
            juce::ValueTree child ("LINK");
            child.setProperty ("channel", channel, nullptr);
            child.setProperty ("cc", cc, nullptr);
            child.setProperty (key, value, nullptr);
            map.appendChild (child, nullptr);
        };
        for (int row : std::initializer_list<int> { param::edge, param::freno, param::direction, param::rate, param::mix, param::vaivenOn,
                         param::lfo1Wave, kNumParams })
        {
            const auto id = row < kNumParams ? getParamSpec (row).id : juce::String ("padX");
            link (1, (row + 1) % 128, "param", id);
        }
        for (int action = 0; action < zelvo::kNumMidiActions; ++action)
            link (1, 100 + action, "action", action);
        link (16, 127, "param", getParamSpec (param::edge).id);
        link (16, 0, "action", (int) zelvo::MidiAction::random);
        return map;
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto& processor = [] () -> ZelvoMordavelProcessor& {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        auto* p = new ZelvoMordavelProcessor();
        p->prepareToPlay (48000.0, kMaxBlock);
        return *p;
    }();
    static const auto links = someLinks();
    static juce::AudioBuffer<float> audio (2, kMaxBlock);

    // Each input starts from the same links, values and settings.
    auto& map = *processor.midiMap;
    map.fromTree (links, false);
    map.lastCcValues.fill (0);
    map.cancelLearn();
    map.takeLearnedSlot();
    map.takeAction();
    map.takeProgram();
    fuzzing::resetToDefaults (processor);
    processor.randomRequested = false;

    fuzzing::Reader in (data, size);
    processor.midiChannel = in.byte() % 17;
    const auto flags = in.byte();
    processor.programChange = (flags & 1) != 0;
    processor.channelsOwnedByHost = (flags & 2) != 0;

    while (! in.empty())
    {
        const int numSamples = in.byte() % (kMaxBlock + 1);

        if (const int learn = in.raw<uint16_t>(); learn > 0)
        {
            const int target = learn - 1;
            map.startLearn (target < kNumTargets ? target : zelvo::kMidiActionBase + target - kNumTargets);
        }

        juce::MidiBuffer midi;
        for (int events = in.byte(); events > 0 && ! in.empty(); --events)
        {
            const int position = in.raw<int16_t>();
            size_t length = in.byte();
            const auto* bytes = in.bytes (length);
            if (length > 0)
                midi.addEvent (bytes, (int) length, position);
        }

        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, numSamples);
        block.clear();
        processor.processBlock (block, midi);
        if (! midi.isEmpty())
            std::abort();
        fuzzing::requireFinite (block, 2);

        processor.runMidi();
        fuzzing::requireInRange ([&] (int i) { return processor.rawValues[(size_t) i]->load(); });
        fuzzing::requireHostValuesInRange (processor);
        for (const auto& link : map.getLinks())
            if (link.channel < 1 || link.channel > 16 || link.cc < 0 || link.cc > 127)
                std::abort();
    }
    return 0;
}
