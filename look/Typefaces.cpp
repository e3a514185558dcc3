/*
 * Makes one juce::Typeface draw text that no single font covers, by giving each character to a
 * member face that has it. withFallback builds a Chain from the embedded faces; memberFor picks a
 * face by its Coverage, and then asks systemFaceFor, which goes to fontconfig unless it is
 * replaced. The member number travels in the upper bits of each glyph number, so the outline and
 * edge table calls can find the face again without the text. Font bytes are big-endian and have
 * their offsets checked by isFont before load hands them to JUCE. Lookup results, failures
 * included, are kept for the life of the process or of the chain, and locks guard those caches.
 */
#include "Typefaces.h"
#include "XmlFile.h"

#include <fontconfig/fontconfig.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
  // Clang reports its sanitizers through __has_feature, GCC through __SANITIZE_ADDRESS__. Where
  // both apply the macro is defined twice with the same value, which the preprocessor allows.
  #define ZELVO_LEAK_CHECKED 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__)
 #define ZELVO_LEAK_CHECKED 1
#endif
#if defined(ZELVO_LEAK_CHECKED)
 #include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>

namespace zelvo::fonts
{
namespace
{
    // Reads four bytes, most significant first; the caller has checked that they exist. The casts
    // come before the shifts because a byte of 0x80 or more shifted by 24 would overflow a plain
    // int.
    std::uint32_t be32 (const unsigned char* p) noexcept
    {
        return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8) | p[3];
    }

    // Takes exactly four characters and their terminating null. "cmap" becomes 0x636d6170, which
    // compares directly with the number be32 reads from a table record.
    std::uint32_t tag (const char (&t)[5]) noexcept
    {
        return be32 (reinterpret_cast<const unsigned char*> (t));
    }

    std::uint32_t be16 (const unsigned char* p) noexcept
    {
        return (std::uint32_t (p[0]) << 8) | p[1];
    }

    constexpr std::size_t headerSize = 12, recordSize = 16;

    /** Bytes [offset, offset + length) of the named table, when it lies within the font. */
    std::pair<const unsigned char*, std::size_t> findTable (const unsigned char* bytes, std::size_t size, const char (&name)[5]) noexcept
    {
        // The header has to be complete before the table count at bytes 4 and 5 is read, and the
        // records have to fit before the loop walks them.
        if (size < headerSize)
            return {};
        const std::size_t numTables = be16 (bytes + 4);
        if (headerSize + numTables * recordSize > size)
            return {};
        for (std::size_t i = 0; i < numTables; ++i)
        {
            const auto* record = bytes + headerSize + i * recordSize;
            // 64-bit, so that adding two large 32-bit values cannot wrap round to a small sum and
            // pass the bounds test below.
            const std::uint64_t offset = be32 (record + 8), length = be32 (record + 12);
            if (be32 (record) == tag (name) && offset + length <= size)
                return { bytes + offset, (std::size_t) length };
        }
        // A table that is absent, or whose record points outside the font, comes back as a null
        // pointer and length 0.
        return {};
    }

    using Ranges = std::vector<std::pair<juce::uint32, juce::uint32>>;

    /** Adds the characters of one format 4 subtable whose glyph is not 0. */
    void addFormat4 (const unsigned char* t, std::size_t size, Ranges& out)
    {
        if (size < 14)
            return;
        // The table stores twice the number of segments.
        const std::size_t segments = be16 (t + 6) / 2;
        // Four parallel arrays of 16-bit values, with two padding bytes between the ends and the
        // starts. With 2 segments they begin at 14, 20, 24 and 28, so the subtable needs at least
        // 32 bytes.
        const std::size_t ends = 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                          rangeOffsets = deltas + 2 * segments;
        if (rangeOffsets + 2 * segments > size)
            return;
        for (std::size_t k = 0; k < segments; ++k)
        {
            const auto end = be16 (t + ends + 2 * k), start = be16 (t + starts + 2 * k);
            const auto delta = be16 (t + deltas + 2 * k);
            const std::size_t rangeOffset = be16 (t + rangeOffsets + 2 * k);
            // The customary last segment is the single code 0xffff, an end marker and not a
            // character. Since c is 32 bits wide, it can step past an end of 0xffff without
            // wrapping.
            for (std::uint32_t c = start; c <= end && c != 0xffff; ++c)
            {
                std::uint32_t glyph = 0;
                if (rangeOffset == 0)
                {
                    // The delta works modulo 65536, which lets it act as a negative number:
                    // character 0x41 with delta 0xffe3 gives 0x10024, masked to glyph 0x24.
                    glyph = (c + delta) & 0xffff;
                }
                else
                {
                    // The offset counts from where it is stored.
                    const std::size_t at = rangeOffsets + 2 * k + rangeOffset + 2 * (c - start);
                    // An entry beyond the subtable leaves glyph at 0, so the character counts as
                    // not covered. A stored 0 means missing as well, and must be tested before the
                    // delta could turn it into a real glyph number.
                    if (at + 2 <= size && (glyph = be16 (t + at)) != 0)
                        glyph = (glyph + delta) & 0xffff;
                }
                if (glyph != 0)
                {
                    // Neighbouring characters grow the last range instead of adding one range
                    // each.
                    if (! out.empty() && out.back().second + 1 == c)
                        out.back().second = c;
                    else
                        out.emplace_back (c, c);
                }
            }
        }
    }

    /** Adds the groups of one format 12 subtable. */
    void addFormat12 (const unsigned char* t, std::size_t size, Ranges& out)
    {
        if (size < 16)
            return;
        // 64-bit, so that groups * 12 cannot wrap in the size test that follows.
        const std::uint64_t groups = be32 (t + 12);
        if (16 + groups * 12 > size)
            return;
        for (std::uint64_t k = 0; k < groups; ++k)
        {
            const auto* g = t + 16 + 12 * k;
            auto first = be32 (g);
            // Capped at the last Unicode code point, so a huge end value cannot produce a range
            // beyond it.
            const auto last = juce::jmin (be32 (g + 4), (std::uint32_t) 0x10ffff);
            // Glyphs count upwards from the group's first, so a start glyph of 0 leaves just that
            // one character without a shape. A group of 0x41 alone becomes 0x42 to 0x41 and is
            // dropped below.
            if (be32 (g + 8) == 0)
                ++first; // the first character of the group has glyph 0
            if (first <= last)
                out.emplace_back (first, last);
        }
    }
} // namespace

// Collects the ranges of all the Unicode subtables it can read, then makes them sorted and
// disjoint, which has() depends on. Data that is not a font gives an empty coverage, for which
// has() is false.
Coverage Coverage::of (const void* data, std::size_t size)
{
    Coverage result;
    if (! isFont (data, size))
        return result;
    const auto [cmap, length] = findTable (static_cast<const unsigned char*> (data), size, "cmap");
    if (cmap == nullptr || length < 4)
        return result;

    const std::size_t numTables = be16 (cmap + 2);
    Ranges ranges;
    // Each record takes 8 bytes after the 4-byte cmap header; the second condition stops at the
    // last record that lies wholly inside the table, whatever count the header states.
    for (std::size_t i = 0; i < numTables && 4 + 8 * (i + 1) <= length; ++i)
    {
        const auto* record = cmap + 4 + 8 * i;
        const auto platform = be16 (record), encoding = be16 (record + 2);
        const std::size_t offset = be32 (record + 4);
        // Platform 0 is Unicode; platform 3 is Windows, where encoding 1 is the basic plane and 10
        // the full range. Other encodings number characters differently and would give wrong
        // answers for Unicode text.
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (! unicode || offset + 2 > length)
            continue;
        const auto* table = cmap + offset;
        const auto format = be16 (table);
        if (format == 4)
            addFormat4 (table, juce::jmin (length - offset, (std::size_t) be16 (table + 2)), ranges);
        else if (format == 12 && offset + 8 <= length)
            addFormat12 (table, juce::jmin (length - offset, (std::size_t) be32 (table + 4)), ranges);
    }

    // Subtables often cover the same characters, so the ranges may overlap and be out of order.
    // After sorting, one pass joins those that overlap or touch: 0x41-0x5a and 0x5b-0x60 become
    // 0x41-0x60.
    std::sort (ranges.begin(), ranges.end());
    for (const auto& r : ranges)
    {
        if (! result.ranges.empty() && r.first <= result.ranges.back().second + 1)
            result.ranges.back().second = juce::jmax (result.ranges.back().second, r.second);
        else
            result.ranges.push_back (r);
    }
    return result;
}

bool Coverage::has (juce::juce_wchar c) const noexcept
{
    const auto code = (juce::uint32) c;
    // Finds the first range that starts after the code; the one before it is the sole candidate.
    // With ranges 0x20-0x7e and 0xa0-0xff, code 0x90 lands on the second, and the first ends too
    // early, so the answer is false.
    const auto after = std::upper_bound (ranges.begin(), ranges.end(), code,
                                         [] (juce::uint32 v, const std::pair<juce::uint32, juce::uint32>& r) { return v < r.first; });
    return after != ranges.begin() && code <= std::prev (after)->second;
}

// Cuts one font out of a collection as a standalone font file. Data without the collection tag is
// copied whole for index 0 and gives an empty block for another index, as does a collection whose
// offsets do not fit. The result is not checked as a font here; load does that.
juce::MemoryBlock fontFromCollection (const void* data, std::size_t size, int index)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (bytes == nullptr || size < 12 || be32 (bytes) != tag ("ttcf"))
        return index == 0 && bytes != nullptr ? juce::MemoryBlock (data, size) : juce::MemoryBlock();

    const std::size_t fonts = be32 (bytes + 8);
    // The negative test comes first because the cast would turn -1 into a huge index.
    if (index < 0 || (std::size_t) index >= fonts || 12 + 4 * fonts > size)
        return {};
    const std::size_t start = be32 (bytes + 12 + 4 * (std::size_t) index);
    if (start + headerSize > size)
        return {};
    const std::size_t numTables = be16 (bytes + start + 4);
    if (start + headerSize + numTables * recordSize > size)
        return {};

    // The font's own header and table records, then each table, 4-aligned,
    // at its new offset (a collection's offsets count from the file's start).
    juce::MemoryOutputStream out;
    // The copied records still hold offsets into the collection; the second loop overwrites them.
    out.write (bytes + start, headerSize + numTables * recordSize);
    std::vector<std::pair<std::size_t, std::size_t>> tables;
    // Where the next table goes in the new file. It starts right after the records, at 12 + 16 *
    // numTables, which is a multiple of 4: 172 for 10 tables.
    std::size_t at = headerSize + numTables * recordSize;
    for (std::size_t i = 0; i < numTables; ++i)
    {
        const auto* record = bytes + start + headerSize + i * recordSize;
        const std::uint64_t offset = be32 (record + 8), length = be32 (record + 12);
        // One table out of bounds gives up the whole font, before any table data has been copied.
        if (offset + length > size)
            return {};
        tables.emplace_back ((std::size_t) offset, (std::size_t) length);
    }
    juce::MemoryBlock font (out.getData(), out.getDataSize());
    for (std::size_t i = 0; i < numTables; ++i)
    {
        const auto [offset, length] = tables[i];
        // Fetched anew on each turn, because append below may move the block's memory and leave an
        // older pointer dangling.
        auto* record = static_cast<unsigned char*> (font.getData()) + headerSize + i * recordSize;
        // Writes the new offset, high byte first, into bytes 8 to 11 of the record. Tag, checksum
        // and length stay as copied, since the table's contents do not change.
        for (int b = 0; b < 4; ++b)
            record[8 + b] = (unsigned char) (at >> (24 - 8 * b));
        font.append (bytes + offset, length);
        // Rounds up to a multiple of 4: a table of 54 bytes takes 56, so two zeros follow it and
        // the next one starts 56 further on.
        const std::size_t padded = (length + 3) & ~(std::size_t) 3;
        const char zeros[4] {};
        font.append (zeros, padded - length);
        at += padded;
    }
    return font;
}

namespace
{
    // Reached for each character not yet cached; once the configuration is loaded, FcInit returns
    // without loading it again.
    bool initFontconfig()
    {
       #if defined(ZELVO_LEAK_CHECKED)
        // Parsing the system's configuration, fontconfig loses a few hundred
        // bytes, once per process: the leak check is told to pass over
        // what FcInit allocates, and only that.
        const __lsan::ScopedDisabler fontconfigOwn;
       #endif
        return FcInit() == FcTrue;
    }

    /** A face of the system for c, through fontconfig; every font file is loaded once. */
    juce::Typeface::Ptr fontconfigFaceFor (juce::juce_wchar c)
    {
        // Held for the whole lookup, file loading included, so two threads cannot load the same
        // file side by side or change the maps under each other.
        static juce::CriticalSection lock;
        static std::unordered_map<juce::juce_wchar, juce::Typeface::Ptr> byCharacter;
        static std::map<std::pair<juce::String, int>, juce::Typeface::Ptr> byFile;
        const juce::ScopedLock sl (lock);
        // A null face is a stored answer too: a character without a usable font is not looked up
        // again in this process.
        if (const auto known = byCharacter.find (c); known != byCharacter.end())
            return known->second;

        juce::Typeface::Ptr face;
        if (initFontconfig())
        {
            const std::unique_ptr<FcPattern, decltype (&FcPatternDestroy)> pattern (FcPatternCreate(), FcPatternDestroy);
            const std::unique_ptr<FcCharSet, decltype (&FcCharSetDestroy)> wanted (FcCharSetCreate(), FcCharSetDestroy);
            if (pattern != nullptr && wanted != nullptr)
            {
                FcCharSetAddChar (wanted.get(), (FcChar32) c);
                FcPatternAddCharSet (pattern.get(), FC_CHARSET, wanted.get());
                FcPatternAddString (pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
                FcPatternAddInteger (pattern.get(), FC_WEIGHT, FC_WEIGHT_DEMIBOLD);
                FcPatternAddBool (pattern.get(), FC_SCALABLE, FcTrue);
                // FcFontMatch expects both substitutions to have been done first: the user's and
                // system's rules, then defaults for whatever is still unset.
                FcConfigSubstitute (nullptr, pattern.get(), FcMatchPattern);
                FcDefaultSubstitute (pattern.get());

                FcResult result = FcResultNoMatch;
                const std::unique_ptr<FcPattern, decltype (&FcPatternDestroy)> match (FcFontMatch (nullptr, pattern.get(), &result),
                                                                                     FcPatternDestroy);
                // has and file will point into match, which keeps ownership; they are valid while
                // match lives and are not freed here.
                FcCharSet* has = nullptr;
                FcChar8* file = nullptr;
                int index = 0;
                // FcFontMatch returns the nearest font even when it lacks the character, so the
                // match's own character set has to confirm it.
                if (match != nullptr && FcPatternGetCharSet (match.get(), FC_CHARSET, 0, &has) == FcResultMatch
                    && FcCharSetHasChar (has, (FcChar32) c) && FcPatternGetString (match.get(), FC_FILE, 0, &file) == FcResultMatch
                    && isStrictUtf8 (reinterpret_cast<const char*> (file))) // a path JUCE could not hold is passed over
                {
                    // When the pattern has no index, it stays 0, the first font of the file.
                    FcPatternGetInteger (match.get(), FC_INDEX, 0, &index);
                    index &= 0xffff; // the upper half names an instance of a variable font
                    const std::pair<juce::String, int> key (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (file)), index);
                    // Different characters often lead to the same file; sharing one Typeface
                    // object also lets Chain::add recognise the face by its pointer.
                    if (const auto loaded = byFile.find (key); loaded != byFile.end())
                    {
                        face = loaded->second;
                    }
                    else
                    {
                        // Font files of the system are trusted no more than ours: size and shape are checked.
                        constexpr juce::int64 kMaxFontBytes = 64 * 1024 * 1024;
                        const juce::File fontFile (key.first);
                        juce::MemoryBlock bytes;
                        if (fontFile.getSize() <= kMaxFontBytes && fontFile.loadFileAsData (bytes))
                        {
                            // load takes bytes without an index, so the wanted font is cut out
                            // first. An empty block fails isFont and gives a null face.
                            const auto font = fontFromCollection (bytes.getData(), bytes.getSize(), index);
                            face = load (font.getData(), font.getSize());
                        }
                        // Stored even when null, so a file that is too large, unreadable or
                        // malformed is not read again for the next character.
                        byFile[key] = face;
                    }
                }
            }
        }
        byCharacter[c] = face;
        return face;
    }

    /** Top of the capital H above the baseline, as a share of the face's
        height; 0 when the face has no H (FreeType hands out its .notdef box,
        as for a private-use character). */
    float capitalHeight (juce::Typeface& face)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions (juce::String::charToString ('H') + juce::String::charToString (0xe000), glyphs, offsets);
        juce::Path capital, box;
        if (glyphs.size() < 2 || ! face.getOutlineForGlyph (glyphs[0], capital))
            return 0.0f;
        face.getOutlineForGlyph (glyphs[1], box);
        // Glyph outlines have y growing downwards from the baseline, so a top at -0.7 gives a
        // height of 0.7. A glyph lying wholly below the baseline is held at 0.
        return capital == box ? 0.0f : juce::jmax (0.0f, -capital.getBounds().getY());
    }

    /** Our faces first, then faces of the system for what none of ours holds. */
    class Chain final : public juce::Typeface
    {
    public:
        // The list must not be empty and its first face not null, which withFallback sees to. The
        // base class is initialised before embedded, so the name and style are read before the
        // vector is moved away.
        explicit Chain (std::vector<Embedded> faces)
            : juce::Typeface (faces.front().face->getName(), faces.front().face->getStyle()), embedded (std::move (faces))
        {
            // Must come before the calls to add, which scale each face against it. Adding in list
            // order gives an embedded face the same index in members as in embedded, which
            // memberFor relies on; this holds while no face is listed twice.
            capital = capitalHeight (*embedded.front().face);
            for (const auto& e : embedded)
                add (e.face);
        }

        // Line metrics come from the first face alone, so the line height does not change when a
        // fallback face supplies some of the characters.
        float getAscent() const override { return first().getAscent(); }
        float getDescent() const override { return first().getDescent(); }
        float getHeightToPointsFactor() const override { return first().getHeightToPointsFactor(); }
        bool isHinted() const override { return first().isHinted(); }

        float getStringWidth (const juce::String& text) override
        {
            // memberFor takes the same lock again inside forEachRun; a juce::CriticalSection may
            // be re-entered by the thread that holds it.
            const juce::ScopedLock sl (lock);
            float width = 0.0f;
            forEachRun (text, [&] (int member, const juce::String& run) {
                width += members[(size_t) member].face->getStringWidth (run) * members[(size_t) member].scale;
            });
            return width;
        }

        void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
        {
            const juce::ScopedLock sl (lock);
            // Offsets have one entry more than glyphs: the leading 0, then the right edge of each
            // glyph. If a first run ends at 0.5 and a second, scaled by 0.9, holds one glyph 1.0
            // wide, the offsets are 0, 0.5 and 1.4.
            xOffsets.add (0.0f);
            float x = 0.0f;
            forEachRun (text, [&] (int member, const juce::String& run) {
                const auto& m = members[(size_t) member];
                juce::Array<int> runGlyphs;
                juce::Array<float> runOffsets;
                m.face->getGlyphPositions (run, runGlyphs, runOffsets);
                for (int i = 0; i < runGlyphs.size(); ++i)
                {
                    // Packs the member above the face's own glyph number: member 2 with glyph 65
                    // becomes 2 * 2097152 + 65 = 4194369. memberOfGlyph and kGlyphMask take it
                    // apart again.
                    glyphs.add ((member << kMemberShift) | (runGlyphs[i] & kGlyphMask));
                    xOffsets.add (x + runOffsets[i + 1] * m.scale);
                }
                // Moves the origin by the run's whole width once its glyphs are placed, since each
                // face measures its run from 0.
                if (! runOffsets.isEmpty())
                    x += runOffsets.getLast() * m.scale;
            });
        }

        bool getOutlineForGlyph (int glyph, juce::Path& path) override
        {
            const auto m = memberOfGlyph (glyph);
            if (m.face == nullptr || ! m.face->getOutlineForGlyph (glyph & kGlyphMask, path))
                return false;
            if (m.scale != 1.0f)
                path.applyTransform (juce::AffineTransform::scale (m.scale));
            return true;
        }

        juce::EdgeTable* getEdgeTableForGlyph (int glyph, const juce::AffineTransform& transform, float fontHeight) override
        {
            const auto m = memberOfGlyph (glyph);
            if (m.face == nullptr)
                return nullptr;
            // The member's scale is applied before the caller's transform, so the glyph grows
            // about its own origin and not about its place on the page.
            return m.face->getEdgeTableForGlyph (glyph & kGlyphMask, juce::AffineTransform::scale (m.scale).followedBy (transform),
                                                 fontHeight * m.scale);
        }

        // The order decides the look: embedded faces win in list order, and the system is asked
        // last. The answer is an index into members; 0 also stands for a character nobody has,
        // which the first face then draws in its own way.
        int memberFor (juce::juce_wchar c)
        {
            const juce::ScopedLock sl (lock);
            for (size_t i = 0; i < embedded.size(); ++i)
                if (embedded[i].coverage.has (c))
                    return (int) i;
            // Control characters and the like are the first face's to measure.
            if (c < 0x20 || (c >= 0x7f && c < 0xa0))
                return 0;
            if (const auto known = found.find (c); known != found.end())
                return known->second;

            int member = 0;
            if (auto& finder = systemFaceFor(); finder)
                if (auto face = finder (c); face != nullptr)
                    member = add (face);
            // Failures are remembered as 0. A character already looked up keeps its member even if
            // the function behind systemFaceFor is replaced later.
            found[c] = member;
            return member;
        }

        juce::Typeface::Ptr faceOf (int member)
        {
            const juce::ScopedLock sl (lock);
            return juce::isPositiveAndBelow (member, (int) members.size()) ? members[(size_t) member].face : nullptr;
        }

    private:
        struct Member
        {
            juce::Typeface::Ptr face;
            // Factor that brings the face's capitals to the height of the first face's; widths,
            // offsets and outlines are all multiplied by it.
            float scale = 1.0f;
        };

        static constexpr int kMemberShift = 21; // glyph numbers of FreeType faces are characters, below 0x110000
        static constexpr int kGlyphMask = (1 << kMemberShift) - 1;
        // 31 - 21 leaves 10 bits, so 1024 members. The largest packed number, member 1023 with all
        // glyph bits set, is 2147483647, which still fits a positive int.
        static constexpr int kMaxMembers = 1 << (31 - kMemberShift);

        juce::Typeface& first() const { return *embedded.front().face; }

        // Returns the index of a face, adding it if it is new. Members are never removed or
        // reordered, so glyph numbers already handed out keep pointing to the same face.
        int add (const juce::Typeface::Ptr& face)
        {
            for (size_t i = 0; i < members.size(); ++i)
                if (members[i].face == face)
                    return (int) i;
            // When the member bits are used up, the character falls back to the first face.
            if ((int) members.size() >= kMaxMembers)
                return 0;
            // As tall in its capitals as the first face.
            const float own = members.empty() ? capital : capitalHeight (*face);
            // With capitals of 0.72 in the first face and 0.6 in this one, the scale is 1.2. A
            // height of 0 means no H to compare, and the face keeps its own size.
            members.push_back ({ face, capital > 0.0f && own > 0.0f ? capital / own : 1.0f });
            return (int) members.size() - 1;
        }

        // Returns a copy, whose reference keeps the face alive after the lock is released. A
        // number outside the list gives a null face, which callers turn into "no glyph".
        Member memberOfGlyph (int glyph)
        {
            const juce::ScopedLock sl (lock);
            const auto member = (glyph >> kMemberShift) & (kMaxMembers - 1);
            return member < (int) members.size() ? members[(size_t) member] : Member {};
        }

        /** Calls fn with each run of text that one member draws; text in one
            face (the usual case) goes whole, without a copy. */
        template <typename Fn>
        void forEachRun (const juce::String& text, Fn&& fn)
        {
            // -1 means no run has begun, so empty text makes no call. If the members of four
            // characters are 0, 0, 1, 0, fn is called three times: for the first two together,
            // then for one each.
            int current = -1;
            auto runStart = text.getCharPointer();
            for (auto p = text.getCharPointer(); ! p.isEmpty();)
            {
                // Kept before getAndAdvance moves p, because a new run starts at this character
                // and the old one ends just before it.
                const auto here = p;
                const int member = memberFor (p.getAndAdvance());
                if (member != current)
                {
                    if (current >= 0)
                        fn (current, juce::String (runStart, here));
                    current = member;
                    runStart = here;
                }
            }
            // The last run has no change of member after it to trigger its call.
            if (current >= 0)
                fn (current, runStart == text.getCharPointer() ? text : juce::String (runStart, text.getCharPointer().findTerminatingNull()));
        }

        std::vector<Embedded> embedded;
        std::vector<Member> members;
        std::unordered_map<juce::juce_wchar, int> found;
        float capital = 0.0f;
        juce::CriticalSection lock;
    };
} // namespace

// Hands out a reference to the stored function, so assigning to it replaces the system lookup. An
// empty function turns the lookup off: memberFor tests for that and falls back to member 0.
std::function<juce::Typeface::Ptr (juce::juce_wchar)>& systemFaceFor()
{
    static std::function<juce::Typeface::Ptr (juce::juce_wchar)> finder = fontconfigFaceFor;
    return finder;
}

juce::Typeface::Ptr withFallback (std::vector<Embedded> faces)
{
    // Drops null faces after the first. The first is left in place so that a missing main face
    // makes the call return null, instead of quietly promoting the second to supply the metrics.
    faces.erase (std::remove_if (faces.begin() + (faces.empty() ? 0 : 1), faces.end(),
                                 [] (const Embedded& e) { return e.face == nullptr; }),
                 faces.end());
    if (faces.empty() || faces.front().face == nullptr)
        return {};
    return new Chain (std::move (faces));
}

// Gives -1 for a typeface that withFallback did not build. For a chain this is a real lookup: it
// may load a system face and add it as a member.
int faceIndexFor (juce::Typeface& t, juce::juce_wchar c)
{
    auto* chain = dynamic_cast<Chain*> (&t);
    return chain != nullptr ? chain->memberFor (c) : -1;
}

juce::Typeface::Ptr faceFor (juce::Typeface& t, juce::juce_wchar c)
{
    auto* chain = dynamic_cast<Chain*> (&t);
    return chain != nullptr ? chain->faceOf (chain->memberFor (c)) : nullptr;
}

// Checks the container, not the glyph data: a known version, records that fit, tables within the
// bytes, and the required tables present at a minimum length. Collections fail here and have to go
// through fontFromCollection first.
bool isFont (const void* data, std::size_t size) noexcept
{
    if (data == nullptr || size < headerSize)
        return false;

    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto version = be32 (bytes);
    const bool trueType = version == 0x00010000u || version == tag ("true");
    const bool cff = version == tag ("OTTO");
    if (! trueType && ! cff)
        return false;

    const std::size_t numTables = (std::size_t (bytes[4]) << 8) | bytes[5];
    if (numTables == 0 || headerSize + numTables * recordSize > size)
        return false;

    // Tables FreeType needs before it will open a face, with the least length
    // it reads from each.
    struct Needed
    {
        std::uint32_t tag;
        std::uint64_t minLength;
        bool found;
    };
    // The outlines depend on the flavour: TrueType needs glyf and loca, OpenType with CFF has one
    // table for both. That table is listed twice, so the stricter minimum of 2 bytes applies to
    // it.
    Needed needed[] = { { tag ("head"), 54, false },
                        { tag ("hhea"), 36, false },
                        { tag ("maxp"), 6, false },
                        { tag ("hmtx"), 4, false },
                        { tag ("cmap"), 4, false },
                        { trueType ? tag ("glyf") : tag ("CFF "), 1, false },
                        { trueType ? tag ("loca") : tag ("CFF "), 2, false } };

    for (std::size_t i = 0; i < numTables; ++i)
    {
        const auto* record = bytes + headerSize + i * recordSize;
        const std::uint64_t offset = be32 (record + 8), length = be32 (record + 12);
        // Stricter than findTable, which passes over a bad record: here one table outside the data
        // rejects the font, even a table nobody asked for.
        if (offset + length > size)
            return false;

        // No early exit, since one CFF record has to satisfy two entries.
        for (auto& n : needed)
            if (be32 (record) == n.tag && length >= n.minLength)
                n.found = true;
    }

    for (const auto& n : needed)
        if (! n.found)
            return false;

    return true;
}

// Returns null for data that isFont rejects, so callers have to test the result before using the
// face.
juce::Typeface::Ptr load (const void* data, std::size_t size)
{
    if (! isFont (data, size))
        return {};

    return juce::Typeface::createSystemTypefaceFor (data, size);
}

} // namespace zelvo::fonts
