/*
 * Builds undo-step names from a label and a time stamp, and reads the label back out of them.
 */
#include "HistoryNames.h"

namespace zelvo::mordavel::ui
{

juce::String HistoryNames::name (const juce::String& label)
{
    return label + juce::String::charToString (stepStampSeparator)
         + juce::String (juce::Time::currentTimeMillis());
}

juce::String HistoryNames::labelOf (const juce::String& stepName)
{
    // A name without a separator counts as all label.
    const auto cut = stepName.indexOfChar (stepStampSeparator);
    const auto label = cut < 0 ? stepName : stepName.substring (0, cut);
    return label.isEmpty() ? juce::String ("CHANGE") : label;
}

} // namespace zelvo::mordavel::ui
