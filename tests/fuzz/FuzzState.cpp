// A host hands the processor any bytes as its state.

#include "FuzzSupport.h"
#include "ZelvoMordavelProcessor.h"

#include <cmath>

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
    for (int i = 0; i < zelvo::mordavel::kNumParams; ++i)
    {
        const auto& info = zelvo::mordavel::getParamSpec (i);
        const float v = processor.rawValues[(size_t) i]->load();
        if (! std::isfinite (v) || v < info.min || v > info.max)
            std::abort();
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    return 0;
}
