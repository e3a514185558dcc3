/*
 * Capitalises text one character at a time: ASCII by arithmetic, the rest by binary search in two
 * sorted tables, first single entries that may give several letters, then runs that share one
 * offset.
 */
#include "Capitals.h"

#include "CapitalsTable.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace zelvo::capitals
{

int upper (juce::juce_wchar c, juce::juce_wchar out[3]) noexcept
{
    out[0] = c;
    if (c < 0x61)
        return 1;
    if (c <= 0x7a)
    {
        out[0] = c - 0x20;
        return 1;
    }
    if (c < 0xb5)
        return 1;

    const auto key = static_cast<char32_t> (c);
    const auto wide = std::lower_bound (std::begin (table::wide), std::end (table::wide), key,
                                        [] (const table::Wide& w, char32_t k) { return w.small < k; });
    if (wide != std::end (table::wide) && wide->small == key)
    {
        int n = 0;
        // Zero marks an unused slot, so n counts real letters only; the first replaces the c
        // already in out[0].
        for (const auto capital : wide->capitals)
            if (capital != 0)
                out[n++] = static_cast<juce::juce_wchar> (capital);
        return n;
    }

    // The last run that starts at or before c.
    const auto after = std::upper_bound (std::begin (table::runs), std::end (table::runs), key,
                                         [] (char32_t k, const table::Run& r) { return k < r.first; });
    if (after == std::begin (table::runs))
        return 1;
    const auto& run = *std::prev (after);
    // The search left run.first at or below key, so the unsigned difference cannot wrap. With
    // stride 2, a run from 0x101 shifts 0x103 but leaves 0x102 alone.
    if (key <= run.last && (key - run.first) % static_cast<char32_t> (run.stride) == 0)
        out[0] = static_cast<juce::juce_wchar> (static_cast<int> (c) + run.delta);
    return 1;
}

juce::String upper (const juce::String& text)
{
    std::vector<juce::juce_wchar> letters;
    letters.reserve (static_cast<size_t> (text.length()) + 4);
    juce::juce_wchar capitals[3];
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const int n = upper (p.getAndAdvance(), capitals);
        letters.insert (letters.end(), capitals, capitals + n);
    }
    // The String constructor below reads up to a zero, so even empty text needs one.
    letters.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (letters.data()));
}

} // namespace zelvo::capitals
