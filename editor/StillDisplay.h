#pragma once

#include "Engine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>

class ZelvoMordavelProcessor;

namespace zelvo::mordavel
{

/** The display block the window draws while no audio block comes (a
    standalone without an audio device, a host that stops calling while it
    is idle): what an engine of its own publishes for the parameters' values
    with silence in and the clock standing, worked out on the message thread.
    So the lanes, the shapes and the cut follow every edit without audio,
    from the engine's own record and no second copy of its formulas.

    The clock stands, as the engine's own does once audio stops: the lanes
    stand on its first step, or, while FRENO holds, where the last audio block
    left them. A block is made again only when something it is made from
    moved. Message thread only; the audio thread never sees this engine. */
class StillDisplay
{
public:
    StillDisplay();
    ~StillDisplay();

    /** The block for values at sampleRate after lastAudio (whose lane
        positions FRENO holds, and whose tempo it keeps). */
    const EngineView& make (const EngineView& lastAudio, const ValueArray& values, double sampleRate) noexcept;

    /** One editor tick. While the processor's published values are stale at
        nowMs, view (its copy of the audio's last block) becomes the block
        made from the parameters' raw values. Returns true when that block
        was made afresh, so what draws it needs a paint. */
    bool cover (EngineView& view, const ZelvoMordavelProcessor& proc, juce::uint32 nowMs);

    /** How many blocks were worked out so far. */
    std::uint64_t made() const noexcept { return count; }

private:
    struct Inputs
    {
        ValueArray values {};
        double sampleRate = 0.0;
        double bpm = 0.0;
        std::array<int, 4> steps {};
        std::array<int, 4> fineSteps {};
    };

    static Inputs inputsOf (const EngineView& lastAudio, const ValueArray& values, double sampleRate) noexcept;
    static bool same (const Inputs& a, const Inputs& b) noexcept;

    std::unique_ptr<Engine> engine; // large: kept off the editor's own record
    juce::AudioBuffer<float> silence;
    Inputs madeFrom;
    bool valid = false;
    EngineView block;
    std::uint64_t count = 0;
};

} // namespace zelvo::mordavel
