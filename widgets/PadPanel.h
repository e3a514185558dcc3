#pragma once

#include "Keys.h"
#include "PadEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace zelvo::pad
{

/** How the panel looks: a plain value the owner fills from its skin. A
    default Style still draws, in the panel's own fallback colours. */
struct Style
{
    juce::String title { "PAD" };
    juce::Colour background { juce::Colour::fromRGB (27, 28, 26) };
    juce::Colour well { juce::Colour::fromRGB (17, 18, 16) };
    juce::Colour text { juce::Colour::fromRGB (232, 228, 216) };
    juce::Colour dim { juce::Colour::fromRGB (138, 135, 125) };
    juce::Colour accent { juce::Colour::fromRGB (217, 164, 65) };
    juce::Colour rule { juce::Colour::fromRGB (58, 58, 54) };
    std::function<juce::Font (float)> font;
    std::function<void (juce::Graphics&, juce::Rectangle<float>, const juce::String&)> drawPanel;

    /** font (height) when set, else a plain font of that height. */
    juce::Font makeFont (float height) const;
};

/** The XYZW pad panel: plays the pad (X / Y by dragging, Z and W with Alt or
    Shift, or the wheel) and sets it up (targets, mode, HOLD, DRIVE,
    templates). It keeps no copy of the set-up: everything it shows is read
    from the engine, and every change goes through it. A 33 ms timer follows
    the engine's changeCount, so undo, MIDI and host changes show at once.

    A drag holds the engine's padGesture and a touch from press to release;
    closing or destroying the panel mid-drag lets go as a release would. A
    window above it that is a PressWatcher hears of a pad press or wheel turn
    before the pad moves, so the move lands in the step that press opens.
    Message thread only (the engine's own timer runs there too). */
class Panel : public juce::Component,
              public juce::Timer
{
public:
    using Learn = std::function<void (std::vector<int> axes, juce::String title, juce::Component* anchor)>;
    using Say = std::function<void (const juce::String&)>;
    using MenuShower = std::function<void (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>)>;
    /** Asks for a template name; hands back (1 = save, 0 = cancel, the text). */
    using NameDialog = std::function<void (const juce::String& suggestion, std::function<void (int, juce::String)>)>;

    Panel (Engine& engine, Style style, Learn learn, Say say);
    ~Panel() override;

    /** Brings every child in line with the engine and repaints. */
    void refresh();

    /** The small pick-one menu of SHAPE and RATE. */
    void showChoice (juce::Button& anchor, const juce::String& title, int count, int current,
                     std::function<juce::String (int)> nameOf, std::function<void (int)> chosen);
    void showTargetMenu (int slot);
    void showTemplates();
    void askTemplateName();

    //==========================================================================
    // The menus as plain values and their results, apart from showing them.

    /** Items 1..count (k + 1 for choice k); k == current is ticked. */
    static juce::PopupMenu makeChoiceMenu (const juce::String& title, int count, int current,
                                           const std::function<juce::String (int)>& nameOf);
    enum TargetItem
    {
        learnTargetItem = 90000,
        noTargetItem = 90001 // a target index i is item i + 1
    };
    juce::PopupMenu makeTargetMenu (int slot) const;
    void applyTargetMenu (int slot, int result);

    enum TemplateItem
    {
        firstUserTemplate = 1000,  // + j; built-in i is item i + 1
        firstDeleteTemplate = 2000, // + j
        saveTemplateItem = 3000
    };
    /** users: the user's templates as read when the menu opens. */
    juce::PopupMenu makeTemplatesMenu (const std::vector<Template>& users) const;
    void applyTemplatesMenu (int result, const std::vector<Template>& users);

    /** The name dialog's answer: saves the pad as a user template of that
        name (trimmed, in capitals; nothing for an empty name). */
    void saveTemplateNamed (const juce::String& typed);

    /** Lets go of a drag in progress as a release would. */
    void letGo();

    //==========================================================================
    void paint (juce::Graphics&) override;
    void paintPad (juce::Graphics&);
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void visibilityChanged() override;
    void timerCallback() override;

    //==========================================================================
    std::function<void()> onClose;
    Engine& engine;
    Style style;
    Learn learn;
    Say say;

    std::array<juce::TextButton, 4> slots;
    std::array<juce::TextButton, 4> signs;
    juce::TextButton onButton { "ON" }, modeButton { "AXES" }, holdButton { "HOLD" }, resetButton { "RESET" },
        templatesButton { "TEMPLATES" }, randomButton { "RANDOM" }, closeButton { "CLOSE" }, driveButton { "DRIVE" },
        shapeButton, rateButton;
    /** Learnable: the window hears of a press before the slider jumps to it. */
    zelvo::mordavel::ui::Learnable<juce::Slider> sizeSlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };

    juce::Rectangle<int> padArea;
    /** RANDOM's generator; seed it for a repeatable pick. */
    juce::Random random;
    int dragAxis = -1;
    int dragStartY = 0;
    int lastChangeCount = -1;
    float dragStartValue = 0.0f;
    bool lastCorners = false;

    struct TrailPoint
    {
        float x = 0.0f, y = 0.0f, age = 1.0f;
    };
    std::array<TrailPoint, 32> trail {};
    int trailHead = 0;
    std::array<float, 2> lastPoint { -1.0f, -1.0f };

    /** Seams: how menus and the name dialog are shown; empty: the framework's
        asynchronous popup menu and alert window. */
    MenuShower showMenu;
    NameDialog nameDialog;

private:
    float padValue (int axis) const;
    void setPad (int axis, float value);
    void tell (const juce::String& text) const;
    void show (const juce::PopupMenu&, juce::Component& anchor, std::function<void (int)>);
    /** Opens a named undo step for a menu or dialog choice (which no press
        names), filing pending parameter changes into the step before. */
    void openStep (const juce::String& label);
    void closeStep();
    juce::String targetName (int index) const;
    juce::String slotLetter (int slot) const;
    void clearTemplate();
    void pressReset();
    void pressRandom();
    void pointAt (juce::Point<float> at);
    zelvo::mordavel::ui::PressWatcher* watcher();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

} // namespace zelvo::pad
