/*
 * Paints an animated landscape of sky, sun, mountains, ridges and strands into an off-screen
 * picture, then draws that picture into the caller's context. Scene::paint fixes sizes and colours
 * in a Frame and runs the layers from back to front, with the caller's content above the light and
 * the tears and scanlines last. The sky, the mountain masks and their blend are kept between calls
 * under keys and remade when a key changes. A hash-based noise, in plain and SSE2 forms that
 * follow the same operations, shapes the mountains, and the same hash places the glitches.
 */
#include "AnimaScene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zelvo::anima
{
namespace
{
    // One multiplier per axis. The arithmetic wraps at 32 bits, so a step of one along an axis
    // just adds its constant to the hash; the noise derives all eight corners of a cell that way.
    constexpr std::uint32_t kHashA = 0x165667b1u, kHashB = 0x27d4eb2fu, kHashC = 0x85ebca77u;

    inline float finishHash (std::uint32_t h) noexcept
    {
        h ^= h >> 13;
        h *= 0x4bf19f61u;
        // The shifted part has at most 16 bits, so the mix stays under 2^24. A float holds such a
        // value exactly, and the result lies in 0 to just under 1.
        return static_cast<float> ((h & 0xffffffu) ^ (h >> 16)) * (1.0f / 16777216.0f);
    }

    /** Floor of v as a lattice coordinate, wrapping like the hash does. */
    inline std::uint32_t lattice (float floorOfV) noexcept
    {
        // Written as a negated test so that NaN fails it too. Beyond this limit the cast to a
        // 64-bit integer could overflow, which is undefined.
        if (! (std::abs (floorOfV) < 1.0e15f))
            return 0;
        // Going through a signed 64-bit integer makes negative cells wrap: -1 becomes 0xffffffff,
        // the neighbour of 0 in the hash's arithmetic.
        return static_cast<std::uint32_t> (static_cast<std::int64_t> (floorOfV));
    }

    // The slope is zero at both 0 and 1, so neighbouring cells join without a crease: 0.25 gives
    // 0.15625 and 0.5 stays 0.5.
    inline float smooth (float f) noexcept { return f * f * (3.0f - 2.0f * f); }

    inline float lerp (float a, float b, float t) noexcept { return a + (b - a) * t; }

#if defined(__SSE2__)
    /** 32-bit products' low halves, lane by lane (SSE2 has no such multiply). */
    inline __m128i multiplyLow (__m128i a, __m128i b) noexcept
    {
        // The instruction multiplies lanes 0 and 2 only. Lanes 1 and 3 are shifted down for a
        // second product, then the low halves are interleaved back into order.
        const __m128i even = _mm_mul_epu32 (a, b);
        const __m128i odd = _mm_mul_epu32 (_mm_srli_epi64 (a, 32), _mm_srli_epi64 (b, 32));
        return _mm_unpacklo_epi32 (_mm_shuffle_epi32 (even, _MM_SHUFFLE (0, 0, 2, 0)),
                                   _mm_shuffle_epi32 (odd, _MM_SHUFFLE (0, 0, 2, 0)));
    }

    /** finishHash in four lanes. */
    inline __m128 finishHash4 (__m128i h) noexcept
    {
        h = _mm_xor_si128 (h, _mm_srli_epi32 (h, 13));
        h = multiplyLow (h, _mm_set1_epi32 (0x4bf19f61));
        // Under 2^24, so converted exactly as the unsigned value is.
        const __m128i v = _mm_xor_si128 (_mm_and_si128 (h, _mm_set1_epi32 (0xffffff)), _mm_srli_epi32 (h, 16));
        return _mm_mul_ps (_mm_cvtepi32_ps (v), _mm_set1_ps (1.0f / 16777216.0f));
    }

    // Keeps the order of operations of lerp, so that each lane is rounded as the scalar form
    // rounds it.
    inline __m128 lerp4 (__m128 a, __m128 b, __m128 t) noexcept
    {
        return _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), t));
    }
#endif

    /** Half away from zero, as every position of the scene rounds. */
    inline float roundHalfAway (float v) noexcept { return std::round (v); }
} // namespace

float hash3 (std::uint32_t a, std::uint32_t b, std::uint32_t c) noexcept
{
    return finishHash (a * kHashA + b * kHashB + c * kHashC);
}

namespace
{
    // Works out what the third coordinate adds to a cell's hash, and its blend weight. Points
    // sharing that coordinate can then reuse the result. A value that isn't finite counts as 0.
    PlaneNoise::Axis axisOf (float c) noexcept
    {
        c = std::isfinite (c) ? c : 0.0f;
        const float fc = std::floor (c);
        return { lattice (fc) * kHashC, smooth (c - fc) };
    }

    // Blends the hashes of the eight cell corners along a, then b, then c. The c part arrives
    // ready made, so only a and b are split into cell and fraction here.
    float noiseOn (float a, float b, PlaneNoise::Axis axis) noexcept
    {
        a = std::isfinite (a) ? a : 0.0f;
        b = std::isfinite (b) ? b : 0.0f;
        const float fa = std::floor (a), fb = std::floor (b);
        const float sa = smooth (a - fa), sb = smooth (b - fb), sc = axis.weight;

        // The corners' hashes differ only by the per-axis constants.
        const std::uint32_t h = lattice (fa) * kHashA + lattice (fb) * kHashB + axis.hash;
#if defined(__SSE2__)
        // Four corners at once, the same operations as one at a time: the
        // near corners in a lane each, the far ones (plus kHashA) likewise.
        const __m128i nearHash = _mm_add_epi32 (_mm_set1_epi32 (static_cast<int> (h)),
                                                _mm_setr_epi32 (0, static_cast<int> (kHashB), static_cast<int> (kHashC),
                                                                static_cast<int> (kHashB + kHashC)));
        // Lanes hold the corners in the order near, +b, +c, +b+c. Blending the two registers along
        // a leaves four values, one for each pair of b and c.
        const __m128 n0 = finishHash4 (nearHash);
        const __m128 n1 = finishHash4 (_mm_add_epi32 (nearHash, _mm_set1_epi32 (static_cast<int> (kHashA))));
        const __m128 x = lerp4 (n0, n1, _mm_set1_ps (sa));                             // x00, x10, x01, x11
        const __m128 y = lerp4 (_mm_shuffle_ps (x, x, _MM_SHUFFLE (2, 0, 2, 0)),       // x00, x01
                                _mm_shuffle_ps (x, x, _MM_SHUFFLE (3, 1, 3, 1)), _mm_set1_ps (sb)); // x10, x11
        // Lane 0 now holds the near plane of c and lane 1 the far one, so one scalar blend
        // finishes the cell.
        return lerp (_mm_cvtss_f32 (y), _mm_cvtss_f32 (_mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1))), sc);
#else
        const float n000 = finishHash (h), n100 = finishHash (h + kHashA);
        const float n010 = finishHash (h + kHashB), n110 = finishHash (h + kHashA + kHashB);
        const float n001 = finishHash (h + kHashC), n101 = finishHash (h + kHashA + kHashC);
        const float n011 = finishHash (h + kHashB + kHashC), n111 = finishHash (h + kHashA + kHashB + kHashC);

        const float x00 = lerp (n000, n100, sa), x10 = lerp (n010, n110, sa);
        const float x01 = lerp (n001, n101, sa), x11 = lerp (n011, n111, sa);
        return lerp (lerp (x00, x10, sb), lerp (x01, x11, sb), sc);
#endif
    }
} // namespace

float noise3 (float a, float b, float c) noexcept
{
    return noiseOn (a, b, axisOf (c));
}

// Builds the c part anew for a single point. Where many points share c and the octave count, one
// PlaneNoise object spares that repeated work.
float fbm (float a, float b, float c, int octaves) noexcept
{
    return PlaneNoise (c, octaves) (a, b);
}

PlaneNoise::PlaneNoise (float c, int octaveCount) noexcept
    : octaves (std::clamp (octaveCount, 0, kMaxOctaves))
{
    // The clamped count bounds the writes into axes. Each octave moves c by a factor of 1.7, so c
    // = 1 is sampled at about 1, 1.7, 2.89 and 4.91.
    for (int i = 0; i < octaves; ++i)
    {
        axes[static_cast<size_t> (i)] = axisOf (c);
        c = 1.7f * c;
    }
}

float PlaneNoise::operator() (float a, float b) const noexcept
{
    // Each octave doubles the detail (by 2.03, off the lattice) at half the weight.
    float sum = 0.0f, norm = 0.0f, amplitude = 0.5f;
    for (int i = 0; i < octaves; ++i)
    {
        sum += amplitude * noiseOn (a, b, axes[static_cast<size_t> (i)]);
        norm += amplitude;
        a = 2.03f * a + 17.1f;
        b = 2.03f * b + 3.7f;
        amplitude *= 0.5f;
    }
    // Dividing by the summed weights keeps the range the same for any octave count: four octaves
    // sum to 0.5 + 0.25 + 0.125 + 0.0625 = 0.9375. With no octaves the result is 0.
    return norm > 0.0f ? sum / norm : 0.0f;
}

// Reads four coordinates from each input and writes four results. The loads and stores are the
// unaligned kind, so the arrays need no special alignment.
void PlaneNoise::four (const float* a, const float* b, float* out) const noexcept
{
#if defined(__SSE2__)
    // A point a lane: the same operations as one at a time. The lattice is
    // found by truncation, which matches floor and the scalar lattice for
    // coordinates well inside 32 bits: other points go one at a time.
    __m128 va = _mm_loadu_ps (a), vb = _mm_loadu_ps (b);
    // Masking off the sign bit gives the absolute value. The limit leaves room for growth over the
    // octaves: after five steps of 2.03 a million is about 34 million, still far below 2^31.
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)), limit = _mm_set1_ps (1.0e6f);
    const __m128 inside = _mm_and_ps (_mm_cmplt_ps (_mm_and_ps (va, magnitude), limit),
                                      _mm_cmplt_ps (_mm_and_ps (vb, magnitude), limit));
    // One lane outside the limit sends all four points to the scalar loop. NaN fails the
    // comparison, so it goes there as well and is replaced by 0.
    if (_mm_movemask_ps (inside) == 0xf)
    {
        const auto floorOf = [] (__m128 v, __m128i& lattice) {
            // A true comparison is an all-ones lane, which is -1 as an integer. So -1.25 truncates
            // to -1 and becomes -2, while -2.0 is left alone.
            const __m128i t = _mm_cvttps_epi32 (v);
            // Truncation rounds negative values up: one less where it did.
            lattice = _mm_add_epi32 (t, _mm_castps_si128 (_mm_cmpgt_ps (_mm_cvtepi32_ps (t), v)));
            return _mm_cvtepi32_ps (lattice);
        };
        const auto smooth4 = [] (__m128 f) {
            return _mm_mul_ps (_mm_mul_ps (f, f), _mm_sub_ps (_mm_set1_ps (3.0f), _mm_mul_ps (_mm_set1_ps (2.0f), f)));
        };
        const auto constant = [] (std::uint32_t k) { return _mm_set1_epi32 (static_cast<int> (k)); };

        __m128 sum = _mm_setzero_ps();
        float norm = 0.0f, amplitude = 0.5f;
        for (int i = 0; i < octaves; ++i)
        {
            __m128i la, lb;
            const __m128 fa = floorOf (va, la), fb = floorOf (vb, lb);
            const __m128 sa = smooth4 (_mm_sub_ps (va, fa)), sb = smooth4 (_mm_sub_ps (vb, fb));
            const auto& axis = axes[static_cast<size_t> (i)];
            // Unlike noiseOn, which puts four corners of one point in a register, this holds the
            // same corner of four points. Each lane therefore needs its own cell hash.
            const __m128i h = _mm_add_epi32 (_mm_add_epi32 (multiplyLow (la, constant (kHashA)), multiplyLow (lb, constant (kHashB))),
                                             constant (axis.hash));
            const auto corner = [&] (std::uint32_t k) { return finishHash4 (_mm_add_epi32 (h, constant (k))); };
            const __m128 x00 = lerp4 (corner (0), corner (kHashA), sa), x10 = lerp4 (corner (kHashB), corner (kHashA + kHashB), sa);
            const __m128 x01 = lerp4 (corner (kHashC), corner (kHashA + kHashC), sa);
            const __m128 x11 = lerp4 (corner (kHashB + kHashC), corner (kHashA + kHashB + kHashC), sa);
            const __m128 n = lerp4 (lerp4 (x00, x10, sb), lerp4 (x01, x11, sb), _mm_set1_ps (axis.weight));
            sum = _mm_add_ps (sum, _mm_mul_ps (_mm_set1_ps (amplitude), n));
            norm += amplitude;
            va = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (2.03f), va), _mm_set1_ps (17.1f));
            vb = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (2.03f), vb), _mm_set1_ps (3.7f));
            amplitude *= 0.5f;
        }
        _mm_storeu_ps (out, norm > 0.0f ? _mm_div_ps (sum, _mm_set1_ps (norm)) : _mm_setzero_ps());
        return;
    }
#endif
    for (int i = 0; i < 4; ++i)
        out[i] = (*this) (a[i], b[i]);
}

Ink inkOn (juce::Colour back, juce::Colour text, juce::Colour gold, juce::Colour accent) noexcept
{
    Ink ink;
    ink.back = back.withAlpha (1.0f);
    ink.text = text.withAlpha (1.0f);
    ink.gold = gold.withAlpha (1.0f);
    ink.accent = accent.withAlpha (1.0f);

    const float r = ink.back.getFloatRed(), g = ink.back.getFloatGreen(), b = ink.back.getFloatBlue();
    // The weights add up to 1, so a grey yields its own level: 128 of 255 counts as bright and 127
    // does not.
    ink.bright = std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b) > 0.5f;
    // Bright backgrounds get the darker red and cyan, dark ones the lighter pair, so that both
    // stand out.
    ink.red = juce::Colour (ink.bright ? 0xffc42e26 : 0xffff3a4a);
    ink.cyan = juce::Colour (ink.bright ? 0xff147896 : 0xff3ae6ff);
    return ink;
}

Ink inkFor (const mordavel::Palette& palette, bool glass) noexcept
{
    // Glass moves the well colour halfway to a near-black before the ink is derived, so brightness
    // is judged on the darkened colour.
    const auto back = glass ? palette.well.interpolatedWith (juce::Colour (0xff050608), 0.5f) : palette.well;
    return inkOn (back, palette.text, palette.gold, palette.accent);
}

// Keeps in each pixel column the smallest y, that is the highest point, of the lines passed so
// far. Points are in scene units and columns in pixels, with s converting between them. Columns no
// segment crosses keep their value.
void lowerColumns (std::vector<float>& columns, const std::vector<juce::Point<float>>& points, float s) noexcept
{
    // With no columns this is -1, which makes the range below run from 0 to -1, so nothing is
    // touched.
    const float last = static_cast<float> (columns.size()) - 1.0f;
    for (size_t j = 1; j < points.size(); ++j)
    {
        const float xa = points[j - 1].x * s, xb = points[j].x * s;
        // Segments that are vertical or run leftwards are skipped, which also keeps the slope's
        // divisor above zero.
        if (! (xb > xa) || ! std::isfinite (xa) || ! std::isfinite (xb))
            continue;
        const float ya = points[j - 1].y * s, slope = (points[j].y * s - ya) / (xb - xa);
        // floor, not truncation: a segment ending left of the picture lowers nothing.
        const int c0 = static_cast<int> (std::clamp (std::ceil (xa), 0.0f, last + 1.0f));
        // Only whole columns between the ends count: a segment from 2.3 to 5.7 touches columns 3,
        // 4 and 5. One starting right of the picture gets a first column past the last.
        const int c1 = static_cast<int> (std::clamp (std::floor (xb), -1.0f, last));
        for (int c = c0; c <= c1; ++c)
        {
            auto& column = columns[static_cast<size_t> (c)];
            // The column comes first in std::min on purpose: should the interpolated height be
            // NaN, the comparison is false and the old value stays.
            column = std::min (column, ya + (static_cast<float> (c) - xa) * slope);
        }
    }
}

//==============================================================================
Scene::Scene()
{
    // Room for 640 strands of 31 points each, 19840 points in all, is set aside up front so that
    // filling them up to that size need not reallocate.
    strands.reserve (16 * 40);
    points.reserve (16 * 40 * 31);
}

float Scene::jitter (float y) const noexcept
{
    return jitterOf (y, area.getHeight(), glitch, fragility, frame);
}

// Splits the height into 24 bands and shifts some of them sideways. With glitch 0.5 and fragility
// 0, a band is picked with a chance of about 0.195 and moves by up to 31 units either way.
float Scene::jitterOf (float y, float h, float glitch, float fragility, std::uint32_t frame) noexcept
{
    const float bandOf = y / std::max (h, 1.0f) * 24.0f;
    // Negative and NaN positions fall into band 0 and those at or below the foot into band 23,
    // which also keeps the cast to unsigned in range.
    const auto band = static_cast<std::uint32_t> (bandOf >= 0.0f ? std::min (bandOf, 23.0f) : 0.0f);
    const float c = std::clamp (glitch + 0.08f * fragility, 0.0f, 1.5f);
    // The choice of bands uses half the frame number and so lasts two frames, while the offset
    // uses the full number and changes on each frame.
    if (hash3 (band, frame / 2, 7u) <= 0.02f + 0.35f * c)
        return (6.0f + 50.0f * c) * (2.0f * hash3 (band, frame, 3u) - 1.0f);
    return 0.0f;
}

Scene::Puff Scene::puff (int i) noexcept
{
    static constexpr Puff puffs[16] {
        { -0.78f, 0.25f, 0.55f }, { -0.55f, -0.1f, 0.75f }, { -0.3f, 0.3f, 0.7f },   { -0.18f, -0.35f, 0.85f },
        { 0.05f, 0.15f, 0.95f },  { 0.22f, -0.3f, 0.8f },   { 0.42f, 0.22f, 0.75f }, { 0.62f, -0.08f, 0.65f },
        { 0.82f, 0.28f, 0.5f },   { -0.66f, 0.45f, 0.45f }, { -0.05f, 0.5f, 0.6f },  { 0.35f, 0.48f, 0.55f },
        { -0.4f, -0.45f, 0.55f }, { 0.08f, -0.55f, 0.6f },  { 0.52f, -0.4f, 0.5f },  { 0.7f, 0.42f, 0.4f }
    };
    // An index outside 0 to 15 gets the nearest end of the table instead of reading past it.
    return puffs[std::clamp (i, 0, 15)];
}

//==============================================================================
struct Scene::Frame
{
    float w = 0.0f, h = 0.0f; // scene units
    float s = 1.0f;           // device pixels per unit, 1..2
    int W = 1, H = 1;         // device pixels
    juce::Colour line, ground;
    bool inverted = false;
};

namespace
{
    /** image as an RGB picture of w x h (its pixels left as they were when
        it already is one): true when it was made anew. */
    bool fitPicture (juce::Image& image, int w, int h)
    {
        if (image.isValid() && image.getWidth() == w && image.getHeight() == h)
            return false;
        // The new picture is not cleared, so its pixels are undefined until the caller has written
        // them. The true result tells the caller that earlier contents are gone.
        image = juce::Image (juce::Image::RGB, w, h, false);
        return true;
    }

    /** Copies the area from one picture into another of the same size and format. */
    void copyArea (const juce::Image& from, juce::Image& to, juce::Rectangle<int> area)
    {
        // Clipping to both pictures keeps the raw row copies below inside their memory.
        area = area.getIntersection (from.getBounds()).getIntersection (to.getBounds());
        if (area.isEmpty())
            return;
        const juce::Image::BitmapData src (from, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData dst (to, juce::Image::BitmapData::writeOnly);
        const auto bytes = static_cast<size_t> (area.getWidth()) * static_cast<size_t> (dst.pixelStride);
        for (int y = area.getY(); y < area.getBottom(); ++y)
            std::memcpy (dst.getPixelPointer (area.getX(), y), src.getPixelPointer (area.getX(), y), bytes);
    }
} // namespace

// Composes the frame in its own pixels and then places it in g. The alpha weakens the strands and
// ridgelines in paintLight; the finished picture itself is drawn opaque.
void Scene::paint (juce::Graphics& g, juce::Rectangle<float> bounds, const Ink& ink, float alpha, const Content& content)
{
    settleGeometry();

    Frame f;
    const auto mix = ink.text.interpolatedWith (ink.gold, 0.35f * level);
    // A flash above one half swaps the roles of line and ground. Later steps take both from the
    // Frame and so need not know about the swap.
    f.inverted = flash > 0.5f;
    f.line = f.inverted ? ink.back : mix;
    f.ground = f.inverted ? mix : ink.back;
    f.s = std::clamp (g.getInternalContext().getPhysicalPixelScaleFactor(), 1.0f, 2.0f);
    f.w = bounds.getWidth();
    f.h = bounds.getHeight();
    // At least one pixel each way keeps the picture valid for empty bounds. A width of 100.4 units
    // at scale 1.5 is 150.6 and becomes 151 pixels.
    f.W = std::max (1, static_cast<int> (std::nearbyint (f.w * f.s)));
    f.H = std::max (1, static_cast<int> (std::nearbyint (f.h * f.s)));

    fitPicture (frameImage, f.W, f.H);

    {
        juce::Graphics fg (frameImage);
        fg.addTransform (juce::AffineTransform::scale (f.s));

        // This must come first: it overwrites the whole frame, which may still hold the previous
        // picture or undefined pixels.
        paintLandscape (fg, f, ink); // sky, sun and mountains
        paintLight (fg, f, ink, alpha);

        fg.setColour (f.line.withAlpha ((juce::uint8) 0x59));
        fg.fillRect (0.0f, horizonY, f.w, 0.6f);

        if (content)
        {
            const juce::Graphics::ScopedSaveState own (fg);
            // Marks this context so that fillKept can recognise it while the content draws. It is
            // cleared straight afterwards, since a later context could have the same address.
            composer = &fg;
            composeScale = f.s;
            content (fg, { 0.0f, 0.0f, f.w, f.h });
            composer = nullptr;
        }

        paintTears (fg, f, ink);
    }
    paintScanlines (f, ink);

    const juce::Graphics::ScopedSaveState saved (g);
    // The edges are rounded one by one, so the clip falls on whole units: 10.5 to 110.5 becomes 11
    // to 111. The origin then moves to that corner.
    const auto whole = juce::Rectangle<int>::leftTopRightBottom (
        static_cast<int> (roundHalfAway (bounds.getX())), static_cast<int> (roundHalfAway (bounds.getY())),
        static_cast<int> (roundHalfAway (bounds.getRight())), static_cast<int> (roundHalfAway (bounds.getBottom())));
    g.reduceClipRegion (whole);
    g.setOrigin (whole.getPosition());
    // The frame matches the device pixels: a plain blit, never resampled.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setOpacity (1.0f);
    g.drawImage (frameImage, { 0.0f, 0.0f, f.w, f.h });
}

// Fills a path that is drawn repeatedly without scanning it anew each time. During paint's content
// callback it writes straight into frameImage, so a transform or clip added to g has no effect
// there; on other contexts it is a plain fillPath.
void Scene::fillKept (juce::Graphics& g, KeptPath& kept, juce::Colour colour)
{
    if (&g != composer)
    {
        g.setColour (colour);
        g.fillPath (kept.path);
        return;
    }
    if (kept.path.isEmpty())
        return;

    // What Graphics::fillPath does on this context: an edge table of the path
    // under the frame's scale, limited to the frame, filled in the colour.
    const juce::Rectangle<int> clip (frameImage.getWidth(), frameImage.getHeight());
    // Only scale and clip are compared, not the path itself. Whoever changes the path must also
    // make one of these differ, or the old table would be filled.
    if (kept.scale != composeScale || kept.clip != clip)
    {
        const auto t = juce::AffineTransform::scale (composeScale);
        kept.table.reset();
        // A path wholly outside the frame gets no table. Scale and clip are still recorded, so
        // this isn't tested again until one of them changes.
        if (kept.path.getBoundsTransformed (t).getSmallestIntegerContainer().intersects (clip))
            kept.table.emplace (clip, kept.path, t);
        kept.scale = composeScale;
        kept.clip = clip;
    }
    if (! kept.table)
        return;
    const juce::Image::BitmapData data (frameImage, juce::Image::BitmapData::readWrite);
    // The false asks for blending instead of replacing, and the null pointer serves only to select
    // the pixel type.
    juce::RenderingHelpers::EdgeTableFillers::renderSolidFill (*kept.table, data, colour.getPixelARGB(), false,
                                                                static_cast<juce::PixelRGB*> (nullptr));
}

void Scene::makeSky (const Frame& f)
{
    // The level is rounded to twelfths so that small changes don't rebuild the sky on each frame:
    // 0.52 becomes 6 / 12 = 0.5.
    const float q = roundHalfAway (12.0f * level) / 12.0f;
    // The key has to hold each value the sky's pixels depend on. A new input to the gradient must
    // be added here, or a stale sky would be kept.
    const LayerKey key { f.line.getARGB(), f.ground.getARGB(), horizonY, q, f.h, f.s, f.W, f.H };

    if (key != skyKey)
    {
        // A vertical gradient from the ground colour at the top to a touch
        // of the line colour at the horizon, over the ground colour: the same
        // in every column, so one colour per row.
        const auto low = f.ground.interpolatedWith (f.line, 0.1f + 0.1f * q);
        const float horizonRow = horizonY * f.s;
        fitPicture (skyImage, f.W, f.H);
        const juce::Image::BitmapData to (skyImage, juce::Image::BitmapData::writeOnly);
        for (int row = 0; row < f.H; ++row)
        {
            const float centre = (static_cast<float> (row) + 0.5f) / f.s;
            // A horizon at or above the top would mean dividing by zero or less, so the gradient
            // is then taken at its end.
            const float t = horizonY > 0.0f ? std::clamp (centre / horizonY, 0.0f, 1.0f) : 1.0f;
            // The share of the row above the horizon softens the edge: with the horizon at row
            // 100.25, row 99 gets 1, row 100 gets 0.25 and row 101 gets 0, which is plain ground.
            const float cover = std::clamp (horizonRow - static_cast<float> (row), 0.0f, 1.0f);
            const auto colour = f.ground.interpolatedWith (f.ground.interpolatedWith (low, t), cover);
            juce::PixelRGB pixel;
            pixel.set (colour.getPixelARGB());
            auto* d = reinterpret_cast<juce::PixelRGB*> (to.getLinePointer (row));
            std::fill (d, d + f.W, pixel);
        }
        skyKey = key;
    }
}

void Scene::paintLandscape (juce::Graphics& g, const Frame& f, const Ink& ink)
{
    // Both layers are brought up to date before the combined key is formed, because that key is
    // made of theirs.
    makeSky (f);
    makeMountains (f);

    // Sky and mountains stand still for long: kept blended together.
    const LandKey key { skyKey, mountainKey };
    // The size check stands first so that it runs each time; a new picture has undefined pixels
    // and must be filled even when the key is unchanged. A change of colour reaches this layer
    // through the sky's key, as the mountain masks hold none.
    if (fitPicture (landImage, f.W, f.H) || ! (key == landKey))
    {
        copyArea (skyImage, landImage, landImage.getBounds());
        blendMountains (f, landImage, landImage.getBounds());
        landKey = key;
    }
    // The layer is copied whole: a row of bytes is quicker to copy than to fill.
    copyArea (landImage, frameImage, frameImage.getBounds());

    // The sun lies behind the mountains: where it may fall, the sky again,
    // the sun, and the mountains over it.
    const auto sun = sunArea (f);
    if (sun.isEmpty())
        return;
    // The land picture already has the mountains in it, so the bare sky is put back in this area
    // before the sun goes in between.
    copyArea (skyImage, frameImage, sun);
    paintSun (g, f, ink);
    blendMountains (f, frameImage, sun);
}

// Finds the pixels the sun may touch. The radius must follow the same formula as in paintSun, or
// the sun could spill past the part that is restored. With height 200, sunFrac 0.3 and level 1 it
// is 60 * 1.15 = 69 units.
juce::Rectangle<int> Scene::sunArea (const Frame& f) const
{
    const float r = f.h * sunFrac * (0.85f + 0.3f * level);
    if (! (r > 0.0f) || ! std::isfinite (r))
        return {}; // paintSun draws nothing
    // The whole disc, scaled to pixels, with a pixel to spare for smoothing.
    const auto disc = juce::Rectangle<float> (sunCentre.x - r, sunCentre.y - r, 2.0f * r, 2.0f * r) * f.s;
    // Values this large could overflow the conversion to int, so the whole frame is redrawn
    // instead. The negated test takes in NaN as well.
    if (! (std::abs (disc.getX()) < 1.0e6f && std::abs (disc.getY()) < 1.0e6f && disc.getWidth() < 1.0e6f))
        return frameImage.getBounds();
    return disc.getSmallestIntegerContainer().expanded (2).getIntersection (frameImage.getBounds());
}

void Scene::paintSun (juce::Graphics& g, const Frame& f, const Ink& ink)
{
    const float r = f.h * sunFrac * (0.85f + 0.3f * level);
    // The stripes' drift is taken modulo a share of r: no sun without a radius.
    if (! (r > 0.0f) || ! std::isfinite (r))
        return;

    const float cx = sunCentre.x, cy = sunCentre.y;
    sunClip.clear();
    // Pie angles run clockwise from twelve o'clock, so minus to plus a quarter turn gives the
    // upper half of the disc, its flat side at cy.
    sunClip.addPieSegment (cx - r, cy - r, 2.0f * r, 2.0f * r, -juce::MathConstants<float>::halfPi,
                           juce::MathConstants<float>::halfPi, 0.0f);

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (sunClip);

    const auto sun = ink.gold.interpolatedWith (ink.accent, 0.25f);
    g.setGradientFill (juce::ColourGradient::vertical (sun.withAlpha (f.inverted ? 0.5f : 0.88f), cy - r,
                                                       sun.withAlpha (0.25f), cy));
    g.fillRect (cx - r, cy - r, 2.0f * r, r);

    g.setColour (f.ground);
    // Stripes lie 0.62 r / 8 = 0.0775 r apart and the drift wraps after 0.078 r, so at the wrap
    // each stripe has all but reached the next one's place and the jump hardly shows.
    const auto phase = static_cast<float> (std::fmod (3.0 * clock, 0.078 * static_cast<double> (r)));
    for (int k = 0; k <= 8; ++k)
    {
        const float t = static_cast<float> (k) / 8.0f;
        // Stripes in the ground colour thicken downwards: for r = 90 from 0.8 to 4.8 units. The
        // clip cuts off whatever passes the flat side.
        g.fillRect (cx - r, cy - 0.62f * r + 0.62f * r * t + phase, 2.0f * r, 0.8f + 4.0f * r * t / 90.0f);
    }
}

// Draws the range as three coverage masks without colour: rock, scanlines and ridge. Colour and
// level are left out of the key as zeros, so a flash or a change of level recolours the masks
// without redrawing them.
void Scene::makeMountains (const Frame& f)
{
    const LayerKey key { 0, 0, horizonY, 0.0f, f.h, f.s, f.W, f.H };

    if (key != mountainKey)
    {
        // The key is stored before the early returns, so a range that turns out empty is
        // remembered too. Its invalid masks make blendMountains do nothing.
        mountainKey = key;
        mountains = {};
        if (! (f.w > 0.0f))
            return;

        juce::Path silhouette, ridge;
        silhouette.startNewSubPath (0.0f, horizonY);
        // Runs up to one step past the width so that the last point reaches or passes the right
        // edge: for a width of 101 it ends at 104.
        for (float x = 0.0f; x <= f.w + 4.0f; x += 4.0f)
        {
            const float t = x / f.w;
            const float n = fbm (6.0f * t, 9.0f, 1.0f, 4);
            // The last factor runs from 0.3 in the middle to 1.2 at the sides, leaving a dip in
            // the centre. For height 200 and noise 0.5 the peak is about 7 units there and 29 at
            // the edges.
            const float y = horizonY - 0.32f * f.h * std::pow (n, 1.4f) * (0.3f + 0.9f * std::abs (2.0f * t - 1.0f));
            silhouette.lineTo (x, y);
            if (x == 0.0f)
                ridge.startNewSubPath (x, y);
            else
                ridge.lineTo (x, y);
        }
        silhouette.lineTo (f.w, horizonY);
        silhouette.closeSubPath();

        // Only the band of rows the range covers is kept.
        const auto band = silhouette.getBounds().expanded (1.0f);
        const int top = std::clamp (static_cast<int> (std::floor (band.getY() * f.s)), 0, f.H);
        const int bottom = std::clamp (static_cast<int> (std::ceil (band.getBottom() * f.s)), top, f.H);
        if (bottom <= top)
            return;
        mountains.top = top;
        // Scales first, then shifts in pixels, so that frame row top lands on mask row 0.
        const auto toBand = juce::AffineTransform::scale (f.s).translated (0.0f, static_cast<float> (-top));
        const auto mask = [&] { return juce::Image (juce::Image::SingleChannel, f.W, bottom - top, true); };

        mountains.fill = mask();
        {
            juce::Graphics gm (mountains.fill);
            gm.addTransform (toBand);
            gm.setColour (juce::Colours::white);
            gm.fillPath (silhouette);
        }
        mountains.lines = mask();
        {
            // Scanlines in the rock, brightening towards the horizon.
            juce::Graphics gm (mountains.lines);
            gm.addTransform (toBand);
            // This clip upholds a rule of blendMountains, which skips pixels with neither rock nor
            // ridge without looking at the scanlines.
            gm.reduceClipRegion (silhouette);
            const float depth = 0.4f * f.h;
            for (float y = horizonY - depth; y < horizonY; y += 2.0f)
            {
                // Opacity starts at 0.16 at the top of the depth and nears 0.46 at the horizon.
                gm.setColour (juce::Colours::white.withAlpha (0.16f + 0.3f * (1.0f - (horizonY - y) / depth)));
                gm.fillRect (0.0f, y, f.w, 0.5f);
            }
        }
        mountains.ridge = mask();
        {
            juce::Graphics gm (mountains.ridge);
            gm.addTransform (toBand);
            gm.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x99));
            // Only the jagged upper edge is stroked, not the base. Half the stroke lies outside
            // the rock, so it needs a mask of its own.
            gm.strokePath (ridge, juce::PathStrokeType (0.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        }
    }
}

void Scene::blendMountains (const Frame& f, juce::Image& onto, juce::Rectangle<int> part) const
{
    if (! mountains.fill.isValid())
        return;
    // Limits the work to rows and columns that the masks, the frame and the target all have, since
    // the loop below indexes raw memory.
    part = part.getIntersection ({ 0, mountains.top, std::min (f.W, mountains.fill.getWidth()), mountains.fill.getHeight() })
               .getIntersection (onto.getBounds());
    if (part.isEmpty())
        return;

    // The rock in the ground colour, then its scanlines and ridge in the line colour.
    const auto ground = f.ground.getPixelARGB(), line = f.line.getPixelARGB();
    const juce::Image::BitmapData fill (mountains.fill, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData lines (mountains.lines, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData ridge (mountains.ridge, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (onto, juce::Image::BitmapData::readWrite);
    for (int row = part.getY(); row < part.getBottom(); ++row)
    {
        // Masks start at the band's first row, so frame rows are shifted before they are looked
        // up.
        const int y = row - mountains.top;
        const auto* mf = fill.getLinePointer (y);
        const auto* ml = lines.getLinePointer (y);
        const auto* mr = ridge.getLinePointer (y);
        auto* d = reinterpret_cast<juce::PixelRGB*> (to.getLinePointer (row));
        for (int x = part.getX(); x < part.getRight(); ++x)
        {
            if ((mf[x] | mr[x]) == 0)
                continue; // lines lie inside the fill
            if (mf[x] != 0)
                d[x].blend (ground, mf[x]);
            if (ml[x] != 0)
                d[x].blend (line, ml[x]);
            if (mr[x] != 0)
                d[x].blend (line, mr[x]);
        }
    }
}

// Relies on the envelope having been filled for this frame. The outline follows every second
// column and starts half a unit below the ridges, leaving the topmost line clear of it.
void Scene::paintGround (juce::Graphics& g, const Frame& f)
{
    // The ground in front of the ridges hides the sun and the mountains behind it.
    const float bottom = f.h + 40.0f;
    groundPath.clear();
    groundPath.startNewSubPath (0.0f, bottom);
    for (int c = 0; c < f.W; c += 2)
        groundPath.lineTo (static_cast<float> (c) / f.s,
                           std::min (envelope[static_cast<size_t> (c)] / f.s + 0.5f, bottom));
    groundPath.lineTo (f.w, bottom);
    groundPath.closeSubPath();
    g.setColour (f.ground);
    g.fillPath (groundPath);
}

void Scene::paintLight (juce::Graphics& g, const Frame& f, const Ink& ink, float alpha)
{
    const float s = f.s;
    light.prepare (f.W, f.H);

    // A value below the last row means no terrain in that column, so nothing is hidden there.
    envelope.assign (static_cast<size_t> (f.W), static_cast<float> (f.H + 1));
    if (! ridges.empty())
    {
        for (const auto& ridge : ridges)
            lowerColumns (envelope, ridge, s);
        // Painted into the frame before convert is given that picture at the end, so the ground
        // comes before the light.
        paintGround (g, f);
    }

    // Strands, hidden behind the terrain, in the line colour; torn ones
    // with their red and cyan copies.
    light.horizon = ridges.empty() ? nullptr : envelope.data();
    const auto inkOf = [] (juce::Colour c) {
        return std::array<float, 4> { c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue(), 1.0f };
    };
    enum { lineInk, redInk, cyanInk };
    // The order must match the enum above, whose values are passed along as indices into this
    // array.
    light.inks = { inkOf (f.line), inkOf (ink.red), inkOf (ink.cyan) };
    // The offset is in pixels, hence the scale: glitch 1 at scale 2 moves the copies by 10 pixels
    // to either side.
    const float shift = s * (2.0f + 3.0f * glitch);
    const float split = 0.55f * alpha;
    const auto drawStrand = [this, s] (const Strand& strand, float dx, float amount, int inkIndex) {
        light.polyline (points.data() + strand.first, static_cast<size_t> (strand.count), s, dx, amount, inkIndex);
    };
    for (const auto& strand : strands)
    {
        // Fewer than two points make no segment, and a range that leaves the points array would be
        // read out of bounds.
        if (strand.count < 2 || strand.first < 0 || static_cast<size_t> (strand.first + strand.count) > points.size())
            continue;
        drawStrand (strand, 0.0f, strand.intensity * alpha * 0.85f, lineInk);
        if (strand.spread)
        {
            drawStrand (strand, -shift, split, redInk);
            drawStrand (strand, shift, split, cyanInk);
        }
    }

    // Ridgelines from the nearest back: each hides what lies below it farther on.
    if (! ridges.empty())
    {
        // Starts empty, apart from the envelope, so that each ridge is tested only against nearer
        // ones. A ridge is therefore drawn first and entered into the columns afterwards.
        occlusion.assign (static_cast<size_t> (f.W), static_cast<float> (f.H + 1));
        light.horizon = occlusion.data();
        const float k0 = 0.6f + 0.4f * alpha;
        for (int i = static_cast<int> (ridges.size()) - 1; i >= 0; --i)
        {
            const auto& ridge = ridges[static_cast<size_t> (i)];
            // Farther ridges are fainter: with alpha 1, index 24 gets 1 and index 0 gets 0.3. At
            // alpha 0 these are scaled by 0.6 and not lost.
            const float a = (0.3f + 0.7f * static_cast<float> (i) / 24.0f) * k0;
            light.polyline (ridge.data(), ridge.size(), s, 0.0f, a, lineInk);
            lowerColumns (occlusion, ridge, s);
            if (i > 0)
            {
                const auto& farther = ridges[static_cast<size_t> (i - 1)];
                const float c = 0.8f * a;
                // Every third point is joined to the one with the same index on the next ridge
                // back, and both sizes are checked because they may differ.
                for (size_t j = 0; j < ridge.size() && j < farther.size(); j += 3)
                    light.line (ridge[j].x * s, ridge[j].y * s, farther[j].x * s, farther[j].y * s, c, lineInk);
            }
        }
    }
    // The pointer leads into a vector that the next call reassigns and may move, so it isn't kept.
    light.horizon = nullptr;

    light.convert (ink.bright, f.inverted, f.ground, &frameImage);
}

void Scene::paintTears (juce::Graphics& g, const Frame& f, const Ink& ink) const
{
    if (! (glitch > 0.6f))
        return;
    const float a = std::clamp (0.45f * glitch, 0.0f, 1.0f);
    for (std::uint32_t k = 0; k < 3; ++k)
    {
        // Dividing the frame number by three holds each tear in place for three frames before it
        // jumps.
        const float y = roundHalfAway (f.h * hash3 (k, frame / 3, 51u));
        g.setColour (ink.red.withAlpha (a));
        g.fillRect (0.0f, y - 1.0f, f.w, 0.8f);
        g.setColour (ink.cyan.withAlpha (a));
        g.fillRect (0.0f, y + 1.0f, f.w, 0.8f);
    }
}

void Scene::paintScanlines (const Frame& f, const Ink& ink)
{
    // One unit of every two, over everything: rows (0, y, w, 1) for y = 0, 2, 4 ...
    // White or black is the same on every channel, so a row is blended byte
    // by byte, exactly as the framework blends a colour over RGB.
    const auto colour = (ink.bright ? juce::Colours::white.withAlpha ((juce::uint8) 0x1c)
                                    : juce::Colours::black.withAlpha ((juce::uint8) 0x38)).getPixelARGB();
    const juce::Image::BitmapData data (frameImage, juce::Image::BitmapData::readWrite);
    const auto bytes = static_cast<size_t> (f.W) * static_cast<size_t> (data.pixelStride);
    for (float y = 0.0f; y < f.h; y += 2.0f)
    {
        // At scale 1.5 the line at y = 2 spans pixels 3 to 4.5, so row 3 is covered fully and row
        // 4 by half, an extra alpha of 128.
        const float top = y * f.s, bottom = (y + 1.0f) * f.s;
        const int first = std::max (0, static_cast<int> (std::floor (top)));
        const int last = std::min (f.H, static_cast<int> (std::ceil (bottom)));
        for (int row = first; row < last; ++row)
        {
            const float cover = std::min (bottom, static_cast<float> (row + 1)) - std::max (top, static_cast<float> (row));
            const auto extra = static_cast<juce::uint32> (std::clamp (cover, 0.0f, 1.0f) * 255.0f + 0.5f);
            if (extra == 0)
                continue;
            auto c = colour;
            if (extra < 255)
                c.multiplyAlpha (static_cast<int> (extra));
            // The colour is premultiplied, so this is already the amount to add. For full white
            // rows that is 28 with 228 kept: a byte of 200 becomes 28 + (200 * 228 >> 8) = 206.
            const auto add = static_cast<juce::uint32> (c.getRed());
            const auto keep = 0x100u - static_cast<juce::uint32> (c.getAlpha());
            auto* d = data.getLinePointer (row);
            size_t i = 0;
#if defined(__SSE2__)
            // Sixteen bytes at a time, in 16-bit lanes: the same sums, saturated alike.
            const __m128i zero = _mm_setzero_si128(), keep16 = _mm_set1_epi16 (static_cast<short> (keep)),
                          add16 = _mm_set1_epi16 (static_cast<short> (add));
            for (; i + 16 <= bytes; i += 16)
            {
                const __m128i v = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (d + i));
                // A product is at most 255 * 256 = 65280 and so fits an unsigned 16-bit lane. The
                // shift must be the logical one, as the top bit is part of the value.
                const auto half = [&] (__m128i b) { return _mm_add_epi16 (add16, _mm_srli_epi16 (_mm_mullo_epi16 (b, keep16), 8)); };
                _mm_storeu_si128 (reinterpret_cast<__m128i*> (d + i),
                                  _mm_packus_epi16 (half (_mm_unpacklo_epi8 (v, zero)), half (_mm_unpackhi_epi8 (v, zero))));
            }
#endif
            // Finishes the bytes left after the blocks of sixteen: a row of 300 bytes leaves 12.
            // Without SSE2 it handles the whole row.
            for (; i < bytes; ++i)
                d[i] = static_cast<juce::uint8> (std::min (0xffu, add + ((d[i] * keep) >> 8)));
        }
    }
}

} // namespace zelvo::anima
