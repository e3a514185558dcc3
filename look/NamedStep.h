#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class ZelvoMordavelProcessor;

namespace zelvo::mordavel::ui
{

/** The undo step of a widget that names its own steps (the cut scene, the
    step lanes): one gesture, one step, holding exactly that gesture's changes.

    The step opens at the first write that changes a value, after the changes
    made before it have been filed into the step before; close() files the
    gesture's own changes at once (the parameter state would record them on
    its own timer, some tens of milliseconds later) and takes the step back
    when the gesture ends with nothing changed. So a gesture that changes
    nothing leaves no step, and no delay decides where a change lands.

    Message thread only. Holds the processor's stateLock around every call on
    its undo manager. */
class NamedStep
{
public:
    explicit NamedStep (ZelvoMordavelProcessor& processor) : proc (processor) {}

    /** The label of the step that the next changing write opens; closes a
        step that is still open first. */
    void name (const juce::String& label);

    /** Call before setting table row index to the plain value: remembers the
        row's value at the start of the gesture and opens the named step when
        this write changes it. Rows outside the table are ignored. */
    void aboutToWrite (int index, float plain);

    /** Files the gesture's changes into its step and ends the gesture; a step
        whose rows all hold their starting values again is taken back. What
        changes next goes to a new step, never into this one. */
    void close();

    /** Whether a change opened the step of the running gesture. */
    bool isOpen() const noexcept { return opened; }

    /** The full name of the step last opened (label, separator, time). */
    const juce::String& openedName() const noexcept { return stepName; }

private:
    struct Start
    {
        int index;
        float value;
    };

    float current (int index) const;

    ZelvoMordavelProcessor& proc;
    juce::String label, stepName;
    std::vector<Start> starts;
    bool opened = false;
};

} // namespace zelvo::mordavel::ui
