#include "Descifre.h"
#include "LookTestSupport.h"
#include "Typefaces.h"

#include <BinaryData.h>

#include <array>

using namespace looktest;
using zelvo::mordavel::LookAndFeel;

namespace
{
    constexpr const char* bodyFamily = "Zelvo Lettering";
    constexpr const char* headingFamily = "Syncopate";
    constexpr const char* kanaFamily = "Zelvo Descifre Kana";

    juce::String faceName (const juce::Font& f)
    {
        auto face = f.getTypefacePtr();
        return face != nullptr ? face->getName() : juce::String();
    }

    juce::Typeface::Ptr embedded (const char* data, int size)
    {
        return zelvo::fonts::load (data, static_cast<std::size_t> (size));
    }

    /** Whether a face draws a character with a glyph of its own. FreeType
        hands out the .notdef box for a character a face lacks, so a glyph
        counts only when its outline differs from that of a private-use
        character, which none of the faces maps. */
    bool hasGlyph (juce::Typeface& face, juce::juce_wchar c)
    {
        juce::Path outline, missing;
        face.getOutlineForGlyph (0xe000, missing);
        return face.getOutlineForGlyph (static_cast<int> (c), outline) && ! outline.isEmpty() && outline != missing;
    }

    juce::String missingGlyphs (juce::Typeface& face, const juce::String& chars)
    {
        juce::String missing;
        for (auto p = chars.getCharPointer(); ! p.isEmpty();)
            if (const auto c = p.getAndAdvance(); ! hasGlyph (face, c))
                missing << juce::String::charToString (c);
        return missing;
    }

    const juce::String capitalsAndDigits ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    const juce::String accented (juce::CharPointer_UTF8 ("\xc3\x89\xc3\x98\xc3\x81\xc3\x8d\xc3\x93\xc3\x9a\xc3\x91"));       // ÉØÁÍÓÚÑ
    const juce::String signs (juce::CharPointer_UTF8 ("\xc2\xb7\xc3\x97\xc2\xb0"));                                      // ·×°
} // namespace

//==============================================================================
TEST_F (LookTest, BodyFontHasAFloorOfFourteen)
{
    const std::array<std::pair<float, float>, 5> cases { { { 8.0f, 14.0f }, { 10.5f, 14.0f }, { 12.5f, 14.0f },
                                                          { 13.5f, 14.0f }, { 15.5f, 15.5f } } };
    for (auto skin : { Skin::zelvo, Skin::space })
    {
        useSkin (skin);
        for (const auto& [asked, height] : cases)
        {
            const auto f = LookAndFeel::font (asked);
            EXPECT_FLOAT_EQ (f.getHeight(), height) << asked;
            EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), 0.06f);
            EXPECT_EQ (f.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
            EXPECT_FALSE (f.isBold() || f.isItalic() || f.isUnderlined());
            EXPECT_TRUE (faceName (f).startsWith (bodyFamily)) << faceName (f);
        }
    }
}

TEST_F (LookTest, HeadingFollowsTheSkin)
{
    struct Case
    {
        Skin skin;
        float asked, height, kerning;
        const char* family;
    };
    const Case cases[] = {
        { Skin::zelvo, 10.5f, 14.0f, 0.06f, bodyFamily },   // 13.65, then the body floor
        { Skin::zelvo, 15.9f, 20.67f, 0.06f, bodyFamily },  // 1.3 h below 16
        { Skin::zelvo, 16.0f, 16.0f, 0.06f, bodyFamily },
        { Skin::zelvo, 20.0f, 20.0f, 0.06f, bodyFamily },
        { Skin::space, 10.5f, 8.658009f, 0.2f, headingFamily }, // 7.56 is below the floor
        { Skin::space, 20.0f, 14.4f, 0.2f, headingFamily },
        { Skin::space, 24.0f, 17.28f, 0.2f, headingFamily },
    };
    for (const auto& c : cases)
    {
        useSkin (c.skin);
        const auto f = LookAndFeel::heading (c.asked);
        EXPECT_NEAR (f.getHeight(), c.height, 1.0e-4f) << c.asked;
        EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), c.kerning) << c.asked;
        EXPECT_TRUE (faceName (f).startsWith (c.family)) << c.asked << " " << faceName (f);
    }
}

TEST_F (LookTest, DataFontIsTheMonospacedFace)
{
    for (auto skin : { Skin::zelvo, Skin::space })
    {
        useSkin (skin);
        for (const auto& [asked, height] : { std::pair { 8.0f, 10.0f }, std::pair { 9.0f, 10.0f }, std::pair { 12.0f, 12.0f } })
        {
            const auto f = LookAndFeel::data (asked);
            EXPECT_FLOAT_EQ (f.getHeight(), height);
            EXPECT_EQ (f.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
            EXPECT_EQ (f.getTypefaceStyle(), "Regular");
            EXPECT_FLOAT_EQ (f.getExtraKerningFactor(), 0.04f);
        }
    }
}

TEST_F (LookTest, FrameworkFontsWithoutATypefaceUseTheBodyFace)
{
    EXPECT_TRUE (faceName (juce::Font (17.0f)).startsWith (bodyFamily));
    EXPECT_TRUE (faceName (look->getPopupMenuFont()).startsWith (bodyFamily));
    EXPECT_FLOAT_EQ (look->getPopupMenuFont().getHeight(), 15.0f);
    juce::ComboBox box;
    EXPECT_FLOAT_EQ (look->getComboBoxFont (box).getHeight(), 14.0f);
    EXPECT_EQ (look->getPopupMenuBorderSize(), 4);
}

//==============================================================================
TEST (EmbeddedFonts, LoadWithTheirOwnNames)
{
    const auto body = embedded (BinaryData::SairaCondensedSemiBold_ttf, BinaryData::SairaCondensedSemiBold_ttfSize);
    const auto heading = embedded (BinaryData::SyncopateBold_ttf, BinaryData::SyncopateBold_ttfSize);
    const auto kana = embedded (zelvo::descifre::kana::data, zelvo::descifre::kana::dataSize);
    ASSERT_NE (body, nullptr);
    ASSERT_NE (heading, nullptr);
    ASSERT_NE (kana, nullptr);
    EXPECT_TRUE (body->getName().startsWith (bodyFamily)) << body->getName();
    EXPECT_TRUE (heading->getName().startsWith (headingFamily)) << heading->getName();
    EXPECT_TRUE (kana->getName().startsWith (kanaFamily)) << kana->getName();
    EXPECT_NE (zelvo::descifre::kanaTypeface(), nullptr);
}

TEST (EmbeddedFonts, CoverWhatTheyDraw)
{
    const auto body = embedded (BinaryData::SairaCondensedSemiBold_ttf, BinaryData::SairaCondensedSemiBold_ttfSize);
    const auto heading = embedded (BinaryData::SyncopateBold_ttf, BinaryData::SyncopateBold_ttfSize);
    const auto kana = embedded (zelvo::descifre::kana::data, zelvo::descifre::kana::dataSize);
    ASSERT_TRUE (body != nullptr && heading != nullptr && kana != nullptr);

    // The deciphering marks and digits are drawn in the body face.
    const auto marks = zelvo::descifre::marks().removeCharacters (" ");
    EXPECT_EQ (missingGlyphs (*body, capitalsAndDigits + accented + signs + marks + zelvo::descifre::digits()), "");
    EXPECT_EQ (missingGlyphs (*heading, capitalsAndDigits + accented), "");

    // Exactly the katakana of the table, nothing else.
    juce::String katakana;
    for (juce::juce_wchar c = 'A'; c <= 'Z'; ++c)
        katakana << juce::String::charToString (zelvo::descifre::katakanaFor (c));
    katakana << juce::String::charToString (zelvo::descifre::katakanaFor (0xd1)); // Ñ
    EXPECT_EQ (missingGlyphs (*kana, katakana), "");
    EXPECT_FALSE (hasGlyph (*kana, 'A'));
    EXPECT_FALSE (hasGlyph (*kana, 0x30ab)); // a katakana outside the table
    EXPECT_FALSE (hasGlyph (*body, 0x30a2)); // the body face holds no kana
}

TEST (EmbeddedFonts, LicenceTextsAreThere)
{
    const juce::String saira (BinaryData::SairaCondensedOFL_txt, (size_t) BinaryData::SairaCondensedOFL_txtSize);
    const juce::String syncopate (BinaryData::SyncopateApache2_0_txt, (size_t) BinaryData::SyncopateApache2_0_txtSize);
    const juce::String kana (BinaryData::ZelvoDescifreKanaOFL_txt, (size_t) BinaryData::ZelvoDescifreKanaOFL_txtSize);
    EXPECT_TRUE (saira.contains ("SIL OPEN FONT LICENSE Version 1.1"));
    EXPECT_TRUE (syncopate.contains ("Apache License") && syncopate.contains ("Version 2.0"));
    EXPECT_TRUE (kana.contains ("SIL OPEN FONT LICENSE Version 1.1"));
}

//==============================================================================
TEST (FontCheck, RefusesBytesThatAreNotAFont)
{
    const auto* body = BinaryData::SairaCondensedSemiBold_ttf;
    const auto bodySize = static_cast<std::size_t> (BinaryData::SairaCondensedSemiBold_ttfSize);
    ASSERT_TRUE (zelvo::fonts::isFont (body, bodySize));
    ASSERT_TRUE (zelvo::fonts::isFont (zelvo::descifre::kana::data, (std::size_t) zelvo::descifre::kana::dataSize));

    juce::MemoryBlock copy (body, bodySize);
    auto* bytes = static_cast<unsigned char*> (copy.getData());

    juce::MemoryBlock badVersion (copy);
    static_cast<unsigned char*> (badVersion.getData())[0] = 0x7f;

    // The first table record's length (bytes 12 + 12 .. 15) pointing past the end.
    juce::MemoryBlock tableOutside (copy);
    auto* record = static_cast<unsigned char*> (tableOutside.getData()) + 12;
    record[12] = record[13] = record[14] = record[15] = 0xff;

    // No tables at all.
    juce::MemoryBlock noTables (copy);
    static_cast<unsigned char*> (noTables.getData())[4] = 0;
    static_cast<unsigned char*> (noTables.getData())[5] = 0;

    const juce::String text ("This is not a font, only a licence text.");
    const struct
    {
        const char* what;
        const void* data;
        std::size_t size;
    } notFonts[] = {
        { "null", nullptr, 0 },
        { "empty", bytes, 0 },
        { "header only", bytes, 12 },
        { "cut after its table directory", bytes, 200 },
        { "cut in half", bytes, bodySize / 2 },
        { "text", text.toRawUTF8(), text.getNumBytesAsUTF8() },
        { "licence", BinaryData::SairaCondensedOFL_txt, (std::size_t) BinaryData::SairaCondensedOFL_txtSize },
        { "wrong version", badVersion.getData(), badVersion.getSize() },
        { "table outside", tableOutside.getData(), tableOutside.getSize() },
        { "no tables", noTables.getData(), noTables.getSize() },
    };

    for (const auto& blob : notFonts)
    {
        EXPECT_FALSE (zelvo::fonts::isFont (blob.data, blob.size)) << blob.what;
        EXPECT_EQ (zelvo::fonts::load (blob.data, blob.size), nullptr) << blob.what;
    }
}

TEST_F (LookTest, ANonFontBodyFallsBackToTheFrameworkFace)
{
    const juce::String notAFont ("true and then nothing a font would hold");
    LookAndFeel broken (notAFont.toRawUTF8(), notAFont.getNumBytesAsUTF8());
    juce::LookAndFeel::setDefaultLookAndFeel (&broken);
    juce::Typeface::clearTypefaceCache();

    const auto f = LookAndFeel::font (15.0f);
    EXPECT_FALSE (faceName (f).startsWith (bodyFamily)) << faceName (f);
    EXPECT_FLOAT_EQ (f.getHeight(), 15.0f);

    // It still draws.
    juce::TextButton button ("FRENO");
    button.setBounds (0, 0, 60, 20);
    const auto image = render (60, 20, palette().background, [&] (juce::Graphics& g) {
        broken.drawButtonBackground (g, button, {}, false, false);
        broken.drawButtonText (g, button, false, false);
    });
    EXPECT_GT (countOff (image, { 10.0f, 2.0f, 40.0f, 16.0f }, probe (image, 3.0f, 10.0f)), 0);

    juce::LookAndFeel::setDefaultLookAndFeel (look.get());
    juce::Typeface::clearTypefaceCache();
}
