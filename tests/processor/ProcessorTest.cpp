/*
 * Calls the processor the way a host, the editor's controls and the timers would, and checks the
 * parameters, their texts, the presets, the undo history and the pad. Loading a preset, applying a
 * sound or sequence and toggling FRENO change many values or one as a single undo step, whose
 * stamped name comes from HistoryNames. A parameter set directly reaches the undo manager only
 * when the parameter state is flushed, so several tests call copyState() after such a change.
 * Timer callbacks are called by hand where a test must decide when a tick happens.
 */
#include "ZelvoMordavelProcessor.h"
#include "ProcessorTestSupport.h"

#include "JuceEnvironment.h"
#include "Lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using namespace zelvo::mordavel;
using zelvo::mordavel::ui::HistoryNames;

namespace
{
    // GoogleTest owns and later deletes the environment; initialising the variable registers it
    // before the tests start.
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);

    float plain (ZelvoMordavelProcessor& p, int index)
    {
        auto* param = p.params[(size_t) index];
        return param->convertFrom0to1 (param->getValue());
    }

    /** A host transport: playing or not, at a tempo, from a position. */
    struct TestPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            if (! hasPosition)
                return {};
            PositionInfo info;
            info.setBpm (bpm);
            info.setIsPlaying (playing);
            if (hasPpq)
                info.setPpqPosition (ppq);
            if (numerator > 0)
                info.setTimeSignature (TimeSignature { numerator, 4 });
            return info;
        }

        bool hasPosition = true;
        bool hasPpq = true;
        bool playing = true;
        double bpm = 120.0;
        double ppq = 0.0;
        int numerator = 4;
    };

    class Processor : public testing::Test
    {
    protected:
        ZelvoMordavelProcessor p;

        // Step names carry a time stamp, so tests compare the label with the stamp taken off.
        juce::String lastStepLabel() const
        {
            return HistoryNames::labelOf (p.undoManager.getUndoDescription());
        }
    };
} // namespace

//==============================================================================
TEST_F (Processor, HostFacingAnswers)
{
    EXPECT_EQ (p.getName(), "ZELVO MORDAVEL");
    EXPECT_EQ (p.getTailLengthSeconds(), 2.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
}

TEST_F (Processor, HostSeesThreeHundredFortyParameters)
{
    const auto& all = p.getParameters();
    ASSERT_EQ (all.size(), 340);

    // The parameters with a spec come first, in index order, so one index finds the host's
    // parameter, the spec, the cached pointer in params and the raw value.
    for (int i = 0; i < kNumParams; ++i)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (param, nullptr);
        const auto& info = getParamSpec (i);
        EXPECT_EQ (param->getParameterID(), info.id);
        EXPECT_EQ (param->getName (100), info.name);
        EXPECT_EQ (param, p.params[(size_t) i]);
        EXPECT_FLOAT_EQ (param->getNormalisableRange().start, info.min) << info.id;
        EXPECT_FLOAT_EQ (param->getNormalisableRange().end, info.max) << info.id;
        // Going through 0 to 1 and back costs precision in proportion to the range. EDGE, from 60
        // to 12000, is allowed about 0.012.
        const float tolerance = 1e-6f * (info.max - info.min);
        EXPECT_NEAR (param->convertFrom0to1 (param->getDefaultValue()), info.def, tolerance) << info.id;
        EXPECT_NEAR (p.rawValues[(size_t) i]->load(), info.def, tolerance) << info.id;

        if (info.kind == ParamKind::real)
        {
            EXPECT_NEAR (param->getNormalisableRange().skew, getSkew (info), 1e-6f) << info.id;
            // Two suffixes name a way of formatting rather than a unit: "bite" is shown to the
            // host as dB and "q" as no label.
            const auto label = info.suffix == "bite" ? juce::String ("dB") : info.suffix == "q" ? juce::String() : info.suffix;
            EXPECT_EQ (param->getLabel(), label) << info.id;
        }
        else if (info.kind == ParamKind::choice)
        {
            EXPECT_TRUE (param->isDiscrete()) << info.id;
            EXPECT_EQ (param->getAllValueStrings(), info.choices) << info.id;
        }
        else if (info.kind == ParamKind::boolean)
        {
            EXPECT_TRUE (param->isBoolean()) << info.id;
            EXPECT_EQ (param->getAllValueStrings(), juce::StringArray ({ "Off", "On" })) << info.id;
        }
        else
        {
            EXPECT_FALSE (param->isDiscrete()) << info.id;
            // Both ends count as steps, so a range from 0 to 3 has 4. These parameters still
            // report themselves as not discrete.
            EXPECT_EQ (param->getNumSteps(), (int) (info.max - info.min) + 1) << info.id;
            EXPECT_EQ (param->getLabel(), info.suffix);
        }
    }

    const char* padIds[] { "padX", "padY", "padZ", "padW" };
    const char* padNames[] { "WXYZ X", "WXYZ Y", "WXYZ Z", "WXYZ W" };
    const float padDefaults[] { 0.5f, 0.5f, 0.0f, 0.0f };
    // The four pad axes sit after the spec table, at 336 to 339, so their expected ids, names and
    // defaults are listed here.
    for (int axis = 0; axis < 4; ++axis)
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (all[336 + axis]);
        ASSERT_NE (param, nullptr);
        EXPECT_EQ (param->getParameterID(), padIds[axis]);
        EXPECT_EQ (param->getName (100), padNames[axis]);
        EXPECT_FLOAT_EQ (param->getDefaultValue(), padDefaults[axis]);
    }
}

TEST (ProcessorText, ValueTexts)
{
    // Some rows pin down rounding. 999.7 reads "1000 Hz" because the change to kHz looks at the
    // value before rounding. 0.5 ms and 2.5 ms round to the even neighbour, 0 and 2, and -0.004
    // gives "0%" without a minus sign. BITE shows 18 dB times its value. SHARP shows 0.45 times 9
    // to the power of its value, so 0.55 gives about 0.45 x 3.35, or 1.51.
    const struct { int index; float value; const char* text; } cases[] = {
        { param::edge, 1800.0f, "1.80 kHz" },      { param::edge, 12000.0f, "12.0 kHz" },
        { param::edge, 999.7f, "1000 Hz" },        { param::edge, 1000.0f, "1.00 kHz" },
        { param::keep, 120.0f, "120 Hz" },         { param::highCut, 20000.0f, "20.0 kHz" },
        { param::followAttack, 0.5f, "0 ms" },     { param::followAttack, 2.5f, "2 ms" },
        { param::followRelease, 180.0f, "180 ms" }, { param::bite, 0.0f, "+0.0 dB" },
        { param::bite, 1.0f, "+18.0 dB" },         { param::bite, 0.5f, "+9.0 dB" },
        { param::sharp, 0.0f, "Q 0.45" },          { param::sharp, 1.0f, "Q 4.05" },
        { param::sharp, 0.55f, "Q 1.51" },         { param::output, 0.0f, "0.0 dB" },
        { param::output, 12.0f, "+12.0 dB" },      { param::output, -24.0f, "-24.0 dB" },
        { param::tempo, 110.0f, "110.0 BPM" },     { param::range, 3.0f, "3.00" },
        { param::fineOffset, -3.0f, "-3.00" },     { param::width, 2.0f, "200%" },
        { param::voiceSize, -1.0f, "-100%" },      { param::swing, 0.75f, "75%" },
        { 14, 0.35f, "35%" },                      { param::followAmount, 0.5f, "50%" },
        { param::followAmount, -0.004f, "0%" },    { param::followAttack, 0.4f, "0 ms" },
    };

    ZelvoMordavelProcessor p;
    for (const auto& c : cases)
    {
        EXPECT_EQ (ZelvoMordavelProcessor::valueText (getParamSpec (c.index), c.value), c.text)
            << getParamSpec (c.index).id << " " << c.value;
        // The host sees the same texts through the parameter.
        auto* param = p.params[(size_t) c.index];
        // The conversion to 0 to 1 and back may shift a value slightly, which matters next to a
        // rounding edge. The host's text is therefore compared with that of the converted value,
        // not of c.value.
        const float normalised = param->convertTo0to1 (c.value);
        EXPECT_EQ (param->getText (normalised, 64),
                   ZelvoMordavelProcessor::valueText (getParamSpec (c.index), param->convertFrom0to1 (normalised)));
    }
}

TEST (ProcessorText, TypedTextsReadBack)
{
    // Reading undoes the display formula: "+9.0 dB" is 9 / 18 = 0.5, and "Q 1.35" is 0.45 x 3, the
    // square root of 9, so also 0.5. A text without a number ends at EDGE's minimum of 60.
    const struct { int index; const char* text; float value; } cases[] = {
        { param::edge, "1.80 kHz", 1800.0f }, { param::edge, "440 Hz", 440.0f }, { param::bite, "+9.0 dB", 0.5f },
        { param::sharp, "Q 1.35", 0.5f },     { param::width, "150%", 1.5f },     { param::range, "2.50", 2.5f },
        { param::output, "-6.0 dB", -6.0f },  { param::tempo, "128.0 BPM", 128.0f }, { param::edge, "garbage", 60.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (ZelvoMordavelProcessor::textValue (getParamSpec (c.index), c.text), c.value, 1e-3f) << c.text;
}

//==============================================================================
TEST_F (Processor, ProgramsAreTheFactoryPresets)
{
    EXPECT_EQ (p.getNumPrograms(), 206);
    EXPECT_EQ (p.getProgramName (0), "INIT");
    EXPECT_EQ (p.getProgramName (111), "The Black Glass");
    // One past the last program and -1 both give an empty name.
    EXPECT_EQ (p.getProgramName (206), "");
    EXPECT_EQ (p.getProgramName (-1), "");

    const auto& presets = getFactoryPresets();
    for (int i = 0; i < p.getNumPrograms(); ++i)
        EXPECT_EQ (p.getProgramName (i), presets[(size_t) i].name);

    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Choosing the program that is already loaded changes no value and no name, so it leaves no
    // undo step.
    p.setCurrentProgram (0);
    EXPECT_FALSE (p.undoManager.canUndo());

    p.setCurrentProgram (5);
    EXPECT_EQ (p.getCurrentProgram(), 5);
    EXPECT_EQ (p.heldNames.presetName, presets[5].name);
}

TEST_F (Processor, BusLayouts)
{
    using CS = juce::AudioChannelSet;
    // Input and output have to match and be mono or stereo. Matching alone is not enough, as the
    // disabled and 5.1 rows show.
    const struct { CS in, out; bool ok; } cases[] = {
        { CS::stereo(), CS::stereo(), true },      { CS::mono(), CS::mono(), true },
        { CS::mono(), CS::stereo(), false },       { CS::stereo(), CS::mono(), false },
        { CS::disabled(), CS::disabled(), false }, { CS::create5point1(), CS::create5point1(), false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.ok) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (Processor, PrepareReadsParametersAndSizesScratch)
{
    setPlain (p, param::edge, 3000.0f);
    // A host may pass zeros here. The rate then falls back to 48000 and the scratch buffer keeps a
    // length of one sample.
    p.prepareToPlay (0.0, 0);
    EXPECT_EQ (p.engineA.sampleRate, 48000.0);
    EXPECT_EQ (p.engineB.sampleRate, 48000.0);
    EXPECT_EQ (p.scratch.getNumChannels(), 2);
    EXPECT_EQ (p.scratch.getNumSamples(), 1);
    // Preparing already reads the parameters, so both copies hold the new EDGE before the first
    // block is processed.
    EXPECT_NEAR (p.values[param::edge], 3000.0f, 0.5f);
    EXPECT_NEAR (p.liveValues[param::edge].load(), 3000.0f, 0.5f);

    // A second prepare with the same block size has to reuse the scratch memory; the unchanged
    // pointer shows that it did.
    const auto* memory = p.scratch.getReadPointer (0);
    p.prepareToPlay (44100.0, 0);
    EXPECT_EQ (p.scratch.getReadPointer (0), memory);
    EXPECT_EQ (p.engineA.sampleRate, 44100.0);
}

//==============================================================================
TEST_F (Processor, FactoryPresetLoadIsOneNamedStepThatUndoesExactly)
{
    const auto& presets = getFactoryPresets();
    const auto before = p.currentValues();

    p.loadFactoryPreset (1);
    EXPECT_EQ (lastStepLabel(), "PRESET  " + presets[1].name);
    EXPECT_EQ (p.heldNames.presetName, presets[1].name);
    EXPECT_EQ (p.heldNames.factory, 1);

    const auto loaded = p.currentValues();
    for (int i = 0; i < kNumParams; ++i)
    {
        // A preset load leaves tempo and mix lock as they were, so these two need not match the
        // preset's values.
        if (i != param::tempo && i != param::mixLock)
        {
            EXPECT_NEAR (loaded[(size_t) i], presets[1].values[(size_t) i], 1e-3f) << getParamSpec (i).id;
        }
    }

    // The names belong to the same step as the values: one undo restores both and leaves nothing
    // more to undo.
    ASSERT_TRUE (p.undoManager.undo());
    EXPECT_EQ (p.heldNames.presetName, "INIT");
    EXPECT_EQ (p.heldNames.factory, 0);
    const auto undone = p.currentValues();
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_NEAR (undone[(size_t) i], before[(size_t) i], 1e-3f) << getParamSpec (i).id;
    EXPECT_FALSE (p.undoManager.canUndo());

    ASSERT_TRUE (p.undoManager.redo());
    EXPECT_EQ (p.heldNames.presetName, presets[1].name);
    const auto redone = p.currentValues();
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_NEAR (redone[(size_t) i], loaded[(size_t) i], 1e-3f) << getParamSpec (i).id;
}

TEST_F (Processor, PresetLoadKeepsTempoMixLockAndLockedMixer)
{
    setPlain (p, param::tempo, 140.0f);
    // With the lock on, MIX counts as part of the held mixer and has to stay at 0.3 through both
    // loads below.
    setPlain (p, param::mixLock, 1.0f);
    setPlain (p, param::mix, 0.3f);
    setPlain (p, param::freno, 1.0f);
    setPlain (p, param::vaivenOn, 1.0f);

    // A GLASS preset keeps FRENO and VAIVÉN; only INIT resets them.
    p.loadFactoryPreset (111);
    EXPECT_NEAR (plain (p, param::tempo), 140.0f, 1e-3f);
    EXPECT_EQ (plain (p, param::mixLock), 1.0f);
    EXPECT_NEAR (plain (p, param::mix), 0.3f, 1e-5f);
    EXPECT_EQ (plain (p, param::freno), 1.0f);
    EXPECT_EQ (plain (p, param::vaivenOn), 1.0f);

    // INIT switches FRENO and VAIVÉN off, yet it still respects the mix lock and the tempo.
    p.loadFactoryPreset (0);
    EXPECT_EQ (plain (p, param::freno), 0.0f);
    EXPECT_EQ (plain (p, param::vaivenOn), 0.0f);
    EXPECT_NEAR (plain (p, param::mix), 0.3f, 1e-5f);
    EXPECT_NEAR (plain (p, param::tempo), 140.0f, 1e-3f);
}

TEST_F (Processor, OutOfRangeFactoryIndexDoesNothing)
{
    // The 206 presets end at index 205, so these are the nearest indices outside at either end.
    p.loadFactoryPreset (-1);
    p.loadFactoryPreset (206);
    EXPECT_FALSE (p.undoManager.canUndo());
    EXPECT_EQ (p.heldNames.presetName, "INIT");
}

TEST_F (Processor, OperationThatChangesNothingOpensNoStep)
{
    p.loadFactoryPreset (3);
    const int steps = p.undoManager.getUndoDescriptions().size();

    // The preset's values and names are already in place, so the number of steps must not grow.
    p.loadFactoryPreset (3);
    EXPECT_EQ (p.undoManager.getUndoDescriptions().size(), steps);
    EXPECT_FALSE (p.setValues (p.currentValues(), HistoryNames::name ("NOTHING")));

    // A later change without a step of its own must not be filed under a
    // name that an empty operation left pending.
    setPlain (p, param::edge, 5000.0f);
    // Copying the state flushes waiting parameter values into it, which is when the change gets
    // recorded. Without the flush the last label would not yet show where the change was filed.
    [[maybe_unused]] auto flushed = p.apvts.copyState();
    EXPECT_NE (lastStepLabel(), "NOTHING");
}

TEST_F (Processor, SameValuesWithNewNamesIsAStepOfNamesOnly)
{
    p.loadFactoryPreset (2);
    const auto values = p.currentValues();
    // The values are the current ones and just the sound name differs, which is still enough for a
    // step. Undoing it clears that name and leaves the preset name alone.
    p.applySound (values, "MINE");
    EXPECT_EQ (lastStepLabel(), "SOUND  MINE");
    EXPECT_EQ (p.heldNames.soundName, "MINE");
    p.undoManager.undo();
    EXPECT_EQ (p.heldNames.soundName, "");
    EXPECT_EQ (p.heldNames.presetName, getFactoryPresets()[2].name);
}

TEST_F (Processor, SoundLeavesTheSequenceAndSequenceLeavesTheSound)
{
    const auto& presets = getFactoryPresets();
    p.loadFactoryPreset (5);
    const auto start = p.currentValues();

    const auto& other = presets[40].values;
    p.applySound (other, "OTHER SOUND");
    EXPECT_EQ (lastStepLabel(), "SOUND  OTHER SOUND");
    auto now = p.currentValues();
    for (int i = 0; i < kNumParams; ++i)
    {
        // The indices that make up the sequence: 0 to 3, 10 to 269 and 283 to 287. A sound load
        // must leave these alone, and a sequence load changes nothing else.
        const bool sequence = i <= 3 || (i >= 10 && i <= 269) || (i >= 283 && i <= 287);
        // A sound load also keeps FRENO and 308 to 319, although they lie outside the sequence, so
        // they are expected at their old values.
        const bool kept = i == param::freno || (i >= 308 && i <= 319);
        const float expected = (sequence || kept) ? start[(size_t) i] : other[(size_t) i];
        EXPECT_NEAR (now[(size_t) i], expected, 1e-3f) << getParamSpec (i).id;
    }
    EXPECT_EQ (p.heldNames.soundName, "OTHER SOUND");
    EXPECT_EQ (p.heldNames.presetName, presets[5].name);

    const auto beforeSequence = p.currentValues();
    const auto& seq = presets[60].values;
    // Starts from the result of the sound load, so the expected state mixes the new sequence with
    // the sound just applied.
    p.applySequence (seq, "OTHER SEQ");
    EXPECT_EQ (lastStepLabel(), "SEQUENCE  OTHER SEQ");
    now = p.currentValues();
    for (int i = 0; i < kNumParams; ++i)
    {
        const bool sequence = i <= 3 || (i >= 10 && i <= 269) || (i >= 283 && i <= 287);
        EXPECT_NEAR (now[(size_t) i], sequence ? seq[(size_t) i] : beforeSequence[(size_t) i], 1e-3f)
            << getParamSpec (i).id;
    }
    EXPECT_EQ (p.heldNames.sequenceName, "OTHER SEQ");
    // The two names are separate: loading a sequence does not clear the sound's name, and the undo
    // below takes back the sequence's name only.
    EXPECT_EQ (p.heldNames.soundName, "OTHER SOUND");

    p.undoManager.undo();
    EXPECT_EQ (p.heldNames.sequenceName, "");
    now = p.currentValues();
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_NEAR (now[(size_t) i], beforeSequence[(size_t) i], 1e-3f) << getParamSpec (i).id;
}

TEST_F (Processor, SoundKeepsTheMixerWhileMixLockIsOn)
{
    setPlain (p, param::mixLock, 1.0f);
    setPlain (p, param::output, -6.0f);
    // The sound differs in two locked mixer values and in EDGE. OUTPUT has to stay at -6 and WIDTH
    // at its default of 1, while EDGE moves to 500.
    auto v = p.currentValues();
    v[param::output] = 6.0f;
    v[param::width] = 0.2f;
    v[param::edge] = 500.0f;
    p.applySound (v, "LOCKED");
    EXPECT_NEAR (plain (p, param::output), -6.0f, 1e-4f);
    EXPECT_NEAR (plain (p, param::width), 1.0f, 1e-5f);
    EXPECT_NEAR (plain (p, param::edge), 500.0f, 0.01f);
}

TEST_F (Processor, FrenoTogglesAsNamedSteps)
{
    // No copyState() follows, because the toggle has to record its change before it returns.
    // Otherwise two quick toggles could end up in one step.
    p.toggleFreeze();
    EXPECT_EQ (plain (p, param::freno), 1.0f);
    EXPECT_EQ (lastStepLabel(), "FRENO  ON");

    p.toggleFreeze();
    EXPECT_EQ (plain (p, param::freno), 0.0f);
    EXPECT_EQ (lastStepLabel(), "FRENO  OFF");

    // Each step holds its own change, recorded before the call returned.
    p.undoManager.undo();
    EXPECT_EQ (plain (p, param::freno), 1.0f);
    p.undoManager.undo();
    EXPECT_EQ (plain (p, param::freno), 0.0f);
    EXPECT_FALSE (p.undoManager.canUndo());
}

TEST_F (Processor, AutomationKeepsTheHistoryBounded)
{
    // Opens a named step first, so the automation that follows has a transaction to pile up in.
    p.loadFactoryPreset (1);

    // An hour of four parameters automated at the state's fastest flush rate
    // (every 20 ms), with the processor's timer every 100 ms.
    const int flushesPerMinute = 60 * 50;
    const int watched[] { param::edge, param::bite, param::mix, param::width };
    int unitsAfterTenMinutes = 0;
    int peakUnits = 0;

    // 60 minutes of 3000 flushes make 180000 passes.
    for (int f = 0; f < 60 * flushesPerMinute; ++f)
    {
        // Four sawtooth values, 0.013 apart, so the parameters keep moving from one flush to the
        // next.
        for (int k = 0; k < 4; ++k)
            p.params[(size_t) watched[k]]->setValueNotifyingHost (std::fmod (0.013f * (float) (f + k), 1.0f));
        [[maybe_unused]] auto flushed = p.apvts.copyState();
        // Five flushes of 20 ms make the 100 ms between two timer ticks.
        if (f % 5 == 0)
            p.timerCallback();

        // The timer is what cuts a step that has grown too long. Between two ticks, five flushes
        // of four parameters can add 20 actions, hence the margin above the limit.
        ASSERT_LE (p.undoManager.getNumActionsInCurrentTransaction(), ZelvoMordavelProcessor::kMaxActionsPerStep + 20);
        peakUnits = std::max (peakUnits, p.undoManager.getNumberOfUnitsTakenUpByStoredCommands());
        // By ten minutes the history should be full, so this peak is the yardstick: the other
        // fifty minutes may exceed it by a tenth at most.
        if (f == 10 * flushesPerMinute)
            unitsAfterTenMinutes = peakUnits;
    }

    // The history stops growing once it holds its fifty steps.
    EXPECT_LE (p.undoManager.getUndoDescriptions().size(), 51);
    EXPECT_LE (peakUnits, unitsAfterTenMinutes + unitsAfterTenMinutes / 10);
}

//==============================================================================
TEST_F (Processor, ALongPadDragIsOneStep)
{
    // Three seconds of dragging the pad, as the pad panel does it: one named
    // step, the pad axes' gestures open, the pad engine moving the targets.
    p.undoManager.clearUndoHistory();
    double now = 1000.0;
    // The pad reads its time from this replaceable clock, so the loop can play three seconds of
    // dragging without waiting for them.
    p.pad->clock = [&now] { return now; };
    const auto before = p.currentValues();

    p.undoManager.beginNewTransaction (HistoryNames::name ("PAD  DRAG"));
    // The open gestures tell the processor's timer that a drag is under way, so it must not cut
    // the step even when it passes the action limit.
    p.pad->padGesture = true;
    for (int axis = 0; axis < 2; ++axis)
        p.pad->padParams[(size_t) axis]->beginChangeGesture();

    // 3000 / 16 gives 187 ticks, so t runs from 0 to just below 1.
    for (int tick = 0; tick < 3000 / 16; ++tick)
    {
        now += 16.0;
        const float t = (float) tick / 187.0f;
        p.pad->padParams[0]->setValueNotifyingHost (0.5f + 0.4f * std::sin (6.0f * t));
        p.pad->padParams[1]->setValueNotifyingHost (0.5f + 0.4f * std::cos (5.0f * t));
        // Lets the pad engine carry the new axis positions over to its target parameters; the
        // flush after it records both kinds of change in the open step.
        p.pad->timerCallback();
        [[maybe_unused]] auto flushed = p.apvts.copyState();
        if (tick % 6 == 0)
            p.timerCallback();
    }

    // Shows that the drag really went beyond the limit. With fewer actions, the single step below
    // would prove nothing.
    EXPECT_GT (p.undoManager.getNumActionsInCurrentTransaction(), ZelvoMordavelProcessor::kMaxActionsPerStep);
    // Ends the gestures. The flush and the tick after it give the timer its chance to act, and the
    // drag must still be one step.
    p.pad->endTouch();
    [[maybe_unused]] auto flushed = p.apvts.copyState();
    p.timerCallback();

    const auto steps = p.undoManager.getUndoDescriptions();
    ASSERT_EQ (steps.size(), 1);
    EXPECT_EQ (HistoryNames::labelOf (steps[0]), "PAD  DRAG");

    // Once the drag has ended, automation may be cut again.
    EXPECT_FALSE (p.anyGestureOpen());
    // One undo has to bring back the axes and the targets they moved, since both were recorded in
    // this step.
    p.undoManager.undo();
    const auto after = p.currentValues();
    for (int i = 0; i < kNumParams; ++i)
        EXPECT_FLOAT_EQ (after[(size_t) i], before[(size_t) i]) << getParamSpec (i).id;
}

TEST (HistoryNames, NamesAndLabels)
{
    const auto empty = HistoryNames::name ({});
    // A name is the label, then character 31, then digits. An empty label leaves the separator
    // first, and labelOf puts "CHANGE" in its place.
    EXPECT_EQ (empty[0], (juce::juce_wchar) 31);
    EXPECT_TRUE (empty.substring (1).containsOnly ("0123456789"));
    EXPECT_EQ (HistoryNames::labelOf (empty), "CHANGE");
    EXPECT_EQ (HistoryNames::labelOf ("EDGE"), "EDGE");
    EXPECT_EQ (HistoryNames::labelOf (""), "CHANGE");

    const auto a = HistoryNames::name ("FRENO  ON");
    // The stamp counts milliseconds, so two names made within the same one could be equal.
    juce::Thread::sleep (2);
    const auto b = HistoryNames::name ("FRENO  ON");
    EXPECT_NE (a, b);
    EXPECT_EQ (HistoryNames::labelOf (a), "FRENO  ON");
    EXPECT_EQ (HistoryNames::labelOf (b), "FRENO  ON");

    // The digits after the separator are the time in milliseconds; five seconds of slack cover a
    // slow machine.
    const auto stamp = a.fromFirstOccurrenceOf (juce::String::charToString (31), false, false).getLargeIntValue();
    EXPECT_NEAR ((double) stamp, (double) juce::Time::currentTimeMillis(), 5000.0);

    // labelOf cuts at the first separator, so a label that contains one loses the rest: "A",
    // separator, "B" comes back as "A".
    const juce::String inner = juce::String ("A") + juce::String::charToString (31) + "B";
    EXPECT_EQ (HistoryNames::labelOf (HistoryNames::name (inner)), "A");
}

TEST (UserFolders, UnderTheMusicFolder)
{
    const auto presets = ZelvoMordavelProcessor::getUserPresetFolder();
    EXPECT_EQ (presets.getFileName(), "Presets");
    EXPECT_EQ (presets.getParentDirectory().getFileName(), "ZELVO MORDAVEL");
    EXPECT_EQ (presets.getParentDirectory().getParentDirectory().getFileName(), "Halvenor");
    EXPECT_EQ (ZelvoMordavelProcessor::getUserSoundFolder().getParentDirectory(), presets.getParentDirectory());
    EXPECT_EQ (ZelvoMordavelProcessor::getUserSequenceFolder().getFileName(), "Sequences");

    // Tests run with HOME in a temporary folder.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    EXPECT_TRUE (presets.isAChildOf (home)) << presets.getFullPathName();
    // Asking for the folder just builds its path and does not create it on disk.
    EXPECT_FALSE (presets.exists());
}

TEST_F (Processor, PadAutomationFromAnotherThreadWakesThePadAtTheNextTick)
{
    // The pad's timer rests while nothing moves it. A host (or learned MIDI)
    // moving pad X on its own thread reaches X's target once the processor's
    // message-thread timer has woken the pad, and the pad rests again after
    // the touch has timed out.
    p.stopTimer(); // its ticks are taken by hand here
    // The pad has to be at rest at the start, or a later tick could not be credited to the
    // wake-up.
    ASSERT_FALSE (p.pad->isTimerRunning());
    // Runs the message loop in slices of 10 ms until the condition holds or the time is up. The
    // condition is checked once more at the end, so a success during the last slice still counts.
    const auto pumpUntil = [] (std::function<bool()> done, int ms) {
        for (int waited = 0; waited < ms && ! done(); waited += 10)
            JuceEnvironment::pump (10);
        return done();
    };
    auto* target = p.pad->setup.targets[(size_t) p.pad->axisTarget (0)];
    ASSERT_NE (target, nullptr);
    const float before = target->getValue();
    // Picks a value at least 0.3 away from where the target stands, so that its arrival cannot be
    // mistaken for no movement.
    const float moved = before > 0.5f ? 0.2f : 0.8f;

    std::thread host ([this, moved] { p.pad->padParams[0]->setValueNotifyingHost (moved); });
    // Joining makes sure the change is complete before the checks. The 50 ms of messages that
    // follow would reveal a wake-up posted from the host's thread.
    host.join();
    JuceEnvironment::pump (50);
    EXPECT_FALSE (p.pad->isTimerRunning()) << "no lock or timer from the host's thread";
    EXPECT_FLOAT_EQ (target->getValue(), before);

    // This tick notices the moved axis and starts the pad's timer; the pad then brings the target
    // to its value over the next pumped messages.
    p.timerCallback();
    EXPECT_TRUE (p.pad->isTimerRunning());
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (target->getValue() - moved) < 1e-5f; }, 2000));
    EXPECT_TRUE (p.pad->touching);

    // Nobody ends this touch, so the pad has to time it out by itself and stop its timer. Unlike
    // the drag test, this one leaves the pad's clock alone.
    EXPECT_TRUE (pumpUntil ([&] { return ! p.pad->isTimerRunning(); }, 3000));
    EXPECT_FALSE (p.pad->touching);
}
