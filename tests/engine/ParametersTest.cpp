/*
 * Pins down the parameter table and the functions that read it, so that a changed index, id, range
 * or default fails a test. Indices 0 to 335 are split up: a literal table covers 0 to 13, 270 to
 * 319 and 335, while loops build the expected lane rows (14 to 269) and LFO rows (320 to 334).
 * Other tests walk the whole table for general rules, then exercise the mapping between plain and
 * normalised values and the random nudge. No test changes shared state, so they can run in any
 * order; those that need randomness seed their own generator.
 */
#include "Parameters.h"
#include "Lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace zelvo::mordavel;

namespace
{
    // Expected contents of one parameter, in plain types so that the table can be written as
    // literals. Values are in plain units, not normalised ones.
    struct Row
    {
        // Passed to getParamSpec as it stands. It is written out in each row because the table has
        // gaps, so a row's position in kRows is not its parameter index.
        int index;
        const char* id;
        const char* name;
        ParamKind kind;
        float min, max, def;
        const char* suffix;
        // The plain value expected at normalised 0.5. A 0 mostly means no skew, but it counts as a
        // real centre when the range spans it, as in the output row (-24 to 12).
        float skewCentre;
        // 0 for rows that are not choices; firstChoice and lastChoice are then null and must not
        // be read.
        int numChoices;
        const char* firstChoice;
        const char* lastChoice;
    };

    constexpr auto R = ParamKind::real;
    constexpr auto I = ParamKind::integer;
    constexpr auto B = ParamKind::boolean;
    constexpr auto C = ParamKind::choice;

    // Every row outside the lanes and the LFOs, as the product defines them.
    const Row kRows[] = {
        { 0, "rate", "RATE", C, 0, 12, 4, "", 0, 13, "1/64", "1 BAR" },
        { 1, "direction", "DIRECTION", C, 0, 4, 0, "", 0, 5, "FORWARD", "DRUNK" },
        { 2, "swing", "SWING", R, 0, 0.75f, 0, "%", 0, 0, nullptr, nullptr },
        { 3, "glide", "GLIDE", R, 0, 1, 0.1f, "%", 0, 0, nullptr, nullptr },
        { 4, "edge", "EDGE", R, 60, 12000, 1800, "Hz", 1200, 0, nullptr, nullptr },
        { 5, "range", "RANGE", R, 0, 6, 3, "oct", 0, 0, nullptr, nullptr },
        { 6, "bite", "BITE", R, 0, 1, 0.5f, "bite", 0, 0, nullptr, nullptr },
        { 7, "sharp", "SHARP", R, 0, 1, 0.55f, "q", 0, 0, nullptr, nullptr },
        { 8, "stone", "STONE", C, 0, 2, 0, "", 0, 3, "SOFT", "WHISTLE" },
        { 9, "freno", "FRENO", B, 0, 1, 0, "", 0, 0, nullptr, nullptr },
        { 10, "edgeLength", "EDGE LENGTH", I, 1, 64, 16, "", 0, 0, nullptr, nullptr },
        { 11, "biteLength", "BITE LENGTH", I, 1, 64, 16, "", 0, 0, nullptr, nullptr },
        { 12, "shapeLength", "SHAPE LENGTH", I, 1, 64, 16, "", 0, 0, nullptr, nullptr },
        { 13, "strikesLength", "STRIKES LENGTH", I, 1, 64, 16, "", 0, 0, nullptr, nullptr },
        { 270, "followOn", "FOLLOW", B, 0, 1, 0, "", 0, 0, nullptr, nullptr },
        { 271, "followAmount", "FOLLOW AMOUNT", R, -1, 1, 0.5f, "%", 0, 0, nullptr, nullptr },
        { 272, "followAttack", "ATTACK", R, 0.5f, 200, 5, "ms", 15, 0, nullptr, nullptr },
        { 273, "followRelease", "RELEASE", R, 10, 2000, 180, "ms", 200, 0, nullptr, nullptr },
        { 274, "fineOn", "FINE STONE", B, 0, 1, 0, "", 0, 0, nullptr, nullptr },
        { 275, "fineOffset", "FINE OFFSET", R, -3, 3, 1, "oct", 0, 0, nullptr, nullptr },
        { 276, "fineMode", "FINE MODE", C, 0, 2, 2, "", 0, 3, "SERIES", "STEREO" },
        { 277, "fineLag", "FINE LAG", I, 0, 15, 2, "", 0, 0, nullptr, nullptr },
        { 278, "fineSpread", "FINE SPREAD", R, 0, 1, 0.6f, "", 0, 0, nullptr, nullptr },
        { 279, "voiceOn", "VOICE", B, 0, 1, 1, "", 0, 0, nullptr, nullptr },
        { 280, "voiceKind", "VOICE KIND", C, 0, 3, 0, "", 0, 4, "HUMAN", "GIANT" },
        { 281, "voiceSize", "MOUTH", R, -1, 1, 0, "oct", 0, 0, nullptr, nullptr },
        { 282, "voiceThroat", "THROAT", R, 0, 1, 0.5f, "", 0, 0, nullptr, nullptr },
        { 283, "pedalOn", "PEDAL", B, 0, 1, 0, "", 0, 0, nullptr, nullptr },
        { 284, "chance", "CHANCE", R, 0, 1, 1, "%", 0, 0, nullptr, nullptr },
        { 285, "jitter", "JITTER", R, 0, 1, 0, "", 0, 0, nullptr, nullptr },
        { 286, "shift", "SHIFT", I, 0, 63, 0, "", 0, 0, nullptr, nullptr },
        { 287, "restart", "RESTART", C, 0, 4, 0, "", 0, 5, "NEVER", "8 BARS" },
        { 288, "sparksOn", "SPARKS", B, 0, 1, 0, "", 0, 0, nullptr, nullptr },
        { 289, "spin", "SPIN", R, 0, 1, 0.35f, "", 0, 0, nullptr, nullptr },
        { 290, "sparks", "SPARKS AMOUNT", R, 0, 1, 0.4f, "", 0, 0, nullptr, nullptr },
        { 291, "crush", "CRUSH", R, 0, 1, 0, "", 0, 0, nullptr, nullptr },
        { 292, "strikeOn", "STRIKE", B, 0, 1, 0, "", 0, 0, nullptr, nullptr },
        { 293, "pulseDepth", "CHOP", R, 0, 1, 0.7f, "", 0, 0, nullptr, nullptr },
        { 294, "pulseLength", "LENGTH", R, 0.05f, 1, 0.5f, "", 0, 0, nullptr, nullptr },
        { 295, "kick", "KICK", R, -1, 1, 0, "%", 0, 0, nullptr, nullptr },
        { 296, "strikeShape", "STRIKE SHAPE", C, 0, 2, 0, "", 0, 3, "SQUARE", "SWELL" },
        { 297, "mix", "MIX", R, 0, 1, 1, "", 0, 0, nullptr, nullptr },
        { 298, "dryOn", "DRY", B, 0, 1, 1, "", 0, 0, nullptr, nullptr },
        { 299, "coarse", "COARSE", R, 0, 1, 0.8f, "", 0, 0, nullptr, nullptr },
        { 300, "fine", "FINE", R, 0, 1, 0.8f, "", 0, 0, nullptr, nullptr },
        { 301, "keep", "KEEP", R, 20, 500, 120, "Hz", 120, 0, nullptr, nullptr },
        { 302, "press", "PRESS", R, 0, 1, 0.25f, "", 0, 0, nullptr, nullptr },
        { 303, "lowCut", "LOW CUT", R, 20, 1000, 20, "Hz", 150, 0, nullptr, nullptr },
        { 304, "highCut", "HIGH CUT", R, 1000, 20000, 20000, "Hz", 6000, 0, nullptr, nullptr },
        { 305, "width", "WIDTH", R, 0, 2, 1, "", 0, 0, nullptr, nullptr },
        { 306, "match", "MATCH", B, 0, 1, 1, "", 0, 0, nullptr, nullptr },
        { 307, "output", "OUT", R, -24, 12, 0, "dB", 0, 0, nullptr, nullptr },
        { 308, "vaivenOn", "VAIV\xc3\x89N", B, 0, 1, 0, "", 0, 0, nullptr, nullptr },
        { 309, "vaivenPos", "VAIV\xc3\x89N POSITION", R, 0, 1, 0, "", 0, 0, nullptr, nullptr },
        { 310, "vaivenRoute", "ROUTE", C, 0, 6, 0, "", 0, 7, "2 SHORES", "8 SHORES" },
        { 311, "vaivenTide", "TIDE", B, 0, 1, 0, "", 0, 0, nullptr, nullptr },
        { 312, "vaivenTideRate", "TIDE RATE", C, 0, 8, 4, "", 0, 9, "1/4", "64 BARS" },
        { 313, "vaivenTideShape", "TIDE SHAPE", C, 0, 3, 0, "", 0, 4, "SINE", "HOLD" },
        { 314, "vaivenCrossing", "CROSSING", C, 0, 8, 4, "", 0, 9, "CUT", "16 BARS" },
        { 315, "tempo", "TEMPO", R, 40, 240, 110, "BPM", 110, 0, nullptr, nullptr },
        { 316, "vaivenPad", "PAD", B, 0, 1, 0, "", 0, 0, nullptr, nullptr },
        { 317, "vaivenPadX", "PAD X", R, 0, 1, 0, "", 0, 0, nullptr, nullptr },
        { 318, "vaivenPadY", "PAD Y", R, 0, 1, 0, "", 0, 0, nullptr, nullptr },
        { 319, "mixLock", "MIX LOCK", B, 0, 1, 0, "", 0, 0, nullptr, nullptr },
        { 335, "engine", "ENGINE", C, 0, 1, 0, "", 0, 2, "KNIFE", "GLASS" },
    };

    // Compares one row field by field. The checks are non-fatal, so a single run reports every
    // field that differs, and the trace adds the parameter index to each failure message.
    void expectRow (const Row& r)
    {
        SCOPED_TRACE (r.index);
        const auto& s = getParamSpec (r.index);
        EXPECT_EQ (s.id, juce::String (r.id));
        // Two names hold the UTF-8 bytes C3 89 for an accented capital E. A juce::String built
        // straight from a char pointer expects ASCII, so the bytes have to be wrapped as UTF-8 to
        // compare correctly.
        EXPECT_EQ (s.name, juce::String (juce::CharPointer_UTF8 (r.name)));
        EXPECT_EQ (s.kind, r.kind);
        EXPECT_FLOAT_EQ (s.min, r.min);
        EXPECT_FLOAT_EQ (s.max, r.max);
        EXPECT_FLOAT_EQ (s.def, r.def);
        EXPECT_EQ (s.suffix, juce::String (r.suffix));
        EXPECT_FLOAT_EQ (s.skewCentre, r.skewCentre);
        EXPECT_EQ (s.choices.size(), r.numChoices);
        // Skips the null texts of rows without choices. If the size check above has failed,
        // indexing is still harmless, because a juce::StringArray returns an empty string for an
        // index out of range.
        if (r.numChoices > 0)
        {
            EXPECT_EQ (s.choices[0], r.firstChoice);
            EXPECT_EQ (s.choices[r.numChoices - 1], r.lastChoice);
        }
    }
} // namespace

// The lane and LFO rows are absent from kRows and are covered by their own pattern tests below.
TEST (ParameterTable, FixedRowsMatch)
{
    for (const auto& r : kRows)
        expectRow (r);
}

// expectRow sees just the count and the two end texts, so this test fixes the order in between.
// The order matters because a choice parameter's value is a position in its list: the default 4 of
// "rate" means 1/16, and inserting a text before it would change that meaning.
TEST (ParameterTable, ChoiceTextsInFull)
{
    EXPECT_EQ (getParamSpec (0).choices.joinIntoString (","),
               "1/64,1/32T,1/32,1/16T,1/16,1/16D,1/8T,1/8,1/8D,1/4T,1/4,1/2,1 BAR");
    EXPECT_EQ (getParamSpec (1).choices.joinIntoString (","), "FORWARD,BACKWARD,PENDULUM,RANDOM,DRUNK");
    EXPECT_EQ (getParamSpec (8).choices.joinIntoString (","), "SOFT,HARD,WHISTLE");
    EXPECT_EQ (getParamSpec (276).choices.joinIntoString (","), "SERIES,PARALLEL,STEREO");
    EXPECT_EQ (getParamSpec (280).choices.joinIntoString (","), "HUMAN,METAL,ALIEN,GIANT");
    EXPECT_EQ (getParamSpec (287).choices.joinIntoString (","), "NEVER,1 BAR,2 BARS,4 BARS,8 BARS");
    EXPECT_EQ (getParamSpec (296).choices.joinIntoString (","), "SQUARE,RAMP,SWELL");
    EXPECT_EQ (getParamSpec (310).choices.joinIntoString (","),
               "2 SHORES,3 SHORES,4 SHORES,5 SHORES,6 SHORES,7 SHORES,8 SHORES");
    EXPECT_EQ (getParamSpec (312).choices.joinIntoString (","),
               "1/4,1/2,1 BAR,2 BARS,4 BARS,8 BARS,16 BARS,32 BARS,64 BARS");
    EXPECT_EQ (getParamSpec (313).choices.joinIntoString (","), "SINE,RAMP,STEP,HOLD");
    EXPECT_EQ (getParamSpec (314).choices.joinIntoString (","),
               "CUT,1/16,1/4,1/2,1 BAR,2 BARS,4 BARS,8 BARS,16 BARS");
    EXPECT_EQ (getParamSpec (335).choices.joinIntoString (","), "KNIFE,GLASS");
}

// Four lanes of 64 steps lie back to back, starting at 14, 78, 142 and 206. The edge and bite
// defaults are 16-step patterns played four times over the lane, while shape and strikes have one
// default for all steps.
TEST (ParameterTable, LanesRepeatTheirDefaultsEverySixteenSteps)
{
    const float edge[16] { 0.35f, 0.65f, 0.45f, 0.8f, 0.3f, 0.7f, 0.5f, 0.95f,
                           0.25f, 0.6f, 0.4f, 0.75f, 0.45f, 0.85f, 0.55f, 0.65f };
    const float bite[16] { 1, 0.6f, 0.8f, 0.6f, 1, 0.6f, 0.8f, 0.7f, 1, 0.6f, 0.8f, 0.6f, 1, 0.6f, 0.9f, 0.7f };

    for (int s = 0; s < kLaneSteps; ++s)
    {
        SCOPED_TRACE (s);
        // Ids and names count from 1 while the offset counts from 0, so index 14 is "edge1" and
        // index 77 is "edge64".
        const auto n = juce::String (s + 1);

        const auto& e = getParamSpec (14 + s);
        EXPECT_EQ (e.id, "edge" + n);
        EXPECT_EQ (e.name, "EDGE " + n);
        EXPECT_EQ (e.kind, ParamKind::real);
        EXPECT_FLOAT_EQ (e.def, edge[s % 16]);

        const auto& b = getParamSpec (78 + s);
        EXPECT_EQ (b.id, "bite" + n);
        EXPECT_EQ (b.name, "BITE " + n);
        EXPECT_FLOAT_EQ (b.def, bite[s % 16]);

        const auto& sh = getParamSpec (142 + s);
        EXPECT_EQ (sh.id, "shape" + n);
        EXPECT_EQ (sh.name, "SHAPE " + n);
        EXPECT_EQ (sh.kind, ParamKind::choice);
        EXPECT_EQ (sh.choices.joinIntoString (","), "HONE,POINT,BLADE,STROP,NICK,A,E,I,O,U");
        // Position 2 in the list above, which is BLADE.
        EXPECT_FLOAT_EQ (sh.def, 2.0f);

        const auto& st = getParamSpec (206 + s);
        EXPECT_EQ (st.id, "strikes" + n);
        EXPECT_EQ (st.name, "STRIKES " + n);
        EXPECT_EQ (st.kind, ParamKind::integer);
        EXPECT_FLOAT_EQ (st.min, 1.0f);
        EXPECT_FLOAT_EQ (st.max, 4.0f);
        EXPECT_FLOAT_EQ (st.def, 1.0f);

        // The four lanes share these two rules: no unit text and no skew.
        for (const auto* info : { &e, &b, &sh, &st })
        {
            EXPECT_TRUE (info->suffix.isEmpty());
            EXPECT_EQ (info->skewCentre, 0.0f);
        }
    }

    // Spot checks with literal indices, independent of the loop's arithmetic. Index 29 is 14 + 15,
    // the last step of the first pattern, and 30 starts the pattern again at 0.35. Index 141 is 78
    // + 63, and 63 % 16 = 15 picks the last bite default, 0.7.
    EXPECT_EQ (getParamSpec (29).id, "edge16");
    EXPECT_FLOAT_EQ (getParamSpec (30).def, 0.35f);
    EXPECT_EQ (getParamSpec (141).id, "bite64");
    EXPECT_FLOAT_EQ (getParamSpec (141).def, 0.7f);
    EXPECT_EQ (getParamSpec (269).id, "strikes64");
}

// Each LFO takes five consecutive rows in the order on, wave, rate, target, depth. Just the wave,
// rate and target defaults differ between the three.
TEST (ParameterTable, LfoRowsFollowOnePattern)
{
    // Positions in the choice lists checked below. For the first LFO they give SINE at 2 BARS, for
    // the second TRIANGLE at 4 BARS, and for the third RANDOM at 1/8.
    const int waveDef[3] { 0, 1, 5 }, rateDef[3] { 8, 9, 3 }, targetDef[3] { 0, 5, 1 };
    const auto targets = getLfoTargetNames();

    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE (k);
        // Gives 320, 325 and 330, so the last LFO row is 330 + 4 = 334, directly before "engine"
        // at 335.
        const int base = 320 + 5 * k;
        const auto n = juce::String (k + 1);

        EXPECT_EQ (getParamSpec (base).id, "lfo" + n + "On");
        EXPECT_EQ (getParamSpec (base).name, "LFO " + n);
        EXPECT_EQ (getParamSpec (base).kind, ParamKind::boolean);
        EXPECT_EQ (getParamSpec (base).def, 0.0f);

        EXPECT_EQ (getParamSpec (base + 1).id, "lfo" + n + "Wave");
        EXPECT_EQ (getParamSpec (base + 1).name, "LFO " + n + " WAVE");
        EXPECT_EQ (getParamSpec (base + 1).choices.joinIntoString (","), "SINE,TRIANGLE,SQUARE,SAW,RAMP,RANDOM,DRIFT");
        EXPECT_EQ (getParamSpec (base + 1).def, (float) waveDef[k]);

        EXPECT_EQ (getParamSpec (base + 2).id, "lfo" + n + "Rate");
        EXPECT_EQ (getParamSpec (base + 2).name, "LFO " + n + " RATE");
        EXPECT_EQ (getParamSpec (base + 2).choices.joinIntoString (","),
                   "1/32,1/16,1/8T,1/8,1/4T,1/4,1/2,1 BAR,2 BARS,4 BARS,8 BARS,16 BARS");
        EXPECT_EQ (getParamSpec (base + 2).def, (float) rateDef[k]);

        EXPECT_EQ (getParamSpec (base + 3).id, "lfo" + n + "Target");
        EXPECT_EQ (getParamSpec (base + 3).name, "LFO " + n + " TARGET");
        // Compared with the list from getLfoTargetNames instead of a literal, so the parameter's
        // choices cannot drift away from the names that function hands out.
        EXPECT_EQ (getParamSpec (base + 3).choices, targets);
        // A highest position of 23 means 24 targets. Adding or removing a target has to change
        // this number too.
        EXPECT_EQ (getParamSpec (base + 3).max, 23.0f);
        EXPECT_EQ (getParamSpec (base + 3).def, (float) targetDef[k]);

        EXPECT_EQ (getParamSpec (base + 4).id, "lfo" + n + "Depth");
        EXPECT_EQ (getParamSpec (base + 4).name, "LFO " + n + " DEPTH");
        EXPECT_EQ (getParamSpec (base + 4).kind, ParamKind::real);
        EXPECT_EQ (getParamSpec (base + 4).min, -1.0f);
        EXPECT_EQ (getParamSpec (base + 4).max, 1.0f);
        EXPECT_FLOAT_EQ (getParamSpec (base + 4).def, 0.3f);
        EXPECT_EQ (getParamSpec (base + 4).suffix, "%");
    }
}

// Rules that hold for the whole table, whatever a row contains. They also catch a new row whose
// fields contradict each other.
TEST (ParameterTable, IdsAndNamesAreUniqueAndKindsConsistent)
{
    std::set<juce::String> ids, names;

    for (int i = 0; i < kNumParams; ++i)
    {
        SCOPED_TRACE (i);
        const auto& s = getParamSpec (i);
        // insert reports false in its second member when the value is already in the set, so a
        // duplicate fails at the later of the two rows and prints the text.
        EXPECT_TRUE (ids.insert (s.id).second) << s.id;
        EXPECT_TRUE (names.insert (s.name).second) << s.name;
        EXPECT_EQ (s.name, s.name.toUpperCase());
        EXPECT_LE (s.min, s.def);
        EXPECT_LE (s.def, s.max);

        if (s.kind == ParamKind::choice)
        {
            EXPECT_EQ (s.min, 0.0f);
            // The range has to follow the list length: the 13 texts of "rate" need a maximum of
            // 12. A larger maximum would allow positions that have no text.
            EXPECT_EQ (s.max, (float) (s.choices.size() - 1));
        }
        else
        {
            EXPECT_TRUE (s.choices.isEmpty());
        }

        if (s.kind == ParamKind::boolean)
        {
            EXPECT_EQ (s.min, 0.0f);
            EXPECT_EQ (s.max, 1.0f);
        }

        // Discrete rows hold whole numbers, so a fractional default could never be reproduced, and
        // they are kept linear.
        if (s.isDiscrete())
        {
            EXPECT_EQ (s.def, std::round (s.def));
            EXPECT_EQ (s.skewCentre, 0.0f);
        }
    }
}

// getParamSpec accepts any int: indices below 0 give the first row and those above 335 give the
// last, so callers get a valid reference even for a bad index.
TEST (ParameterTable, IndexClampsAndLaneHelpers)
{
    EXPECT_EQ (getParamSpec (-1).id, "rate");
    EXPECT_EQ (getParamSpec (336).id, "engine");
    EXPECT_EQ (getParamSpec (std::numeric_limits<int>::min()).id, "rate");

    // laneLength returns the index of the parameter that holds a lane's length, not the length
    // itself. The last check in this test shows it by looking the result up in the table.
    EXPECT_EQ (laneLength (Lane::edge), 10);
    EXPECT_EQ (laneLength (Lane::strikes), 13);
    EXPECT_EQ (laneStep (Lane::shape, 0), 142);
    // laneStep counts steps from 0, so 63 is the final step: 206 + 63 = 269.
    EXPECT_EQ (laneStep (Lane::strikes, 63), 269);
    EXPECT_EQ (getParamSpec (laneLength (Lane::bite)).id, "biteLength");
}

// Both label functions clamp their argument to the ten shapes, 0 to 9: 12 and 99 give the last
// label, and -3 gives the first. The two sets differ at position 4, NK against PK, and both use
// plain vowel letters at the end of the list.
TEST (ParameterTable, ShapeLabels)
{
    EXPECT_STREQ (getShapeShort (12), "U");
    EXPECT_STREQ (getShapeShort (-3), "HO");
    EXPECT_STREQ (getShapeShort (1), "PT");
    EXPECT_STREQ (getShapeShort (4), "NK");
    EXPECT_STREQ (getGlassShapeShort (3), "NO");
    EXPECT_STREQ (getGlassShapeShort (4), "PK");
    EXPECT_STREQ (getGlassShapeShort (5), "A");
    EXPECT_STREQ (getGlassShapeShort (99), "U");
}

// Unlike getParamSpec, partOf does not clamp: -1, 336 and 100000 give an empty word, not that of
// the nearest row. An empty word is also the valid answer for some real rows, such as 308 and 335.
TEST (ParameterTable, ModuleWords)
{
    // Mostly the first and last index of each block, so a boundary that moves by one is caught.
    // For example, 269 is still STEPS while 270 is already FOLLOW.
    const std::pair<int, const char*> cases[] = {
        { 0, "WHEEL" },  { 9, "WHEEL" },   { 10, "STEPS" },  { 269, "STEPS" }, { 270, "FOLLOW" },
        { 273, "FOLLOW" }, { 274, "FINE" }, { 278, "FINE" }, { 279, "VOICE" }, { 282, "VOICE" },
        { 283, "PEDAL" }, { 287, "PEDAL" }, { 288, "SPARKS" }, { 291, "SPARKS" }, { 292, "STRIKE" },
        { 296, "STRIKE" }, { 297, "MIXER" }, { 307, "MIXER" }, { 308, "" }, { 315, "" }, { 319, "" },
        { 320, "LFO" }, { 334, "LFO" }, { 335, "" }, { -1, "" }, { 336, "" }, { 100000, "" },
    };

    for (const auto& [index, word] : cases)
        EXPECT_EQ (partOf (index), juce::String (word)) << index;
}

// The skew is the exponent that places the centre at normalised 0.5: ln 0.5 / ln ((centre - min) /
// (max - min)). For edge the fraction is (1200 - 60) / (12000 - 60) = 0.0955, which gives 0.2951.
TEST (ParameterTable, SkewPutsTheCentreAtHalf)
{
    // The output row belongs here although its centre is 0, since 0 lies off the middle of -24 to
    // 12: 24 / 36 = 0.667 gives 1.7095. A skew above 1 means the centre sits in the upper half of
    // the range.
    const std::pair<int, float> skews[] = {
        { param::edge, 0.295099f },    { param::followAttack, 0.264392f }, { param::followRelease, 0.295099f },
        { param::keep, 0.441885f },    { param::lowCut, 0.343139f },       { param::highCut, 0.519211f },
        { param::tempo, 0.660252f },   { param::output, 1.70951f },
    };

    for (const auto& [index, skew] : skews)
    {
        const auto& s = getParamSpec (index);
        EXPECT_NEAR (getSkew (s), skew, 2e-6f) << s.id;
    }

    // Counts the rows that are not linear, so a skew that slips into a row outside the list above
    // is noticed as well.
    int skewed = 0;
    for (int i = 0; i < kNumParams; ++i)
        if (getSkew (getParamSpec (i)) != 1.0f)
            ++skewed;
    EXPECT_EQ (skewed, 8);

    EXPECT_NEAR (fromNormalised (getParamSpec (param::edge), 0.5f), 1200.0f, 0.01f);
    EXPECT_NEAR (fromNormalised (getParamSpec (param::followAttack), 0.5f), 15.0f, 1e-4f);
    EXPECT_NEAR (fromNormalised (getParamSpec (param::tempo), 0.5f), 110.0f, 1e-3f);
    EXPECT_NEAR (fromNormalised (getParamSpec (param::output), 0.5f), 0.0f, 1e-4f);

    // A centre of 0 in the symmetric range -1 to 1 is already the middle, so the skew comes out as
    // exactly 1 and the mapping is linear: 0.75 gives -1 + 0.75 * 2 = 0.5.
    const auto& amount = getParamSpec (param::followAmount);
    EXPECT_EQ (getSkew (amount), 1.0f);
    EXPECT_FLOAT_EQ (fromNormalised (amount, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ (fromNormalised (amount, 0.75f), 0.5f);
}

// Going from normalised to plain and back must return the same position, and neither direction may
// leave its range.
TEST (ParameterTable, NormalisedRoundTrips)
{
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& s = getParamSpec (i);
        for (float q : { 0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f })
        {
            const float plain = fromNormalised (s, q);
            // No tolerance here: rounding in the skew's power function must not push a value even
            // slightly past an end.
            EXPECT_GE (plain, s.min);
            EXPECT_LE (plain, s.max);
            // Discrete rows are left out because their whole values cannot hold every position:
            // 0.1 of the "rate" range is 1.2, which is no choice.
            if (! s.isDiscrete())
            {
                EXPECT_NEAR (toNormalised (s, plain), q, 1e-5f) << s.id << " at " << q;
            }
        }

        EXPECT_EQ (toNormalised (s, s.min - 1000.0f), 0.0f);
        EXPECT_EQ (toNormalised (s, s.max + 1000.0f), 1.0f);
        // NaN fails every ordered comparison, so an ordinary clamp would let it through. Both
        // directions have to turn it into the bottom of the range.
        EXPECT_EQ (toNormalised (s, std::numeric_limits<float>::quiet_NaN()), 0.0f);
        EXPECT_EQ (fromNormalised (s, std::numeric_limits<float>::quiet_NaN()), s.min);
    }
}

// The values are in plain units and indexed by parameter. Note that param::edge is the single knob
// at index 4, while index 14 is the first step of the edge lane.
TEST (ParameterTable, DefaultValues)
{
    const auto v = getDefaultValues();
    EXPECT_EQ (v[param::engine], 0.0f);
    EXPECT_EQ (v[param::voiceOn], 1.0f);
    EXPECT_EQ (v[param::dryOn], 1.0f);
    EXPECT_EQ (v[param::match], 1.0f);
    EXPECT_EQ (v[param::tempo], 110.0f);
    EXPECT_EQ (v[param::edge], 1800.0f);
    EXPECT_EQ (v[param::highCut], 20000.0f);
    EXPECT_FLOAT_EQ (v[14], 0.35f);
}

// An amount of 0 does not mean standing still: the value may still move by up to 0.12 of the
// range. The fixed seed makes a failure repeatable.
TEST (Nudge, StaysWithinReachAndRange)
{
    juce::Random random (1234);

    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& s = getParamSpec (i);
        for (int trial = 0; trial < 40; ++trial)
        {
            const float start = s.def;
            const float moved = nudge (start, i, 0.0f, random);
            ASSERT_GE (moved, s.min) << s.id;
            ASSERT_LE (moved, s.max) << s.id;

            if (s.isDiscrete())
            {
                ASSERT_EQ (moved, std::round (moved)) << s.id;
                // Rounding can add up to half a step of reach to a discrete row.
                ASSERT_LE (std::abs (moved - start), 0.12f * (s.max - s.min) + 0.5f) << s.id;
            }
            else
            {
                // Continuous rows are measured in normalised units, because on a skewed row the
                // same knob travel covers a different plain distance depending on where it starts.
                // The small extra allows for float rounding in the conversion.
                ASSERT_LE (std::abs (toNormalised (s, moved) - toNormalised (s, start)), 0.12f + 1e-5f) << s.id;
            }
        }
    }
}

// At full amount a start in the middle can reach both ends. Hitting 0 and 1 exactly within 400
// draws relies on moves that overshoot and are clamped to the end, as a draw landing there by
// chance would be rare.
TEST (Nudge, FullAmountReachesBothEnds)
{
    juce::Random random (99);
    bool sawMin = false, sawMax = false;
    for (int trial = 0; trial < 400; ++trial)
    {
        const float v = nudge (0.5f, param::mix, 1.0f, random);
        // The comparison binds tighter than |=, so the flag stays set once an end has been seen.
        sawMin |= v == 0.0f;
        sawMax |= v == 1.0f;
    }
    EXPECT_TRUE (sawMin);
    EXPECT_TRUE (sawMax);
}

// Repeats the whole-number rule at the largest reach, where the result is most likely to need
// clamping: "rate" must stay within its 13 choices and a switch must be exactly 0 or 1.
TEST (Nudge, DiscreteRowsGiveWholeValuesInRange)
{
    juce::Random random (7);
    for (int trial = 0; trial < 500; ++trial)
    {
        const float rate = nudge (4.0f, param::rate, 1.0f, random);
        ASSERT_EQ (rate, std::round (rate));
        ASSERT_GE (rate, 0.0f);
        ASSERT_LE (rate, 12.0f);

        const float on = nudge (0.0f, param::fineOn, 1.0f, random);
        ASSERT_TRUE (on == 0.0f || on == 1.0f);
    }
}

TEST (Nudge, OutOfRangeValueStartsFromTheNearestEnd)
{
    // Same draw from two identical generators: below min behaves as min.
    juce::Random a (42), b (42);
    // Each call has its own generator, so the order in which the two arguments are evaluated
    // cannot affect the result, and exact equality is a fair demand.
    EXPECT_EQ (nudge (-50.0f, param::mix, 0.3f, a), nudge (0.0f, param::mix, 0.3f, b));
    // A fresh pair with the same seed repeats the first draw for the upper end, here on a skewed
    // row.
    juce::Random c (42), d (42);
    EXPECT_EQ (nudge (9.0e9f, param::edge, 0.3f, c), nudge (12000.0f, param::edge, 0.3f, d));
}

// A nudge consumes exactly one nextFloat. Sequences from a given seed depend on this, since an
// extra draw would shift every later result.
TEST (Nudge, AdvancesTheGeneratorOnce)
{
    juce::Random a (5), b (5);
    nudge (0.5f, param::bite, 0.5f, a);
    b.nextFloat();
    // Equal next integers show that both generators are at the same point in their sequence.
    EXPECT_EQ (a.nextInt(), b.nextInt());
}

// wholeValue cuts off the fraction instead of rounding, so 4.9 becomes 4, and then keeps the
// result within the row's range. NaN and infinities need handling before the cast, because
// converting them to int is undefined in C++.
TEST (WholeValue, TruncatesClampsAndSurvivesNonFinite)
{
    const auto& rate = getParamSpec (param::rate);
    // A row whose minimum is 1, which shows that NaN falls back to the row's minimum and not
    // simply to 0.
    const auto& strikes = getParamSpec (206);

    const struct { float in; const ParamSpec* info; int expected; } cases[] = {
        { 4.9f, &rate, 4 },
        { -0.7f, &rate, 0 },
        { 100.0f, &rate, 12 },
        { std::numeric_limits<float>::quiet_NaN(), &rate, 0 },
        { std::numeric_limits<float>::infinity(), &rate, 12 },
        { -std::numeric_limits<float>::infinity(), &rate, 0 },
        { std::numeric_limits<float>::quiet_NaN(), &strikes, 1 },
        { 3.99f, &strikes, 3 },
        { 0.0f, &strikes, 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (wholeValue (c.in, *c.info), c.expected) << c.in;

    // A switch is on from 0.5 upwards, with 0.5 included. This differs from wholeValue, which
    // would cut 0.5 down to 0. NaN counts as off.
    EXPECT_FALSE (isOn (std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE (isOn (0.5f));
    EXPECT_FALSE (isOn (0.49f));
}
