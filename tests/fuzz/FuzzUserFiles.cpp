// A user preset, sound or sequence file as the user's disk may hold it.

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

    const auto file = fuzzing::asFile (data, size, ZelvoMordavelProcessor::getUserPresetFolder().getChildFile ("fuzz.mordavel"));
    if (const auto values = processor.filePresetValues (file))
        fuzzing::requireInRange ([&] (int i) { return (*values)[(size_t) i]; });
    return 0;
}
