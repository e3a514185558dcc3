#pragma once

#include "MidiLearnMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <optional>

class ZelvoMordavelProcessor;

namespace zelvo::mordavel::ui
{

/** The strip's geometry in its own coordinates, shared by painting and the
    mouse. w and h are the strip's width and height. */
namespace strip
{
    constexpr int kSlots = 8;
    constexpr float kTabHeight = 30.0f;
    constexpr float kRouteY = 43.0f;
    constexpr float kDragTop = 32.0f;    // the tab face's drag band starts here
    constexpr float kPadLimit = 132.0f;  // the pad face's square is at most this tall
    constexpr float kListLeft = 160.0f;  // the corner list of the pad face
    constexpr float kRowPitch = 21.0f;
    constexpr float kRowHeight = 19.0f;

    /** Shores on the route for a ROUTE value: 2 ("2 SHORES") .. 8. */
    int shoresOnRoute (float route) noexcept;

    /** Tab face. */
    float slotWidth (float w) noexcept;
    juce::Rectangle<float> tabBox (int slot, float w) noexcept;
    /** x of a route position (0..1; NaN counts as 0) with n shores on the route. */
    float routeX (float position, int shores, float w) noexcept;
    /** The route position under x, 0..1, also for a strip narrower than 8 units. */
    float positionAt (float x, int shores, float w) noexcept;
    /** The tab under a point, -1 in the gaps, below the tabs or outside. */
    int tabAt (juce::Point<float> p, float w) noexcept;

    /** Pad face: the side of the square, min(h, 132) - 1 (never below 0). */
    float padSide (float h) noexcept;
    /** A pad point (0..1, y upwards) in strip coordinates. */
    juce::Point<float> padPoint (float x, float y, float side) noexcept;
    /** The pad point under a strip point, each coordinate 0..1. */
    juce::Point<float> padValueAt (juce::Point<float> p, float side) noexcept;
    /** The square widened by 4 on every side: where a press plays the puck. */
    bool inPadZone (juce::Point<float> p, float side) noexcept;
    /** Row r (0..3: W, X, Y, Z) of the corner list. */
    juce::Rectangle<float> cornerRow (int r, float w) noexcept;
    /** The corner row under a point, -1 between rows or outside the list. */
    int cornerRowAt (juce::Point<float> p, float w) noexcept;
    /** Weights of the corners W (bottom left, the knobs), X (bottom right),
        Y (top left), Z (top right) at a pad point; the ferry's pad blend. */
    std::array<float, 4> cornerWeights (float x, float y) noexcept;

    /** The tide's pad point at phase (0..1) for a TIDE SHAPE, around centre
        (already limited to 0.3..0.7); each coordinate 0..1. */
    juce::Point<float> tidePoint (int shape, float phase, juce::Point<float> centre) noexcept;
    /** The tide's path drawn on the pad: 97 points, the last on the first. */
    juce::Path tidePath (int shape, float padX, float padY, float side);
} // namespace strip

/** Ids of the shore menu. */
enum ShoreMenuItem
{
    knobsNowItem = 1,
    emptyShoreItem = 2,
    firstFactoryItem = 100, // + factory index
    firstFileItem = 1000    // + position in the user preset list
};

/** The user's preset files ("*.mordavel" in the user preset folder, files
    only, not recursive), sorted by name so the menu's order is stable. */
juce::Array<juce::File> userPresetFiles();

/** The shore menu of slot index (1..7): the knobs now, a factory preset, one
    of files, or EMPTY. padFace words the header as a corner. */
juce::PopupMenu makeShoreMenu (const ZelvoMordavelProcessor&, int index, bool padFace,
                               const juce::Array<juce::File>& files);

/** Applies a shore menu result to slot index as one named undo step (files:
    the list the menu was built from) and reports on say. Returns whether the
    shores changed. */
bool applyShoreMenu (ZelvoMordavelProcessor&, int index, int result, const juce::Array<juce::File>& files,
                     const StatusSink& say);

//==============================================================================
/** The VAIVÉN strip: the eight shores A..H and the ferry on a route (the tab
    face), or the knobs and shores B, C, D as corners of a square pad (the pad
    face), chosen by PAD at every paint and press.

    It edits only VAIVÉN POSITION, PAD X, PAD Y (each drag one named undo step,
    closed at the release) and the shores (each menu choice one named step);
    it never moves the knobs of the sound. It reads the parameters' raw values,
    the shores and the ferry's published position (written by the audio thread,
    read without a lock; while no audio block comes, the hand-set position
    stands for it). Message thread only. */
class VaivenStrip : public juce::Component,
                    public juce::SettableTooltipClient
{
public:
    explicit VaivenStrip (ZelvoMordavelProcessor&);
    ~VaivenStrip() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Everything the strip draws that can move without a mouse event here:
        the face, the switches and values it reads, the ferry's sounding
        position and the shores' names. */
    struct Shown
    {
        std::array<float, 11> values {}; // raw values, then the ferry's position and pad point
        std::array<std::optional<juce::String>, strip::kSlots> shores;

        bool operator== (const Shown&) const noexcept;
        bool operator!= (const Shown& o) const noexcept { return ! (*this == o); }
    };
    Shown shownNow() const;

    /** One editor tick: repaints only when what the strip shows moved. */
    void follow();

    /** Opens the shore menu of slot index (1..7); its choice is applied later,
        and not at all once the strip is gone. */
    void showShoreMenu (int index);

    /** The status line; empty until the owner sets it. */
    StatusSink say;

    /** Shows a menu and hands its result to the callback; empty: the menu
        is shown asynchronously. Tests take the menu here without a screen. */
    std::function<void (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>)> showMenu;

private:
    ZelvoMordavelProcessor& proc;
    bool ferryDrag = false;
    bool puckDrag = false;
    Shown shown;

    float raw (int index) const noexcept;
    bool padFace() const noexcept;
    void beginDrag (const juce::String& label);
    void moveDrag (juce::Point<float> at);
    void endDrag();
    void setPlain (int index, float value);
    void showPadLearn();
    void tell (const juce::String& text) const;
    void show (const juce::PopupMenu&, const juce::PopupMenu::Options&, std::function<void (int)>);

    void paintTabs (juce::Graphics&);
    void paintPad (juce::Graphics&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VaivenStrip)
};

} // namespace zelvo::mordavel::ui
