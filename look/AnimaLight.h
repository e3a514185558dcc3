#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace zelvo::anima
{

/** The scene's line work: a buffer in device pixels into which anti-aliased
    lines add their light, and the image it is converted into.

    Every line is drawn in one of a few inks (the scene's line colour and the
    two colours of its colour-split copies), so a pixel holds one amount per
    ink instead of a colour: a quarter of the memory for the lines to walk
    through. Its light is the sum of each ink's colour times its amount.

    Message thread only (the scene's painter). Re-used across frames: the
    buffer and image are re-made only when the pixel size changes. Lines are
    sparse, so a bitmap marks the groups of pixels that receive light;
    clearing, converting and blending then touch only those groups (of the
    last frame and of this one), in memory order. */
struct Light
{
    static constexpr int kInks = 3;

    /** Each ink's light per unit of it, premultiplied: red, green, blue, alpha. */
    std::array<std::array<float, 4>, kInks> inks { { { 1.0f, 1.0f, 1.0f, 1.0f },
                                                     { 1.0f, 1.0f, 1.0f, 1.0f },
                                                     { 1.0f, 1.0f, 1.0f, 1.0f } } };

    std::vector<float> amounts;  // kInks planes of width x height: how much of each ink a pixel holds
    juce::Image image;           // ARGB, width x height, receives the converted buffer
    int width = 0, height = 0;   // buffer size in device pixels
    const float* horizon = nullptr;    // per column: rows at or below it are not lit; null for none
    std::uint32_t inksUsed = 0;        // a bit per ink drawn with since the last prepare

    // Which groups of pixels in a row hold light: a bit per group, rows of
    // wordsPerRow words.
    std::vector<std::uint64_t> lit;    // this frame
    std::vector<std::uint64_t> shown;  // written into the image by the last conversion
    int wordsPerRow = 0;

    /** Starts a frame of w x h pixels: clears what the last frame lit, or
        re-makes the buffer and image for a new size. */
    void prepare (int w, int h);

    /** Adds an anti-aliased line in buffer pixels: amount units of the ink
        per unit length, the same at every angle. A line of no length (or
        with a non-finite end) lights nothing. */
    void line (float x0, float y0, float x1, float y1, float amount, int ink = 0) noexcept;

    /** line() from each point to the next, each point scaled by scale and
        moved right by dx. */
    void polyline (const juce::Point<float>* points, size_t count, float scale, float dx, float amount, int ink = 0) noexcept;

    /** Adds weight units of the ink to one pixel: nothing outside the buffer
        or at or below the horizon row of its column. */
    void add (int col, int row, float weight, int ink = 0) noexcept;

    /** The premultiplied light of one pixel (red, green, blue, alpha). */
    std::array<float, 4> at (int col, int row) const noexcept;

    /** Writes the light into the image as premultiplied ARGB and clears what
        the last conversion wrote elsewhere.
        bright: the background is bright, so the light keeps its own colour
        over it; otherwise light adds up and saturates to white.
        inverted: every lit pixel takes the ground colour instead.
        onto: an RGB image of the buffer's size over which each converted
        pixel is blended as well (in the same pass); null for none. */
    void convert (bool bright, bool inverted, juce::Colour ground, juce::Image* onto = nullptr);

private:
    struct Pen;

    const float* plane (int ink) const noexcept
    {
        return amounts.data() + static_cast<size_t> (ink) * static_cast<size_t> (width) * static_cast<size_t> (height);
    }
    float* plane (int ink) noexcept { return const_cast<float*> (std::as_const (*this).plane (ink)); }
};

} // namespace zelvo::anima
