// Cost of saving and restoring a state padded with attributes and children
// the format does not hold, and of writing many pad templates. Each runs over
// growing sizes; the fitted complexity shows the time grows linearly.

#include "PadEngine.h"
#include "ZelvoMordavelProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace
{
    /** The host's binary form around a state text. */
    juce::MemoryBlock blobOf (const std::string& text)
    {
        juce::MemoryBlock out;
        juce::MemoryOutputStream stream (out, false);
        stream.writeInt (0x21324356);
        stream.writeInt ((int) text.size());
        stream.write (text.data(), text.size());
        stream.writeByte (0);
        return out;
    }

    /** A state blob of a fresh processor with n foreign children and, up to
        the parser's limit on names, n / 64 foreign root attributes. */
    juce::MemoryBlock paddedState (int n)
    {
        ZelvoMordavelProcessor p;
        juce::MemoryBlock b;
        p.getStateInformation (b);
        std::string text (static_cast<const char*> (b.getData()) + 8, b.getSize() - 9);

        std::string attributes, children;
        for (int i = 0; i < std::min (n / 64, 500); ++i)
            attributes += " x" + std::to_string (i) + "=\"1\"";
        for (int i = 0; i < n; ++i)
            children += "<EXTRA" + std::to_string (i) + " a=\"1\" b=\"two\"><PARAM id=\"edge\" value=\"1\"/></EXTRA"
                        + std::to_string (i) + ">";
        const auto rootEnd = text.find ('>', text.find ("<ZELVO_MORDAVEL"));
        text.insert (rootEnd, attributes);
        text.insert (text.rfind ("</ZELVO_MORDAVEL>"), children);
        return blobOf (text);
    }
} // namespace

// Restoring the padded state, then saving: the save no longer carries the padding.
static void BM_StateRestoreAndSavePadded (benchmark::State& state)
{
    const auto n = static_cast<int> (state.range (0));
    const auto blob = paddedState (n);
    ZelvoMordavelProcessor p;

    for (auto _ : state)
    {
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        juce::MemoryBlock saved;
        p.getStateInformation (saved);
        benchmark::DoNotOptimize (saved.getSize());
    }
    state.SetComplexityN (n);
}
BENCHMARK (BM_StateRestoreAndSavePadded)->RangeMultiplier (4)->Range (1000, 64000)->Unit (benchmark::kMillisecond)->Complexity();

static void BM_PadTemplatesWrite (benchmark::State& state)
{
    const auto n = static_cast<int> (state.range (0));
    std::vector<zelvo::pad::Template> list ((size_t) n);
    for (int i = 0; i < n; ++i)
        list[(size_t) i].name = "T" + juce::String (i);
    const auto file = juce::File::createTempFile ("xml");

    for (auto _ : state)
        benchmark::DoNotOptimize (zelvo::pad::writeTemplates (file, list));

    file.deleteFile();
    state.SetComplexityN (n);
}
BENCHMARK (BM_PadTemplatesWrite)->RangeMultiplier (4)->Range (1000, 64000)->Unit (benchmark::kMillisecond)->Complexity();

// A state of n distinct foreign attribute names is refused by the reader: the
// cost of finding that out grows linearly.
static void BM_StateRefusesManyNames (benchmark::State& state)
{
    const auto n = static_cast<int> (state.range (0));
    std::string text = "<ZELVO_MORDAVEL";
    for (int i = 0; i < n; ++i)
        text += " x" + std::to_string (i) + "=\"1\"";
    text += "/>";
    const auto blob = blobOf (text);

    ZelvoMordavelProcessor p;
    for (auto _ : state)
        p.setStateInformation (blob.getData(), (int) blob.getSize());
    state.SetComplexityN (n);
}
BENCHMARK (BM_StateRefusesManyNames)->RangeMultiplier (4)->Range (4000, 256000)->Unit (benchmark::kMillisecond)->Complexity();
