// Capitals by Unicode, whatever the locale.
#include "Capitals.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace
{
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
} // namespace

TEST (Capitals, EveryScriptWithCapitals)
{
    const struct { const char* small; const char* capitals; } cases[] {
        { "", "" },
        { "saved | dark.mordavel 2", "SAVED | DARK.MORDAVEL 2" },
        { "\xc5\x82\xc3\xb3" "d\xc5\xba", "\xc5\x81\xc3\x93" "D\xc5\xb9" },                   // lodz, Latin Extended-A
        { "\xc3\xa9\xc3\xa0\xc3\xbc\xc3\xb1\xc3\xa7\xc3\xbf", "\xc3\x89\xc3\x80\xc3\x9c\xc3\x91\xc3\x87\xc5\xb8" }, // Latin-1, y with diaeresis
        { "\xd0\x96\xd1\x83\xd0\xba \xd1\x91\xd0\xb6 \xd1\x92", "\xd0\x96\xd0\xa3\xd0\x9a \xd0\x81\xd0\x96 \xd0\x82" }, // Cyrillic
        { "\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1 \xcf\x82", "\xce\xa9\xce\x9c\xce\x88\xce\x93\xce\x91 \xce\xa3" },   // Greek, final sigma
        { "\xd5\xb0\xd5\xa1\xd5\xb5", "\xd5\x80\xd4\xb1\xd5\x85" },                              // Armenian
        { "\xe2\xb4\x80", "\xe1\x82\xa0" },                                                      // Georgian Nuskhuri
        { "\xe1\x83\x97\xe1\x83\x91\xe1\x83\x98\xe1\x83\x9a\xe1\x83\x98\xe1\x83\xa1\xe1\x83\x98", // Georgian Mkhedruli
          "\xe1\x83\x97\xe1\x83\x91\xe1\x83\x98\xe1\x83\x9a\xe1\x83\x98\xe1\x83\xa1\xe1\x83\x98" }, // stays: few fonts draw its capitals
        { "\xe1\xba\xa1\xc7\x86\xc7\x85", "\xe1\xba\xa0\xc7\x84\xc7\x84" },                     // Vietnamese a, dz digraphs
        { "\xc4\xb1i", "II" },                                                                   // dotless and dotted i alike
        { "stra\xc3\x9f" "e", "STRASSE" },                                                       // sharp s is two capitals
        { "\xef\xac\x81" "n \xc5\x89", "FIN \xca\xbcN" },                                        // ligature fi, n with apostrophe
        { "\xce\x90", "\xce\x99\xcc\x88\xcc\x81" },                                              // Greek iota with both marks
        { "\xe1\xbe\xb3", "\xce\x91\xce\x99" },                                                  // alpha with iota below
        { "\xd6\x87", "\xd4\xb5\xd5\x92" },                                                      // Armenian ligature ech yiwn
        { "\xc2\xb5", "\xce\x9c" },                                                              // micro sign
        { "\xe2\xb0\xb0\xe2\xb2\x81\xea\x99\x81\xea\xad\xb0", "\xe2\xb0\x80\xe2\xb2\x80\xea\x99\x80\xe1\x8e\xa0" }, // Glagolitic, Coptic, Cyrillic ext., Cherokee
        { "\xf0\x90\x90\xa8\xf0\x9e\xa4\xa2", "\xf0\x90\x90\x80\xf0\x9e\xa4\x80" },              // Deseret, Adlam (past the BMP)
        { "\xef\xbd\x81\xe2\x93\x90\xe2\x85\xb0", "\xef\xbc\xa1\xe2\x92\xb6\xe2\x85\xa0" },      // fullwidth, circled, Roman numeral
        { "\xe6\x97\xa5\xe6\x9c\xac \xe3\x82\xa2 123 -_/ \xe1\xba\x9e", "\xe6\x97\xa5\xe6\x9c\xac \xe3\x82\xa2 123 -_/ \xe1\xba\x9e" }, // no capitals; capital sharp s stays
    };
    for (const auto& c : cases)
        EXPECT_EQ (zelvo::capitals::upper (utf8 (c.small)), utf8 (c.capitals)) << c.small;
}

TEST (Capitals, AgreeWithTheCLibraryInItsUnicodeLocaleButNeverAskIt)
{
    // The C library's own table, asked through a locale object of the test's
    // own: the process's locale stays the plain "C" one, where towupper knows
    // nothing past ASCII, and the capitals are the same.
    const auto unicode = newlocale (LC_CTYPE_MASK, "C.UTF-8", locale_t {});
    if (unicode == locale_t {})
        GTEST_SKIP() << "no C.UTF-8 locale here";
    ASSERT_STREQ (std::setlocale (LC_CTYPE, nullptr), "C");
    ASSERT_EQ (std::towupper (0x436), 0x436u);

    int compared = 0, differ = 0;
    for (juce::juce_wchar c = 1; c < 0x110000; ++c)
    {
        if (c >= 0xd800 && c < 0xe000)
            continue;
        juce::juce_wchar ours[3];
        if (zelvo::capitals::upper (c, ours) != 1)
            continue; // a capital of two or three letters: the C library knows only single ones
        const auto theirs = (juce::juce_wchar) towupper_l ((wint_t) c, unicode);
        const bool mkhedruli = c >= 0x10d0 && c < 0x1100;
        if (mkhedruli)
        {
            EXPECT_EQ (ours[0], c);
            continue;
        }
        ++compared;
        if (ours[0] != theirs && ++differ < 20)
            ADD_FAILURE() << std::hex << "U+" << (int) c << ": ours U+" << (int) ours[0] << ", the C library's U+" << (int) theirs;
    }
    freelocale (unicode);
    EXPECT_EQ (differ, 0);
    EXPECT_GT (compared, 1000000);
}
