/*
 * Checks roll, which moves chosen parts at random, and toggleOriginal, which switches between the
 * sound before and after rolling. The fixture builds a new processor with a fixed seed, so the
 * same draws come up on each run; a test then rolls some part words by an amount from 0 to 1 and
 * compares currentValues with the dock record. That record, dockSnapshots, holds four arrays: the
 * start values at 0, the targets at 1, the resulting values at 2 and each row's switch point at 3.
 * Further tests look at undo steps and labels, the limits on rolled values, and the shores that a
 * VAIVEN roll fills.
 */
#include "ZelvoMordavelProcessor.h"

#include "JuceEnvironment.h"
#include "Lfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace zelvo::mordavel;
using zelvo::mordavel::ui::HistoryNames;
using Shores = ZelvoMordavelProcessor::Shores;

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    const juce::StringArray kAllParts { "WHEEL", "STEPS", "FOLLOW", "FINE", "VOICE", "PEDAL",
                                        "SPARKS", "STRIKE", "MIXER", "LFO", "VAIVEN" };

    // What no roll may change, whatever is ticked.
    const int kProtected[] = { param::mix, param::dryOn, param::match, param::output, param::freno, param::tempo,
                               param::mixLock, param::vaivenCrossing, param::vaivenPad, param::vaivenPadX,
                               param::vaivenPadY, param::engine, param::voiceOn };

    bool isProtected (int index)
    {
        for (int i : kProtected)
            if (i == index)
                return true;
        return false;
    }

    /** The rows a roll of word may change. */
    bool rolledBy (const juce::String& word, int index)
    {
        // Checked first, because a protected row may still carry the part word or lie inside the
        // VAIVEN range below.
        if (isProtected (index))
            return false;
        // VAIVEN is matched by row range and not through partOf.
        if (word == "VAIVEN")
            return index >= param::vaivenOn && index <= param::vaivenTideShape;
        return partOf (index) == word;
    }

    // Grows with the value and keeps a floor for zero: 2000 allows about 0.04, 0 allows 0.00002.
    float tolerance (float value) { return std::abs (value) * 2e-5f + 2e-5f; }

    class Roll : public testing::Test
    {
    protected:
        void SetUp() override { fresh (1); }

        // Replaces the whole processor, so values, history and roll memory start over. The seed is
        // set after construction, so whatever the constructor draws cannot shift the numbers of
        // the next roll.
        void fresh (int seed)
        {
            p = std::make_unique<ZelvoMordavelProcessor>();
            p->random.setSeed (seed);
        }

        void set (int index, float value)
        {
            auto* param = p->params[(size_t) index];
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }

        int steps() const { return p->undoManager.getUndoDescriptions().size(); }
        juce::String lastLabel() const { return HistoryNames::labelOf (p->undoManager.getUndoDescription()); }

        std::unique_ptr<ZelvoMordavelProcessor> p;
    };
} // namespace

TEST_F (Roll, ChangesOnlyTheChosenPartAndLandsOnTheTargetAtFullAmount)
{
    for (const auto& word : kAllParts)
    {
        // Gathered over six seeds, since one draw may land on the values already there, such as a
        // switch drawn to its old position.
        bool anyChange = false;
        for (int seed = 1; seed <= 6; ++seed)
        {
            fresh (seed);
            const auto before = p->currentValues();
            p->roll ({ word }, 1.0f);
            const auto after = p->currentValues();
            ASSERT_TRUE (p->dockSnapshots.has_value());
            // At amount 1 every switch point, which stays below 0.98, has been passed, so switches
            // and continuous rows alike must sit on the target.
            const auto& target = (*p->dockSnapshots)[1];

            for (int i = 0; i < kNumParams; ++i)
            {
                const auto idx = (size_t) i;
                if (rolledBy (word, i))
                {
                    ASSERT_NEAR (after[idx], target[idx], tolerance (target[idx])) << word << " " << getParamSpec (i).id;
                    anyChange = anyChange || after[idx] != before[idx];
                }
                else
                {
                    ASSERT_EQ (after[idx], before[idx]) << word << " " << getParamSpec (i).id;
                    // A row outside the part has its own start value as target, so blending
                    // towards it by any amount leaves it where it is. The comparison is exact for
                    // that reason.
                    ASSERT_EQ (target[idx], before[idx]) << word << " " << getParamSpec (i).id;
                }
            }
        }
        EXPECT_TRUE (anyChange) << word;
    }
}

TEST_F (Roll, NeverTouchesTheProtectedRowsOrThePad)
{
    const struct { int index; float value; } knobs[] = {
        { param::mix, 0.3f }, { param::dryOn, 0.0f }, { param::match, 0.0f }, { param::output, -6.0f },
        { param::freno, 1.0f }, { param::tempo, 90.0f }, { param::mixLock, 1.0f }, { param::vaivenCrossing, 2.0f },
        { param::vaivenPad, 1.0f }, { param::vaivenPadX, 0.3f }, { param::vaivenPadY, 0.6f },
        { param::engine, 1.0f }, { param::voiceOn, 0.0f },
    };

    for (float amount : { 0.0f, 0.5f, 1.0f })
    {
        for (int seed = 1; seed <= 4; ++seed)
        {
            fresh (seed);
            for (const auto& s : knobs)
                set (s.index, s.value);
            auto* padX = p->apvts.getParameter ("padX");
            padX->setValueNotifyingHost (0.9f);

            const auto before = p->currentValues();
            p->roll (kAllParts, amount);
            const auto after = p->currentValues();

            for (int i : kProtected)
                EXPECT_EQ (after[(size_t) i], before[(size_t) i]) << getParamSpec (i).id << " at " << amount;
            EXPECT_EQ (padX->getValue(), 0.9f);
        }
    }
}

TEST_F (Roll, AmountMovesEachValueOnlyPartWay)
{
    // VAIVEN is left out because rolling it makes an undo step even at amount 0, as the step name
    // cases further down show.
    const juce::StringArray sound { "WHEEL", "STEPS", "FOLLOW", "FINE", "VOICE", "PEDAL", "SPARKS", "STRIKE", "MIXER", "LFO" };

    // Nothing at all moves at amount 0: every switch point lies above 0.02.
    const auto start = p->currentValues();
    p->roll (sound, 0.0f);
    EXPECT_EQ (p->currentValues(), start);
    EXPECT_EQ (steps(), 0);

    for (float amount : { 0.3f, 0.5f, 0.9f })
    {
        // The processor is not renewed between amounts: each roll starts from the result of the
        // one before, so the start values are taken from the record and not from start.
        p->roll (sound, amount);
        const auto& record = *p->dockSnapshots;
        const auto now = p->currentValues();
        int between = 0;

        for (int i = 0; i < kNumParams; ++i)
        {
            const auto idx = (size_t) i;
            const float o = record[0][idx];
            const float t = record[1][idx];
            const float thr = record[3][idx];
            const auto& info = getParamSpec (i);
            ASSERT_GE (thr, 0.02f);
            ASSERT_LT (thr, 0.98f);

            if (info.isDiscrete())
            {
                // A switch or choice cannot move part way, so it jumps once the amount exceeds its
                // switch point: with 0.4 it keeps the old value at amount 0.3 and takes the target
                // at 0.5.
                ASSERT_EQ (now[idx], thr < amount ? t : o) << info.id;
                continue;
            }

            ASSERT_GE (now[idx], std::min (o, t) - tolerance (o)) << info.id;
            ASSERT_LE (now[idx], std::max (o, t) + tolerance (t)) << info.id;

            // In the row's skewed space the value lies the amount of the way.
            const float po = toNormalised (info, o);
            const float pt = toNormalised (info, t);
            // Rows whose start and target nearly coincide are skipped, since dividing by a tiny
            // distance would blow up rounding errors. For po 0.2, pt 0.6 and amount 0.5 the value
            // should sit at 0.4, and (0.4 - 0.2) / 0.4 gives the 0.5 back.
            if (std::abs (pt - po) > 0.05f)
            {
                EXPECT_NEAR ((toNormalised (info, now[idx]) - po) / (pt - po), amount, 1e-3f) << info.id;
                ++between;
            }
        }
        // Keeps the ratio check above from passing merely because nearly all rows were skipped.
        EXPECT_GT (between, 20);
        EXPECT_EQ (record[2], now);
    }
}

TEST_F (Roll, StepNamesCarryThePartsAndTheAmountWord)
{
    // The amount word changes with the amount: 0.1 reads SUBTLE, 0.25 already MILD, 0.5 BOLD and
    // 0.8 WILD. SHORES stays in the label although a roll of that word alone changes nothing.
    const struct { const char* words; float amount; const char* label; } cases[] = {
        { "WHEEL STEPS", 0.1f, "RANDOM  WHEEL STEPS  (SUBTLE)" },
        { "STEPS", 0.25f, "RANDOM  STEPS  (MILD)" },
        { "LFO STEPS", 0.5f, "RANDOM  LFO STEPS  (BOLD)" },
        { "STEPS", 0.8f, "RANDOM  STEPS  (WILD)" },
        { "SHORES STEPS", 1.0f, "RANDOM  SHORES STEPS  (WILD)" },
        { "VAIVEN", 0.0f, "RANDOM  VAIVEN  (SUBTLE)" },
    };

    for (const auto& c : cases)
    {
        // The cases share one processor and its history grows, so the count is compared with the
        // one just before the roll.
        const int before = steps();
        p->roll (juce::StringArray::fromTokens (c.words, " ", ""), c.amount);
        EXPECT_EQ (steps(), before + 1) << c.label;
        EXPECT_EQ (lastLabel(), c.label);
    }
}

TEST_F (Roll, ARollIsOneStepThatUndoesExactly)
{
    const auto before = p->currentValues();
    p->roll (kAllParts, 0.7f);
    ASSERT_EQ (steps(), 1);
    ASSERT_TRUE (p->undoManager.undo());
    const auto undone = p->currentValues();
    for (int i = 0; i < kNumParams; ++i)
        ASSERT_NEAR (undone[(size_t) i], before[(size_t) i], tolerance (before[(size_t) i])) << getParamSpec (i).id;
    // The roll included VAIVEN, which fills shores, so the same undo has to empty them again.
    for (const auto& slot : p->shores)
        EXPECT_FALSE (slot.has_value());
}

TEST_F (Roll, RulesKeepEachPartInItsLimits)
{
    const float lengths[] = { 16, 8, 12, 7, 5, 6, 3, 9, 11, 13, 4, 32, 64 };
    const int keep = getLfoTargetNames().indexOf ("KEEP");
    // Pins the index because the 21 set below is a bare number: if the name list shifted, the
    // checks on the targets would otherwise change their meaning unnoticed.
    ASSERT_EQ (keep, 19);

    for (int seed = 1; seed <= 25; ++seed)
    {
        fresh (seed);
        for (int k = 0; k < kNumLfos; ++k)
            set (param::lfoBase (k) + 3, 21.0f); // LOW CUT: may stay, never be chosen
        p->roll (kAllParts, 1.0f);
        const auto v = p->currentValues();

        // At amount 1 the rolled rows sit on their targets, so these bounds test the targets
        // themselves. The small margins absorb float rounding.
        EXPECT_GE (v[param::edge], 200.0f - 0.01f);
        EXPECT_LE (v[param::edge], 6000.0f + 0.01f);
        EXPECT_GE (v[param::bite], 0.25f - 1e-6f);
        EXPECT_LE (v[param::crush], 0.8f + 1e-6f);
        EXPECT_GE (v[param::chance], 0.45f - 1e-6f);
        EXPECT_LE (v[param::jitter], 0.8f + 1e-6f);
        // Doubling turns half steps into whole numbers: 3.5 gives 7 and passes, 3.3 gives 6.6 and
        // fails.
        EXPECT_NEAR (v[param::fineOffset] * 2.0f, std::round (v[param::fineOffset] * 2.0f), 1e-4f);
        EXPECT_GE (v[param::coarse], 0.5f - 1e-6f);
        EXPECT_GE (v[param::highCut], 3000.0f - 0.1f);

        for (int k = 0; k < kNumLfos; ++k)
        {
            const float target = v[(size_t) param::lfoBase (k) + 3];
            EXPECT_TRUE (target == 21.0f || target < (float) keep) << target;
        }

        for (int lane = 0; lane < kNumLanes; ++lane)
        {
            const float length = v[(size_t) laneLength ((Lane) lane)];
            EXPECT_NE (std::find (std::begin (lengths), std::end (lengths), length), std::end (lengths)) << length;
        }

        // Steps 17..64 repeat steps 1..16, varied only within bounds.
        for (int s = 16; s < kLaneSteps; ++s)
        {
            // The matching step within the first sixteen: s = 37 gives 5, since 37 is 2 * 16 + 5.
            const int c = s % 16;
            const auto at = [&v] (Lane l, int step) { return v[(size_t) laneStep (l, step)]; };
            EXPECT_EQ (at (Lane::shape, s), at (Lane::shape, c));
            EXPECT_LE (std::abs (at (Lane::edge, s) - at (Lane::edge, c)), 0.2f + 1e-5f);
            // The shape is an exact copy and the edge may drift by 0.2 either way, while a bite
            // that differs from its copy is never below 0.3.
            EXPECT_TRUE (at (Lane::bite, s) == at (Lane::bite, c) || at (Lane::bite, s) >= 0.3f - 1e-6f);
        }
    }
}

TEST_F (Roll, VaivenFillsShoresFromFactoryPresetsOtherThanInit)
{
    const auto& presets = getFactoryPresets();

    for (int seed = 1; seed <= 8; ++seed)
    {
        fresh (seed);
        // Away from 0, so that the roll's return to 0 can be seen.
        set (param::vaivenPos, 0.8f);
        Shores old;
        // Slot 6 lies beyond the slots a roll fills, which end at 3, so finding it empty
        // afterwards shows that the roll replaces the whole set and does not merely add to it.
        old[6] = ZelvoMordavelProcessor::Shore { "OLD", getDefaultValues() };
        p->putShores (old);
        const auto before = p->currentValues();

        p->roll ({ "VAIVEN" }, 0.5f);
        const auto v = p->currentValues();
        EXPECT_EQ (v[param::vaivenOn], 1.0f);
        EXPECT_EQ (v[param::vaivenPos], 0.0f);

        const int route = (int) v[param::vaivenRoute];
        ASSERT_GE (route, 0);
        ASSERT_LE (route, 2);
        // The rate is bounded only when the roll switched the tide on; otherwise nothing is asked
        // of it.
        if (v[param::vaivenTide] >= 0.5f)
        {
            EXPECT_GE (v[param::vaivenTideRate], 2.0f);
            EXPECT_LE (v[param::vaivenTideRate], 7.0f);
        }

        for (int s = 0; s < zelvo::vaiven::kNumSlots; ++s)
        {
            const auto& slot = p->shores[(size_t) s];
            // The roll fills slots 1 to route + 1: route 0 fills slot 1 alone, route 2 fills slots
            // 1 to 3. Slot 0 stays empty in either case.
            if (s < 1 || s > route + 1)
            {
                EXPECT_FALSE (slot.has_value()) << s;
                continue;
            }
            ASSERT_TRUE (slot.has_value()) << s;
            EXPECT_NE (slot->name, presets[0].name);
            // Name and values must match the same preset, so a slot that paired one preset's name
            // with another's values would fail.
            const auto match = std::find_if (presets.begin() + 1, presets.end(),
                                             [&slot] (const Preset& pr) { return pr.name == slot->name && pr.values == slot->values; });
            EXPECT_NE (match, presets.end()) << slot->name;
        }

        // One undo brings the knobs and the old shores back.
        ASSERT_TRUE (p->undoManager.undo());
        EXPECT_NEAR (p->currentValues()[param::vaivenPos], before[param::vaivenPos], 1e-6f);
        EXPECT_EQ (p->currentValues()[param::vaivenOn], 0.0f);
        ASSERT_TRUE (p->shores[6].has_value());
        EXPECT_EQ (p->shores[6]->name, "OLD");
        EXPECT_FALSE (p->shores[1].has_value());
    }
}

TEST_F (Roll, OriginalTogglesBetweenBeforeAndAfterRolling)
{
    EXPECT_FALSE (p->toggleOriginal()); // no roll yet

    p->loadFactoryPreset (7);
    const auto names = p->heldNames;
    const auto original = p->currentValues();

    p->roll ({ "WHEEL" }, 1.0f);
    p->roll ({ "STEPS", "LFO" }, 1.0f);
    const auto rolled = p->currentValues();
    p->heldNames.presetName = "MINE"; // as the editor's save names it
    // Taken after the rename, since going back to the rolled sound must return the names as they
    // stood when it was left, MINE included.
    const auto rolledNames = p->heldNames;
    ASSERT_TRUE (p->beforeRollValues.has_value());
    EXPECT_EQ (*p->beforeRollValues, original); // the series keeps the first values
    EXPECT_EQ (p->afterRollValues, rolled);

    // An ASSERT inside a lambda leaves only the lambda, so the test carries on after a mismatch.
    const auto expectValues = [this] (const ValueArray& expected)
    {
        const auto now = p->currentValues();
        for (int i = 0; i < kNumParams; ++i)
            ASSERT_NEAR (now[(size_t) i], expected[(size_t) i], tolerance (expected[(size_t) i])) << getParamSpec (i).id;
    };

    // The second round shows that neither side is lost or overwritten by switching to the other.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE (p->toggleOriginal());
        EXPECT_TRUE (p->showingOriginal);
        // The toggle drops the dock record, so code that reads it has to check that it is there.
        EXPECT_FALSE (p->dockSnapshots.has_value());
        EXPECT_EQ (lastLabel(), "ORIGINAL");
        EXPECT_EQ (p->heldNames, names);
        expectValues (original);

        ASSERT_TRUE (p->toggleOriginal());
        EXPECT_FALSE (p->showingOriginal);
        EXPECT_EQ (lastLabel(), "BACK TO RANDOM");
        EXPECT_EQ (p->heldNames, rolledNames);
        expectValues (rolled);
    }

    // Undo of the toggle goes back to the original values.
    ASSERT_TRUE (p->undoManager.undo());
    expectValues (original);

    // A roll while ORIGINAL shows starts a new series from the values then.
    ASSERT_TRUE (p->toggleOriginal());
    set (param::edge, 4321.0f);
    // Differs from original in edge, so the check below can tell a new series from one that kept
    // the old first values.
    const auto tweaked = p->currentValues();
    p->roll ({ "PEDAL" }, 1.0f);
    EXPECT_EQ (*p->beforeRollValues, tweaked);
    EXPECT_FALSE (p->showingOriginal);
}

TEST_F (Roll, AnEmptyRollRemembersButMakesNoStep)
{
    const auto values = p->currentValues();
    p->roll ({}, 0.6f);
    // With no words the roll still stores its start values and a dock record; only the undo step
    // is left out.
    EXPECT_TRUE (p->beforeRollValues.has_value());
    EXPECT_TRUE (p->dockSnapshots.has_value());
    EXPECT_EQ (steps(), 0);
    EXPECT_EQ (p->currentValues(), values);

    p->roll ({ "SHORES", "wheel" }, 1.0f);
    EXPECT_EQ (steps(), 0);
    EXPECT_EQ (p->currentValues(), values);

    // A later change without a step of its own is not filed under a roll's name.
    set (param::edge, 5000.0f);
    // copyState first flushes waiting parameter changes into the value tree, which is where the
    // undo manager records them. Without it the label would be read before the tweak had been
    // filed.
    [[maybe_unused]] auto flushed = p->apvts.copyState();
    EXPECT_FALSE (lastLabel().startsWith ("RANDOM"));
}

TEST_F (Roll, NotANumberAmountMovesNothing)
{
    const auto values = p->currentValues();
    // Comparisons with a NaN are false, so a plain clamp can let it through into every blended
    // value. The roll has to catch it before that.
    p->roll ({ "WHEEL", "MIXER" }, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (p->currentValues(), values);
}
