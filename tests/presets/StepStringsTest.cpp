/*
 * Checks how short strings of characters become step values in a preset's value array, and how a
 * GLASS bank is finished afterwards. The lane tests start from an array filled with 0.5, let
 * writeLane work on it and read the steps back, so a step still at 0.5 was not written. The bank
 * tests start from glassBaseValues, make their own edits and then call finishGlassBank, which
 * changes the bank in place.
 */
#include "Banks.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelvo::mordavel;
using namespace zelvo::mordavel::factory;

namespace
{
    constexpr bool knife = false, glass = true;
    constexpr bool repeat = true, keep = false;

    float step (const ValueArray& v, Lane lane, int s)
    {
        return v[static_cast<size_t> (laneStep (lane, s))];
    }

    ValueArray marked()
    {
        ValueArray v {};
        v.fill (0.5f);
        return v;
    }
}

TEST (StepStrings, KnifeStringRepeatsOverAllSixtyFourSteps)
{
    auto v = marked();
    writeLane (v, 0, "0369CF", knife, repeat);

    // A digit counts as its value over 15: '3' gives 3 / 15 = 0.2 and 'C' gives 12 / 15 = 0.8.
    // Step s reads character s % 6, so step 63 reads character 3, the '9', and gets 0.6.
    const float expected[6] { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f };
    for (int s = 0; s < kLaneSteps; ++s)
        EXPECT_FLOAT_EQ (step (v, Lane::edge, s), expected[s % 6]) << "step " << s;

    EXPECT_FLOAT_EQ (step (v, Lane::edge, 63), 0.6f);
    EXPECT_EQ (v[laneLength (Lane::edge)], 0.5f) << "a lane string never sets the lane length";
}

TEST (StepStrings, HexDigitsAreSixteenthsOfFifteenInEitherCase)
{
    auto v = marked();
    writeLane (v, 1, "08Ffa-", knife, keep);

    EXPECT_EQ (step (v, Lane::bite, 0), 0.0f);
    EXPECT_EQ (step (v, Lane::bite, 1), 8.0f / 15.0f);
    EXPECT_EQ (step (v, Lane::bite, 2), 1.0f);
    EXPECT_EQ (step (v, Lane::bite, 3), 1.0f);
    EXPECT_EQ (step (v, Lane::bite, 4), 10.0f / 15.0f);
    EXPECT_EQ (step (v, Lane::bite, 5), 0.0f) << "a character that is not a hex digit gives 0";
    EXPECT_EQ (step (v, Lane::bite, 6), 0.5f) << "without repeat later steps keep their values";
}

TEST (StepStrings, ShapeLettersFollowTheBank)
{
    struct Case
    {
        char letter;
        float knifeValue, glassValue;
    };

    // The small vowels mean the same in both banks, the capitals differ. Other characters, a
    // capital 'A' or a small 'h' among them, fall back to 1 for KNIFE and 0 for GLASS, the same
    // pair that 'L' gives.
    const Case cases[] {
        { 'H', 0, 2 }, { 'P', 1, 4 }, { 'B', 2, 1 }, { 'S', 3, 0 }, { 'N', 4, 3 }, { 'L', 1, 0 },
        { 'a', 5, 5 }, { 'e', 6, 6 }, { 'i', 7, 7 }, { 'o', 8, 8 }, { 'u', 9, 9 },
        { 'A', 1, 0 }, { 'h', 1, 0 }, { 'x', 1, 0 },
    };

    for (const auto& c : cases)
    {
        const char text[2] { c.letter, '\0' };
        auto k = marked();
        auto g = marked();
        writeLane (k, 2, text, knife, keep);
        writeLane (g, 2, text, glass, keep);
        EXPECT_EQ (step (k, Lane::shape, 0), c.knifeValue) << "KNIFE '" << c.letter << "'";
        EXPECT_EQ (step (g, Lane::shape, 0), c.glassValue) << "GLASS '" << c.letter << "'";
    }
}

TEST (StepStrings, StrikesTakeTheDigit)
{
    auto v = marked();
    writeLane (v, 3, "1234x", knife, keep);

    for (int s = 0; s < 4; ++s)
        EXPECT_EQ (step (v, Lane::strikes, s), static_cast<float> (s + 1));
    // The fallback here is one strike, not the 0 that a bad character gives in the hex lanes.
    EXPECT_EQ (step (v, Lane::strikes, 4), 1.0f);
}

TEST (StepStrings, ReadingStopsAfterSixtyFourCharacters)
{
    // The zeros would show as 0.0 in the first four steps if reading wrapped round, or in the next
    // lane if it ran on.
    const std::string text = std::string (64, 'F') + "0000";
    auto v = marked();
    writeLane (v, 0, text.c_str(), knife, repeat);

    for (int s = 0; s < kLaneSteps; ++s)
        ASSERT_EQ (step (v, Lane::edge, s), 1.0f);
    EXPECT_EQ (v[static_cast<size_t> (laneStep (Lane::bite, 0))], 0.5f) << "the next lane is untouched";
}

TEST (StepStrings, EmptyOrMissingStringChangesNothing)
{
    const auto before = marked();
    auto v = before;
    writeLane (v, 0, "", knife, repeat);
    writeLane (v, 2, nullptr, glass, keep);
    // Lanes run from 0 to 3, so 4 and -1 lie just outside and must be ignored.
    writeLane (v, 4, "FFFF", knife, repeat);
    writeLane (v, -1, "FFFF", knife, repeat);
    EXPECT_EQ (v, before);
}

TEST (GlassBase, EightCharacterEdgeStringThenCutsThenPeriodSixteen)
{
    std::vector<Preset> bank { { "x", "GLASS BLADE", glassBaseValues() } };
    writeLane (bank[0].values, 0, "FFFFFFFF", glass, keep);
    finishGlassBank (bank);

    for (int s = 0; s < kLaneSteps; ++s)
    {
        // Step 20 has k = 4 and keeps the string's 1.0; step 25 has k = 9 and takes kGlassCuts[9].
        const int k = s % 16;
        EXPECT_EQ (step (bank[0].values, Lane::edge, s), k < 8 ? 1.0f : kGlassCuts[k]) << "step " << s;
    }
}

TEST (GlassBase, ClampPassBringsEveryValueIntoRange)
{
    std::vector<Preset> bank { { "x", "GLASS BLADE", glassBaseValues() } };
    auto& v = bank[0].values;
    v[param::range] = 7.0f;
    v[param::edge] = 5.0f;
    v[param::rate] = 20.0f;
    v[static_cast<size_t> (laneStep (Lane::strikes, 3))] = 9.0f;
    finishGlassBank (bank);

    EXPECT_EQ (v[param::range], 6.0f);
    EXPECT_EQ (v[param::edge], 60.0f);
    EXPECT_EQ (v[param::rate], 12.0f);
    EXPECT_EQ (step (v, Lane::strikes, 3), 4.0f);
    EXPECT_EQ (step (v, Lane::strikes, 19), 4.0f) << "the clamp runs before the period-16 pass";
}
