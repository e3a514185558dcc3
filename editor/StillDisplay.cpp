#include "StillDisplay.h"

#include "Sounding.h"
#include "ZelvoMordavelProcessor.h"

#include <cstring>

namespace zelvo::mordavel
{

StillDisplay::StillDisplay() : engine (std::make_unique<Engine>()), silence (2, 1)
{
}

StillDisplay::~StillDisplay() = default;

StillDisplay::Inputs StillDisplay::inputsOf (const EngineView& lastAudio, const ValueArray& values, double sampleRate) noexcept
{
    Inputs in;
    in.values = values;
    in.sampleRate = sampleRate;
    in.bpm = lastAudio.bpm;
    in.steps = lastAudio.steps;
    in.fineSteps = lastAudio.fineSteps;
    return in;
}

bool StillDisplay::same (const Inputs& a, const Inputs& b) noexcept
{
    // Bit for bit: a value that is not a number is the same as itself.
    return std::memcmp (a.values.data(), b.values.data(), sizeof (float) * a.values.size()) == 0
        && std::memcmp (&a.sampleRate, &b.sampleRate, sizeof a.sampleRate) == 0
        && std::memcmp (&a.bpm, &b.bpm, sizeof a.bpm) == 0
        && a.steps == b.steps && a.fineSteps == b.fineSteps;
}

const EngineView& StillDisplay::make (const EngineView& lastAudio, const ValueArray& values, double sampleRate) noexcept
{
    auto in = inputsOf (lastAudio, values, sampleRate);
    if (valid && same (in, madeFrom))
        return block;

    // A reset engine starts fresh: its glides stand on the values' targets,
    // its meters and envelopes at rest, and with its own silence counter
    // full the clock does not start on the silent sample below. The standing
    // clock begins its first step, unless FRENO holds the lanes where they were.
    auto& e = *engine;
    e.reset (sampleRate);
    e.steps = lastAudio.steps;
    e.laneRing.fill (lastAudio.fineSteps); // whatever the FINE LAG, the fine blade's last positions
    e.freeze = isOn (values[param::freno]) ? 1.0f : 0.0f; // FRENO as it stands, not on its way

    Transport transport;
    transport.bpm = lastAudio.bpm;
    silence.clear();
    e.process (values, silence, transport);

    block = e.copyView();

    madeFrom = std::move (in);
    valid = true;
    ++count;
    return block;
}

bool StillDisplay::cover (EngineView& view, const ZelvoMordavelProcessor& proc, juce::uint32 nowMs)
{
    if (ui::soundingIsFresh (proc, nowMs))
        return false;

    ValueArray values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = proc.rawValues[i]->load (std::memory_order_relaxed);

    const auto before = count;
    view = make (view, values, proc.getSampleRate());
    return count != before;
}

} // namespace zelvo::mordavel
