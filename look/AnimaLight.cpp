#include "AnimaLight.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace zelvo::anima
{

void Light::prepare (int w, int h, juce::Rectangle<float> drawArea)
{
    w = std::max (1, w);
    h = std::max (1, h);
    const auto size = static_cast<size_t> (w) * static_cast<size_t> (h) * 4;

    if (image.isValid() && image.getWidth() == w && image.getHeight() == h && pixels.size() == size)
    {
        if (touchedLo <= touchedHi)
        {
            const auto row = static_cast<size_t> (w) * 4;
            std::fill (pixels.begin() + static_cast<std::ptrdiff_t> (static_cast<size_t> (touchedLo) * row),
                       pixels.begin() + static_cast<std::ptrdiff_t> (static_cast<size_t> (touchedHi + 1) * row),
                       0.0f);
        }
    }
    else
    {
        image = juce::Image (juce::Image::ARGB, w, h, true);
        pixels.assign (size, 0.0f);
        shownLo = h;
        shownHi = -1;
    }

    width = w;
    height = h;
    touchedLo = h;
    touchedHi = -1;
    horizon = nullptr;
    area = drawArea;
}

inline void Light::plot (int col, int row, float weight, float r, float g, float b, float a) noexcept
{
    if (col < 0 || col >= width || row < 0 || row >= height)
        return;
    if (horizon != nullptr && static_cast<float> (row) >= horizon[col])
        return;

    touchedLo = std::min (touchedLo, row);
    touchedHi = std::max (touchedHi, row);
    float* p = pixels.data() + (static_cast<size_t> (row) * static_cast<size_t> (width) + static_cast<size_t> (col)) * 4;
    p[0] += r * weight;
    p[1] += g * weight;
    p[2] += b * weight;
    p[3] += a * weight;
}

void Light::line (float x0, float y0, float x1, float y1, float r, float g, float b, float a) noexcept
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
            plot (x, row, (1.0f - f) * k, r, g, b, a);
            plot (x, row + 1, f * k, r, g, b, a);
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
            plot (col, y, (1.0f - f) * k, r, g, b, a);
            plot (col + 1, y, f * k, r, g, b, a);
        }
    }
}

void Light::clearImageRows (int lo, int hi)
{
    lo = std::max (lo, 0);
    hi = std::min (hi, height - 1);
    if (lo > hi)
        return;
    const juce::Image::BitmapData data (image, 0, lo, width, hi - lo + 1, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y <= hi - lo; ++y)
        std::memset (data.getLinePointer (y), 0, static_cast<size_t> (width) * static_cast<size_t> (data.pixelStride));
}

void Light::convert (bool bright, bool inverted, juce::Colour ground)
{
    // Rows that held light last frame but lie outside this frame's rows.
    if (shownLo <= shownHi)
    {
        if (touchedLo > touchedHi)
            clearImageRows (shownLo, shownHi);
        else
        {
            clearImageRows (shownLo, std::min (shownHi, touchedLo - 1));
            clearImageRows (std::max (shownLo, touchedHi + 1), shownHi);
        }
    }

    if (touchedLo <= touchedHi)
    {
        const float gr = ground.getFloatRed(), gg = ground.getFloatGreen(), gb = ground.getFloatBlue();
        const auto byte = [] (float v) noexcept { return static_cast<juce::uint8> (v * 255.0f); };

        const juce::Image::BitmapData data (image, 0, touchedLo, width, touchedHi - touchedLo + 1,
                                            juce::Image::BitmapData::writeOnly);
        for (int y = touchedLo; y <= touchedHi; ++y)
        {
            const float* p = pixels.data() + static_cast<size_t> (y) * static_cast<size_t> (width) * 4;
            auto* out = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (y - touchedLo));

            for (int x = 0; x < width; ++x, p += 4)
            {
                const float A = p[3];
                if (A <= 0.002f)
                {
                    out[x].setARGB (0, 0, 0, 0);
                    continue;
                }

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
                    {
                        out[x].setARGB (0, 0, 0, 0);
                        continue;
                    }
                    if (inverted)
                    {
                        r = gr * a;
                        g = gg * a;
                        b = gb * a;
                    }
                }
                out[x].setARGB (byte (a), byte (r), byte (g), byte (b));
            }
        }
    }

    shownLo = touchedLo;
    shownHi = touchedHi;
}

} // namespace zelvo::anima
