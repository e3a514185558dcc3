// "MIDI Map.xml" as the user's disk may hold it.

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

    // The processor is kept between inputs, so the bytes replace its default map file here and
    // loadDefault has to run again.
    fuzzing::asFile (data, size, processor.midiMap->defaultFile());
    processor.midiMap->loadDefault();

    // An empty list passes, since an input that is no map may leave no links.
    for (const auto& link : processor.midiMap->getLinks())
        if (link.channel < 1 || link.channel > 16 || link.cc < 0 || link.cc > 127)
            std::abort();
    return 0;
}
