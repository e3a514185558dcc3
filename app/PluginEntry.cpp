#include "ZelvoMordavelProcessor.h"

// The entry point every plug-in format and the standalone application call.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZelvoMordavelProcessor();
}
