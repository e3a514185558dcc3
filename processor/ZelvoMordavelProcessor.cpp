#include "ZelvoMordavelProcessor.h"

#include "HostParameter.h"

#include <cmath>
#include <cstdio>

using namespace zelvo::mordavel;

namespace
{
    juce::String fixed (double value, int decimals)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%.*f", decimals, value);
        return text;
    }

    // Rounds halves to even, as the fixed notation of the texts does. A
    // value that rounds to zero reads "0": a whole number has no "-0".
    juce::String whole (double value)
    {
        const double rounded = std::nearbyint (value);
        return fixed (rounded == 0.0 ? 0.0 : rounded, 0);
    }

    constexpr const char* kPadAxisLetters[4] { "X", "Y", "Z", "W" };

    /** The unit a host shows beside a value: the row's unit word, except the
        two words that only choose a text ("bite" reads in dB, "q" as Q 1.20). */
    juce::String unitLabel (const juce::String& suffix)
    {
        if (suffix == "bite")
            return "dB";
        return suffix == "q" ? juce::String() : suffix;
    }
    constexpr float kPadDefaults[4] { 0.5f, 0.5f, 0.0f, 0.0f };

    // A program change's values reach a VST3 host from the message thread
    // this many timer ticks (100 ms) after it; a restore within kInFlightMs
    // of that tells its rows again, as many ticks after the restore.
    constexpr int kTellAfterTicks = 2;
    constexpr juce::uint32 kInFlightMs = 1000;
} // namespace

//==============================================================================
ZelvoMordavelProcessor::ZelvoMordavelProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, "ZELVO_MORDAVEL", createLayout())
{
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& id = getParamSpec (i).id;
        params[(size_t) i] = apvts.getParameter (id);
        rawValues[(size_t) i] = apvts.getRawParameterValue (id);
        jassert (params[(size_t) i] != nullptr && rawValues[(size_t) i] != nullptr);
        const auto& range = params[(size_t) i]->getNormalisableRange();
        ranges[(size_t) i] = &range;
        lines[(size_t) i] = { range.skew == 1.0f && ! range.symmetricSkew && range.interval == 0.0f,
                              range.start, range.end };

        auto& watch = rowWatches[(size_t) i];
        watch.word = &movedRows[(size_t) i / 32];
        watch.bit = 1u << (i % 32);
        watch.any = &anyMoved;
        apvts.addParameterListener (id, &watch);
        knobs[(size_t) i] = rawValues[(size_t) i]->load();
        carriedRows[(size_t) i] = ferry.kinds[(size_t) i] != zelvo::vaiven::notCarried;
    }
    normStale = everyRow();
    wideBlocks = zelvo::mordavel::Engine::hasAvx2Path();

    values = getDefaultValues();
    published = values;
    for (int i = 0; i < kNumParams; ++i)
        liveValues[(size_t) i].store (values[(size_t) i], std::memory_order_relaxed);
    for (auto& out : lfoOutputs)
        out.store (0.0f, std::memory_order_relaxed);

    engineA.reset (48000.0);
    engineB.reset (48000.0);

    // The MIDI map addresses the pad's parameters too, so the pad comes first.
    auto padSetup = makePadSetup (params);
    padSetup.stateLock = &stateLock;
    padSetup.report = [this] (const juce::String& line) { report (line); };
    pad = std::make_unique<zelvo::pad::Engine> (apvts, std::move (padSetup));
    midiMap = std::make_unique<zelvo::MidiMap> (midiTargetParams (params, *pad), "ZELVO MORDAVEL");
    midiMap->loadDefault();

    addListener (&gestures);
    startTimer (100);
}

ZelvoMordavelProcessor::~ZelvoMordavelProcessor()
{
    // The timer fires on the message thread, but a host may destroy the
    // plug-in from another: stopping it under the message thread's lock lets
    // a callback already running end before this object goes.
    {
        std::unique_ptr<juce::MessageManagerLock> messageThreadIdle;
        if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && ! mm->isThisTheMessageThread())
            messageThreadIdle = std::make_unique<juce::MessageManagerLock>();
        stopTimer();
    }
    removeListener (&gestures);
    for (int i = 0; i < kNumParams; ++i)
        apvts.removeParameterListener (getParamSpec (i).id, &rowWatches[(size_t) i]);
}

void ZelvoMordavelProcessor::RowWatch::parameterChanged (const juce::String&, float)
{
    word->fetch_or (bit, std::memory_order_release);
    // A read-modify-write, so a block that takes the flag from a later watch
    // sees this mark too.
    any->exchange (true, std::memory_order_release);
}

//==============================================================================
juce::String ZelvoMordavelProcessor::valueText (const ParamSpec& info, float value)
{
    const auto& unit = info.suffix;
    const double v = value;

    if (unit == "BPM")
        return fixed (v, 1) + " BPM";
    if (unit == "ms")
        return whole (v) + " ms";
    if (unit == "Hz")
    {
        if (v >= 1000.0)
            return fixed (v / 1000.0, v < 10000.0 ? 2 : 1) + " kHz";
        return whole (v) + " Hz";
    }
    if (unit == "bite")
        return "+" + fixed (juce::jlimit (0.0, 1.0, v) * 18.0, 1) + " dB";
    if (unit == "q")
        return "Q " + fixed (0.45 * std::pow (9.0, juce::jlimit (0.0, 1.0, v)), 2);
    if (unit == "dB")
        return (v > 0.0 ? "+" : "") + fixed (v, 1) + " dB";
    if (info.max <= 2.0f)
        return whole (v * 100.0) + "%";
    return fixed (v, 2);
}

float ZelvoMordavelProcessor::textValue (const ParamSpec& info, const juce::String& text)
{
    const auto t = text.trim();
    const auto& unit = info.suffix;
    const double number = t.retainCharacters ("0123456789.-+eE").getDoubleValue();
    double v = number;

    if (unit == "Hz")
        v = t.containsIgnoreCase ("k") ? number * 1000.0 : number;
    else if (unit == "bite")
        v = number / 18.0;
    else if (unit == "q")
        v = number > 0.0 ? std::log (number / 0.45) / std::log (9.0) : 0.0;
    else if (unit != "BPM" && unit != "ms" && unit != "dB" && info.max <= 2.0f)
        v = number / 100.0;

    if (! std::isfinite (v))
        v = info.def;
    return juce::jlimit (info.min, info.max, static_cast<float> (v));
}

juce::AudioProcessorValueTreeState::ParameterLayout ZelvoMordavelProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int i = 0; i < kNumParams; ++i)
    {
        const auto& info = getParamSpec (i);
        const juce::ParameterID id { info.id, 1 };

        HostParameter::Texts texts;
        auto kind = HostParameter::Kind::real;
        juce::NormalisableRange<float> range (info.min, info.max);

        switch (info.kind)
        {
            case ParamKind::real:
                range = juce::NormalisableRange<float> (info.min, info.max, 0.0f, getSkew (info));
                texts.label = unitLabel (info.suffix);
                texts.ofValue = [&info] (float v) { return valueText (info, v); };
                texts.toValue = [&info] (const juce::String& t) { return textValue (info, t); };
                break;
            case ParamKind::integer:
                kind = HostParameter::Kind::integer;
                texts.label = info.suffix;
                break;
            case ParamKind::boolean:
                kind = HostParameter::Kind::toggle;
                break;
            case ParamKind::choice:
                kind = HostParameter::Kind::choice;
                texts.choices = info.choices;
                break;
        }

        layout.add (std::make_unique<HostParameter> (id, info.name, kind, range, info.def, std::move (texts)));
    }

    for (int axis = 0; axis < 4; ++axis)
    {
        const juce::String letter (kPadAxisLetters[axis]);
        layout.add (std::make_unique<HostParameter> (juce::ParameterID { "pad" + letter, 1 }, "WXYZ " + letter,
                                                     HostParameter::Kind::real,
                                                     juce::NormalisableRange<float> (0.0f, 1.0f), kPadDefaults[axis]));
    }

    return layout;
}

//==============================================================================
void ZelvoMordavelProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    zelvo::MidiMap::prepareScratch (midiScratch);

    // Every row is read again: marks taken off first, so none made meanwhile is lost.
    for (auto& word : movedRows)
        word.exchange (0, std::memory_order_acquire);
    for (int i = 0; i < kNumParams; ++i)
    {
        knobs[(size_t) i] = rawValues[(size_t) i]->load();
        values[(size_t) i] = knobs[(size_t) i];
        liveValues[(size_t) i].store (values[(size_t) i], std::memory_order_relaxed);
    }
    published = values;
    normStale = everyRow();
    lfoSetupsKnown = false;
    valuesAreKnobs = true;
    ferryHeld = false;
    numLfoRows = 0;
    samplesSinceStamp = 1.0e9;
    hasCarriedTransport = false;

    // An LV2 host hears a value only when it changes: it learns them all here,
    // as the plug-in is made (its wrapper prepares once, before any block).
    if (wrapperType == wrapperType_LV2)
        announceHostValues();

    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    engineA.reset (rate);
    engineB.reset (rate);

    const int channels = juce::jmax (getTotalNumOutputChannels(), 2);
    const int samples = juce::jmax (maximumBlockSize, 1);
    if (scratch.getNumChannels() != channels || scratch.getNumSamples() != samples)
    {
        scratch.setSize (channels, samples);
        scratch.clear();
    }

    lastCrossfade = 0.0f;
    bInSync = false;
    setLatencySamples (0);
}

bool ZelvoMordavelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::stereo() || out == juce::AudioChannelSet::mono());
}

//==============================================================================
int ZelvoMordavelProcessor::getNumPrograms()
{
    return static_cast<int> (getFactoryPresets().size());
}

void ZelvoMordavelProcessor::setCurrentProgram (int index)
{
    if (index == heldNames.factory)
        return;

    if (wrapperType != wrapperType_VST3)
    {
        loadFactoryPreset (index);
        if (wrapperType == wrapperType_LV2)
            announceHostValues();
        return;
    }

    // A VST3 host changes the program on its UI thread. On Linux that is not
    // the plug-in's message thread until the host attaches a run loop, and
    // there the wrapper keeps each value the preset sets for the next block's
    // output only: its controller, which the host reads, keeps the old one.
    // Only on the message thread does the wrapper hand a value to its
    // controller and to the host (performEdit, as for any change the plug-in
    // makes there), so the message thread tells them, a timer tick or two
    // later: a host that goes on at once (a session restores its state after
    // the program) is done by then, and what is told is what holds then. A
    // restore before that tells nothing of the program.
    const juce::ScopedLock lock (stateLock);
    std::array<float, kNumParams> before {};
    for (int i = 0; i < kNumParams; ++i)
        before[(size_t) i] = params[(size_t) i]->getValue();

    loadFactoryPreset (index);
    programAwaitsBlock.store (true, std::memory_order_release);

    if (juce::MessageManager::existsAndIsCurrentThread())
        return;

    for (int i = 0; i < kNumParams; ++i)
    {
        if (params[(size_t) i]->getValue() != before[(size_t) i])
        {
            markRow (telling.program, i);
            clearRow (telling.again, i); // the program's value holds now
        }
    }
    telling.programTicks = kTellAfterTicks;
}

void ZelvoMordavelProcessor::tellRows (RowBits& rows, bool afterRestore)
{
    bool any = false;
    for (int i = 0; i < kNumParams; ++i)
    {
        if (! hasRow (rows, i))
            continue;

        auto* parameter = params[(size_t) i];
        float value = parameter->getValue();
        const float restored = telling.restored[(size_t) i];
        if (afterRestore && std::abs (value - restored) > 1.0e-6f && std::abs (value - telling.toldValues[(size_t) i]) <= 1.0e-6f)
        {
            // The host handed back what it was told before the restore.
            value = restored;
            parameter->setValueNotifyingHost (value);
        }
        else
        {
            parameter->sendValueChangedMessageToListeners (value);
        }
        telling.toldValues[(size_t) i] = value;
        markRow (telling.told, i);
        any = true;
    }
    rows = {};
    if (any)
        telling.lastTold = juce::Time::getMillisecondCounter();
}

void ZelvoMordavelProcessor::tellWhenDue()
{
    const juce::ScopedLock lock (stateLock);
    if (telling.programTicks > 0 && --telling.programTicks == 0)
        tellRows (telling.program, false);
    if (telling.againTicks > 0 && --telling.againTicks == 0)
        tellRows (telling.again, true);
}

void ZelvoMordavelProcessor::tellAfterRestore()
{
    // A host may hand what it was told off its UI thread to its controller
    // later, on a timer of its own (JUCE's hosting does), and the controller
    // to this processor: rows told a moment ago could land after this state.
    // They are told again once the restore is over (the wrapper drops what
    // it hears while the host restores), and a row found holding what it was
    // told before gets this state's value back.
    telling.program = {};
    telling.programTicks = 0;
    const bool toldLately = juce::Time::getMillisecondCounter() - telling.lastTold < kInFlightMs;
    for (size_t w = 0; w < telling.again.size(); ++w)
        telling.again[w] |= toldLately ? telling.told[w] : 0u;
    telling.told = {};

    for (int i = 0; i < kNumParams; ++i)
    {
        if (hasRow (telling.again, i))
        {
            telling.restored[(size_t) i] = params[(size_t) i]->getValue();
            telling.againTicks = kTellAfterTicks;
        }
    }
}

void ZelvoMordavelProcessor::announceHostValues()
{
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

const juce::String ZelvoMordavelProcessor::getProgramName (int index)
{
    const auto& presets = getFactoryPresets();
    if (index >= 0 && index < (int) presets.size())
        return presets[(size_t) index].name;
    return {};
}

//==============================================================================
void ZelvoMordavelProcessor::timerCallback()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || ! mm->isThisTheMessageThread())
        return;

    runMidi();
    splitRunawayStep();
    tellWhenDue();

    // Pad changes from the audio thread or a host's thread start the pad's timer here.
    if (pad != nullptr)
        pad->wake();
}

void ZelvoMordavelProcessor::splitRunawayStep()
{
    // Changes that arrive without a user gesture join whatever step is open.
    // Cutting that step when it gets long keeps the history's memory bounded:
    // the undo manager drops whole old steps once it holds too many units. A
    // drag that runs long is still one gesture, so it stays one step.
    const juce::ScopedLock lock (stateLock);
    if (undoManager.getNumActionsInCurrentTransaction() > kMaxActionsPerStep && ! anyGestureOpen())
        undoManager.beginNewTransaction (zelvo::mordavel::ui::HistoryNames::name ({}));
}

bool ZelvoMordavelProcessor::anyGestureOpen() const noexcept
{
    if (pad != nullptr && pad->padGesture)
        return true;
    for (const auto& count : gestures.open)
        if (count.load (std::memory_order_relaxed) > 0)
            return true;
    return false;
}

void ZelvoMordavelProcessor::GestureWatch::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (index >= 0 && index < (int) open.size())
        ++open[(size_t) index];
}

void ZelvoMordavelProcessor::GestureWatch::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    // An end without its begin (a host's, say) must not leave a count below zero.
    if (index >= 0 && index < (int) open.size())
    {
        auto& count = open[(size_t) index];
        int seen = count.load();
        while (seen > 0 && ! count.compare_exchange_weak (seen, seen - 1)) {}
    }
}

ZelvoMordavelProcessor::Held ZelvoMordavelProcessor::getHeldNames() const
{
    const juce::ScopedLock lock (stateLock);
    return heldNames;
}

ZelvoMordavelProcessor::Shores ZelvoMordavelProcessor::getShores() const
{
    const juce::ScopedLock lock (stateLock);
    return shores;
}
