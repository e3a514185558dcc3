/*
 * Defines the 336 parameters and converts their values. buildTable fills one row per parameter,
 * and the other functions reach the rows through getParamSpec or are handed one. A row's index is
 * also its place in a ValueArray and its number in the param enum, so the three must agree.
 * toNormalised and fromNormalised are inverses built on getSkew, and nudge goes through both to
 * move a value by a random step. The table does not change once it is built.
 */
#include "Parameters.h"
#include "Lfo.h"

#include <cmath>
#include <vector>

namespace zelvo::mordavel
{
namespace
{
    // Sixteen-step patterns that buildTable repeats four times over the 64 steps: step 17 has the
    // default of step 1.
    constexpr float kEdgeDefaults[16] { 0.35f, 0.65f, 0.45f, 0.8f, 0.3f, 0.7f, 0.5f, 0.95f,
                                        0.25f, 0.6f, 0.4f, 0.75f, 0.45f, 0.85f, 0.55f, 0.65f };
    constexpr float kBiteDefaults[16] { 1.0f, 0.6f, 0.8f, 0.6f, 1.0f, 0.6f, 0.8f, 0.7f,
                                        1.0f, 0.6f, 0.8f, 0.6f, 1.0f, 0.6f, 0.9f, 0.7f };

    // A skewCentre strictly between min and max bends the scale; see getSkew for what the default
    // of 0 does.
    ParamSpec real (const juce::String& id, const juce::String& name, float min, float max, float def,
                    const char* suffix = "", float skewCentre = 0.0f)
    {
        ParamSpec s;
        s.id = id;
        s.name = name;
        s.suffix = suffix;
        s.kind = ParamKind::real;
        s.min = min;
        s.max = max;
        s.def = def;
        s.skewCentre = skewCentre;
        return s;
    }

    ParamSpec integer (const juce::String& id, const juce::String& name, int min, int max, int def)
    {
        ParamSpec s;
        s.id = id;
        s.name = name;
        s.kind = ParamKind::integer;
        s.min = static_cast<float> (min);
        s.max = static_cast<float> (max);
        s.def = static_cast<float> (def);
        return s;
    }

    ParamSpec boolean (const juce::String& id, const juce::String& name, bool def)
    {
        ParamSpec s;
        s.id = id;
        s.name = name;
        s.kind = ParamKind::boolean;
        s.def = def ? 1.0f : 0.0f;
        return s;
    }

    // The value is the position in texts, so reordering or inserting texts changes what a stored
    // value means. At least two texts are needed: with one, max equals min and toNormalised would
    // divide 0 by 0.
    ParamSpec choice (const juce::String& id, const juce::String& name, const juce::StringArray& texts, int def)
    {
        ParamSpec s;
        s.id = id;
        s.name = name;
        s.kind = ParamKind::choice;
        s.choices = texts;
        s.max = static_cast<float> (texts.size() - 1);
        s.def = static_cast<float> (def);
        return s;
    }

    // The vector gets its full size first, so rows can be assigned in any order. A row that is not
    // assigned keeps an empty id. The static_assert in the header checks only the last row number,
    // so a shift in the middle has to be matched by hand in the param enum, kLaneBase, partOf and
    // kLfoTargets.
    std::vector<ParamSpec> buildTable()
    {
        std::vector<ParamSpec> t (kNumParams);

        t[0] = choice ("rate", "RATE", { "1/64", "1/32T", "1/32", "1/16T", "1/16", "1/16D", "1/8T",
                                         "1/8", "1/8D", "1/4T", "1/4", "1/2", "1 BAR" }, 4);
        t[1] = choice ("direction", "DIRECTION", { "FORWARD", "BACKWARD", "PENDULUM", "RANDOM", "DRUNK" }, 0);
        t[2] = real ("swing", "SWING", 0.0f, 0.75f, 0.0f, "%");
        t[3] = real ("glide", "GLIDE", 0.0f, 1.0f, 0.1f, "%");
        t[4] = real ("edge", "EDGE", 60.0f, 12000.0f, 1800.0f, "Hz", 1200.0f);
        t[5] = real ("range", "RANGE", 0.0f, 6.0f, 3.0f, "oct");
        t[6] = real ("bite", "BITE", 0.0f, 1.0f, 0.5f, "bite");
        t[7] = real ("sharp", "SHARP", 0.0f, 1.0f, 0.55f, "q");
        t[8] = choice ("stone", "STONE", { "SOFT", "HARD", "WHISTLE" }, 0);
        t[9] = boolean ("freno", "FRENO", false);
        t[10] = integer ("edgeLength", "EDGE LENGTH", 1, 64, 16);
        t[11] = integer ("biteLength", "BITE LENGTH", 1, 64, 16);
        t[12] = integer ("shapeLength", "SHAPE LENGTH", 1, 64, 16);
        t[13] = integer ("strikesLength", "STRIKES LENGTH", 1, 64, 16);

        const juce::StringArray shapes { "HONE", "POINT", "BLADE", "STROP", "NICK", "A", "E", "I", "O", "U" };

        // Fills rows 14 to 269, four lanes of 64. Rows count from 0 but ids from 1: s = 0 is
        // "edge1" in row 14, s = 63 is "strikes64" in row 269.
        for (int s = 0; s < kLaneSteps; ++s)
        {
            const auto n = juce::String (s + 1);
            t[(size_t) (kLaneBase[0] + s)] = real ("edge" + n, "EDGE " + n, 0.0f, 1.0f, kEdgeDefaults[s % 16]);
            t[(size_t) (kLaneBase[1] + s)] = real ("bite" + n, "BITE " + n, 0.0f, 1.0f, kBiteDefaults[s % 16]);
            t[(size_t) (kLaneBase[2] + s)] = choice ("shape" + n, "SHAPE " + n, shapes, 2);
            t[(size_t) (kLaneBase[3] + s)] = integer ("strikes" + n, "STRIKES " + n, 1, 4, 1);
        }

        t[270] = boolean ("followOn", "FOLLOW", false);
        t[271] = real ("followAmount", "FOLLOW AMOUNT", -1.0f, 1.0f, 0.5f, "%");
        t[272] = real ("followAttack", "ATTACK", 0.5f, 200.0f, 5.0f, "ms", 15.0f);
        t[273] = real ("followRelease", "RELEASE", 10.0f, 2000.0f, 180.0f, "ms", 200.0f);
        t[274] = boolean ("fineOn", "FINE STONE", false);
        t[275] = real ("fineOffset", "FINE OFFSET", -3.0f, 3.0f, 1.0f, "oct");
        t[276] = choice ("fineMode", "FINE MODE", { "SERIES", "PARALLEL", "STEREO" }, 2);
        t[277] = integer ("fineLag", "FINE LAG", 0, 15, 2);
        t[278] = real ("fineSpread", "FINE SPREAD", 0.0f, 1.0f, 0.6f);
        t[279] = boolean ("voiceOn", "VOICE", true);
        t[280] = choice ("voiceKind", "VOICE KIND", { "HUMAN", "METAL", "ALIEN", "GIANT" }, 0);
        t[281] = real ("voiceSize", "MOUTH", -1.0f, 1.0f, 0.0f, "oct");
        t[282] = real ("voiceThroat", "THROAT", 0.0f, 1.0f, 0.5f);
        t[283] = boolean ("pedalOn", "PEDAL", false);
        t[284] = real ("chance", "CHANCE", 0.0f, 1.0f, 1.0f, "%");
        t[285] = real ("jitter", "JITTER", 0.0f, 1.0f, 0.0f);
        t[286] = integer ("shift", "SHIFT", 0, 63, 0);
        t[287] = choice ("restart", "RESTART", { "NEVER", "1 BAR", "2 BARS", "4 BARS", "8 BARS" }, 0);
        t[288] = boolean ("sparksOn", "SPARKS", false);
        t[289] = real ("spin", "SPIN", 0.0f, 1.0f, 0.35f);
        t[290] = real ("sparks", "SPARKS AMOUNT", 0.0f, 1.0f, 0.4f);
        t[291] = real ("crush", "CRUSH", 0.0f, 1.0f, 0.0f);
        t[292] = boolean ("strikeOn", "STRIKE", false);
        t[293] = real ("pulseDepth", "CHOP", 0.0f, 1.0f, 0.7f);
        t[294] = real ("pulseLength", "LENGTH", 0.05f, 1.0f, 0.5f);
        t[295] = real ("kick", "KICK", -1.0f, 1.0f, 0.0f, "%");
        t[296] = choice ("strikeShape", "STRIKE SHAPE", { "SQUARE", "RAMP", "SWELL" }, 0);
        t[297] = real ("mix", "MIX", 0.0f, 1.0f, 1.0f);
        t[298] = boolean ("dryOn", "DRY", true);
        t[299] = real ("coarse", "COARSE", 0.0f, 1.0f, 0.8f);
        t[300] = real ("fine", "FINE", 0.0f, 1.0f, 0.8f);
        t[301] = real ("keep", "KEEP", 20.0f, 500.0f, 120.0f, "Hz", 120.0f);
        t[302] = real ("press", "PRESS", 0.0f, 1.0f, 0.25f);
        t[303] = real ("lowCut", "LOW CUT", 20.0f, 1000.0f, 20.0f, "Hz", 150.0f);
        t[304] = real ("highCut", "HIGH CUT", 1000.0f, 20000.0f, 20000.0f, "Hz", 6000.0f);
        t[305] = real ("width", "WIDTH", 0.0f, 2.0f, 1.0f);
        t[306] = boolean ("match", "MATCH", true);
        t[307] = real ("output", "OUT", -24.0f, 12.0f, 0.0f, "dB");
        // The name holds UTF-8 bytes outside ASCII, so it goes through CharPointer_UTF8. The hex
        // escape ends at the N because that is no hex digit; a letter from A to F there would be
        // taken into it.
        t[308] = boolean ("vaivenOn", juce::String (juce::CharPointer_UTF8 ("VAIV\xc3\x89N")), false);
        t[309] = real ("vaivenPos", juce::String (juce::CharPointer_UTF8 ("VAIV\xc3\x89N POSITION")), 0.0f, 1.0f, 0.0f);
        t[310] = choice ("vaivenRoute", "ROUTE", { "2 SHORES", "3 SHORES", "4 SHORES", "5 SHORES",
                                                   "6 SHORES", "7 SHORES", "8 SHORES" }, 0);
        t[311] = boolean ("vaivenTide", "TIDE", false);
        t[312] = choice ("vaivenTideRate", "TIDE RATE", { "1/4", "1/2", "1 BAR", "2 BARS", "4 BARS", "8 BARS",
                                                          "16 BARS", "32 BARS", "64 BARS" }, 4);
        t[313] = choice ("vaivenTideShape", "TIDE SHAPE", { "SINE", "RAMP", "STEP", "HOLD" }, 0);
        t[314] = choice ("vaivenCrossing", "CROSSING", { "CUT", "1/16", "1/4", "1/2", "1 BAR", "2 BARS",
                                                         "4 BARS", "8 BARS", "16 BARS" }, 4);
        t[315] = real ("tempo", "TEMPO", 40.0f, 240.0f, 110.0f, "BPM", 110.0f);
        t[316] = boolean ("vaivenPad", "PAD", false);
        t[317] = real ("vaivenPadX", "PAD X", 0.0f, 1.0f, 0.0f);
        t[318] = real ("vaivenPadY", "PAD Y", 0.0f, 1.0f, 0.0f);
        t[319] = boolean ("mixLock", "MIX LOCK", false);

        // Same order as LfoWave, since lfoValue casts the choice number to that enum.
        const juce::StringArray waves { "SINE", "TRIANGLE", "SQUARE", "SAW", "RAMP", "RANDOM", "DRIFT" };
        // Same order as the tables in getLfoRateBeats: the first seven are lengths in beats, the
        // last five in bars. Choice 3 is 0.5 beats, choice 8 is two bars.
        const juce::StringArray rates { "1/32", "1/16", "1/8T", "1/8", "1/4T", "1/4", "1/2",
                                        "1 BAR", "2 BARS", "4 BARS", "8 BARS", "16 BARS" };
        const auto targets = getLfoTargetNames();
        // Positions in the lists above: LFO 1 starts as SINE, 2 BARS on EDGE, LFO 2 as TRIANGLE, 4
        // BARS on MOUTH, LFO 3 as RANDOM, 1/8 on BITE.
        constexpr int waveDefaults[3] { 0, 1, 5 };
        constexpr int rateDefaults[3] { 8, 9, 3 };
        constexpr int targetDefaults[3] { 0, 5, 1 };

        for (int k = 0; k < 3; ++k)
        {
            const auto n = juce::String (k + 1);
            // Rows 320, 325 and 330. The five offsets follow the order on, wave, rate, target,
            // depth of the enum.
            const auto base = static_cast<size_t> (param::lfoBase (k));
            t[base + 0] = boolean ("lfo" + n + "On", "LFO " + n, false);
            t[base + 1] = choice ("lfo" + n + "Wave", "LFO " + n + " WAVE", waves, waveDefaults[k]);
            t[base + 2] = choice ("lfo" + n + "Rate", "LFO " + n + " RATE", rates, rateDefaults[k]);
            t[base + 3] = choice ("lfo" + n + "Target", "LFO " + n + " TARGET", targets, targetDefaults[k]);
            t[base + 4] = real ("lfo" + n + "Depth", "LFO " + n + " DEPTH", -1.0f, 1.0f, 0.3f, "%");
        }

        // makeModuleConstants reads this choice as a switch: KNIFE gives a morph target of 0,
        // GLASS gives 1.
        t[335] = choice ("engine", "ENGINE", { "KNIFE", "GLASS" }, 0);
        return t;
    }

    const std::vector<ParamSpec>& table()
    {
        // A local static, so it is ready even for a caller that runs during static initialisation.
        // The first call allocates; later ones only read, and references to rows stay valid.
        static const std::vector<ParamSpec> t = buildTable();
        return t;
    }
} // namespace

const ParamSpec& getParamSpec (int index)
{
    // The clamp comes before the cast, which would turn a negative index into a huge one. Index -5
    // gives RATE and 999 gives ENGINE.
    return table()[static_cast<size_t> (juce::jlimit (0, kNumParams - 1, index))];
}

std::array<std::array<float, 2>, kNumParams> getWholeBounds()
{
    // wholeValueOf keeps one copy of this, so that its reads need no table row.
    std::array<std::array<float, 2>, kNumParams> b {};
    for (int i = 0; i < kNumParams; ++i)
        b[static_cast<size_t> (i)] = { getParamSpec (i).min, getParamSpec (i).max };
    return b;
}

ValueArray getDefaultValues()
{
    ValueArray v {};
    for (int i = 0; i < kNumParams; ++i)
        v[(size_t) i] = getParamSpec (i).def;
    return v;
}

const char* getShapeShort (int shape) noexcept
{
    // Same order as the shapes list in buildTable: position 2 is BLADE there and BL here.
    static const char* const labels[10] { "HO", "PT", "BL", "ST", "NK", "A", "E", "I", "O", "U" };
    return labels[juce::jlimit (0, 9, shape)];
}

const char* getGlassShapeShort (int shape) noexcept
{
    // Labels for the same ten positions; only the first five differ from getShapeShort.
    static const char* const labels[10] { "LP", "BP", "HP", "NO", "PK", "A", "E", "I", "O", "U" };
    return labels[juce::jlimit (0, 9, shape)];
}

juce::String partOf (int index)
{
    // The tests run upwards, each taking the rows left by the one before, so their order matters.
    // Negative indexes must go first or they would count as WHEEL.
    if (index < 0)        return {};
    if (index <= 9)       return "WHEEL";
    if (index <= 269)     return "STEPS";
    if (index <= 273)     return "FOLLOW";
    if (index <= 278)     return "FINE";
    if (index <= 282)     return "VOICE";
    if (index <= 287)     return "PEDAL";
    if (index <= 291)     return "SPARKS";
    if (index <= 296)     return "STRIKE";
    if (index <= 307)     return "MIXER";
    // Rows 308 to 319, row 335 and anything beyond the table have no module word.
    if (index >= 320 && index <= 334)
        return "LFO";
    return {};
}

float getSkew (const ParamSpec& info) noexcept
{
    // Solves x^skew = 0.5 for the centre's linear position x. EDGE has x = 1140 / 11940, about
    // 0.0955, and so a skew of about 0.295. The strict comparisons keep x off 0 and 1, where the
    // logarithm is infinite or zero. A row with skewCentre left at 0 is still skewed if its range
    // spans 0 unevenly: OUT, from -24 to 12 dB, has 0 dB at position 0.5.
    if (info.min < info.skewCentre && info.skewCentre < info.max)
        return -0.6931472f / std::log ((info.skewCentre - info.min) / (info.max - info.min));
    return 1.0f;
}

float toNormalised (const ParamSpec& info, float plain) noexcept
{
    // A NaN has to be caught first, because a clamp does not remove it. The row's max must be
    // above its min for the division below.
    const float v = std::isnan (plain) ? info.min : juce::jlimit (info.min, info.max, plain);
    const float x = juce::jlimit (0.0f, 1.0f, (v - info.min) / (info.max - info.min));
    const float skew = getSkew (info);
    return skew == 1.0f ? x : std::pow (x, skew);
}

float fromNormalised (const ParamSpec& info, float normalised) noexcept
{
    float q = std::isnan (normalised) ? 0.0f : juce::jlimit (0.0f, 1.0f, normalised);
    const float skew = getSkew (info);
    // Raises q to 1 / skew, the inverse of toNormalised; 0 is left alone to keep it out of the
    // logarithm. For EDGE, 0.5 becomes about 0.0955 and so 1200 Hz again.
    if (skew != 1.0f && q > 0.0f)
        q = std::exp (std::log (q) / skew);
    return info.min + (info.max - info.min) * q;
}

float nudge (float value, int index, float amount, juce::Random& random)
{
    const auto& info = getParamSpec (index);
    const float p = toNormalised (info, value);
    // Drawn once whatever the row's kind, so a run over many rows uses the same numbers for the
    // same seed.
    const float r = random.nextFloat();
    // Amount 0.5 gives a reach of 0.56, so r = 0.75 moves the position up by 0.28. At the ends of
    // the range the clamp cuts the move short.
    const float q = juce::jlimit (0.0f, 1.0f, p + (amount * 0.88f + 0.12f) * (2.0f * r - 1.0f));
    const float moved = fromNormalised (info, q);
    // Rounding can undo a small move. At amount 0, STONE (0 to 2) shifts by at most 0.24 and keeps
    // its choice, while RATE (0 to 12) shifts by up to 1.44 and can change by one.
    return info.isDiscrete() ? std::round (moved) : moved;
}

// Truncates, so 3.9 reads as 3; a result of fromNormalised should be rounded first, as nudge does,
// or a rounding error can cost a whole step. wholeValueOf in the header repeats these steps with
// stored bounds, so a change here is needed there as well.
int wholeValue (float value, const ParamSpec& info) noexcept
{
    // Converting a NaN to int is undefined, and the clamp would not stop it.
    if (std::isnan (value))
        return static_cast<int> (info.min);
    return static_cast<int> (std::trunc (juce::jlimit (info.min, info.max, value)));
}

} // namespace zelvo::mordavel
