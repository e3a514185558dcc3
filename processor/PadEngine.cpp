/*
 * Moves other parameters from four pad axes, by direct axis links or by closeness to four corners,
 * and can move X and Y itself along a tempo-based path. Parameter callbacks only raise flags in
 * changed; timerCallback collects them, opens a touch that records the targets' start values and
 * then writes the targets. The drive writes X and Y as host parameters, so its motion comes back
 * through the same flags and reaches the targets on a later tick. The set-up is read from the PAD
 * child of the state under setupLock, while touches, rest and lastPad hold the running gesture. A
 * touch ends by release, by a pause in the movement, by switching the drive off or by a replaced
 * state.
 */
#include "PadEngine.h"

#include <algorithm>

namespace zelvo::pad
{
namespace
{
    const juce::Identifier kPadType ("PAD");

    /** A stored number as an int, without an out-of-range conversion. */
    int readInt (const juce::var& value, int fallback)
    {
        const auto d = static_cast<double> (value);
        if (! std::isfinite (d))
            return fallback;
        return static_cast<int> (juce::jlimit (-1.0e9, 1.0e9, d));
    }

    // Builds the numbered property names of the PAD tree, so key ("t", 0) gives "t0".
    juce::String key (const char* letter, int k)
    {
        return juce::String (letter) + juce::String (k);
    }

    // False as well when no message manager exists, and asking does not create one.
    bool onMessageThread()
    {
        return juce::MessageManager::existsAndIsCurrentThread();
    }
} // namespace

// Takes the current pad values into lastPad, so the first tick sees no move and leaves the targets
// alone.
Engine::Engine (juce::AudioProcessorValueTreeState& state, Setup setupToUse)
    : apvts (state), setup (std::move (setupToUse))
{
    for (auto& flag : changed)
        flag.store (false);

    for (int k = 0; k < 4; ++k)
    {
        axisIds[static_cast<size_t> (k)] = setup.prefix + axisLetter (k);
        const auto& id = axisIds[static_cast<size_t> (k)];
        // A missing parameter leaves a null entry here; padValue then reads 0 and the writers skip
        // that axis.
        padParams[static_cast<size_t> (k)] = dynamic_cast<juce::RangedAudioParameter*> (apvts.getParameter (id));
        apvts.addParameterListener (id, this);
        lastPad[static_cast<size_t> (k)] = padValue (k);
    }

    ensureSetup();
    // Registered after ensureSetup, so filling in the initial set-up does not call back into the
    // half-built engine.
    apvts.state.addListener (this);
    wake();
}

Engine::~Engine()
{
    // The timer goes first, so no tick runs while the listeners are being taken off.
    stopTimer();
    apvts.state.removeListener (this);
    for (const auto& id : axisIds)
        apvts.removeParameterListener (id, this);
}

//==============================================================================
juce::ValueTree Engine::padTree() const
{
    // Creates the child when it is absent, outside the undo history. Even a plain read can
    // therefore add it and set off valueTreeChildAdded.
    return apvts.state.getOrCreateChildWithName (kPadType, nullptr);
}

// Callers nest this lock, as when setDrive calls set, which works because a juce::CriticalSection
// can be entered again by the thread that holds it.
const juce::CriticalSection& Engine::setupLock() const noexcept
{
    return setup.stateLock != nullptr ? *setup.stateLock : ownLock;
}

juce::var Engine::padProperty (const juce::Identifier& name, const juce::var& fallback) const
{
    const juce::ScopedLock lock (setupLock());
    return padTree().getProperty (name, fallback);
}

float Engine::padValue (int axis) const
{
    const auto* p = padParams[static_cast<size_t> (axis)];
    return p != nullptr ? p->getValue() : 0.0f;
}

// An empty ID means no target and is turned away before the search; null entries in the list are
// skipped.
int Engine::findTarget (const juce::String& id) const
{
    if (id.isEmpty())
        return -1;
    for (size_t i = 0; i < setup.targets.size(); ++i)
        if (setup.targets[i] != nullptr && setup.targets[i]->paramID == id)
            return static_cast<int> (i);
    return -1;
}

juce::RangedAudioParameter* Engine::targetParam (int index) const
{
    return index >= 0 && index < static_cast<int> (setup.targets.size())
               ? setup.targets[static_cast<size_t> (index)]
               : nullptr;
}

double Engine::nowMs() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

void Engine::run()
{
    if (isTimerRunning())
        return;
    // After a rest the drive goes on as if the timer had never stopped: its
    // next step counts one tick, not the whole rest.
    const double now = nowMs();
    // Without this, a long rest would reach the drive as the largest step timerCallback allows,
    // 0.25 s, which is a jump of half a beat at 120 bpm. Gaps up to 64 ms are left as they are.
    if (driveTickMs > 0.0 && std::isfinite (now) && now - driveTickMs > 4.0 * kTickMs)
        driveTickMs = now;
    startTimer (kTickMs);
}

void Engine::wake()
{
    if (! isTimerRunning() && hasWork())
        run();
}

bool Engine::hasWork() const
{
    // An open touch has to keep the timer alive, because the tick is what notices that the
    // movement has paused and closes the gestures.
    if (stateReplaced.load() || touching || padGesture)
        return true;
    for (const auto& flag : changed)
        if (flag.load())
            return true;
    const juce::ScopedLock lock (setupLock());
    const auto pad = padTree();
    // A missing set-up counts as work only when there is a built-in to apply; otherwise
    // ensureSetup could do nothing and the timer would never stop.
    if (! pad.hasProperty ("t0") && ! pad.hasProperty ("c0") && ! setup.builtIns.empty())
        return true;
    return isOn() && isDriveOn();
}

void Engine::ensureSetup()
{
    const juce::ScopedLock lock (setupLock());
    const auto pad = padTree();
    // Either property marks the set-up as present, even when it holds an empty ID, so a pad with
    // no targets is not overwritten.
    if (pad.hasProperty ("t0") || pad.hasProperty ("c0"))
        return;
    if (! setup.builtIns.empty())
        applyTemplate (setup.builtIns.front(), false);
}

bool Engine::isOn() const { return padProperty ("on", true); }
bool Engine::isDriveOn() const { return padProperty ("drive", false); }
bool Engine::isCorners() const { return padProperty ("corners", false); }
bool Engine::isHold() const { return padProperty ("hold", false); }
int Engine::driveRate() const { return readInt (padProperty ("rate", 2), 2); }
int Engine::driveShape() const { return readInt (padProperty ("shape", 0), 0); }

// Keeps the value finite and convertible to float but not within 0..1; the drive limits the
// resulting coordinates instead.
float Engine::driveSize() const
{
    const auto size = static_cast<double> (padProperty ("size", 0.7));
    return std::isfinite (size) ? static_cast<float> (juce::jlimit (-1.0e6, 1.0e6, size)) : 0.7f;
}

juce::String Engine::templateName() const { return padProperty ("template", {}).toString(); }
bool Engine::cornerDown (int corner) const { return padProperty (key ("d", corner), false); }
int Engine::cornerTarget (int i) const { return findTarget (padProperty (key ("c", i), {}).toString()); }
int Engine::axisTarget (int i) const { return findTarget (padProperty (key ("t", i), {}).toString()); }
// A slot number means a corner or an axis depending on the mode, so the same slot can name
// different targets after a mode change.
int Engine::target (int slot) const { return isCorners() ? cornerTarget (slot) : axisTarget (slot); }

void Engine::set (const juce::String& name, const juce::var& value)
{
    const juce::ScopedLock lock (setupLock());
    padTree().setProperty (name, value, apvts.undoManager);
    ++changeCount;
}

void Engine::setDrive (bool on)
{
    const juce::ScopedLock lock (setupLock());
    if (on == isDriveOn())
        return;

    if (on)
    {
        // The path is laid around the place where the pad stands now, and the quarter of -1 tells
        // the drift that it has no earlier goal.
        driveCentre = { padValue (0), padValue (1) };
        drivePhase = 0.0;
        driveQuarter = -1;
    }
    else
    {
        // Closes the targets' gestures but leaves their values where the drive brought them.
        dropTouch();
    }
    set ("drive", on);
}

//==============================================================================
void Engine::beginTouch()
{
    if (touching)
        return;

    touching = true;
    rest = { padValue (0), padValue (1) };
    touches.clear();

    for (int slot = 0; slot < 4; ++slot)
    {
        const int t = target (slot);
        // A target used by several slots is entered once, so its begin and end gesture calls stay
        // paired.
        if (t < 0 || std::any_of (touches.begin(), touches.end(), [t] (const auto& e) { return e.first == t; }))
            continue;
        auto* p = targetParam (t);
        if (p == nullptr)
            continue;
        touches.emplace_back (t, p->getValue());
        p->beginChangeGesture();
    }
}

// Ends the touch without writing values; the targets keep what they have.
void Engine::endTouchGestures()
{
    touching = false;
    for (const auto& [index, start] : touches)
        targetParam (index)->endChangeGesture();
    touches.clear();
}

void Engine::dropTouch()
{
    if (! touching)
        return;
    endTouchGestures();
    ++changeCount;
}

void Engine::endTouch()
{
    if (! padGesture)
        return;

    padGesture = false;
    for (auto* p : padParams)
        if (p != nullptr)
            p->endChangeGesture();

    // With the drive on, nothing springs back: the path restarts around the point of release.
    if (isDriveOn())
    {
        driveCentre = { padValue (0), padValue (1) };
        drivePhase = 0.0;
        driveQuarter = -1;
        if (touching)
        {
            endTouchGestures();
            ++changeCount;
        }
        return;
    }

    if (! touching)
        return;

    touching = false;
    const bool hold = isHold();
    for (const auto& [index, start] : touches)
    {
        auto* p = targetParam (index);
        // The spring-back is written before the gesture ends, so the host receives it as part of
        // the same gesture.
        if (! hold)
            p->setValueNotifyingHost (start);
        p->endChangeGesture();
    }

    if (! hold)
    {
        // X and Y go back to where the touch began without counting as a move.
        for (int axis = 0; axis < 2; ++axis)
        {
            if (auto* p = padParams[static_cast<size_t> (axis)])
            {
                // The mute makes parameterChanged ignore this write. Clearing the flag and
                // refreshing lastPad below also discards a move no tick has collected yet, which
                // would otherwise push the targets away again.
                muted = true;
                p->setValueNotifyingHost (rest[static_cast<size_t> (axis)]);
                muted = false;
            }
            changed[static_cast<size_t> (axis)] = false;
            lastPad[static_cast<size_t> (axis)] = padValue (axis);
        }
    }

    touches.clear();
    ++changeCount;
}

juce::String Engine::valueText (int targetIndex, float normalised) const
{
    const auto* p = targetParam (targetIndex);
    if (p == nullptr)
        return {};

    const auto text = p->getText (normalised, 12).trim();
    const auto label = p->getLabel().trim();
    // The unit is added only when the text lacks it: "5" with the label "dB" becomes "5 dB", while
    // "5 dB" stays.
    if (label.isEmpty() || text.endsWithIgnoreCase (label))
        return text;
    return text + " " + label;
}

//==============================================================================
void Engine::timerCallback()
{
    const juce::ScopedLock lock (setupLock());
    // Restored targets already hold their values. Pending pad moves are dropped and lastPad is
    // refreshed, so the restored pad position is not taken for a move that overwrites them.
    if (stateReplaced.exchange (false))
    {
        if (touching)
            endTouchGestures();
        for (int k = 0; k < 4; ++k)
        {
            changed[static_cast<size_t> (k)] = false;
            lastPad[static_cast<size_t> (k)] = padValue (k);
        }
        driveCentre = { lastPad[0], lastPad[1] };
    }

    ensureSetup();

    std::array<bool, 4> moved { false, false, false, false };
    bool anyMoved = false;
    for (int k = 0; k < 4; ++k)
    {
        const auto i = static_cast<size_t> (k);
        // The flag is cleared before the value is read, so a change arriving in between raises it
        // again and is seen by the next tick.
        if (! changed[i].exchange (false))
            continue;
        const float v = padValue (k);
        // lastPad changes only past this threshold, so tiny steps add up until they count, and a
        // repeated equal value does nothing.
        if (std::abs (v - lastPad[i]) > 0.000001f)
        {
            lastPad[i] = v;
            moved[i] = true;
            anyMoved = true;
        }
    }

    const double now = nowMs();
    // Going through a 64-bit integer lets the count wrap at 32 bits, and the unsigned subtraction
    // below stays right across the wrap.
    const auto nowCount = static_cast<juce::uint32> (static_cast<juce::int64> (std::isfinite (now) ? now : 0.0));

    if (anyMoved)
    {
        ++changeCount;
        if (isOn())
        {
            lastMoveMs = nowCount;
            beginTouch();

            if (isCorners())
            {
                if (moved[0] || moved[1])
                    blendCorners();
            }
            else
            {
                for (int k = 0; k < 4; ++k)
                    if (moved[static_cast<size_t> (k)])
                        if (auto* p = targetParam (axisTarget (k)))
                            p->setValueNotifyingHost (lastPad[static_cast<size_t> (k)]);
            }
        }
    }

    double dt = 0.0;
    // The first tick has no earlier time and gives 0. The cap keeps a stalled message thread from
    // throwing the drive far ahead.
    if (driveTickMs > 0.0 && std::isfinite (now))
        dt = juce::jlimit (0.0, 0.25, (now - driveTickMs) / 1000.0);
    driveTickMs = std::isfinite (now) ? now : 0.0;

    // A held pad takes precedence over the drive. Moves from automation or MIDI have no release,
    // so their touch is closed after 401 ms without movement, leaving the targets in place.
    if (isDriveOn() && ! padGesture && isOn())
        driveStep (dt);
    else if (touching && ! padGesture && nowCount - lastMoveMs >= 401u)
        dropTouch();

    if (! hasWork())
        stopTimer();
}

// Moves each target from its start value toward 1, or toward 0 for a down corner, by the corner's
// weight. At x = y = 0.5 every weight is 0.25, so a target on one corner starting at 0.2 goes to
// 0.2 + 0.25 * 0.8 = 0.4, or to 0.15 when the corner is down.
void Engine::blendCorners()
{
    const float x = lastPad[0], y = lastPad[1];
    // Corners run top left, top right, bottom left, bottom right with Y upwards, and the weights
    // add up to 1.
    const std::array<float, 4> weight { (1.0f - x) * y, x * y, (1.0f - x) * (1.0f - y), x * (1.0f - y) };
    std::array<int, 4> corner {};
    for (int c = 0; c < 4; ++c)
        corner[static_cast<size_t> (c)] = cornerTarget (c);

    for (int c = 0; c < 4; ++c)
    {
        const int t = corner[static_cast<size_t> (c)];
        // A target on several corners is handled once, at its first corner; the inner loop adds up
        // the shares of all its corners.
        if (t < 0 || std::find (corner.begin(), corner.begin() + c, t) != corner.begin() + c)
            continue;

        auto* p = targetParam (t);
        const auto touched = std::find_if (touches.begin(), touches.end(), [t] (const auto& e) { return e.first == t; });
        // Blending from the current value instead would add the same pull again on each tick.
        const float start = touched != touches.end() ? touched->second : p->getValue();

        float v = start;
        for (int j = 0; j < 4; ++j)
        {
            if (corner[static_cast<size_t> (j)] != t)
                continue;
            const float dest = cornerDown (j) ? 0.0f : 1.0f;
            v += weight[static_cast<size_t> (j)] * (dest - start);
        }
        p->setValueNotifyingHost (limit01 (v));
    }
}

void Engine::driveStep (double dt)
{
    const double beats = driveBeats (driveRate());
    double tempo = bpm.load();
    if (! std::isfinite (tempo) || tempo <= 0.0)
        tempo = 120.0;

    double phase;
    if (playing.load())
    {
        // The phase comes straight from the song position, so a jump or loop lands at the matching
        // point. At rate 2 a cycle is 4 beats, so position 6 gives 1.5, halfway through a cycle.
        phase = safePhase (ppq.load() / beats);
    }
    else
    {
        // With the transport stopped the phase is summed from elapsed time: 16 ms at 120 bpm is
        // 0.032 beats, or 0.008 of a 4-beat cycle.
        drivePhase = safePhase (drivePhase + dt * tempo / 60.0 / beats);
        phase = drivePhase;
    }

    const float size = driveSize();
    juce::Point<float> point;

    if (driveShape() == 5)
    {
        const double quarters = std::floor (4.0 * phase);
        // safePhase keeps the phase below 1e8 in size, so four times it fits an int.
        const int q = static_cast<int> (quarters);
        // Any change of quarter, backwards included, picks a new random goal. With a size of 0.7
        // it lies at most 0.35 from the centre on each axis.
        if (q != driveQuarter)
        {
            walkFrom = driveQuarter < 0 ? driveCentre : walkTo;
            const float rx = walkRandom.nextFloat();
            const float ry = walkRandom.nextFloat();
            walkTo = { limit01 (driveCentre[0] + 0.5f * size * (2.0f * rx - 1.0f)),
                       limit01 (driveCentre[1] + 0.5f * size * (2.0f * ry - 1.0f)) };
            driveQuarter = q;
        }
        // Eases from 0 to 1 with no speed at either end, so the path turns smoothly at each goal.
        const auto e = static_cast<float> (0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (4.0 * phase - quarters)));
        point = { walkFrom[0] + (walkTo[0] - walkFrom[0]) * e, walkFrom[1] + (walkTo[1] - walkFrom[1]) * e };
    }
    else
    {
        point = drivePoint (driveShape(), phase, size, driveCentre[0], driveCentre[1]);
    }

    if (auto* p = padParams[0])
        p->setValueNotifyingHost (limit01 (point.x));
    if (auto* p = padParams[1])
        p->setValueNotifyingHost (limit01 (point.y));
}

//==============================================================================
void Engine::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    if (! tree.hasType (kPadType))
        return;
    ++changeCount;
    if (onMessageThread())
        run(); // the drive or the pad may have been switched on
}

void Engine::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (! child.hasType (kPadType))
        return;
    ++changeCount;
    if (onMessageThread())
        run();
}

// The next tick creates the child afresh and, when there is a built-in, fills it through
// ensureSetup.
void Engine::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    if (! child.hasType (kPadType))
        return;
    ++changeCount;
    if (onMessageThread())
        run();
}

// Called when the whole state tree is replaced; the tick does the actual resetting.
void Engine::valueTreeRedirected (juce::ValueTree&)
{
    stateReplaced = true;
    ++changeCount;
    if (onMessageThread())
        run();
}

void Engine::parameterChanged (const juce::String& parameterID, float)
{
    if (muted.load())
        return;
    for (size_t k = 0; k < 4; ++k)
    {
        if (parameterID == axisIds[k])
        {
            if (onMessageThread() && apvts.undoManager != nullptr && apvts.undoManager->isPerformingUndoRedo())
            {
                // An undo or a redo puts the pad back together with what it
                // moved: the pad's new place is where it rests, not a move
                // that writes its targets again.
                changed[k] = false;
                lastPad[k] = padValue (static_cast<int> (k));
                return;
            }
            // Several changes between two ticks merge into one flag, and the tick reads just the
            // latest value.
            changed[k].exchange (true);
            // Other threads (the audio thread among them) may take no lock
            // the timer needs: the owner's timer wakes the pad for them.
            if (onMessageThread())
                run();
            return;
        }
    }
}

} // namespace zelvo::pad
