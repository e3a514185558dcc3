/*
 * Checks applyReset: which parameters go back to their defaults, what the returned word list and
 * the undo label say, and how many undo steps result. The fixture first moves the parameters off
 * their defaults and then clears the history, so a reset has something to change and step counts
 * start at zero. Parts are chosen by words that partOf gives for a parameter row, while the word
 * SHORES clears the stored slots. The tests compare currentValues with the saved moved array or
 * with the defaults, and undo to see that both knobs and shores return.
 */
#include "ZelvoMordavelProcessor.h"

#include "JuceEnvironment.h"

#include <gtest/gtest.h>

using namespace zelvo::mordavel;
using zelvo::mordavel::ui::HistoryNames;
using Shores = ZelvoMordavelProcessor::Shores;

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    class Reset : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // Every parameter away from its default.
            auto v = p.currentValues();
            for (int i = 0; i < kNumParams; ++i)
            {
                const auto& info = getParamSpec (i);
                // A row goes to its top, or to its bottom when the default already is the top, so
                // it ends up off its default either way.
                v[(size_t) i] = info.def == info.max ? info.min : info.max;
            }
            p.setValues (v, HistoryNames::name ("SET UP"));
            // Read back after the write, so later comparisons use the values the processor reports
            // and not the ones asked for.
            moved = p.currentValues();
            p.undoManager.clearUndoHistory();
        }

        void storeOneShore()
        {
            Shores s;
            s[2] = ZelvoMordavelProcessor::Shore { "KEPT", getDefaultValues() };
            p.putShores (s);
        }

        int steps() const { return p.undoManager.getUndoDescriptions().size(); }
        juce::String lastLabel() const { return HistoryNames::labelOf (p.undoManager.getUndoDescription()); }

        ZelvoMordavelProcessor p;
        ValueArray moved {};
    };
} // namespace

TEST_F (Reset, ChosenPartsGoBackToDefaultsAndNothingElseMoves)
{
    const struct { const char* words; } cases[] = {
        { "PEDAL" }, { "MIXER" }, { "STEPS" }, { "WHEEL LFO" }, { "FOLLOW FINE VOICE SPARKS STRIKE" },
    };

    // Each case ends with an undo, so the next one starts from moved again.
    for (const auto& c : cases)
    {
        const auto parts = juce::StringArray::fromTokens (c.words, " ", "");
        const auto applied = p.applyReset (parts);
        EXPECT_EQ (applied, parts);
        EXPECT_EQ (lastLabel(), juce::String ("RESET  ") + c.words);

        const auto now = p.currentValues();
        for (int i = 0; i < kNumParams; ++i)
        {
            // A row with an empty part word never counts as chosen and is expected to stay put.
            const bool reset = parts.contains (partOf (i)) && partOf (i).isNotEmpty();
            const float expected = reset ? getParamSpec (i).def : moved[(size_t) i];
            ASSERT_NEAR (now[(size_t) i], expected, std::abs (expected) * 1e-5f + 1e-5f)
                << c.words << " " << getParamSpec (i).id;
        }

        // One step: a single undo brings every value back.
        ASSERT_TRUE (p.undoManager.undo());
        const auto undone = p.currentValues();
        for (int i = 0; i < kNumParams; ++i)
            ASSERT_NEAR (undone[(size_t) i], moved[(size_t) i], std::abs (moved[(size_t) i]) * 1e-5f + 1e-5f)
                << c.words << " " << getParamSpec (i).id;
    }
}

TEST_F (Reset, MixerLeavesMixLockTempoAndVaivenAlone)
{
    p.applyReset ({ "MIXER", "WHEEL", "STEPS", "FOLLOW", "FINE", "VOICE", "PEDAL", "SPARKS", "STRIKE", "LFO" });
    const auto now = p.currentValues();
    for (int i = param::vaivenOn; i <= param::mixLock; ++i)
        EXPECT_EQ (now[(size_t) i], moved[(size_t) i]) << getParamSpec (i).id;
    EXPECT_EQ (now[param::engine], moved[param::engine]);
}

TEST_F (Reset, PartsAndShoresAreOneStep)
{
    storeOneShore();
    const auto applied = p.applyReset ({ "PEDAL", "SHORES" });
    EXPECT_EQ (applied, juce::StringArray ({ "PEDAL", "SHORES" }));
    EXPECT_EQ (lastLabel(), "RESET  PEDAL SHORES");
    // storeOneShore adds no step of its own, so the single step here is the reset, knobs and
    // shores together.
    EXPECT_EQ (steps(), 1);
    for (const auto& slot : p.shores)
        EXPECT_FALSE (slot.has_value());
    for (int i = param::pedalOn; i <= param::restart; ++i)
        EXPECT_NEAR (p.currentValues()[(size_t) i], getParamSpec (i).def, 1e-6f);

    ASSERT_TRUE (p.undoManager.undo());
    ASSERT_TRUE (p.shores[2].has_value());
    EXPECT_EQ (p.shores[2]->name, "KEPT");
    for (int i = param::pedalOn; i <= param::restart; ++i)
        EXPECT_NEAR (p.currentValues()[(size_t) i], moved[(size_t) i], 1e-5f);
    EXPECT_FALSE (p.undoManager.canUndo());

    // The shores reach the audio thread again.
    EXPECT_TRUE (p.ferry.pendingOn[2]);
}

TEST_F (Reset, ShoresAloneAreANamedStepEvenWhenNoKnobMoves)
{
    // Knobs on their defaults: nothing for the parameters to record.
    p.setValues (getDefaultValues(), HistoryNames::name ("DEFAULTS"));
    storeOneShore();
    // The history already holds the DEFAULTS step, so the reset has to open its own step and not
    // join that one.
    const int before = steps();

    EXPECT_EQ (p.applyReset ({ "SHORES" }), juce::StringArray ({ "SHORES" }));
    EXPECT_EQ (steps(), before + 1);
    EXPECT_EQ (lastLabel(), "RESET  SHORES");
    EXPECT_FALSE (p.shores[2].has_value());

    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_TRUE (p.shores[2].has_value());
    EXPECT_EQ (lastLabel(), "DEFAULTS"); // the earlier step was left as it was
}

TEST_F (Reset, NothingToResetMakesNoStep)
{
    p.dockSnapshots = std::array<ValueArray, 4> {};

    // SHORES with none stored: nothing applied, but the dock's record goes.
    EXPECT_TRUE (p.applyReset ({ "SHORES" }).isEmpty());
    EXPECT_FALSE (p.dockSnapshots.has_value());
    EXPECT_EQ (steps(), 0);

    EXPECT_TRUE (p.applyReset ({}).isEmpty());
    EXPECT_EQ (steps(), 0);

    // Parts already on their defaults and no shores to clear: no step.
    p.applyReset ({ "PEDAL" });
    // The PEDAL reset just above does move knobs, so the count is taken after it.
    const int after = steps();
    // PEDAL is returned although it changes nothing; SHORES is left out because no slot is filled.
    EXPECT_EQ (p.applyReset ({ "PEDAL", "SHORES" }), juce::StringArray ({ "PEDAL" }));
    EXPECT_EQ (steps(), after);
}

TEST_F (Reset, WordsThatAreNoPartStayInTheNameAndResetNothing)
{
    const auto applied = p.applyReset ({ "NOISE", "PEDAL" });
    // NOISE names no row but is returned and labelled like PEDAL, so the result is no proof that a
    // word moved anything.
    EXPECT_EQ (applied, juce::StringArray ({ "NOISE", "PEDAL" }));
    EXPECT_EQ (lastLabel(), "RESET  NOISE PEDAL");
    EXPECT_EQ (p.currentValues()[param::edge], moved[param::edge]);

    // Lower case is no part word.
    p.applyReset ({ "steps" });
    EXPECT_EQ (p.currentValues()[laneStep (Lane::edge, 0)], moved[(size_t) laneStep (Lane::edge, 0)]);
}
