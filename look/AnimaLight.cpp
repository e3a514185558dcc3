#include "AnimaLight.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zelvo::anima
{

void Light::prepare (int w, int h, juce::Rectangle<float> drawArea)
{
    w = std::clamp (w, 1, 65535);
    h = std::clamp (h, 1, 65535);
    const auto size = static_cast<size_t> (w) * static_cast<size_t> (h) * 4;

    if (image.isValid() && image.getWidth() == w && image.getHeight() == h && pixels.size() == size)
    {
        for (auto spot : lit)
            std::fill_n (pixels.data() + (static_cast<size_t> (rowOf (spot)) * static_cast<size_t> (w)
                                          + static_cast<size_t> (columnOf (spot))) * 4, 4, 0.0f);
    }
    else
    {
        image = juce::Image (juce::Image::ARGB, w, h, true);
        pixels.assign (size, 0.0f);
        shown.clear();
        shownLo = h;
        shownHi = -1;
    }
    lit.clear();

    width = w;
    height = h;
    touchedLo = h;
    touchedHi = -1;
    horizon = nullptr;
    area = drawArea;
}

void Light::add (int col, int row, float weight, float r, float g, float b, float a)
{
    if (col < 0 || col >= width || row < 0 || row >= height)
        return;
    if (horizon != nullptr && static_cast<float> (row) >= horizon[col])
        return;

    touchedLo = std::min (touchedLo, row);
    touchedHi = std::max (touchedHi, row);

    const float dr = r * weight, dg = g * weight, db = b * weight, da = a * weight;
    if (dr == 0.0f && dg == 0.0f && db == 0.0f && da == 0.0f)
        return;
    float* p = pixels.data() + (static_cast<size_t> (row) * static_cast<size_t> (width) + static_cast<size_t> (col)) * 4;
    if (p[0] == 0.0f && p[1] == 0.0f && p[2] == 0.0f && p[3] == 0.0f)
        lit.push_back (spotOf (col, row));
    p[0] += dr;
    p[1] += dg;
    p[2] += db;
    p[3] += da;
}

void Light::line (float x0, float y0, float x1, float y1, float r, float g, float b, float a)
{
    if (! (std::isfinite (x0) && std::isfinite (y0) && std::isfinite (x1) && std::isfinite (y1)))
        return;

    const float dx = x1 - x0, dy = y1 - y0;

    if (std::abs (dx) >= std::abs (dy))
    {
        // One sample per column, shared between the two rows around the line.
        if (x0 > x1)
        {
            std::swap (x0, x1);
            std::swap (y0, y1);
        }
        const float m = dx != 0.0f ? dy / dx : 0.0f;
        const float k = std::sqrt (1.0f + m * m);
        const int first = static_cast<int> (std::clamp (std::ceil (x0), 0.0f, static_cast<float> (width)));
        const int last = static_cast<int> (std::clamp (std::ceil (x1), 0.0f, static_cast<float> (width)));
        for (int x = first; x < last; ++x)
        {
            const float y = y0 + (static_cast<float> (x) - x0) * m;
            const float fy = std::floor (y);
            if (fy < -1.0f || fy >= static_cast<float> (height))
                continue;
            const int row = static_cast<int> (fy);
            const float f = y - fy;
            add (x, row, (1.0f - f) * k, r, g, b, a);
            add (x, row + 1, f * k, r, g, b, a);
        }
    }
    else
    {
        // Steep: one sample per row, shared between the two columns around it.
        if (y0 > y1)
        {
            std::swap (x0, x1);
            std::swap (y0, y1);
        }
        const float m = dx / dy;
        const float k = std::sqrt (1.0f + m * m);
        const int first = static_cast<int> (std::clamp (std::ceil (y0), 0.0f, static_cast<float> (height)));
        const int last = static_cast<int> (std::clamp (std::ceil (y1), 0.0f, static_cast<float> (height)));
        for (int y = first; y < last; ++y)
        {
            const float x = x0 + (static_cast<float> (y) - y0) * m;
            const float fx = std::floor (x);
            if (fx < -1.0f || fx >= static_cast<float> (width))
                continue;
            const int col = static_cast<int> (fx);
            const float f = x - fx;
            add (col, y, (1.0f - f) * k, r, g, b, a);
            add (col + 1, y, f * k, r, g, b, a);
        }
    }
}

void Light::convert (bool bright, bool inverted, juce::Colour ground, juce::Image* onto)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    const bool blend = onto != nullptr && onto->getWidth() == width && onto->getHeight() == height
                    && onto->getFormat() == juce::Image::RGB;
    const juce::Image::BitmapData target (blend ? *onto : image, juce::Image::BitmapData::readWrite);

    // What the last conversion wrote turns transparent unless lit again below.
    for (auto spot : shown)
        reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (columnOf (spot), rowOf (spot)))->setARGB (0, 0, 0, 0);

    const float gr = ground.getFloatRed(), gg = ground.getFloatGreen(), gb = ground.getFloatBlue();
    const auto byte = [] (float v) noexcept { return static_cast<juce::uint8> (v * 255.0f); };

    for (auto spot : lit)
    {
        const int x = columnOf (spot), y = rowOf (spot);
        const float* p = pixels.data() + (static_cast<size_t> (y) * static_cast<size_t> (width) + static_cast<size_t> (x)) * 4;
        const float A = p[3];
        if (A <= 0.002f)
            continue; // already transparent

        float a, r, g, b; // premultiplied
        if (bright)
        {
            // The light's own colour, as opaque as the light is dense.
            a = std::min (A, 1.0f);
            if (inverted)
            {
                r = gr * a;
                g = gg * a;
                b = gb * a;
            }
            else
            {
                const float inv = 1.0f / A;
                r = std::min (p[0] * inv, 1.0f) * a;
                g = std::min (p[1] * inv, 1.0f) * a;
                b = std::min (p[2] * inv, 1.0f) * a;
            }
        }
        else
        {
            // Added light on a dark ground: saturates to white.
            r = std::min (p[0], 1.0f);
            g = std::min (p[1], 1.0f);
            b = std::min (p[2], 1.0f);
            a = std::max ({ r, g, b });
            if (a <= 0.002f)
                continue;
            if (inverted)
            {
                r = gr * a;
                g = gg * a;
                b = gb * a;
            }
        }
        auto* out = reinterpret_cast<juce::PixelARGB*> (data.getPixelPointer (x, y));
        out->setARGB (byte (a), byte (r), byte (g), byte (b));
        if (blend)
            reinterpret_cast<juce::PixelRGB*> (target.getPixelPointer (x, y))->blend (*out);
    }

    shown.assign (lit.begin(), lit.end());
    shownLo = touchedLo;
    shownHi = touchedHi;
}

} // namespace zelvo::anima
