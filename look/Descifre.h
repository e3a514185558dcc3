#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace zelvo::descifre
{

/** The kana font: a TrueType face holding the 26 katakana of the table below. */
namespace kana
{
    extern const char* const& data;
    extern const int dataSize;
} // namespace kana

/** The process-wide switch: on unless the editor's settings, the view menu or
    the STILL animation rate turn it off. Message thread. */
bool& enabled() noexcept;

/** "Ø·:/+×=#%°*<>", the marks a character shows first. */
const juce::String& marks();

/** "0123456789". */
const juce::String& digits();

/** The kana face, made on first use; null when the font data will not load.
    Painters draw glyphs in U+30A0..U+30FF with it. */
juce::Typeface::Ptr kanaTypeface();

/** The katakana a character shows, or 0 for none. ASCII a-z count as A-Z;
    other lower-case letters (á, ñ) have none; A-Z, Á É Í Ó Ú Ø Ñ have one. */
juce::juce_wchar katakanaFor (juce::juce_wchar c) noexcept;

/** A text that deciphers into place: after each set, every character shows
    three marks, two digits and, for a letter, its katakana twice, 95 ms each,
    then settles, the characters left to right. The same text set at the same
    millisecond deciphers the same way. Message thread. */
class Text
{
public:
    struct Cell
    {
        juce::juce_wchar finalChar = 0;
        double startMs = 0.0;                  // when it starts stepping
        std::vector<juce::juce_wchar> glyphs;  // the last one is finalChar
    };

    /** Stores the text and starts a deciphering at nowMs (the caller's clock). */
    void set (const juce::String& newText, double nowMs);

    /** What to draw at nowMs: one glyph per cell while deciphering, else the text. */
    juce::String shown (double nowMs) const;

    /** Whether a deciphering still runs at nowMs. */
    bool deciphering (double nowMs) const noexcept { return ! cells.empty() && nowMs < endMs; }

    juce::String text;        // the text last set
    std::vector<Cell> cells;  // one per character; empty when off or empty
    double endMs = 0.0;       // from here on the plain text shows; 0 when none ran

    static constexpr double glyphMs = 95.0;
};

} // namespace zelvo::descifre
