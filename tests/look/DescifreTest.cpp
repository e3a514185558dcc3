/*
 * Drives the deciphering animation with made-up clock readings and checks both the data it builds
 * and the text it shows. A test gives Text::set a string and a time in milliseconds, inspects the
 * resulting cells (glyph sequence, start time, final character), then asks shown or deciphering
 * about chosen moments. No test waits, because time is an argument. The on/off switch is state
 * shared between tests, so the one that changes it goes through Switch, which puts it back.
 */
#include "Descifre.h"

#include <gtest/gtest.h>

#include <cmath>

using zelvo::descifre::katakanaFor;
using zelvo::descifre::Text;

namespace
{
    /** Turns the switch on or off for one test. */
    struct Switch
    {
        // The initialiser copies the old value before the body overwrites it, so the destructor
        // can restore it even when a fatal assertion leaves the test early.
        explicit Switch (bool on) : saved (zelvo::descifre::enabled()) { zelvo::descifre::enabled() = on; }
        ~Switch() { zelvo::descifre::enabled() = saved; }
        bool saved;
    };

    // Non-ASCII bytes must go through CharPointer_UTF8, because juce::String takes a plain char
    // pointer as ASCII.
    juce::String utf8 (const char* bytes) { return juce::String (juce::CharPointer_UTF8 (bytes)); }

    bool isMark (juce::juce_wchar c) { return zelvo::descifre::marks().containsChar (c); }
    bool isDigit (juce::juce_wchar c) { return zelvo::descifre::digits().containsChar (c); }

    // Well above zero, so an endMs of 0 cannot be confused with a time counted from here.
    constexpr double now = 123456.0;
} // namespace

TEST (Descifre, TablesAndSwitch)
{
    EXPECT_TRUE (zelvo::descifre::enabled());
    EXPECT_EQ (zelvo::descifre::marks(), utf8 ("\xc3\x98\xc2\xb7:/+\xc3\x97=#%\xc2\xb0*<>"));
    // Counts characters, not bytes: Ø, ·, × and ° take two bytes each, so the literal holds 17
    // bytes.
    EXPECT_EQ (zelvo::descifre::marks().length(), 13);
    EXPECT_EQ (zelvo::descifre::digits(), "0123456789");
}

TEST (Descifre, KatakanaAfterAsciiUpperCasing)
{
    // Lower-case ASCII maps like its capital, but á, ñ and ø give 0 because the upper-casing stops
    // at ASCII. The characters @, [, ` and { sit directly beside the two letter ranges and catch a
    // bound that is off by one.
    const struct
    {
        juce::juce_wchar c, kana;
    } cases[] = {
        { 'A', 0x30a2 }, { 'a', 0x30a2 }, { 0xc1, 0x30a2 } /* Á */, { 0xe1, 0 } /* á */,
        { 'G', 0x30b8 }, { 'j', 0x30b8 }, { 'Z', 0x30bc }, { 'z', 0x30bc },
        { 0xd1, 0x30cb } /* Ñ */, { 0xf1, 0 } /* ñ */, { 0xd8, 0x30aa } /* Ø */, { 0xf8, 0 } /* ø */,
        { 0xc9, 0x30a8 } /* É */, { 0xcd, 0x30a4 } /* Í */, { 0xd3, 0x30aa } /* Ó */, { 0xda, 0x30a6 } /* Ú */,
        { 0xc0, 0 } /* À */, { '1', 0 }, { ' ', 0 }, { '@', 0 }, { '[', 0 }, { '`', 0 }, { '{', 0 },
        { 0x30a2, 0 }, { 0x1f600, 0 }, { 0x10ffff, 0 }, { -5, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (katakanaFor (c.c), c.kana) << (int) c.c;
}

TEST (Descifre, SwitchedOffShowsTheTextAtOnce)
{
    const Switch off (false);
    Text t;
    t.set ("MORDAVEL", now);
    EXPECT_TRUE (t.cells.empty());
    EXPECT_EQ (t.endMs, 0.0);
    // The first moment lies before set was called: with no cells, the time has no influence on the
    // text.
    for (double at : { now - 1000.0, now, now + 200.0, now + 5000.0 })
        EXPECT_EQ (t.shown (at), "MORDAVEL");
}

TEST (Descifre, EmptyTextHasNoCells)
{
    Text t;
    t.set ("MORDAVEL", now);
    // The second call must drop the eight cells and the end time left by the first.
    t.set ({}, now + 10.0);
    EXPECT_TRUE (t.cells.empty());
    EXPECT_EQ (t.endMs, 0.0);
    EXPECT_EQ (t.shown (now + 20.0), "");
}

TEST (Descifre, LettersSpacesAndSigns)
{
    Text t;
    t.set ("A B", now);
    ASSERT_EQ (t.cells.size(), 3u);
    EXPECT_EQ (t.cells[0].glyphs.size(), 8u);
    EXPECT_EQ (t.cells[1].glyphs.size(), 1u);
    EXPECT_EQ (t.cells[2].glyphs.size(), 8u);

    for (const auto& cell : t.cells)
        EXPECT_EQ (cell.glyphs.back(), cell.finalChar);

    // Three marks, two digits, the katakana twice, the letter.
    const auto& a = t.cells[0].glyphs;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (isMark (a[(size_t) i])) << i;
    EXPECT_TRUE (isDigit (a[3]) && isDigit (a[4]));
    EXPECT_EQ (a[5], 0x30a2);
    EXPECT_EQ (a[6], 0x30a2);
    EXPECT_EQ (t.cells[2].glyphs[5], 0x30d3);

    // The space is a space from the start; signs get no katakana.
    EXPECT_EQ (t.shown (now).substring (1, 2), " ");
    t.set ("7-", now);
    // Six is three marks, two digits and the character itself; the two katakana steps are what
    // bring a letter to eight.
    EXPECT_EQ (t.cells[0].glyphs.size(), 6u);
    EXPECT_EQ (t.cells[1].glyphs.size(), 6u);

    // Lower-case ASCII gets its capital's katakana; á and ñ none, Á and Ñ theirs.
    t.set (utf8 ("a\xc3\xa1\xc3\x81\xc3\xb1\xc3\x91"), now);
    ASSERT_EQ (t.cells.size(), 5u);
    const size_t expected[] = { 8, 6, 8, 6, 8 };
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ (t.cells[i].glyphs.size(), expected[i]) << i;
}

TEST (Descifre, StartsAndSettlesOnTime)
{
    Text one;
    // One character has no gaps, so a spacing of 550 / (length - 1) would divide by zero here. The
    // start still falls 120 to 280 ms after now.
    one.set ("X", now);
    ASSERT_EQ (one.cells.size(), 1u);
    EXPECT_GE (one.cells[0].startMs, now + 120.0);
    EXPECT_LT (one.cells[0].startMs, now + 280.0);

    Text t;
    t.set ("ZELVO 07", now);
    // Eight characters have seven gaps: 550 / 7 is about 78.6, so the cap of 55 wins and the last
    // cell starts no earlier than now + 120 + 385.
    const double spacing = std::min (55.0, 550.0 / 7.0);
    double last = 0.0;
    for (size_t j = 0; j < t.cells.size(); ++j)
    {
        const auto& cell = t.cells[j];
        const double lag = cell.startMs - (now + 120.0 + (double) j * spacing);
        EXPECT_GE (lag, 0.0) << j;
        EXPECT_LT (lag, 160.0) << j;

        // The first glyph is already showing at startMs, so n glyphs need n - 1 steps. The space
        // has one glyph and settles the moment it starts.
        const double settled = cell.startMs + 95.0 * (double) (cell.glyphs.size() - 1);
        last = std::max (last, settled);
        const auto shownAt = [&] (double ms) { return t.shown (ms)[(int) j]; };

        // Its first glyph until it starts, then one glyph every 95 ms.
        EXPECT_EQ (shownAt (cell.startMs - 1.0), cell.glyphs.front()) << j;
        EXPECT_EQ (shownAt (now), cell.glyphs.front()) << j;
        // Reads 1 ms into the step, so rounding at the exact boundary cannot select the
        // neighbouring glyph.
        for (size_t k = 0; k < cell.glyphs.size(); ++k)
            EXPECT_EQ (shownAt (cell.startMs + 95.0 * (double) k + 1.0), cell.glyphs[k]) << j << " " << k;
        EXPECT_EQ (shownAt (cell.startMs + 5000.0), cell.finalChar) << j;

        if (cell.glyphs.size() > 1 && settled - 1.0 < t.endMs)
        {
            EXPECT_EQ (shownAt (settled - 1.0), cell.glyphs[cell.glyphs.size() - 2]) << j;
        }
    }
    // The end is the latest settling time, not that of the last character. With equal lags, the O
    // at index 4 settles at now + 120 + 220 + 665 = 1005, the 7 at index 7 at 120 + 385 + 475 =
    // 980.
    EXPECT_DOUBLE_EQ (t.endMs, last);

    // A plain character settles 475 ms after its start, a letter 665 ms after.
    EXPECT_DOUBLE_EQ (t.cells[5].startMs + 95.0 * 5, t.cells[5].startMs + 475.0);

    EXPECT_EQ (t.shown (t.endMs), "ZELVO 07");
    EXPECT_EQ (t.shown (t.endMs + 100000.0), "ZELVO 07");
    EXPECT_TRUE (t.deciphering (t.endMs - 1.0));
    EXPECT_FALSE (t.deciphering (t.endMs));
}

TEST (Descifre, LongTextsSpreadOverAtMostHalfASecond)
{
    Text t;
    // Fifty characters make 49 gaps of about 11.2 ms, below the cap of 55, so the last start stays
    // within 670 to 830 ms after now.
    const juce::String name ("A VERY LONG PRESET NAME THAT GOES ON AND ON AND ON");
    t.set (name, now);
    ASSERT_EQ ((int) t.cells.size(), name.length());
    EXPECT_LT (t.cells.back().startMs, now + 120.0 + 550.0 + 160.0);
    EXPECT_GE (t.cells.back().startMs, now + 120.0 + 550.0);
    EXPECT_LE (t.endMs, now + 120.0 + 550.0 + 160.0 + 95.0 * 7);
}

TEST (Descifre, SameTextSameMillisecondSameDeciphering)
{
    Text a, b, later;
    a.set ("Glass Cathedral", now);
    b.set ("Glass Cathedral", now);
    later.set ("Glass Cathedral", now + 1.0);

    ASSERT_EQ (a.cells.size(), b.cells.size());
    bool differs = false;
    for (size_t i = 0; i < a.cells.size(); ++i)
    {
        EXPECT_EQ (a.cells[i].glyphs, b.cells[i].glyphs);
        EXPECT_EQ (a.cells[i].startMs, b.cells[i].startMs);
        // Collected over the whole text, since a single cell may draw the same glyphs from two
        // different seeds.
        differs = differs || a.cells[i].glyphs != later.cells[i].glyphs;
    }
    EXPECT_EQ (a.endMs, b.endMs);
    EXPECT_TRUE (differs);

    // Thousands of characters: the hash wraps, the result is still the same twice.
    const auto huge = juce::String::repeatedString (utf8 ("\xc3\x98MORDAVEL\xe2\x80\xa2"), 500);
    a.set (huge, 1.0e9);
    b.set (huge, 1.0e9);
    EXPECT_EQ (a.shown (1.0e9 + 300.0), b.shown (1.0e9 + 300.0));
}

TEST (Descifre, MalformedUtf8HashesAsTheReplacementCharacter)
{
    // 0xff starts no sequence; the framework decodes it to a character of its own.
    const juce::String malformed (juce::CharPointer_UTF8 ("A\xff" "B"));
    const auto replaced = utf8 ("A\xef\xbf\xbd" "B");

    Text a, b;
    a.set (malformed, now);
    b.set (replaced, now);
    ASSERT_EQ (a.cells.size(), 3u);
    ASSERT_EQ (b.cells.size(), 3u);
    EXPECT_EQ (a.cells[1].glyphs.back(), a.cells[1].finalChar);
    EXPECT_NE (a.cells[1].finalChar, 0xfffd);

    // Same seed, same draws: only the final characters differ.
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (a.cells[i].startMs, b.cells[i].startMs) << i;
        ASSERT_EQ (a.cells[i].glyphs.size(), b.cells[i].glyphs.size()) << i;
        // Stops before the last glyph, which is the final character and differs in the middle
        // cell.
        for (size_t k = 0; k + 1 < a.cells[i].glyphs.size(); ++k)
            EXPECT_EQ (a.cells[i].glyphs[k], b.cells[i].glyphs[k]) << i << " " << k;
    }

    // A truncated sequence and an encoded surrogate count as malformed too.
    for (const char* bytes : { "A\xe3\x81" "B", "A\xed\xa0\x80" "B" })
    {
        Text c;
        c.set (juce::String (juce::CharPointer_UTF8 (bytes)), now);
        ASSERT_EQ (c.cells.size(), 3u) << bytes;
        EXPECT_EQ (c.cells[0].glyphs, b.cells[0].glyphs);
        EXPECT_EQ (c.cells[1].startMs, b.cells[1].startMs);
    }
}
