// A host hands the processor any bytes as its state.

#include "FuzzChecks.h"
#include "FuzzSupport.h"
#include "ZelvoMordavelProcessor.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto& processor = *new ZelvoMordavelProcessor();

    processor.setStateInformation (data, static_cast<int> (size));

    // Whatever came in, every parameter stays finite and within its range.
    fuzzing::requireInRange ([&] (int i) { return processor.rawValues[(size_t) i]->load(); });

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    return 0;
}
