#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Synthesised mouse events for driving components without a window. */
namespace mouse
{
    inline juce::ModifierKeys left() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
    inline juce::ModifierKeys right() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

    /** An event at pos (in c's own coordinates) that began at downPos. */
    inline juce::MouseEvent event (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods,
                                   juce::Point<float> downPos, int clicks = 1, bool dragged = false)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (source, pos, mods, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                                 &c, &c, now, downPos, now, clicks, dragged);
    }

    /** Press at from, drag through to, release there: the component's own handlers. */
    inline void drag (juce::Component& c, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods)
    {
        c.mouseDown (event (c, from, mods, from));
        constexpr int steps = 8;
        for (int i = 1; i <= steps; ++i)
            c.mouseDrag (event (c, from + (to - from) * ((float) i / steps), mods, from, 1, true));
        c.mouseUp (event (c, to, mods, from, 1, from != to));
    }

    /** A click (press and release in place). */
    inline void click (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods, int clicks = 1)
    {
        c.mouseDown (event (c, at, mods, at, clicks));
        c.mouseUp (event (c, at, mods, at, clicks));
    }
} // namespace mouse
