/*
 * Makes a text appear as if it were being deciphered: each character runs through a few random
 * glyphs before it settles. Text::set() does all the random work up front and stores a start time
 * and a glyph list per character, and Text::shown() only looks up which glyph is due at a given
 * time. The two must therefore be given times from the same clock. Without cells, because the
 * effect is off or the text is empty, shown() returns the text itself.
 */
#include "Descifre.h"

#include "Typefaces.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwctype>

namespace zelvo::descifre
{

namespace kana
{
    // A reference, so it is bound before any dynamic initialisation runs.
    const char* const& data = BinaryData::ZelvoDescifreKana_ttf;
    const int dataSize = BinaryData::ZelvoDescifreKana_ttfSize;
} // namespace kana

namespace
{
    constexpr double firstStartMs = 120.0, lagMs = 160.0, spacingMs = 55.0, spreadMs = 550.0;

    /** The bytes of a code point as strict UTF-8, or 0 bytes for one that has none. */
    int encode (std::uint32_t c, unsigned char (&out)[4]) noexcept
    {
        if (c < 0x80)
        {
            out[0] = (unsigned char) c;
            return 1;
        }
        if (c < 0x800)
        {
            // The lead byte holds the top bits and each following byte six more: 0xd8 becomes 0xc3
            // 0x98.
            out[0] = (unsigned char) (0xc0 | (c >> 6));
            out[1] = (unsigned char) (0x80 | (c & 0x3f));
            return 2;
        }
        if (c >= 0xd800 && c <= 0xdfff)
            return 0;
        if (c < 0x10000)
        {
            out[0] = (unsigned char) (0xe0 | (c >> 12));
            out[1] = (unsigned char) (0x80 | ((c >> 6) & 0x3f));
            out[2] = (unsigned char) (0x80 | (c & 0x3f));
            return 3;
        }
        if (c <= 0x10ffff)
        {
            out[0] = (unsigned char) (0xf0 | (c >> 18));
            out[1] = (unsigned char) (0x80 | ((c >> 12) & 0x3f));
            out[2] = (unsigned char) (0x80 | ((c >> 6) & 0x3f));
            out[3] = (unsigned char) (0x80 | (c & 0x3f));
            return 4;
        }
        return 0;
    }

    /** True when the bytes JUCE's lenient decoder read for c are c's own strict
        encoding (no overlong form, surrogate, stray or missing byte). */
    bool wellFormed (const char* from, const char* to, std::uint32_t c) noexcept
    {
        unsigned char strict[4];
        const auto length = encode (c, strict);
        // The lengths are compared first, so the byte comparison never reads beyond what the
        // decoder consumed.
        return length > 0 && length == to - from && std::equal (strict, strict + length, reinterpret_cast<const unsigned char*> (from));
    }

    bool isSpace (juce::juce_wchar c) noexcept
    {
        return std::iswspace (static_cast<std::wint_t> (static_cast<std::uint32_t> (c))) != 0;
    }

    /** juce::Random's seed from a double clock; out-of-range or NaN times give 0. */
    std::int64_t clockSeed (double nowMs) noexcept
    {
        // The limit lies just below the largest 64-bit integer, so the cast is defined; a
        // comparison with NaN is false and so gives 0 as well.
        const double scaled = 7.0 * nowMs;
        return std::abs (scaled) < 9.0e18 ? static_cast<std::int64_t> (scaled) : 0;
    }
} // namespace

bool& enabled() noexcept
{
    // Callers get a reference and can switch the effect; set() reads it, so a text already running
    // plays to its end.
    static bool on = true;
    return on;
}

const juce::String& marks()
{
    static const juce::String m (juce::CharPointer_UTF8 ("\xc3\x98\xc2\xb7:/+\xc3\x97=#%\xc2\xb0*<>"));
    return m;
}

const juce::String& digits()
{
    static const juce::String d ("0123456789");
    return d;
}

juce::Typeface::Ptr kanaTypeface()
{
    // Loaded on the first call and kept, even if the result is null; set() then leaves the kana
    // out.
    static const juce::Typeface::Ptr face = fonts::load (kana::data, static_cast<std::size_t> (kana::dataSize));
    return face;
}

juce::juce_wchar katakanaFor (juce::juce_wchar c) noexcept
{
    // Explicit ASCII upper-casing: the C library's toupper is undefined past 255.
    if (c >= 'a' && c <= 'z')
        c -= 'a' - 'A';

    static constexpr juce::juce_wchar letters[26] = {
        0x30a2, 0x30d3, 0x30b7, 0x30c7, 0x30a8, 0x30d5, 0x30b8, 0x30cf, 0x30a4, 0x30b8, 0x30b1, 0x30eb, 0x30e0,
        0x30f3, 0x30aa, 0x30d4, 0x30ad, 0x30e9, 0x30b9, 0x30c8, 0x30a6, 0x30f4, 0x30ef, 0x30af, 0x30e4, 0x30bc
    };
    if (c >= 'A' && c <= 'Z')
        return letters[c - 'A'];

    // Only these capitals are mapped, as the folding above covers ASCII alone. 0 means that there
    // is no kana for the character.
    switch (c)
    {
        case 0x00c1: return 0x30a2; // Á
        case 0x00c9: return 0x30a8; // É
        case 0x00cd: return 0x30a4; // Í
        case 0x00d1: return 0x30cb; // Ñ
        case 0x00d3: return 0x30aa; // Ó
        case 0x00d8: return 0x30aa; // Ø
        case 0x00da: return 0x30a6; // Ú
        default: return 0;
    }
}

void Text::set (const juce::String& newText, double nowMs)
{
    text = newText;
    cells.clear();
    endMs = 0.0;

    if (! enabled() || text.isEmpty())
        return;

    // One pass for the characters and the hash; a malformed sequence hashes as U+FFFD.
    std::vector<juce::juce_wchar> chars;
    std::uint64_t hash = 0;
    for (auto p = text.getCharPointer();;)
    {
        const char* from = p.getAddress();
        const auto c = p.getAndAdvance();
        if (c == 0)
            break;

        const auto code = static_cast<std::uint32_t> (c);
        chars.push_back (c);
        // The hash may wrap, which is harmless in unsigned arithmetic.
        hash = hash * 101u + (wellFormed (from, p.getAddress(), code) ? code : 0xfffdu);
    }

    const auto n = chars.size();
    // A single character would divide by zero. Up to 11 characters keep the full 55 ms; 23 get 25
    // ms each, so the last one's fixed delay never grows past 550 ms.
    const double spacing = n == 1 ? spacingMs : std::min (spacingMs, spreadMs / static_cast<double> (n - 1));
    endMs = nowMs;

    // Time and text together make the seed: the same pair replays the same glyphs, while different
    // texts set at the same moment usually differ. The order of the draws below is part of that
    // result.
    juce::Random random (clockSeed (nowMs) ^ static_cast<std::int64_t> (hash));
    const auto& markSet = marks();
    const auto& digitSet = digits();

    cells.reserve (n);
    for (std::size_t j = 0; j < n; ++j)
    {
        const auto c = chars[j];
        Cell cell;
        cell.finalChar = c;
        cell.startMs = nowMs + firstStartMs + static_cast<double> (j) * spacing + static_cast<double> (random.nextFloat()) * lagMs;

        // White space gets itself as its only glyph, so gaps between words stay blank throughout.
        if (! isSpace (c))
        {
            for (int i = 0; i < 3; ++i)
                cell.glyphs.push_back (markSet[random.nextInt (markSet.length())]);
            for (int i = 0; i < 2; ++i)
                cell.glyphs.push_back (digitSet[random.nextInt (digitSet.length())]);

            if (const auto k = katakanaFor (c); k != 0 && kanaTypeface() != nullptr)
                cell.glyphs.insert (cell.glyphs.end(), 2, k);
        }
        // The real character must come last, since shown() stays on the last glyph. A letter with
        // kana has 3 + 2 + 2 + 1 = 8 glyphs, others 6.
        cell.glyphs.push_back (c);

        // The last glyph appears after size - 1 intervals, so at endMs every cell has settled.
        endMs = std::max (endMs, cell.startMs + glyphMs * static_cast<double> (cell.glyphs.size() - 1));
        cells.push_back (std::move (cell));
    }
}

juce::String Text::shown (double nowMs) const
{
    if (cells.empty() || nowMs >= endMs)
        return text;

    std::vector<juce::juce_wchar> out;
    out.reserve (cells.size() + 1);
    for (const auto& cell : cells)
    {
        std::size_t index = 0;
        // Before its start a cell shows glyph 0, so a waiting character is already a mark and not
        // a blank.
        if (nowMs >= cell.startMs)
            index = std::min (static_cast<std::size_t> ((nowMs - cell.startMs) / glyphMs), cell.glyphs.size() - 1);
        out.push_back (cell.glyphs[index]);
    }
    // The string constructor reads up to a terminating zero, which the cells don't supply.
    out.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::CharPointer_UTF32::CharType*> (out.data())));
}

} // namespace zelvo::descifre
