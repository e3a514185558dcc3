/*
 * Turns mouse gestures on the cut scene into parameter changes and moves the animated picture on
 * by one tick at a time. The two zones made at construction remember the knob values at the press,
 * and each drag event computes a new value from those and writes it through setKnob; finishGesture
 * then closes what setKnob opened. Separately, advance copies the engine's display block into
 * view, smooths the animation values and decides whether to ask for a repaint. The overlay painter
 * and the hit test both read view, so the cut point that is drawn is also the one that can be
 * grabbed.
 */
#include "AnimaPane.h"

#include "ZelvoMordavelProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvo::anima
{

Zone* Touch::zoneAt (juce::Point<float> p)
{
    // The first match wins, so the order of zones is their priority. A zone without a hit test is
    // skipped, as calling an empty std::function would throw.
    for (auto& z : zones)
        if (z.hit && z.hit (p))
            return &z;
    return nullptr;
}

} // namespace zelvo::anima

namespace zelvo::mordavel::ui
{
namespace
{
    constexpr int kRate = param::rate, kEdge = param::edge, kBite = param::bite;
    constexpr float kEdgeMin = 60.0f, kEdgeMax = 12000.0f;
    constexpr int kRateMax = 12;
    constexpr float kGrabRadius = 30.0f;
    // Longest time step in seconds an animation tick may take, so a stalled timer doesn't make the
    // picture leap.
    constexpr float kMaxDt = 0.2f;

    /** Nearest whole number, a half to the even neighbour, as a 32-bit
        integer; what is not finite counts as 0 and the rest is limited to
        the 32-bit range first. */
    std::int32_t roundEven32 (double v) noexcept
    {
        // Tested first because a NaN passes through std::clamp, and converting it to an integer is
        // undefined.
        if (! std::isfinite (v))
            return 0;
        // Both limits are exact as doubles, so a clamped value always fits the cast.
        constexpr double lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t> (std::nearbyint (std::clamp (v, lo, hi)));
    }

    /** The curve's height fraction for a linear magnitude: 0 at +24 dB and
        above, 1 at -36 dB and below (no magnitude counts as -36 dB). */
    float levelFraction (float magnitude) noexcept
    {
        // The test also sends NaN to the floor and keeps zero away from log10. A magnitude of 1 is
        // 0 dB and gives 24 / 60 = 0.4.
        const float dB = magnitude > 0.0f ? std::max (20.0f * std::log10 (magnitude), -36.0f) : -36.0f;
        return dB > 24.0f ? 0.0f : (24.0f - dB) / 60.0f;
    }

    // Seconds between two clock readings, limited to 0 .. kMaxDt. A fromMs of 0 means there was no
    // earlier reading and gives a thirtieth of a second; a clock that ran backwards gives 0.
    float clampedDt (double fromMs, double toMs) noexcept
    {
        if (fromMs == 0.0)
            return 1.0f / 30.0f;
        const double dt = (toMs - fromMs) / 1000.0;
        return std::isfinite (dt) ? static_cast<float> (std::clamp (dt, 0.0, (double) kMaxDt)) : 0.0f;
    }
} // namespace

AnimaPane::AnimaPane (ZelvoMordavelProcessor& processor, juce::Component& hostComponent)
    : proc (processor), host (hostComponent), step (processor)
{
    ink.back = juce::Colour (0xff07090c);
    ink.text = juce::Colour (0xffdfe4e8);
    ink.gold = juce::Colour (0xffdcc58e);
    ink.accent = juce::Colour (0xffff5a4e);
    ink.red = juce::Colour (0xffff3a4a);
    ink.cyan = juce::Colour (0xff3ae6ff);
    ink.bright = false;

    // These lambdas capture this, so the pane must stay at its address while they are in use.
    nowMs = [] { return juce::Time::getMillisecondCounterHiRes(); };
    showing = [this] { return host.isShowing(); };
    heard = [this] (int index) { return raw (index); };
    setupZones();
}

// The index isn't limited here as it is in raw(), so it must be a valid table row.
juce::RangedAudioParameter* AnimaPane::parameter (int index) const
{
    return proc.params[(size_t) index];
}

float AnimaPane::raw (int index) const
{
    // Relaxed order is enough: each value is read on its own and orders no other data.
    return proc.rawValues[(size_t) juce::jlimit (0, ZelvoMordavelProcessor::kNumParams - 1, index)]->load (std::memory_order_relaxed);
}

// Drag offsets count from the press, so every drag event starts again from these values and
// rounding can't pile up. Wheel steps come through here too, since onDown precedes each of them.
void AnimaPane::takeStart()
{
    startEdge = raw (kEdge);
    startBite = raw (kBite);
    startRate = static_cast<int> (raw (kRate));
}

//==============================================================================
void AnimaPane::setupZones()
{
    touch.onName = [this] (const juce::String& gestureLabel) { step.name (gestureLabel); };
    touch.onDoubleClick = [this] { proc.toggleFreeze(); };
    touch.onPopup = [this] (juce::RangedAudioParameter* p, const juce::MouseEvent&)
    {
        // The menu wants a table row, so the parameter is looked up by its pointer; one that isn't
        // in the table opens nothing.
        const auto found = std::find (proc.params.begin(), proc.params.end(), p);
        if (p == nullptr || found == proc.params.end())
            return;
        showMidiMenu (proc, static_cast<int> (found - proc.params.begin()), &host, say);
    };

    anima::Zone strike;
    strike.id = "strike";
    strike.tip = juce::String::fromUTF8 ("THE CUT: SIDEWAYS = EDGE  \xc2\xb7  PRESS IN (DOWN) = BITE  \xc2\xb7  DOUBLE-CLICK: FRENO");
    strike.hit = [this] (juce::Point<float> p)
    {
        // cutPoint() is relative to the area, so p is moved to the same origin first. The point is
        // worked out anew at each test and follows the curve.
        return area.contains (p) && (p - area.getPosition()).getDistanceFrom (cutPoint()) < kGrabRadius;
    };
    strike.axisLock = true;
    strike.cursor = juce::MouseCursor::DraggingHandCursor;
    strike.onDown = [this] (juce::Point<float>) { takeStart(); };
    strike.onDrag = [this] (const anima::Drag& d, anima::Touch& t)
    {
        // Only a horizontal drag is EDGE. Everything else is BITE, including wheel steps, which
        // arrive with axis 1.
        if (d.axis == 2)
            dragEdge (d, t);
        else
            dragBite (d, t);
    };
    strike.label = [] (int axis) { return juce::String (axis == 2 ? "EDGE" : "BITE"); };
    // A popup click asks with axis 1, so on the cut point it opens the menu for BITE.
    strike.param = [this] (int axis) { return parameter (axis == 2 ? kEdge : kBite); };

    anima::Zone glass;
    glass.id = "glass";
    glass.tip = juce::String::fromUTF8 ("THE GLASS: UP = FASTER, DOWN = SLOWER (RATE)  \xc2\xb7  DOUBLE-CLICK: FRENO");
    glass.hit = [this] (juce::Point<float> p) { return area.contains (p); };
    glass.axisLock = false;
    glass.cursor = juce::MouseCursor::UpDownResizeCursor;
    glass.onDown = [this] (juce::Point<float>) { takeStart(); };
    glass.onDrag = [this] (const anima::Drag& d, anima::Touch& t) { dragRate (d, t); };
    glass.label = [] (int) { return juce::String ("RATE"); };
    glass.param = [this] (int) { return parameter (kRate); };

    // The order matters: "glass" covers the whole area, so "strike" must be tested before it or
    // the cut point could never be grabbed.
    touch.zones.push_back (std::move (strike));
    touch.zones.push_back (std::move (glass));
}

void AnimaPane::dragEdge (const anima::Drag& d, anima::Touch& t)
{
    // A third of the width is a decade: the whole width spans the curve's three.
    const float w = area.getWidth();
    // With a width of 600, dragging 200 to the right multiplies by 10: 1000 becomes 10000.
    // Dragging 400 would give 100000, which is limited to kEdgeMax below.
    float v = w > 0.0f ? startEdge * std::pow (10.0f, 3.0f * d.delta.x / w) : startEdge;
    // A huge offset can overflow the power; the value then goes to the end the drag points to.
    if (! std::isfinite (v))
        v = d.delta.x > 0.0f ? kEdgeMax : kEdgeMin;
    setKnob (t, "EDGE", kEdge, std::clamp (v, kEdgeMin, kEdgeMax));
}

void AnimaPane::dragBite (const anima::Drag& d, anima::Touch& t)
{
    // Down presses in; the wheel turned up (a negative dy) presses in too.
    const float dy = d.fromWheel ? -d.delta.y : d.delta.y;
    // Nine tenths of the height is the full range: at a height of 300, 135 down adds 135 / 270 =
    // 0.5.
    const float h = area.getHeight();
    const float v = h > 0.0f ? startBite + dy / (0.9f * h) : startBite;
    setKnob (t, "BITE", kBite, std::clamp (std::isfinite (v) ? v : startBite, 0.0f, 1.0f));
}

// One step per 18 units, counted from the rate at the press: 27 units are 1.5 and give 2 steps, 45
// are 2.5 and also give 2.
void AnimaPane::dragRate (const anima::Drag& d, anima::Touch& t)
{
    // Up (and the wheel up) is faster, a lower index; ties go to the even step.
    const int n = startRate + roundEven32 (static_cast<double> (d.delta.y) / 18.0);
    setKnob (t, "RATE", kRate, static_cast<float> (std::clamp (n, 0, kRateMax)));
}

// Shared by the three drags. The step is told before the value changes, and the change gesture is
// opened before the first write; touch.gestures records the open ones so that finishGesture can
// end each once.
void AnimaPane::setKnob (anima::Touch& t, const juce::String& knobLabel, int index, float value)
{
    auto* p = parameter (index);
    step.aboutToWrite (index, value);
    if (! t.gestures.contains (p))
    {
        t.gestures.add (p);
        p->beginChangeGesture();
    }
    p->setValueNotifyingHost (p->convertTo0to1 (value));

    // The word deciphers when it changes, not on every drag event.
    if (knobLabel != label)
        text.set (knobLabel, nowMs());
    // Stored only after the comparison above, which needs the previous word.
    label = knobLabel;
    // Read back from the parameter, so the text shows the value it really took.
    valueText = p->getCurrentValueAsText();
    t.text = label + "  " + valueText;
}

void AnimaPane::finishGesture()
{
    // Every gesture opened in setKnob is ended here, before the step is closed. The list must be
    // emptied as well, or the next drag would write without opening a gesture.
    for (auto* p : touch.gestures)
        p->endChangeGesture();
    touch.gestures.clearQuick();
    step.close();
    touch.text.clear();
}

//==============================================================================
float AnimaPane::cutFraction (float cutoffHz) noexcept
{
    // Written as a negation so that NaN also lands on the left margin.
    if (! (cutoffHz > 20.0f))
        return 0.05f;
    // The axis runs three decades up from 20 Hz: 2000 Hz is two of them and sits at 2 / 3 of the
    // width.
    return std::clamp (std::log10 (cutoffHz / 20.0f) / 3.0f, 0.05f, 0.95f);
}

juce::Point<float> AnimaPane::cutPoint() const
{
    const float w = area.getWidth(), h = area.getHeight();
    const float horizon = h * scene.horizonFrac;
    const float t = cutFraction (view.coarse.cutoffHz);
    // Taken back from the limited fraction, not from cutoffHz, so the point stays on the curve
    // even when the cutoff lies beyond a margin.
    const float f = 20.0f * std::pow (10.0f, 3.0f * t);
    const float frac = levelFraction (view.coarse.magnitudeAt (f));
    const float b = 16.0f + (horizon - 22.0f) * frac;
    // Keeps the rings off the top edge and the horizon. With the horizon at 222, the -36 dB floor
    // is at 216 and is pulled up to 214. Not std::clamp, whose limits would cross in a very low
    // area.
    const float y = b < 14.0f ? 14.0f : std::min (b, horizon - 8.0f);
    return { w * t, y };
}

// Samples the blade at evenly spaced points of the logarithmic axis and fills three strokes, a
// strong one between two faint ones 1.2 units away. The blade's address picks the kept strokes:
// only view.fine itself gets the second slot, so pass the members of view and not copies.
void AnimaPane::paintCut (juce::Graphics& g, const BladeView& blade, juce::Colour colour, float alpha)
{
    const float w = area.getWidth(), h = area.getHeight();
    const int n = std::max (60, static_cast<int> (w) / 3);
    const float span = h * scene.horizonFrac - 22.0f;

    juce::Path curve;
    // Each point takes three numbers in a juce::Path, a marker and two coordinates.
    curve.preallocateSpace (3 * (n + 1));
    for (int i = 0; i <= n; ++i)
    {
        const float t = static_cast<float> (i) / static_cast<float> (n);
        const float f = 20.0f * std::pow (10.0f, 3.0f * t);
        float y = 16.0f + span * levelFraction (blade.magnitudeAt (f));
        y += 0.25f * scene.jitter (y); // the curve tears with the picture
        if (i == 0)
            curve.startNewSubPath (w * t, y);
        else
            curve.lineTo (w * t, y);
    }

    // The strokes' outlines are made as Graphics::strokePath makes them and
    // kept while the curve stands still, which it mostly does.
    auto& strokes = cutStrokes[&blade == &view.fine ? 1 : 0];
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The scale counts too, because it sets how finely the outlines are made. A jitter that moves
    // the curve also causes new outlines.
    if (strokes.curve != curve || strokes.scale != scale)
    {
        const juce::PathStrokeType thin (0.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        const juce::PathStrokeType thick (0.9f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        for (auto* kept : { &strokes.above, &strokes.middle, &strokes.below })
        {
            kept->path.clear();
            kept->changed();
        }
        thin.createStrokedPath (strokes.above.path, curve, juce::AffineTransform::translation (0.0f, -1.2f), scale);
        thick.createStrokedPath (strokes.middle.path, curve, {}, scale);
        thin.createStrokedPath (strokes.below.path, curve, juce::AffineTransform::translation (0.0f, 1.2f), scale);
        strokes.curve = curve;
        strokes.scale = scale;
    }

    const auto shade = [&] (float share) { return colour.withAlpha (std::clamp (share * alpha, 0.0f, 1.0f)); };
    scene.fillKept (g, strokes.above, shade (0.3f));
    scene.fillKept (g, strokes.middle, shade (0.85f));
    scene.fillKept (g, strokes.below, shade (0.3f));
}

std::vector<juce::Path> AnimaPane::cracks (juce::Point<float> at) const
{
    // Re-seeded at every paint: the cracks stand still and only grow.
    juce::Random random (31);
    const float w = area.getWidth();
    // A shatter of 0.5 gives 4 + 4 = 8 cracks, and 1 gives 13.
    const int count = 4 + static_cast<int> (9.0f * std::clamp (shatter, 0.0f, 1.0f));
    std::vector<juce::Path> paths ((size_t) count);
    for (auto& path : paths)
    {
        // Three draws per crack, whatever shatter is, so further cracks leave the directions of
        // the earlier ones unchanged.
        const float a = random.nextFloat(), b = random.nextFloat(), c = random.nextFloat();
        const float theta = juce::MathConstants<float>::twoPi * a;
        const float length = (0.06f + 0.4f * shatter) * w * (0.5f + 0.5f * c);
        const float bend = (b - 0.5f) * 1.4f * 0.35f * length;
        const juce::Point<float> u (std::cos (theta), 0.55f * std::sin (theta));
        // At right angles to u, so bend bows the crack to one side without changing where it ends.
        const juce::Point<float> across (-0.55f * std::sin (theta), std::cos (theta));
        const auto control = at + u * (length / 2.0f) + across * bend;
        path.startNewSubPath (at);
        path.quadraticTo (control, at + u * length);
    }
    return paths;
}

anima::Scene::Content AnimaPane::contentPainter (const Palette& palette)
{
    // A full hold dims the curves and rings to 0.55 of their strength.
    const float k = 1.0f - 0.45f * still;
    const bool glass = view.morph >= 0.5f;
    // The palette, k and the face are fixed when the painter is made, while view, pulse and
    // shatter are read when it runs. It must not outlive the pane.
    return [this, palette, k, glass] (juce::Graphics& g, juce::Rectangle<float>)
    {
        // The fine blade goes first so that the coarse one lies over it.
        if (view.fine.active)
            paintCut (g, view.fine, palette.gold, 0.6f * k);
        paintCut (g, view.coarse, palette.text.interpolatedWith (palette.accent, 0.3f), (0.7f + 0.3f * pulse) * k);

        const auto at = cutPoint();
        const juce::PathStrokeType hairline (0.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        if (glass)
        {
            g.setColour (palette.text.withAlpha (std::clamp (1.4f * shatter, 0.0f, 1.0f) * (0.18f + 0.35f * pulse)));
            for (const auto& crack : cracks (at))
                g.strokePath (crack, hairline);
        }

        const float r = 3.0f + 3.0f * view.bite + 2.0f * pulse;
        g.setColour (palette.text.withAlpha (std::clamp ((0.55f + 0.35f * pulse) * k, 0.0f, 1.0f)));
        g.drawEllipse (at.x - r, at.y - r, 2.0f * r, 2.0f * r, 0.9f);
        const float r2 = 1.7f * r;
        g.setColour (palette.accent.withAlpha (std::clamp (0.25f * k, 0.0f, 1.0f)));
        g.drawEllipse (at.x - r2, at.y - r2, 2.0f * r2, 2.0f * r2, 0.6f);
    };
}

//==============================================================================
std::uint64_t AnimaPane::fingerprint (const EngineView& snapshot) const
{
    // Unsigned: the "no step" counter is the lowest 64-bit integer, and the
    // products are meant to wrap.
    std::uint64_t k = static_cast<std::uint64_t> (snapshot.stepCounter / 16) * 1000003u;
    // The two addends differ, so hold and face give four distinct sums.
    if (snapshot.freeze > 0.5f)
        k += 7u;
    if (snapshot.morph > 0.5f)
        k += 13u;
    // Values count to a thousandth. Multiplying before each addition makes the order matter, so
    // two values that swap places change the key.
    for (const int p : { param::edge, param::bite, param::rate, param::stone, param::range, param::sharp })
        k = 31u * k + static_cast<std::uint64_t> (static_cast<std::int64_t> (roundEven32 (1000.0 * static_cast<double> (raw (p)))));
    // Every third step of the lane is sampled, 0, 3 .. 63, to a hundredth.
    for (int j = 0; j < 22; ++j)
        k = 17u * k + static_cast<std::uint64_t> (static_cast<std::int64_t> (roundEven32 (100.0 * static_cast<double> (raw (kLaneBase[0] + 3 * j)))));
    return k;
}

bool AnimaPane::textDeciphering (double now) const
{
    return text.deciphering (now);
}

// The smoothing and the scene step run even while the host is hidden; only the timecode, the frame
// count and the repaint wait for it to show.
bool AnimaPane::advance (const EngineView& snapshot)
{
    const HostState hostNow = hostState ? hostState() : HostState {};

    // 1. Has anything the picture shows changed?
    const auto key = fingerprint (snapshot);
    // A running lane gesture always counts as a change, whether or not the key moved.
    const bool changed = key != curveKey || hostNow.laneDrag;
    curveKey = key;

    // 2, 3. Area and what the host hands over.
    const float hostW = static_cast<float> (host.getWidth()), hostH = static_cast<float> (host.getHeight());
    area = { 0.0f, 0.0f, hostW, std::min (hostH, std::round (0.56f * hostH)) };
    hint = hostNow.hint;
    status = hostNow.status;

    // 4. Time since the last tick.
    const double now = nowMs();
    const float dt = clampedDt (lastStepMs, now);
    lastStepMs = now;

    // 5. Step flash.
    float p = pulse;
    if (snapshot.stepCounter != lastEvent && ! snapshot.skipped && snapshot.freeze < 0.5f && snapshot.running)
        p = 1.0f;
    // Updated even when no flash was due, so a step passed over while held or skipped doesn't
    // flash later.
    lastEvent = snapshot.stepCounter;
    // A full flash fades in a third of a second, but never below the engine's kick.
    pulse = std::max (p - 3.0f * dt, snapshot.kick);

    // 6. Smoothed hold and crack strength.
    const float r = std::min (5.0f * dt, 1.0f);
    // Closes a share of the gap: a sixth at 30 ticks a second, all of it from 0.2 s on. The cap at
    // 1 prevents overshoot.
    still += r * (snapshot.freeze - still);
    // The bite is kept from going negative, as a negative base with this exponent gives NaN.
    const float s = std::clamp (0.8f * snapshot.spin + std::pow (std::max (snapshot.bite, 0.0f), 2.2f)
                                    + (snapshot.stone == 2 ? 0.25f : 0.0f),
                                0.0f, 1.0f);
    shatter += r * (s - shatter);

    // 7, 8. The scene.
    view = snapshot;
    std::array<float, 64> edgeSteps {};
    for (int i = 0; i < 64; ++i)
        edgeSteps[(size_t) i] = heard ? heard (kLaneBase[0] + i) : raw (kLaneBase[0] + i);
    // The geometry is built by the paint, so ticks that paint nothing skip it.
    scene.step (view, edgeSteps, pulse, dt, area.getWidth(), area.getHeight());

    // 9. Pacing.
    const bool needsFrame = changed || touch.active != nullptr || textDeciphering (nowMs());
    const double t2 = nowMs();
    // Has its own last time, apart from lastStepMs, and is measured on hidden ticks too, so the
    // timecode doesn't jump when the host shows again.
    frameDt = clampedDt (lastFrameMs, t2);
    lastFrameMs = t2;

    // The kept answer is used only while its age is from 0 up to the limit; a clock that went
    // backwards asks again.
    if (! (t2 >= showingAskedMs && t2 - showingAskedMs < kShowingKeptMs))
    {
        hostShown = showing ? showing() : host.isShowing();
        showingAskedMs = t2;
    }
    if (! hostShown)
    {
        frameDt = 0.0f;
        return false;
    }
    // The timecode stands still during a hold.
    if (! (snapshot.freeze > 0.5f))
        clock += static_cast<double> (frameDt);
    ++frameCount;

    // At rate 1 the even counts always paint and the odd ones only when needed. The wrap of
    // frameCount keeps this alternation, as its range is even.
    bool paint = true;
    if (animaRate == 2)
        paint = needsFrame;
    else if (animaRate == 1)
        paint = (frameCount % 2u == 1u) ? needsFrame : true;

    // Only the scene's rows move; the lanes below repaint themselves.
    if (paint)
        host.repaint (area.getSmallestIntegerContainer());
    return paint;
}

juce::Colour glassWellTint() noexcept
{
    return juce::Colour (0xff0b1a17);
}

} // namespace zelvo::mordavel::ui
