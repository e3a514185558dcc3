// The RANDOM dock's and the RESET panel's state strings from the editor's
// settings file, straight into the docks (the whole file through the editor
// is fuzz_editor_settings; this one is quicker per input). The input is the
// RANDOM string, a line break, then the RESET string.

#include "Docks.h"
#include "FuzzSupport.h"
#include "XmlFile.h"
#include "ZelvoMordavelProcessor.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzing::setUp();
    return 0;
}

namespace
{
    void check (zelvo::mordavel::ui::RandomDock& dock, const juce::String& state)
    {
        dock.setState (state);
        const auto amount = dock.amount.getValue();
        if (! (amount >= 0.0 && amount <= 100.0))
            std::abort();
        if (dock.where < 0 || dock.where >= juce::jmax (1, (int) dock.whereButtons.size()))
            std::abort();

        // What it saves reads back as itself.
        const auto saved = dock.getState();
        dock.setState (saved);
        if (dock.getState() != saved)
            std::abort();
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static auto& processor = *new ZelvoMordavelProcessor();
    static auto random = zelvo::mordavel::ui::makeRandomDock (processor);
    static auto reset = zelvo::mordavel::ui::makeResetPanel (processor, {});

    // As text from a file reads: UTF-8 when the bytes are, Windows-1252 when
    // not (the settings reader refuses such a file before that anyway).
    const auto text = zelvo::textFromBytes (data, size);
    check (*random, text.upToFirstOccurrenceOf ("\n", false, false));
    check (*reset, text.fromFirstOccurrenceOf ("\n", false, false));
    return 0;
}
