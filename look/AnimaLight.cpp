#include "AnimaLight.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>

namespace zelvo::anima
{

namespace
{
    constexpr int kGroup = 8;       // pixels per group
    constexpr int kWordGroups = 64; // groups per bitmap word

    template <typename Visit>
    void forEachGroup (std::uint64_t bits, Visit&& visit)
    {
        while (bits != 0)
        {
            visit (__builtin_ctzll (bits));
            bits &= bits - 1;
        }
    }
} // namespace

void Light::prepare (int w, int h)
{
    w = std::max (1, w);
    h = std::max (1, h);
    const auto size = static_cast<size_t> (w) * static_cast<size_t> (h) * kInks;

    if (image.isValid() && image.getWidth() == w && image.getHeight() == h && amounts.size() == size)
    {
        // Only the groups lit last frame hold light, in the inks drawn with.
        for (int ink = 0; ink < kInks; ++ink)
        {
            if ((inksUsed >> ink & 1u) == 0)
                continue;
            float* const first = plane (ink);
            for (int row = 0; row < h; ++row)
            {
                float* line = first + static_cast<size_t> (row) * static_cast<size_t> (w);
                for (int word = 0; word < wordsPerRow; ++word)
                    forEachGroup (lit[static_cast<size_t> (row * wordsPerRow + word)], [&] (int bit) {
                        const int x = (word * kWordGroups + bit) * kGroup;
                        // A whole group in fixed stores, not a call to memset.
                        if (x + kGroup <= w)
                            std::fill_n (line + x, kGroup, 0.0f);
                        else
                            std::fill (line + x, line + w, 0.0f);
                    });
            }
        }
        std::fill (lit.begin(), lit.end(), 0);
    }
    else
    {
        image = juce::Image (juce::Image::ARGB, w, h, true);
        amounts.assign (size, 0.0f);
        wordsPerRow = ((w + kGroup - 1) / kGroup + kWordGroups - 1) / kWordGroups;
        lit.assign (static_cast<size_t> (wordsPerRow) * static_cast<size_t> (h), 0);
        shown.assign (lit.size(), 0);
    }

    width = w;
    height = h;
    horizon = nullptr;
    inksUsed = 0;
}

/** One ink's drawing of a line or a polyline: the buffer's fields in
    locals, so the compiler keeps them in registers while it draws (the
    members would be re-read and re-written at every pixel), loaded once for
    all the segments of a polyline. */
struct Light::Pen
{
    float* amounts; // the ink's plane
    std::uint64_t* lit;
    const float* horizon;
    int width, height, wordsPerRow;
    float amount;

    Pen (Light& light, int ink, float amountOfInk) noexcept
        : amounts (light.plane (ink)), lit (light.lit.data()), horizon (light.horizon),
          width (light.width), height (light.height), wordsPerRow (light.wordsPerRow), amount (amountOfInk)
    {
        light.inksUsed |= 1u << ink;
    }

    /** Adds amount times weight to one pixel (see Light::add). */
    void add (int col, int row, float weight) noexcept
    {
        if (col < 0 || col >= width || row < 0 || row >= height)
            return;
        if (horizon != nullptr && static_cast<float> (row) >= horizon[col])
            return;

        const int group = col / kGroup;
        lit[row * wordsPerRow + group / kWordGroups] |= std::uint64_t { 1 } << (group % kWordGroups);
        amounts[static_cast<size_t> (row) * static_cast<size_t> (width) + static_cast<size_t> (col)] += amount * weight;
    }

    /** See Light::line. */
    void line (float x0, float y0, float x1, float y1) noexcept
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
                addRows (x, row, (1.0f - f) * k, f * k);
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
                addColumns (col, y, (1.0f - f) * k, f * k);
            }
        }
    }

    /** add (col, row, w0) and add (col, row + 1, w1) for a column inside
        the buffer and a row from -1 to height - 1: one look at the
        column's horizon and group. */
    void addRows (int col, int row, float w0, float w1) noexcept
    {
        const float ceiling = horizon != nullptr ? horizon[col] : std::numeric_limits<float>::infinity();
        const int group = col / kGroup;
        const auto bit = std::uint64_t { 1 } << (group % kWordGroups);
        auto* word = lit + group / kWordGroups;
        float* at = amounts + static_cast<std::ptrdiff_t> (row) * width + col;
        if (row >= 0 && static_cast<float> (row) < ceiling)
        {
            word[row * wordsPerRow] |= bit;
            at[0] += amount * w0;
        }
        if (row + 1 < height && static_cast<float> (row + 1) < ceiling)
        {
            word[(row + 1) * wordsPerRow] |= bit;
            at[width] += amount * w1;
        }
    }

    /** add (col, row, w0) and add (col + 1, row, w1) for a row inside the
        buffer and a column from -1 to width - 1. */
    void addColumns (int col, int row, float w0, float w1) noexcept
    {
        float* at = amounts + static_cast<std::ptrdiff_t> (row) * width + col;
        auto* words = lit + row * wordsPerRow;
        if (col >= 0 && (horizon == nullptr || static_cast<float> (row) < horizon[col]))
        {
            const int group = col / kGroup;
            words[group / kWordGroups] |= std::uint64_t { 1 } << (group % kWordGroups);
            at[0] += amount * w0;
        }
        if (col + 1 < width && (horizon == nullptr || static_cast<float> (row) < horizon[col + 1]))
        {
            const int group = (col + 1) / kGroup;
            words[group / kWordGroups] |= std::uint64_t { 1 } << (group % kWordGroups);
            at[1] += amount * w1;
        }
    }
};

void Light::add (int col, int row, float weight, int ink) noexcept
{
    if (ink < 0 || ink >= kInks || amounts.empty())
        return;
    Pen pen (*this, ink, 1.0f);
    pen.add (col, row, weight);
}

std::array<float, 4> Light::at (int col, int row) const noexcept
{
    std::array<float, 4> light {};
    if (col < 0 || col >= width || row < 0 || row >= height || amounts.empty())
        return light;
    const auto index = static_cast<size_t> (row) * static_cast<size_t> (width) + static_cast<size_t> (col);
    for (int ink = 0; ink < kInks; ++ink)
    {
        const float v = plane (ink)[index];
        if (v != 0.0f)
            for (size_t c = 0; c < 4; ++c)
                light[c] += inks[static_cast<size_t> (ink)][c] * v;
    }
    return light;
}

void Light::line (float x0, float y0, float x1, float y1, float amount, int ink) noexcept
{
    if (ink < 0 || ink >= kInks || amounts.empty())
        return;
    Pen pen (*this, ink, amount);
    pen.line (x0, y0, x1, y1);
}

void Light::polyline (const juce::Point<float>* points, size_t count, float scale, float dx, float amount, int ink) noexcept
{
    if (ink < 0 || ink >= kInks || amounts.empty())
        return;
    Pen pen (*this, ink, amount);
    for (size_t k = 1; k < count; ++k)
        pen.line (points[k - 1].x * scale + dx, points[k - 1].y * scale, points[k].x * scale + dx, points[k].y * scale);
}

void Light::convert (bool bright, bool inverted, juce::Colour ground, juce::Image* onto)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    const bool blend = onto != nullptr && onto->getWidth() == width && onto->getHeight() == height
                    && onto->getFormat() == juce::Image::RGB;
    const juce::Image::BitmapData target (blend ? *onto : image, juce::Image::BitmapData::readWrite);

    const float gr = ground.getFloatRed(), gg = ground.getFloatGreen(), gb = ground.getFloatBlue();
    const auto byte = [] (float v) noexcept { return static_cast<juce::uint8> (v * 255.0f); };

    // The light of a pixel: each ink drawn with, times its amount. With only
    // the first ink the alpha is its amount itself.
    const float* const planes[kInks] { plane (0), plane (1), plane (2) };
    const bool oneInk = (inksUsed & ~1u) == 0;
    const auto lightAt = [&] (size_t index) noexcept {
        std::array<float, 4> p {};
        const float v = planes[0][index];
        for (size_t c = 0; c < 4; ++c)
            p[c] = inks[0][c] * v;
        if (! oneInk)
            for (int ink = 1; ink < kInks; ++ink)
                if ((inksUsed >> ink & 1u) != 0)
                    for (size_t c = 0; c < 4; ++c)
                        p[c] += inks[static_cast<size_t> (ink)][c] * planes[ink][index];
        return p;
    };

    const auto convertPixel = [&] (const float* p, juce::PixelARGB& out) {
        out.setARGB (0, 0, 0, 0);
        const float A = p[3];
        if (A <= 0.002f)
            return false;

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
                return false;
            if (inverted)
            {
                r = gr * a;
                g = gg * a;
                b = gb * a;
            }
        }
        out.setARGB (byte (a), byte (r), byte (g), byte (b));
        return true;
    };

    // lightAt and convertPixel for four pixels at once, in SSE2: the same
    // operations in the same order, so the same bytes. Not inverted, blended
    // onto the frame: every frame the window shows but a flash.
#if defined(__SSE2__)
    const bool fourAtOnce = blend && ! inverted;
    const auto convertFour = [&] (size_t index, juce::PixelARGB* quad) noexcept {
        const __m128 one = _mm_set1_ps (1.0f), faint = _mm_set1_ps (0.002f), full = _mm_set1_ps (255.0f);
        __m128 p[4];
        const __m128 v0 = _mm_loadu_ps (planes[0] + index);
        for (size_t c = 0; c < 4; ++c)
            p[c] = _mm_mul_ps (_mm_set1_ps (inks[0][c]), v0);
        for (int ink = 1; ink < kInks; ++ink)
        {
            if ((inksUsed >> ink & 1u) == 0)
                continue;
            const __m128 v = _mm_loadu_ps (planes[ink] + index);
            for (size_t c = 0; c < 4; ++c)
                p[c] = _mm_add_ps (p[c], _mm_mul_ps (_mm_set1_ps (inks[static_cast<size_t> (ink)][c]), v));
        }
        const __m128 A = p[3];
        __m128 a, r, g, b, shows = _mm_cmpgt_ps (A, faint);
        if (bright)
        {
            a = _mm_min_ps (A, one);
            const __m128 inv = _mm_div_ps (one, A); // lanes with no light are masked off below
            r = _mm_mul_ps (_mm_min_ps (_mm_mul_ps (p[0], inv), one), a);
            g = _mm_mul_ps (_mm_min_ps (_mm_mul_ps (p[1], inv), one), a);
            b = _mm_mul_ps (_mm_min_ps (_mm_mul_ps (p[2], inv), one), a);
        }
        else
        {
            r = _mm_min_ps (p[0], one);
            g = _mm_min_ps (p[1], one);
            b = _mm_min_ps (p[2], one);
            a = _mm_max_ps (_mm_max_ps (r, g), b);
            shows = _mm_and_ps (shows, _mm_cmpgt_ps (a, faint));
        }
        const auto toByte = [&] (__m128 v) { return _mm_cvttps_epi32 (_mm_mul_ps (_mm_and_ps (v, shows), full)); };
        const __m128i argb = _mm_or_si128 (_mm_or_si128 (_mm_slli_epi32 (toByte (a), 24), _mm_slli_epi32 (toByte (r), 16)),
                                           _mm_or_si128 (_mm_slli_epi32 (toByte (g), 8), toByte (b)));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (quad), argb);
    };
#else
    // Without SSE2 the pixels go one at a time.
    const bool fourAtOnce = false;
    const auto convertFour = [] (size_t, juce::PixelARGB*) noexcept {};
#endif

    // Row by row, group by group, in memory order: groups lit now are
    // converted, groups shown last time and dark now are cleared.
    for (int row = 0; row < height; ++row)
    {
        auto* out = reinterpret_cast<juce::PixelARGB*> (data.getLinePointer (row));
        auto* frame = reinterpret_cast<juce::PixelRGB*> (target.getLinePointer (row));
        const auto rowStart = static_cast<size_t> (row) * static_cast<size_t> (width);
        for (int word = 0; word < wordsPerRow; ++word)
        {
            const auto index = static_cast<size_t> (row * wordsPerRow + word);
            const auto now = lit[index], before = shown[index];
            if ((now | before) == 0)
                continue;
            forEachGroup (now | before, [&] (int bit) {
                const int first = (word * kWordGroups + bit) * kGroup;
                const int last = std::min (first + kGroup, width);
                if ((now >> bit & 1u) == 0)
                {
                    for (int x = first; x < last; ++x)
                        out[x].setARGB (0, 0, 0, 0);
                    return;
                }
                if (fourAtOnce && last - first == kGroup)
                {
                    for (int x = first; x < last; x += 4)
                        convertFour (rowStart + static_cast<size_t> (x), out + x);
                    // A pixel too faint to show is transparent, and blends as nothing.
                    for (int x = first; x < last; ++x)
                        frame[x].blend (out[x]);
                    return;
                }
                for (int x = first; x < last; ++x)
                {
                    const auto light = lightAt (rowStart + static_cast<size_t> (x));
                    if (convertPixel (light.data(), out[x]) && blend)
                        frame[x].blend (out[x]);
                }
            });
        }
    }

    std::copy (lit.begin(), lit.end(), shown.begin());
}

} // namespace zelvo::anima
