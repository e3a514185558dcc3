#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace juce
{
// Readable string lists in test failures.
inline void PrintTo (const StringArray& list, std::ostream* os)
{
    *os << "{ \"" << list.joinIntoString ("\", \"") << "\" }";
}
} // namespace juce
