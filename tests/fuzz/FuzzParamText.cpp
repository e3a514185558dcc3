// Text a host hands over to be read as a parameter's value (what a user typed
// into the host's own field), for every host parameter. The input is UTF-16,
// as the VST3 wrapper takes it from the host.

#include "FuzzSupport.h"
#include "HostParameter.h"
#include "ZelvoMordavelProcessor.h"

#include <cmath>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto& processor = *new ZelvoMordavelProcessor();
    static const auto parameters = processor.getParameters();

    std::vector<juce::CharPointer_UTF16::CharType> units (size / 2 + 1, 0);
    std::memcpy (units.data(), data, size / 2 * 2);
    const juce::String text (juce::CharPointer_UTF16 (units.data()));

    for (auto* parameter : parameters)
    {
        const auto& param = dynamic_cast<const zelvo::mordavel::HostParameter&> (*parameter);

        // A value the parameter could hold.
        const float v = param.getValueForText (text);
        if (! (v >= 0.0f && v <= 1.0f) || param.legal (v) != v)
            std::abort();

        // What the host shows, typed back in, reads as a value whose text
        // reads back as itself: text and reading agree, up to the rounding
        // of the first text (999.7 Hz shows as "1000 Hz", which reads as
        // 1000, shown as "1.00 kHz").
        const auto typedBack = param.getText (param.getValueForText (param.getText (v, 0)), 0);
        if (param.getText (param.getValueForText (typedBack), 0) != typedBack)
            std::abort();
        param.getText (v, 5);
    }
    return 0;
}
