#include "FactoryPresets.h"
#include "Banks.h"
#include "Capitals.h"

#include <iterator>

namespace zelvo::mordavel
{

const std::vector<Preset>& getFactoryPresets()
{
    // A function-local static: the language builds it once, and any other
    // thread that asks meanwhile waits for it.
    static const std::vector<Preset> list = []
    {
        std::vector<Preset> all;
        all.reserve (static_cast<size_t> (factory::kKnifeCount + factory::kGlassCount));
        factory::build (all);

        auto glass = factory::buildGlass();
        all.insert (all.end(), std::make_move_iterator (glass.begin()), std::make_move_iterator (glass.end()));
        return all;
    }();

    return list;
}

juce::String sectionTitle (const juce::String& category)
{
    const auto word = category.startsWith ("GLASS ") ? category.fromFirstOccurrenceOf ("GLASS ", false, false) : category;
    if (word.isEmpty())
        return category;
    if (word == "INIT")
        return word;

    // English plurals of the category words: SPARKS is one already.
    const auto upper = zelvo::capitals::upper (word);
    const auto ends = [&upper] (const char* tail) { return upper.endsWith (tail); };
    if (ends ("SS") || ends ("SH") || ends ("CH") || ends ("X") || ends ("Z"))
        return word + "ES";
    if (ends ("S"))
        return word;
    if (upper.length() > 1 && ends ("Y") && ! juce::String ("AEIOU").containsChar (upper[upper.length() - 2]))
        return word.dropLastCharacters (1) + "IES";
    return word + "S";
}

} // namespace zelvo::mordavel
