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

    /** One editor tick: pushes the output and repaints only when the trace
        or the LFO's on switch moved (a flat trace that stays flat does not). */
    void feed (float output);

    void paint (juce::Graphics&) override;

    const ZelvoMordavelProcessor* proc;
    int lfo;
    std::array<float, kLength> history {};
    int head = 0; // next write, also the oldest entry
    bool shownOn = false; // the on switch at the last repaint feed asked for
};

} // namespace zelvo::mordavel::ui
