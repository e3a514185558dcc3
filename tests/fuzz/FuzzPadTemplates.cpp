// "Pad Templates.xml" as the user's disk may hold it.

#include "ControlSetup.h"
#include "FuzzSupport.h"
#include "PadEngine.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = fuzzing::asFile (data, size, zelvo::mordavel::getPadTemplatesFile());
    const auto templates = zelvo::pad::readTemplates (file);
    // A template takes up at least a byte of the file, so this loose bound holds for any honest
    // read; an empty input must give none.
    if (templates.size() > size)
        std::abort();
    return 0;
}
