#pragma once

#include "Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>

namespace zelvo::mordavel
{

/** The window's look: flat controls in the current skin's palette, the body
    face as the default sans-serif, and a few helpers for other painters.

    Controls are drawn after their component properties:
    - "style" on buttons: "pill" (also unset or unknown), "preset", "icon", "light", "roll";
    - "side" on knobs: "text" (also unset), "roll", "light";
    - "bipolar" (bool) on knobs: the lit arc starts at the middle;
    - "heard": on sliders the normalised value that sounds (clamped to 0..1),
      on buttons whether the switch sounds on, on combo boxes true while the
      sounding choice differs from the one shown.

    The editor owns one for the window's life and makes it the process-wide
    default, so `font` (which names no typeface) resolves to the body face.
    Message thread only. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Uses the embedded body font. */
    LookAndFeel();

    /** Uses the given body font bytes (copied); bytes that are not a font leave
        the framework's own default face in place. */
    LookAndFeel (const void* bodyFontData, std::size_t bodyFontSize);

    ~LookAndFeel() override;

    /** Body font: the default sans-serif, plain, height max(h, 14), kerning 0.06. */
    static juce::Font font (float height);

    /** Heading font: in ZELVO the body font at 1.3 h below 16, else h; in NOCHE
        the heading face at max(8.658009, 0.72 h), kerning 0.2 (the ZELVO rule
        when the heading face cannot be loaded). */
    static juce::Font heading (float height);

    /** Data font: the platform's monospaced face, "Regular", max(size, 10), kerning 0.04. */
    static juce::Font data (float size);

    /** Copies the current palette into the framework colour ids of this look.
        Call after every skin change, before the next repaint. */
    void applyColours();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    int getPopupMenuBorderSize() override;

    /** Notes whose menu is opening: its target, or what lies under the
        pointer for a menu shown at the pointer. The parent stays the one
        the menu was given (none: a window of its own). */
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;
    /** The editor the menu belongs to (see focusHomeOf) holds the keyboard
        focus while the menu is up and takes it back once the menu's window
        has gone: a click on a menu item hands the system's focus to the
        menu's window, which takes it along when it closes, and the framework
        then finds nobody to give it back to. */
    void preparePopupMenuWindow (juce::Component&) override;

    /** Who takes the keyboard focus back after a menu of c: the plug-in's
        editor that holds c (c itself when it is one), not a panel inside it,
        so Escape reaches the editor's own order (a waiting learn first). */
    static juce::Component* focusHomeOf (juce::Component* c);

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle,
                           float rotaryEndAngle, juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    /** The well of a field: rounded 3, brighter fill and a light outline when hot. */
    static void drawField (juce::Graphics&, juce::Rectangle<float> r, bool hot);

    /** A module panel, corner radius 4, with its title: "07" draws a number
        badge only, "01  THE GLASS" a badge and the name, "THE MIXER" the name
        alone, "" no title. */
    static void drawPanel (juce::Graphics&, juce::Rectangle<float> area, const juce::String& title, bool active);

    /** Whether a switch should look on: its "heard" property when set, else its toggle state. */
    static bool shownOn (const juce::Button&);

    /** A tooltip's text in font(13.5) and the palette's text colour, top-left,
        wrapped by word with balanced line lengths at the given width. */
    static juce::TextLayout tooltipLayout (const juce::String& text, float width);

private:
    juce::Typeface::Ptr bodyFace; // null when the embedded body font would not load
    juce::Component::SafePointer<juce::Component> openingMenuOf; // between the two menu calls above

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};

} // namespace zelvo::mordavel
