#pragma once

#include "AnimaLight.h"
#include "EngineView.h"
#include "Palette.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zelvo::anima
{

/** The scene's colours, filled by its owner before each paint. */
struct Ink
{
    juce::Colour back;   // background, opaque
    juce::Colour text;   // bright ink
    juce::Colour gold;   // warm highlight
    juce::Colour accent;
    juce::Colour red;    // colour-split copies and tears
    juce::Colour cyan;
    bool bright = false; // the background's perceived brightness is above 0.5
};

/** An ink of four colours (made opaque); whether the background is bright
    follows from its perceived brightness, and red and cyan suit it. */
Ink inkOn (juce::Colour back, juce::Colour text, juce::Colour gold, juce::Colour accent) noexcept;

/** The ink of a palette: the background is the palette's well, darkened
    towards black for the GLASS face. */
Ink inkFor (const mordavel::Palette& palette, bool glass) noexcept;

/** Stateless hash of three integers to [0, 1), in 32-bit wrap-around
    arithmetic. The third argument is a channel: different quantities of one
    object use different small constants. */
float hash3 (std::uint32_t a, std::uint32_t b, std::uint32_t c) noexcept;
inline float hash3 (int a, int b, int c) noexcept
{
    return hash3 (static_cast<std::uint32_t> (a), static_cast<std::uint32_t> (b), static_cast<std::uint32_t> (c));
}

/** Value noise in [0, 1): hash3 at the eight corners around the point,
    blended with smoothstep weights. */
float noise3 (float a, float b, float c) noexcept;

/** Fractal sum of noise3 over the given number of octaves (at most
    PlaneNoise::kMaxOctaves), in [0, 1). */
float fbm (float a, float b, float c, int octaves) noexcept;

/** fbm on one plane of fixed c: what depends on c alone is worked out once,
    for a caller that asks for many points of that plane. The same values as
    fbm (a, b, c, octaves), to the bit. */
class PlaneNoise
{
public:
    static constexpr int kMaxOctaves = 8;

    PlaneNoise (float c, int octaves) noexcept;

    float operator() (float a, float b) const noexcept;

    /** Four points at once: out[i] = (*this) (a[i], b[i]), to the bit. */
    void four (const float* a, const float* b, float* out) const noexcept;

    /** One octave's third axis: its lattice hash and smoothed fraction. */
    struct Axis
    {
        std::uint32_t hash = 0;
        float weight = 0.0f;
    };

private:
    std::array<Axis, kMaxOctaves> axes {};
    int octaves = 0;
};

//==============================================================================
/** The animated landscape above the step lanes: sun, mountains, drifting
    strand clouds (one per EDGE step of the shown page), a scrolling terrain,
    and the glitches of loud transients.

    Message thread only. update() brings the state up to date once per editor
    tick from plain values the owner gathers; an owner that paints fewer
    frames than it ticks calls step() instead, which only notes a due rebuild
    of the geometry with what it reads, and the next paint builds it: the
    same strands and ridgelines, made only for frames that are painted.
    paint() otherwise only reads that state, apart from its caches (sky and
    mountain layers, the light buffer, the frame), which are re-made only
    when what they show changes. Once warmed up, update() allocates nothing
    and paint() re-uses all its own storage (the framework's drawing calls
    allocate as they always do). */
class Scene
{
public:
    struct Strand
    {
        int first = 0;          // index of the first point in points
        int count = 0;
        float intensity = 0.0f;
        bool spread = false;    // torn sideways by more than 4 units: drawn with colour-split copies
    };

    /** One cloud's place in the cloud field: x and y in -1..1, r its relative size. */
    struct Puff
    {
        float x, y, r;
    };

    /** What a cached layer was made for. */
    struct LayerKey
    {
        juce::uint32 line = 0, ground = 0;
        float horizonY = 0.0f, level = 0.0f, units = 0.0f, scale = 0.0f; // units: the scene height
        int width = 0, height = 0;

        bool operator== (const LayerKey& o) const noexcept
        {
            return line == o.line && ground == o.ground && horizonY == o.horizonY && level == o.level
                && units == o.units && scale == o.scale && width == o.width && height == o.height;
        }
        bool operator!= (const LayerKey& o) const noexcept { return ! (*this == o); }
    };

    /** The mountains as coverage, so a new colour needs no new drawing: the
        rock's fill, its scanlines and its ridge, each 0..255 per device pixel
        over the band of rows the range covers. */
    struct MountainMasks
    {
        juce::Image fill, lines, ridge; // single channel, same size
        int top = 0;                    // device row of the masks' first row
    };

    /** What a rebuild of the geometry reads, as it stood at the tick that
        rebuilt it. */
    struct Shape
    {
        std::array<float, 16> stepLevels {};
        double clock = 0.0;
        float level = 0.0f, horizonY = 0.0f, glitch = 0.0f, fragility = 0.0f;
        float w = 0.0f, h = 0.0f;
        std::uint32_t frame = 0;
    };

    using Content = std::function<void (juce::Graphics&, juce::Rectangle<float>)>;

    /** A path that content fills on many frames, kept with the edge table
        the frame's painter makes of it (made on the first fill, again for
        another scale or size). Whoever changes path calls changed(). */
    struct KeptPath
    {
        juce::Path path;
        std::optional<juce::EdgeTable> table; // empty when nothing of the path falls on the frame
        float scale = 0.0f;                   // what table was made for; 0 before it is made
        juce::Rectangle<int> clip;

        void changed() noexcept
        {
            table.reset();
            scale = 0.0f;
        }
    };

    Scene();

    // Animated state, set by update().
    float horizonFrac = 0.58f;   // horizon height as a fraction of the scene height
    float sunFrac = 0.24f;       // sun radius as a fraction of the scene height
    float fragility = 0.5f;      // how easily the picture glitches
    float glitch = 0.0f;         // glitch strength, 0 and up
    float flash = 0.0f;          // above 0.5 the picture is drawn inverted
    float meter = 0.0f;          // smoothed output level, for transients
    int burst = 0;               // ticks left in which the geometry is held
    std::uint32_t frame = 0;     // tick counter; wraps
    juce::Random random { 7 };
    std::array<float, 16> stepLevels {};
    double clock = 0.0;          // seconds; double so it never stalls
    float level = 0.0f;          // smoothed energy 0..1
    juce::Rectangle<float> area; // (0, 0, w, h) of the last update
    float horizonY = 0.0f;
    juce::Point<float> sunCentre;
    std::vector<Strand> strands;
    std::vector<juce::Point<float>> points;             // all strands' points, strand after strand
    std::vector<std::vector<juce::Point<float>>> ridges; // 24 x 64, index 0 farthest
    std::vector<float> terrain;  // the ridges' noise (raised to 1.6), row after row, for terrainBase
    std::int64_t terrainBase = 0;
    Shape shape;                 // the inputs of the last rebuild
    bool shapePending = false;   // step() took a rebuild that no paint has built yet

    // Painter's working state and caches. The picture is composed in device
    // pixels in frameImage and blitted once: the sky and the mountains copied
    // in (the sun drawn between them), the light added only where it is lit.
    std::vector<float> occlusion;          // per column, while the ridgelines are drawn
    std::vector<float> envelope;           // per column, top of all ridgelines, in light pixels
    Light light;
    juce::Image skyImage;                  // RGB, the sky layer: ground with the sky's gradient, one colour per device row
    LayerKey skyKey;
    MountainMasks mountains;               // the mountain layer
    LayerKey mountainKey;                  // geometry only: the colours are applied as it is blended in
    struct LandKey
    {
        LayerKey sky, mountains;
        bool operator== (const LandKey& o) const noexcept { return sky == o.sky && mountains == o.mountains; }
    };
    juce::Image landImage;                 // RGB: the sky with the mountains blended in, copied into each frame
    LandKey landKey;                       // the layers it was made of
    juce::Image frameImage;                // RGB, the composed picture

    /** The update's chances in [0, 1) (transient flash, burst start). Empty:
        random.nextFloat(). Tests set it to make those choices certain. */
    std::function<float()> chance;

    /** Sideways tear of the horizontal band holding y (one of 24 bands);
        mostly 0, wider while glitching. */
    float jitter (float y) const noexcept;

    /** The same tear for a scene of height h in the given glitch state. */
    static float jitterOf (float y, float h, float glitch, float fragility, std::uint32_t frame) noexcept;

    /** Row i (0..15, limited) of the fixed cloud table. */
    static Puff puff (int i) noexcept;

    /** Draws the picture into bounds (corners rounded to whole units). The
        picture is composed in device pixels at the context's scale (taken as
        1 to 2) and drawn with one blit. alpha scales the line work. content,
        when set, draws the owner's overlay between the landscape and the
        tears: it gets a context on the composed picture, in local units
        (origin at the top left of bounds), and the rectangle (0, 0, w, h). */
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, const Ink& ink, float alpha, const Content& content);

    /** For content: fills kept.path in colour, the same pixels as
        g.fillPath. Given the context paint() hands to content (its state
        untouched), it fills from the kept edge table, sparing the table's
        making; any other context fills the path. */
    void fillKept (juce::Graphics& g, KeptPath& kept, juce::Colour colour);

    /** One editor tick. edgeSteps are the 64 EDGE step values as the owner
        chose them (heard or raw); pulse is the step flash 0..1; dt the
        seconds since the last tick (0..0.2); w x h the scene size. */
    void update (const mordavel::EngineView& view, const std::array<float, 64>& edgeSteps,
                 float pulse, float dt, float w, float h);

    /** update() without building the geometry: a due rebuild is kept in
        shape until settleGeometry() (or the next paint) builds it. */
    void step (const mordavel::EngineView& view, const std::array<float, 64>& edgeSteps,
               float pulse, float dt, float w, float h);

    /** Builds the strands and ridgelines of a rebuild that step() took. */
    void settleGeometry();

private:
    struct Frame;

    void paintLandscape (juce::Graphics& g, const Frame& f, const Ink& ink);
    void makeSky (const Frame& f);
    void makeMountains (const Frame& f);
    void blendMountains (const Frame& f, juce::Image& onto, juce::Rectangle<int> part) const;
    juce::Rectangle<int> sunArea (const Frame& f) const;
    void paintSun (juce::Graphics& g, const Frame& f, const Ink& ink);
    void paintLight (juce::Graphics& g, const Frame& f, const Ink& ink, float alpha);
    void paintGround (juce::Graphics& g, const Frame& f);
    void paintTears (juce::Graphics& g, const Frame& f, const Ink& ink) const;
    void paintScanlines (const Frame& f, const Ink& ink);

    float nextChance();
    void buildStrands (const Shape& s);
    void buildRidges (const Shape& s);

    juce::Path sunClip, groundPath; // re-used, so a frame allocates no path storage
    juce::Graphics* composer = nullptr; // the frame's context while content paints
    float composeScale = 1.0f;
};

/** Lowers columns (one per device pixel) to the line through points (scaled
    by s to pixels) where it passes above them: the occlusion and envelope of
    the ridgelines. Only segments running to the right count. */
void lowerColumns (std::vector<float>& columns, const std::vector<juce::Point<float>>& points, float s) noexcept;

} // namespace zelvo::anima
