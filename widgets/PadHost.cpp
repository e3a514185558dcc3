/*
 * Connects the pad panel to this editor: palette, font and panel drawing go in as a style, and a
 * learn request from the panel comes out as the MIDI menu for the matching targets.
 */
#include "PadHost.h"

#include "Legible.h"
#include "LookAndFeel.h"
#include "ZelvoMordavelProcessor.h"

namespace zelvo::mordavel::ui
{

zelvo::pad::Style makePadStyle (const Palette& p)
{
    zelvo::pad::Style style;
    style.title = "WXYZ";
    style.background = p.background;
    style.well = p.well;
    style.text = p.text;
    style.dim = legible::reach (p.dim, p.panel, 5.0f);
    style.accent = p.accent;
    style.rule = p.rule;
    style.font = [] (float height) { return LookAndFeel::font (height); };
    style.drawPanel = [] (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title) {
        LookAndFeel::drawPanel (g, area, title, true);
    };
    return style;
}

std::vector<int> padLearnTargets (const std::vector<int>& axes)
{
    // Axes {3, 7, 0} give kFirstPadTarget + 3 and kFirstPadTarget + 0: order is kept.
    std::vector<int> targets;
    for (const int axis : axes)
        if (axis >= 0 && axis < 4)
            targets.push_back (zelvo::kFirstPadTarget + axis);
    return targets;
}

zelvo::pad::Panel::Learn makePadLearn (ZelvoMordavelProcessor& proc, StatusSink say)
{
    // proc is captured by reference, so the processor must outlive the returned callback.
    return [&proc, say = std::move (say)] (std::vector<int> axes, juce::String title, juce::Component* anchor) {
        showMidiMenuFor (proc, padLearnTargets (axes), title, anchor, say);
    };
}

} // namespace zelvo::mordavel::ui
