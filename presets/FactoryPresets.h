#pragma once

#include "Parameters.h"

#include <vector>

namespace zelvo::mordavel
{

/** One factory preset: a title, its section and a complete value set. */
struct Preset
{
    juce::String name;      // title shown in menus and in the undo history
    juce::String category;  // section; the GLASS bank's sections begin with "GLASS "
    ValueArray values {};   // plain values in table order
};

/** All 206 factory presets: the KNIFE bank (0..110), then the GLASS bank
    (111..205). Built on the first call, from any thread, exactly once; the list
    never changes afterwards, so it may be read without a lock. A preset's
    position is its program number. Not for the audio thread. */
const std::vector<Preset>& getFactoryPresets();

/** The title of a menu section of factory presets of one category: the
    category without "GLASS ", in the plural ("INIT" stays as it is). */
juce::String sectionTitle (const juce::String& category);

} // namespace zelvo::mordavel
