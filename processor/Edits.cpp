/*
 * Turns edits of many values at once into single named undo steps. A loader copies the current
 * values, lays the new ones over the rows it may touch and hands the result to setValues, which
 * writes the differences. It then sets heldNames and calls addHeldStep, which files the change of
 * names in the same step under the name setValues left behind, so setValues has to come first. The
 * edits run under stateLock, which the nested calls take again.
 */
#include "ZelvoMordavelProcessor.h"

using namespace zelvo::mordavel;
using zelvo::mordavel::ui::HistoryNames;

namespace
{
    // The one split between sequence and sound: applySequence takes the rows inside it and
    // applySound considers the rows outside, so no row is taken by both.
    bool inSequenceSet (int i) noexcept
    {
        return (i >= 0 && i <= 3) || (i >= 10 && i <= 269) || (i >= param::pedalOn && i <= param::restart);
    }

    /** Swaps the names held with the sound. Its first perform happens while the
        caller has already set the names, so it changes nothing then. */
    class HeldSwap : public juce::UndoableAction
    {
    public:
        using Held = ZelvoMordavelProcessor::Held;

        HeldSwap (ZelvoMordavelProcessor& p, Held b, Held a)
            : processor (p), before (std::move (b)), after (std::move (a)) {}

        bool perform() override
        {
            const juce::ScopedLock lock (processor.stateLock);
            // The undo manager calls perform again on redo; by then first is false and the names
            // are put back.
            if (! first)
                processor.heldNames = after;
            first = false;
            return true;
        }

        bool undo() override
        {
            const juce::ScopedLock lock (processor.stateLock);
            processor.heldNames = before;
            return true;
        }

    private:
        // The undo history holds this reference, so the processor must outlive the actions in it.
        ZelvoMordavelProcessor& processor;
        Held before, after;
        bool first = true;
    };
} // namespace

ZelvoMordavelProcessor::ValueArray ZelvoMordavelProcessor::currentValues() const
{
    ValueArray v {};
    // getValue is normalised; the result is in each parameter's own units, as the presets and
    // setValues use them.
    for (int i = 0; i < kNumParams; ++i)
        v[(size_t) i] = params[(size_t) i]->convertFrom0to1 (params[(size_t) i]->getValue());
    return v;
}

void ZelvoMordavelProcessor::flushParametersToTree()
{
    // The parameter state writes changed values into its tree (through the
    // undo manager) only on its own timer; a copy makes it write them now, so
    // they land in the step that is open now.
    [[maybe_unused]] auto copy = apvts.copyState();
}

bool ZelvoMordavelProcessor::setValues (const ValueArray& newValues, const juce::String& stepName)
{
    const juce::ScopedLock lock (stateLock);
    // Stored before any comparison, so that openPendingStep has the right name even when no value
    // differs.
    pendingStepName = stepName;
    pendingStepOpened = false;

    const auto current = currentValues();

    for (int i = 0; i < kNumParams; ++i)
    {
        const float target = newValues[(size_t) i];
        // The negated test also skips a target that is NaN, because a comparison with NaN is
        // false. Differences up to 0.000001 count as equal.
        if (! (std::abs (target - current[(size_t) i]) > 1.0e-6f))
            continue;

        if (! pendingStepOpened)
        {
            // Changes the automation timer has not filed yet belong to the step before.
            flushParametersToTree();
            undoManager.beginNewTransaction (stepName);
            pendingStepOpened = true;
        }

        auto* p = params[(size_t) i];
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (target));
        p->endChangeGesture();
    }

    // Files the new values in this step before anything can open the next one.
    if (pendingStepOpened)
        flushParametersToTree();

    return pendingStepOpened;
}

void ZelvoMordavelProcessor::addHeldStep (const Held& before)
{
    const juce::ScopedLock lock (stateLock);
    // Equal names add no action, so loading what is already there leaves no empty step.
    if (before == heldNames)
        return;

    openPendingStep();
    // The undo manager owns the action and performs it at once. heldNames must already hold the
    // new names, as it is what redo restores.
    undoManager.perform (new HeldSwap (*this, before, heldNames));
}

// Takes no lock itself; addHeldStep calls it with stateLock held.
void ZelvoMordavelProcessor::openPendingStep()
{
    // setValues opens its step only when a value changed; an action that
    // belongs to the same operation opens it here instead.
    if (pendingStepOpened)
        return;

    flushParametersToTree();
    undoManager.beginNewTransaction (pendingStepName);
    pendingStepOpened = true;
}

void ZelvoMordavelProcessor::forgetRoll()
{
    const juce::ScopedLock lock (stateLock);
    beforeRollValues.reset();
    showingOriginal = false;
    dockSnapshots.reset();
}

void ZelvoMordavelProcessor::toggleFreeze()
{
    const juce::ScopedLock lock (stateLock);
    auto* p = params[param::freno];
    const bool wasOn = p->convertFrom0to1 (p->getValue()) >= 0.5f;

    flushParametersToTree();
    // The step is named after the state being entered, so wasOn gives OFF.
    undoManager.beginNewTransaction (HistoryNames::name (wasOn ? "FRENO  OFF" : "FRENO  ON"));
    p->beginChangeGesture();
    p->setValueNotifyingHost (wasOn ? 0.0f : 1.0f);
    p->endChangeGesture();
    flushParametersToTree();
}

void ZelvoMordavelProcessor::loadFactoryPreset (int index)
{
    const auto& presets = getFactoryPresets();
    if (index < 0 || index >= (int) presets.size())
        return;

    const juce::ScopedLock lock (stateLock);
    const auto& preset = presets[(size_t) index];
    const Held before = heldNames;
    const auto current = currentValues();
    auto v = preset.values;

    // The tempo and the lock itself stay with the user whatever the preset says. With the lock on,
    // the rows from mix to output stay as well.
    v[param::tempo] = current[param::tempo];
    v[param::mixLock] = current[param::mixLock];
    if (isOn (current[param::mixLock]))
        for (int i = param::mix; i <= param::output; ++i)
            v[(size_t) i] = current[(size_t) i];

    // An INIT preset resets these rows too. For the others, rows lying between vaivenCrossing and
    // vaivenPad still come from the preset.
    if (preset.category != "INIT")
    {
        v[param::freno] = current[param::freno];
        for (int i = param::vaivenOn; i <= param::vaivenCrossing; ++i)
            v[(size_t) i] = current[(size_t) i];
        for (int i = param::vaivenPad; i <= param::vaivenPadY; ++i)
            v[(size_t) i] = current[(size_t) i];
    }

    setValues (v, HistoryNames::name ("PRESET  " + preset.name));
    // Replaces the whole record, so nothing of the names held before remains. before was copied
    // earlier because undo needs it.
    heldNames = Held { preset.name, index, {}, {} };
    addHeldStep (before);
    forgetRoll();
}

void ZelvoMordavelProcessor::applySound (const ValueArray& newValues, const juce::String& name)
{
    const juce::ScopedLock lock (stateLock);
    const auto current = currentValues();
    auto s = newValues;

    s[param::freno] = current[param::freno];
    s[param::tempo] = current[param::tempo];
    s[param::mixLock] = current[param::mixLock];
    for (int i = param::vaivenOn; i <= param::vaivenPadY; ++i)
        s[(size_t) i] = current[(size_t) i];
    if (isOn (current[param::mixLock]))
        for (int i = param::mix; i <= param::output; ++i)
            s[(size_t) i] = current[(size_t) i];

    // Starts from the current values, so the sequence rows reach setValues unchanged and are
    // skipped there.
    auto out = current;
    for (int i = 0; i < kNumParams; ++i)
        if (! inSequenceSet (i))
            out[(size_t) i] = s[(size_t) i];

    const Held before = heldNames;
    setValues (out, HistoryNames::name ("SOUND  " + name));
    heldNames.soundName = name;
    addHeldStep (before);
    forgetRoll();
}

void ZelvoMordavelProcessor::applySequence (const ValueArray& newValues, const juce::String& name)
{
    const juce::ScopedLock lock (stateLock);
    auto out = currentValues();
    for (int i = 0; i < kNumParams; ++i)
        if (inSequenceSet (i))
            out[(size_t) i] = newValues[(size_t) i];

    const Held before = heldNames;
    setValues (out, HistoryNames::name ("SEQUENCE  " + name));
    heldNames.sequenceName = name;
    addHeldStep (before);
    forgetRoll();
}

juce::File ZelvoMordavelProcessor::getUserPresetFolder()
{
    return getUserProductFolder().getChildFile ("Presets");
}

juce::File ZelvoMordavelProcessor::getUserSoundFolder()
{
    // The parent of the preset folder is the product folder, which makes Sounds a sibling of
    // Presets.
    return getUserPresetFolder().getParentDirectory().getChildFile ("Sounds");
}

juce::File ZelvoMordavelProcessor::getUserSequenceFolder()
{
    return getUserPresetFolder().getParentDirectory().getChildFile ("Sequences");
}
