// The step lanes' painting: background, the scene with its plates, the page
// tabs, the sixteen columns of the shown page, the length brackets, the frame.

#include "WheelView.h"

#include "AnimaPlates.h"
#include "Legible.h"
#include "LookAndFeel.h"
#include "Sounding.h"
#include "ZelvoMordavelProcessor.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zelvo::mordavel::ui
{
namespace
{
    using Face = mordavel::LookAndFeel;

    /** A value for drawing: 0..1, and 0 when it is not finite. */
    float unit (float v) noexcept { return std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : 0.0f; }

    /** The whole part of a value limited to lo..hi; lo when not finite. */
    int whole (float v, int lo, int hi) noexcept
    {
        // The clamp runs before the cast because converting a float outside int's range is
        // undefined. The fraction is dropped, not rounded, so 4.9 gives 4.
        return std::isfinite (v) ? static_cast<int> (std::clamp (v, static_cast<float> (lo), static_cast<float> (hi))) : lo;
    }

    /** What the columns read of the lanes, all 64 steps, as heard now. */
    struct Lanes
    {
        // Both rows pass through unit, so the painting below can use them as heights and alpha
        // shares without checking for NaN again.
        std::array<float, 64> edge {}, bite {};
        std::array<int, 64> shape {}, strikes {};
        std::array<float, 64> shapeRaw {};
        float voice = 0.0f;

        // Freshness is judged once for the whole copy, so one paint never mixes live values in
        // some columns with raw values in others. The loads are relaxed: each value is whole in
        // itself, but two neighbours may come from either side of a change.
        Lanes (const ZelvoMordavelProcessor& proc, juce::uint32 now)
        {
            const bool fresh = soundingIsFresh (proc, now);
            const auto heard = [&] (int index)
            {
                return fresh ? proc.liveValues[(size_t) index].load (std::memory_order_relaxed)
                             : proc.rawValues[(size_t) index]->load (std::memory_order_relaxed);
            };
            for (int i = 0; i < 64; ++i)
            {
                const auto s = (size_t) i;
                edge[s] = unit (heard (kLaneBase[0] + i));
                bite[s] = unit (heard (kLaneBase[1] + i));
                shapeRaw[s] = heard (kLaneBase[2] + i);
                shape[s] = whole (shapeRaw[s], 0, 9);
                strikes[s] = whole (heard (kLaneBase[3] + i), 1, 4);
            }
            // VOICE stays as it was read. It is only compared with 0.5, and a NaN fails that test
            // and so counts as off.
            voice = heard (param::voiceOn);
        }
    };

    /** Dim text that still reads on the panel at a contrast of 3. */
    juce::Colour fadedColour (const Palette& palette)
    {
        // Moves dim 35 percent of the way to the panel's colour. Only when that mix falls below a
        // contrast of 3 does legible::reach choose the colour instead.
        const auto f0 = palette.dim.withAlpha (1.0f).interpolatedWith (palette.panel, 0.35f);
        return legible::contrast (f0, palette.panel) >= 3.0 ? f0 : legible::reach (f0, palette.panel, 3.0f);
    }

    // The limit is needed because shares are sums with the pulse in them, and JUCE's float
    // withAlpha expects 0..1.
    juce::Colour withAlphaShare (juce::Colour c, float share)
    {
        return c.withAlpha (std::clamp (share, 0.0f, 1.0f));
    }

    juce::PathStrokeType flatStroke (float thickness)
    {
        return { thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
    }
} // namespace

// Paints back to front: ground, scene, lanes, frame. The geometry and the time are taken once and
// handed on, so the tabs and the columns judge with the same clock reading which values are fresh.
void WheelView::paint (juce::Graphics& g)
{
    const auto& palette = getPalette (currentSkin());
    const auto geo = geometry();
    const float w = geo.w, h = geo.h;
    const auto now = millis();

    // 1. Background, in a rounded clip.
    const juce::Graphics::ScopedSaveState saved (g);
    {
        // The saved state lives outside this block, so the rounded clip holds for everything
        // painted after it, the frame included.
        juce::Path clip;
        clip.addRoundedRectangle (0.0f, 0.0f, w, h, 4.0f);
        g.reduceClipRegion (clip);
    }
    // 2. What the pane shows of the lanes.
    anima.area = { 0.0f, 0.0f, w, geo.S };
    // The comparison leans on the order of Zone: none and scene must stay before pageTab, or they
    // would count as zones with a hint. The same test stands in the constructor's hostState and
    // has to change with it.
    anima.hint = hoverZone >= pageTab && ! laneDrag ? hint (hoverZone) : juce::String();
    anima.status = status;
    const bool withScene = anima.area.getWidth() > 0.0f && anima.area.getHeight() > 0.0f;

    // The scene is opaque: the gradient is filled only where it shows (and a
    // unit under the scene's edge, for scales that split a pixel there).
    const auto top = glassFace() ? palette.well.interpolatedWith (glassWellTint(), 0.6f) : palette.well.brighter (0.05f);
    // The gradient runs over the full height even when only its lower part is filled, so the
    // lanes' ground has the same colours with or without a scene.
    g.setGradientFill (juce::ColourGradient::vertical (top, 0.0f, palette.well.darker (0.5f), h));
    // With a height of 300 the scene ends at 168 and the ground starts at 167. Without a scene it
    // starts at 0 and covers the whole component.
    const float groundTop = withScene ? std::max (geo.S - 1.0f, 0.0f) : 0.0f;
    g.fillRect (0.0f, groundTop, w, h - groundTop);

    // 3. The scene.
    if (withScene)
        paintScene (g, geo, palette);

    // 4 to 7. The lanes, unless only the scene is repainted.
    if (g.clipRegionIntersects (lanesArea()))
    {
        // The brackets come last of the three so that a lane's end stays visible on top of the
        // blades.
        paintTabs (g, geo, palette, now);
        paintColumns (g, geo, palette, now);
        paintBrackets (g, geo, palette);
    }

    // 8. Frame.
    g.setColour (palette.space ? palette.outline.brighter (0.1f) : palette.outline);
    // The half unit of inset keeps the line, one unit thick, wholly inside the bounds. The limits
    // stop a tiny component from giving a negative size.
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 4.0f, 1.0f);
}

// Paints the pane's scene, then its text plates, and leaves the time both took in the pane's
// paintMs and paintPeakMs.
void WheelView::paintScene (juce::Graphics& g, const Geometry&, const Palette& palette)
{
    const double t0 = juce::Time::getMillisecondCounterHiRes();
    const auto a = anima.area;
    const float aw = a.getWidth(), ah = a.getHeight();
    // The scene goes by the pane's own morph and switches at its halfway point, while the lanes
    // ask glassFace().
    const bool sceneGlass = anima.view.morph >= 0.5f;

    anima.ink = anima::inkFor (palette, sceneGlass);
    // As still goes from 0 to 1, k falls from 1 to 0.55, so the strength handed to the scene falls
    // from 0.45 to about 0.25.
    const float k = 1.0f - 0.45f * anima.still;
    anima.scene.paint (g, a, anima.ink, 0.45f * k, anima.contentPainter (palette));

    {
        // From here to the end of the block the origin is the scene's top left corner, so the
        // plates are placed with aw and ah alone.
        const juce::Graphics::ScopedSaveState plates (g);
        g.reduceClipRegion (a.getSmallestIntegerContainer());
        g.setOrigin (a.getPosition().roundToInt());

        const auto& ink = anima.ink;
        const auto f1 = Face::data (10.0f), f2 = Face::heading (13.0f);
        using anima::plates::plate;

        // Frequency marks: 100 Hz, 1 kHz and 10 kHz on the curve's axis.
        const float markY = ah * anima.scene.horizonFrac - 6.0f;
        // The fractions fit a logarithmic axis from 20 Hz to 20 kHz, three decades wide: log10
        // (100 / 20) / 3 is 0.23299, and each further decade adds a third of the width. A change
        // of the axis would need new fractions here.
        plate (g, "100", aw * 0.23299f + 4.0f, markY, Face::data (8.0f), ink, false, true, true);
        plate (g, "1k", aw * 0.56632f + 4.0f, markY, Face::data (8.0f), ink, false, true, true);
        plate (g, "10k", aw * 0.89966f + 4.0f, markY, Face::data (8.0f), ink, false, true, true);

        // Calling an empty std::function throws, so an unset readout is replaced by an empty text.
        plate (g, anima.readout ? anima.readout() : juce::String(), 12.0f, 18.0f, f1, ink, false, false, true);

        // A negative clock counts as 0. A clock of 75.5 seconds reads 01:15:15, as the last pair
        // counts thirtieths of a second, 0 to 29. Minutes are not folded into hours: 3600 seconds
        // read 60:00:00.
        const double c = std::max (anima.clock, 0.0);
        const auto seconds = static_cast<long long> (c);
        const auto frame = static_cast<int> ((c - std::floor (c)) * 30.0);
        plate (g, juce::String::formatted ("%02lld:%02lld:%02d", seconds / 60, seconds % 60, frame), 12.0f, ah - 8.0f, f1,
               ink, false, true, true);

        // The gesture text, or else the help of what is under the mouse.
        const auto& touch = anima.touch;
        // A running scene gesture is shown only once it has a label. Until then, and during lane
        // drags, the status text takes its place.
        const juce::String gesture = touch.active != nullptr && anima.label.isNotEmpty()
                                         ? anima.text.shown (anima.nowMs()) + "  " + anima.valueText
                                         : anima.status;
        if (gesture.isNotEmpty())
        {
            plate (g, gesture, aw - 12.0f, ah - 8.0f, f2, ink, true, false, false);
        }
        else
        {
            // The first text that is not empty wins: the touch's own, then the tip of the hovered
            // zone, then the hint for the lanes.
            juce::String help = touch.text;
            if (help.isEmpty() && touch.hovered != nullptr)
                help = touch.hovered->tip;
            if (help.isEmpty())
                help = anima.hint;
            plate (g, help, aw - 12.0f, ah - 8.0f, f1, ink, true, true, true);
        }

        // Both messages use the top right corner, so one at most is drawn, and a freeze hides the
        // waiting text.
        if (anima.view.freeze > 0.5f)
            plate (g, sceneGlass ? "ESPEJO" : "FRENO", aw - 12.0f, 20.0f, f2, ink, true, false, false);
        else if (! anima.view.running)
            plate (g, "WAITING FOR THE MUSIC", aw - 12.0f, 18.0f, f1, ink, true, true, true);
    }

    anima.paintMs = static_cast<float> (juce::Time::getMillisecondCounterHiRes() - t0);
    // The peak jumps up at once but sinks by half a percent per paint: after one paint of 10 ms,
    // quick ones show 9.95, then 9.90.
    anima.paintPeakMs = std::max (anima.paintMs, 0.995f * anima.paintPeakMs);
}

// Draws the EDGE lane of all 64 steps in miniature, 16 to a tab, so the other pages can be judged
// without opening them.
void WheelView::paintTabs (juce::Graphics& g, const Geometry& geo, const Palette& palette, juce::uint32 now)
{
    // Tw is zero or negative up to a width of 38. Written as a negation, the test also turns away
    // a NaN.
    if (! (geo.Tw > 0.0f))
        return; // no room for tabs

    const auto& lengths = display.lengths;
    // A tab's frame is brighter while at least one lane reaches its first step. With a longest
    // lane of 20, tabs 0 and 1 are bright, and tabs 2 and 3, starting at steps 32 and 48, are
    // faint.
    const int longest = *std::max_element (lengths.begin(), lengths.end());
    const auto playingColour = palette.accent.brighter (0.5f);
    const float d = geo.Tw / 16.0f;

    for (int t = 0; t < 4; ++t)
    {
        const auto r = geo.tab (t);
        g.setColour (palette.well.brighter (t == page ? 0.15f : 0.05f));
        g.fillRoundedRectangle (r, 2.0f);

        for (int s = 0; s < 16; ++s)
        {
            const int i = 16 * t + s;
            // A bar is 1 to 7 units high, so a step at zero still leaves a mark. The bars stand on
            // S + 12, which keeps them one unit inside the tab at top and bottom.
            const float v = std::max (1.0f, 7.0f * unit (soundingValue (proc, kLaneBase[0] + i, now)));
            if (i == display.steps[0] && display.running)
                g.setColour (playingColour);
            else if (i < lengths[0])
                g.setColour (palette.accent.withAlpha ((juce::uint8) 0x8c));
            else
                g.setColour (palette.dim.withAlpha ((juce::uint8) 0x33));
            g.fillRect (r.getX() + static_cast<float> (s) * d + 0.2f * d, geo.S + 12.0f - v, 0.6f * d, v);
        }

        if (t == page)
        {
            g.setColour (palette.accent.withAlpha ((juce::uint8) 0xe6));
            g.drawRoundedRectangle (r, 2.0f, 1.1f);
        }
        else
        {
            // hoverPoint is a tab number only while hoverZone is pageTab; over the lanes it is a
            // step. Both must be tested.
            const bool hovered = hoverZone == pageTab && hoverPoint == t;
            g.setColour ((hovered ? palette.text : palette.dim).withAlpha ((juce::uint8) (16 * t < longest ? 0x80 : 0x40)));
            g.drawRoundedRectangle (r, 2.0f, 0.7f);
        }

        if (t == page && ! follow)
        {
            g.setColour (palette.dim.withAlpha ((juce::uint8) 0xcc));
            g.setFont (Face::data (7.5f));
            g.drawText ("HELD", juce::Rectangle<float> (r.getX(), geo.S + 4.0f, std::max (geo.Tw - 3.0f, 0.0f), 9.0f),
                        juce::Justification::centredRight, false);
        }
    }
}

// Draws each of the sixteen columns from top to bottom. The four lanes have their own lengths and
// positions, so each row compares the step with its own n and p, and one column can be playing in
// one row and past the end in another.
void WheelView::paintColumns (juce::Graphics& g, const Geometry& geo, const Palette& palette, juce::uint32 now)
{
    const Lanes lanes (proc, now);
    const bool glass = glassFace();
    const auto& n = display.lengths;
    const auto& p = display.steps;
    const auto a1 = palette.accent.brighter (0.4f), a2 = palette.accent.brighter (0.3f);
    // Labels inside a lane reach a contrast of 5 and those past its end only 3, which tells the
    // two apart while both stay readable.
    const auto legibleDim = legible::reach (palette.dim, palette.panel, 5.0f);
    const auto faded = fadedColour (palette);
    const float D = geo.D, Y = geo.L + geo.C;
    const auto shapeFont = Face::data (8.5f), vowelFont = Face::heading (10.0f);

    juce::Path path;
    for (int c = 0; c < 16; ++c)
    {
        // c is the place on the page and i the step among all 64. Values, lengths and positions go
        // by i, only x goes by c.
        const int i = 16 * page + c;
        const auto s = (size_t) i;
        const float x = geo.columnX (c);
        const float e = lanes.edge[s], b = lanes.bite[s];

        const bool in = i < n[0];
        const bool playing = in && i == p[0];
        const bool fine = display.fine.active && display.fineSteps[0] == i;
        const bool hovered = hoverPoint == i && (hoverZone == cutLane || hoverZone == biteLane);
        // Steps past the EDGE length are drawn at 28 percent instead of being left out, so their
        // stored values can still be seen and edited.
        const float f = in ? 1.0f : 0.28f;
        const float flash = playing ? 0.55f + 0.45f * pulse : 0.0f;
        // The blade fills 8 to 100 percent of the lane, so an edge of 0 stays visible. With C at
        // 100 and e at 0.5 its top lies 54 units above Y.
        const float T = Y - (0.08f + 0.92f * e) * geo.C;
        const float H = Y - T;

        // The blade (KNIFE) or the shard (GLASS).
        path.clear();
        const float cx = x + D / 2.0f, q = 0.22f * D, xl = cx - q, xr = cx + q;
        const float x0 = x + 2.0f, x1 = x + D - 2.0f, v = x1 - x0;
        float ax = cx;
        if (glass)
        {
            // The irregular corners are drawn from the step and a corner number only, not from
            // time or value, so a shard keeps its character while its height changes.
            const auto r = [i] (int k) { return anima::hash3 (i, k, 0); };
            // ax is the tip of the shard. The gradient and the crack below start from it too, so
            // they follow when it moves.
            ax = x0 + (0.3f + 0.4f * r (1)) * v;
            path.startNewSubPath (x0, Y);
            path.lineTo (x0 + 0.08f * r (2) * v, T + (0.15f + 0.3f * r (3)) * H);
            path.lineTo (ax, T);
            path.lineTo (x1 - 0.1f * r (4) * v, T + (0.1f + 0.35f * r (5)) * H);
            path.lineTo (x1, Y);
        }
        else
        {
            path.startNewSubPath (xl, Y);
            path.lineTo (xl, T + 0.22f * H);
            path.quadraticTo (xl, T, cx + 0.7f * q, T);
            path.lineTo (xr, T + 0.12f * H);
            path.lineTo (xr, Y);
        }
        path.closeSubPath();

        // C is 0 when the rows below leave the lane no height, and then T and Y coincide. Skipping
        // the blade avoids a gradient between two equal points.
        if (H > 0.0f && D > 0.0f)
        {
            const float gx = glass ? ax : cx;
            g.setGradientFill (juce::ColourGradient (withAlphaShare (palette.accent, ((0.1f + 0.35f * b) + 0.4f * flash) * f),
                                                     gx, T, palette.well.withAlpha ((juce::uint8) 0xe6), gx, Y, false));
            g.fillPath (path);

            const auto edgeColour = playing ? a1 : hovered ? palette.text : palette.dim.interpolatedWith (palette.accent, b);
            // The stronger of flash and bite sets the outline: 0.55 for a resting step without
            // bite, 1 at full bite, before f dims steps past the end.
            g.setColour (withAlphaShare (edgeColour, (0.55f + 0.45f * std::max (flash, b)) * f));
            g.strokePath (path, flatStroke (playing ? 1.3f : 0.8f));

            // A vowel shard while VOICE is on.
            const int shape = lanes.shape[s];
            // This goes by the SHAPE lane's length, n[2], not by EDGE's, so a shard dimmed by the
            // EDGE length can still carry a vowel.
            if (glass && i < n[2] && shape >= 5 && lanes.voice >= 0.5f)
            {
                g.setColour (withAlphaShare (palette.gold, (0.55f + 0.45f * flash) * f));
                g.strokePath (path, flatStroke (1.0f));
                // The word takes the strip from Y - 15 to Y - 3, so a shard of 16 units or less
                // has no room for it.
                if (H > 16.0f)
                {
                    g.setFont (Face::heading (9.0f));
                    g.drawText (getGlassShapeShort (shape), juce::Rectangle<float> (x, Y - 15.0f, D, 12.0f),
                                juce::Justification::centred, false);
                }
            }

            // The cut line: the blade's edge, or a crack down the shard.
            g.setColour (withAlphaShare (palette.text, (glass ? 0.6f * b : 0.15f + 0.6f * b) * f));
            // The crack runs from the tip down and 30 percent of the way towards the left foot. At
            // a bite of 0 it is fully transparent, whereas the blade's edge keeps a share of 0.15.
            if (glass)
                g.drawLine (ax, T + 3.0f, ax - 0.3f * (ax - x0), Y - 3.0f, 0.7f);
            else
                g.drawLine (xr, T + 0.12f * H, xr, Y - 2.0f, 0.7f);

            if (fine)
            {
                g.setColour (palette.gold.withAlpha ((juce::uint8) 0xe6));
                g.drawLine (x + 2.0f, T - 2.0f, x + D - 2.0f, T - 2.0f, 1.2f);
            }
        }

        // BITE (RES) bar.
        {
            // The bar is 1 to 10 units high and stands on B + 10, the bottom of the band that
            // zoneAt and resRow use for this lane.
            const float bar = std::max (1.0f, 10.0f * b);
            const bool inBite = i < n[1];
            g.setColour ((inBite && i == p[1] ? a2 : palette.dim).withAlpha ((juce::uint8) (inBite ? 0xd9 : 0x40)));
            g.fillRect (x + 0.3f * D, geo.B + 10.0f - bar, 0.4f * D, bar);
        }

        // SHAPE label.
        {
            const int shape = lanes.shape[s];
            const bool vowel = shape >= 5;
            juce::Colour colour = faded;
            if (i < n[2])
                colour = i == p[2] ? a1 : vowel ? palette.gold.withAlpha ((juce::uint8) 0xd9) : legibleDim;
            g.setColour (colour);
            g.setFont (vowel ? vowelFont : shapeFont);
            g.drawText (glass ? getGlassShapeShort (shape) : getShapeShort (shape), juce::Rectangle<float> (x, geo.P, D, 13.0f),
                        juce::Justification::centred, false);
        }

        // STRIKES dots.
        {
            const int m = lanes.strikes[s];
            g.setColour (i < n[3] ? (i == p[3] ? a1 : legibleDim) : faded);
            // m dots of 2.4 units at a pitch of 4 take 4m - 1.6 units, and half of what is left
            // goes before them. Three dots in a column 20 wide take 10.4 and start 4.8 from its
            // left.
            for (int j = 0; j < m; ++j)
                g.fillEllipse (x + (D - (4.0f * static_cast<float> (m) - 1.6f)) / 2.0f + 4.0f * static_cast<float> (j),
                               geo.K + 3.8f, 2.4f, 2.4f);
        }
    }
}

void WheelView::paintBrackets (juce::Graphics& g, const Geometry& geo, const Palette& palette)
{
    const float Y = geo.L + geo.C;
    // The rows stand in lane order: row k, lengths[k] and the zone edgeLength + k must mean the
    // same lane.
    const std::array<std::pair<float, float>, 4> rows { { { geo.L + 1.0f, Y - 1.0f },
                                                          { geo.B + 1.0f, geo.B + 9.0f },
                                                          { geo.P + 1.0f, geo.P + 12.0f },
                                                          { geo.K + 1.0f, geo.K + 9.0f } } };
    for (int k = 0; k < 4; ++k)
    {
        const int n = display.lengths[(size_t) k];
        // e is the end counted in columns of this page. A length of 20 is skipped on page 0 and
        // gives 4 on page 1; a length of 16 gives 16, the right edge of page 0, and is skipped on
        // page 1.
        const int e = n - 16 * page;
        if (e <= 0 || n > 16 * page + 16)
            continue; // the lane does not end on this page

        const bool hovered = hoverZone == static_cast<Zone> (edgeLength + k);
        g.setColour ((hovered ? palette.text : palette.dim).withAlpha (hovered ? 1.0f : 0.6f));
        const float bx = geo.columnX (e);
        const auto [y0, y1] = rows[(size_t) k];
        g.drawLine (bx, y0, bx, y1, hovered ? 1.5f : 1.0f);
        g.drawLine (bx, y0, bx - 3.0f, y0, 1.0f);
        g.drawLine (bx, y1, bx - 3.0f, y1, 1.0f);
    }
}

} // namespace zelvo::mordavel::ui
