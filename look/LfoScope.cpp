/*
 * Keeps the latest outputs of one LFO in a ring buffer and draws them as a line, oldest at the
 * left. feed stores a value through push and asks for a repaint only if the picture would change;
 * paint reads the same buffer and head.
 */
#include "LfoScope.h"

#include "Palette.h"
#include "ZelvoMordavelProcessor.h"

#include <cmath>

namespace zelvo::mordavel::ui
{

// Keeps a pointer to the processor, which must outlive the scope; an index outside 0..2 is
// clamped.
LfoScope::LfoScope (const ZelvoMordavelProcessor& processor, int lfoIndex)
    : proc (&processor), lfo (juce::jlimit (0, 2, lfoIndex))
{
    setInterceptsMouseClicks (false, false);
}

void LfoScope::push (float output) noexcept
{
    // A NaN or infinity is stored as 0, so it never reaches the path in paint.
    history[(size_t) head] = std::isfinite (output) ? juce::jlimit (-1.0f, 1.0f, output) : 0.0f;
    head = (head + 1) % kLength;
}

void LfoScope::feed (float output)
{
    // The trace shifts by one: it looks the same only if every entry, old
    // and new, is one value.
    const float oldest = history[(size_t) head];
    // This overwrites the oldest entry and moves head, so that entry had to be read first.
    push (output);
    // Adding kLength - 1 steps back by one without going negative: a head of 0 gives 59.
    const float newest = history[(size_t) ((head + kLength - 1) % kLength)];
    bool moved = newest != oldest;
    for (size_t i = 1; i < history.size() && ! moved; ++i)
        moved = history[i] != history[0];

    const bool on = proc->rawValues[(size_t) param::lfoBase (lfo)]->load() > 0.5f;
    if (moved || on != shownOn)
    {
        shownOn = on;
        repaint();
    }
}

void LfoScope::paint (juce::Graphics& g)
{
    const auto& pal = getPalette (currentSkin());
    const juce::Rectangle<float> r (1.0f, 1.0f, juce::jmax ((float) getWidth() - 2.0f, 0.0f),
                                    juce::jmax ((float) getHeight() - 2.0f, 0.0f));
    g.setColour (pal.well);
    g.fillRoundedRectangle (r, 3.0f);
    g.setColour (pal.outline);
    g.drawRoundedRectangle (r, 3.0f, 1.0f);

    const float w = juce::jmax (r.getWidth() - 8.0f, 0.0f);
    const float h = juce::jmax (r.getHeight() - 6.0f, 0.0f);
    // The trace keeps 3 units clear of the frame: a height of 46 gives h = 38 and mid = 23, so it
    // runs from 4 to 42.
    const float mid = h / 2.0f + 4.0f;

    if (w > 0.0f)
    {
        g.setColour (pal.rule);
        g.fillRect (juce::Rectangle<float> (5.0f, (float) juce::roundToInt (mid), w, 1.0f));
    }

    const auto point = [&] (int i) {
        return juce::Point<float> (5.0f + (float) i * w / (float) (kLength - 1),
                                   mid - 0.5f * h * history[(size_t) ((head + i) % kLength)]);
    };

    juce::Path trace;
    trace.startNewSubPath (point (0));
    for (int i = 1; i < kLength; ++i)
        trace.lineTo (point (i));

    const bool on = proc->rawValues[(size_t) param::lfoBase (lfo)]->load() > 0.5f;
    g.setColour (on ? pal.accent.withAlpha ((juce::uint8) 0xe6) : pal.dim.withAlpha ((juce::uint8) 0x73));
    g.strokePath (trace, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const auto newest = point (kLength - 1);
    g.fillEllipse (newest.x - 2.0f, newest.y - 2.0f, 4.0f, 4.0f);
}

} // namespace zelvo::mordavel::ui
