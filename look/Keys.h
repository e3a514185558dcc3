#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zelvo::mordavel::ui
{

/** A control that lets the popup-menu click (the right button) pass without
    moving, pressing or resetting it: the editor opens the control's MIDI-learn
    menu on that click. Every other behaviour is T's. Message thread. */
template <typename T>
class Learnable : public T
{
public:
    using T::T;

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
            T::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
            T::mouseDrag (e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
            T::mouseUp (e);
    }

    // A slider returns to its default on a double-click of any button; the
    // right button belongs to MIDI learn.
    void mouseDoubleClick (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
            T::mouseDoubleClick (e);
    }
};

/** A header key that draws one small vector icon. Its text is its name and
    its tooltip. Message thread. */
class IconKey : public juce::Button
{
public:
    enum Icon
    {
        die = 0,
        undo = 1,
        redo = 2,
        clock = 3,
        reset = 4,
        midi = 5,
        pad = 7
    };

    IconKey (const juce::String& keyText, int iconToShow);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    int icon;
};

/** The header key that opens the view menu: a half moon. */
class SkinButton : public juce::Button
{
public:
    explicit SkinButton (const juce::String& name) : juce::Button (name) {}

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

} // namespace zelvo::mordavel::ui
