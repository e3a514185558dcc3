#include "NamedStep.h"

#include "ZelvoMordavelProcessor.h"

#include <algorithm>

namespace zelvo::mordavel::ui
{

float NamedStep::current (int index) const
{
    return proc.rawValues[(size_t) index]->load (std::memory_order_relaxed);
}

void NamedStep::name (const juce::String& newLabel)
{
    if (opened)
        close();
    label = newLabel;
    starts.clear();
}

void NamedStep::aboutToWrite (int index, float plain)
{
    if (index < 0 || index >= ZelvoMordavelProcessor::kNumParams)
        return;

    const float now = current (index);
    if (std::none_of (starts.begin(), starts.end(), [index] (const Start& s) { return s.index == index; }))
        starts.push_back ({ index, now });

    if (opened)
        return;

    // What the parameter will hold: the value passed through its own range.
    auto* p = proc.params[(size_t) index];
    if (p->convertFrom0to1 (p->convertTo0to1 (plain)) == now)
        return;

    const juce::ScopedLock lock (proc.stateLock);
    proc.flushParametersToTree(); // what changed before belongs to the step before
    stepName = HistoryNames::name (label);
    proc.undoManager.beginNewTransaction (stepName);
    opened = true;
}

void NamedStep::close()
{
    if (! opened)
    {
        starts.clear();
        return;
    }

    const juce::ScopedLock lock (proc.stateLock);
    proc.flushParametersToTree();

    const bool changed = std::any_of (starts.begin(), starts.end(),
                                      [this] (const Start& s) { return current (s.index) != s.value; });
    auto& undo = proc.undoManager;
    // Moved and moved back: the step would undo nothing.
    if (! changed && undo.getCurrentTransactionName() == stepName && undo.getNumActionsInCurrentTransaction() > 0)
        undo.undoCurrentTransactionOnly();

    // Whatever changes next (automation, a learned controller) is not this
    // gesture's: it must not join its step nor take its name.
    undo.beginNewTransaction();

    opened = false;
    starts.clear();
}

} // namespace zelvo::mordavel::ui
