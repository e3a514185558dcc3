#include "ZelvoMordavelProcessor.h"

#include <algorithm>

using namespace zelvo::mordavel;
using zelvo::mordavel::ui::HistoryNames;

namespace
{
    /** Empties every shore; undo puts the saved ones back. */
    class ShoresSwap : public juce::UndoableAction
    {
    public:
        using Shores = ZelvoMordavelProcessor::Shores;

        ShoresSwap (ZelvoMordavelProcessor& p, Shores s)
            : processor (p), saved (std::move (s)) {}

        bool perform() override
        {
            processor.putShores ({});
            return true;
        }

        bool undo() override
        {
            processor.putShores (saved);
            return true;
        }

    private:
        ZelvoMordavelProcessor& processor;
        Shores saved;
    };
} // namespace

juce::StringArray ZelvoMordavelProcessor::applyReset (const juce::StringArray& parts)
{
    if (parts.isEmpty())
        return {};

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
        undoManager.perform (new ShoresSwap (*this, shores));
    }

    return applied;
}
