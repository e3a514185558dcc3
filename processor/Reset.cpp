/*
 * Sets the parameters of the named parts to their defaults and, for SHORES, empties the shore
 * slots too. The returned words also build the history name, so a request with nothing to apply
 * returns before any step is opened.
 */
#include "ZelvoMordavelProcessor.h"

#include <algorithm>

using namespace zelvo::mordavel;
using zelvo::mordavel::ui::HistoryNames;

juce::StringArray ZelvoMordavelProcessor::applyReset (const juce::StringArray& parts)
{
    if (parts.isEmpty())
        return {};

    const juce::ScopedLock lock (stateLock);
    dockSnapshots.reset();

    auto v = currentValues();
    for (int i = 0; i < kNumParams; ++i)
    {
        const auto part = partOf (i);
        if (part.isNotEmpty() && parts.contains (part))
            v[(size_t) i] = getParamSpec (i).def;
    }

    const bool anyShore = std::any_of (shores.begin(), shores.end(),
                                       [] (const auto& slot) { return slot.has_value(); });
    // With no slot filled the word SHORES is dropped, so asking for it alone returns an empty
    // list.
    const bool resetShores = anyShore && parts.contains ("SHORES");

    juce::StringArray applied;
    for (const auto& word : parts)
        if (word != "SHORES" || resetShores)
            applied.add (word);

    if (applied.isEmpty())
        return {};

    setValues (v, HistoryNames::name ("RESET  " + applied.joinIntoString (" ")));

    if (resetShores)
    {
        // The knobs may already sit on their defaults: the shores still need
        // a step of their own name.
        openPendingStep();
        // The empty label makes changeShores join the step already open.
        changeShores ({}, {});
    }

    return applied;
}
