// A user preset, sound or sequence file as the user's disk may hold it.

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

    const auto file = fuzzing::asFile (data, size, ZelvoMordavelProcessor::getUserPresetFolder().getChildFile ("fuzz.mordavel"));
    if (const auto values = processor.filePresetValues (file))
    {
        for (int i = 0; i < zelvo::mordavel::kNumParams; ++i)
        {
            const auto& info = zelvo::mordavel::getParamSpec (i);
            const float v = (*values)[(size_t) i];
            if (! std::isfinite (v) || v < info.min || v > info.max)
                std::abort();
        }
    }
    return 0;
}
