#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class ZelvoMordavelProcessor;

namespace zelvo::mordavel::ui
{

/** The last 60 outputs of one LFO as a trace. Fed by the editor's timer
    (push), which reads the processor's LFO outputs; reads the LFO's on switch
    from the processor's atomic raw value while painting. Takes no clicks.
    Message thread. */
class LfoScope : public juce::Component
{
public:
    static constexpr int kLength = 60;

    LfoScope (const ZelvoMordavelProcessor& processor, int lfoIndex);

    /** Writes the newest output at the head and moves the head on. */
    void push (float output) noexcept;

    void paint (juce::Graphics&) override;

    const ZelvoMordavelProcessor* proc;
    int lfo;
    std::array<float, kLength> history {};
    int head = 0; // next write, also the oldest entry
};

} // namespace zelvo::mordavel::ui
