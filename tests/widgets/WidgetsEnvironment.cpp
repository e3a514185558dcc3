// One JUCE message manager for the whole widget test binary; no window is made.
#include "JuceEnvironment.h"

namespace
{
    const auto* const environment = testing::AddGlobalTestEnvironment (new JuceEnvironment);
} // namespace
