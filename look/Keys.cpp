/*
 * Draws the header's small keys as vector shapes, so they stay sharp at each scale and take their
 * colours from the current palette. The palette is looked up on every paint and nothing is kept
 * between paints, so a new skin shows as soon as the keys repaint. Both key classes place their
 * drawing in one 14 x 14 box centred in the key. An IconKey settles its ink first, then lays an
 * optional backing, and only then draws the icon over it.
 */
#include "Keys.h"

#include "Palette.h"

#include <cmath>

namespace zelvo::mordavel::ui
{
namespace
{
    /** The corner of the 14 x 14 icon box centred in a key. */
    juce::Point<float> iconCorner (const juce::Component& key)
    {
        // The corner goes negative on a key smaller than the box: a width of 10 gives -2, so the
        // icon overhangs evenly on both sides instead of shifting.
        return { ((float) key.getWidth() - 14.0f) / 2.0f, ((float) key.getHeight() - 14.0f) / 2.0f };
    }

    bool enabledWithParents (const juce::Component& c)
    {
        return c.isEnabled(); // isEnabled is false when any parent is disabled
    }

    void dot (juce::Graphics& g, juce::Point<float> centre, float diameter)
    {
        g.fillEllipse (centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter);
    }

    /** A point at angle a (0 up, clockwise) on an ellipse of radii rx, ry. */
    juce::Point<float> onEllipse (juce::Point<float> centre, float rx, float ry, float a)
    {
        return { centre.x + rx * std::sin (a), centre.y - ry * std::cos (a) };
    }

    void drawUndoRedo (juce::Graphics& g, juce::Point<float> o, bool isUndo)
    {
        // The centre sits 1.5 below the middle of the box, so the ellipse spans 3.5 to 13.5 down
        // and stays inside the 14 units.
        const juce::Point<float> c (o.x + 7.0f, o.y + 8.5f);
        // Angles are in radians, 0 up and clockwise. Undo sweeps from the right over the top to
        // the lower left; redo is its mirror image.
        const float a0 = isUndo ? 1.2f : -1.2f;
        const float a1 = isUndo ? -1.9f : 1.9f;

        juce::Path arc;
        arc.addCentredArc (c.x, c.y, 5.5f, 5.0f, 0.0f, a0, a1, true);
        g.strokePath (arc, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        // The head is built on the point where the arc ends, so it must use the same centre, radii
        // and a1. For undo that is about 5.2 left of the centre and 1.6 below it; s flips the
        // horizontal offsets for redo.
        const auto e = onEllipse (c, 5.5f, 5.0f, a1);
        const float s = isUndo ? 1.0f : -1.0f;
        juce::Path head;
        head.addTriangle (e.x - 3.2f * s, e.y - 2.6f, e.x + 1.2f * s, e.y + 1.4f, e.x - 3.4f * s, e.y + 2.4f);
        g.fillPath (head);
    }
} // namespace

IconKey::IconKey (const juce::String& keyText, int iconToShow)
    : juce::Button (keyText), icon (iconToShow)
{
    setTooltip (keyText);
}

void IconKey::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto& pal = getPalette (currentSkin());
    const bool on = getToggleState();
    const float w = (float) getWidth(), h = (float) getHeight();

    juce::Colour ink;
    // Being disabled wins over on and hover for the ink. The backing below does not ask, so a
    // disabled key that is on keeps it.
    if (! enabledWithParents (*this))
        ink = pal.dim.withAlpha ((juce::uint8) 0x59);
    else
        ink = on ? pal.accent : (highlighted ? pal.text : pal.dim);

    if (on || down)
    {
        const juce::Rectangle<float> r (1.0f, 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));
        g.setColour (pal.accent.withAlpha ((juce::uint8) (pal.space ? 0x24 : 0x33)));
        g.fillRoundedRectangle (r, pal.space ? 3.0f : h / 2.0f);
    }

    const auto o = iconCorner (*this);
    const juce::Point<float> c (o.x + 7.0f, o.y + 7.0f);
    g.setColour (ink);

    switch (icon)
    {
        case die:
        {
            g.drawRoundedRectangle (o.x, o.y, 14.0f, 14.0f, 2.5f, 1.3f);
            // The pips lie at 28, 50 and 72 per cent of the box, the five of a die.
            for (const auto p : { juce::Point<float> (3.92f, 3.92f), { 10.08f, 3.92f }, { 7.0f, 7.0f }, { 3.92f, 10.08f }, { 10.08f, 10.08f } })
                dot (g, o + p, 2.4f);
            break;
        }
        case undo:
        case redo:
            drawUndoRedo (g, o, icon == undo);
            break;
        case clock:
            g.drawEllipse (o.x, o.y, 14.0f, 14.0f, 1.3f);
            g.drawLine (c.x, c.y, c.x, o.y + 3.0f, 1.3f);
            g.drawLine (c.x, c.y, c.x + 3.5f, c.y + 1.5f, 1.3f);
            break;
        case reset:
            g.drawEllipse (o.x + 2.0f, o.y + 2.0f, 10.0f, 10.0f, 1.3f);
            // The pointer ends 4 units from the centre, inside the ring of radius 5; the dot lies
            // on the same ray, 7.4 units out and clear of the ring.
            g.drawLine (c.x, c.y, c.x - 2.7018526f, c.y + 2.9495752f, 1.4f);
            dot (g, c + juce::Point<float> (-4.9984274f, 5.4567142f), 2.2f);
            break;
        case midi:
        {
            g.drawEllipse (o.x, o.y, 14.0f, 14.0f, 1.3f);
            // Five pins on a circle of radius 4, 63 degrees apart from 54 to 306, which leaves the
            // gap at the top for the notch drawn below.
            const juce::Point<float> pins[] { { 3.2339857f, -2.3540044f }, { 3.5648296f, 1.8143843f }, { 0.0f, 4.0f },
                                              { -3.5648298f, 1.8143836f }, { -3.2339852f, -2.3540049f } };
            for (const auto p : pins)
                dot (g, c + p, 2.2f);
            g.fillRect (juce::Rectangle<float> (c.x - 1.3f, o.y + 0.6f, 2.6f, 2.0f));
            break;
        }
        case pad:
        {
            g.drawRoundedRectangle (o.x + 0.5f, o.y + 0.5f, 13.0f, 13.0f, 2.0f, 1.3f);
            const auto p = o + juce::Point<float> (9.24f, 5.04f);
            g.drawLine (o.x + 2.0f, p.y, o.x + 12.0f, p.y, 0.7f);
            g.drawLine (p.x, o.y + 2.0f, p.x, o.y + 12.0f, 0.7f);
            dot (g, p, 4.0f);
            break;
        }
        default:
            break; // an icon the table leaves out (6, or past 7): the background only
    }
}

void SkinButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto& pal = getPalette (currentSkin());
    const auto o = iconCorner (*this);
    g.setColour (highlighted ? pal.text : pal.dim);
    g.drawEllipse (o.x, o.y, 14.0f, 14.0f, 1.3f);

    juce::Path half;
    // Angles run clockwise from the top, so 0 to pi fills the right half.
    half.addPieSegment (o.x, o.y, 14.0f, 14.0f, 0.0f, juce::MathConstants<float>::pi, 0.0f);
    g.fillPath (half);
}

} // namespace zelvo::mordavel::ui
