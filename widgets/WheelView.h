#pragma once

#include "AnimaPane.h"
#include "EngineView.h"
#include "NamedStep.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

class ZelvoMordavelProcessor;

namespace zelvo::mordavel::ui
{

/** The step lanes: the animated cut scene above (the embedded AnimaPane),
    and below it four page tabs and the lanes EDGE, BITE, SHAPE and STRIKES,
    sixteen steps of a page at a time, each lane with a handle at its length.
    The window's only control for the lane lengths and the 4 x 64 steps.

    Message thread only. Reads the processor's raw and heard values (atomics)
    and the display block that the editor's timer copies and hands to
    advance; writes parameters through their change gestures. Every gesture
    is one undo step that this widget names itself (a stroke, a strikes
    click, a shape choice, a length drag, a wheel step, a scene gesture), so
    the editor leaves presses inside it out of its own unnamed steps. */
class WheelView : public juce::Component
{
public:
    /** The hit zones; the index that goes with each is a tab or a step. */
    enum Zone : int
    {
        none = 0,
        scene = 1,
        pageTab = 2,
        cutLane = 3,
        biteLane = 4,
        shapeLane = 5,
        strikesLane = 6,
        edgeLength = 7,
        biteLength = 8,
        shapeLength = 9,
        strikesLength = 10
    };

    /** Where everything lies, from the size, the page and the lane lengths.
        Nothing of it is stored: every operation works it out again. */
    struct Geometry
    {
        float w = 0, h = 0;
        float S = 0;   // scene height
        float U = 0;   // inner width
        float D = 0;   // step width; 0 when U is not positive
        float Tw = 0;  // tab width
        float L = 0;   // top of the cut lane
        float C = 0;   // height of the cut lane
        float B = 0, P = 0, K = 0; // tops of the BITE, SHAPE and STRIKES rows

        /** Tab t (0..3). */
        juce::Rectangle<float> tab (int t) const noexcept;
        /** The cut lane. */
        juce::Rectangle<float> cutRow() const noexcept;
        /** Column (0..15) under x: 0 for a lane with no width. */
        int column (float x) const noexcept;
        /** Left edge of column c. */
        float columnX (int c) const noexcept { return 10.0f + static_cast<float> (c) * D; }
    };

    /** Everything the lanes below the scene draw that a tick can change:
        the tick repaints them only when it differs from the last. */
    struct LanesShown
    {
        std::array<float, 4 * 64 + 1> heard {}; // the four lanes' steps and VOICE, as they sound
        std::array<int, 4> steps {}, lengths {};
        int fineStep = 0, page = 0;
        float pulse = 0.0f;
        bool running = false, fine = false, glass = false, follow = true;

        bool operator== (const LanesShown&) const noexcept;
        bool operator!= (const LanesShown& o) const noexcept { return ! (*this == o); }
    };

    explicit WheelView (ZelvoMordavelProcessor& processor);
    ~WheelView() override;

    //==============================================================================
    std::function<juce::String()> readout; // the scene's readout line; set by the editor (makeReadout)
    ZelvoMordavelProcessor& proc;
    AnimaPane anima;
    EngineView display;                    // the display block of the last tick
    Zone hoverZone = none;                 // under the mouse, or of the running lane gesture
    int hoverPoint = -1;                   // tab or absolute step; -1 for none
    bool laneDrag = false;                 // a stroke or length drag runs
    bool secondLane = false;               // the stroke writes BITE instead of EDGE
    int lastStep = -1;                     // step of the stroke's previous event
    juce::Array<int> gestures;             // rows whose change gesture is open
    juce::String status;                   // the running lane gesture's text
    int page = 0;                          // 0..3
    bool follow = true;                    // the page follows the playing EDGE step
    float pulse = 0.0f;                    // step flash 0..1
    std::int64_t lastStepCount = 0;
    juce::uint32 lastTickMs = 0;           // 0: no tick yet
    LanesShown lanesShown;                 // what the lanes showed at the last tick

    /** The 32-bit millisecond counter; tests replace it. */
    std::function<juce::uint32()> millis;

    /** Shows a menu and hands its result on (asynchronously, at the mouse);
        tests replace it, as a shown menu needs a screen. */
    std::function<void (juce::PopupMenu, std::function<void (int)>)> presentMenu;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Hover help of a zone in the engine face shown; empty for none and scene. */
    juce::String hint (Zone zone) const;
    /** The zone under p, and its tab or step through index (-1 for none). */
    Zone zoneAt (juce::Point<float> p, int& index) const;
    /** Writes one row (plain value) inside the running gesture. */
    void set (int index, float value);
    /** The BITE row and the STRIKES row. */
    juce::Rectangle<float> resRow() const;
    juce::Rectangle<float> ratchetRow() const;
    /** Opens the shape menu of one step at the mouse. */
    void showShapeMenu (int step);
    /** One editor tick with its fresh copy of the display block; before the
        pane's. Repaints the lanes (not the scene) when what they show moved. */
    void advance (const EngineView& copy);

    /** What the lanes show now. */
    LanesShown lanesNow() const;
    /** The scene's rows, the cut curve among them. */
    juce::Rectangle<int> sceneArea() const;
    /** The lanes' rows: everything below the scene. */
    juce::Rectangle<int> lanesArea() const;
    /** A part of the scene's rows that every paint covers whole, at any
        scale (the rounded corners and a margin of two units left out);
        empty without a scene. What lies under it need not be painted. */
    juce::Rectangle<int> opaqueArea() const;

    Geometry geometry() const;

    /** Whether the lanes show the GLASS face. */
    bool glassFace() const noexcept { return display.morph >= 0.5f; }

    /** The plain value that sounds for a row now (the one reading of heard values). */
    float sounding (int index) const;

    /** Opens the undo step label: the next changing write starts it. */
    void openStep (const juce::String& label);
    /** Ends the lane gestures: their change gestures, then their step. */
    void endLaneGestures();

    /** The shape menu of a step: a header, the five shapes, the five vowels
        and EVERY STEP with all ten (ids 1..10 and 101..110). */
    static juce::PopupMenu makeShapeMenu (int step, int current, bool glass);
    /** Carries out a shape menu result (below 1: nothing). */
    void applyShapeMenu (int step, int result, const juce::StringArray& names);
    /** The shape names of a face, for values 0..9. */
    static juce::StringArray shapeNames (bool glass);

private:
    void updateSceneArea();
    void drawStroke (juce::Point<float> p);
    void dragLength (juce::Point<float> p);
    void pressScene (const juce::MouseEvent& e);
    void pressLanes (const juce::MouseEvent& e);
    void wheelScene (juce::Point<float> p, const juce::MouseEvent& e, float deltaY);
    void cursorFor (Zone zone);

    // Painting.
    void paintScene (juce::Graphics& g, const Geometry& geo, const Palette& palette);
    void paintTabs (juce::Graphics& g, const Geometry& geo, const Palette& palette, juce::uint32 now);
    void paintColumns (juce::Graphics& g, const Geometry& geo, const Palette& palette, juce::uint32 now);
    void paintBrackets (juce::Graphics& g, const Geometry& geo, const Palette& palette);

    NamedStep step;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WheelView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WheelView)
};

/** The readout line of the scene, built on every call from the values that
    sound: rate, direction, EDGE, and BITE with the STONE (KNIFE) or RES with
    the poles (GLASS). The editor sets WheelView::readout to this. */
std::function<juce::String()> makeReadout (const ZelvoMordavelProcessor& processor);

/** The readout line for the values that sound at nowMs. */
juce::String readoutLine (const ZelvoMordavelProcessor& processor, juce::uint32 nowMs);

} // namespace zelvo::mordavel::ui
