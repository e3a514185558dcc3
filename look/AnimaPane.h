#pragma once

#include "AnimaScene.h"
#include "Descifre.h"
#include "EngineView.h"
#include "MidiLearnMenu.h"
#include "NamedStep.h"
#include "Palette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class ZelvoMordavelProcessor;

namespace zelvo::anima
{

/** One scene drag as a zone's onDrag receives it. */
struct Drag
{
    juce::Point<float> start;   // the press point, in host coordinates
    juce::Point<float> delta;   // offset from start (whole units, times fine with Shift); a wheel step: (0, -delta * wheelStep * f)
    juce::Point<float> current; // start + delta
    int axis = 0;               // 0 undecided, 1 vertical, 2 horizontal; wheel steps are 1
    bool fromWheel = false;
};

struct Touch;

/** A touchable region of the scene. Copied by value. */
struct Zone
{
    juce::String id;
    juce::String tip;                                          // hover help
    std::function<bool (juce::Point<float>)> hit;              // host coordinates
    bool axisLock = false;                                     // choose horizontal or vertical after 5 units
    int cursor = juce::MouseCursor::NormalCursor;              // a juce::MouseCursor::StandardCursorType
    std::function<void (juce::Point<float>)> onDown;           // the press, and before each wheel step
    std::function<void (const Drag&, Touch&)> onDrag;          // each drag event and wheel step
    std::function<juce::String (int axis)> label;              // names the undo step, heads the gesture text
    std::function<juce::RangedAudioParameter* (int axis)> param; // the popup click asks for param (1)
};

/** The zone set and the state of the running scene gesture. The zones are
    set once and never change, so pointers into them stay valid. */
struct Touch
{
    std::vector<Zone> zones;                                   // hit-tested in order
    std::function<void (const juce::String&)> onName;          // names the next undo step
    std::function<void()> onDoubleClick;
    std::function<void (juce::RangedAudioParameter*, const juce::MouseEvent&)> onPopup;
    juce::String text;                                         // gesture text written by setKnob
    float fine = 0.25f;                                        // drag and wheel factor with Shift
    float wheelStep = 60.0f;                                   // drag units per unit of wheel delta
    Zone* hovered = nullptr;
    Zone* active = nullptr;
    bool moved = false;
    Drag drag;
    juce::Array<juce::RangedAudioParameter*> gestures;         // open change gestures, first touched first

    /** The first zone whose hit test accepts p; null for none. */
    Zone* zoneAt (juce::Point<float> p);
};

} // namespace zelvo::anima

namespace zelvo::mordavel::ui
{

/** The cut scene: the upper area of the step lanes. Owns the animated
    picture, keeps its own copy of the engine's display block, draws the
    blades' cut curves over the picture, and turns drags on it into EDGE,
    BITE and RATE changes (grab the cut point: sideways EDGE, down BITE;
    anywhere else: up and down RATE).

    A plain object embedded in its host (the step-lane widget), which forwards
    its mouse events to the zones, paints the scene with contentPainter and
    draws the text plates. The editor's timer calls advance once per tick.

    Message thread only. Reads the processor's raw and heard values (atomics)
    and the display block the editor copied; writes parameters through their
    change gestures, each scene gesture one named undo step. */
class AnimaPane
{
public:
    AnimaPane (ZelvoMordavelProcessor& processor, juce::Component& hostComponent);

    std::function<juce::String()> readout; // the readout plate's text; set by the host
    StatusSink say;                        // status line; set by the editor
    int animaRate = 0;                     // 0 every tick, 1 every second tick (and when needed), 2 only when needed

    float paintMs = 0.0f;                  // the scene part of the host's last paint
    float paintPeakMs = 0.0f;              // slowly falling peak of paintMs
    double lastFrameMs = 0.0;              // high-resolution time of the last pacing step; 0 before the first
    double clock = 0.0;                    // scene time in seconds (the timecode)
    float frameDt = 0.0f;                  // seconds between the last two pacing steps
    std::uint32_t frameCount = 0;          // ticks counted while the host shows; wraps

    ZelvoMordavelProcessor& proc;
    juce::Component& host;
    juce::Rectangle<float> area;           // the scene in host coordinates, origin (0, 0)
    EngineView view;                       // the display block of the last tick
    anima::Scene scene;
    anima::Touch touch;
    anima::Ink ink;                        // refreshed by every host paint
    descifre::Text text;                   // the running gesture's deciphering label
    juce::String label, valueText, hint, status;
    float pulse = 0.0f;                    // step flash 0..1
    float still = 0.0f;                    // smoothed freeze 0..1
    float shatter = 0.0f;                  // smoothed crack strength 0..1
    std::int64_t lastEvent = 0;            // step counter at the last tick
    double lastStepMs = 0.0;
    float startEdge = 1000.0f, startBite = 0.5f;
    int startRate = 4;
    std::uint64_t curveKey = 0;            // fingerprint of what the picture shows

    /** The high-resolution millisecond clock; tests replace it. */
    std::function<double()> nowMs;
    /** Whether the host shows on screen; tests replace it. */
    std::function<bool()> showing;
    /** How long an answer of showing is kept: on Linux the question costs
        two round trips to the display server. */
    static constexpr double kShowingKeptMs = 200.0;
    double showingAskedMs = -1.0e9;
    bool hostShown = false;

    /** What the pane reads of its host each tick: the hover help to hand
        over (empty unless a lane zone is hovered and no lane gesture runs),
        the lane gesture text, and whether a lane gesture runs. */
    struct HostState
    {
        juce::String hint, status;
        bool laneDrag = false;
    };
    std::function<HostState()> hostState;

    /** The plain value that sounds for a table row (the host points it at
        the one reading of heard values); raw values until then. */
    std::function<float (int index)> heard;

    /** Sets the touch's callbacks and the zones "strike" and "glass". */
    void setupZones();

    /** Moves table row index to the plain value inside a change gesture
        (opened once per gesture) and publishes the gesture text. */
    void setKnob (anima::Touch& t, const juce::String& knobLabel, int index, float value);

    /** Ends the running scene gesture's change gestures, files its changes
        into its undo step, and empties the gesture text. */
    void finishGesture();

    /** Draws one blade's cut curve over the scene (origin at the area's top left). */
    void paintCut (juce::Graphics& g, const BladeView& blade, juce::Colour colour, float alpha);

    /** The painter of the pane's overlay, for Scene::paint: the cut curves,
        the cracks of the GLASS face and the rings around the cut point. */
    anima::Scene::Content contentPainter (const Palette& palette);

    /** The cracks of the GLASS face around the cut point at: 4 + 9 x shatter
        of them (whole part), the same ones at every paint. */
    std::vector<juce::Path> cracks (juce::Point<float> at) const;

    /** One editor tick with the editor's fresh copy of the display block:
        brings the pane and its scene up to date and repaints the scene's
        area of the host when a frame is due. Returns whether it asked for
        that repaint. */
    bool advance (const EngineView& snapshot);

    /** Where the curve's frequency axis puts cutoffHz, 0.05 .. 0.95 of the width. */
    static float cutFraction (float cutoffHz) noexcept;

    /** The cut point of the coarse blade of view, relative to the area's origin. */
    juce::Point<float> cutPoint() const;

    /** The fingerprint of what the picture depends on: the page of the step
        counter, hold and face, six wheel values and 22 EDGE steps. Wraps. */
    std::uint64_t fingerprint (const EngineView& snapshot) const;

    /** A cut curve's three strokes and the curve and scale they were made
        for; [0] the coarse blade's, [1] the fine one's. Painting only. */
    struct CutStrokes
    {
        juce::Path curve;
        anima::Scene::KeptPath above, middle, below;
        float scale = 0.0f;
    };
    std::array<CutStrokes, 2> cutStrokes;

private:
    juce::RangedAudioParameter* parameter (int index) const;
    float raw (int index) const;
    void takeStart();
    void dragEdge (const anima::Drag& d, anima::Touch& t);
    void dragBite (const anima::Drag& d, anima::Touch& t);
    void dragRate (const anima::Drag& d, anima::Touch& t);
    bool textDeciphering (double now) const;

    NamedStep step;
};

/** The tint of the step lanes' background in the GLASS face. */
juce::Colour glassWellTint() noexcept;

} // namespace zelvo::mordavel::ui
