#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace zelvo::mordavel
{

constexpr int kNumParams = 336;
constexpr int kLaneSteps = 64;
constexpr int kNumLanes = 4;

/** Plain values of every parameter, in table order. */
using ValueArray = std::array<float, kNumParams>;

enum class ParamKind : std::int32_t
{
    real = 0,
    integer = 1,
    boolean = 2,
    choice = 3
};

/** One row of the parameter table. */
struct ParamSpec
{
    juce::String id;
    juce::String name;
    juce::String suffix;
    ParamKind kind = ParamKind::real;
    float min = 0.0f;
    float max = 1.0f;
    float def = 0.0f;
    float skewCentre = 0.0f;
    juce::StringArray choices;

    bool isDiscrete() const noexcept { return kind != ParamKind::real; }
};

/** The row at index, clamped to 0 .. kNumParams - 1. The table is built once,
    thread-safely, on first use. */
const ParamSpec& getParamSpec (int index);

/** The default of every row. */
ValueArray getDefaultValues();

enum class Lane : int
{
    edge = 0,
    bite = 1,
    shape = 2,
    strikes = 3
};

/** First row of each lane's 64 steps. */
constexpr std::array<int, kNumLanes> kLaneBase { 14, 78, 142, 206 };

/** Row of a lane's length parameter. */
constexpr int laneLength (Lane lane) noexcept
{
    return 10 + static_cast<int> (lane);
}

/** Row of step (0 .. 63) of a lane. */
constexpr int laneStep (Lane lane, int step) noexcept
{
    return kLaneBase[static_cast<size_t> (lane)] + step;
}

/** Row indexes the rest of the system names. */
namespace param
{
    enum : int
    {
        rate = 0, direction, swing, glide, edge, range, bite, sharp, stone, freno,
        edgeLength, biteLength, shapeLength, strikesLength,
        followOn = 270, followAmount, followAttack, followRelease,
        fineOn, fineOffset, fineMode, fineLag, fineSpread,
        voiceOn, voiceKind, voiceSize, voiceThroat,
        pedalOn, chance, jitter, shift, restart,
        sparksOn, spin, sparks, crush,
        strikeOn, pulseDepth, pulseLength, kick, strikeShape,
        mix, dryOn, coarse, fine, keep, press, lowCut, highCut, width, match, output,
        vaivenOn, vaivenPos, vaivenRoute, vaivenTide, vaivenTideRate, vaivenTideShape,
        vaivenCrossing, tempo, vaivenPad, vaivenPadX, vaivenPadY, mixLock,
        lfo1On, lfo1Wave, lfo1Rate, lfo1Target, lfo1Depth,
        lfo2On, lfo2Wave, lfo2Rate, lfo2Target, lfo2Depth,
        lfo3On, lfo3Wave, lfo3Rate, lfo3Target, lfo3Depth,
        engine
    };

    static_assert (engine == kNumParams - 1, "row numbers out of step with the table");

    /** First row of LFO k (0, 1, 2); its on, wave, rate, target and depth follow. */
    constexpr int lfoBase (int k) noexcept { return lfo1On + 5 * k; }
}

/** Two-letter step labels; shape clamped to 0 .. 9. */
const char* getShapeShort (int shape) noexcept;
const char* getGlassShapeShort (int shape) noexcept;

/** Module word of a row ("WHEEL", "STEPS", ...), empty where there is none. */
juce::String partOf (int index);

/** Exponent that puts the row's skew centre at 0.5; 1 when it has none. */
float getSkew (const ParamSpec& info) noexcept;

/** Plain value to its 0..1 position (clamped, skewed). */
float toNormalised (const ParamSpec& info, float plain) noexcept;

/** 0..1 position to a plain value; not rounded for discrete kinds. */
float fromNormalised (const ParamSpec& info, float normalised) noexcept;

/** The randomiser's move of one value: a random step in normalised space,
    at most +-0.12 at amount 0 and +-1 at amount 1. Advances random once. */
float nudge (float value, int index, float amount, juce::Random& random);

/** The engine's reading of a switch: on at 0.5 or more (NaN is off). */
inline bool isOn (float value) noexcept
{
    return value >= 0.5f;
}

/** The engine's reading of an integer or choice row: truncated toward zero
    and clamped to the row's range. A NaN reads as the row's minimum. */
int wholeValue (float value, const ParamSpec& info) noexcept;

/** The min and max of every row, for the reading below. */
std::array<std::array<float, 2>, kNumParams> getWholeBounds();

/** wholeValue (value, getParamSpec (index)) without the look-up: the bounds
    are read once (the engine takes a dozen of these per chunk). */
inline int wholeValueOf (float value, int index) noexcept
{
    static const auto bounds = getWholeBounds();
    const auto& b = bounds[static_cast<size_t> (juce::jlimit (0, kNumParams - 1, index))];
    if (std::isnan (value))
        return static_cast<int> (b[0]);
    return static_cast<int> (std::trunc (juce::jlimit (b[0], b[1], value)));
}

inline int wholeValue (const ValueArray& values, int index) noexcept
{
    return wholeValueOf (values[static_cast<size_t> (juce::jlimit (0, kNumParams - 1, index))], index);
}

} // namespace zelvo::mordavel
