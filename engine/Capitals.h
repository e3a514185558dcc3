#pragma once

#include <juce_core/juce_core.h>

namespace zelvo::capitals
{

/** text in capitals by Unicode's upper-case mapping, in every script that
    has capitals, the same whatever the user's locale (the C library's
    towupper, which the framework's toUpperCase uses, follows the locale and
    leaves anything past ASCII alone in the plain "C" one). A letter whose
    capital is two or three letters, as German sharp s, becomes all of them.
    Every text the window shows in capitals goes through here. */
juce::String upper (const juce::String& text);

/** The capital of one character, written to out (one to three characters);
    returns how many. A character without a capital is written as it is. */
int upper (juce::juce_wchar c, juce::juce_wchar out[3]) noexcept;

} // namespace zelvo::capitals
