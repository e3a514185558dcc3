// Prints what each host parameter of a fresh processor holds, for
// scripts/host-check.sh to compare with what a host reads: one line per
// parameter, "id<TAB>name<TAB>plain<TAB>normalised".
//
// Usage: zelvo_host_values [--preset NAME] [id=plain ...]
//   --preset loads the factory preset of that name first; each id=plain then
//   moves one parameter as a host would.

#include "FactoryPresets.h"
#include "ZelvoMordavelProcessor.h"

#include <cstdio>
#include <iostream>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juceLife;
    ZelvoMordavelProcessor processor;

    for (int a = 1; a < argc; ++a)
    {
        const juce::String arg (argv[a]);
        if (arg == "--preset" && a + 1 < argc)
        {
            const juce::String name (argv[++a]);
            const auto& presets = zelvo::mordavel::getFactoryPresets();
            int found = -1;
            for (size_t i = 0; i < presets.size() && found < 0; ++i)
                if (presets[i].name == name)
                    found = (int) i;
            if (found < 0)
            {
                std::cerr << "no factory preset named " << name << "\n";
                return 2;
            }
            processor.loadFactoryPreset (found);
            continue;
        }

        const auto id = arg.upToFirstOccurrenceOf ("=", false, false);
        auto* parameter = processor.apvts.getParameter (id);
        if (parameter == nullptr || ! arg.contains ("="))
        {
            std::cerr << "not a parameter setting: " << arg << "\n";
            return 2;
        }
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (arg.fromFirstOccurrenceOf ("=", false, false).getFloatValue()));
    }

    for (auto* p : processor.getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr)
            continue;
        std::printf ("%s\t%s\t%.9g\t%.9g\n", ranged->getParameterID().toRawUTF8(), ranged->getName (100).toRawUTF8(),
                     (double) ranged->convertFrom0to1 (ranged->getValue()), (double) ranged->getValue());
    }
    return 0;
}
