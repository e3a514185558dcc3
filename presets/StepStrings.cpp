/*
 * Turns short text patterns into lane values inside a preset's value array, and supplies the
 * starting values and closing pass for a bank of presets. writeLane picks a character decoder by
 * lane and stores the results from that lane's base index on. glassBaseValues gives a complete
 * array to write over, while finishGlassBank must run after such writes, because it clamps them
 * and overwrites each lane step from 16 up.
 */
#include "Banks.h"

#include <algorithm>

namespace zelvo::mordavel::factory
{
namespace
{
    // Divides the hex digit by 15 so the result spans 0 to 1: '0' gives 0, '8' about 0.533 and 'F'
    // or 'f' 1. Other characters count as 0, so they still take up a step.
    float hexStep (char c) noexcept
    {
        int d = 0;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        return static_cast<float> (d) / 15.0f;
    }

    // Lowercase vowels mean the same in both alphabets and are tried first. Capitals depend on the
    // flag: 'H' is 2 with glassLetters but 0 without, and an unknown letter falls back to 0 or 1
    // respectively.
    float shapeStep (char c, bool glassLetters) noexcept
    {
        switch (c)
        {
            case 'a': return 5.0f;
            case 'e': return 6.0f;
            case 'i': return 7.0f;
            case 'o': return 8.0f;
            case 'u': return 9.0f;
            default: break;
        }

        if (glassLetters)
        {
            switch (c)
            {
                case 'L': return 0.0f;
                case 'B': return 1.0f;
                case 'H': return 2.0f;
                case 'N': return 3.0f;
                case 'P': return 4.0f;
                default: return 0.0f;
            }
        }

        switch (c)
        {
            case 'H': return 0.0f;
            case 'P': return 1.0f;
            case 'B': return 2.0f;
            case 'S': return 3.0f;
            case 'N': return 4.0f;
            default: return 1.0f;
        }
    }

    // '0' gives zero strikes, whereas a character that is no digit gives one.
    float strikesStep (char c) noexcept
    {
        return (c >= '0' && c <= '9') ? static_cast<float> (c - '0') : 1.0f;
    }
}

const float kGlassCuts[16] { 0.15f, 0.55f, 0.3f, 0.8f, 0.2f, 0.65f, 0.4f, 0.95f,
                             0.1f, 0.5f, 0.25f, 0.7f, 0.35f, 0.85f, 0.45f, 0.6f };

void writeLane (ValueArray& values, int lane, const char* steps, bool glassLetters, bool repeat)
{
    if (steps == nullptr || lane < 0 || lane >= kNumLanes)
        return;

    const auto base = static_cast<size_t> (kLaneBase[static_cast<size_t> (lane)]);
    int n = 0;

    for (; n < kLaneSteps && steps[n] != '\0'; ++n)
    {
        const char c = steps[n];
        float v = 0.0f;

        switch (static_cast<Lane> (lane))
        {
            case Lane::edge:
            case Lane::bite:    v = hexStep (c); break;
            case Lane::shape:   v = shapeStep (c, glassLetters); break;
            case Lane::strikes: v = strikesStep (c); break;
        }

        values[base + static_cast<size_t> (n)] = v;
    }

    // Tiles the pattern: with three characters, step 3 takes step 0 and step 4 takes step 1. An
    // empty string must not get here, since s % n would divide by zero. Without repeat, steps past
    // the string keep their earlier values.
    if (repeat && n > 0)
        for (int s = n; s < kLaneSteps; ++s)
            values[base + static_cast<size_t> (s)] = values[base + static_cast<size_t> (s % n)];
}

ValueArray glassBaseValues()
{
    auto v = getDefaultValues();

    v[param::engine] = 1.0f;
    v[param::glide] = 0.15f;
    v[param::edge] = 220.0f;
    v[param::range] = 4.0f;
    v[param::bite] = 0.45f;
    v[param::stone] = 0.0f;  // 12 dB under GLASS

    for (int s = 0; s < kLaneSteps; ++s)
    {
        v[static_cast<size_t> (laneStep (Lane::edge, s))] = kGlassCuts[s % 16];
        v[static_cast<size_t> (laneStep (Lane::bite, s))] = 0.0f;
        v[static_cast<size_t> (laneStep (Lane::shape, s))] = 0.0f;  // LP
        v[static_cast<size_t> (laneStep (Lane::strikes, s))] = 1.0f;
    }

    v[param::sparks] = 0.0f;
    v[param::keep] = 20.0f;
    v[param::press] = 0.0f;
    v[param::match] = 0.0f;
    return v;
}

void finishGlassBank (std::vector<Preset>& bank)
{
    for (auto& preset : bank)
    {
        auto& v = preset.values;

        for (int i = 0; i < kNumParams; ++i)
        {
            const auto& info = getParamSpec (i);
            auto& x = v[static_cast<size_t> (i)];
            // Clamping comes before the lane copy below, so the copied steps are already limited.
            x = std::min (std::max (x, info.min), info.max);
        }

        for (int lane = 0; lane < kNumLanes; ++lane)
        {
            const auto base = static_cast<size_t> (kLaneBase[static_cast<size_t> (lane)]);
            for (size_t s = 16; s < static_cast<size_t> (kLaneSteps); ++s)
                v[base + s] = v[base + s % 16];
        }
    }
}

} // namespace zelvo::mordavel::factory
