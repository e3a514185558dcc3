// Cost of the MIDI step that runs at the start of every audio block.

#include "MidiMap.h"

#include <benchmark/benchmark.h>

#include <vector>

// A block of controller changes on two channels, filtered to one of them,
// with every controller linked to a slot that moves nothing.
static void BM_MidiStepFiltered (benchmark::State& state)
{
    zelvo::MidiMap map (std::vector<juce::RangedAudioParameter*> (340, nullptr));
    for (int cc = 0; cc < 128; ++cc)
        map.links[static_cast<size_t> (zelvo::MidiMap::slotOf (2, cc))] = 1 + cc;

    juce::MidiBuffer midi, scratch, block;
    zelvo::MidiMap::prepareScratch (scratch);
    const auto events = static_cast<int> (state.range (0));
    for (int i = 0; i < events; ++i)
    {
        const juce::uint8 e[3] { static_cast<juce::uint8> (0xB0 + i % 2), static_cast<juce::uint8> (i % 128), 64 };
        block.addEvent (e, 3, i);
    }
    midi.ensureSize (static_cast<size_t> (block.data.size()));

    for (auto _ : state)
    {
        midi.clear();
        midi.data.addArray (block.data.begin(), block.data.size());
        map.handleBlock (midi, scratch, 2, true);
        benchmark::DoNotOptimize (midi.data.size());
    }
}
BENCHMARK (BM_MidiStepFiltered)->Arg (8)->Arg (64)->Arg (512);
