#pragma once

// Inside the preset library: the two banks and what their builders share.

#include "FactoryPresets.h"

#include <initializer_list>
#include <vector>

namespace zelvo::mordavel::factory
{

constexpr int kKnifeCount = 111;
constexpr int kGlassCount = 95;

/** Empties list and appends the KNIFE bank in number order. */
void build (std::vector<Preset>& list);

/** The GLASS bank in number order, finishing passes done. */
std::vector<Preset> buildGlass();

/** Writes steps 0.. of a lane (0 EDGE, 1 BITE, 2 SHAPE, 3 STRIKES) from a
    step string, reading at most 64 characters. EDGE and BITE take one hex
    digit per step (d / 15, anything else 0); STRIKES one decimal digit
    (anything else 1); SHAPE one letter, in the GLASS letters when
    glassLetters is set (unknown letters LP) and the KNIFE letters otherwise
    (unknown letters POINT). With repeat, a string shorter than 64 fills the
    later steps by repeating itself; otherwise they keep their values. An
    empty or null string changes nothing. Never touches a lane length. */
void writeLane (ValueArray& values, int lane, const char* steps, bool glassLetters, bool repeat);

struct Setting
{
    int index;
    float value;
};

/** One preset, written as lane strings and settings on top of its bank's
    starting values. */
class PresetBuilder
{
public:
    /** How a bank writes its lanes (see writeLane). */
    struct LaneStyle
    {
        bool glassLetters;
        bool repeat;
    };

    PresetBuilder (const char* title, const char* section, const ValueArray& start, LaneStyle laneStyle)
        : name (title), category (section), values (start), style (laneStyle)
    {
    }

    PresetBuilder& lane (int laneIndex, const char* steps)
    {
        writeLane (values, laneIndex, steps, style.glassLetters, style.repeat);
        return *this;
    }

    PresetBuilder& edges (const char* steps) { return lane (0, steps); }
    PresetBuilder& bites (const char* steps) { return lane (1, steps); }
    PresetBuilder& shapes (const char* steps) { return lane (2, steps); }
    PresetBuilder& strikes (const char* steps) { return lane (3, steps); }

    PresetBuilder& set (std::initializer_list<Setting> settings)
    {
        for (const auto& s : settings)
            values[static_cast<size_t> (s.index)] = s.value;
        return *this;
    }

    Preset preset() const { return { name, category, values }; }

private:
    juce::String name, category;
    ValueArray values;
    LaneStyle style;
};

/** The GLASS bank's 16-step EDGE pattern. */
extern const float kGlassCuts[16];

/** Table defaults with the GLASS base on top: where every GLASS preset starts. */
ValueArray glassBaseValues();

/** After the last GLASS preset: clamps every value into its row's range, then
    repeats steps 0..15 of each lane over steps 16..63. */
void finishGlassBank (std::vector<Preset>& bank);

} // namespace zelvo::mordavel::factory
