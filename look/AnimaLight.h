#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace zelvo::anima
{

/** The scene's line work: a float RGBA buffer in device pixels into which
    anti-aliased lines add their light, and the image it is converted into.

    Message thread only (the scene's painter). Re-used across frames: the
    buffer and image are re-made only when the pixel size changes; otherwise
    only the rows lit in the previous frame are cleared and converted. */
struct Light
{
    std::vector<float> pixels;   // width x height x 4: premultiplied red, green, blue, alpha
    juce::Image image;           // ARGB, width x height, receives the converted buffer
    juce::Rectangle<float> area; // (0, 0, w, h): where the image is drawn
    int width = 0, height = 0;   // buffer size in device pixels
    int touchedLo = 0, touchedHi = -1; // rows written this frame (height and -1 when none)
    int shownLo = 0, shownHi = -1;     // image rows that still hold light of the last frame
    const float* horizon = nullptr;    // per column: rows at or below it are not lit; null for none

    /** Starts a frame of w x h pixels drawn over drawArea: clears what the
        last frame lit, or re-makes the buffer and image for a new size. */
    void prepare (int w, int h, juce::Rectangle<float> drawArea);

    /** Adds an anti-aliased line in buffer pixels, colour premultiplied.
        Light per unit length is the same at every angle; a line of no length
        (or with a non-finite end) lights nothing. */
    void line (float x0, float y0, float x1, float y1, float r, float g, float b, float a) noexcept;

    /** Writes the rows lit this frame into the image as premultiplied ARGB
        and clears rows that were lit last frame only.
        bright: the background is bright, so the light keeps its own colour
        over it; otherwise light adds up and saturates to white.
        inverted: every lit pixel takes the ground colour instead. */
    void convert (bool bright, bool inverted, juce::Colour ground);

private:
    void plot (int col, int row, float weight, float r, float g, float b, float a) noexcept;
    void clearImageRows (int lo, int hi);
};

} // namespace zelvo::anima
