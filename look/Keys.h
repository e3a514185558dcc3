#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

namespace zelvo::mordavel::ui
{

/** Told by a control before a press or a wheel turn can change it, and after
    a change that comes without a release (a double-click, a wheel turn). The
    window implements it to open an undo step before the control moves: a
    fader jumps to the press in its own mouse-down, which runs before any
    mouse listener hears of the press. */
struct PressWatcher
{
    virtual ~PressWatcher() = default;
    virtual void pressStarting (juce::Component& control) = 0;
    virtual void changeEnded (juce::Component& control) = 0;
};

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
        if (e.mods.isPopupMenu())
            return;
        if (auto* watcher = this->template findParentComponentOfClass<PressWatcher>())
            watcher->pressStarting (*this);
        T::mouseDown (e);
    }

    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
    {
        auto* watcher = this->template findParentComponentOfClass<PressWatcher>();
        if (watcher != nullptr)
            watcher->pressStarting (*this);
        T::mouseWheelMove (e, wheel);
        if (watcher != nullptr)
            watcher->changeEnded (*this);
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
        if (e.mods.isPopupMenu())
            return;
        T::mouseDoubleClick (e);
        if (auto* watcher = this->template findParentComponentOfClass<PressWatcher>())
            watcher->changeEnded (*this);
    }
};

/** A combo box whose choice from its own menu is reported once the parameter
    has it: the menu answers after the release that opened it, so the release
    cannot name that change. */
class ChoiceBox : public juce::ComboBox,
                  private juce::ComboBox::Listener
{
public:
    ChoiceBox() { addListener (this); }
    ~ChoiceBox() override { removeListener (this); }

    void showPopup() override
    {
        choosing = true;
        juce::ComboBox::showPopup();
    }

    /** Called after a choice made from the menu reached every earlier listener. */
    std::function<void()> onChosen;

private:
    void comboBoxChanged (juce::ComboBox*) override
    {
        if (std::exchange (choosing, false) && onChosen)
            onChosen();
    }

    bool choosing = false;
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
