#pragma once

#include <juce_core/juce_core.h>

namespace zelvo::mordavel::ui
{

/** Undo-step names: a label, the unit separator and a millisecond time stamp,
    so two steps with the same label never merge. The history panel derives
    from this, so HistoryPanel::name and HistoryPanel::labelOf are these. */
struct HistoryNames
{
    static constexpr juce::juce_wchar stepStampSeparator = 31;

    /** The label followed by the separator and the time in ms since 1970. */
    static juce::String name (const juce::String& label);

    /** The text before the first separator; "CHANGE" when that is empty. */
    static juce::String labelOf (const juce::String& stepName);
};

} // namespace zelvo::mordavel::ui
