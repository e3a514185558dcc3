/*
 * Checks the path from embedded font bytes to painted letters. Raw bytes pass isFont and load to
 * become a typeface, Coverage reads which characters they map, and withFallback joins faces into a
 * chain that picks one for a given character and can ask systemFaceFor for more. Other tests pin
 * the heights, kerning and faces LookAndFeel returns for the two skins. The skin, the default
 * look, the typeface cache and the system face finder are shared state, so a test that replaces
 * the look or the finder must restore it, and the cache is cleared where faces have to be looked
 * up again.
 */
#include "Descifre.h"
#include "LookTestSupport.h"
#include "Typefaces.h"

#include <BinaryData.h>

#include <array>
#include <iostream>
#include <tuple>

using namespace looktest;
using zelvo::mordavel::LookAndFeel;

namespace
{
    // Compared as prefixes with startsWith, so a style suffix in the reported name does no harm.
    // The body face reports this family although its data constants are called SairaCondensed.
    constexpr const char* bodyFamily = "Zelvo Lettering";
    constexpr const char* headingFamily = "Syncopate";
    constexpr const char* kanaFamily = "Zelvo Descifre Kana";

    juce::String faceName (const juce::Font& f)
    {
        // Asks the resolved typeface, since the name stored in a font may be a placeholder such as
        // the default sans-serif one, which says nothing about the face that draws.
        auto face = f.getTypefacePtr();
        return face != nullptr ? face->getName() : juce::String();
    }

    juce::Typeface::Ptr embedded (const char* data, int size)
    {
        // The embedded sizes are ints, load wants a size_t. It gives null for bytes it refuses, so
        // callers test the pointer before using it.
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
        // The character code is passed as the glyph number. A blank character such as the space
        // has an empty outline and therefore counts as missing.
        return face.getOutlineForGlyph (static_cast<int> (c), outline) && ! outline.isEmpty() && outline != missing;
    }

    juce::String missingGlyphs (juce::Typeface& face, const juce::String& chars)
    {
        // Returns the missing characters rather than a bool, so a comparison with an empty string
        // prints exactly which ones failed.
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
    // Sizes asked for and received: anything under 14 is raised to 14, while 15.5 passes
    // unchanged. The skin makes no difference.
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
            // The font itself keeps the placeholder name; the body face appears when the typeface
            // is resolved, which the check of faceName below covers.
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
    // In the zelvo skin sizes below 16 grow by 1.3, so 15.9 gives 20.67 while 16 stays 16: the
    // height drops at that border. In the space skin the height is 0.72 of the size asked for, 20
    // giving 14.4, with a floor of about 8.66.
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
        // The floor here is 10, lower than the body font's 14: 8 and 9 both become 10, and 12 is
        // kept.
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
    // A font made from a height alone carries the default sans-serif name, and the current look
    // resolves that to the body face.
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
    // Other tests dereference this pointer without a check of their own.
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
    // Letters that share a katakana, such as G and J, add it twice, which does not affect the
    // check. Ñ has an entry of its own outside A to Z and is added separately.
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
    // The explicit length bounds the read to the embedded data.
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
    // The intact bytes have to pass first; otherwise the refusals below would prove nothing about
    // the damage done to the copies.
    ASSERT_TRUE (zelvo::fonts::isFont (body, bodySize));
    ASSERT_TRUE (zelvo::fonts::isFont (zelvo::descifre::kana::data, (std::size_t) zelvo::descifre::kana::dataSize));

    juce::MemoryBlock copy (body, bodySize);
    auto* bytes = static_cast<unsigned char*> (copy.getData());

    // Each damaged block is a separate copy with one defect, so a refusal can be traced to it.
    // This one spoils the first byte of the version tag.
    juce::MemoryBlock badVersion (copy);
    static_cast<unsigned char*> (badVersion.getData())[0] = 0x7f;

    // The first table record's length (bytes 12 + 12 .. 15) pointing past the end.
    juce::MemoryBlock tableOutside (copy);
    auto* record = static_cast<unsigned char*> (tableOutside.getData()) + 12;
    // The length becomes 0xffffffff. A check that adds it to the table's offset in 32 bits would
    // wrap round to a small number and let it through.
    record[12] = record[13] = record[14] = record[15] = 0xff;

    // No tables at all.
    juce::MemoryBlock noTables (copy);
    // Bytes 4 and 5 hold the number of tables, high byte first.
    static_cast<unsigned char*> (noTables.getData())[4] = 0;
    static_cast<unsigned char*> (noTables.getData())[5] = 0;

    const juce::String text ("This is not a font, only a licence text.");
    const struct
    {
        const char* what;
        // Points into the blocks and the string above, which must outlive the table. The shortened
        // entries share the intact bytes, so their size alone makes them bad.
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
        // load has to refuse by itself, so a caller need not ask isFont first.
        EXPECT_EQ (zelvo::fonts::load (blob.data, blob.size), nullptr) << blob.what;
    }
}

TEST_F (LookTest, ANonFontBodyFallsBackToTheFrameworkFace)
{
    // Starts with "true", which is also a valid version tag of a TrueType file, so a look at the
    // first four bytes alone would accept this text.
    const juce::String notAFont ("true and then nothing a font would hold");
    LookAndFeel broken (notAFont.toRawUTF8(), notAFont.getNumBytesAsUTF8());
    juce::LookAndFeel::setDefaultLookAndFeel (&broken);
    // Typefaces resolved through the previous default look may still be cached and would hide the
    // fallback.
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
    // The reference colour is read from the same image at (3, 10), left of the counted area, which
    // runs from x 10 to 50.
    EXPECT_GT (countOff (image, { 10.0f, 2.0f, 40.0f, 16.0f }, probe (image, 3.0f, 10.0f)), 0);

    // The default still points at the local object, so it must be reset before that is destroyed.
    // The checks above are non-fatal, which guarantees that this line is reached. Clearing the
    // cache then drops the faces resolved through the broken look.
    juce::LookAndFeel::setDefaultLookAndFeel (look.get());
    juce::Typeface::clearTypefaceCache();
}

//==============================================================================
namespace
{
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    /** The five names of the fallback check: Latin Extended, Czech, Greek, Cyrillic, CJK. */
    const struct
    {
        const char* script;
        // The literal of Łódź is split before its d, a hex digit that would otherwise extend the
        // escape in front of it.
        juce::String name;
        bool embedded; // every letter is in the body face itself
    } foreignNames[] {
        { "Latin Extended", utf8 ("\xc5\x81\xc3\xb3" "d\xc5\xba"), true },                                        // Łódź
        { "Czech", utf8 ("\xc5\xbdlu\xc5\xa5ou\xc4\x8dk\xc3\xbd k\xc5\xaf\xc5\x88"), true },                     // Žluťoučký kůň
        { "Greek", utf8 ("\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1"), false },                                   // Ωμέγα
        { "Cyrillic", utf8 ("\xd0\x96\xd1\x83\xd0\xba"), false },                                                // Жук
        { "CJK", utf8 ("\xe6\x97\xa5\xe6\x9c\xac"), false },                                                     // 日本
    };

    /** One character drawn alone in font, 30 units high. Laid out here, not
        by drawText, whose cache of layouts takes two fonts of one name and
        size for the same. */
    juce::Image drawn (const juce::Font& font, juce::juce_wchar c)
    {
        return render (40, 40, juce::Colours::black, [&] (juce::Graphics& g) {
            g.setColour (juce::Colours::white);
            juce::GlyphArrangement glyphs;
            // The height passed in by the caller is overridden with 30, so pictures of differently
            // sized fonts can be compared. The baseline at y 30 and the start at x 5 place the
            // letter inside the 40 by 40 image.
            glyphs.addLineOfText (font.withHeight (30.0f), juce::String::charToString (c), 5.0f, 30.0f);
            glyphs.draw (g);
        });
    }

    int pixelsApart (const juce::Image& a, const juce::Image& b)
    {
        // Counts the pixels whose brightness differs by more than half, which ignores faint
        // differences at smoothed edges. The loops follow the size of a, so b must be at least as
        // large; the pictures from drawn have 1600 pixels each.
        int n = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                n += std::abs (a.getPixelAt (x, y).getBrightness() - b.getPixelAt (x, y).getBrightness()) > 0.5f ? 1 : 0;
        return n;
    }

    /** Replaces the system face finder for one test. */
    struct FakeSystemFaces
    {
        // The old finder is copied in the initialiser, before the body replaces it. Objects of
        // this type must be destroyed in reverse order of creation, which plain local variables
        // ensure.
        explicit FakeSystemFaces (std::function<juce::Typeface::Ptr (juce::juce_wchar)> f) : was (zelvo::fonts::systemFaceFor())
        {
            zelvo::fonts::systemFaceFor() = std::move (f);
        }
        ~FakeSystemFaces() { zelvo::fonts::systemFaceFor() = was; }
        std::function<juce::Typeface::Ptr (juce::juce_wchar)> was;
    };

    /** A TrueType collection of the given fonts, as a font maker writes one. */
    juce::MemoryBlock collectionOf (const std::vector<juce::MemoryBlock>& fonts)
    {
        // Writes four bytes, highest first, whatever the byte order of the machine: 0x00010000
        // becomes 00 01 00 00. The data pointer is fetched on each call because appending to the
        // block may move its memory.
        const auto be32 = [] (juce::MemoryBlock& b, size_t at, juce::uint32 v) {
            for (int k = 0; k < 4; ++k)
                static_cast<unsigned char*> (b.getData())[at + (size_t) k] = (unsigned char) (v >> (24 - 8 * k));
        };
        const auto read32 = [] (const juce::MemoryBlock& b, size_t at) {
            const auto* p = static_cast<const unsigned char*> (b.getData()) + at;
            return (juce::uint32) p[0] << 24 | (juce::uint32) p[1] << 16 | (juce::uint32) p[2] << 8 | p[3];
        };
        // Twelve bytes of header and a four-byte offset per font, zero-filled. Two fonts need 20
        // bytes, so the first font starts at 20; the offsets are filled in as the start positions
        // become known.
        juce::MemoryBlock out (12 + 4 * fonts.size(), true);
        be32 (out, 0, 0x74746366); // ttcf
        be32 (out, 4, 0x00010000);
        be32 (out, 8, (juce::uint32) fonts.size());
        for (size_t i = 0; i < fonts.size(); ++i)
        {
            while (out.getSize() % 4 != 0)
                out.append ("", 1);
            const auto start = out.getSize();
            be32 (out, 12 + 4 * i, (juce::uint32) start);
            // A copy, because its table offsets are about to be rewritten and the caller's font
            // must stay intact.
            auto font = fonts[i];
            const auto* bytes = static_cast<const unsigned char*> (font.getData());
            const size_t numTables = (size_t) bytes[4] << 8 | bytes[5];
            // Table offsets count from the start of the whole file, so each must grow by the
            // font's position: with the font at 20, a table at 300 moves to 320. The offset is the
            // third field of a 16-byte record, 8 bytes in, after the 12-byte header.
            for (size_t t = 0; t < numTables; ++t)
                be32 (font, 12 + 16 * t + 8, read32 (font, 12 + 16 * t + 8) + (juce::uint32) start);
            out.append (font.getData(), font.getSize());
        }
        return out;
    }
} // namespace

TEST (EmbeddedFonts, CoverageIsWhatTheCharacterMapsHold)
{
    const auto* bodyData = BinaryData::SairaCondensedSemiBold_ttf;
    const auto bodySize = (std::size_t) BinaryData::SairaCondensedSemiBold_ttfSize;
    const auto body = zelvo::fonts::Coverage::of (bodyData, bodySize);
    const auto heading = zelvo::fonts::Coverage::of (BinaryData::SyncopateBold_ttf, (std::size_t) BinaryData::SyncopateBold_ttfSize);

    // The Latin Extended rows separate the two faces: the body maps them and the heading does not,
    // which is why a heading can need a second face. U+E000 is the private-use character that
    // serves as the missing-glyph probe, so neither face may map it.
    const struct { juce::juce_wchar c; bool inBody, inHeading; } cases[] {
        { 'A', true, true }, { ' ', true, true }, { 0xc9, true, true },       // É
        { 0x141, true, false }, { 0x151, true, false }, { 0x10d, true, false }, // Ł ő č: Latin Extended
        { 0x16f, true, false }, { 0x148, true, false }, { 0x17d, true, false }, // ů ň Ž
        { 0x3a9, false, false }, { 0x416, false, false }, { 0x65e5, false, false }, // Ω Ж 日
        { 0xe000, false, false }, { 0x1f600, false, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (body.has (c.c), c.inBody) << std::hex << (int) c.c;
        EXPECT_EQ (heading.has (c.c), c.inHeading) << std::hex << (int) c.c;
    }

    // The parser agrees with FreeType: a character the map lacks is drawn as the .notdef box.
    const auto face = embedded (bodyData, (int) bodySize);
    ASSERT_NE (face, nullptr);
    juce::Path box;
    face->getOutlineForGlyph (0xe000, box);
    // Together the four ranges hold 1600 characters, mapped and unmapped ones mixed.
    for (const auto& [first, last] : { std::pair { 0x20, 0x2ff }, { 0x370, 0x4ff }, { 0x1e00, 0x1eff }, { 0x2000, 0x20cf } })
        for (int c = first; c <= last; ++c)
        {
            juce::Path outline;
            face->getOutlineForGlyph (c, outline);
            // Works in both directions: a mapped character drawn as the box fails, and so does an
            // unmapped one drawn as anything else. A space counts as mapped here, since its empty
            // outline differs from the box.
            EXPECT_EQ (outline == box, ! body.has ((juce::juce_wchar) c)) << std::hex << c;
        }

    // Not a font: nothing.
    const juce::String text ("no font here");
    EXPECT_TRUE (zelvo::fonts::Coverage::of (text.toRawUTF8(), text.getNumBytesAsUTF8()).isEmpty());
    // The first 200 bytes are those of a real font, yet the tables behind them are cut off; the
    // result must be empty rather than partial.
    EXPECT_TRUE (zelvo::fonts::Coverage::of (bodyData, 200).isEmpty());
}

TEST (EmbeddedFonts, AFontIsTakenOutOfACollection)
{
    const juce::MemoryBlock body (BinaryData::SairaCondensedSemiBold_ttf, (size_t) BinaryData::SairaCondensedSemiBold_ttfSize);
    const juce::MemoryBlock heading (BinaryData::SyncopateBold_ttf, (size_t) BinaryData::SyncopateBold_ttfSize);
    const auto collection = collectionOf ({ body, heading });
    // Callers holding a collection must therefore take a font out of it before loading.
    ASSERT_FALSE (zelvo::fonts::isFont (collection.getData(), collection.getSize())) << "a collection is no font itself";

    const struct { int index; const char* family; const juce::MemoryBlock* source; } cases[] {
        { 0, bodyFamily, &body }, { 1, headingFamily, &heading },
    };
    for (const auto& c : cases)
    {
        // The extracted bytes must stand alone, with table offsets counted from their own start
        // again. Index 1 shows this best, because its font lies far into the collection.
        const auto font = zelvo::fonts::fontFromCollection (collection.getData(), collection.getSize(), c.index);
        const auto face = zelvo::fonts::load (font.getData(), font.getSize());
        ASSERT_NE (face, nullptr) << c.index;
        EXPECT_TRUE (face->getName().startsWith (c.family)) << face->getName();
        const auto a = zelvo::fonts::Coverage::of (font.getData(), font.getSize());
        const auto b = zelvo::fonts::Coverage::of (c.source->getData(), c.source->getSize());
        // A is in both faces, U+0141 in the body alone and U+03A9 in neither, so taking out the
        // wrong font would show.
        for (const juce::juce_wchar ch : { (juce::juce_wchar) 'A', (juce::juce_wchar) 0x141, (juce::juce_wchar) 0x3a9 })
            EXPECT_EQ (a.has (ch), b.has (ch)) << c.index;
    }

    // A plain font passes as it is at index 0; nothing else comes out.
    EXPECT_EQ (zelvo::fonts::fontFromCollection (body.getData(), body.getSize(), 0), body);
    // A cut at 30 leaves the 20 bytes of header and offsets plus 10 bytes of the first font, less
    // than its own 12-byte header. Index 2 is one past the end of a collection of two.
    for (const auto& [what, data, size, index] : {
             std::tuple { "index past the end", collection.getData(), collection.getSize(), 2 },
             std::tuple { "negative index", collection.getData(), collection.getSize(), -1 },
             std::tuple { "cut in its directory", collection.getData(), (size_t) 30, 0 },
             std::tuple { "cut in its tables", collection.getData(), collection.getSize() / 2, 1 },
             std::tuple { "plain font, index 1", body.getData(), body.getSize(), 1 },
         })
        EXPECT_TRUE (zelvo::fonts::fontFromCollection (data, size, index).isEmpty()) << what;
}

TEST_F (LookTest, LettersNoEmbeddedFaceHoldsComeFromASystemFace)
{
    // A stand-in system that has the kana face for katakana and nothing else.
    const FakeSystemFaces system ([] (juce::juce_wchar c) {
        return c >= 0x30a0 && c <= 0x30ff ? zelvo::descifre::kanaTypeface() : juce::Typeface::Ptr();
    });
    const auto body = embedded (BinaryData::SairaCondensedSemiBold_ttf, BinaryData::SairaCondensedSemiBold_ttfSize);
    // The chain gets the face together with its coverage, read from the same bytes. Its own faces
    // take the first indexes, so with one face given, a system face found later becomes index 1.
    const auto chain = zelvo::fonts::withFallback (
        { { body, zelvo::fonts::Coverage::of (BinaryData::SairaCondensedSemiBold_ttf, (size_t) BinaryData::SairaCondensedSemiBold_ttfSize) } });
    ASSERT_NE (chain, nullptr);
    // Name and ascent stay those of the first face, so adding fallbacks does not move the line.
    EXPECT_EQ (chain->getName(), body->getName());
    EXPECT_FLOAT_EQ (chain->getAscent(), body->getAscent());

    // Both katakana give 1: the second lookup reuses the face already added instead of appending
    // it again. A character without a face anywhere, and the line break, stay with face 0.
    const struct { juce::juce_wchar c; int face; } cases[] {
        { 'A', 0 }, { 0x141, 0 }, { 0x30a2, 1 }, { 0x30ab, 1 }, { 0x3a9, 0 } /* no face anywhere: ours draws it */, { '\n', 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (zelvo::fonts::faceIndexFor (*chain, c.c), c.face) << std::hex << (int) c.c;
    EXPECT_EQ (zelvo::fonts::faceFor (*chain, 0x30a2), zelvo::descifre::kanaTypeface());
    // The value -1 tells a plain typeface from a chain, whose answers start at 0.
    EXPECT_EQ (zelvo::fonts::faceIndexFor (*body, 'A'), -1) << "a plain face is no chain";

    // Runs of faces measure and place as one line.
    const auto text = utf8 ("A\xe3\x82\xa2" "B");
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    chain->getGlyphPositions (text, glyphs, offsets);
    ASSERT_EQ (glyphs.size(), 3);
    // There is one offset more than there are glyphs: a start for each, then the end of the line.
    ASSERT_EQ (offsets.size(), 4);
    EXPECT_FLOAT_EQ (offsets[1], body->getStringWidth ("A"));
    EXPECT_GT (offsets[2], offsets[1]);
    // Taking the difference of two sums costs a little float precision, hence a tolerance instead
    // of an exact comparison.
    EXPECT_NEAR (offsets[3] - offsets[2], body->getStringWidth ("B"), 1.0e-5f);
    EXPECT_NEAR (chain->getStringWidth (text), offsets[3], 1.0e-5f);

    // The katakana is the kana face's outline (a face without capitals is not scaled), not the box.
    juce::Path kana, box, ownKana;
    // The glyph number came from the chain and is handed back to the chain, which has to find the
    // right face from it. The plain faces below are asked by character code.
    ASSERT_TRUE (chain->getOutlineForGlyph (glyphs[1], kana));
    body->getOutlineForGlyph (0x30a2, box);
    zelvo::descifre::kanaTypeface()->getOutlineForGlyph (0x30a2, ownKana);
    EXPECT_FALSE (kana.isEmpty());
    EXPECT_NE (kana, box);
    EXPECT_EQ (kana, ownKana);

    // Painted: the box no longer.
    const juce::Font withChain (chain), plain (body);
    // The body face alone paints its missing-glyph box for this katakana. More than 100 differing
    // pixels out of 1600 show that the chain painted something else.
    EXPECT_GT (pixelsApart (drawn (withChain, 0x30a2), drawn (plain, 0x30a2)), 100);
    EXPECT_EQ (pixelsApart (drawn (withChain, 'K'), drawn (plain, 'K')), 0) << "our own letters keep their face";
}

TEST (EmbeddedFonts, AFallbackFaceIsAsTallInItsCapitalsAsTheFirst)
{
    const auto heading = embedded (BinaryData::SyncopateBold_ttf, BinaryData::SyncopateBold_ttfSize);
    const auto body = embedded (BinaryData::SairaCondensedSemiBold_ttf, BinaryData::SairaCondensedSemiBold_ttfSize);
    // Answers with the body face for any character, so the result does not depend on the fonts
    // installed.
    const FakeSystemFaces system ([body] (juce::juce_wchar) { return body; });
    const auto chain = zelvo::fonts::withFallback (
        { { heading, zelvo::fonts::Coverage::of (BinaryData::SyncopateBold_ttf, (size_t) BinaryData::SyncopateBold_ttfSize) } });
    ASSERT_EQ (zelvo::fonts::faceIndexFor (*chain, 0x141), 1); // the heading face has no Ł

    // Gives the top edge of the first glyph. Y grows downwards from the baseline, so a taller
    // letter has a more negative value. Glyph numbers come from getGlyphPositions, which lets the
    // same code measure a chain and a plain face.
    const auto top = [] (juce::Typeface& face, const juce::String& text) {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions (text, glyphs, offsets);
        juce::Path outline;
        face.getOutlineForGlyph (glyphs[0], outline);
        return outline.getBounds().getY();
    };
    const auto bodyTop = top (*body, "L"), headingTop = top (*heading, "H");
    // If both faces had capitals of equal height, the comparison below would pass without any
    // scaling.
    ASSERT_GT (std::abs (bodyTop - headingTop), 0.05f) << "the faces differ in their capitals";
    // The Ł comes from the body face but must reach the top of the heading's H, within two per
    // cent. It is compared by its top edge, which an L shares.
    EXPECT_NEAR (top (*chain, utf8 ("\xc5\x81")), headingTop, 0.02f * std::abs (headingTop));
}

TEST_F (LookTest, ForeignNamesPaintWithoutTheMissingGlyphBox)
{
    for (const auto skin : { Skin::zelvo, Skin::space })
    {
        useSkin (skin);
        // Makes the fonts below resolve their typefaces afresh under the skin just chosen.
        juce::Typeface::clearTypefaceCache();
        for (const auto& font : { LookAndFeel::font (30.0f), LookAndFeel::heading (40.0f) })
        {
            auto typeface = font.getTypefacePtr();
            ASSERT_NE (typeface, nullptr);
            // A plain face would answer -1, and the checks on face indexes below would lose their
            // meaning.
            ASSERT_GE (zelvo::fonts::faceIndexFor (*typeface, 'A'), 0) << "the look's faces fall back";
            const auto first = zelvo::fonts::faceFor (*typeface, 'A');
            ASSERT_NE (first, nullptr);
            // The reference picture is the box of the chain's first face alone, drawn for a
            // character no embedded face maps.
            const auto box = drawn (juce::Font (first).withHeight (font.getHeight()), 0xe000);
            for (const auto& n : foreignNames)
            {
                for (auto p = n.name.getCharPointer(); ! p.isEmpty();)
                {
                    const auto c = p.getAndAdvance();
                    // A space paints nothing, so it has no glyph to tell from the box.
                    if (c == ' ')
                        continue;
                    const auto face = zelvo::fonts::faceIndexFor (*typeface, c);
                    if (n.embedded)
                    {
                        // Ours: the body face (the heading's next face in NOCHE) holds them.
                        EXPECT_LE (face, 1) << n.script;
                    }
                    else if (face == 0)
                    {
                        // Index 0 means that no installed face has the letter, which depends on
                        // the machine, so it is reported and not failed. The break leaves this
                        // name alone; the next script is still checked.
                        std::cout << "[ SKIPPED  ] no face of the system holds " << n.script << "\n";
                        break;
                    }
                    EXPECT_GT (pixelsApart (drawn (font, c), box), 60) << n.script << " " << std::hex << (int) c;
                    // Selects letters that came from a system face. In the body font that face can
                    // be index 1, but in the space heading index 1 is the embedded body face, so
                    // there a foreign name is needed to tell them apart.
                    if (face > 1 || (face == 1 && ! n.embedded))
                    {
                        // What the check tells apart: our own face alone draws the box here.
                        EXPECT_LT (pixelsApart (drawn (juce::Font (first).withHeight (font.getHeight()), c), box), 10) << n.script;
                    }
                }
            }
        }
    }
    // Leaves no faces cached from the last skin for the tests that follow.
    juce::Typeface::clearTypefaceCache();
}

TEST_F (LookTest, HeadingLettersTheHeadingFaceLacksComeFromTheBodyFace)
{
    useSkin (Skin::space);
    juce::Typeface::clearTypefaceCache();
    auto heading = LookAndFeel::heading (40.0f).getTypefacePtr();
    ASSERT_NE (heading, nullptr);
    EXPECT_TRUE (heading->getName().startsWith (headingFamily));
    // Z and É are in the heading face, index 0. Ł and Ž are missing there and must come from the
    // embedded body face at index 1, before any system face is considered.
    const struct { juce::juce_wchar c; int face; } cases[] { { 'Z', 0 }, { 0xc9, 0 }, { 0x141, 1 }, { 0x17d, 1 } };
    for (const auto& c : cases)
        EXPECT_EQ (zelvo::fonts::faceIndexFor (*heading, c.c), c.face) << std::hex << (int) c.c;
    // Confirms that index 1 really is the body face; the number alone would also fit a face
    // supplied by the system.
    EXPECT_TRUE (zelvo::fonts::faceFor (*heading, 0x141)->getName().startsWith (bodyFamily));
}
